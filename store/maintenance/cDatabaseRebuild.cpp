// Rebuilding a unit's data: every record loaded, sorted by date, cleared of
// implausible and repeated dates, and written back through the safe swap.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/FileLayer.h"
#include "store/UnitEvents.h"
#include "store/UnitFileFormat.h"
#include "store/maintenance/BackgroundProgress.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/UnitDataRewrite.h"
#include "store/maintenance/UnitRewriteLock.h"
#include "store/maintenance/cMaintenanceThread.h"

#include <cmath>
#include <vector>

using namespace UnitDataRewrite;

namespace {

// A file full of repeated dates logs a line for each; after this many the
// main thread delivers them before the rebuild goes on, so that they reach
// the host as they come and the windows stay live meanwhile.
constexpr int kDuplicateLinesPerTurn = 64;

// The file layer of a rebuild's swap. The rebuilt file is brought to disk
// with the baton let go: a sync can take long (seconds on a busy or failing
// disk), every other thread, the main thread with its windows among them,
// would wait for it, and until the exchange the file is this rebuild's
// alone. The folder's sync after the exchange keeps the baton: until the
// unit's index is made anew nobody may find the new records beside it.
class RebuildFileLayer final : public FileLayer {
public:
    RebuildFileLayer(FileLayer& files, QString folder) : m_files(files), m_folder(std::move(folder)) {}
    qint64 WriteAt(int fd, const char* data, qint64 count, qint64 offset, const QString& path) override
    {
        return m_files.WriteAt(fd, data, count, offset, path);
    }
    int Sync(int fd, const QString& path) override
    {
        if (path == m_folder)
            return m_files.Sync(fd, path);
        BatonRelease letGo;
        return m_files.Sync(fd, path);
    }
    int SyncFileSystem(int fd, const QString& path) override { return m_files.SyncFileSystem(fd, path); }
    int Exchange(const QString& a, const QString& b) override { return m_files.Exchange(a, b); }
    int Move(const QString& from, const QString& to) override { return m_files.Move(from, to); }

private:
    FileLayer& m_files;
    const QString m_folder;
};

// What the load saw, so that clean files skip the passes they do not need.
struct Loaded {
    Records records;
    bool ascending = true;  // no date below the one before it
    bool anyNaN = false;
    void add(double date, double value)
    {
        if (std::isnan(date))
            anyNaN = true;
        else if (!records.empty() && date < records.back().first)
            ascending = false;
        records.emplace_back(date, value);
    }
};

// Sorts the records and keeps those strictly between the bounds whose date
// is later than the last kept one, handing each to `keep`. A date that is
// not a number has no place in the order; it is dropped before the sort.
// `onDuplicate` hears of every repeated date dropped; `onElement` gets the
// element's position after each.
template <class Keep, class Duplicate, class Element>
void keepPlausible(Loaded& loaded, double lower, double upper, Keep keep, Duplicate onDuplicate, Element onElement)
{
    Records& records = loaded.records;
    if (loaded.anyNaN)
        std::erase_if(records, [](const Record& r) { return std::isnan(r.first); });
    if (loaded.anyNaN || !loaded.ascending)
        SortByDate(records);
    bool any = false;
    double lastKept = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const double d = records[i].first;
        if (d > lower && d < upper) {
            if (!any || d > lastKept) {
                keep(records[i]);
                lastKept = d;
                any = true;
            } else {
                onDuplicate();
            }
        }
        onElement(i);
        YieldToNextThread();
    }
}

}  // namespace

