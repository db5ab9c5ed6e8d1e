#pragma once
// The unit catalogue: every cDatabase the program keeps, reachable by id, by
// name and by position; the legacy reap index; the start-up load (from the
// start-up cache or from each unit's files) and the commit at quit.
//
// Files (layouts in store/UnitCatalogueFormat.h): "Unit Index.Vemoi",
// "Reap Index.Vemoi" and "startup cache", all in the database folder.
//
// Threads: everything that changes the catalogue runs on the main thread.
// The maintenance threads read GetDatabaseCount and GetDatabaseByIndex
// between their yields; a position past the end then gives null.
//
// Ownership: the catalogue holds a shared reference to each unit. A unit
// removed from it (deletion) lives on until the code that deleted it has
// returned, since cDatabase::Delete runs on the unit itself.

#include "platform/DateValue.h"
#include "platform/FileLayer.h"
#include "platform/FolderItem.h"
#include "platform/MainThread.h"
#include "platform/MemoryBlock.h"
#include "store/AppendFailureReport.h"
#include "store/FilePermissionsExceptions.h"
#include "store/RepeatReport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitCatalogueIndex.h"
#include "store/cDatabase.h"

#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProgramState;
namespace StoreLinks {
class GraphRegistry;
class LoadingProgress;
class VerifyRun;
}  // namespace StoreLinks

// A unit restored from the start-up cache is checked against its files
// (IndexSupport::CheckRestoredUnit) before the catalogue hands it out;
// appends, readers, maintenance, statistics and queries all get their units
// from it.
struct CheckedOnHandOut {
    void operator()(const std::shared_ptr<cDatabase>& unit) const;
};

// Raised by IndexSupport::EnterNewUnit and MakeNewDatabaseWithName when the
// new unit's files cannot be made (a read-only or full database folder).
// The catalogue has already told it, once per kind and then counted as
// failing appends are: a caller that goes on without the unit logs nothing
// more of it.
class UnitNotMadeException : public FilePermissionsExceptions {
public:
    using FilePermissionsExceptions::FilePermissionsExceptions;
};

// The program makes one (each test its own) and hands it to whatever looks
// units up or is told of their changes.
class diskCache;
class UnitEvents;

class IndexSupport {
public:
    using UnitRef = std::shared_ptr<cDatabase>;
    using UnitsByID = UnitCatalogueIndex<double, UnitRef, CheckedOnHandOut>;
    // Keyed by NameKey(name): two names that differ only in letter case are
    // one name, as they are for the host's renames.
    using UnitsByName = UnitCatalogueIndex<QString, UnitRef, CheckedOnHandOut>;
    using ReapIndex = UnitCatalogueIndex<double, qint64>;

    // Made without a cache, the catalogue keeps one of its own (with a
    // fresh program state: a test's); made without a file layer, it writes
    // through the system's own calls.
    IndexSupport();
    // Its units read and write their data through `cache`, which outlives it;
    // the catalogue and its units read the program's state the cache carries.
    explicit IndexSupport(diskCache& cache);
    // Its files, and the files its units rewrite or copy, are replaced
    // through `files`, which outlives it.
    IndexSupport(diskCache& cache, FileLayer& files);
    ~IndexSupport();
    IndexSupport(const IndexSupport&) = delete;
    IndexSupport& operator=(const IndexSupport&) = delete;

    static void CheckRestoredUnit(cDatabase& unit);

    // What a unit of this catalogue holds of it (cDatabase::catalogue):
    // empty once the catalogue is gone.
    using Handle = std::weak_ptr<IndexSupport*>;
    Handle handle() const { return mSelf; }

    // The block cache its units read through.
    diskCache& cache() const { return *mCache; }
    // The program's state (the database folder, the store's switches): the
    // one its cache carries.
    ProgramState& state() const;

