// A first start on a database folder that cannot be written, read-only or on
// a full disk: the failed save of the new preferences does not end start-up.
// The program reads the catalogue and connects to the host, the host's log
// and a message on screen say why nothing is stored, and the preferences are
// saved once the folder can be written again.

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "core/CXML.h"
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sys/mount.h>

namespace {

using namespace testsupport;

// A folder that no longer takes a file's bytes: a tmpfs of one page mounted
// on it, filled. Lift() frees the space again.
class FullDisk {
public:
    explicit FullDisk(const QString& path) : mPath(path)
    {
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=4k") != 0)
            return;
        mMounted = true;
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

// What makes the folder refuse writes, while it lives; null when this
// machine cannot make it (mounting needs root).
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
    explicit FullDiskFault(const QString& path) : disk(path) {}
    void lift() override { disk.lift(); }
    FullDisk disk;
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<Fault>(const QString& folder)> make;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class StartOnFailingDisk : public ::testing::TestWithParam<Case> {};

TEST_P(StartOnFailingDisk, FirstStartConnectsAndTellsWhyNothingIsStored)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    // A first start has no preferences: the host is looked for at the
    // default address and port.
    FakeHost host(FakeHost::Handshake::Ready, 52301);
    if (!host.Listening())
        GTEST_SKIP() << "the default port 52301 is taken on this machine";
    host.units = {{11, QStringLiteral("Hall"), 1.0, QStringLiteral("5/6/2024 10:00:00")}};
    ASSERT_TRUE(QDir().mkpath(home.database()));
    const std::unique_ptr<Fault> fault = GetParam().make(home.database());
    if (!fault)
        GTEST_SKIP() << "this machine cannot make the fault (mounting a tmpfs needs root)";
    const QString preferences = home.database() + QStringLiteral("/Preferences");

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.preferencesRetryMs = 100;

    EXPECT_NO_THROW(app.Event_Open());

    // The catalogue was read and the host link started: the host is asked
    // for its units, and hears why nothing is stored.
    EXPECT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 20000));
    EXPECT_TRUE(waitUntil(
        [&] { return host.LogLines().filter(QStringLiteral("the preferences could not be saved")).size() == 1; },
        10000));
    // And so does the person, on screen.
    const auto told = [&] {
        for (const ScriptedPrompts::Question& question : services.prompts.asked)
            if (question.kind == ScriptedPrompts::Kind::Message &&
                question.text.startsWith(QStringLiteral("The preferences could not be saved in the database folder")))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(told, 5000));
    EXPECT_FALSE(QFile::exists(preferences));
    EXPECT_TRUE(app.PreferencesSaveRetrying());

    // Once the folder takes writes again, the preferences reach their file
    // without waiting for a change or the quit.
    fault->lift();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(preferences); }, 5000));
    EXPECT_FALSE(app.PreferencesSaveRetrying());
    CXML written;
    written.loadFromFile(FolderItem(preferences));
    EXPECT_TRUE(written.GetContainer(QStringLiteral("colors"), 1));

    app.Event_Close();
    program.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StartOnFailingDisk,
    ::testing::Values(Case{"read_only",
                           [](const QString& folder) -> std::unique_ptr<Fault> {
                               auto fault = std::make_unique<ReadOnlyFault>(folder);
                               if (!fault->folder->RefusesNewFiles())
                                   return nullptr;
                               return fault;
                           }},
                      Case{"full_disk",
                           [](const QString& folder) -> std::unique_ptr<Fault> {
                               auto fault = std::make_unique<FullDiskFault>(folder);
                               if (!fault->disk.mounted())
                                   return nullptr;
                               return fault;
                           }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
