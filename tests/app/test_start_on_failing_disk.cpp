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
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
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
    EXPECT_TRUE(waitUntil(
        [&] {
            return program->link.QuenstarSocket &&
                   program->link.QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady &&
                   host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0;
        },
        20000));
    EXPECT_TRUE(waitUntil(
        [&] { return host.LogLines().filter(QStringLiteral("the preferences could not be saved")).size() == 1; },
        10000));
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

#ifdef VEMO_PROGRAM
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
