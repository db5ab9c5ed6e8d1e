// The database location file's text: the escaped form it is written in,
// and the reading of both that form and the plain paths that earlier builds
// wrote, alone and through start-up's search for the database folder.

#include "core/DatabaseLocationFormat.h"
#include "tests/core/AppTestFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

using namespace DatabaseLocationFormat;

// Stands in for the disk check that FolderPath makes through its second argument. With nothing
// there, a text that reads both ways is taken as the escaped form.
bool nothingExists(const QString&)
{
    return false;
}

TEST(DatabaseLocationFormatTest, EveryPathRoundTripsThroughTheEscapedForm)
{
    const QString paths[] = {
        QStringLiteral("/Users/ann/Vemo"),
        QStringLiteral("/Volumes/My Disk/Vemo"),
        QStringLiteral("/data/it's \"quoted\"/Vemo"),
        QStringLiteral("/data/back\\slash\\/ends in one\\"),
        QStringLiteral("/data/\\ already looks escaped"),
        QStringLiteral("/data/caf\u00e9 \u65e5\u672c \U0001F600/Vemo"),
        QStringLiteral("/data/$HOME `cmd` *?[a]{b} ~x #y !z &;|<>()=^"),
        QStringLiteral("/data/tab\there/line\nbreak"),
        QStringLiteral("/data/ends in a line break\n"),
        QStringLiteral("/data/ends in a space "),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QString text = Encode(path);
        // Nothing special stands bare: a shell reads it back as one word.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Steps through the text in units: a backslash together with the character after it,
            // or one bare character. Skipping the second half of a pair matters for an escaped
            // backslash, which would otherwise be taken for the start of another pair.
            if (text[i] == QLatin1Char('\\')) {
                ASSERT_LT(i + 1, text.size());
                // Only characters that need it may be escaped. Reading relies on this: a backslash
                // before an ordinary character shows that a text is a plain path.
                EXPECT_TRUE(NeedsEscape(text[i + 1]));
                ++i;
            } else {
                EXPECT_FALSE(NeedsEscape(text[i])) << i;
            }
        }
        EXPECT_EQ(Decode(text), path);
        EXPECT_EQ(FolderPath(text, nothingExists), path);
        // A line break an editor added after the text is not part of it.
        EXPECT_EQ(FolderPath(text + QStringLiteral("\r\n"), nothingExists), path);
    }
    EXPECT_EQ(Encode(QStringLiteral("/Volumes/My Disk/it's")), QStringLiteral("/Volumes/My\\ Disk/it\\'s"));
    EXPECT_EQ(Encode(QStringLiteral("/a\\b")), QStringLiteral("/a\\\\b"));
    // Characters outside ASCII are written as they are, with no backslash.
    EXPECT_EQ(Encode(QStringLiteral("/caf\u00e9")), QStringLiteral("/caf\u00e9"));
}

TEST(DatabaseLocationFormatTest, PlainPathsOfEarlierBuildsAreReadAsTheyAre)
{
    // The paths in existing are the whole disk as far as FolderPath can tell, so each case
    // controls which reading is found.
    struct Case {
        const char* what;
        QString text;
        QStringList existing;  // paths that exist
        QString folder;
    };
    const Case cases[] = {
        {"no special character: both forms agree",
         QStringLiteral("/Users/ann/Vemo"),
         {},
         QStringLiteral("/Users/ann/Vemo")},
        {"a bare space", QStringLiteral("/Volumes/My Disk/Vemo"), {}, QStringLiteral("/Volumes/My Disk/Vemo")},
        {"a bare quote", QStringLiteral("/data/it's"), {}, QStringLiteral("/data/it's")},
        {"a backslash before an ordinary character",
         QStringLiteral("/data/back\\slash"),
         {},
         QStringLiteral("/data/back\\slash")},
        {"a backslash at the end", QStringLiteral("/data/ends\\"), {}, QStringLiteral("/data/ends\\")},
        {"a backslash and a bare space", QStringLiteral("/data/a\\ b c"), {}, QStringLiteral("/data/a\\ b c")},
        {"a plain path with a line break added",
         QStringLiteral("/Volumes/My Disk/Vemo\n"),
         {},
         QStringLiteral("/Volumes/My Disk/Vemo")},
        // Reads both ways: whichever folder is there.
        {"both readings, only the plain one exists",
         QStringLiteral("/data/a\\ b"),
         {QStringLiteral("/data/a\\ b")},
         QStringLiteral("/data/a\\ b")},
        {"both readings, only the escaped one exists",
         QStringLiteral("/data/a\\ b"),
         {QStringLiteral("/data/a b")},
         QStringLiteral("/data/a b")},
        {"both readings, both exist",
         QStringLiteral("/data/a\\ b"),
         {QStringLiteral("/data/a b"), QStringLiteral("/data/a\\ b")},
         QStringLiteral("/data/a b")},
        {"both readings, neither exists yet", QStringLiteral("/data/a\\ b"), {}, QStringLiteral("/data/a b")},
        {"empty", QString(), {}, QString()},
        {"only a line break", QStringLiteral("\n"), {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList existing = c.existing;
        // Paths are compared as exact strings, so the case passes only if FolderPath asks about
        // the fully decoded or the untouched text.
        EXPECT_EQ(FolderPath(c.text, [&](const QString& path) { return existing.contains(path); }), c.folder);
    }
}

using DatabaseLocationStartupTest = AppFixture;

// Start-up finds the folder from a file in either form, and keeps the
// escaped form as the location path the preferences window shows.
TEST_F(DatabaseLocationStartupTest, StartUpOpensTheFolderTheFileNames)
{
    struct Case {
        const char* what;
        QString folderName;
        bool escaped;  // the file as this build writes it, else as earlier builds did
        QString lineEnd;
    };
    const Case cases[] = {
        {"escaped, spaces and quotes", QStringLiteral("My \"Home\" Data's"), true, {}},
        {"escaped, backslashes and non-ASCII", QStringLiteral("back\\slash caf\u00e9 \u65e5\u672c"), true, {}},
        {"escaped, with a line break added", QStringLiteral("with space"), true, QStringLiteral("\n")},
        {"plain, spaces and quotes", QStringLiteral("My \"Home\" Data's"), false, {}},
        {"plain, a backslash before an ordinary character", QStringLiteral("back\\slash"), false, {}},
        {"plain, a backslash before a space", QStringLiteral("looks\\ escaped"), false, QStringLiteral("\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The special characters sit in a middle part of the path, with an ordinary name after
        // them.
        const QString folder = dataPath() + QStringLiteral("/") + c.folderName + QStringLiteral("/Vemo");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString text = c.escaped ? Encode(folder) : folder;
        writeFile(configPath() + QStringLiteral("/Vemo Database Location"), (text + c.lineEnd).toUtf8());
        // A new App for each case, so that no folder found earlier is carried over.
        App a;
        a.FindDatabaseFolder();
        EXPECT_EQ(a.state.gDatabaseFolder.NativePath(), folder);
        // Holds for the plain files too: the location path is encoded again from the folder found,
        // not copied from the file.
        EXPECT_EQ(a.databaseLocationPath, Encode(folder));
        // The log is not cleared between cases, so a message from one case also fails the ones
        // after it.
        EXPECT_TRUE(m_log.messages().isEmpty()) << m_log.messages().join(QLatin1Char('\n')).toStdString();
        // Two cases share a folder name, so each has to start without the folder left by the one
        // before.
        QDir(dataPath() + QStringLiteral("/") + c.folderName).removeRecursively();
    }
}

}  // namespace
