#pragma once
// One unit's stored series: its data file of 16-byte records, its sparse
// index file, its settings document, the summary of the series in memory
// (first and last date, current value, record count), the index nodes, and
// the write suspension used while maintenance rewrites its files.
//
// The file layouts are in store/UnitFileFormat.h. The unit catalogue owns
// every cDatabase; the host link appends through it; graphs, statistics,
// windows and maintenance read it. Other subsystems hear of a unit's changes
// through store/UnitEvents.h; what the store needs of them is in
// store/StoreLinks.h.
//
// Threads: all members run on the thread holding the baton. Appends, queue
// drains and identity changes run on the main thread; readers
// (getCacheForReading) and maintenance may run on workers.

#include "core/CXML.h"
#include "platform/BinaryStream.h"
#include "platform/DateValue.h"
#include "platform/FileLayer.h"
#include "platform/FolderItem.h"
#include "store/AppendFailureReport.h"
#include "store/DependentMetaUnit.h"
#include "store/RepeatReport.h"
#include "store/StoreLinks.h"
#include "store/UnitFileLook.h"
#include "store/UnitFileState.h"
#include "store/UnitFiles.h"
#include "store/cCacheStream.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <type_traits>
#include <vector>

struct BackgroundProgress;
class CopyStatus;
class IndexSupport;
class diskCache;
class UnitEvents;
class MainTimer;
class ProgramState;
namespace StoreLinks {
class GraphRegistry;
}
class Prompts;

class cDatabase {
public:
    cDatabase();
    ~cDatabase();
    cDatabase(const cDatabase&) = delete;
    cDatabase& operator=(const cDatabase&) = delete;

    // ---- identity and files ----
    double UniqueID = 0;
    QString name;
    // The unit's one reference per file. The disk block cache matches blocks
    // by the identity of the data-file reference object, so it is shared and
    // renamed in place, never copied.
    std::shared_ptr<FolderItem> MyDataFolderitem;
    std::shared_ptr<FolderItem> MyIndexFolderitem;
    std::shared_ptr<FolderItem> DictionaryFile;
    // Copies made in a new database folder, switched to by makeNewDatabaseLive.
    std::shared_ptr<FolderItem> copiedDataFolderitem;
    std::shared_ptr<FolderItem> copiedIndexFolderitem;
    std::shared_ptr<FolderItem> copiedXMLFolderitem;
    // Open between ReOpenFiles (or the loaders) and CloseFiles, and after an
    // append while the unit is in the bounded set of open unit files
    // (store/OpenUnitFiles.h), which may close them at any yield.
    std::unique_ptr<BinaryStream> DataStream;   // big-endian
    std::unique_ptr<BinaryStream> IndexStream;  // little-endian
    // The unit's place in that set, kept by store/OpenUnitFiles only, and
    // how often the unit was asked for lately, which decides whether a full
    // set takes it in.
    struct OpenFilesLink {
        cDatabase* older = nullptr;
        cDatabase* newer = nullptr;
        bool kept = false;
        quint32 uses = 0;
        quint32 usesAge = 0;  // the set's age when `uses` was last brought up to date
        quint64 lastAsk = 0;  // the set's count of asks at the unit's last one; 0: never asked
    };
    OpenFilesLink openFilesLink;

    // ---- summary of the series ----
    std::optional<DateValue> FirstRecordDate;
    std::optional<DateValue> LastRecordDate;
    quint32 RecordCount = 0;
    // Index node k: date of record 500 * k.
    QVector<double> IndexDate;
    bool indexLoaded = false;
    // The data file was opened and its summary read (or created), or the
    // start-up cache restored the unit. Never cleared.
    bool Ready = false;
    // Closed, open for writing, open for reading only (the system refused
    // writing them: the values that arrive are refused until the catalogue
    // finds them writable again, IndexSupport::RetryUnitsOpenedForReading),
    // or failed until the retry period has passed.
    UnitFileState fileState;
    bool writesRefused() const { return fileState.writesRefused(); }
    // Whether the unit's data and index files can be opened for writing now.
    bool FilesWritable() const;

