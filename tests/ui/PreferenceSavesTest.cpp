// Every way a change reaches the preferences file: an editor's change, the
// link's new id, the Debug menu's switch, a graph deleted or duplicated.
// Each save lands, waits for the retry, or says it did not; none looks
// saved when nothing was written.

#include "core/Preferences.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/MenuBar1.h"

#include <QFile>

#include <functional>
#include <optional>

using namespace graphtest;
using namespace testsupport;

namespace {

class PreferenceSaveCallers;

// One way of changing the preferences and saving them, the `n`th time
// (1, 2). The caller's answer, where it gives one.
struct PreferenceSaveCaller {
    const char* name;
    std::function<std::optional<bool>(PreferenceSaveCallers&, int n)> change;
};

class PreferenceSaveCallers : public GraphTest, public ::testing::WithParamInterface<PreferenceSaveCaller> {
public:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        AppMenuCommands::Install(bar, catalogue, prompts);
        state().preferencesRetry.intervalMs = 20;
        first = addGraph(QStringLiteral("Kitchen"), 5);
        second = addGraph(QStringLiteral("Hall"), 6);
        Globals::SavePreferences(state());
        log.clear();
    }
    void TearDown() override
    {
        Globals::StopPreferencesSaveRetry(state());
        GraphTest::TearDown();
    }

    ProgramState& state() { return graphModel.state; }
    GraphRef graphNumber(int n) const { return n == 1 ? first : second; }

    MenuBar1 bar;

protected:
    // Runs the caller; what escapes it is caught, as the event loop's last
    // catch would, and counts as a failure of the test.
    std::optional<bool> run(int n)
    {
        try {
            return GetParam().change(*this, n);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "escaped the caller: " << error.what();
            return std::nullopt;
        }
    }
    QByteArray fileBytes()
    {
        QFile f(state().PrefFolder.NativePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Whether the file holds what the preferences hold in memory.
    bool fileHoldsTheDocument()
    {
        CXML reread;
        return reread.loadFromFile(state().PrefFolder) == CXMLLoadResult::Read &&
               reread.SaveToString() == state().PrefRoot->SaveToString();
    }
    QString logText() const { return log.messages().join(QLatin1Char('\n')); }

    ScriptedPrompts prompts;
    GraphRef first;
    GraphRef second;
};

void PrintTo(const PreferenceSaveCaller& caller, std::ostream* out)
{
    *out << caller.name;
}

const PreferenceSaveCaller kPreferenceSaveCallers[] = {
    {"an_editor_change",
     [](PreferenceSaveCallers& t, int n) -> std::optional<bool> {
         t.graphNumber(n)->MyXML->SetStringValue(QStringLiteral("title"), QStringLiteral("edited %1").arg(n));
         ui::SaveEditorChange(t.state());
         return std::nullopt;
     }},
    {"the_new_unique_id",
     [](PreferenceSaveCallers& t, int n) -> std::optional<bool> {
         t.state().PrefRoot->SetDoubleValue(QStringLiteral("UniqueID"), 1000 + n);
         return Globals::SaveChangedPreferences(t.state(), QStringLiteral("the new UniqueID"),
                                                QStringLiteral("the link goes on with it"));
     }},
    {"the_semaphore_switch",
     [](PreferenceSaveCallers& t, int) -> std::optional<bool> {
         t.bar.dispatch(QStringLiteral("MainThreadSemaphoreMenuitem"));
         return std::nullopt;
     }},
    {"a_graph_deleted",
     [](PreferenceSaveCallers& t, int n) -> std::optional<bool> {
         t.graphNumber(n)->Delete();
         return std::nullopt;
     }},
    {"a_graph_duplicated",
     [](PreferenceSaveCallers& t, int n) -> std::optional<bool> {
         t.graphNumber(n)->Duplicate();
         return std::nullopt;
     }},
};

}  // namespace

// An unreadable preferences file that could not be kept aside is the only
// copy of the user's graphs: nothing is written over it, no caller is told
// that its change was saved, and the log says so once, not at every save.
TEST_P(PreferenceSaveCallers, ABlockedSaveIsNotSavedAndIsToldOnce)
{
    {
        QFile f(state().PrefFolder.NativePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("damaged preferences");
    }
    state().preferencesSavesBlocked = true;
    for (int n = 1; n <= 2; ++n) {
        if (const std::optional<bool> answer = run(n)) {
            EXPECT_FALSE(*answer) << "told it was saved, " << n;
        }
    }
    EXPECT_EQ(fileBytes(), QByteArray("damaged preferences"));
    EXPECT_EQ(log.countPart(QStringLiteral("the unreadable preferences file could not be kept aside")), 1)
        << logText().toStdString();
    // The retry could never succeed: saves stay blocked until a restart.
    EXPECT_FALSE(Globals::PreferencesSaveRetrying(state()));
}

// A folder that refuses the save (read-only, full) fails it: the failure is
// told once for the episode, and the change reaches the file as soon as the
// folder takes writes again, with no further change.
TEST_P(PreferenceSaveCallers, AFailedSaveIsToldOnceAndSavedByTheRetry)
{
    {
        ReadOnlyFolder readOnly(dir.path());
        ASSERT_TRUE(readOnly.RefusesNewFiles());
        for (int n = 1; n <= 2; ++n) {
            if (const std::optional<bool> answer = run(n)) {
                EXPECT_FALSE(*answer) << n;
            }
        }
        EXPECT_TRUE(Globals::PreferencesSaveRetrying(state()));
        spinEventLoop(100);
        EXPECT_EQ(log.countPart(QStringLiteral(" could not be saved in the preferences: ")), 1) << logText().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return !Globals::PreferencesSaveRetrying(state()); }, 5000));
    EXPECT_TRUE(fileHoldsTheDocument());
    EXPECT_EQ(log.countPart(QStringLiteral("the preferences were saved")), 1) << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Callers, PreferenceSaveCallers, ::testing::ValuesIn(kPreferenceSaveCallers),
                         [](const ::testing::TestParamInfo<PreferenceSaveCaller>& info) {
                             return std::string(info.param.name);
                         });
