// Appending a value, and the write suspension that queues values while a
// maintenance job rewrites or copies the unit's files.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/MainThread.h"
#include "platform/NumberFormat.h"
#include "store/IndexSupport.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitEvents.h"
#include "store/UnitFileFormat.h"
#include "store/UnitStatistics.h"
#include "store/diskCache.h"

#include <QtEndian>
#include <cmath>
#include <type_traits>

using namespace UnitFileFormat;

namespace {

// Restores the program-wide debug switch on every way out of an append.
class LogSwitchGuard {
public:
    LogSwitchGuard() : m_kept(Globals::gLog.LogTargetCommands) {}
    ~LogSwitchGuard() { Globals::gLog.LogTargetCommands = m_kept; }
    bool kept() const { return m_kept; }

private:
    bool m_kept;
};

void detail(const QString& line)
{
    if (Globals::gLog.LogTargetCommands)
        Globals::WriteLog(line, Globals::kOrdinary);
}

// The same for a line that costs more to make than the append it tells of,
// made only when it is given.
template <typename MakeLine>
requires std::is_invocable_r_v<QString, const MakeLine&>
void detail(const MakeLine& makeLine)
{
    if (Globals::gLog.LogTargetCommands)
        Globals::WriteLog(makeLine(), Globals::kOrdinary);
}

// The step an append is at, named in the log line of a failure.
// Set a dozen times in every append: two pointers, no text made or dropped.
struct AppendStep {
    const char* fixed;
    const QString* graph = nullptr;  // the graph being told, for that step
    QString text() const { return QString::fromLatin1(fixed) + (graph ? *graph : QString()); }
};

QString dateText(double seconds)
{
    const DateValue d(seconds);
    return d.ShortDate() + QLatin1Char(' ') + d.LongTime();
}

// Begins a count line of refused values, naming the units that refused.
QString refusalSubject(const QString& units)
{
    return QStringLiteral("AddDatapoint (") + units + QLatin1Char(')');
}

}  // namespace

const cDatabase::AppendFilters& cDatabase::appendFilters()
{
    if (!MyXML) {
        mAppendFilters = AppendFilters{};
        return mAppendFilters;
    }
    if (mAppendFilters.document == MyXML.get() && mAppendFilters.stamp == MyXML->ValuesStamp())
        return mAppendFilters;
    const CXML& settings = *MyXML;
    mAppendFilters.document = MyXML.get();
    mAppendFilters.stamp = settings.ValuesStamp();
    mAppendFilters.enabled = settings.getBooleanValue(QStringLiteral("Enabled"), true);
    mAppendFilters.ignoreOff = settings.getBooleanValue(QStringLiteral("IgnoreOff"), false);
    mAppendFilters.useMinValue = settings.getBooleanValue(QStringLiteral("UseMinValue"), false);
    mAppendFilters.useMaxValue = settings.getBooleanValue(QStringLiteral("UseMaxValue"), false);
    mAppendFilters.minValue = settings.GetDoubleValue(QStringLiteral("MinValue"));
    mAppendFilters.maxValue = settings.GetDoubleValue(QStringLiteral("MaxValue"));
    return mAppendFilters;
}

void cDatabase::AppendDatapoint(double date, double value, bool leaveStreamOpen)
{
    appendInternal(date, value, leaveStreamOpen, QueuePlace::Back);
}

