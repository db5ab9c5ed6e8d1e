#pragma once
// The application object's own work: start-up in its fixed order, shut-down
// in its own order, the Apple-event entry and the unhandled-error policy.
//
// The platform's application object (cApplication) runs the event loop;
// App is what the program does at its edges. The composition root (app/)
// makes one App with each subsystem's part, sets Event_Open as the open
// handler, and calls Event_Close when the loop has ended.
//
// Steps that belong to other subsystems go through the narrow interfaces
// below, one per subsystem, each implemented once above the core. An
// interface left null means its subsystem is not part of this program yet,
// and its steps are skipped, nothing more. The order of the steps is fixed
// here, as named phases, and nowhere else.

#include "platform/OSInfo.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class AppleEvent;
class FolderItem;
class ProgramState;

// Platform services without a Linux twin, and those with a default.
class AppPlatform {
public:
    // A process activity that keeps the system from napping the program.
    using ProcessActivity = std::shared_ptr<void>;
    virtual ~AppPlatform() = default;
    // The standard user defaults (App Nap keys).
    virtual void setUserDefault(const QString& key, bool value) = 0;
    // macOS 10.9 and later: begins an activity; null when none.
    virtual ProcessActivity beginActivity(quint64 options, const QString& reason) = 0;
    // Ends the activity begun at start-up.
    virtual void endActivity(const ProcessActivity& activity) = 0;
    // Whether the Option (Alt) key is down now. Without a platform part,
    // Qt is asked.
    virtual bool optionKeyDown() = 0;
    // The installed font names. Without a platform part, the font system
    // is asked.
    virtual QStringList installedFonts() = 0;
    // The macOS version the program runs on; none when not on macOS.
    // Without a platform part, the system is asked.
    virtual std::optional<OSInfo::MacVersion> macOSVersion() { return OSInfo::macOSVersion(); }
};

// Menus, auxiliary windows and message boxes.
class AppWindows {
public:
    virtual ~AppWindows() = default;
    // The start-up options dialog, modal.
    virtual void showStartupOptions() = 0;
    // Make the Debug menu (the last one) visible.
    virtual void showDebugMenu() = 0;
    // A message box that does not wait for the person: shown, and the call
    // returns at once, running no event loop. Without a windows part the
    // message goes to the log.
    virtual void tellInMessageBox(const QString& message) = 0;
};

// The record store, the catalogue and the meta units.
class AppStore {
public:
    virtual ~AppStore() = default;
    // diskCache.cacheAccessSemaphore, one permit.
    virtual void createCacheSemaphore() = 0;
    // diskCache.diskCacheEnabled, kChunkLimit, drawRenderTimes.
    virtual void applyCacheSettings(bool enableCache, qint64 chunkLimit, bool drawRenderTimes) = 0;
    // IndexSupport.LoadDatabase and IndexSupport.LoadReapIndex.
    virtual void loadDatabase() = 0;
    virtual void loadReapIndex() = 0;
    // metadata.initMetaData.
    virtual void initMetaData() = 0;
    // IndexSupport.ValidateAndRebuild. Returns at once; calls `finished`
    // once when the validation ends, with true when it went through every
    // unit (false when cancelled or failed). May call it on any thread.
    virtual void validateAndRebuild(std::function<void(bool completed)> finished) = 0;
    // IndexSupport.CommitAllData (writes the start-up cache).
    virtual void commitAllData() = 0;
};

// The host link.
class AppHostLink {
public:
    virtual ~AppHostLink() = default;
    // QuenStartTarget (called twice at start-up).
    virtual void start() = 0;
    // Whether QuenstarSocket exists; one poll of it.
    virtual bool socketExists() = 0;
    virtual void poll() = 0;
    // QuenStopTarget.
    virtual void stop() = 0;
};