    // The graph model's registry, told of its units' new records and
    // rebuilt data and serving the scripts' graph events; null while the
    // program has no graphs. Set and cleared by the graphs' start-up, on the
    // main thread.
    StoreLinks::GraphRegistry* graphRegistry() const { return mGraphRegistry; }
    void setGraphRegistry(StoreLinks::GraphRegistry* registry) { mGraphRegistry = registry; }
    // The file layer its saves and its units' rewrites write through.
    FileLayer& files() const { return *mFiles; }
    // What happens to its units, for the windows, the meta units and the
    // host link that follow them; it goes with the catalogue, and with it
    // every listener's connection.
    UnitEvents& events() const { return *mEvents; }
    // The values its units refuse, told for the whole home.
    cDatabase::RefusalReports& refusals() { return mRefusals; }
    // Its units' failed appends, told for the whole home.
    AppendFailureReport& appendFailures() { return mAppendFailures; }
    // The changes other programs made to its units' files, told for the
    // whole home.
    UnitsRepeatReport& fileChanges() { return mFileChanges; }
    // `unit` was made by a script: its settings file is written within
    // gKeptNamesDelayMs (with every other unit made meanwhile, in one flush)
    // and at quit, so that its name survives a catalogue lost without a
    // start-up cache (the host lists only its own units again).
    void KeepNameOnDisk(const UnitRef& unit);
    // Writes the settings files that KeepNameOnDisk asked for now, with
    // those of the units whose last save failed; at quit (CommitAllData)
    // too.
    void WriteKeptNames();
    qint64 gKeptNamesDelayMs = 5'000;
    // Saves the settings document of `unit` (one of this catalogue's) to its
    // settings file now, after a change that `what` names for the log ("its
    // setting \"Enabled\" (off)"). A save that fails (a read-only or full
    // disk) is told in one line naming the unit, what was not saved and why,
    // and counted while saves keep failing, of any unit; the unit keeps the
    // change in memory and stays queued, and its file is tried again every
    // gSaveRetryPeriodMs and at quit until it is saved, which is told. True
    // when the file holds the document.
    bool SaveUnitSettings(cDatabase& unit, const QString& what);
    // Saves the unit's settings document to its settings file on this
    // thread, telling nothing: empty when the file holds it, else why not.
    static QString SaveSettingsFile(cDatabase& unit);
    // The quit's line for the units whose settings are still not saved.
    void TellSettingsUnsavedAtQuit();
    // The database folder is gone under the running program (another
    // program or a person removed it): made again, told once, and the
    // catalogue, the reap index and every unit's settings held in memory are
    // written into it, so that the units stay listed and every value from
    // now on is stored. Each unit starts again from no records. Only on the
    // disk that held it, inside its parent: one that went with its disk is
    // waited for. False when the folder is there, or is not made (told).
    bool RemakeRemovedFolder();

    // ---- the catalogue ----

    // Null until LoadDatabase (or ResetCatalogue) creates them. Other code
    // reads them; only the catalogue and the store's rename, re-key and
    // delete calls change them.
    std::unique_ptr<UnitsByID> gUnitIndexByID;
    std::unique_ptr<UnitsByName> gUnitIndexByName;
    FolderItem gIndexFile;
    // Raised before every save that follows a change; never lowered in a run.
    bool gIndexHasChanges = false;

    // The key a name is held under in gUnitIndexByName.
    static QString NameKey(const QString& name);
    // The bytes a name is stored as in the catalogue file: UTF-8, cut at a
    // character boundary to at most 255 bytes.
    static QByteArray CatalogueNameBytes(const QString& name);

    // Look-ups. Before the catalogue exists they raise a RuntimeException,
    // except GetDatabaseByIndex, which never raises.
    UnitRef GetDatabaseByID(double id) const;
    UnitRef GetDatabaseByName(const QString& name) const;
    // Positions count from 1.
    UnitRef GetDatabaseByIndex(qint64 position) const;
    qint64 GetDatabaseCount() const;

