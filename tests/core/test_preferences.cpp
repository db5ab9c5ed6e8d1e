// Saving the preferences and the colour table.

#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QByteArray readAll(const FolderItem& file)
{
    QFile f(file.NativePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_state.PrefFolder = FolderItem(m_dir.path()).Child(QStringLiteral("Preferences"));
        m_state.PrefRoot = std::make_shared<CXML>();
    }
    QTemporaryDir m_dir;
    LogCapture m_log;
    ProgramState m_state;
};

}  // namespace

TEST_F(PreferencesFile, MakeColorsCreatesTheSixDefaultsAndSavesOnce)
{
    Globals::MakeColors(m_state);
    ASSERT_TRUE(m_state.gColorXML);
    EXPECT_EQ(m_state.PrefRoot->GetContainerCount(QStringLiteral("colors")), 1);
    EXPECT_EQ(m_state.gColorXML, m_state.PrefRoot->GetContainer(QStringLiteral("colors"), 1));
    const CXML::Color expected[] = {0x3333FF, 0xFF3333, 0x33FF33, 0xFFFF33, 0xFF33FF, 0x33FFFF};
    EXPECT_EQ(m_state.gColorXML->GetKeyCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m_state.gColorXML->GetKeyByIndex(i), QString::number(i + 1));
        EXPECT_EQ(m_state.gColorXML->GetColorValue(QString::number(i + 1)), expected[i]) << i;
    }

    // What was saved is what is in memory.
    CXML reread;
    ASSERT_EQ(reread.loadFromFile(m_state.PrefFolder), CXMLLoadResult::Read);
    EXPECT_EQ(reread.SaveToString(), m_state.PrefRoot->SaveToString());
}

TEST_F(PreferencesFile, MakeColorsWithATableChangesNothingAndDoesNotSave)
{
    auto colors = std::make_shared<CXML>();
    colors->Name = QStringLiteral("colors");
    colors->SetColorValue(QStringLiteral("1"), 0x102030);
    m_state.PrefRoot->InsertContainer(colors);

    Globals::MakeColors(m_state);
    EXPECT_EQ(m_state.gColorXML, colors);
    EXPECT_EQ(colors->GetKeyCount(), 1);
    EXPECT_FALSE(m_state.PrefFolder.Exists());
}

TEST_F(PreferencesFile, SavingTwiceWritesTheSameBytes)
{
    m_state.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("10.0.0.2"));
    Globals::SavePreferences(m_state);
    const QByteArray first = readAll(m_state.PrefFolder);
    Globals::SavePreferences(m_state);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(readAll(m_state.PrefFolder), first);
    // The replacement leaves no temporary file beside it.
    EXPECT_EQ(FolderItem(m_dir.path()).Children().size(), 1);
}

// A change saved once the folder takes writes again is the save the retry
// waited for: the retry ends there instead of writing the file once more.
TEST_F(PreferencesFile, ASaveAfterAChangeEndsTheRetry)
{
    {
        ReadOnlyFolder readOnly(m_dir.path());
        ASSERT_TRUE(readOnly.RefusesNewFiles());
        EXPECT_THROW(Globals::MakeColors(m_state), std::exception);
    }
    ASSERT_TRUE(Globals::PreferencesSaveRetrying(m_state));
    Globals::SavePreferences(m_state);
    EXPECT_FALSE(Globals::PreferencesSaveRetrying(m_state));
    EXPECT_EQ(m_log.countPart(QStringLiteral("the preferences were saved")), 1);
}

TEST_F(PreferencesFile, NoDocumentIsANilObjectError)
{
    m_state.PrefRoot.reset();
    EXPECT_THROW(Globals::SavePreferences(m_state), NilObjectException);
    EXPECT_THROW(Globals::MakeColors(m_state), NilObjectException);
}

TEST_F(PreferencesFile, BlockedSavesLeaveAnUnreadableFileAlone)
{
    // An unreadable preferences file that could not be kept aside is the
    // only copy of the user's graphs: neither a save nor a new colour table
    // may replace it.
    {
        QFile f(m_state.PrefFolder.NativePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("damaged preferences");
    }
    m_state.preferencesSavesBlocked = true;
    Globals::MakeColors(m_state);
    EXPECT_THROW(Globals::SavePreferences(m_state), Globals::PreferencesSavesBlocked);
    m_state.preferencesSavesBlocked = false;
    EXPECT_EQ(readAll(m_state.PrefFolder), QByteArray("damaged preferences"));
    EXPECT_TRUE(m_log.contains(
        QStringLiteral("preferences not saved: the unreadable preferences file could not be kept aside")));
}

// A new colour table that cannot be saved (a read-only or full disk) does
// not end start-up: the failure is told once, and the save is tried again
// until the folder takes it, with nothing else changing.
TEST_F(PreferencesFile, AColourTableThatCannotBeSavedIsSavedOnceTheFolderTakesWrites)
{
    m_state.preferencesRetry.intervalMs = 20;
    {
        ReadOnlyFolder readOnly(m_dir.path());
        ASSERT_TRUE(readOnly.RefusesNewFiles());
        EXPECT_THROW(Globals::MakeColors(m_state), std::exception);
        EXPECT_TRUE(m_state.gColorXML);
        EXPECT_TRUE(Globals::PreferencesSaveRetrying(m_state));
        // Retries that fail as well say nothing more.
        spinEventLoop(100);
    }
    EXPECT_EQ(m_log.countPart(QStringLiteral("the preferences could not be saved: ")), 1);
    EXPECT_TRUE(waitUntil([&] { return !Globals::PreferencesSaveRetrying(m_state); }, 5000));

    CXML reread;
    ASSERT_EQ(reread.loadFromFile(m_state.PrefFolder), CXMLLoadResult::Read);
    EXPECT_TRUE(reread.GetContainer(QStringLiteral("colors"), 1));
    // Saved once: the retry has stopped.
    spinEventLoop(100);
    EXPECT_EQ(m_log.countPart(QStringLiteral("the preferences were saved")), 1);
    EXPECT_EQ(FolderItem(m_dir.path()).Children().size(), 1);
}
