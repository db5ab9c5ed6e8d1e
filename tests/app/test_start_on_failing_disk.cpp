// A start on a database folder that cannot be written, read-only or on a
// full disk, whose preferences hold no colour table yet (as on a first
// start, which makes the table and saves the preferences): the failed save
// does not end start-up. The program reads the catalogue and connects to the
// host, the host's log and a message on screen say why nothing is stored,
// and the preferences are saved once the folder can be written again.
//
// The preferences name the fake host's port: a first start's default port
// may be reached by any other program on the machine. A catalogue file is
// there too (four bytes that hold no catalogue): reading one shows the
// progress window, which delivers the calls posted to the main thread while
// start-up runs, and a message must not be shown, nor wait for the person,
// from there.

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "core/CXML.h"
#include "core/Preferences.h"
#include "hostlink/QuenstarTargetModule.h"
#include "store/UnitCatalogueFormat.h"
#include "store/cVemoQuery.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "ui/common/ListBox.h"
#include "ui/common/Prompts.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <ostream>
#include <sys/mount.h>

namespace {

using namespace testsupport;

// Preferences that lead to `host` and hold nothing else: no colour table.
// Beside them, a catalogue file that holds no catalogue.
bool writeHostOnlyPreferences(const QString& folder, const FakeHost& host)
{
    CXML preferences;
    preferences.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
    preferences.SetIntegervalue(QStringLiteral("QSPort"), host.Port());
    preferences.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
    QFile catalogue(folder + QLatin1Char('/') + UnitCatalogueFormat::kCatalogueFileName);
    if (!catalogue.open(QIODevice::WriteOnly) || catalogue.write(QByteArray(4, '\xff')) != 4)
        return false;
    catalogue.close();
    return preferences.SaveToFile(FolderItem(folder + QStringLiteral("/Preferences")));
}

// The program's own link came up within `timeoutMs` and asked the host
// for its units.
bool linkCameUp(const CompositionRoot::Program& program, const FakeHost& host, int timeoutMs)
{
    return waitUntil(
        [&] {
            return program.link.QuenstarSocket &&
                   program.link.QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady &&
                   host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0;
        },
        timeoutMs);
}

// A folder that no longer takes a file's bytes: a small tmpfs mounted
// on it, with `fill` written into it first, then filled up. Lift() frees
// the space again.
class FullDisk {
public:
    FullDisk(const QString& path, const std::function<void()>& fill) : mPath(path)
    {
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=16k") != 0)
            return;
        mMounted = true;
        fill();
        QFile filler(fillerPath());
        if (filler.open(QIODevice::WriteOnly))
            while (filler.write(QByteArray(512, 'x')) > 0 && filler.flush()) {}
    }
    ~FullDisk()
    {
        if (mMounted)
            ::umount2(QFile::encodeName(mPath).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mMounted; }
    void lift() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return mPath + QStringLiteral("/filler"); }
    QString mPath;
    bool mMounted = false;
};

// What makes the folder refuse writes while it lives.
struct Fault {
    virtual ~Fault() = default;
    // The folder takes writes again.
    virtual void lift() = 0;
};

struct ReadOnlyFault : Fault {
    explicit ReadOnlyFault(const QString& path) : folder(std::make_unique<ReadOnlyFolder>(path)) {}
    void lift() override { folder.reset(); }
    std::unique_ptr<ReadOnlyFolder> folder;
};

struct FullDiskFault : Fault {
    FullDiskFault(const QString& path, const std::function<void()>& fill) : disk(path, fill) {}
    void lift() override { disk.lift(); }
    FullDisk disk;
};

struct Case {
    const char* name;
    // What the message says of the cause.
    const char* cause;
    // The fault on `folder`, whose preferences `write` puts there; null
    // when this machine cannot make it (mounting needs root).
    std::function<std::unique_ptr<Fault>(const QString& folder, const std::function<void()>& write)> make;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class StartOnFailingDisk : public ::testing::TestWithParam<Case> {};

TEST_P(StartOnFailingDisk, StartUpConnectsAndTellsWhyNothingIsStored)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    host.units = {{11, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")}};
    ASSERT_TRUE(QDir().mkpath(home.database()));
    bool written = false;
    const std::unique_ptr<Fault> fault =
        GetParam().make(home.database(), [&] { written = writeHostOnlyPreferences(home.database(), host); });
    if (!fault)
        GTEST_SKIP() << "this machine cannot make the fault (mounting a tmpfs needs root)";
    ASSERT_TRUE(written);
    const QString preferences = home.database() + QStringLiteral("/Preferences");

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.state.preferencesRetry.intervalMs = 100;
    // Whether start-up had ended (the host link started) when each message
    // was told.
    std::vector<bool> toldAfterStartUp;
    services.prompts.onAsk = [&](const ScriptedPrompts::Question&) {
        toldAfterStartUp.push_back(program->link.QuenstarSocket != nullptr);
    };

    EXPECT_NO_THROW(app.Event_Open());
    app.TellStartupMessages();

    // The catalogue was read and the host link started: the program's own
    // link comes up, asks for the units, and the host hears why nothing is
    // stored.
    EXPECT_TRUE(linkCameUp(*program, host, 20000));
    EXPECT_TRUE(waitUntil(
        [&] { return host.LogLines().filter(QStringLiteral("the preferences could not be saved")).size() == 1; },
        10000));
    // The id the link makes for this program on a first start cannot be
    // saved either: one plain line says so and what follows, with no stack
    // (the folder is expected input, not a fault of the program).
    const auto idLines = [&] { return host.LogLines().filter(QStringLiteral("the new UniqueID")); };
    EXPECT_TRUE(waitUntil([&] { return !idLines().isEmpty(); }, 5000))
        << host.LogLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(idLines().size(), 1) << host.LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(idLines()[0].contains(QStringLiteral("the new UniqueID could not be saved in the preferences: ")))
        << idLines()[0].toStdString();
    EXPECT_TRUE(idLines()[0].endsWith(QStringLiteral(
        "; the link goes on with it, and it is saved with the preferences when they change, every minute while "
        "saving fails, and at quit")))
        << idLines()[0].toStdString();
    EXPECT_TRUE(host.LogLines().filter(QStringLiteral("QSSendSysInfo")).isEmpty())
        << host.LogLines().join(QLatin1Char('\n')).toStdString();
    // And so does the person, on screen, once start-up has ended and in a
    // box that does not wait for them, with the cause in plain words.
    const auto told = [&] {
        for (const ScriptedPrompts::Question& question : services.prompts.asked)
            if (question.kind == ScriptedPrompts::Kind::Tell &&
                question.text.startsWith(QStringLiteral("The preferences could not be saved in the database folder")))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(told, 5000));
    ASSERT_EQ(services.prompts.asked.size(), 1u);
    EXPECT_EQ(toldAfterStartUp, std::vector<bool>{true});
    const QString& text = services.prompts.asked[0].text;
    EXPECT_FALSE(text.contains(QStringLiteral("::"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(GetParam().cause))) << text.toStdString();
    EXPECT_TRUE(Globals::PreferencesSaveRetrying(app.state));

    // Once the folder takes writes again, the preferences reach their file
    // without waiting for a change or the quit.
    fault->lift();
    EXPECT_TRUE(waitUntil([&] { return !Globals::PreferencesSaveRetrying(app.state); }, 5000));
    CXML saved;
    saved.loadFromFile(FolderItem(preferences));
    EXPECT_TRUE(saved.GetContainer(QStringLiteral("colors"), 1));

    app.Event_Close();
    program.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StartOnFailingDisk,
    ::testing::Values(Case{"read_only", "\": cannot create \"",
                           [](const QString& folder, const std::function<void()>& write) -> std::unique_ptr<Fault> {
                               write();
                               auto fault = std::make_unique<ReadOnlyFault>(folder);
                               if (!fault->folder->RefusesNewFiles())
                                   return nullptr;
                               return fault;
                           }},
                      Case{"full_disk", ": No space left on device.",
                           [](const QString& folder, const std::function<void()>& write) -> std::unique_ptr<Fault> {
                               auto fault = std::make_unique<FullDiskFault>(folder, write);
                               if (!fault->disk.mounted())
                                   return nullptr;
                               return fault;
                           }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

constexpr int kUnits = 5;
constexpr int kRecords = 30;

// Preferences that lead to `host`, without a colour table as a home may
// have them (the start-up's save of a new table then fails too), and
// kUnits units of kRecords records each, ids 101 on, listed in the
// catalogue.
bool writeHomeOfUnits(const QString& database, const FakeHost& host)
{
    CXML preferences;
    preferences.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
    preferences.SetIntegervalue(QStringLiteral("QSPort"), host.Port());
    preferences.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
    if (!preferences.SaveToFile(FolderItem(database + QStringLiteral("/Preferences"))))
        return false;
    IndexSupport maker;
    useEmptyDatabaseIn(maker, database);
    for (int i = 1; i <= kUnits; ++i) {
        const std::vector<storetest::Record> records = storetest::ascending(kRecords, 3.0e9 + i, 60);
        const QString stem = database + QLatin1Char('/');
        storetest::writeAll(stem + cDatabase::DataFileName(100 + i), storetest::encodeRecords(records));
        storetest::writeAll(stem + cDatabase::IndexFileName(100 + i),
                            storetest::encodeIndex(storetest::indexFor(records)));
        maker.MakeNewDatabaseWithName(QStringLiteral("Unit %1").arg(i), 100 + i);
    }
    maker.FlushPendingSaves();
    return QFile::exists(database + QLatin1Char('/') + UnitCatalogueFormat::kCatalogueFileName);
}

QList<FakeHost::Unit> unitsOfTheHome()
{
    QList<FakeHost::Unit> units;
    for (int i = 1; i <= kUnits; ++i)
        units.push_back(
            {double(100 + i), QStringLiteral("Unit %1").arg(i), double(i), QStringLiteral("5/6/2024 10:00:00")});
    return units;
}

// The reply to the host's query `keys` about unit `id`, or null.
std::shared_ptr<cTargetCommand> askHost(FakeHost& host, double id,
                                        std::initializer_list<std::pair<const char*, const char*>> keys)
{
    auto request = std::make_shared<CXML>();
    for (const auto& [key, value] : keys)
        request->SetStringValue(QLatin1String(key), QLatin1String(value));
    const quint32 packet = host.SendQuery(id, request);
    std::shared_ptr<cTargetCommand> reply;
    waitUntil(
        [&] {
            for (const auto& p : host.received)
                if (p->Command == QStringLiteral("QSRq") && p->PacketID == packet)
                    reply = p;
            return reply != nullptr;
        },
        5000);
    return reply;
}

// A home of five units of 30 records each whose database folder went
// read-only: the units are opened for reading, start-up goes on and the
// host is connected at once; the units are listed with their records and
// the host's questions about them are answered; the values that arrive are
// refused and told once for the home; once the folder can be written the
// units record again, and the quit writes a start-up cache that holds them.
TEST(StartOnReadOnlyUnits, TheUnitsAreReadTheHostIsServedAndTheyRecordOnceTheFolderIsWritable)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    host.units = unitsOfTheHome();
    ASSERT_TRUE(QDir().mkpath(home.database()));
    const QString database = home.database();
    const auto unitFile = [&](const QString& name) { return database + QLatin1Char('/') + name; };
    bool written = false;
    ReadOnlyVolume volume(database, [&] { written = writeHomeOfUnits(database, host); });
    if (!volume.readOnly())
        GTEST_SKIP() << "this machine cannot mount a read-only tmpfs (mounting needs root)";
    ASSERT_TRUE(written);

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.state.preferencesRetry.intervalMs = 100;
    program->catalogue.gSaveRetryPeriodMs = 200;
    QElapsedTimer started;
    started.start();
    EXPECT_NO_THROW(app.Event_Open());
    app.TellStartupMessages();
    EXPECT_TRUE(linkCameUp(*program, host, 5000));
    std::cout << "connected to the host " << started.elapsed() << " ms after the start" << std::endl;

    // Every unit with its records, in the catalogue and in the unit list.
    ASSERT_EQ(program->catalogue.GetDatabaseCount(), kUnits);
    program->bar.ShowDatabaseListWindow();
    UnitListWindow* list = UnitListWindow::gDatabaseListWindow(program->bar);
    ASSERT_TRUE(list);
    for (int i = 1; i <= kUnits; ++i) {
        const IndexSupport::UnitRef unit = program->catalogue.GetDatabaseByID(100 + i);
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->RecordCount, quint32(kRecords)) << i;
        ASSERT_TRUE(unit->LastRecordDate);
        EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), 3.0e9 + i + 60 * (kRecords - 1));
        const int row = list->UnitListbox()->rowWithTag(0, double(100 + i));
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->UnitListbox()->cell(row, 1), QString::number(kRecords));
    }
    // The host's questions about their history are answered.
    const auto recent = askHost(host, 103, {{"recent", "40"}});
    ASSERT_TRUE(recent);
    cVemoQuery result;
    result.LoadFromMemoryBlock(*recent->TheData);
    EXPECT_EQ(result.dateCache.size(), size_t(kRecords));
    const auto info = askHost(host, 104, {{"type", "info"}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->keyedData->GetIntegerValue(QStringLiteral("count"), -1), kRecords);

    // The values of the host's unit list were refused, told once for the
    // whole home, and no file changed.
    const auto refusals = [&] {
        return host.LogLines().filter(QStringLiteral("the database folder cannot be written (")).size();
    };
    EXPECT_TRUE(waitUntil([&] { return refusals() > 0; }, 5000))
        << host.LogLines().join(QLatin1Char('\n')).toStdString();
    host.SendUnitList(host.units);
    spinEventLoop(300);
    EXPECT_EQ(refusals(), 1) << host.LogLines().join(QLatin1Char('\n')).toStdString();
    for (int i = 1; i <= kUnits; ++i)
        EXPECT_EQ(QFileInfo(unitFile(cDatabase::DataFileName(100 + i))).size(), kRecords * 16) << i;
    // Each message of the start-up on screen can be read: one box.
    EXPECT_EQ(services.prompts.asked.size(), 1u);

    // The folder takes writes again: the units record again, which is told.
    ASSERT_TRUE(volume.lift());
    EXPECT_TRUE(waitUntil([&] { return !host.LogLines().filter(QStringLiteral("record again")).isEmpty(); }, 5000))
        << host.LogLines().join(QLatin1Char('\n')).toStdString();
    for (FakeHost::Unit& unit : host.units)
        unit.lastActivity = QStringLiteral("5/6/2024 10:05:00");
    host.SendUnitList(host.units);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (int i = 1; i <= kUnits; ++i)
                if (program->catalogue.GetDatabaseByID(100 + i)->RecordCount != quint32(kRecords + 1))
                    return false;
            return true;
        },
        5000));
    for (int i = 1; i <= kUnits; ++i)
        EXPECT_EQ(QFileInfo(unitFile(cDatabase::DataFileName(100 + i))).size(), (kRecords + 1) * 16) << i;

