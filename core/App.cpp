#include "core/App.h"

#include "core/CXML.h"
#include "core/DatabaseLocationFormat.h"
#include "core/FileTypes.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "core/Wendrel.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/DateValue.h"
#include "platform/FolderItem.h"
#include "platform/MainThread.h"
#include "platform/OSInfo.h"
#include "platform/cApplication.h"
#include "platform/cThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <utility>

using namespace Globals;

namespace {

bool optionKeyDownNow()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

// A free name beside `file` that says when the file was set aside.
QString keptAsideName(const FolderItem& file)
{
    const QString stamp = DateValue::Now().SQLDateTime().replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString base = file.Name() + QStringLiteral(" unreadable ") + stamp;
    QString name = base;
    for (int n = 2; file.Parent().Child(name).Exists(); ++n)
        name = base + QLatin1Char(' ') + QString::number(n);
    return name;
}

// What failed, for a log line: the error's type and text.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionInfo::TypeName(typeid(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return ExceptionInfo::Describe(error).typeName;
    }
}

}  // namespace

// ---- Start-up ----

App::App() : App(Parts()) {}

App::App(const Parts& subsystemParts)
    : mOwnState(std::make_unique<ProgramState>()), parts(subsystemParts), state(*mOwnState)
{}

App::App(const Parts& subsystemParts, ProgramState& programState) : parts(subsystemParts), state(programState) {}

App::~App() = default;

void App::Event_Open()
{
    mStarting = true;
    try {
        runStartup();
    } catch (...) {
        // The policy logs the error, but the host link, which carries log
        // lines, may not be up yet (or ever, in this run).
        message(kStartupEnded.arg(QLatin1String(mStartupStep), ExceptionInfo::CauseText(std::current_exception())));
        throw;
    }
}

void App::startupStep(const char* step, void (App::*phase)())
{
    mStartupStep = step;
    (this->*phase)();
}

void App::runStartup()
{
    startupStep("keeping the system awake", &App::keepAwake);                 // 1, 2
    startupStep("offering the start-up options", &App::offerStartupOptions);  // 3
    startupStep("creating the shared state", &App::createSharedState);        // 4-7
    startupStep("finding the database folder", &App::FindDatabaseFolder);     // 8
    // Two recorders writing the same unit files would corrupt them: a
    // second start hands over before it reads or writes anything there.
    mStartupStep = "claiming the database folder";
    if (parts.instance && !parts.instance->claimDatabase(state.gDatabaseFolder)) {
        mHandedOver = true;
        return;
    }
    startupStep("loading the preferences", &App::LoadPreferences);                                    // 9
    startupStep("applying the start-up settings", &App::applyStartupKeys);                            // 10
    startupStep("loading the catalogue", &App::loadUnits);                                            // 11, 12
    startupStep("connecting to the host and loading the graphs", &App::connectAndLoadGraphs);         // 13, 14
    startupStep("starting the timers", &App::startTimers);                                            // 15
    startupStep("connecting again and preparing the meta units", &App::reconnectAndMeetMetaUnits);    // 16, 17
    startupStep("starting the validation after a version change", &App::validateAfterVersionChange);  // 18
    startupStep("starting the watchdog", &App::startWatchdog);                                        // 19
    startupStep("collecting the fonts", &App::collectFonts);                                          // 20
}

void App::keepAwake()
{
    // App Nap keys, at every start.
    if (parts.platform) {
        parts.platform->setUserDefault(QStringLiteral("NSAppSleepDisabled"), true);
        parts.platform->setUserDefault(QStringLiteral("LSAppNapIsDisabled"), true);
    }
    // Process activity, macOS 10.9 and later.
    if (parts.platform && OSInfo::isMavericks(parts.platform->macOSVersion())) {
        CurrentNSProcessActivity = parts.platform->beginActivity(kActivityOptions, kActivityReason);
        if (!CurrentNSProcessActivity)
            WriteLog(QStringLiteral("App nap could not be disabled for Vemo Process"), kOrdinary);
    }
}

void App::offerStartupOptions()
{
    // Before any folder or file is touched.
    const bool optionDown = parts.platform ? parts.platform->optionKeyDown() : optionKeyDownNow();
    if (optionDown && parts.windows)
        parts.windows->showStartupOptions();
}

