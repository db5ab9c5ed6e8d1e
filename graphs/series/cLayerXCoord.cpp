/*
 * Sorts, streams and renders one pixel column whose points are spread over three parallel arrays.
 * Points arrive in the order their series are added; finalize puts them in y order, and the
 * writers emit whatever order they find. The binary writer and reader mirror each other field by
 * field, so a change to one must be made in the other and in the size constants used for the
 * bounds checks.
 */
#include "graphs/series/cLayerXCoord.h"

#include "graphs/series/PointDataFormat.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/BinaryStream.h"
#include "platform/DateValue.h"
#include "platform/NumberFormat.h"

#include <QJsonArray>
#include <algorithm>
#include <numeric>

namespace {

// "-#.##" with the point as separator (scripts read it), the final "."
// dropped: 12 -> "12", 0.5 -> ".5", 0 -> "".
QString valueText(double value)
{
    QString text = Format(value, QStringLiteral("-#.##"), QLocale::c());
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

}  // namespace

void cLayerXCoord::writeToBinaryStream(BinaryStream& stream) const
{
    const qsizetype count = qMin<qsizetype>(pointCount(), PointDataFormat::kMaxPointsPerColumn);
    stream.WriteDouble(myDate);
    // Only the low 16 bits survive and are read back unsigned: 65,540 returns as 4.
    stream.WriteUInt16(quint16(xCoord & 0xFFFF));
    // An empty column gives 0xFF. The cap above keeps 256 points from producing the same byte.
    stream.WriteUInt8(quint8((count - 1) & 0xFF));
    for (qsizetype i = 0; i < count; ++i) {
        stream.WriteUInt8(quint8(colorIndexes[size_t(i)] & 0xFF));
        stream.WriteDouble(valuePoints[size_t(i)]);
        // A y of -5 is stored as 0xFFFB and read back as -5; values outside the Int16 range do not
        // survive.
        stream.WriteInt16(qint16(quint16(yCoords[size_t(i)] & 0xFFFF)));
    }
}

// Points are appended to the arrays, so the column must be empty beforehand.
void cLayerXCoord::loadFromBinaryStream(BinaryStream& stream)
{
    const auto need = [&stream](qint64 bytes, const char* what) {
        if (stream.Length() - stream.Position() < bytes)
            throw PointDataFormatError(std::string("point data ends inside ") + what + " at byte " +
                                       std::to_string(stream.Position()));
    };
    need(PointDataFormat::kColumnHeaderSize, "a column header");
    myDate = stream.ReadDouble();
    xCoord = stream.ReadUInt16();
    const quint8 last = stream.ReadUInt8();
    if (last == 0xFF)
        return;
    const int count = int(last) + 1;
    need(qint64(count) * PointDataFormat::kPointSize, "the points of a column");
    for (int i = 0; i < count; ++i) {
        colorIndexes.push_back(stream.ReadUInt8());
        valuePoints.push_back(stream.ReadDouble());
        yCoords.push_back(stream.ReadInt16());
    }
}

QJsonObject cLayerXCoord::saveToJSON(const QLocale& locale) const
{
    QJsonArray ci;
    for (qint64 c : colorIndexes)
        ci.append(c);
    QJsonArray v;
    for (double value : valuePoints)
        v.append(valueText(value));
    QJsonArray y;
    for (qint64 yc : yCoords)
        y.append(yc);
    QJsonObject column;
    column.insert(QStringLiteral("ci"), ci);
    column.insert(QStringLiteral("v"), v);
    column.insert(QStringLiteral("y"), y);
    column.insert(QStringLiteral("d"), DateValue(myDate).LongTime(locale));
    column.insert(QStringLiteral("x"), xCoord);
    return column;
}

void cLayerXCoord::finalize()
{
    if (yCoords.size() < 2)
        return;
    // Sorts positions rather than the arrays themselves, so that one order can be applied to all
    // three. With y 50, 20, 50 and colours 0, 1, 2, the order is 1, 0, 2, giving y 20, 50, 50 and
    // colours 1, 0, 2.
    std::vector<size_t> order(yCoords.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return yCoords[a] < yCoords[b]; });
    std::vector<qint64> ys, cs;
    std::vector<double> vs;
    for (size_t i : order) {
        ys.push_back(yCoords[i]);
        cs.push_back(colorIndexes[i]);
        vs.push_back(valuePoints[i]);
    }
    yCoords = std::move(ys);
    colorIndexes = std::move(cs);
    valuePoints = std::move(vs);
}