    // Creates and enters a unit (and its reap-index entry of 30 days). The
    // catalogue and the reap index are saved, and the unit list told, once
    // for all units made in one main-thread turn, when the turn ends (or at
    // an earlier FlushPendingSaves).
    // Id 0 takes a new id from the unique microsecond clock, never one the
    // catalogue holds. An explicit id the catalogue already holds, or one
    // that does not name files of its own (UnitFileChecks::IdNamesItsFiles:
    // 3006.5 would share the files of unit 3007), is refused with a
    // RuntimeException before anything is touched. Files that cannot be made
    // raise UnitNotMadeException, and the unit is then not entered.
    UnitRef MakeNewDatabaseWithName(const QString& name, double id);
    // The creation steps of MakeNewDatabaseWithName without its saves: for a
    // caller that enters many units and writes the catalogue, the reap index
    // and the unit list once at the end.
    UnitRef EnterNewUnit(const QString& name, double id);
    // Writes the catalogue file when gIndexHasChanges is raised.
    void SaveIndex();

    // Log lines of WriteReplacing, each naming the file it is about.
    struct ReplaceTexts {
        QString createFailed;
        QString writeFailed;  // followed by the error's text
        QString swapFailed;
    };
    // Replaces `file` by `bytes` through the temporary file `tempName`
    // beside it (platform/SafeReplace.h): the bytes reach the disk before
    // they take the file's name. False on any failure, which is logged with
    // `texts`; `file` then keeps its previous bytes and no temporary file is
    // left. A folder that could not be flushed after the new bytes took the
    // name is logged as well, and the result is true: the file holds the new
    // bytes. With `failures`, a failure is told through it (in full the first
    // time, then counted) and a save that goes through ends its episode.
    bool WriteReplacing(const FolderItem& file, const QString& tempName, const QByteArray& bytes,
                        const ReplaceTexts& texts, RepeatReport* failures = nullptr);
    void ClearAllIsInQuenstarFlags();
    // Starts the validate-and-rebuild run over all units, or shows the
    // running one, through `run` (null: the program has no validation, which
    // is logged). `finished` (may be empty) is called once when a run started
    // here ends.
    static void ValidateAndRebuild(StoreLinks::VerifyRun* run, std::function<void(bool completed)> finished = {});

    // Empties both dictionaries (creating them) and forgets pending saves.
    // The start-up load begins with it.
    void ResetCatalogue();
    // Saves the catalogue and the reap index now when a rename, re-key or
    // new unit asked for a save that has not run yet, and tells the unit
    // list of new units.
    void FlushPendingSaves();

    // ---- the legacy reap index ----

    // Null until LoadReapIndex.
    std::unique_ptr<ReapIndex> gReapIndex;
    // Days a new unit, or a re-keyed unit that had no entry, gets.
    static constexpr qint64 kDefaultReapDays = UnitCatalogueFormat::kDefaultReapDays;
    FolderItem gReapIndexFile;
    void LoadReapIndex();
    void SaveReapIndex();

    // A save of the catalogue or of the reap index that failed (a full or
    // read-only disk) leaves its file as it was, out of step with the units.
    // It is tried again at the next change, every gSaveRetryPeriodMs while
    // it fails, and at quit (CommitAllData), until it goes through. A unit
    // whose load failed waits as long before it is tried again
    // (cDatabase::LoadFromFolderWhenDue).
    void RetryFailedSaves();
    int gSaveRetryPeriodMs = 60000;
    // Whose last save failed. A save into another folder (a relocation's,
    // before it commits) says nothing of the files in use: the relocation
    // takes these before its saves, and gives them back, with the retry,
    // when it gives up.
    struct FailedSaves {
        bool index = false;
        bool reapIndex = false;
    };
    FailedSaves TakeFailedSaves();
    void RestoreFailedSaves(FailedSaves saves);

    // ---- units whose files can be read but not written ----

    // A folder that cannot be written (a disk the kernel remounted
    // read-only after an error, files this program may not write) still
    // holds the home's history: its units open their files for reading
    // only (cDatabase::fileState) and serve it as usual, while the values
    // that arrive are refused. Every gSaveRetryPeriodMs their files are
    // tried again, and the units whose files can be written record again.