// The graph model.
class AppGraphs {
public:
    virtual ~AppGraphs() = default;
    // RedrawNeededDictionary, SaveToDiskNeededDictionary,
    // NewDatapointsWaiting, in that order.
    virtual void createRedrawWorkSets() = 0;
    // GraphingModule.InitGraphs.
    virtual void initGraphs() = 0;
    // cMinuteRedrawTimer (1,000 ms).
    virtual void createMinuteRedrawTimer() = 0;
    // The redraw threads, by index from 0: how many, set one's doQuit,
    // and whether it still runs.
    virtual int redrawThreadCount() = 0;
    virtual void askRedrawThreadToQuit(int index) = 0;
    virtual bool redrawThreadRunning(int index) = 0;
};

// Storage maintenance.
class AppMaintenance {
public:
    virtual ~AppMaintenance() = default;
    // cReapTimer (30,000 ms), cScanTimer (1,800,000 ms).
    virtual void createReapTimer() = 0;
    virtual void createScanTimer() = 0;
};

// The scripting interface.
class AppScripts {
public:
    virtual ~AppScripts() = default;
    // AppleScriptSupport.HandleDatabaseSuiteEvent.
    virtual bool handleDatabaseSuiteEvent(const QString& eventClass, const QString& eventID, AppleEvent& event) = 0;
};

// One program per database folder.
class AppInstance {
public:
    virtual ~AppInstance() = default;
    // Claims `folder` for this program, for the whole run. False when
    // another program already records into it: that one was asked to come
    // forward, and this start must end without touching the folder.
    virtual bool claimDatabase(const FolderItem& folder) = 0;
    // The database now lives in `folder` (moved or copied there while the
    // program runs): the hold moves with it.
    virtual void databaseMoved(const FolderItem& folder) = 0;
};

class App {
    // The state of an App made without the program's (a test's App).
    std::unique_ptr<ProgramState> mOwnState;

public:
    using ProcessActivity = AppPlatform::ProcessActivity;

    // Options of the activity: idle system sleep disabled | user-initiated.
    static constexpr quint64 kActivityOptions = 0x100000 | 0xFFFFFF;
    static inline const QString kActivityReason = QStringLiteral("Vemo working");

    // Each subsystem's part; null while that subsystem is not in the
    // program. The composition root (and a test) hands them in when it makes
    // the App; they do not change afterwards.
    struct Parts {
        AppPlatform* platform = nullptr;
        AppWindows* windows = nullptr;
        AppStore* store = nullptr;
        AppHostLink* hostLink = nullptr;
        AppGraphs* graphs = nullptr;
        AppMaintenance* maintenance = nullptr;
        AppScripts* scripts = nullptr;
        AppInstance* instance = nullptr;
    };

    // An App without parts runs the core's own steps only. Without the
    // program's state, the App keeps a fresh one of its own.
    App();
    explicit App(const Parts& subsystemParts);
    App(const Parts& subsystemParts, ProgramState& programState);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const Parts parts;
    // What start-up fills and the subsystems read; outlives the App.
    ProgramState& state;

    // The activity begun at start-up, or null.
    ProcessActivity CurrentNSProcessActivity;
    // The database location file's text as read at start-up, in the escaped
    // form (DatabaseLocationFormat) even when the file held an earlier
    // build's unescaped path; empty when the file is missing or empty.
    QString databaseLocationPath;