void App::createSharedState()
{
    // Shared locks and work sets.
    if (parts.store)
        parts.store->createCacheSemaphore();
    if (parts.graphs)
        parts.graphs->createRedrawWorkSets();
    // The first automatic reap follows the next change of day.
    state.LastReapDay = DateValue::Now().DayOfYear();
    // The store's file types.
    state.cDataFile = MakeDataFileType();
    state.cIndexFile = MakeIndexFileType();
}

void App::applyStartupKeys()
{
    if (parts.store)
        parts.store->applyCacheSettings(state.PrefRoot->getBooleanValue(QStringLiteral("enableCache"), true),
                                        state.PrefRoot->GetIntegerValue(QStringLiteral("cacheNodeSize"), 400),
                                        state.PrefRoot->getBooleanValue(QStringLiteral("DrawBuildTimes"), false));
    try {
        MakeColors(state);
    } catch (const std::exception& error) {
        // A save of the new colour table that failed is tried again. On a
        // full disk or a read-only folder, ending start-up here would leave
        // the catalogue unread and the host unconnected, with nothing on
        // screen to say why.
        if (!PreferencesSaveRetrying(state))
            throw;
        message(kPreferencesNotSaved.arg(state.gDatabaseFolder.NativePath(), ExceptionInfo::CauseText(error.what())));
    }
    if (state.PrefRoot->getBooleanValue(QStringLiteral("showDebugMenu"), false) && parts.windows)
        parts.windows->showDebugMenu();
    state.gDebugBlockMainThread = state.PrefRoot->getBooleanValue(QStringLiteral("blockmain"), false);
}

void App::loadUnits()
{
    // The catalogue, then the legacy reap index.
    if (!parts.store)
        return;
    parts.store->loadDatabase();
    parts.store->loadReapIndex();
}

void App::connectAndLoadGraphs()
{
    if (parts.hostLink)
        parts.hostLink->start();
    if (parts.graphs)
        parts.graphs->initGraphs();
}

void App::startTimers()
{
    // They run until the program quits.
    if (parts.maintenance) {
        parts.maintenance->createReapTimer();
        parts.maintenance->createScanTimer();
    }
    if (parts.graphs)
        parts.graphs->createMinuteRedrawTimer();
}

void App::reconnectAndMeetMetaUnits()
{
    // This connection replaces the first.
    if (parts.hostLink)
        parts.hostLink->start();
    // Meta units arrive later with the host's unit list.
    if (parts.store)
        parts.store->initMetaData();
}

void App::validateAfterVersionChange()
{
    // One-time validation after a change of database version. The new
    // version is recorded only once the validation has gone through every
    // unit: a quit or a failure halfway must not leave a database marked as
    // repaired that never was.
    if (state.PrefRoot->GetIntegerValue(QStringLiteral("DatabaseVersion"), 0) > 1 || !parts.store)
        return;
    WriteLog(QStringLiteral("Beginning database validation and repair due to database version change"), kOrdinary);
    parts.store->validateAndRebuild([&state = state](bool completed) {
        auto record = [completed, &state] {
            if (!completed || !state.PrefRoot)
                return;
            state.PrefRoot->SetIntegervalue(QStringLiteral("DatabaseVersion"), kCurrentDatabaseVersion);
            SaveChangedPreferences(state, QStringLiteral("the database version the validation reached"),
                                   QStringLiteral("the next start validates again unless a later save records it"));
        };
        // The validation may end on any thread; the preferences are
        // changed and saved on the main thread only.
        if (isMainThread())
            record();
        else
            CallOnMainThread(record);
    });
}

void App::startWatchdog()
{
    // The watchdog decides by the system version whether it runs.
    Wendrel::Settings settings;
    settings.macOS = parts.platform ? parts.platform->macOSVersion() : OSInfo::macOSVersion();
    Wendrel::startFixing(std::move(settings));
}