    // `unit` opened its files for reading only: the system refused writing
    // them with `error`. Decides the cause: the database folder itself
    // cannot be written (a read-only file system, a folder this program may
    // not write), or only the unit's own files (a file of mode 444 in a
    // folder that can be written). Arms the retry.
    void UnitOpenedForReading(cDatabase& unit, int error);
    // `unit` refused the value (`date`, `value`) for that reason: told once
    // for every unit of the home, then counted, by cause.
    void ValueRefusedForReading(cDatabase& unit, double date, double value);
    // Tries the units opened for reading only once more; those whose files
    // can be written now record again, which is told.
    void RetryUnitsOpenedForReading();
    // The units that cannot record now: every unit of a database folder that
    // cannot be written, whether it has opened its files yet or not (a unit
    // the start-up cache restored opens them at its first value); else those
    // whose own files were opened for reading only.
    qint64 UnitsOpenedForReading() const;

    // ---- start-up load and commit at quit ----

    // Units the start-up cache restored are not checked against their files
    // during the load: each is checked when the catalogue first hands it
    // out, and a sweep on the main thread, armed by the load, checks the
    // others a slice at a time between events. A unit whose files disagree
    // with the cache (the index file's length, the data file's length or
    // last record) is logged, loaded from its files and validated; a
    // settings file of another length is checked as a document. A catalogue
    // file that is missing, cannot be read, is emptied, filled with zeros or
    // cut short may have lost units: after the cache, the folder is listed
    // once and each unit whose data file it holds and that the catalogue
    // still lacks comes back from its files, named from its settings file,
    // and the catalogue is saved with them. A sound catalogue is not checked
    // against the folder: a unit it lacks whose files remain is one whose
    // deletion was cut short. `progress` (null: none) is the loading window.
    void LoadDatabase(StoreLinks::LoadingProgress* progress = nullptr);
    // Restored units not checked yet.
    qint64 UncheckedUnitCount();
    // Checks now every restored unit the sweep has not reached.
    void CheckRestoredUnits();
    // Saves what is pending or failed of the catalogue and the reap index,
    // each file once, then writes the start-up cache.
    void CommitAllData();
    // Removes from the database folder the temporary files of saves that a
    // kill cut short (the catalogue's, the reap index's, the start-up
    // cache's and the documents'), logging each, and the mark of a copy
    // under way (see DatabaseRelocation). Start-up runs it before the
    // catalogue loads; no save can be under way then.
    void RemoveLeftoverTempFiles();

    // ---- what the store tells the catalogue ----
    // (through cDatabase::catalogue, set on every unit the catalogue makes)

    // The unit's name changed from oldName: re-enter it by name.
    void UnitNameChanged(cDatabase& unit, const QString& oldName);
    // The unit's id changed from oldID: re-enter it by id, carry its legacy
    // retention entry over (30 days when it had none) and save the
    // catalogue, so that the new id survives a crash as well as a clean
    // quit.
    void UnitIDChanged(cDatabase& unit, double oldID);
    // Deletes many units and saves the catalogue and the reap index once for
    // all of them, not once a unit (each write holds every unit and reaches
    // the disk, so deleting a thousand units one save at a time costs
    // seconds). All of them leave the catalogue, which is saved, before any
    // of their files goes: a kill at any moment leaves each unit either
    // listed with its files or unlisted, never listed with its files gone
    // (the next load would make it again, empty). When the catalogue cannot
    // be saved no file is deleted and the units stay, which is logged.
    // `stop` (may be empty) is asked before each unit's files: once it
    // answers true, the units not reached are listed again and saved, and
    // keep their stored data. A unit the host made again under its id
    // meanwhile keeps the files, which are the new unit's. Returns how many
    // units were reached. Main thread. cDatabase::Delete comes here with
    // its one unit.
    qint64 DeleteUnits(const std::vector<UnitRef>& units, const std::function<bool()>& stop);
    // Legacy retention entry of the unit (SetReapDateDEP): set and save.
    void SetLegacyReapDays(cDatabase& unit, qint64 days);

