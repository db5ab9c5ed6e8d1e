#pragma once
// One x-pixel column of a drawn graph's mouse-over point data: the column's
// date and, per contributing series with a point in that pixel, the
// series' colour index, its value and the point's y pixel. Owned by its
// cLayerPointData. The binary layout is in PointDataFormat.h.

#include <QJsonObject>
#include <QLocale>
#include <QtGlobal>
#include <vector>

class BinaryStream;

class cLayerXCoord {
public:
    // Per point, parallel arrays of equal length.
    std::vector<qint64> colorIndexes;
    std::vector<double> valuePoints;
    qint64 xCoord = 0;
    std::vector<qint64> yCoords;
    // Date of the last point added to the column, whatever its series.
    double myDate = 0;

    // Writes the column; at most PointDataFormat::kMaxPointsPerColumn
    // points (the caller has logged a cut). Stream errors pass through.
    void writeToBinaryStream(BinaryStream& stream) const;
    // Reads one column written by writeToBinaryStream. Raises
    // PointDataFormatError when the data ends before the column does.
    void loadFromBinaryStream(BinaryStream& stream);
    // {"ci", "v", "y", "d", "x"}; "d" is the date's long time text in the
    // locale (the user's settings by default).
    QJsonObject saveToJSON(const QLocale& locale = QLocale::system()) const;
    // Orders the points by ascending y, keeping each point's value and
    // colour index with it; equal y keep their order.
    void finalize();

    qsizetype pointCount() const { return qsizetype(yCoords.size()); }
};