    // The unit's current value, normally that of its last record. Reading it
    // loads the unit from the database folder when it is not Ready.
    double CurrentValue();
    // Loads the unit from `folder` (loadFromFolder); false when it cannot be
    // loaded. The first failure is logged ("error loading unit database"),
    // and a unit whose load failed is tried again once its catalogue's retry
    // period (a minute) has passed, not sooner: every value of the host's
    // unit lists would otherwise open its files and tell the same failure.
    // A load that goes through after failures says so.
    bool LoadFromFolderWhenDue(const FolderItem& folder);
    // LoadFromFolderWhenDue from the database folder, for a unit that is not
    // Ready; true at once for one that is.
    bool LoadWhenDue();
    // Its load failed, and no load went through since.
    bool LoadFailed() const { return fileState.loadFailing(); }
    void setCurrentValue(double value) { mCurrentValue = value; }

    // ---- settings and host state ----
    CXMLRef MyXML;    // the settings document ("unit <id>.Bxml")
    CXMLRef unitXML;  // the host's last unit document; memory only
    bool isInQuenstar = false;
    bool DEBUGAddDatapoint = false;
    double minMaxTimestamp = 0;
    double PriorState = 0;  // value of the last record MoveToNearestDate read
    QList<std::shared_ptr<DependentMetaUnit>> dutyCycleLastCycleMetaUnits;
    StoreLinks::UnitDetailWindowLink* MyDetailWindow = nullptr;

    // ---- write suspension ----
    // Values that arrived while writes were suspended, oldest first.
    QList<QPair<double, double>> queuedDatapoints;
    // Writes are suspended while any job that suspended them still runs.
    bool disableFileWrites() const { return m_suspensions > 0; }
    int suspensionCount() const { return m_suspensions; }
    // One job suspends the unit's writes; callable from any thread.
    void disableUpdates();
    // That job is done: ends its suspension on the main thread 10 ms later.
    // Callable from any thread; returns at once.
    void enableUpdates();
    // Ends one suspension on the main thread; when none is left, appends the
    // queued values in arrival order and refreshes the windows.
    void enableUpdatesMainThread();
    // Every graph drops what it has loaded of this unit.
    void invalidateAllLocalCaches();
    // Switches to the copies made by a database relocation and ends the
    // relocation's suspension.
    void makeNewDatabaseLive();

    // ---- appending ----
    // Applies the unit's filters, queues while suspended, refuses an earlier
    // date, overwrites the last value at an equal date, else appends one
    // record (the file first, then an index node every 500 records, then the
    // cached end block) and tells the windows, graphs and meta units. Never
    // throws: errors are logged with the step in progress.
    void AppendDatapoint(double date, double value, bool leaveStreamOpen);
    // How AppendDatapoint tells the values it refuses, by reason: static,
    // as every unit holds a report of each.
    static const RepeatReport::Texts& futureRefusalTexts()
    {
        static const RepeatReport::Texts texts = refusalTexts(QStringLiteral("dated too far ahead"));
        return texts;
    }
    static const RepeatReport::Texts& earlyRefusalTexts()
    {
        static const RepeatReport::Texts texts = refusalTexts(QStringLiteral("dated before the unit's last record"));
        return texts;
    }
    // The values refused, told for the whole home by reason: a clock put
    // back refuses the values of every unit at once.
    struct RefusalReports {
        UnitsRepeatReport future{futureRefusalTexts()};
        UnitsRepeatReport early{earlyRefusalTexts()};
    };
    // Its catalogue's, or its own for a unit made outside one.
    RefusalReports& refusals();
    // Changes that other programs made to units' files, told for the whole
    // home as refusals are: its catalogue's, or its own.
    static const RepeatReport::Texts& fileChangeTexts()
    {
        static const RepeatReport::Texts texts{
            QStringLiteral("unit file changed by another program"),
            QStringLiteral("unit files changed by another program"),
            QStringLiteral("each unit follows its files as they are now"),
            QStringLiteral("further files changed, of this unit or any other, are counted in lines at waits doubling "
                           "from a minute to an hour")};
        return texts;
    }
    UnitsRepeatReport& fileChanges();

    // ---- identity changes ----
    void ChangeName(const QString& newName);
    void ChangeUniqueID(double newID);
    // Takes the unit out of its catalogue (saving it), then deletes its
    // data and index files (IndexSupport::DeleteUnits, which logs a file
    // that cannot be deleted). When the catalogue cannot be saved without
    // it, the unit stays listed with its files, which is logged. A unit no
    // catalogue lists just loses its files. True once the unit is gone;
    // false with why in `refusal` (a clause for the person: "the unit index
    // file could not be saved without it", or the unit that holds its id).
    bool Delete(QString* refusal = nullptr);
    // The part of Delete after the catalogue: the data and index files go,
    // the windows and the block cache are told. For a caller that has taken
    // the unit out of the catalogue and saved it already.
    void DeleteFiles();