void App::FindDatabaseFolder()
{
    const FolderItem preferences = FolderItem::SpecialFolder(SpecialFolderKind::Preferences);
    const FolderItem defaultFolder =
        FolderItem::SpecialFolder(SpecialFolderKind::ApplicationSupport).Child(kDefaultFolderName);

    FolderItem folder = defaultFolder;
    const FolderItem locationFile = preferences.Child(kLocationFileName);
    if (locationFile.Exists()) {
        QString text;
        if (auto stream = BinaryStream::Open(locationFile)) {
            text = QString::fromUtf8(stream->ReadBytes(stream->Length()));
            stream->Close();
        }
        // A file written by hand may end in a line break; one written by an
        // earlier build holds the path unescaped. Both name the folder.
        const QString path = DatabaseLocationFormat::FolderPath(text);
        if (!path.isEmpty()) {
            // Kept in the form the file now takes, whichever form was read.
            databaseLocationPath = DatabaseLocationFormat::Encode(path);
            folder = FolderItem(path);
            if (!folder.Exists())
                WriteLog(QStringLiteral("the database folder named in \"") + kLocationFileName +
                             QStringLiteral("\" does not exist: ") + path,
                         kError);
        }
    }

    if (!folder.Exists()) {
        // Folders above the database folder may be missing on a new
        // account (~/.local/share is made by the first program that needs it).
        if (!folder.Parent().IsNull())
            QDir().mkpath(folder.Parent().NativePath());
        FolderItem legacy = preferences.Child(kLegacyFolderName);
        if (legacy.Exists() && legacy.IsFolder()) {
            if (legacy.MoveTo(folder) != 0) {
                message(QStringLiteral("there was an error moving the old database to the new location. "
                                       "You may have to move it manually."));
                QDir().mkpath(folder.NativePath());
            }
        } else {
            QDir().mkpath(folder.NativePath());
        }
    }
    state.gDatabaseFolder = folder;
}

void App::LoadPreferences()
{
    state.PrefFolder = state.gDatabaseFolder.Child(kPreferencesFileName);
    state.PrefRoot = std::make_shared<CXML>();
    if (!state.PrefFolder.Exists()) {
        state.PrefRoot->SetIntegervalue(QStringLiteral("DatabaseVersion"), kCurrentDatabaseVersion);
        return;
    }
    if (state.PrefRoot->loadFromFile(state.PrefFolder) == CXMLLoadResult::Read)
        return;

    // The file is there but is not a whole document. The first save (the
    // colour table, a few lines from here) would replace it, and with it
    // every saved graph; set it aside first so that it can be recovered.
    FolderItem damaged = state.PrefFolder;
    const QString asideName = keptAsideName(state.PrefFolder);
    if (damaged.Rename(asideName) == 0) {
        WriteLog(QStringLiteral("the preferences file could not be read; it was kept as \"") + asideName +
                     QStringLiteral("\" and the settings that could be read are used"),
                 kError);
    } else {
        // Nothing may save over the only copy of the user's graphs.
        state.preferencesSavesBlocked = true;
        WriteLog(QStringLiteral("the preferences file could not be read and could not be kept aside (error ") +
                     QString::number(damaged.LastErrorCode()) +
                     QStringLiteral("); preferences will not be saved until Vemo is restarted"),
                 kError);
    }
}

void App::collectFonts()
{
    try {
        const QStringList names = parts.platform ? parts.platform->installedFonts() : OSInfo::InstalledFontFamilies();
        state.fontList.clear();
        state.fontList.reserve(names.size());
        for (const QString& name : names) {
            state.fontList.append(name);
            YieldToNextThread();
        }
    } catch (const std::exception&) {
        message(QStringLiteral("error loading fonts"));
    }
}

void App::message(const QString& text)
{
    mStartupMessages.append(text);
    if (!mStarting)
        TellStartupMessages();
}

void App::TellStartupMessages()
{
    mStarting = false;
    const QStringList messages = std::exchange(mStartupMessages, {});
    if (messages.isEmpty())
        return;
    // One box, each message a paragraph of it: boxes of their own all open
    // at the same place, each hiding the one before it.
    if (parts.windows)
        parts.windows->tellInMessageBox(messages.join(QStringLiteral("\n\n")));
    else
        for (const QString& text : messages)
            WriteLog(text, kOrdinary);
}

// ---- Shut-down ----

void App::Event_Close()
{
    if (mHandedOver)
        return;
    // The preferences are saved below, or the failure is logged there.
    StopPreferencesSaveRetry(state);
    // Every step runs whatever an earlier one raised. A commit that fails on
    // a full or read-only disk must not keep the preferences from being
    // written, nor the redraw threads from being stopped: they draw from
    // objects that go when the program ends, and left running they crash it.
    shutdownStep("saying goodbye to the host", [this] { sayGoodbye(); });          // 1
    shutdownStep("stopping the host link", [this] { stopHostLink(); });            // 2
    shutdownStep("committing the unit data", [this] { commitUnitData(); });        // 3
    shutdownStep("saving the preferences", [this] { savePreferences(); });         // 4
    shutdownStep("stopping the redraw threads", [this] { stopRedrawThreads(); });  // 5
    shutdownStep("ending the process activity", [this] { endActivity(); });        // 6
    shutdownStep("stopping the watchdog", [this] { stopWatchdog(); });             // 7
}

