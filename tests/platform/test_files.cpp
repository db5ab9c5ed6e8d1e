// Folder items and file operations: exchange of two files' contents (and
// its fallback and failure paths), lengths, volumes, special folders, and
// create/rename/move/copy/delete with their error codes.

#include "platform/BinaryStream.h"
#include "platform/FileLayer.h"
#include "platform/FileOps.h"
#include "platform/FolderItem.h"
#include "tests/support/FakeFileLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A void return is required here, because gtest's ASSERT macros leave the function with a plain
// return. A failed ASSERT_NE therefore ends only this helper: the failure is recorded and the
// calling test runs on.
void writeFile(const FolderItem& f, const QByteArray& bytes)
{
    auto s = BinaryStream::Create(f);
    ASSERT_NE(s, nullptr) << f.NativePath().toStdString();
    s->WriteBytes(bytes);
}

// An unreadable file gives a marker text instead of empty bytes, so a comparison can tell a
// missing file from an empty one. ExchangeSwapsContentsEitherWay needs that, since some of its
// files are empty on purpose.
QByteArray readFile(const FolderItem& f)
{
    auto s = BinaryStream::Open(f);
    return s ? s->ReadBytes(f.Length()) : QByteArray("<missing>");
}

// Sets environment variables for one scope and restores them afterwards.
class EnvGuard {
public:
    void set(const char* name, const QByteArray& value)
    {
        // Only the first set of a name saves the old value. Saving again on a second set would
        // record the test's own value and restore that. An unset variable is kept as nullopt,
        // which differs from one set to empty text.
        if (!m_saved.count(name))
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        qputenv(name, value);
    }
    // Runs on early returns too, so a failed ASSERT in a test cannot pass a changed HOME on to
    // later tests in the same process. Variables that did not exist before are removed, not set to
    // empty.
    ~EnvGuard()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// gtest builds a new fixture object for each test, so every test starts with its own empty
// temporary folder. QTemporaryDir removes the folder and what is left in it when the fixture goes.
class FilesTest : public ::testing::Test {
protected:
    // Makes a reference only and creates nothing on disk, which is why tests can use
    // item("missing") for a file that is not there.
    FolderItem item(const QString& name) const { return FolderItem(dir.path()).Child(name); }
    QTemporaryDir dir;
    SystemFileLayer system;
    // The system's calls, with the file system's answer to the swap replaced.
    testsupport::FakeFileLayer refusing;
};

TEST_F(FilesTest, ExchangeSwapsContentsEitherWay)
{
    const struct {
        const char* name;
        QByteArray newBytes, oldBytes;
    } cases[] = {
        {"both full", "new content", "old"},
        {"old empty", "new", ""},
        {"new empty", "", "old content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderItem tmp = item("working_1_x"), target = item("x");
        writeFile(tmp, c.newBytes);
        writeFile(target, c.oldBytes);
        ASSERT_EQ(FileOps::ExchangeFiles(system, tmp, target), 0);
        EXPECT_EQ(readFile(target), c.newBytes);
        EXPECT_EQ(readFile(tmp), c.oldBytes);
        // And back again, the other way round.
        ASSERT_EQ(FileOps::ExchangeFiles(system, target, tmp), 0);
        // The second exchange must undo the first, so both files hold their starting bytes again.
        // The arguments are swapped as well, which shows that neither position is special when the
        // file system does the exchange.
        EXPECT_EQ(readFile(target), c.oldBytes);
        EXPECT_EQ(readFile(tmp), c.newBytes);
        // Clears both names so that the next case starts without files left over from this one.
        tmp.Delete();
        target.Delete();
    }
}

TEST_F(FilesTest, FailedExchangeLeavesBothFilesAsTheyWere)
{
    // Written once for all three cases: every exchange below is expected to fail, so the bytes
    // must still be there each time round.
    writeFile(item("present"), "keep me");
    const struct {
        const char* name;
        FolderItem a, b;
    } cases[] = {
        {"new file missing", item("missing"), item("present")},
        {"target missing", item("present"), item("missing")},
        {"null reference", FolderItem(), item("present")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileOps::ExchangeFiles(system, c.a, c.b), ENOENT);
        EXPECT_EQ(readFile(item("present")), QByteArray("keep me"));
        // With the target missing, a plain rename would succeed and move "present" to the name
        // "missing". This check shows that ENOENT is reported and does not lead to the rename
        // fallback.
        EXPECT_FALSE(item("missing").Exists());
    }
}

TEST_F(FilesTest, ExchangeFallsBackToRenameWhereTheFileSystemRefuses)
{
    // These three codes are taken as "the swap is not supported here" and must lead to the rename.
    // Each gets its own round, with the fake layer's answer replaced by that code.
    for (int refusal : {EINVAL, ENOSYS, EOPNOTSUPP}) {
        SCOPED_TRACE(refusal);
        refusing.exchange = [=](const QString&, const QString&) { return refusal; };
        const FolderItem tmp = item("working_2_x"), target = item("x");
        writeFile(tmp, "new");
        // From the second round on, the target still holds "new" from the rename before, so the
        // starting state has to be written again.
        writeFile(target, "old");
        EXPECT_EQ(FileOps::ExchangeFiles(refusing, tmp, target), 0);
        EXPECT_EQ(readFile(target), QByteArray("new"));
        EXPECT_FALSE(tmp.Exists()) << "the fallback moves the new file over the target";
    }
}

TEST_F(FilesTest, ExchangeReportsOtherRefusalsWithoutFallingBack)
{
    // EACCES is a real refusal, not a lack of support. The folder is the test's own and a rename
    // in it would work, so the unchanged contents below show that no fallback was tried.
    refusing.exchange = [](const QString&, const QString&) { return EACCES; };
    const FolderItem tmp = item("working_3_x"), target = item("x");
    writeFile(tmp, "new");
    writeFile(target, "old");
    EXPECT_EQ(FileOps::ExchangeFiles(refusing, tmp, target), EACCES);
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(readFile(tmp), QByteArray("new"));
}

TEST_F(FilesTest, LogicalAndPhysicalLength)
{
    const FolderItem empty = item("empty"), sparse = item("sparse"), dense = item("dense");
    writeFile(empty, {});
    {
        auto s = BinaryStream::Create(sparse);
        // Moving 4 MiB ahead before writing a single byte leaves the range before it unwritten.
        // The length becomes 4194304 + 1 bytes, while the file system needs to store little more
        // than the last block.
        s->SetPosition(4 * 1024 * 1024);
        s->WriteUInt8(1);
    }
    writeFile(dense, QByteArray(10000, 'd'));

    EXPECT_EQ(FileOps::LogicalLength(empty), 0);
    EXPECT_EQ(FileOps::PhysicalLength(empty), 0);
    EXPECT_EQ(FileOps::LogicalLength(sparse), 4 * 1024 * 1024 + 1);
    EXPECT_LT(FileOps::PhysicalLength(sparse), FileOps::LogicalLength(sparse)) << "a hole takes no disk space";
    EXPECT_EQ(FileOps::LogicalLength(dense), 10000);
    // Disk space is counted in whole 512-byte blocks. 10000 bytes do not fill a whole number of
    // them (19.5), so at least 20 blocks, 10240 bytes, are expected; the exact figure depends on
    // the file system.
    EXPECT_GE(FileOps::PhysicalLength(dense), 10000);
    EXPECT_EQ(FileOps::PhysicalLength(dense) % 512, 0);
    EXPECT_EQ(dense.Length(), 10000);

    // -1 stands for "no such file", so that callers can tell it from the 0 of an empty file.
    EXPECT_EQ(FileOps::LogicalLength(item("missing")), -1);
    EXPECT_EQ(FileOps::PhysicalLength(item("missing")), -1);
}

TEST_F(FilesTest, VolumeIdAndFreeSpace)
{
    writeFile(item("a"), "a");
    FolderItem sub = item("sub");
    ASSERT_EQ(sub.CreateAsFolder(), 0);
    // 0 is the answer for a missing item, so an existing file must give something else. Otherwise
    // two missing items and a real volume could look alike when ids are compared.
    EXPECT_NE(FileOps::VolumeId(item("a")), 0u);
    EXPECT_EQ(FileOps::VolumeId(item("a")), FileOps::VolumeId(sub));
    EXPECT_EQ(FileOps::VolumeId(item("missing")), 0u);
    EXPECT_GT(FileOps::FreeSpace(FolderItem(dir.path())), 0);
    EXPECT_EQ(FileOps::FreeSpace(item("missing")), -1);
    // Unlike the calls above, SyncFile goes through the file layer, takes a path text instead of a
    // FolderItem and answers with a bool.
    EXPECT_TRUE(FileOps::SyncFile(system, item("a").NativePath()));
    EXPECT_FALSE(FileOps::SyncFile(system, item("missing").NativePath()));
}

TEST_F(FilesTest, SpecialFoldersFollowTheXdgVariables)
{
    EnvGuard env;
    const QString root = dir.path();
    // The variables must be set before the first SpecialFolder call below. HOME matters twice: for
    // the home folder itself and for the $HOME inside user-dirs.dirs.
    env.set("HOME", (root + "/home").toUtf8());
    env.set("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    env.set("XDG_DATA_HOME", (root + "/data").toUtf8());
    env.set("TMPDIR", (root + "/tmp").toUtf8());
    QDir().mkpath(root + "/config");
    QDir().mkpath(root + "/data");
    QDir().mkpath(root + "/tmp");
    QDir().mkpath(root + "/home");
    // The XDG user folders are named in user-dirs.dirs under the config home.
    QFile dirs(root + "/config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"$HOME/Table\"\n");
    // Closing flushes Qt's write buffer, so the lookups below find the whole text in the file.
    dirs.close();

    const struct {
        SpecialFolderKind kind;
        QString expected;
    } cases[] = {
        {SpecialFolderKind::Preferences, root + "/config"},    {SpecialFolderKind::ApplicationSupport, root + "/data"},
        {SpecialFolderKind::Temporary, root + "/tmp"},         {SpecialFolderKind::Home, root + "/home"},
        {SpecialFolderKind::Documents, root + "/home/Papers"}, {SpecialFolderKind::Desktop, root + "/home/Table"},
    };
    // Papers and Table are named in user-dirs.dirs but not created by the test, so the expected
    // paths do not depend on those folders being there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(FolderItem::SpecialFolder(c.kind).NativePath(), c.expected);
    }
    EXPECT_EQ(FolderItem::SpecialFolder(SpecialFolderKind::ApplicationSupport).Child("Vemo").NativePath(),
              root + "/data/Vemo");
}

TEST(FolderItemPaths, NamesChildrenAndParents)
{
    // The path is tidied as text: the double slash shrinks to one, "vemo/.." cancels out and the
    // trailing slash goes, leaving /var/lib/Vemo. None of these folders needs to exist.
    const FolderItem db("/var/lib//vemo/../Vemo/");
    EXPECT_EQ(db.NativePath(), "/var/lib/Vemo");
    EXPECT_EQ(db.Name(), "Vemo");
    EXPECT_EQ(db.Parent().NativePath(), "/var/lib");
    EXPECT_EQ(db.Child("unit 1234.Vemod").NativePath(), "/var/lib/Vemo/unit 1234.Vemod");
    EXPECT_EQ(db.Child("unit 1234.Vemod").Parent(), db);

    const FolderItem root("/");
    EXPECT_EQ(root.Name(), "/");
    // The root has no parent and gives a null item, so a walk upwards through Parent ends there
    // instead of repeating "/".
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_EQ(root.Child("etc").NativePath(), "/etc");
    EXPECT_EQ(root.Child("etc").Parent().NativePath(), "/");

    // Each of these would name the folder itself, its parent, or something more than one level
    // away. Child answers with a null item instead of following them.
    for (const char* bad : {"", ".", "..", "a/b", "/abs"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(db.Child(bad).IsNull()) << "a child name is one path component";
    }
    EXPECT_TRUE(FolderItem().Child("x").IsNull());
    EXPECT_TRUE(FolderItem("").IsNull());
}

TEST_F(FilesTest, CreateRenameMoveCopyDeleteReportErrorCodes)
{
    FolderItem folder = item("db");
    EXPECT_EQ(folder.CreateAsFolder(), 0);
    EXPECT_TRUE(folder.IsFolder());
    EXPECT_EQ(folder.CreateAsFolder(), EEXIST);
    EXPECT_EQ(folder.LastErrorCode(), EEXIST);
    // The parent "none" does not exist. CreateAsFolder makes one level only, so this fails with
    // ENOENT instead of creating the parent too.
    FolderItem orphan = item("none").Child("sub");
    EXPECT_EQ(orphan.CreateAsFolder(), ENOENT);

    FolderItem file = folder.Child("a");
    writeFile(file, "A");
    writeFile(folder.Child("b"), "B");

    // Rename replaces nothing and follows the file on success.
    EXPECT_EQ(file.Rename("b"), EEXIST);
    EXPECT_EQ(readFile(folder.Child("b")), QByteArray("B"));
    EXPECT_EQ(file.Rename("x/y"), EINVAL);
    // The two failed renames before this must leave the object naming "a", or this one could not
    // succeed. On success the same object names "c", and the checks after it rely on that.
    EXPECT_EQ(file.Rename("c"), 0);
    EXPECT_EQ(file.Name(), "c");
    EXPECT_EQ(readFile(file), QByteArray("A"));
    EXPECT_FALSE(folder.Child("a").Exists());

    // MoveTo takes the full new path.
    FolderItem other = item("other");
    ASSERT_EQ(other.CreateAsFolder(), 0);
    EXPECT_EQ(file.MoveTo(folder.Child("b")), EEXIST);
    EXPECT_EQ(file.MoveTo(other.Child("c")), 0);
    EXPECT_EQ(file.NativePath(), other.Child("c").NativePath());
    EXPECT_EQ(readFile(other.Child("c")), QByteArray("A"));
    // A missing source is ENOENT even though the destination name is free.
    FolderItem gone = folder.Child("gone");
    EXPECT_EQ(gone.MoveTo(other.Child("gone")), ENOENT);

    // CopyTo keeps the bytes and the modification date, replaces nothing.
    const QDateTime mtime = file.ModificationDate();
    EXPECT_EQ(file.CopyTo(folder.Child("copy")), 0);
    EXPECT_EQ(readFile(folder.Child("copy")), QByteArray("A"));
    EXPECT_EQ(folder.Child("copy").ModificationDate(), mtime);
    EXPECT_EQ(file.CopyTo(folder.Child("copy")), EEXIST);
    EXPECT_EQ(folder.CopyTo(item("dbcopy")), EISDIR);
    EXPECT_FALSE(item("dbcopy").Exists());

    // Delete: files, empty folders only, missing items.
    EXPECT_EQ(folder.Delete(), ENOTEMPTY);
    EXPECT_EQ(folder.Child("copy").Delete(), 0);
    EXPECT_FALSE(folder.Child("copy").Exists());
    EXPECT_EQ(folder.Child("copy").Delete(), ENOENT);
    EXPECT_EQ(folder.Child("b").Delete(), 0);
    EXPECT_EQ(folder.Delete(), 0);
    EXPECT_FALSE(folder.Exists());
}

TEST_F(FilesTest, FolderMovesIntoAnEmptyFolderButNotAFullOne)
{
    FolderItem db = item("Vemo");
    ASSERT_EQ(db.CreateAsFolder(), 0);
    writeFile(db.Child("Preferences"), "p");
    FolderItem full = item("full");
    ASSERT_EQ(full.CreateAsFolder(), 0);
    writeFile(full.Child("x"), "x");
    FolderItem chosen = item("chosen");
    ASSERT_EQ(chosen.CreateAsFolder(), 0);

    // An existing file as destination is refused, but an existing folder is accepted if it is
    // empty. This refusal must leave db naming its old place, since the next move starts from the
    // same object.
    EXPECT_EQ(db.MoveTo(full), EEXIST);
    EXPECT_EQ(readFile(item("Vemo").Child("Preferences")), QByteArray("p"));
    EXPECT_EQ(db.MoveTo(chosen), 0);
    EXPECT_EQ(readFile(chosen.Child("Preferences")), QByteArray("p"));
    EXPECT_FALSE(item("Vemo").Exists());
}

TEST_F(FilesTest, FileMovesAcrossFileSystems)
{
    const FolderItem shm("/dev/shm");
    // A rename works only within one file system, so the test needs a second one to reach the path
    // where the bytes have to be carried over. Where /dev/shm is absent or on the same volume,
    // there is nothing to test.
    if (!shm.IsFolder() || FileOps::VolumeId(shm) == FileOps::VolumeId(FolderItem(dir.path())))
        GTEST_SKIP() << "no second file system to move to";
    QTemporaryDir there(shm.NativePath() + "/vemo-test-XXXXXX");
    FolderItem f = item("a");
    writeFile(f, "across");
    const FolderItem dest = FolderItem(there.path()).Child("a");
    EXPECT_EQ(f.MoveTo(dest), 0);
    EXPECT_EQ(readFile(dest), QByteArray("across"));
    // Asks through a fresh item, because f itself now names the destination.
    EXPECT_FALSE(item("a").Exists());
    EXPECT_EQ(f, dest);
}

TEST_F(FilesTest, ChildrenAreListedByName)
{
    FolderItem d(dir.path());
    writeFile(item("unit 2.Vemod"), "");
    writeFile(item("unit 10.Vemod"), "");
    writeFile(item(".hidden"), "");
    QStringList names;
    for (const FolderItem& c : d.Children())
        names << c.Name();
    // The order is by character, not by number: "unit 10" comes before "unit 2" because '1' sorts
    // before '2'. Hidden files are listed too, and '.' puts them ahead of letters.
    EXPECT_EQ(names, QStringList({".hidden", "unit 10.Vemod", "unit 2.Vemod"}));
    EXPECT_TRUE(item("unit 2.Vemod").Children().isEmpty());
}

TEST_F(FilesTest, ReferencesResolveBackToTheSameFile)
{
    EnvGuard env;
    env.set("HOME", dir.path().toUtf8());
    // Neither Pictures nor the image is created, so the conversion both ways has to work on the
    // path alone.
    const FolderItem image = FolderItem(dir.path()).Child("Pictures").Child("graph 1.png");
    EXPECT_EQ(image.HomeRelativePath(), "Pictures/graph 1.png");
    EXPECT_EQ(FolderItem::FromHomeRelativePath("Pictures/graph 1.png"), image);
    // The home folder itself is written as ".", because the empty text already stands for no item,
    // as checked further down.
    EXPECT_EQ(FolderItem(dir.path()).HomeRelativePath(), ".");
    EXPECT_EQ(FolderItem::FromHomeRelativePath(".").NativePath(), dir.path());

    // Outside the home folder the path stays absolute; a sibling whose name
    // merely starts with the home folder's name is outside.
    const FolderItem outside("/srv/images/x.png");
    EXPECT_EQ(outside.HomeRelativePath(), "/srv/images/x.png");
    EXPECT_EQ(FolderItem::FromHomeRelativePath(outside.HomeRelativePath()), outside);
    const FolderItem sibling(dir.path() + "2/x");
    EXPECT_EQ(sibling.HomeRelativePath(), sibling.NativePath());
    EXPECT_TRUE(FolderItem::FromHomeRelativePath("").IsNull());

    // A name with a space and a non-ASCII letter must survive the way through bytes and back.
    const FolderItem named = item("Zürich data");
    EXPECT_EQ(FolderItem::FromPersistentReference(named.PersistentReference()), named);
    EXPECT_TRUE(FolderItem::FromPersistentReference("relative/path").IsNull());
    EXPECT_TRUE(FolderItem::FromPersistentReference(QByteArray()).IsNull());
}

TEST_F(FilesTest, IdentityIsTheFileNotTheSpelling)
{
    const FolderItem a = item("a"), b = item("b"), link = item("link");
    writeFile(a, "1");
    writeFile(b, "1");
    // A hard link gives the same file a second name in the folder, so the two paths differ while
    // the file behind them is one.
    ASSERT_EQ(::link(a.NativePath().toUtf8().constData(), link.NativePath().toUtf8().constData()), 0);

    EXPECT_EQ(a, link) << "two names of one file are one file";
    EXPECT_EQ(a.identity(), link.identity());
    // Equal identities must hash alike, or a QHash or QSet keyed by them would hold one file
    // twice.
    EXPECT_EQ(qHash(a.identity()), qHash(link.identity()));
    // Same bytes, but two files: contents play no part in the comparison.
    EXPECT_NE(a, b);
    // A missing file has nothing on disk to identify it, so here the tidied paths decide, and
    // "/./" makes no difference.
    EXPECT_EQ(item("missing"), FolderItem(dir.path() + "/./missing"));
    EXPECT_NE(item("missing"), item("missing2"));
}

}  // namespace