    // ---- reading ----
    // A reader standing at the record in force at `startDate` (the last at or
    // before it, else the first). An empty file gives a reader at its end.
    // Null after a failure (logged).
    std::unique_ptr<cCacheStream> getCacheForReading(double startDate);
    // The bytes of the whole records the data file holds now, from its
    // length on disk (0 without a file). Another program may cut bytes off
    // the file or add some while the unit is open; a partial record at the
    // end is read by no reader, and is told once (not at every read).
    qint64 wholeRecordBytes();
    // The same search on the unit's open data stream; false for an empty file
    // or a failure.
    bool MoveToNearestDate(double targetDate);
    // Reads the record at the data stream's position. Raises
    // EndOfFileException at the end, a RuntimeException without a stream.
    void ReadDataAtCurrentPosition(double& date, double& value);

    // ---- index ----
    // Recreates the index file and IndexDate from the data file, drops the
    // unit's cached blocks, recounts the records and tells the windows and
    // graphs. The files must be open; failures end quietly with them closed.
    void RebuildIndex();
    // Logs, per index node, whether the data file holds its date there.
    void debugIndex();
    // A reader found index node `node` naming `indexDate` where the data
    // file holds `dataDate`: logged once, and the index is rebuilt on the
    // main thread's next turn (or by the next append or load when a job
    // holds the files). Any thread.
    void indexNodeDisagrees(qint64 node, double indexDate, double dataDate);
    // The rebuild that indexNodeDisagrees asked for; nothing when none is
    // due or while file writes are suspended.
    void repairDamagedIndex();
    // Whether the index file still holds the nodes the unit keeps in
    // IndexDate. One look at it (through the open stream, else by its name);
    // only a file whose change time moved since the unit last saw it has
    // its bytes compared. Another program's change (the file cut, emptied,
    // written over, renamed over or removed) is told for the home and the
    // index is rebuilt from the data file (with `repair`; else only told:
    // the caller sees to it); false then. Nothing is looked at while the
    // index is not loaded or writes are suspended (the job owns the files).
    bool CheckIndexFile(bool repair = true);
    // The index file as the unit last saw it; CheckIndexFile keeps it.
    UnitFileLook::Seen indexSeen;

    // ---- opening, loading, closing ----
    void LoadFromFile(const std::shared_ptr<FolderItem>& dataFile, const std::shared_ptr<FolderItem>& indexFile,
                      const std::shared_ptr<FolderItem>& settingsFile);
    void loadFromFolder(const FolderItem& folder);
    // Opens what is not open; the caller owns the streams (the unit leaves
    // the set of open unit files) until its CloseFiles.
    void ReOpenFiles();
    // Closes both streams; the unit leaves the set of open unit files.
    void CloseFiles();
    void Flush();
    // Brings the unit's detail window forward, or has `windows` make it
    // (null: the program has none).
    void ShowDetailWindow(StoreLinks::UnitWindowFactory* windows);
    void SetReapDateDEP(qint64 days);

    // ---- maintenance (store/maintenance/) ----
    // Checks the data file against the index and the rules on dates; changes
    // nothing. Validate: 0 sound, 1 index fault, 2 data fault.
    // ValidateThreaded (the verify thread, with progress): 0 sound, 1 data
    // fault, 2 index fault.
    int Validate();
    int ValidateThreaded(BackgroundProgress& window);
    // Removes the records dated before the cut-off (midnight of `cutoff`'s
    // day, which is set to it; without one, of the day "ReapDays" days
    // before `countFrom`, in seconds, or before now when none is given).
    // False when the retention keeps everything and nothing was touched.
    bool ReapDataThreaded(DateValue* cutoff, BackgroundProgress& window,
                          std::optional<double> countFrom = std::nullopt);
    bool ReapData(DateValue* cutoff);
    // Sorts the records, drops implausible and repeated dates, and rewrites
    // the data file.
    void RebuildAllDataThreaded(BackgroundProgress& window);
    void RebuildAllData();
    // Keeps only minimum <= value <= maximum; removes the records at `dates`.
    // Main thread; both refuse while another job works on the unit, telling
    // the user through `prompts`. Removing every record by date asks there
    // once more; DeletePointsByDate tells whether the records at `dates` are
    // gone (false: refused or declined, every record stays).
    void DeleteDataOutOfRange(double maximum, double minimum, Prompts& prompts);
    bool DeletePointsByDate(const QSet<double>* dates, Prompts& prompts);
    // A database relocation's share of this unit, its copy into `folder`,
    // and the removal of what the copy wrote.
    void preflightCopy(quint64& size, qint64& steps);
    bool copyDataToNewFolder(const FolderItem& folder, CopyStatus& statusWindow);
    void cleanupFailedCopy();