void cDatabase::RebuildAllDataThreaded(BackgroundProgress& window)
{
    const QString prefix = QStringLiteral("Rebuilding: \"") + name + QStringLiteral("\" ");
    window.displayMessage = prefix + QStringLiteral("(loading 0%)");
    UnitRewriteLock lock(*this);
    if (!lock.owns())  // the main thread does not wait for it
        throw RuntimeException((QStringLiteral("unit ") + name +
                                QStringLiteral(": another job is working on the unit; it was left as it is"))
                                   .toStdString());
    WriteSuspension suspended(*this);

    const double upper = UnitFileFormat::LatestPlausibleDate();
    const double lower = MaintenanceFormat::kRebuildLowerBound;
    const qint64 length = MyDataFolderitem ? MyDataFolderitem->Length() : 0;
    Loaded loaded;
    loaded.records.reserve(size_t(length / UnitFileFormat::kRecordSize));
    ReadRecords(
        *this, MaintenanceFormat::kRebuildReadBlock, [&](double date, double value) { loaded.add(date, value); },
        [&](double share) {
            window.displayMessage = prefix + QStringLiteral("(Loading ") + Percent(share) + QStringLiteral("%)");
        });

    // The last point at which stopping leaves the file as it was.
    if (window.doCancel) {
        MaintenanceLinks::Log(QStringLiteral("database rebuild for \"") + name +
                              QStringLiteral("\" cancelled before writing; the unit was left as it is"));
        return;
    }
    window.displayMessage = prefix + QStringLiteral("(Sorting...)");
    window.displayMessage = prefix + QStringLiteral("(Writing 0%)");
    CloseFiles();
    const qint64 count = qint64(loaded.records.size());
    size_t element = 0;
    Record last{0, 0};
    qint64 written = 0;
    int linesSinceTurn = 0;
    QVector<double> nodes;
    RebuildFileLayer swapFiles(files(), MyDataFolderitem ? MyDataFolderitem->Parent().NativePath() : QString());
    const SafeReplace::Result result = ReplaceData(*this, swapFiles, [&](BinaryStream& out) {
        RecordWriter writer(out, MaintenanceFormat::kRebuildWriteBlock, [&] {
            window.displayMessage = prefix + QStringLiteral("(Writing ") +
                                    Percent(count > 0 ? double(element) / double(count) : 1.0) + QStringLiteral("%)");
        });
        keepPlausible(
            loaded, lower, upper,
            [&](const Record& r) {
                writer.add(r.first, r.second);
                last = r;
            },
            [&] {
                MaintenanceLinks::Log(QStringLiteral("duplicate date removed from file"));
                ++linesSinceTurn;
            },
            [&](size_t i) {
                element = i;
                // Right before the element's yield.
                if (linesSinceTurn >= kDuplicateLinesPerTurn) {
                    linesSinceTurn = 0;
                    cMaintenanceThread::LetMainThreadCatchUp(&window);
                }
            });
        writer.finish();
        nodes = writer.nodes();
        written = writer.written();
    });
    if (!result.replaced()) {
        MaintenanceLinks::Log(QStringLiteral("ERROR swapping temporary file for database file while rebuilding \"") +
                              name + QStringLiteral("\": ") + result.Describe());
        RaiseFailure(*this, result);
    }
    if (!result.ok())
        ReportUnflushedFolder(*this, result);
    window.displayMessage = prefix + QStringLiteral("(indexing...)");
    Reindex(*this, nodes);
    LastRecordDate = DateValue(last.first);
    mCurrentValue = last.second;
    if (written == 0)
        FirstRecordDate.reset();
    MaintenanceLinks::Log(QStringLiteral("database rebuild for \"") + name + QStringLiteral("\" complete."));
    invalidateAllLocalCaches();
}

void cDatabase::RebuildAllData()
{
    UnitRewriteLock lock(*this);
    if (!lock.owns()) {
        MaintenanceLinks::Log(QStringLiteral("not rebuilding ") + name +
                              QStringLiteral(": another job is working on the unit"));
        return;
    }
    WriteSuspension suspended(*this);
    CloseFiles();
    const double upper = UnitFileFormat::LatestPlausibleDate();
    Loaded loaded;
    try {
        ReadRecords(*this, MaintenanceFormat::kRebuildReadBlock,
                    [&](double date, double value) { loaded.add(date, value); });
    } catch (const std::exception&) {
        MaintenanceLinks::Log(QStringLiteral("exception while reading data file, continuing"));
    }
    std::vector<Record> kept;
    keepPlausible(
        loaded, 0, upper, [&](const Record& r) { kept.push_back(r); }, [] {}, [](size_t) {});
    const QVector<double> nodes = ReplaceDataWith(*this, kept);
    Reindex(*this, nodes);
    if (!kept.empty()) {
        LastRecordDate = DateValue(kept.back().first);
        mCurrentValue = kept.back().second;
    }
    invalidateAllLocalCaches();
    TellGraphsOfNewData(*this);
}
