#pragma once
// The safe swap of a unit's data file, shared by every job that rewrites
// one (reap, data rebuild, deletes): the records to keep go into a
// "working_" file beside the data file, reach the disk, and take the data
// file's place in one atomic exchange (platform/SafeReplace.h). Nothing ever
// truncates a data file first, so a kill or a failure at any moment leaves
// the old records or the new ones, never fewer. Afterwards the unit's index
// and summary are made again from the file.

#include "platform/Baton.h"
#include "platform/SafeReplace.h"
#include "store/UnitFileFormat.h"
#include "store/maintenance/MaintenanceFormat.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

class BinaryStream;
class FileLayer;
class cDatabase;

namespace UnitDataRewrite {

using Record = std::pair<double, double>;  // date, value

// Memory for a whole unit held at once (the data rebuild): asked for in
// large pages where the system offers them, so that filling many megabytes
// does not take a page fault every 4 KB.
template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {}
    T* allocate(size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
    static void* allocateLarge(size_t bytes);
};
using Records = std::vector<Record, LargePageAllocator<Record>>;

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
    // The index of what was written: the date of every 500th record.
    const QVector<double>& nodes() const { return m_nodes; }

private:
    BinaryStream& m_out;
    QByteArray m_buffer;
    qint64 m_fill = 0;
    qint64 m_records = 0;
    QVector<double> m_nodes;
    std::function<void()> m_onFlush;
};

// Reads a unit's data file straight from the system in blocks of whole
// records (a torn tail is not a record), into one buffer reused for every
// block. Raises when the file cannot be opened or read.
class DataFileReader {
public:
    explicit DataFileReader(const cDatabase& unit);
    ~DataFileReader();
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;
    // Length in bytes when opened, whole or not.
    qint64 length() const { return m_length; }
    qint64 position() const { return m_position; }
    // The next block of at most `bytes` (whole records); empty at the end.
    QByteArrayView next(qint64 bytes);

private:
    const cDatabase& m_unit;
    int m_fd = -1;
    qint64 m_length = 0;
    qint64 m_whole = 0;
    qint64 m_position = 0;
    QByteArray m_buffer;
};

// Replaces the unit's data file by what `write` produces (through its
// "working_" temporary file and the unit's file layer). The unit's files
// must be closed and its writes suspended. Never raises; a failure leaves
// the data file as it was and no temporary file behind.
SafeReplace::Result ReplaceData(cDatabase& unit, const SafeReplace::Writer& write);
// As above, through `files` in place of the unit's own file layer.
SafeReplace::Result ReplaceData(cDatabase& unit, FileLayer& files, const SafeReplace::Writer& write);

// Raises a RuntimeException naming the unit and the failed step; a writer's
// own exception is raised as it was.
[[noreturn]] void RaiseFailure(const cDatabase& unit, const SafeReplace::Result& result);
// Logs, naming the unit, a replacement whose new records took the data
// file's name but whose folder could not be flushed. The caller goes on:
// the unit's other files must follow the data file it now has.
void ReportUnflushedFolder(const cDatabase& unit, const SafeReplace::Result& result);

// Replaces the unit's data file by `records` (in their order), yielding
// after each; raises when the replacement fails. Returns the index of what
// was written.
template <class Vector>
QVector<double> ReplaceDataWith(cDatabase& unit, const Vector& records);

// After a swap: the index file written anew from `nodes` (what the writer
// collected from the records it wrote; node 0 is the first record's date),
// the record count taken from the data file's logical length, the unit's
// cached blocks dropped, and the windows and graphs told. The unit's files
// are closed.
void Reindex(cDatabase& unit, const QVector<double>& nodes);

// Every graph of the registry is given the unit's new latest value, so that
// those that show it are drawn again; yields after each graph.
void TellGraphsOfNewData(cDatabase& unit);

// The days of records the unit's reap keeps ("ReapDays"); negative keeps
// everything.
qint64 ReapDays(const cDatabase& unit);

// Why the unit's data file cannot be rewritten now, as an errno: its files
// were opened for reading only (the system refused writing them), or its
// folder refuses new files (a volume the kernel remounted read-only after a
// disk error). 0 when a rewrite can be tried.
int RewriteRefused(const cDatabase& unit);

// The units a job over the whole home passed over because their files
// cannot be written, told in one line at the job's end: on a read-only home
// each unit's failed rewrite would otherwise log its own lines, every night.
class UnitsPassedOver {
public:
    // Whether `unit` is to be passed over (RewriteRefused); counted if so.
    bool PassOver(const cDatabase& unit);
    // Logs "<job> passed over <n> units whose files cannot be written (<why>)"
    // and `after`, when any was passed over.
    void Tell(const QString& job, const QString& after) const;

private:
    qint64 mCount = 0;
    // The first unit's reason and folder.
    int mError = 0;
    QString mFolder;
};

// Sorts by date, keeping the file order of equal dates.
template <class Vector>
void SortByDate(Vector& records)
{
    const auto byDate = [](const Record& a, const Record& b) { return a.first < b.first; };
    // A rebuild mostly meets files in order already.
    if (!std::is_sorted(records.begin(), records.end(), byDate))
        std::stable_sort(records.begin(), records.end(), byDate);
}

// Reads the unit's whole data file (whole records only) in blocks of
// `blockBytes`, handing each record to `each` and yielding after each;
// `onBlock` gets the share read so far (0..1) after each block.
template <class Each, class OnBlock>
void ReadRecords(const cDatabase& unit, qint64 blockBytes, Each each, OnBlock onBlock)
{
    using UnitFileFormat::kRecordSize;
    using UnitFileFormat::kValueOffset;
    DataFileReader in(unit);
    for (QByteArrayView block = in.next(blockBytes); !block.isEmpty(); block = in.next(blockBytes)) {
        const char* p = block.data();
        const char* end = p + block.size();
        for (; p < end; p += kRecordSize) {
            each(qFromBigEndian<double>(p), qFromBigEndian<double>(p + kValueOffset));
            YieldToNextThread();
        }
        onBlock(in.length() > 0 ? double(in.position()) / double(in.length()) : 1.0);
        YieldToNextThread();
    }
}
template <class Each>
void ReadRecords(const cDatabase& unit, qint64 blockBytes, Each each)
{
    ReadRecords(unit, blockBytes, each, [](double) {});
}

template <class Vector>
QVector<double> ReplaceDataWith(cDatabase& unit, const Vector& records)
{
    QVector<double> nodes;
    const SafeReplace::Result result = ReplaceData(unit, [&](BinaryStream& out) {
        RecordWriter writer(out, MaintenanceFormat::kReapBlock);
        for (const Record& r : records) {
            writer.add(r.first, r.second);
            YieldToNextThread();
        }
        writer.finish();
        nodes = writer.nodes();
    });
    if (!result.replaced())
        RaiseFailure(unit, result);
    if (!result.ok())
        ReportUnflushedFolder(unit, result);
    return nodes;
}

// Percentage text of a share: rounded, no decimals ("0" below 0.5).
QString Percent(double share);

}  // namespace UnitDataRewrite