    // ---- whose clock dated the records ----
    // The host dates its values by its own clock; a script's value is dated
    // by this machine's clock (or by the script). The reap counts its days
    // back from the host's dates when this machine's clock has run ahead of
    // them (cReapThread), so the catalogue keeps apart what each made. Main
    // thread writes, workers read between their yields; memory only, since
    // the start-up load (ResetCatalogue forgets both).

    // The host reported a value dated `date` (the host link, for every unit
    // document that carries a value and its date, stored or not). A date
    // the store would refuse as lying too far ahead is no reading and is
    // left out.
    void HostValueDated(double date);
    // The newest such date; none until the host's first value.
    std::optional<double> NewestHostValueDate() const { return mNewestHostValueDate; }
    // A script stored a value in `unit` (the "AdDt" event), whether the unit
    // is the host's or one the script made.
    void ScriptValueFor(const cDatabase& unit);
    // Whether a script stored a value in the unit (the mark follows a
    // re-keyed unit).
    bool TookScriptValue(const cDatabase& unit) const;

    // ---- workers that rewrite unit files ----

    // A worker that rewrites unit files (the reap thread, the validate-and-
    // rebuild thread). The start-up cache must describe the files as they
    // are after such a worker, so the commit at quit asks each to stop and
    // waits.
    struct UnitRewriter {
        std::function<void()> requestStop;
        std::function<bool()> isRunning;
    };
    // Every such worker registers here.
    std::vector<UnitRewriter>& unitRewriters() { return mUnitRewriters; }
    // How long the commit at quit waits for the rewriters.
    int gRewriterStopWaitMs = 60000;

    // ---- the change times the start-up cache trusts ----

    // How the start-up cache sees the database folder's file system. Tests
    // stand in here for file systems the machine does not mount: the clock
    // tick that change times are cut down to (0 keeps them as the kernel
    // gives them), and the file system's type (statfs f_type, -1 when it
    // cannot be asked; unset asks statfs).
    qint64 gChangeTimeGranuleNs = 0;
    std::function<qint64(const QByteArray& folderPath)> gFileSystemType;

    // ---- motion reports (store/MotionReports.h) ----

    // The Apple-event entry. `name` is a unit name, or a unit id written as a
    // number (an id wins over a unit of that name). Slot of a record at t =
    // date - S: trunc(t / L); so a record less than one bucket before S counts
    // in slot 0, and one a bucket or more before it is a pre-date record, of
    // which the second logs "Multiple pre-date errors from index for "<name>"
    // consider rebuilding data." once. Returns the N + 1 full counts, slot 0
    // first (the suite turns them into a descriptor list of integer items), or
    // nothing when no unit is found (logged "unable to find a unit named
    // "<name>"") or the unit has no record to position on. A missing start
    // date and every read failure, the end of the data included, pass to the
    // caller. With nothing returned, *whyNone (when given) says which, for
    // the script that asked.
    std::optional<QVector<qint64>> DoMotionReport(const QString& name, const std::optional<DateValue>& start,
                                                  qint64 bucketSeconds, qint64 bucketCount, QString* whyNone = nullptr);

    // Sends the reply payload of a motion report: the host link makes the
    // response packet "SMRp" of the request, gives it the block as its "bnry"
    // payload and sends it.
    using MotionReportSender = std::function<void(const MemoryBlock& replyPayload)>;