    app.Event_Close();
    program.reset();

    // The next start reads what the quit wrote: every unit with its records.
    IndexSupport next;
    useEmptyDatabaseIn(next, database);
    LogCapture log;
    next.LoadDatabase();
    EXPECT_TRUE(log.containsPart(QStringLiteral("valid startup cache file found")));
    ASSERT_EQ(next.GetDatabaseCount(), kUnits);
    for (int i = 1; i <= kUnits; ++i) {
        const IndexSupport::UnitRef unit = next.GetDatabaseByID(100 + i);
        next.CheckRestoredUnit(*unit);
        EXPECT_EQ(unit->RecordCount, quint32(kRecords + 1)) << i;
    }
    EXPECT_FALSE(log.containsPart(QStringLiteral("its startup cache entry is dropped")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

// Start-up's messages in the program's own boxes: a legacy folder that
// could not be moved into a data folder that cannot be written, then the
// preferences that could not be saved there. Both are read in one box,
// which the person closes with Return.
TEST(StartOnReadOnlyUnits, StartUpsMessagesAreReadInOneBox)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    const QString legacy = home.path() + QStringLiteral("/config/") + App::kLegacyFolderName;
    ASSERT_TRUE(QDir().mkpath(legacy));
    storetest::writeAll(legacy + QStringLiteral("/Preferences"), QByteArray("kept"));
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/data")));
    ReadOnlyVolume volume(home.path() + QStringLiteral("/data"), [] {});
    if (!volume.readOnly())
        GTEST_SKIP() << "this machine cannot mount a read-only tmpfs (mounting needs root)";

    FakeClock clock;
    FakeModifierKeys keys;
    FakeFileLayer files;
    ui::QtPrompts prompts;
    Services services{clock, keys, files, prompts};
    auto program = CompositionRoot::InstallSubsystems(services);
    EXPECT_NO_THROW(program->app->Event_Open());
    program->app->TellStartupMessages();
    const auto boxes = [] {
        std::vector<QMessageBox*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                shown.push_back(box);
        return shown;
    };
    ASSERT_EQ(boxes().size(), 1u);
    QMessageBox* box = boxes().front();
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("there was an error moving the old database")))
        << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QStringLiteral("\n\nThe preferences could not be saved in the database folder")))
        << box->text().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    if (!testsupport::samplesFolder().isEmpty())
        box->grab().save(QDir(testsupport::samplesFolder()).filePath(QStringLiteral("startup_messages.png")));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return boxes().empty(); }, 2000));

    program->app->Event_Close();
    program.reset();
}