    // ---- start-up cache ----
    void saveToStartupCache(BinaryStream& stream);
    void initFromStartupCache(BinaryStream& stream);
    // Set while the summary restored from the start-up cache is not yet
    // checked against the unit's files (IndexSupport::CheckRestoredUnit).
    struct StartupCacheClaim {
        // The settings length the cache holds; -1 when the unit had no
        // settings file at the load.
        qint64 settingsLength = -1;
        // When the cache was written, as a change time of the file system
        // that holds it, where that time can vouch for files that have not
        // changed since (IndexSupport::CheckRestoredUnit); the file system
        // (st_dev) and the clock tick its change times are cut down to (0:
        // as read).
        std::optional<timespec> cacheWritten;
        dev_t cacheDevice = 0;
        qint64 changeTimeGranuleNs = 0;
        bool checking = false;  // the check runs on thread `checker`
        std::thread::id checker;
    };
    std::optional<StartupCacheClaim> startupClaim;
    // The catalogue that made this unit, told of its renames, re-keys,
    // retention changes and deletion; empty for a unit outside one.
    std::weak_ptr<IndexSupport*> catalogue;
    // The block cache of a unit made outside a catalogue; empty otherwise.
    std::weak_ptr<diskCache*> blockCacheHandle;
    // The cache its data is read through: blockCacheHandle's, else its
    // catalogue's; null for a unit with neither.
    diskCache* blockCache() const;
    // The program's state as its block cache carries it; null for a unit
    // with no cache, which then has no database folder and searches its
    // index by halving.
    ProgramState* programState() const;
    // The database folder of its program state; none without one.
    FolderItem databaseFolder() const;
    // Its catalogue's graph registry; null outside a catalogue or while the
    // program has no graphs.
    StoreLinks::GraphRegistry* graphRegistry() const;
    // The unit events of a unit made outside a catalogue; null otherwise.
    UnitEvents* unitEvents = nullptr;
    // Where its changes are told: unitEvents, else its catalogue's; null
    // for a unit with neither, which then tells none.
    UnitEvents* events() const;
    // The file layer of a unit made outside a catalogue; null otherwise.
    FileLayer* fileLayer = nullptr;
    // What its rewrites and copies write through: fileLayer, else its
    // catalogue's, else the system's own calls.
    FileLayer& files() const;
    // Saves its settings document to its settings file now, after a change
    // that `what` names for the log ("its setting \"Enabled\" (off)"). A
    // save that fails is told in one plain line and never raises; a unit
    // of a catalogue keeps the change in memory and is tried again until
    // its file holds it (IndexSupport::SaveUnitSettings). True when the file
    // holds the document.
    bool SaveSettings(const QString& what);

    // The database folder was removed under the running program and made
    // again, empty: the unit's files are gone with their records, so it
    // starts again from none (its settings stay, and are saved by the
    // catalogue), and its next value makes its files anew.
    void FilesRemovedWithFolder();
    // Work under way on the unit when its folder went: it starts again from
    // no records at its next opening (applyFolderRemoval).
    bool mFilesGoneWithFolder = false;
    void applyFolderRemoval();
    void startAgainFromNoRecords();

    // File names of a unit id ("unit 1234.Vemod" ...).
    static QString DataFileName(double id);
    static QString IndexFileName(double id);
    static QString SettingsFileName(double id);
    // New references to the three files of unit `id` in `folder`.
    struct FileRefs {
        std::shared_ptr<FolderItem> data;
        std::shared_ptr<FolderItem> index;
        std::shared_ptr<FolderItem> settings;
    };
    static FileRefs FilesIn(const FolderItem& folder, double id);

private:
    // Every exception about the unit says which unit, which file and which
    // step: "unit <name> (<id>), file <path>: <step>: <detail>". `file` may
    // be null when the unit has none yet.
    QString failureText(const FolderItem* file, const QString& step, const QString& detail) const;
    // Raises an Error with that text.
    template <class Error>
    [[noreturn]] void fail(const FolderItem* file, const QString& step, const QString& detail) const;