    // The host entry, for a request payload in MotionReportData form (the
    // request's "bnry" payload; null when it has none or another type). Looks
    // the unit up by id only (none: logs "unable to find a unit with ID
    // "<id>"" and sends nothing). Slot of an on-record at t = date - S:
    // trunc(t / L - 1), counted when 0 to N; so a record at exactly S does not
    // count and every record after S and before S + 2L lands in slot 0. The
    // reply carries the low 8 bits of each count. Calls `send` at most once,
    // and not when the unit cannot be positioned. A missing payload, one
    // shorter than the 28 bytes of a request, and read failures other than the
    // end of the data raise, and nothing is sent.
    void DoTargetMotionReport(const MemoryBlock* payload, const MotionReportSender& send);

private:
    struct StartupLoad;
    friend struct StartupLoad;

    void requireCatalogue(const char* operation) const;
    void requestSave();
    void removeNameOf(const cDatabase& unit, const QString& name);
    // What a unit held in the catalogue, to put it back.
    struct Unlisted {
        UnitRef unit;  // null when the catalogue did not hold it
        bool named = false;
        std::optional<qint64> reapDays;
    };
    Unlisted unlist(cDatabase& unit);
    void relist(const Unlisted& taken);
    static void keepNameInSettings(cDatabase& unit);
    void retire(UnitRef unit);
    bool stopUnitRewriters();
    void noteSaveOutcome(bool& failed, bool saved, const QString& fileName);
    void armSaveRetry();
    void sweepRestoredUnits(qint64 sliceNs);

