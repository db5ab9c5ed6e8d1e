/*
 * Collects a drawing's plotted points into one column per x pixel and turns the result into a
 * packed binary section or JSON, and reads the binary section back. addPointInfo gathers columns
 * in CreationIndex; finalize moves them into the parallel arrays xCoords and theData, which the
 * mouse lookup and both writers use, so points not yet finalized are neither found nor written. A
 * series' colour must be appended to colorIndex before its points are added, because each point
 * takes its colour index from the table's current size.
 */
#include "graphs/series/cLayerPointData.h"

#include "core/Log.h"
#include "graphs/series/PointDataFormat.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <climits>
#include <cstdlib>

cLayerPointData::cLayerPointData()
{
    constructor();
}

void cLayerPointData::constructor()
{
    dataAccessSemaphore = std::make_unique<cSemaphore>(1);
}

void cLayerPointData::addPointInfo(double date, double value, qint64 x, qint64 y)
{
    // There is no map before the first point, nor after finalize has released it. The remembered
    // column belonged to the old map, so it is forgotten too.
    if (!CreationIndex) {
        CreationIndex = std::make_unique<std::map<qint64, std::unique_ptr<cLayerXCoord>>>();
        m_lastColumn = nullptr;
    }
    // Consecutive points in the same pixel skip the map lookup. The raw pointer stays good while
    // other columns are inserted, because the map owns each column through its own heap
    // allocation.
    if (!m_lastColumn || m_lastX != x) {
        std::unique_ptr<cLayerXCoord>& slot = (*CreationIndex)[x];
        if (!slot) {
            slot = std::make_unique<cLayerXCoord>();
            slot->xCoord = x;
        }
        m_lastX = x;
        m_lastColumn = slot.get();
    }
    cLayerXCoord& column = *m_lastColumn;
    column.myDate = date;
    // The series being added owns the last colour of the table.
    const qint64 series = qint64(colorIndex.size()) - 1;
    // Comparing with the last entry is enough as long as each series adds its points in one run.
    // With three colours the series index is 2; its points (value 5, y 100) and (value 7, y 90) in
    // one pixel become a single point with value 7 and y 100.
    if (column.colorIndexes.empty() || column.colorIndexes.back() != series) {
        column.colorIndexes.push_back(series);
        column.valuePoints.push_back(value);
        column.yCoords.push_back(y);
    } else if (value > column.valuePoints.back()) {
        // One point per series and pixel: its first y, its largest value.
        column.valuePoints.back() = value;
    }
}

// Without a map this returns at once, so a second call keeps the finished arrays. After further
// points have been added, it replaces the earlier columns instead of joining them.
void cLayerPointData::finalize()
{
    if (!CreationIndex)
        return;
    xCoords.clear();
    theData.clear();
    xCoords.reserve(CreationIndex->size());
    theData.reserve(CreationIndex->size());
    // The map is ordered by x already, so no sort is needed.
    for (auto& [x, column] : *CreationIndex) {
        column->finalize();
        xCoords.push_back(x);
        theData.push_back(std::move(column));
        // Other threads may run here while the two arrays are only partly filled, so the object
        // must not be shared before this method returns.
        YieldToNextThread();
    }
    // The map now holds only null pointers, and m_lastColumn would point at a column theData owns.
    // Dropping both makes the next point start a fresh map.
    CreationIndex.reset();
    m_lastColumn = nullptr;
}

// Scans every column and keeps the closest so far. With columns at 10 and 20, a mouse x of 15 is 5
// away from both, and the "<=" lets the later one win, giving index 1. Since 0 is also the answer
// when there are no columns, callers must check for that before indexing.
qint64 cLayerPointData::getNearestIndexFromMouse(qint64 mouseX) const
{
    qint64 best = 10'000'000;
    qint64 result = 0;
    for (size_t i = 0; i < xCoords.size(); ++i) {
        // Skipped entries still advance i, so the result remains a valid position in theData.
        if (xCoords[i] == qint64(INT_MIN))
            continue;
        const qint64 distance = std::llabs(mouseX - xCoords[i]);
        // Ties go to the column further right.
        if (distance <= best) {
            result = qint64(i);
            best = distance;
        }
        YieldToNextThread();
    }
    return result;
}

void cLayerPointData::clear()
{
    xCoords.clear();
    theData.clear();
    if (CreationIndex)
        CreationIndex->clear();
    // The map's columns have just been destroyed, so a remembered pointer would dangle and the
    // next addPointInfo could write through it.
    m_lastColumn = nullptr;
}