void cDatabase::appendInternal(double D, double V, bool L, QueuePlace place)
{
    // Fixed texts: naming each step costs nothing until a failure logs it.
    AppendStep label{"check enabled"};
    // The name of the graph being told; outlives the step that names it.
    QString graphName;
    if (L && DEBUGAddDatapoint)
        Globals::WriteLog(name + QStringLiteral(" call to AppendDatapoint with leaveStreamOpen as true"),
                          Globals::kOrdinary);
    LogSwitchGuard logSwitch;
    Globals::gLog.LogTargetCommands = DEBUGAddDatapoint;
    // Whether the value reached the data file, for the line of a failure.
    bool stored = false;
    // From the opening of the unit's files for the value until they are
    // handed to the set of open files (or closed): a failure meanwhile
    // closes them, or they would stay open outside the set's bound.
    bool filesOpenedHere = false;
    try {
        // A NaN or infinite date breaks the ordering every reader relies on,
        // and such a value cannot be drawn or summed.
        if (!std::isfinite(D) || !std::isfinite(V)) {
            Globals::WriteLog(name + QStringLiteral(": refusing a value that is not a finite number (date ") + Str(D) +
                                  QStringLiteral(", value ") + Str(V) + QStringLiteral(")"),
                              Globals::kOrdinary);
            return;
        }
        diskCache* const cache = blockCache();
        const AppendFilters filters = appendFilters();
        if (!filters.enabled) {
            detail(name + QStringLiteral(": not saving because the unit is disabled"));
            return;
        }
        label = {"check ignore offs"};
        if (V == 0 && filters.ignoreOff) {
            detail(name + QStringLiteral(": not saving because the ignore off flag is set and this is an OFF"));
            return;
        }
        label = {"validate minimum"};
        if (filters.useMinValue && V < filters.minValue) {
            Globals::WriteLog(name + QStringLiteral(": value of ") + Str(V) +
                                  QStringLiteral(" is less than minimum setting of ") +
                                  MyXML->GetStringValue(QStringLiteral("MinValue")),
                              Globals::kOrdinary);
            return;
        }
        label = {"validate maximum"};
        if (filters.useMaxValue && V > filters.maxValue) {
            Globals::WriteLog(name + QStringLiteral(": value of ") + Str(V) +
                                  QStringLiteral(" is greater than maximum setting of ") +
                                  MyXML->GetStringValue(QStringLiteral("MaxValue")),
                              Globals::kOrdinary);
            return;
        }
        label = {"check for future date"};
        // Stored, such a date would refuse every later value of the unit as
        // out of sequence, silently, until a validation dropped it.
        if (D > LatestPlausibleDate()) {
            const QString line = refusals().future.Happened(
                name, refusalSubject,
                [&] {
                    return name + QStringLiteral(": refusing the value ") + Str(V) + QStringLiteral(" dated ") +
                           DateValue(D).SQLDateTime() + QStringLiteral(", more than ") +
                           QString::number(kFutureLimitSeconds / 86'400) +
                           QStringLiteral(" days from now; the unit's records are kept as they are");
                },
                Clocks::Milliseconds());
            if (!line.isEmpty())
                Globals::WriteLog(line, Globals::kOrdinary);
            return;
        }
        label = {"disableFileWrites"};
        auto queueIt = [&] {
            if (place == QueuePlace::Front)
                queuedDatapoints.prepend(qMakePair(D, V));
            else
                queuedDatapoints.append(qMakePair(D, V));
            detail(name + QStringLiteral(": file writes are disabled, enquing the data for adding later"));
        };
        if (disableFileWrites()) {
            queueIt();
            return;
        }
        label = {"ReOpenFiles"};
        // Files that could be opened for reading only are not tried again
        // for each value: the catalogue tries them every minute.
        if (fileState.writesRefused()) {
            refuseWhileReadOnly(D, V);
            return;
        }
        filesOpenedHere = !L;
        switch (openFilesForAppend()) {
        case AppendPlan::Write:
            break;
        case AppendPlan::Queue:
            if (!L)
                CloseFiles();
            queueIt();
            return;
        case AppendPlan::Refuse:
            CloseFiles();
            refuseWhileReadOnly(D, V);
            return;
        case AppendPlan::Fail:
            CloseFiles();
            detail(name + QStringLiteral(": data stream is invalid, raising exception cannot write"));
            fail<RuntimeException>(MyDataFolderitem.get(), QStringLiteral("appending a value"),
                                   QStringLiteral("the data file could not be opened"));
        }
        label = {"1: check for out of sequence date"};
        const bool hasRecords = RecordCount > 0;
        if (LastRecordDate && D < LastRecordDate->TotalSeconds()) {
            const double last = LastRecordDate->TotalSeconds();
            // Two dates formatted: a clock put back refuses value after value.
            detail([&] {
                return QStringLiteral("out of sequence date for unit \"") + name +
                       QStringLiteral("\" ignored. LastRecordDate is: ") + dateText(last) +
                       QStringLiteral(" date being added is: ") + dateText(D);
            });
            // The stored dates are local wall times and must ascend, so the
            // value is refused. A clock put back (by hand, by a time server,
            // or in the repeated hour of a change from daylight-saving time)
            // refuses every value of every unit until its dates pass the
            // last record's, an hour or a day: told once for the home, then
            // counted.
            const QString line = refusals().early.Happened(
                name, refusalSubject,
                [&] {
                    return name + QStringLiteral(": refusing the value ") + Str(V) + QStringLiteral(" dated ") +
                           DateValue(D).SQLDateTime() +
                           QStringLiteral(", earlier than the unit's last record, dated ") +
                           DateValue(last).SQLDateTime() +
                           QStringLiteral("; a unit's records keep their order, so its values are stored again once "
                                          "their dates pass that one (a clock put back, or the repeated hour of a "
                                          "change from daylight-saving time)");
                },
                Clocks::Milliseconds());
            if (!line.isEmpty())
                Globals::WriteLog(line, Globals::kOrdinary);
            CloseFiles();
            return;
        }
        qint64 sizeBefore = 0;
        label = {"2:check for same date"};
        if (hasRecords && LastRecordDate && D == LastRecordDate->TotalSeconds()) {
            if (V == mCurrentValue) {
                detail(name + QStringLiteral(" same value (") + Str(V) +
                       QStringLiteral(") logged in same second. no action taken"));
                if (!L)
                    OpenUnitFiles::keepOpen(this);
                return;
            }
            // The file first: a failed write leaves the cached block as the
            // file is.
            label = {"2.2: writing replaced value to disk"};
            const qint64 end = qint64(RecordCount) * kRecordSize;
            DataStream->SetPosition(end - kValueOffset);
            DataStream->WriteDouble(V);
            DataStream->Flush();
            stored = true;
            mCurrentValue = V;
            detail(name + QStringLiteral(": replaced existing value on disk"));
            label = {"2.1: replaceLastValue in current disk cache"};
            if (diskCache::ChunkRef block = cache ? cache->getLastRecordBlock(MyDataFolderitem, end) : nullptr) {
                detail(
                    [&] { return name + QStringLiteral(": has most recent cache object, replacing last value..."); });
                block->replaceValueOfLastHeldRecord(V);
            }
        } else {
            label = {"3.1:writing new data to disk"};
            if (DEBUGAddDatapoint)
                sizeBefore = DataStream->Length();
            // Appends go at 16 x RecordCount, never at whatever length the
            // file has, so a torn tail is overwritten, not built upon.
            const quint32 before = RecordCount;
            const qint64 end = qint64(before) * kRecordSize;
            char record[kRecordSize];
            qToBigEndian(D, record);
            qToBigEndian(V, record + kValueOffset);
            DataStream->SetPosition(end);
            DataStream->WriteBytesNow(record, kRecordSize);
            stored = true;
            mCurrentValue = V;
            LastRecordDate = DateValue(D);
            // The first record of a unit is also its first date; leaving the
            // date unset (or at 0) until the next open would show the unit
            // as starting in 1904.
            if (before == 0)
                FirstRecordDate = DateValue(D);
            // The record is in the file: count it whatever happens to its
            // index node.
            RecordCount = before + 1;
            label = {"3.2: check for index node"};
            const qint64 needed = NodesForRecords(RecordCount);
            if (mIndexDamaged) {
                RebuildIndex();  // a reader found a node that the data contradicts
            } else if (IndexDate.size() < needed) {
                if (IndexDate.size() == needed - 1 && before % kRecordsPerBlock == 0)
                    AddIndexPoint(D, needed - 1);
                else
                    RebuildIndex();  // a node went missing earlier; derive them all again
            }
            label = {"3:appending to disk cache"};
            if (diskCache::ChunkRef block = cache ? cache->getCurrentDiskBlock(MyDataFolderitem, end) : nullptr) {
                detail([&] { return name + QStringLiteral(" has most recent cache object, appending data to that"); });
                block->appendTwoDoubles(D, V);
            }
        }
        // The list row and the detail window both follow this one event;
        // the step keeps both of its names.
        label = {"4: update database list window"};
        label = {"5: update detail window"};
        if (UnitEvents* listeners = events())
            listeners->RaiseRecordsChanged(UniqueID, RecordCount);
        label = {"6: close file"};
        if (DEBUGAddDatapoint) {
            const qint64 after = DataStream ? DataStream->Length() : 0;
            const QString pattern = QStringLiteral("#,###,###,###,###");
            Globals::WriteLog(QStringLiteral("data file size before: ") + Format(double(sizeBefore), pattern) +
                                  QStringLiteral(" and after: ") + Format(double(after), pattern) +
                                  QStringLiteral(" difference: ") + QString::number(after - sizeBefore),
                              Globals::kOrdinary);
        }
        // The bytes are with the system (Flush above): kept open for the
        // next append, in the bounded set.
        if (!L)
            OpenUnitFiles::keepOpen(this);
        filesOpenedHere = false;
        label = {"7: update graphs"};
        Globals::gLog.LogTargetCommands = logSwitch.kept();
        StoreLinks::GraphRegistry* registry = graphRegistry();
        const int graphs = registry ? registry->GetGraphCount() : 0;
        for (int i = 1; i <= graphs; ++i) {
            if (registry->HasGraph(i)) {
                graphName = registry->GraphName(i);
                label = {"7.1: sending data to graph ", &graphName};
                registry->DataHasUpdated(i, *this);
            } else {
                label = {"7.1: graph returned was nil"};
                Globals::WriteLog(QStringLiteral("cDatabase:AppendDatapoint graph at index ") + QString::number(i) +
                                      QStringLiteral(" is returned as nil."),
                                  Globals::kOrdinary);
            }
            YieldToNextThread();
        }
        label = {"8: check for single cycle and hit count meta units"};
        Globals::gLog.LogTargetCommands = DEBUGAddDatapoint;
        tellMetaUnits();
        if (mAppendFailed) {
            mAppendFailed = false;
            if (AppendFailureReport& failures = appendFailures(); failures.Failing())
                Globals::WriteLog(failures.Succeeded(name), Globals::kOrdinary);
        }
    } catch (const std::exception& e) {
        Globals::gLog.LogTargetCommands = logSwitch.kept();
        if (filesOpenedHere)
            closeFilesAfterFailure();
        // A full or read-only disk fails every value of every unit the same
        // way: the first failure of a kind in the home is told, the rest are
        // counted.
        mAppendFailed = true;
        const QString line = appendFailures().Failed(name, label.text(), ExceptionInfo::TypeName(typeid(e)),
                                                     QString::fromUtf8(e.what()), stored, Clocks::Milliseconds());
        if (!line.isEmpty())
            Globals::WriteLog(line, Globals::kError);
    }
}

void cDatabase::refuseWhileReadOnly(double date, double value)
{
    if (const auto owner = catalogue.lock()) {
        (*owner)->ValueRefusedForReading(*this, date, value);
        return;
    }
    Globals::WriteLog(name + QStringLiteral(": refusing the value ") + Str(value) + QStringLiteral(" dated ") +
                          DateValue(date).SQLDateTime() + QStringLiteral(": its files cannot be written"),
                      Globals::kOrdinary);
}

void cDatabase::tellMetaUnits()
{
    double dutyCycle = -1;
    for (qsizetype i = 0; i < dutyCycleLastCycleMetaUnits.size(); ++i) {
        const std::shared_ptr<DependentMetaUnit> meta = dutyCycleLastCycleMetaUnits.at(i);
        if (!meta)
            fail<NilObjectException>(MyDataFolderitem.get(), QStringLiteral("telling the meta units of a new value"),
                                     QStringLiteral("meta unit entry %1 is empty").arg(i));
        const QString kind = meta->DeviceType();
        if (kind.compare(QStringLiteral("Duty Cycle Of Last Cycle"), Qt::CaseInsensitive) == 0) {
            if (dutyCycle == -1)
                dutyCycle = UnitStatistics::DutyCycleLastCycleOnly(*this);
            meta->updateValue(dutyCycle);
        } else if (kind.compare(QStringLiteral("Hit Count"), Qt::CaseInsensitive) == 0) {
            const std::optional<double> kept = meta->lastCalculateTime();
            meta->setLastCalculateTime(std::nullopt);
            meta->calculate(true);
            meta->setLastCalculateTime(kept);
        }
        YieldToNextThread();
    }
}

void cDatabase::AddIndexPoint(double date, qint64 node)
{
    if (!IndexStream) {
        indexLoaded = false;
        OpenIndexFile();
        indexLoaded = true;
    }
    // A missing index file is rebuilt as it is opened, and a rebuild on
    // another thread may have run meanwhile: either already holds this node.
    if (!IndexStream || IndexDate.size() != node)
        return;
    // Written into only here: a file another program changed since is
    // rebuilt (with this node) rather than written into at a place that
    // no longer means what it did.
    if (!CheckIndexFile() || !IndexStream || IndexDate.size() != node)
        return;
    // Written at the node's own place, not at the stream's end: a stale tail
    // can never shift the nodes that follow.
    const qint64 kept = IndexStream->Position();
    IndexStream->SetPosition(node * kIndexEntrySize);
    IndexStream->WriteDouble(date);
    IndexStream->SetPosition(kept);
    Flush();
    // Held only once it is in the file: a node that failed to reach it must
    // not later read as one another program cut off.
    IndexDate.append(date);
    noteIndexSeen();
}

void cDatabase::tellWindows()
{
    if (UnitEvents* listeners = events())
        listeners->RaiseRecordsChanged(UniqueID, RecordCount);
}

// ---- write suspension ----

void cDatabase::disableUpdates()
{
    ++m_suspensions;
}

void cDatabase::enableUpdates()
{
    // Timers that have fired are done; the others each still owe one end.
    std::erase_if(MainThreadTimers, [](const std::unique_ptr<MainTimer>& t) { return !t->IsArmed(); });
    auto timer = std::make_unique<MainTimer>();
    // The action runs only while the timer exists, and the unit owns it.
    timer->Start(10, MainTimer::Mode::SingleShot, [this] { enableUpdatesMainThread(); });
    MainThreadTimers.push_back(std::move(timer));
}

void cDatabase::enableUpdatesMainThread()
{
    // Each end releases one suspension; the last one drains the queue. A
    // job that finishes first thus never resumes writes under another.
    if (m_suspensions > 0)
        --m_suspensions;
    if (m_suspensions > 0)
        return;
    drainQueue();
}

void cDatabase::drainQueue()
{
    if (m_draining)
        return;  // the outer drain goes on with what is queued
    m_draining = true;
    try {
        // A value taken off the queue and put back because writes were
        // suspended again goes back to the front, and the drain stops there:
        // the rest waits, in order, for the next end of the suspension.
        while (!queuedDatapoints.isEmpty() && !disableFileWrites()) {
            const QPair<double, double> pair = queuedDatapoints.takeFirst();
            appendInternal(pair.first, pair.second, true, QueuePlace::Front);
        }
        CloseFiles();
        tellWindows();
    } catch (...) {
        m_draining = false;
        throw;
    }
    m_draining = false;
}

void cDatabase::invalidateAllLocalCaches()
{
    StoreLinks::GraphRegistry* registry = graphRegistry();
    for (int i = 1; registry && i <= registry->GetGraphCount(); ++i) {
        if (!registry->HasGraph(i))
            fail<NilObjectException>(MyDataFolderitem.get(), QStringLiteral("dropping what the graphs loaded"),
                                     QStringLiteral("graph %1 is missing from the registry").arg(i));
        registry->invalidateLocalCache(i, this);
        YieldToNextThread();
    }
}

void cDatabase::makeNewDatabaseLive()
{
    // The cached blocks belong to the old files.
    if (diskCache* cache = blockCache())
        cache->ClearDiskCache(this);
    CloseFiles();
    if (copiedDataFolderitem)
        MyDataFolderitem = copiedDataFolderitem;
    if (copiedIndexFolderitem)
        MyIndexFolderitem = copiedIndexFolderitem;
    if (copiedXMLFolderitem)
        DictionaryFile = copiedXMLFolderitem;
    enableUpdatesMainThread();
}