// A home of five units, one of which cannot be loaded (its data file's
// name is taken by a folder, as a file of another owner or a disk error
// would refuse it): the others are stored from each of the host's unit
// lists and the link becomes ready; the unit that cannot be loaded is told
// once, not at each list, and once its file is back it loads and records.
TEST(StartWithAUnitThatCannotLoad, TheOthersAreStoredTheLinkIsReadyAndItIsToldOnce)
{
    // The unit's data file cannot be opened; or it can, and its index
    // cannot (the load has opened the data file when it fails, and must not
    // keep it).
    for (const bool indexBroken : {false, true}) {
        SCOPED_TRACE(indexBroken ? "its index cannot be opened" : "its data file cannot be opened");
        TemporaryHome home;
        ASSERT_TRUE(home.valid());
        FakeHost host;
        host.units = unitsOfTheHome();
        const QString database = home.database();
        ASSERT_TRUE(QDir().mkpath(database));
        ASSERT_TRUE(writeHomeOfUnits(database, host));
        const QString broken =
            database + QLatin1Char('/') + (indexBroken ? cDatabase::IndexFileName(102) : cDatabase::DataFileName(102));
        const QByteArray records = storetest::readAll(broken);
        ASSERT_TRUE(QFile::remove(broken));
        ASSERT_TRUE(QDir().mkpath(broken));

        FakeServices services;
        auto program = CompositionRoot::InstallSubsystems(services.services);
        App& app = *program->app;
        program->catalogue.gSaveRetryPeriodMs = 200;
        EXPECT_NO_THROW(app.Event_Open());
        app.TellStartupMessages();
        EXPECT_TRUE(linkCameUp(*program, host, 5000));
        const auto logged = [&](const char* part) { return host.LogLines().filter(QLatin1String(part)).size(); };
        const auto everyOtherUnitHolds = [&](quint32 count) {
            for (int i = 1; i <= kUnits; ++i)
                if (i != 2 && program->catalogue.GetDatabaseByID(100 + i)->RecordCount != count)
                    return false;
            return true;
        };
        const auto all = [&] { return host.LogLines().join(QLatin1Char('\n')).toStdString(); };
        // The list the host answered with, then two more: the retry period
        // passes between them.
        EXPECT_TRUE(waitUntil([&] { return program->link.ConnectionReady && everyOtherUnitHolds(kRecords + 1); }, 5000))
            << all();
        for (const char* activity : {"5/6/2024 10:05:00", "5/6/2024 10:10:00"}) {
            spinEventLoop(300);
            for (FakeHost::Unit& unit : host.units)
                unit.lastActivity = QLatin1String(activity);
            host.SendUnitList(host.units);
        }
        EXPECT_TRUE(waitUntil([&] { return everyOtherUnitHolds(kRecords + 3); }, 5000)) << all();
        EXPECT_TRUE(waitUntil([&] { return logged("Ready...") == 1; }, 5000)) << all();
        EXPECT_EQ(logged("error loading unit database: Unit 2"), 1) << all();
        EXPECT_EQ(logged("HandleIncomingCommand"), 0) << all();
        EXPECT_FALSE(program->catalogue.GetDatabaseByID(102)->Ready);
        EXPECT_FALSE(program->catalogue.GetDatabaseByID(102)->DataStream) << "its data file is held open";

        // Its file is back: the next value loads it, which is told, and is stored.
        ASSERT_TRUE(QDir().rmdir(broken));
        storetest::writeAll(broken, records);
        spinEventLoop(300);
        for (FakeHost::Unit& unit : host.units)
            unit.lastActivity = QStringLiteral("5/6/2024 10:15:00");
        host.SendUnitList(host.units);
        const IndexSupport::UnitRef unit = program->catalogue.GetDatabaseByID(102);
        EXPECT_TRUE(waitUntil([&] { return unit->RecordCount == quint32(kRecords + 1); }, 5000)) << all();
        EXPECT_EQ(logged("Unit 2: the unit loads again, and its values are stored again"), 1) << all();

        app.Event_Close();
        program.reset();
    }
}