// Works in two passes, because the column count precedes the columns in the stream: the first pass
// counts what will fit, the second writes exactly that many.
void cLayerPointData::saveToBinaryStream(BinaryStream& stream) const
{
    using namespace PointDataFormat;
    stream.WriteInt32(qint32(quint32(plotAreaTop & 0xFFFFFFFF)));
    stream.WriteInt32(qint32(quint32(plotAreaBottom & 0xFFFFFFFF)));
    stream.WriteInt32(qint32(quint32(plotAreaLeft & 0xFFFFFFFF)));
    stream.WriteInt32(qint32(quint32(plotAreaRight & 0xFFFFFFFF)));

    // The widths of the last-index fields bound each table; the first
    // entries are kept so that every reader can take the section apart.
    const qint64 colours = qMin<qint64>(qint64(colorIndex.size()), kMaxColours);
    // The subtraction wraps for an empty table: 0 colours give 0xFF, the "empty" mark, while 255
    // colours give 254. Without the cap, 256 colours would also give 0xFF and be read as none.
    stream.WriteUInt8(quint8((colours - 1) & 0xFF));
    for (qint64 i = 0; i < colours; ++i) {
        const QColor& c = colorIndex[size_t(i)];
        stream.WriteUInt8(quint8(c.red()));
        stream.WriteUInt8(quint8(c.green()));
        stream.WriteUInt8(quint8(c.blue()));
    }

    // A point whose colour was left out goes with it; a column left without
    // points is not written.
    const auto keptPoint = [colours](qint64 colour) { return colour >= 0 && colour < colours; };
    // A point added while the colour table was empty carries index -1 and fails this test as well.
    const auto keptPoints = [&](const cLayerXCoord& column) {
        qint64 kept = 0;
        for (qint64 colour : column.colorIndexes)
            kept += keptPoint(colour) ? 1 : 0;
        return kept;
    };
    qint64 columns = 0;
    qint64 pointsLeftOut = 0;
    qint64 columnsLeftOut = 0;
    for (const auto& column : theData) {
        const qint64 kept = keptPoints(*column);
        // A column of 260 points with 250 kept adds 10 here. Points that are kept but lost with a
        // whole column beyond the column limit show up only in columnsLeftOut.
        pointsLeftOut += column->pointCount() - qMin<qint64>(kept, kMaxPointsPerColumn);
        if (kept != 0 && columns < kMaxColumns)
            ++columns;
        else
            ++columnsLeftOut;
    }
    stream.WriteUInt16(quint16((columns - 1) & 0xFFFF));
    qint64 written = 0;
    // This pass must apply the same test in the same order as the counting pass, or the count
    // already written would not match the columns that follow.
    for (const auto& column : theData) {
        if (written == columns)
            break;
        const qint64 kept = keptPoints(*column);
        if (kept == 0)
            continue;
        if (kept == column->pointCount()) {
            column->writeToBinaryStream(stream);
        } else {
            // The method is const and readers may be using the column, so the points are filtered
            // into a copy. Their indexes need no renumbering, because the colour table is cut only
            // at its end.
            cLayerXCoord trimmed;
            trimmed.xCoord = column->xCoord;
            trimmed.myDate = column->myDate;
            for (size_t i = 0; i < column->colorIndexes.size(); ++i) {
                if (!keptPoint(column->colorIndexes[i]))
                    continue;
                trimmed.colorIndexes.push_back(column->colorIndexes[i]);
                trimmed.valuePoints.push_back(column->valuePoints[i]);
                trimmed.yCoords.push_back(column->yCoords[i]);
            }
            trimmed.writeToBinaryStream(stream);
        }
        ++written;
    }

    if (colours < qint64(colorIndex.size()) || pointsLeftOut > 0 || columnsLeftOut > 0)
        Globals::WriteLog(QStringLiteral("point data too large for its binary form: sent ") + QString::number(colours) +
                              QStringLiteral(" of ") + QString::number(colorIndex.size()) +
                              QStringLiteral(" colours and ") + QString::number(columns) + QStringLiteral(" of ") +
                              QString::number(theData.size()) + QStringLiteral(" columns, left out ") +
                              QString::number(pointsLeftOut) + QStringLiteral(" points"),
                          Globals::kOrdinary);
}

