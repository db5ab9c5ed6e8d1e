#pragma once
// The application object's own work: start-up in its fixed order, shut-down
// in its own order, the Apple-event entry and the unhandled-error policy.
//
// The platform's application object (cApplication) runs the event loop;
// App is what the program does at its edges. main() makes one App, installs
// the hooks of the subsystems that exist, sets Event_Open as the open
// handler, and calls Event_Close when the loop has ended.
//
// Steps that belong to other subsystems are hooks. A subsystem fills its
// hooks when it is built; a hook left empty means its subsystem is not part
// of this program yet, and its step is skipped, nothing more. The order of
// the steps is fixed here and nowhere else.

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class AppleEvent;

class App {
public:
    // A process activity that keeps the system from napping the program.
    using ProcessActivity = std::shared_ptr<void>;

    // Options of the activity: idle system sleep disabled | user-initiated.
    static constexpr quint64 kActivityOptions = 0x100000 | 0xFFFFFF;
    static inline const QString kActivityReason = QStringLiteral("Vemo working");

    struct StartupHooks {
        // Platform: the standard user defaults (App Nap keys).
        std::function<void(const QString& key, bool value)> setUserDefault;
        // Platform, macOS 10.9 and later: begins an activity; null when none.
        std::function<ProcessActivity(quint64 options, const QString& reason)> beginActivity;
        // Platform: whether the Option (Alt) key is down now. Empty: asks Qt.
        std::function<bool()> optionKeyDown;
        // Menus and auxiliary windows: the start-up options dialog, modal.
        std::function<void()> showStartupOptions;
        // Record store: diskCache.cacheAccessSemaphore, one permit.
        std::function<void()> createCacheSemaphore;
        // Graph model: RedrawNeededDictionary, SaveToDiskNeededDictionary,
        // NewDatapointsWaiting, in that order.
        std::function<void()> createRedrawWorkSets;
        // Record store: diskCache.diskCacheEnabled, kChunkLimit, drawRenderTimes.
        std::function<void(bool enableCache, qint64 chunkLimit, bool drawRenderTimes)> applyCacheSettings;
        // Menus: make the Debug menu (the last one) visible.
        std::function<void()> showDebugMenu;
        // Catalogue: IndexSupport.LoadDatabase and IndexSupport.LoadReapIndex.
        std::function<void()> loadDatabase;
        std::function<void()> loadReapIndex;
        // Host link: QuenStartTarget (called twice).
        std::function<void()> startHostLink;
        // Graph model: GraphingModule.InitGraphs.
        std::function<void()> initGraphs;
        // Maintenance: cReapTimer (30,000 ms), cScanTimer (1,800,000 ms);
        // graph model: cMinuteRedrawTimer (1,000 ms).
        std::function<void()> createReapTimer;
        std::function<void()> createScanTimer;
        std::function<void()> createMinuteRedrawTimer;
        // Meta units: metadata.initMetaData.
        std::function<void()> initMetaData;
        // Catalogue: IndexSupport.ValidateAndRebuild. Returns at once; calls
        // `finished` once when the validation ends, with true when it went
        // through every unit (false when cancelled or failed). May be called
        // on any thread.
        std::function<void(std::function<void(bool completed)> finished)> validateAndRebuild;
        // Platform: the installed font names. Empty: asks the font system.
        std::function<QStringList()> installedFonts;
        // A message box. Empty: the message goes to the log instead.
        std::function<void(const QString& message)> showMessageBox;
    };

    struct ShutdownHooks {
        // Host link: whether QuenstarSocket exists; one poll of it.
        std::function<bool()> hostSocketExists;
        std::function<void()> pollHostSocket;
        // Host link: QuenStopTarget.
        std::function<void()> stopHostLink;
        // Catalogue: IndexSupport.CommitAllData (writes the start-up cache).
        std::function<void()> commitAllData;
        // Graph model: the redraw threads, by index from 0: how many, set
        // one's doQuit, and whether it still runs.
        std::function<int()> redrawThreadCount;
        std::function<void(int index)> askRedrawThreadToQuit;
        std::function<bool(int index)> redrawThreadRunning;
        // Platform: ends the activity begun at start-up.
        std::function<void(const ProcessActivity& activity)> endActivity;
    };

    // Scripting: AppleScriptSupport.HandleDatabaseSuiteEvent.
    using AppleEventHandler =
        std::function<bool(const QString& eventClass, const QString& eventID, AppleEvent& event)>;

    StartupHooks startup;
    ShutdownHooks shutdown;
    AppleEventHandler handleDatabaseSuiteEvent;

    // The activity begun at start-up, or null.
    ProcessActivity CurrentNSProcessActivity;
    // The whole text of the database location file as read at start-up
    // (without a trailing line break); empty when the file is missing or empty.
    QString databaseLocationPath;

    // Start-up. An exception of a step ends start-up at that step and
    // leaves this function; the framework hands it to the unhandled-error
    // policy and the program runs on with the steps done so far.
    void Event_Open();
    // Shut-down. An exception of a step ends it likewise.
    void Event_Close();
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
    // Globals::gDatabaseFolder.
    void FindDatabaseFolder();
    // The preferences step of start-up: sets Globals::PrefFolder and
    // Globals::PrefRoot.
    void LoadPreferences();

    static inline const QString kLocationFileName = QStringLiteral("Vemo Database Location");
    static inline const QString kDefaultFolderName = QStringLiteral("Vemo");
    static inline const QString kLegacyFolderName = QStringLiteral("Vemo Database");
    static inline const QString kPreferencesFileName = QStringLiteral("Preferences");
    static constexpr qint64 kCurrentDatabaseVersion = 2;

private:
    void message(const QString& text);
    void stopRedrawThreads();
    void collectFonts();
};