#ifdef VEMO_PROGRAM
// The program itself on a read-only volume holding a home of units: it
// connects within 5 s and tells why the values it is sent are not stored.
TEST(StartOnReadOnlyUnits, TheProgramConnectsAtOnce)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    FakeHost host;
    host.units = unitsOfTheHome();
    for (const char* sub : {"config", "data/Vemo", "run"})
        ASSERT_TRUE(QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(sub)));
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString database = home.path() + QStringLiteral("/data/Vemo");
    bool written = false;
    ReadOnlyVolume volume(database, [&] { written = writeHomeOfUnits(database, host); });
    if (!volume.readOnly())
        GTEST_SKIP() << "this machine cannot mount a read-only tmpfs (mounting needs root)";
    ASSERT_TRUE(written);

    QProcess child;
    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(programkill::LaunchProgram(child, QStringLiteral(VEMO_PROGRAM), home.path(), true));
    EXPECT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 5000));
    std::cout << "the program asked for the host's units " << started.elapsed() << " ms after it was started"
              << std::endl;
    EXPECT_TRUE(waitUntil(
        [&] { return !host.LogLines().filter(QStringLiteral("the database folder cannot be written (")).isEmpty(); },
        10000))
        << host.LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.LogLines().filter(QStringLiteral("5 of the 5 units were opened for reading only")).size(), 1);
    child.terminate();
    EXPECT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
    }
}