    // Units whose files could not be made: the first failure of each kind
    // is told, the rest counted, and the first unit made again says so.
    AppendFailureReport mUnitsNotMade{{
        .operation = QStringLiteral("MakeNewDatabaseWithName"),
        .valueLost = QStringLiteral("the unit is not made"),
        .countedFrom = QStringLiteral("further units that cannot be made are counted, one line a minute at most"),
        .failed = QStringLiteral("units could not be made"),
        .lastWentThrough = QStringLiteral("a unit was last made"),
        .wentThrough = QStringLiteral("units are made again"),
    }};
    bool mSavePending = false;
    // The last save of each file failed; the timer tries again while one did.
    bool mIndexSaveFailed = false;
    bool mReapIndexSaveFailed = false;
    // Their failures, told once and then counted while the retries fail.
    static const RepeatReport::Texts& saveFailureTexts()
    {
        static const RepeatReport::Texts texts{
            QStringLiteral("save failed"), QStringLiteral("saves failed"),
            QStringLiteral("the save is tried again until it goes through"),
            QStringLiteral("further failed saves of this file are counted in lines at waits doubling from a "
                           "minute to an hour"),
            QStringLiteral("before the save went through")};
        return texts;
    }
    RepeatReport mIndexSaveFailures{saveFailureTexts()};
    RepeatReport mReapIndexSaveFailures{saveFailureTexts()};
    cDatabase::RefusalReports mRefusals;
    AppendFailureReport mAppendFailures;
    UnitsRepeatReport mFileChanges{cDatabase::fileChangeTexts()};
    // Writes the settings files of `units` with one flush: the units of
    // this catalogue whose files were not written, and why the first of
    // them was not.
    struct SettingsNotSaved {
        std::vector<UnitRef> units;
        QString why;
    };
    SettingsNotSaved saveSettingsTogether(const std::vector<UnitRef>& units);
    // The units whose last settings save failed, tried again with the
    // retry's timer and at quit; why the last try failed.
    std::vector<std::weak_ptr<cDatabase>> mSettingsUnsaved;
    QString mSettingsUnsavedWhy;
    static const RepeatReport::Texts& settingsSaveFailureTexts();
    UnitsRepeatReport mSettingsSaveFailures{settingsSaveFailureTexts()};
    // Some settings save failed since the last one that emptied the queue;
    // the units whose files were written since after failing, for the line
    // that tells the episode's end.
    bool mSettingsSavesFailing = false;
    UnitsMet mSettingsSavedAgain;
    // Tells that the settings of `units` were not saved, once for an
    // episode and then counted.
    void tellSettingsNotSaved(const std::vector<UnitRef>& units, const QString& what, const QString& why);
    // The queue of failed saves is empty: an episode that had one ends,
    // told when some of its units were saved again (not all deleted
    // before they could be).
    void settingsEpisodeMayEnd();
    // The unit as this catalogue lists it under its id, when it is that
    // unit and has a settings document and file; else null.
    UnitRef settingsToSave(const cDatabase& unit) const;
    // The disk that holds the database folder, and whether the folder is
    // that disk's own root, as the catalogue was last loaded or reset: a
    // folder is made again only on that disk, inside its parent.
    void NoteDatabaseFolder();
    quint64 mFolderDevice = 0;
    bool mFolderIsMountRoot = false;
    // Units whose settings files are written with the next save.
    std::vector<std::weak_ptr<cDatabase>> mNamesToWrite;
    MainTimer mKeptNamesWrite;
    // The folder could not be made again: told once until it can.
    bool mFolderRemakeFailed = false;
    MainTimer mSaveRetry;
    // Units opened their files for reading only since the last retry found
    // them all writable (the retry timer runs while they are), what the
    // system said first, and whether a load is counting them.
    bool mUnitsOpenedForReading = false;
    int mReadingOnlyError = 0;
    // While they are, what the system says of writing in the database
    // folder itself; 0 when it can be written (only the units' own files
    // cannot).
    int mReadingOnlyFolderError = 0;
    qint64 mOpenedForReadingDuringLoad = 0;
    bool mLoading = false;
    // A load began and did not run to its end (it raised).
    bool mLoadUnfinished = false;
    static const RepeatReport::Texts& readingOnlyTexts()
    {
        static const RepeatReport::Texts texts{
            QStringLiteral("value refused"), QStringLiteral("values refused"),
            QStringLiteral("the database folder cannot be written; it is tried again every minute"),
            QStringLiteral("further values refused for this reason, of any unit, are counted in lines at waits "
                           "doubling from a minute to an hour"),
            QStringLiteral("before the database folder could be written again")};
        return texts;
    }
    RepeatReport mValuesRefusedForReading{readingOnlyTexts()};
    // Those refused because the units' own files cannot be written, in a
    // folder that can: the count lines name the units.
    static const RepeatReport::Texts& unitFilesReadingOnlyTexts()
    {
        static const RepeatReport::Texts texts{
            QStringLiteral("value refused"), QStringLiteral("values refused"),
            QStringLiteral("their files cannot be written; they are tried again every minute"),
            QStringLiteral("further values refused because a unit's files cannot be written, of this unit or any "
                           "other, are counted in lines at waits doubling from a minute to an hour"),
            QStringLiteral("before their files could be written again")};
        return texts;
    }
    UnitsRepeatReport mValuesRefusedForUnitFiles{unitFilesReadingOnlyTexts()};
    // Units were created since the last flush: the unit list is told once.
    bool mUnitListChangePending = false;
    // Units taken out of the catalogue while code may still run on them.
    std::vector<UnitRef> mRetiredUnits;
    std::optional<double> mNewestHostValueDate;
    // Ids of the units a script stored values in.
    QSet<double> mUnitsScriptsWrote;
    std::vector<UnitRewriter> mUnitRewriters;
    // The restored units, in catalogue order, for the sweep that checks
    // those nobody asked for. Weak: a unit deleted meanwhile, or a
    // catalogue loaded again, leaves nothing to check.
    std::unique_ptr<StartupLoad> mRestored;
    // Its units and the calls queued for a later main-thread turn hold it
    // weakly: a catalogue gone by then is not reached.
    std::unique_ptr<UnitEvents> mEvents;
    std::shared_ptr<IndexSupport*> mSelf;
    std::unique_ptr<diskCache> mOwnCache;
    diskCache* mCache;
    StoreLinks::GraphRegistry* mGraphRegistry = nullptr;
    SystemFileLayer mSystemFiles;
    FileLayer* mFiles;
};

inline void CheckedOnHandOut::operator()(const std::shared_ptr<cDatabase>& unit) const
{
    if (unit && unit->startupClaim)
        IndexSupport::CheckRestoredUnit(*unit);
}
