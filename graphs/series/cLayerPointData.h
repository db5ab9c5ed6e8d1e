#pragma once
// The mouse-over point data of a drawn line graph: the plot-area bounds, a
// colour table with one entry per contributing series, and one column per x
// pixel at which a plotted point lies. The line graph renderer builds a new
// object per drawing (addPointInfo per point, finalize) and publishes it on
// the graph only when it is complete; readers take no lock and never see
// it change, except through clear.
//
// The binary form travels behind a graph picture to the host's clients,
// the JSON form to scripts; the layout is in PointDataFormat.h.

#include "graphs/series/cLayerXCoord.h"
#include "platform/cSemaphore.h"

#include <QColor>
#include <QJsonObject>
#include <QLocale>
#include <QtGlobal>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class BinaryStream;

// A point-data section that its data cannot hold (counts that run past the
// end). Nothing after the section's start can be trusted.
class PointDataFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class cLayerPointData {
public:
    cLayerPointData();
    cLayerPointData(const cLayerPointData&) = delete;
    cLayerPointData& operator=(const cLayerPointData&) = delete;

    // The x pixel of every column, strictly ascending, parallel to theData.
    std::vector<qint64> xCoords;
    qint64 plotAreaBottom = 0;
    qint64 plotAreaTop = 0;
    qint64 plotAreaLeft = 0;
    qint64 plotAreaRight = 0;
    // One opaque colour per contributing series, in the order they were
    // added (never shared between series).
    std::vector<QColor> colorIndex;
    // The columns while points are added, by x pixel; none after finalize.
    std::unique_ptr<std::map<qint64, std::unique_ptr<cLayerXCoord>>> CreationIndex;
    // The columns in ascending x.
    std::vector<std::unique_ptr<cLayerXCoord>> theData;
    // Held by the builder while it fills the object.
    std::unique_ptr<cSemaphore> dataAccessSemaphore;

    // Makes the semaphore (called by the C++ constructor).
    void constructor();
    // Records one point of the series whose colour was appended last: a
    // series keeps one point per column (its first y, its largest value).
    void addPointInfo(double date, double value, qint64 x, qint64 y);
    // Orders the collected columns into xCoords/theData.
    void finalize();
    // Index into xCoords/theData of the column nearest to x (ties to the
    // right); 0 when there are no columns.
    qint64 getNearestIndexFromMouse(qint64 x) const;
    // Drops the columns; the colours and bounds stay.
    void clear();

    // Writes the binary section. Tables beyond the format's limits are cut
    // to their first entries, with a log line. Stream errors pass through.
    void saveToBinaryStream(BinaryStream& stream) const;
    // Reads one section into a new object (colours are appended to the
    // table). Raises PointDataFormatError for a section that ends before its
    // counts are met; never reads past the data.
    void loadFromBinaryStream(BinaryStream& stream);
    // The JSON form; times in the locale's long time form (the user's
    // settings by default). jsonText is its compact text.
    QJsonObject saveToJSON(const QLocale& locale = QLocale::system()) const;
    QByteArray jsonText(const QLocale& locale = QLocale::system()) const;

private:
    // The column the last point went to: a series hands over two points
    // per column in a row.
    qint64 m_lastX = 0;
    cLayerXCoord* m_lastColumn = nullptr;
};