// The program itself on a read-only volume: it connects, the host hears why
// nothing is stored, and its message, which no one answers, stays on screen
// holding nothing up: a quit signal (on the offscreen platform) or the end
// of the display (on an X display) still ends it in order.
TEST(StartOnReadOnlyVolume, TheProgramConnectsAndSaysWhy)
{
    for (const bool onADisplay : {false, true}) {
        SCOPED_TRACE(onADisplay ? "the display ends" : "a quit signal, offscreen");
        std::unique_ptr<VirtualDisplay> display;
        if (onADisplay) {
            display = std::make_unique<VirtualDisplay>();
            if (display->Name().isEmpty())
                continue;
        }
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        FakeHost host;
        for (const char* sub : {"config", "data/Vemo", "run"})
            ASSERT_TRUE(QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(sub)));
        QFile::setPermissions(home.path() + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString database = home.path() + QStringLiteral("/data/Vemo");
        const QByteArray mountPoint = QFile::encodeName(database);
        // Read-only for the program too, which runs as whoever runs the test.
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "this machine cannot mount a tmpfs (mounting needs root)";
        struct Unmount {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{mountPoint};
        ASSERT_TRUE(writeHostOnlyPreferences(database, host));
        ASSERT_EQ(::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

        QProcess child;
        ASSERT_TRUE(programkill::LaunchProgram(child, QStringLiteral(VEMO_PROGRAM), home.path(), true,
                                               [&](QProcessEnvironment& env) {
                                                   if (!display)
                                                       return;
                                                   env.remove(QStringLiteral("QT_QPA_PLATFORM"));
                                                   env.remove(QStringLiteral("WAYLAND_DISPLAY"));
                                                   env.insert(QStringLiteral("DISPLAY"), display->Name());
                                               }));
        EXPECT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 30000));
        EXPECT_TRUE(waitUntil(
            [&] { return !host.LogLines().filter(QStringLiteral("the preferences could not be saved")).isEmpty(); },
            10000));
        if (display) {
            // As in the other tests of a display's end: the link settles first.
            testsupport::spinEventLoop(500);
            display->End();
        } else {
            child.terminate();
        }
        EXPECT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        if (display) {
            EXPECT_TRUE(
                waitUntil([&] { return !host.LogLines().filter(QStringLiteral("Shutting Down...")).isEmpty(); }, 10000))
                << host.LogLines().join(QLatin1Char('\n')).toStdString();
        }
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    }
}
#endif

}  // namespace