    // The settings an append filters by, as last read from MyXML: read
    // again only when MyXML is another document or its values changed.
    struct AppendFilters {
        const CXML* document = nullptr;
        quint64 stamp = 0;
        bool enabled = true;
        bool ignoreOff = false;
        bool useMinValue = false;
        bool useMaxValue = false;
        double minValue = 0;
        double maxValue = 0;
    };
    AppendFilters mAppendFilters;
    static RepeatReport::Texts refusalTexts(const QString& reason)
    {
        return {QStringLiteral("value refused"), QStringLiteral("values refused"), reason,
                QStringLiteral("further refusals, of this unit or any other, are counted in lines at waits "
                               "doubling from a minute to an hour; after an hour without one, the next is told in "
                               "full")};
    }
    const AppendFilters& appendFilters();
    // Failed appends, told for the whole home: a full or read-only disk
    // fails the values of every unit at once. Its catalogue's, or its own
    // for a unit made outside one.
    AppendFailureReport& appendFailures();
    AppendFailureReport mOwnAppendFailures;
    // Its last append failed: the next one that goes through tells the home's
    // report, so that the values stored by other units meanwhile do not end
    // a run of failures of this one.
    bool mAppendFailed = false;
    // Closes both streams as CloseFiles does, after a failed append: a
    // stream that cannot write the bytes it still holds (a full disk) is
    // closed all the same, the other one too, and nothing is thrown.
    void closeFilesAfterFailure() noexcept;
    // Refused values of a unit outside a catalogue, told once and then
    // counted, by reason.
    RefusalReports mOwnRefusals;
    UnitsRepeatReport mOwnFileChanges{fileChangeTexts()};
    // The length of the data file last found to end in a partial record,
    // told once; -1 while it ends in a whole record.
    qint64 mPartialLengthTold = -1;
    // Both files opened (or made), the summary and the index read: the
    // unit is Ready and its files are left open.
    void openAndLoad();
    // The unit's data or index file; raises when the unit has none.
    const FolderItem& unitFile(UnitFiles::Kind kind, const QString& step) const;
    // The existing `file` opened for writing or, when the system refuses
    // writing it, for reading only, which refuses its writes (and tells
    // the catalogue). Null when it cannot be opened at all
    // (BinaryStream::LastOpenError() says why).
    std::unique_ptr<BinaryStream> openExisting(UnitFiles::Kind kind, const FolderItem& file);
    // openExisting, or FilePermissionsExceptions when it cannot be opened at
    // all; createFile makes the file anew, or raises the same.
    std::unique_ptr<BinaryStream> openForWriting(UnitFiles::Kind kind, const QString& step);
    std::unique_ptr<BinaryStream> createFile(UnitFiles::Kind kind, const QString& step);
    // The database folder is gone: its catalogue makes it again (once for
    // every unit). False when the folder is there or cannot be made.
    bool remakeRemovedFolder();
    // Opens the unit's file of this kind for writing into its stream, or
    // makes it when it is missing. An existing file is left alone when the
    // unit has `loaded` what it holds already.
    enum class Opening { AlreadyLoaded, Existing, Created };
    Opening openOrCreate(UnitFiles::Kind kind, bool loaded);
    // Opens (or makes) the unit's data file and reads its summary.
    Opening OpenDataFile();
    // Opens (or makes) the index file; a new one for records already there
    // is filled from them unless the caller knows the data file is empty.
    Opening OpenIndexFile(bool dataKnownEmpty = false);
    // Opens the data file for writing without asking first whether it is
    // there and makes the summary agree with it; false when it could not be
    // opened (BinaryStream::LastOpenError() says why). `replaced`: the file
    // the unit had open lost its name, so this one is another file.
    bool openDataStream(bool replaced = false);
    // What an append does with its value once the unit's files are open and
    // looked at: write it at the end of the unit's last record, queue it
    // for the job that suspended the writes, refuse it while the files can
    // be read only, or fail (the data file could not be opened).
    enum class AppendPlan { Write, Queue, Refuse, Fail };
    // ReOpenFiles for an append: when both streams are open, one look at the
    // open data file (another program may have cut, lengthened, replaced or
    // removed it since the last append) and nothing more while it is as the
    // unit left it; files opened again are checked against what the unit
    // holds of them.
    AppendPlan openFilesForAppend();
    // The plan for the files as they stand.
    AppendPlan planFor() const;
    void LoadIndex();
    void AddIndexPoint(double date, qint64 node);
    // Makes the summary agree with the open data stream: a torn last record
    // is cut off, the count comes from the length. A loaded unit whose file
    // another program changed (`replaced`, or another count of records) says
    // so and follows the file (followChangedDataFile).
    // `reopened`: the unit held the file closed until now.
    void reconcileDataStream(bool replaced = false, bool reopened = false);
    // The data file now holds other records than the unit knew: the cached
    // blocks go, the index is checked against the file (re-read from its
    // file as well when the data file was replaced) and rebuilt when it does
    // not fit, and the windows and graphs are told.
    void followChangedDataFile(bool replaced);
    // Every graph drops what it loaded of this unit; a graph gone from the
    // registry is passed over.
    void dropWhatGraphsLoaded();
    // No index node for a data file without records: the nodes in memory
    // go, and the index file is emptied (or removed while it is closed).
    void emptyIndex();
    void readSummary();
    // The summary of the file's first `whole` records.
    void readSummaryOf(qint64 whole);
    // Records at the end of the data file that cannot be the unit's (a
    // crash left the file's length on disk but not its bytes, or another
    // program added bytes): not later than the record before them, dated
    // past the future-date limit, or not a date at all. Their bytes, and a
    // partial record after them, are kept in a file beside the unit's, the
    // data file is cut back after its last good record (where it can be
    // written), and it is told. With `afterHeld`, the records past those
    // the unit holds must also each be later than the one before them,
    // from the unit's last record on. The count of good records; `whole`
    // when there is nothing to cut.
    qint64 setJunkTailAside(qint64 whole, bool afterHeld);
    // Records that cannot be the unit's, told and left in the data file at
    // this length (it could not be written, or they could not be kept
    // aside); the unit holds the `good` ones before them.
    struct JunkLeft {
        qint64 length = 0;
        qint64 good = 0;
    };
    std::optional<JunkLeft> mJunkLeft;
    // Whether the data stream holds the unit's last record where the unit
    // has it (true for a unit that holds none); `onDisk`, when given, gets
    // the date read there.
    bool heldLastRecordInPlace(double* onDisk = nullptr);
    // A change another program made to one of the unit's files, told once
    // for the home and counted after (a backup put back changes every
    // unit's files at once).
    void tellFileChange(const QString& line);
    bool indexAgreesWithData();
    // Whether the index file's bytes are exactly the nodes of IndexDate.
    bool indexFileHoldsNodes();
    // The index made anew from the data file, opening that for the rebuild
    // when it is closed.
    void rebuildIndexFile();
    // The index file's identity and change time after the unit wrote it.
    void noteIndexSeen();
    // Set when an index node was found not to match the data; cleared by
    // a rebuild.
    bool mIndexDamaged = false;
    // A rebuild of the index is under way (it yields at every node).
    bool mRebuildingIndex = false;
    // A value refused because the files cannot be written.
    void refuseWhileReadOnly(double date, double value);
    void tellWindows();
    void tellGraphs();
    void tellMetaUnits();
    void drainQueue();
    enum class QueuePlace { Back, Front };
    void appendInternal(double date, double value, bool leaveStreamOpen, QueuePlace place);

    double mCurrentValue = 0;
    int m_suspensions = 0;
    bool m_draining = false;
    // One single-shot per enableUpdates not yet fired (MainThreadTimer): each
    // ends exactly one suspension. Destroying the unit stops them.
    std::vector<std::unique_ptr<MainTimer>> MainThreadTimers;
    // files() of a unit with neither its own layer nor a catalogue.
    mutable SystemFileLayer mSystemFiles;
};

template <class Error>
void cDatabase::fail(const FolderItem* file, const QString& step, const QString& detail) const
{
    const QString text = failureText(file, step, detail);
    // The store's own errors take a QString, the shared ones a std::string.
    if constexpr (std::is_constructible_v<Error, QString>)
        throw Error(text);
    else
        throw Error(text.toStdString());
}
