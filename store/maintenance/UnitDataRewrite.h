#pragma once
// The safe swap of a unit's data file, shared by every job that rewrites
// one (reap, data rebuild, deletes): the records to keep go into a
// "working_" file beside the data file, reach the disk, and take the data
// file's place in one atomic exchange (platform/SafeReplace.h). Nothing ever
// truncates a data file first, so a kill or a failure at any moment leaves
// the old records or the new ones, never fewer. Afterwards the unit's index
// and summary are made again from the file.

#include "platform/SafeReplace.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

class BinaryStream;
class cDatabase;

namespace UnitDataRewrite {

using Record = std::pair<double, double>;  // date, value

// Collects 16-byte big-endian records and writes them to `out` a buffer of
// `bufferBytes` at a time. `onFlush` (may be empty) runs after each full
// buffer is written.
class RecordWriter {
public:
    RecordWriter(BinaryStream& out, qint64 bufferBytes, std::function<void()> onFlush = {});
    void add(double date, double value);
    // Writes what is left in the buffer.
    void finish();
    qint64 written() const { return m_records; }

private:
    BinaryStream& m_out;
    QByteArray m_buffer;
    qint64 m_fill = 0;
    qint64 m_records = 0;
    std::function<void()> m_onFlush;
};

// Replaces the unit's data file by what `write` produces (through its
// "working_" temporary file). The unit's files must be closed and its
// writes suspended. Never raises; a failure leaves the data file as it was
// and no temporary file behind.
SafeReplace::Result ReplaceData(cDatabase& unit, const SafeReplace::Writer& write);

// Raises a RuntimeException naming the unit and the failed step; a writer's
// own exception is raised as it was.
[[noreturn]] void RaiseFailure(const cDatabase& unit, const SafeReplace::Result& result);

// After a swap: the index made again from the data file, the record count
// taken from its logical length, the first date from its first record (none
// when empty), the unit's cached blocks dropped, and the windows and graphs
// told. The files are closed afterwards.
void Reindex(cDatabase& unit);

// Sorts by date, keeping the file order of equal dates.
void SortByDate(std::vector<Record>& records);

// Reads the unit's whole data file (whole records only) through `read`
// blocks of `blockBytes`; `onBlock` gets the share read so far (0..1) after
// each block. The file is opened read-only by path; raises when it cannot
// be opened.
void ReadRecords(const cDatabase& unit, qint64 blockBytes, const std::function<void(double date, double value)>& each,
                 const std::function<void(double share)>& onBlock = {});

// Percentage text of a share: rounded, no decimals ("0" below 0.5).
QString Percent(double share);

}  // namespace UnitDataRewrite
