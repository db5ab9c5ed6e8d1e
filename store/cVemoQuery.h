#pragma once
// One query result: a run of one unit's records (date, value) in file
// order, with the window that was asked for, the unit's id and name, and an
// id of its own. Made by UnitQueries::runQuery and UnitQueries::mostRecent;
// its byte form (store/QueryResultData.h) is the payload of the reply to a
// host's remote query. A result belongs to whoever asked for it.

#include "platform/DateValue.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

class BinaryStream;
class MemoryBlock;

class cVemoQuery {
public:
    // Takes uniqueID from the clock that never repeats (whole microseconds).
    cVemoQuery();

    // Start of the window asked for (runQuery), or the first point's date
    // (mostRecent); none when unknown.
    std::optional<DateValue> queryStartDate;
    // End of the window asked for, or the last point's date.
    std::optional<DateValue> queryEndDate;
    // Parallel arrays, always of equal length: point i is (dateCache[i],
    // valueCache[i]), ascending by date as in the data file.
    std::vector<double> dateCache;
    std::vector<double> valueCache;
    // Byte offset in the data file where mostRecent began to read; 0 for a
    // result of runQuery.
    qint64 startOffset = 0;
    double unitUniqueID = 0;
    QString unitName;
    double uniqueID = 0;

    // Number of points - 1, the very number the byte form stores as its last
    // index: 0xFFFFFFFF for an empty result.
    quint32 count() const;

    // Writes the byte form at the stream's position, big-endian whatever
    // order the stream was in. A null stream: nothing. Yields after each
    // point.
    void SaveToStream(BinaryStream* stream) const;
    // Replaces all eight properties with a byte form read from the stream's
    // position; a null stream: nothing. Raises RuntimeException (leaving the
    // result as it was) when the stream ends before the name or before the
    // points that the last index promises, so a damaged or hostile form never
    // makes it allocate what is not there. Yields after each point.
    void loadFromStream(BinaryStream* stream);

    // A new block holding exactly the byte form.
    MemoryBlock saveToMemoryBlock() const;
    // Reads the byte form from the start of the block.
    void LoadFromMemoryBlock(const MemoryBlock& block);
    // Writes the byte form after the block's last byte; the block grows.
    void AppendToMemoryBlock(MemoryBlock& block) const;
};