// The stream must stand at the section's first byte; after a refusal it stays where reading
// stopped. The object's colour table should be empty, since the new colours are appended while the
// points keep the indexes they were read with.
void cLayerPointData::loadFromBinaryStream(BinaryStream& stream)
{
    using namespace PointDataFormat;
    const auto need = [&stream](qint64 bytes, const char* what) {
        if (stream.Length() - stream.Position() < bytes)
            throw PointDataFormatError(std::string("point data ends inside ") + what + " at byte " +
                                       std::to_string(stream.Position()));
    };
    // Read into temporaries: a refused section leaves the object as it was.
    need(kBoundsSize + 1, "the plot area");
    const qint64 top = stream.ReadInt32();
    const qint64 bottom = stream.ReadInt32();
    const qint64 left = stream.ReadInt32();
    const qint64 right = stream.ReadInt32();
    const quint8 lastColour = stream.ReadUInt8();
    std::vector<QColor> colours;
    if (lastColour != kNoColours) {
        const int count = int(lastColour) + 1;
        need(qint64(count) * kColourSize, "the colour table");
        for (int i = 0; i < count; ++i) {
            const int red = stream.ReadUInt8();
            const int green = stream.ReadUInt8();
            const int blue = stream.ReadUInt8();
            colours.emplace_back(red, green, blue);
        }
    }
    need(2, "the column count");
    const quint16 lastColumn = stream.ReadUInt16();
    std::vector<qint64> xs;
    std::vector<std::unique_ptr<cLayerXCoord>> columns;
    if (lastColumn != kNoColumns) {
        // A last index of 2 means 3 columns, which need at least 33 bytes.
        const qint64 count = qint64(lastColumn) + 1;
        // Each column takes at least its header: refuse counts the data
        // cannot hold before making room for them.
        need(count * kColumnHeaderSize, "the columns");
        const qint64 tableSize = qint64(colorIndex.size()) + qint64(colours.size());
        xs.reserve(size_t(count));
        columns.reserve(size_t(count));
        for (qint64 j = 0; j < count; ++j) {
            auto column = std::make_unique<cLayerXCoord>();
            column->loadFromBinaryStream(stream);
            // Every reader looks a point's colour up in the table.
            for (qint64 colour : column->colorIndexes)
                if (colour >= tableSize)
                    throw PointDataFormatError("point data names colour " + std::to_string(colour) + " of a table of " +
                                               std::to_string(tableSize));
            xs.push_back(column->xCoord);
            columns.push_back(std::move(column));
        }
    }
    plotAreaTop = top;
    plotAreaBottom = bottom;
    plotAreaLeft = left;
    plotAreaRight = right;
    colorIndex.insert(colorIndex.end(), colours.begin(), colours.end());
    xCoords = std::move(xs);
    theData = std::move(columns);
}

QJsonObject cLayerPointData::saveToJSON(const QLocale& locale) const
{
    // Nothing is cut to the binary limits here. QJsonObject keeps its keys sorted, so the order of
    // the inserts does not affect the text.
    QJsonObject object;
    object.insert(QStringLiteral("plotAreaBottom"), plotAreaBottom);
    object.insert(QStringLiteral("plotAreaLeft"), plotAreaLeft);
    object.insert(QStringLiteral("plotAreaRight"), plotAreaRight);
    object.insert(QStringLiteral("plotAreaTop"), plotAreaTop);
    // Each part is padded to two hex digits, so red 255, green 10, blue 0 becomes "#FF0A00".
    QJsonArray colours;
    for (const QColor& c : colorIndex)
        colours.append(QStringLiteral("#%1%2%3")
                           .arg(c.red(), 2, 16, QLatin1Char('0'))
                           .arg(c.green(), 2, 16, QLatin1Char('0'))
                           .arg(c.blue(), 2, 16, QLatin1Char('0'))
                           .toUpper());
    object.insert(QStringLiteral("colorIndex"), colours);
    QJsonArray xs;
    for (qint64 x : xCoords)
        xs.append(x);
    object.insert(QStringLiteral("xCoords"), xs);
    QJsonArray data;
    for (const auto& column : theData)
        data.append(column->saveToJSON(locale));
    object.insert(QStringLiteral("data"), data);
    return object;
}

QByteArray cLayerPointData::jsonText(const QLocale& locale) const
{
    return QJsonDocument(saveToJSON(locale)).toJson(QJsonDocument::Compact);
}
