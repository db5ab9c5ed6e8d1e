// Start-up against a temporary home folder: the order of the steps, the
// database folder search, the preferences load and the recovery from a
// damaged preferences file.

#include "platform/MainThread.h"
#include "platform/cThread.h"
#include "tests/core/AppTestFixture.h"
#include "tests/support/ReadOnlyFolder.h"

#include <optional>

#include "core/RuntimeException.h"
#include "core/Wendrel.h"

#include <QRegularExpression>

#include <thread>

using StartupTest = AppFixture;

// The preferences written first decide which steps appear. DatabaseVersion 1 is below the 2 that a
// new file gets, so the validation steps run, and showDebugMenu brings in the Debug menu step.
// Steps and log lines go into the one list `steps`, so a log line's place among the hooks is
// checked too.
TEST_F(StartupTest, StepsRunInTheirFixedOrder)
{
    fake.macOS = OSInfo::MacVersion{10, 12};  // activity yes, watchdog no
    CXML prefs;
    prefs.SetIntegervalue(QStringLiteral("DatabaseVersion"), 1);
    prefs.SetBooleanValue(QStringLiteral("showDebugMenu"), true);
    // This 50 comes back as the middle number of "applyCacheSettings 1 50 0". The 1 and the 0
    // around it are defaults, since the file sets neither enableCache nor DrawBuildTimes.
    prefs.SetIntegervalue(QStringLiteral("cacheNodeSize"), 50);
    writePreferences(defaultFolder(), prefs);
    recordAllStartupHooks();
    // The hooks set from here on replace recorders that recordAllStartupHooks has just installed,
    // so they must come after that call. Those that are expected in the list add their own step by
    // hand.
    fake.startup.optionKeyDown = [] { return true; };
    // The options dialog comes before any folder or file is touched; the
    // colour table between the cache settings and the Debug menu.
    fake.startup.showStartupOptions = [this] {
        steps << QStringLiteral("showStartupOptions");
        EXPECT_TRUE(app.state.gDatabaseFolder.IsNull());
    };
    // The two booleans are printed as 1 or 0, which gives the form "enable limit times" used in
    // the expected list.
    fake.startup.applyCacheSettings = [this](bool enable, qint64 limit, bool times) {
        steps << QStringLiteral("applyCacheSettings %1 %2 %3").arg(enable).arg(limit).arg(times);
        EXPECT_FALSE(app.state.gColorXML);
    };
    fake.startup.showDebugMenu = [this] {
        steps << QStringLiteral("showDebugMenu");
        EXPECT_TRUE(app.state.gColorXML);
    };

    app.Event_Open();

    // The list is compared whole, so an added, missing or moved step fails the test. startHostLink
    // is expected twice, once before the graphs and once after the timers. installedFonts follows
    // validateAndRebuild although nothing has reported the end of the validation: start-up hands
    // over a callback and goes on without waiting.
    const QStringList expected = {
        QStringLiteral("userDefault NSAppSleepDisabled=1"),
        QStringLiteral("userDefault LSAppNapIsDisabled=1"),
        QStringLiteral("beginActivity ffffff Vemo working"),
        QStringLiteral("showStartupOptions"),
        QStringLiteral("createCacheSemaphore"),
        QStringLiteral("createRedrawWorkSets"),
        QStringLiteral("applyCacheSettings 1 50 0"),
        QStringLiteral("showDebugMenu"),
        QStringLiteral("loadDatabase"),
        QStringLiteral("loadReapIndex"),
        QStringLiteral("startHostLink"),
        QStringLiteral("initGraphs"),
        QStringLiteral("createReapTimer"),
        QStringLiteral("createScanTimer"),
        QStringLiteral("createMinuteRedrawTimer"),
        QStringLiteral("startHostLink"),
        QStringLiteral("initMetaData"),
        QStringLiteral("log:Beginning database validation and repair due to database version change"),
        QStringLiteral("validateAndRebuild"),
        QStringLiteral("installedFonts"),
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(app.CurrentNSProcessActivity);
    EXPECT_EQ(app.state.fontList, QStringList{QStringLiteral("Helvetica")});
    EXPECT_EQ(app.state.LastReapDay, DateValue::Now().DayOfYear());
    // An assertion that ends the test, because the next two lines dereference both pointers.
    ASSERT_TRUE(app.state.cDataFile && app.state.cIndexFile);
    EXPECT_EQ(app.state.cDataFile->Extensions, QStringLiteral(".Vemod"));
    EXPECT_EQ(app.state.cIndexFile->MacType, QStringLiteral("Vemi"));
}

// Two cases that are easily confused. Without a beginActivity hook, start-up logs nothing; with a
// hook that returns an empty activity, it logs one line saying that App nap could not be disabled.
TEST_F(StartupTest, MissingHooksAreSkippedAndNoActivityIsLogged)
{
    // Only the core's own work runs; nothing claims a step it did not do.
    app.Event_Open();
    EXPECT_TRUE(m_log.lines.empty());
    EXPECT_FALSE(app.CurrentNSProcessActivity);

    FakeAppParts otherParts;
    otherParts.macOS = OSInfo::MacVersion{10, 12};
    // The hooks are filled in after the App has been made and still take effect, so the App
    // reaches them through otherParts. That object is declared first and is therefore destroyed
    // after the App that uses it.
    App other(otherParts.parts());
    otherParts.startup.installedFonts = [] { return QStringList(); };
    otherParts.startup.beginActivity = [](quint64, const QString&) { return App::ProcessActivity(); };
    other.Event_Open();
    EXPECT_EQ(m_log.messages(), QStringList{QStringLiteral("App nap could not be disabled for Vemo Process")});
    EXPECT_EQ(m_log.lines[0].colour, QStringLiteral("kwBl"));
}

// The watchdog's driver is made from macOS 10.13 on, by the version the
// platform part reports, not by the system the tests run on.
TEST_F(StartupTest, TheWatchdogFollowsThePlatformsSystemVersion)
{
    struct Case {
        std::optional<OSInfo::MacVersion> version;
        bool driverMade;
    };
    // An absent version counts as too old: no driver is made. 10.12 and 10.14 lie on either side
    // of the limit.
    const Case cases[] = {
        {std::nullopt, false}, {OSInfo::MacVersion{10, 12}, false}, {OSInfo::MacVersion{10, 14}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version->minor : 0);
        FakeAppParts parts;
        parts.macOS = c.version;
        parts.startup.installedFonts = [] { return QStringList(); };
        App started(parts.parts());
        started.Event_Open();
        EXPECT_EQ(Wendrel::gWendrel() != nullptr, c.driverMade);
        // The driver is global and not owned by the App of this turn. Left in place, it would
        // still be there for the next case or a later test, where a non-null gWendrel() would say
        // nothing about that start-up.
        Wendrel::stopFixing();
    }
}

TEST_F(StartupTest, StartupKeysAndTheirDefaults)
{
    // `fill` puts keys into the preferences before the start, and the other fields are what
    // start-up must make of them. The first case leaves the keys out and so pins the defaults:
    // cache on, limit 400, no build times, no Debug menu, main thread not blocked. The second
    // gives each of the five keys the opposite or another value, so a key that is not read shows
    // up.
    struct Case {
        std::function<void(CXML&)> fill;
        QString cacheSettings;
        bool debugMenu;
        bool blockMain;
    };
    const Case cases[] = {
        {[](CXML&) {}, QStringLiteral("1 400 0"), false, false},
        {[](CXML& p) {
             p.SetBooleanValue(QStringLiteral("enableCache"), false);
             p.SetIntegervalue(QStringLiteral("cacheNodeSize"), 12);
             p.SetBooleanValue(QStringLiteral("DrawBuildTimes"), true);
             p.SetBooleanValue(QStringLiteral("showDebugMenu"), true);
             p.SetBooleanValue(QStringLiteral("blockmain"), true);
         },
         QStringLiteral("0 12 1"), true, true},
    };
    for (const Case& c : cases) {
        startAgainWithPreferences(c.fill);
        FakeAppParts aParts;
        App a(aParts.parts());
        // Stays empty if the cache hook is not called, which matches neither expected string, so a
        // skipped call fails as well as a wrong value.
        QString cache;
        bool debugMenu = false;
        aParts.startup.installedFonts = [] { return QStringList(); };
        aParts.startup.applyCacheSettings = [&](bool e, qint64 n, bool t) {
            cache = QStringLiteral("%1 %2 %3").arg(e).arg(n).arg(t);
        };
        aParts.startup.showDebugMenu = [&] { debugMenu = true; };
        a.Event_Open();
        EXPECT_EQ(cache, c.cacheSettings);
        EXPECT_EQ(debugMenu, c.debugMenu);
        EXPECT_EQ(a.state.gDebugBlockMainThread, c.blockMain);
    }
}

TEST_F(StartupTest, FirstStartCreatesTheDefaultFolderAndANewPreferencesFile)
{
    bool validated = false;
    // Only notes that validation was asked for. The callback is dropped, so this validation would
    // never be reported as finished.
    fake.startup.validateAndRebuild = [&](std::function<void(bool)>) { validated = true; };
    app.Event_Open();

    EXPECT_EQ(app.state.gDatabaseFolder.NativePath(), defaultFolder());
    EXPECT_TRUE(QFileInfo(defaultFolder()).isDir());
    EXPECT_TRUE(app.databaseLocationPath.isEmpty());
    EXPECT_EQ(app.state.PrefFolder.NativePath(), defaultFolder() + QStringLiteral("/Preferences"));
    // Written when the colour table was made.
    const CXMLRef saved = readPreferences(defaultFolder());
    // A new file starts at version 2, the current one. There is no older database to bring up to
    // date, which is why no validation is expected below.
    EXPECT_EQ(saved->GetIntegerValue(QStringLiteral("DatabaseVersion")), 2);
    EXPECT_EQ(saved->GetContainerCount(QStringLiteral("colors")), 1);
    EXPECT_FALSE(validated);
}

TEST_F(StartupTest, DatabaseFolderSearch)
{
    // One row for each state of the home folder. The target path is known only once `arrange` has
    // run, so the expected texts hold "<target>" in its place and the loop fills it in.
    struct Case {
        const char* what;
        // Prepares the home folder; returns the folder start-up must use.
        std::function<QString(AppFixture&)> arrange;
        QString locationPath;  // databaseLocationPath expected
        QStringList logged;    // lines expected in the log
        QStringList messages;  // message boxes expected
        std::function<void(AppFixture&)> check;
    };
    auto legacy = [](AppFixture& f) { return f.configPath() + QStringLiteral("/Vemo Database"); };
    const Case cases[] = {
        {"default folder exists",
         [](AppFixture& f) {
             QDir().mkpath(f.defaultFolder());
             return f.defaultFolder();
         },
         {},
         {},
         {},
         nullptr},
        {"location file with a line break names an existing folder",
         [&](AppFixture& f) {
             const QString target = f.dataPath() + QStringLiteral("/elsewhere");
             QDir().mkpath(target);
             // The line break must be dropped from the path that is read. Kept, it would make the
             // path name a folder that does not exist, and the row would show the log line for a
             // missing folder.
             writeFile(f.configPath() + QStringLiteral("/Vemo Database Location"),
                       (target + QStringLiteral("\r\n")).toUtf8());
             return target;
         },
         QStringLiteral("<target>"),
         {},
         {},
         nullptr},
        {"empty location file is like none",
         [](AppFixture& f) {
             writeFile(f.configPath() + QStringLiteral("/Vemo Database Location"), QByteArray());
             return f.defaultFolder();
         },
         {},
         {},
         {},
         nullptr},
        {"location file names a missing folder; the legacy folder moves there",
         [&](AppFixture& f) {
             // Neither "moved" nor "here" exists yet, so the parent has to be created before the
             // legacy folder can move. The missing folder is logged, but its path is still the one
             // used.
             const QString target = f.dataPath() + QStringLiteral("/moved/here");
             writeFile(f.configPath() + QStringLiteral("/Vemo Database Location"), target.toUtf8());
             writeFile(legacy(f) + QStringLiteral("/unit 7.Vemod"), QByteArray(16, 'x'));
             return target;
         },
         QStringLiteral("<target>"),
         {QStringLiteral("the database folder named in \"Vemo Database Location\" does not exist: <target>")},
         {},
         [&](AppFixture& f) {
             EXPECT_FALSE(QFileInfo::exists(legacy(f)));
             // In the database folder, which is the target.
             EXPECT_EQ(readFile(f.dataPath() + QStringLiteral("/moved/here/unit 7.Vemod")).size(), 16);
         }},
        {"legacy folder moves to the default place",
         [&](AppFixture& f) {
             writeFile(legacy(f) + QStringLiteral("/Unit Index.Vemoi"), QByteArray("idx"));
             return f.defaultFolder();
         },
         {},
         {},
         {},
         [&](AppFixture& f) {
             EXPECT_EQ(readFile(f.defaultFolder() + QStringLiteral("/Unit Index.Vemoi")), QByteArray("idx"));
         }},
        {"legacy item that is a file is left alone",
         [&](AppFixture& f) {
             // An item with the legacy name counts only if it is a folder. This file must neither
             // be moved nor stop the default folder from being made.
             writeFile(legacy(f), QByteArray("not a folder"));
             return f.defaultFolder();
         },
         {},
         {},
         {},
         [&](AppFixture& f) { EXPECT_EQ(readFile(legacy(f)), QByteArray("not a folder")); }},
        {"legacy folder that cannot be moved: message, then an empty folder",
         [&](AppFixture& f) {
             writeFile(legacy(f) + QStringLiteral("/x"), QByteArray("1"));
             // The target's parent is a file, so the move (and the creation) fail.
             writeFile(f.dataPath() + QStringLiteral("/blocker"), QByteArray("f"));
             const QString target = f.dataPath() + QStringLiteral("/blocker/db");
             writeFile(f.configPath() + QStringLiteral("/Vemo Database Location"), target.toUtf8());
             return target;
         },
         QStringLiteral("<target>"),
         {QStringLiteral("the database folder named in \"Vemo Database Location\" does not exist: <target>")},
         {QStringLiteral("message:there was an error moving the old database to the new location. You may have to "
                         "move it manually.")},
         [&](AppFixture& f) { EXPECT_TRUE(QFileInfo::exists(legacy(f) + QStringLiteral("/x"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are emptied for each row. A location file or legacy folder left by the row
        // before would send the search elsewhere.
        QDir(configPath()).removeRecursively();
        QDir(dataPath()).removeRecursively();
        steps.clear();
        m_log.lines.clear();
        const QString target = c.arrange(*this);
        FakeAppParts aParts;
        App a(aParts.parts());
        aParts.startup.tellInMessageBox = fake.startup.tellInMessageBox;
        // The folder search is run alone, so no preferences are loaded or saved and the log holds
        // its lines only. Run this way it shows its message at once; within Event_Open the same
        // text waits for TellStartupMessages.
        a.FindDatabaseFolder();
        EXPECT_EQ(a.state.gDatabaseFolder.NativePath(), target);
        // The row is const, so the placeholder is replaced in a copy. Where the row expects an
        // empty path, the replacement changes nothing and the path must be empty.
        QString location = c.locationPath;
        EXPECT_EQ(a.databaseLocationPath, location.replace(QStringLiteral("<target>"), target));
        QStringList logged = c.logged;
        logged.replaceInStrings(QStringLiteral("<target>"), target);
        EXPECT_EQ(m_log.messages(), logged);
        EXPECT_EQ(steps, c.messages);
        // A row that expects a message is the one whose target cannot be created, so only the
        // others can require a folder on disk.
        if (c.messages.isEmpty()) {
            EXPECT_TRUE(QFileInfo(target).isDir());
        }
        if (c.check)
            c.check(*this);
    }
}

TEST_F(StartupTest, ExistingPreferencesAreLoadedAsTheyAre)
{
    CXML prefs;
    prefs.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
    prefs.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("10.1.1.1"));
    auto graphs = std::make_shared<CXML>();
    graphs->Name = QStringLiteral("SavedGraphs");
    prefs.InsertContainer(graphs);
    writePreferences(defaultFolder(), prefs);
    app.Event_Open();
    EXPECT_EQ(app.state.PrefRoot->GetStringValue(QStringLiteral("QSAddress")), QStringLiteral("10.1.1.1"));
    // Read back from disk and not from PrefRoot: a section that start-up itself does not use must
    // still be in the file afterwards. Containers are counted from 1 here.
    EXPECT_TRUE(readPreferences(defaultFolder())->GetContainer(QStringLiteral("SavedGraphs"), 1));
}

TEST_F(StartupTest, UnreadablePreferencesAreKeptAsideBeforeAnythingSaves)
{
    CXML prefs;
    prefs.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
    // The graphs come after the version and make the document long. Cutting it at half its size
    // therefore falls among them: the version and some graphs can still be read, the rest is lost.
    for (int i = 0; i < 20; ++i) {
        auto graph = std::make_shared<CXML>();
        graph->Name = QStringLiteral("GRAPH");
        graph->SetStringValue(QStringLiteral("Name"), QStringLiteral("graph %1").arg(i));
        prefs.InsertContainer(graph);
    }
    const QByteArray whole = prefs.SaveToString();
    const struct {
        const char* what;
        QByteArray bytes;
        bool versionKnown;  // "DatabaseVersion" lies before the damage
    } cases[] = {
        {"cut short", whole.left(whole.size() / 2), true},
        {"not a document", QByteArray("these are not preferences"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case kept aside, so that the count of one file below holds for
        // this case alone.
        QDir(dataPath()).removeRecursively();
        m_log.lines.clear();
        writeFile(defaultFolder() + QStringLiteral("/Preferences"), c.bytes);
        bool validated = false;
        FakeAppParts aParts;
        App a(aParts.parts());
        aParts.startup.installedFonts = [] { return QStringList(); };
        aParts.startup.validateAndRebuild = [&](std::function<void(bool)>) { validated = true; };
        a.Event_Open();

        // The end of the kept file's name varies, so it is found by pattern. The name found is
        // then used to check the bytes and the exact log line.
        QStringList kept = QDir(defaultFolder()).entryList({QStringLiteral("Preferences unreadable *")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(defaultFolder() + QLatin1Char('/') + kept[0]), c.bytes);
        EXPECT_TRUE(m_log.contains(QStringLiteral("the preferences file could not be read; it was kept as \"") +
                                   kept[0] + QStringLiteral("\" and the settings that could be read are used")));
        // The colour table was saved into a new file, which keeps what could
        // be read; a version that could not be read means validation.
        const CXMLRef saved = readPreferences(defaultFolder());
        EXPECT_EQ(saved->GetContainerCount(QStringLiteral("colors")), 1);
        // How many graphs survive the cut is not fixed, so the test asks only whether there are
        // some. Text that is not a document yields none.
        EXPECT_EQ(saved->GetContainerCount(QStringLiteral("GRAPH")) > 0, c.versionKnown);
        EXPECT_EQ(validated, !c.versionKnown);
    }
}

TEST_F(StartupTest, DatabaseVersionIsRaisedOnlyWhenTheValidationHasFinished)
{
    writeFirstVersionPreferences();
    recordAllStartupHooks();
    app.Event_Open();
    // The recording hook has kept the callback that start-up passed to the validation. Calling an
    // empty std::function would throw, so the test ends here if there is none.
    ASSERT_TRUE(validationFinished);
    EXPECT_EQ(app.state.PrefRoot->GetIntegerValue(QStringLiteral("DatabaseVersion")), 1);

    validationFinished(false);  // cancelled: the next start validates again
    EXPECT_EQ(app.state.PrefRoot->GetIntegerValue(QStringLiteral("DatabaseVersion")), 1);
    EXPECT_EQ(readPreferences(defaultFolder())->GetIntegerValue(QStringLiteral("DatabaseVersion")), 1);

    // The validation thread reports the end from its own thread.
    class Finisher : public cThread {
    public:
        explicit Finisher(std::function<void(bool)> f) : m_f(std::move(f)) {}
        void Run() override { m_f(true); }
        std::function<void(bool)> m_f;
    } finisher(validationFinished);
    finisher.Start();
    // Both conditions are needed. The finisher is a local object and must have stopped before it
    // is destroyed, and the version must have arrived before the file is checked.
    ASSERT_TRUE(waitUntil([&] {
        return finisher.State() == cThread::ThreadState::NotRunning &&
               app.state.PrefRoot->GetIntegerValue(QStringLiteral("DatabaseVersion")) == 2;
    }));
    EXPECT_EQ(readPreferences(defaultFolder())->GetIntegerValue(QStringLiteral("DatabaseVersion")), 2);
}

// The version recorded at the validation's end is saved as any change of
// the preferences is: a save refused (saves blocked, or a folder that takes
// no file) is told in one line and raises nothing out of the validation's
// end; one that failed is tried again until it lands.
TEST_F(StartupTest, AVersionRecordThatCannotBeSavedIsToldAndTriedAgain)
{
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "saves blocked" : "a folder that takes no file");
        QDir(dataPath()).removeRecursively();
        m_log.lines.clear();
        writeFirstVersionPreferences();
        std::function<void(bool)> finished;
        FakeAppParts aParts;
        aParts.startup.installedFonts = [] { return QStringList(); };
        aParts.startup.validateAndRebuild = [&](std::function<void(bool)> f) { finished = std::move(f); };
        App a(aParts.parts());
        // Short enough for a retry to land within the wait below.
        a.state.preferencesRetry.intervalMs = 20;
        a.Event_Open();
        ASSERT_TRUE(finished);
        // Start-up has already logged lines of its own. Only those after this count belong to the
        // save at the validation's end.
        const qsizetype linesBefore = m_log.messages().size();
        {
            // Optional because only one of the two cases makes the folder read-only. It is
            // destroyed at the end of this block, before the wait for the retry, which could not
            // succeed while the folder still refuses files.
            std::optional<testsupport::ReadOnlyFolder> readOnly;
            if (blocked) {
                a.state.preferencesSavesBlocked = true;
            } else {
                readOnly.emplace(defaultFolder());
                ASSERT_TRUE(readOnly->RefusesNewFiles());
            }
            EXPECT_NO_THROW(finished(true));
            // Memory and disk differ on purpose after the refused save: the running program has
            // version 2, while the file keeps 1 until a save succeeds.
            EXPECT_EQ(a.state.PrefRoot->GetIntegerValue(QStringLiteral("DatabaseVersion")), 2);
            EXPECT_EQ(readPreferences(defaultFolder())->GetIntegerValue(QStringLiteral("DatabaseVersion")), 1);
            const QStringList told = m_log.messages().mid(linesBefore);
            EXPECT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
            // A line with "trapped" would mean that the exception had got as far as the global
            // handler instead of being dealt with where the save failed.
            EXPECT_TRUE(told.filter(QStringLiteral("trapped")).isEmpty());
        }
        if (!blocked) {
            EXPECT_TRUE(waitUntil([&] {
                return readPreferences(defaultFolder())->GetIntegerValue(QStringLiteral("DatabaseVersion")) == 2;
            }));
        }
        // Stopped before `a` goes out of scope at the end of this turn, and before the next turn
        // removes the folder.
        Globals::StopPreferencesSaveRetry(a.state);
    }
}

TEST_F(StartupTest, ValidationEndingOnAForeignThreadRecordsTheVersionOnTheMainThread)
{
    // A thread the program did not make as a worker (a library's thread)
    // holds no baton; the preferences must not be changed and saved there.
    CXML prefs;
    prefs.SetIntegervalue(QStringLiteral("DatabaseVersion"), 0);
    writePreferences(defaultFolder(), prefs);
    recordAllStartupHooks();
    app.Event_Open();
    ASSERT_TRUE(validationFinished);

    // The join shows that the callback returns without waiting for the main thread. The version is
    // still 0 right after it, since the change has only been handed over, and it becomes 2 while
    // waitUntil lets the main thread do its pending work.
    std::thread foreign([this] { validationFinished(true); });
    foreign.join();
    EXPECT_EQ(app.state.PrefRoot->GetIntegerValue(QStringLiteral("DatabaseVersion")), 0);
    ASSERT_TRUE(
        waitUntil([this] { return app.state.PrefRoot->GetIntegerValue(QStringLiteral("DatabaseVersion")) == 2; }));
    EXPECT_EQ(readPreferences(defaultFolder())->GetIntegerValue(QStringLiteral("DatabaseVersion")), 2);
}

TEST_F(StartupTest, AFailingStepEndsStartUpAndIsTrappedGlobally)
{
    recordAllStartupHooks();
    fake.startup.loadReapIndex = [this] {
        steps << QStringLiteral("loadReapIndex");
        // The part before the colon is an inner name. The message expected below has only "reap
        // index unreadable", so the prefix must be cut off for the screen.
        throw RuntimeException("IndexSupport::LoadReapIndex: reap index unreadable");
    };
    App::InstallUnhandledErrorPolicy();
    bool after = false;
    // As the program's open handler runs it: an exception escaping start-up
    // goes to the policy, the program runs on, and the messages are told
    // once its first windows are up.
    CallOnMainThread([this] {
        try {
            app.Event_Open();
        } catch (...) {
            // Must be called inside the catch block, because the exception is current only there.
            cThread::ReportCurrentException();
        }
        app.TellStartupMessages();
    });
    // Queued behind the call above, so `after` turns true only once start-up and its messages are
    // over.
    CallOnMainThread([&] { after = true; });
    ASSERT_TRUE(waitUntil([&] { return after; }));
    // The handler is global; it is taken away so that it does not stay for later tests.
    cThread::SetTrappedExceptionHandler(nullptr);

    ASSERT_TRUE(steps.contains(QStringLiteral("loadReapIndex")));
    // The log line may never reach the host (its link is not up): the person
    // is told on screen, as start-up ends, which step failed and why, in
    // words without the program's inner names.
    const QString told = QStringLiteral("message:") + App::kStartupEnded.arg(QStringLiteral("loading the catalogue"),
                                                                             QStringLiteral("reap index unreadable"));
    const qsizetype trapped = steps.indexOf(QStringLiteral("log:RuntimeException was trapped globally."));
    // Directly after the failing step: had start-up gone on, startHostLink or another step would
    // stand between the two.
    EXPECT_EQ(trapped, steps.indexOf(QStringLiteral("loadReapIndex")) + 1);
    EXPECT_EQ(steps.count(told), 1);
    EXPECT_EQ(steps.last(), told) << "told after the policy's lines, once start-up is over";
}

TEST_F(StartupTest, FontErrorShowsAMessageAndEndsStartUpNormally)
{
    // The return type is written out because a lambda that only throws would be deduced to return
    // void, which does not fit the hook. Unlike the failure in the test before, this one is caught
    // inside start-up and does not escape Event_Open.
    fake.startup.installedFonts = []() -> QStringList { throw std::runtime_error("no font system"); };
    EXPECT_NO_THROW(app.Event_Open());
    EXPECT_EQ(steps, QStringList{}) << "told only once the first windows are up";
    app.TellStartupMessages();
    EXPECT_EQ(steps, QStringList{QStringLiteral("message:error loading fonts")});
}

// Two messages of one start-up (a legacy folder that could not be moved,
// then the fonts) share one box, a paragraph each: boxes of their own open
// at the same place, the second hiding the first.
TEST_F(StartupTest, TheMessagesOfOneStartUpShareOneBox)
{
    writeFile(configPath() + QStringLiteral("/Vemo Database/x"), QByteArray("1"));
    // A plain file stands where the target's parent folder should be, so the legacy folder cannot
    // be moved there.
    writeFile(dataPath() + QStringLiteral("/blocker"), QByteArray("f"));
    writeFile(configPath() + QStringLiteral("/Vemo Database Location"),
              (dataPath() + QStringLiteral("/blocker/db")).toUtf8());
    fake.startup.installedFonts = []() -> QStringList { throw std::runtime_error("no font system"); };
    // Whether start-up throws with such a folder is not the point here. The messages gathered up
    // to then must be told either way.
    try {
        app.Event_Open();
    } catch (const std::exception&) {}
    app.TellStartupMessages();
    const QStringList told = steps.filter(QRegularExpression(QStringLiteral("^message:")));
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    // Cuts off the recorder's own "message:" mark, 8 characters, and splits at the blank lines.
    // Only the first and last paragraphs are compared, so their order is fixed while others may
    // stand between them.
    const QStringList paragraphs = told[0].mid(int(qstrlen("message:"))).split(QStringLiteral("\n\n"));
    EXPECT_EQ(paragraphs.first(), QStringLiteral("there was an error moving the old database to the new location. "
                                                 "You may have to move it manually."));
    EXPECT_EQ(paragraphs.last(), QStringLiteral("error loading fonts"));
}