void App::shutdownStep(const char* step, const std::function<void()>& run)
{
    QString failure;
    try {
        run();
        return;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // One line per failed step: what was not done, and why. A log that
    // fails as well must not end the shut-down either.
    try {
        WriteLog(QStringLiteral("shut-down: ") + QLatin1String(step) + QStringLiteral(" failed (") + failure +
                     QStringLiteral("); the other steps run"),
                 kError);
    } catch (...) {}
}

void App::sayGoodbye()
{
    // Last words, when there is a socket to carry them.
    if (!parts.hostLink || !parts.hostLink->socketExists())
        return;
    WriteLog(QStringLiteral("Shutting Down..."), kOrdinary);
    for (int i = 0; i < 3; ++i)
        parts.hostLink->poll();
}

void App::stopHostLink()
{
    if (parts.hostLink)
        parts.hostLink->stop();
}

void App::commitUnitData()
{
    // Also writes the start-up cache.
    if (parts.store)
        parts.store->commitAllData();
}

void App::savePreferences()
{
    SavePreferences(state);
}

void App::endActivity()
{
    if (!CurrentNSProcessActivity)
        return;
    if (parts.platform)
        parts.platform->endActivity(CurrentNSProcessActivity);
    CurrentNSProcessActivity.reset();
}

void App::stopWatchdog()
{
    // Last.
    Wendrel::stopFixing();
}

void App::stopRedrawThreads()
{
    AppGraphs* graphs = parts.graphs;
    if (!graphs)
        return;
    // Each thread is asked in turn and waited for, all within one bound: a
    // thread sees its stop request only between drawings, and one drawing
    // may run long. A thread asked after another's long drawing used up the
    // bound still gets a short grace, so that only a thread that is itself
    // drawing is left running.
    QElapsedTimer waited;
    waited.start();
    const int count = graphs->redrawThreadCount();
    for (int i = 0; i < count; ++i) {
        graphs->askRedrawThreadToQuit(i);
        const qint64 until = std::max<qint64>(kRedrawThreadsQuitWaitMs, waited.elapsed() + kRedrawThreadQuitGraceMs);
        while (graphs->redrawThreadRunning(i) && waited.elapsed() < until) {
            cApplication::ProcessEvents();
            // Hand the baton to the thread so that it can see its stop
            // request; a short pause keeps this wait from spinning while
            // the thread sleeps.
            Baton::HandOn();
            if (graphs->redrawThreadRunning(i)) {
                BatonRelease released;
                QThread::msleep(1);
            }
        }
        if (graphs->redrawThreadRunning(i)) {
            mRedrawThreadsLeftRunning = true;
            WriteLog(QStringLiteral("shut-down: redraw thread %1 is still drawing; the program ends without waiting "
                                    "for it")
                         .arg(i),
                     kOrdinary);
        }
    }
}

// ---- Apple events ----

bool App::Event_HandleAppleEvent(AppleEvent& event, const QString& eventClass, const QString& eventID)
{
    if (eventClass.compare(QLatin1String("Vemo"), Qt::CaseInsensitive) != 0)
        return false;
    if (!parts.scripts)
        return false;
    return parts.scripts->handleDatabaseSuiteEvent(eventClass, eventID, event);
}

// ---- Unhandled errors ----

bool App::Event_UnhandledException(const std::exception_ptr& error)
{
    // The platform ends threads and the application without exceptions, so
    // there is no signal here to pass through unlogged.
    const ExceptionInfo::Description d = ExceptionInfo::Describe(error);
    WriteLog(d.typeName + QStringLiteral(" was trapped globally."), kOrdinary);
    try {
        for (const QString& line : d.stack) {
            WriteLog(line, kOrdinary);
            YieldToNextThread();
        }
    } catch (...) {
        // An error while the stack is logged ends the listing.
    }
    return true;
}

void App::InstallUnhandledErrorPolicy()
{
    cThread::SetTrappedExceptionHandler(
        [](const std::exception_ptr& error, const std::string&) { Event_UnhandledException(error); });
}