    // Start-up. An exception of a step ends start-up at that step and
    // leaves this function; the framework hands it to the unhandled-error
    // policy and the program runs on with the steps done so far. The person
    // is told in a message box (see TellStartupMessages), since the host
    // link may not be up to carry the log line. A preferences save that
    // fails (a full disk, a read-only database folder) does not end
    // start-up: it is logged and told, and tried again (MakeColors).
    void Event_Open();
    // Shows the messages start-up kept, in their order, in one box (a
    // paragraph each), without waiting for the person: nothing else of the
    // program waits on a box that no one may ever answer (the offscreen
    // platform). Called once the program's first windows are up, so that
    // the box opens in front of them; a message after that is shown at once.
    void TellStartupMessages();
    // Shut-down. Every step runs, whatever an earlier one raised; each
    // failed step is logged in one line and raises nothing further. Does
    // nothing after a start that handed over to the program already
    // running.
    void Event_Close();
    // Whether start-up found another program recording into the database
    // folder and ended after asking it to come forward.
    bool HandedOver() const { return mHandedOver; }
    // Whether shut-down left a redraw thread still drawing: the program
    // must then end without tearing down what that thread draws from.
    bool RedrawThreadsLeftRunning() const { return mRedrawThreadsLeftRunning; }
    // How long shut-down waits for the redraw threads, together, to end
    // their runs. A drawing that runs longer is not waited for: a quit
    // ends in time whatever is being drawn.
    static constexpr int kRedrawThreadsQuitWaitMs = 1000;
    // What a thread asked after that bound was used up by another's drawing
    // still gets: time to see its request between drawings, which an idle
    // thread does at once.
    static constexpr int kRedrawThreadQuitGraceMs = 200;
    // Passes events of the class "Vemo" (any letter case) to the scripting
    // interface; false for every other class.
    bool Event_HandleAppleEvent(AppleEvent& event, const QString& eventClass, const QString& eventID);
    // Logs "<type> was trapped globally." and the error's stack lines with
    // "kwBl", yielding after each; true: handled, the program keeps running.
    static bool Event_UnhandledException(const std::exception_ptr& error);
    // Makes Event_UnhandledException the policy for exceptions escaping a
    // worker's Run or a main-thread event delivery.
    static void InstallUnhandledErrorPolicy();

    // The database folder search of start-up: sets databaseLocationPath and
    // the state's gDatabaseFolder.
    void FindDatabaseFolder();
    // The preferences step of start-up: sets the state's PrefFolder and
    // PrefRoot.
    void LoadPreferences();

    static inline const QString kLocationFileName = QStringLiteral("Vemo Database Location");
    static inline const QString kDefaultFolderName = QStringLiteral("Vemo");
    static inline const QString kLegacyFolderName = QStringLiteral("Vemo Database");
    static inline const QString kPreferencesFileName = QStringLiteral("Preferences");
    static constexpr qint64 kCurrentDatabaseVersion = 2;

    static inline const QString kStartupEnded = QStringLiteral(
        "Vemo could not finish starting: %1 failed (%2). It runs on with what had started before; quit and start it "
        "again once the cause is put right.");
    static inline const QString kPreferencesNotSaved = QStringLiteral(
        "The preferences could not be saved in the database folder \"%1\": %2. While that folder cannot be written "
        "(the disk is full or the folder is read-only), nothing the host sends is stored. Vemo keeps trying and saves "
        "the preferences as soon as it can.");

private:
    bool mHandedOver = false;
    bool mRedrawThreadsLeftRunning = false;
    // What start-up is doing, for the message when a step fails.
    const char* mStartupStep = "";
    // Start-up's messages, shown once it has ended: a box shown in the
    // middle of it would have the person see a half-loaded program.
    bool mStarting = false;
    QStringList mStartupMessages;
    void runStartup();
    void startupStep(const char* step, void (App::*phase)());
    // The phases of start-up, in their order.
    void keepAwake();
    void offerStartupOptions();
    void createSharedState();
    void applyStartupKeys();
    void loadUnits();
    void connectAndLoadGraphs();
    void startTimers();
    void reconnectAndMeetMetaUnits();
    void validateAfterVersionChange();
    void startWatchdog();
    void collectFonts();
    // The phases of shut-down, in their order.
    void sayGoodbye();
    void stopHostLink();
    void commitUnitData();
    void savePreferences();
    void stopRedrawThreads();
    void endActivity();
    void stopWatchdog();
    // Runs one step of shut-down; a failure is logged in one line and the
    // next step runs.
    void shutdownStep(const char* step, const std::function<void()>& run);

    // A message, kept until TellStartupMessages when start-up runs.
    void message(const QString& text);
};
