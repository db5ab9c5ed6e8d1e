// Documents in files: loading, and saving with safe replacement.

#include "tests/core/test_cxml_support.h"

#include "platform/BinaryStream.h"
#include "tests/support/FakeFileLayer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// Saves and loads documents in a temporary folder and checks the bytes and file names left behind.
// Each test gets a fresh folder with "Preferences" as the target, which does not exist until a
// test writes it. Tests that need a failure pass the fake layer to SaveToFile, whose exchange and
// sync hooks stand in for the system calls and return 0 or an errno value. After a save,
// contents() shows what the target holds and names() shows whether a temporary file stayed behind.
struct DocumentFiles : ::testing::Test {
    QTemporaryDir dir;
    testsupport::FakeFileLayer layer;
    FolderItem folder{QString()};
    FolderItem file{QString()};

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // invalid folder.
        ASSERT_TRUE(dir.isValid());
        folder = FolderItem(dir.path());
        file = folder.Child("Preferences");
    }

    // A file that cannot be opened reads as empty bytes, the same as an empty file. Tests that
    // care about the difference check names() too.
    QByteArray contents() const
    {
        QFile f(file.NativePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QByteArray& bytes) const
    {
        QFile f(file.NativePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Hidden files are included so that a leftover with a leading dot would be seen. Folders are
    // not listed, which is why the result can be empty while a subfolder exists.
    QStringList names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(DocumentFiles, SavingANewFileWritesItDirectly)
{
    auto doc = MakeDoc("", {{"Enabled", "True"}});
    doc->InsertContainer(MakeDoc("zone"));
    EXPECT_TRUE(doc->SaveToFile(file));
    EXPECT_EQ(names(), QStringList{"Preferences"});
    EXPECT_EQ(contents(), GoldenExample());
}

TEST_F(DocumentFiles, SavingOverAFileReplacesItAndLeavesNoTemporaryFile)
{
    write("previous bytes");
    auto doc = MakeDoc("", {{"k", "v"}});
    EXPECT_TRUE(doc->SaveToFile(file));
    EXPECT_EQ(contents(), doc->SaveToString());
    EXPECT_EQ(names(), QStringList{"Preferences"});
}

TEST_F(DocumentFiles, ExchangeGetsTheTemporaryFileFirstAndItsOldBytesGo)
{
    // Runs the save once with a working exchange and once with a file system that has none. Both
    // ways must end with the new bytes and a single file.
    for (bool canSwap : {true, false}) {
        write("previous bytes");
        QStringList exchanged;
        QByteArray tempHeldBeforeDelete;
        layer.exchange = [&](const QString& a, const QString& b) {
            exchanged << QFileInfo(a).fileName() << QFileInfo(b).fileName();
            if (!canSwap)
                return EINVAL;  // file system without exchange: renamed over instead
            // Three renames imitate the exchange of two files. Afterwards the temporary name holds
            // the old document, and its bytes are read here because the save deletes that file
            // before it returns.
            const QString aside = a + ".aside";
            QFile::rename(a, aside);
            QFile::rename(b, a);
            QFile::rename(aside, b);
            QFile old(a);
            old.open(QIODevice::ReadOnly);
            tempHeldBeforeDelete = old.readAll();
            return 0;
        };
        auto doc = MakeDoc("", {{"k", "v"}});
        EXPECT_TRUE(doc->SaveToFile(layer, file));
        EXPECT_EQ(contents(), doc->SaveToString());
        EXPECT_EQ(names(), QStringList{"Preferences"});
        ASSERT_EQ(exchanged.size(), 2);
        EXPECT_TRUE(exchanged[0].startsWith("working_")) << exchanged[0].toStdString();
        // The temporary name ends in the target's own name, and the temporary file is the first
        // argument of the exchange.
        EXPECT_TRUE(exchanged[0].endsWith("_Preferences")) << exchanged[0].toStdString();
        EXPECT_EQ(exchanged[1], "Preferences");
        if (canSwap) {
            EXPECT_EQ(tempHeldBeforeDelete, "previous bytes");
        }
    }
}

TEST_F(DocumentFiles, SuccessiveSavesUseDifferentTemporaryNames)
{
    write("x");
    QStringList temps;
    // Failing the exchange leaves the target in place, so each of the three saves again finds an
    // existing file and needs a temporary one. The hook records the name before it fails.
    layer.exchange = [&](const QString& a, const QString&) {
        temps << QFileInfo(a).fileName();
        return EIO;
    };
    // The failed saves write log lines, which are captured here and not examined.
    LogCapture log;
    CXML doc;
    for (int i = 0; i < 3; ++i)
        doc.SaveToFile(layer, file);
    ASSERT_EQ(temps.size(), 3);
    EXPECT_NE(temps[0], temps[1]);
    EXPECT_NE(temps[1], temps[2]);
}

TEST_F(DocumentFiles, FailedExchangeIsLoggedReportedAndKeepsTheTarget)
{
    write("previous bytes");
    // EXDEV is treated as a real failure, unlike the EINVAL in the exchange test above, which
    // makes the save rename over the target. Here SaveToFile returns false and does not throw.
    layer.exchange = [](const QString&, const QString&) { return EXDEV; };
    LogCapture log;
    auto doc = MakeDoc("", {{"k", "v"}});
    EXPECT_FALSE(doc->SaveToFile(layer, file));
    EXPECT_EQ(log.messages(), QStringList{"error saving xml data while swapping temp file"});
    EXPECT_EQ(log.colours(), QStringList{"kwBl"});
    EXPECT_EQ(contents(), "previous bytes");
    EXPECT_EQ(names(), QStringList{"Preferences"});
}

TEST_F(DocumentFiles, FailedFlushRaisesAndLeavesTheTargetAsItWas)
{
    // Bytes that never reached the disk must not become the document.
    layer.sync = [](const QString& path) { return QFileInfo(path).fileName().startsWith("working_") ? EIO : 0; };
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing file" : "a new file");
        file.Delete();
        if (existing)
            write("previous bytes");
        auto doc = MakeDoc("", {{"k", "v"}});
        // A plain try block is used because the error code and the message are both checked.
        // Getting past the save without an exception counts as a failure.
        try {
            doc->SaveToFile(layer, file);
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            EXPECT_EQ(e.ErrorCode(), EIO);
            EXPECT_NE(std::string(e.what()).find("cannot flush"), std::string::npos) << e.what();
        }
        EXPECT_EQ(names(), existing ? QStringList{"Preferences"} : QStringList{});
        if (existing) {
            EXPECT_EQ(contents(), "previous bytes");
        }
    }
}

TEST_F(DocumentFiles, FileThatCannotBeCreatedRaisesAndLeavesNothing)
{
    // The parent folder does not exist, so creating the file fails. An empty FolderItem is a
    // different case and raises NilObjectException.
    const FolderItem missingFolder = folder.Child("no such folder").Child("Preferences");
    CXML doc;
    EXPECT_THROW(doc.SaveToFile(missingFolder), std::runtime_error);
    EXPECT_THROW(doc.SaveToFile(FolderItem()), NilObjectException);
    EXPECT_TRUE(names().isEmpty());

    // A folder in the target's place is not swapped away for a file.
    FolderItem sub = folder.Child("sub");
    ASSERT_EQ(sub.CreateAsFolder(), 0);
    EXPECT_THROW(doc.SaveToFile(sub), RuntimeException);
    EXPECT_TRUE(sub.IsFolder());
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(DocumentFiles, FailedWriteRemovesWhatTheSaveCreated)
{
    // A tree the writer refuses fails in the middle of writing.
    auto deep = MakeDoc("");
    CXMLRef at = deep;
    // Builds a single chain of 100 nested documents, with "at" moving down to the newest one. The
    // writer refuses this depth with CXMLFormatError.
    for (int i = 0; i < 100; ++i) {
        auto child = MakeDoc("n");
        at->InsertContainer(child);
        at = child;
    }
    // A new target that would hold half a document is removed ...
    EXPECT_THROW(deep->SaveToFile(file), CXMLFormatError);
    EXPECT_TRUE(names().isEmpty());
    // ... and over an existing file the temporary file goes, the target stays.
    write("previous bytes");
    EXPECT_THROW(deep->SaveToFile(file), CXMLFormatError);
    EXPECT_EQ(names(), QStringList{"Preferences"});
    EXPECT_EQ(contents(), "previous bytes");
}

TEST_F(DocumentFiles, FileRoundTripAndLoadingTwiceAddsTwice)
{
    auto doc = MakeDoc("", {{"Enabled", "True"}});
    doc->InsertContainer(MakeDoc("zone"));
    ASSERT_TRUE(doc->SaveToFile(file));

    CXML back;
    // Loading adds to what the document holds. The second load overwrites the key "Enabled", so
    // the count stays 1, but appends another "zone", which makes two.
    EXPECT_EQ(back.loadFromFile(file), CXMLLoadResult::Read);
    EXPECT_EQ(back.loadFromFile(file), CXMLLoadResult::Read);
    EXPECT_EQ(back.GetKeyCount(), 1);
    EXPECT_EQ(back.GetStringValue("Enabled"), "True");
    EXPECT_EQ(back.GetContainerCount("zone"), 2);
}

TEST_F(DocumentFiles, FilesThatAreNotDocumentsAreIgnoredSilently)
{
    LogCapture log;
    // The three contents are an empty file, one too short to hold the "Vemb" mark, and one that
    // starts with other bytes. In each case the document must keep the value it had.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("Ve"), QByteArray("PK\x03\x04 zip")}) {
        write(bytes);
        auto doc = MakeDoc("", {{"k", "v"}});
        EXPECT_EQ(doc->loadFromFile(file), CXMLLoadResult::Ignored);
        EXPECT_EQ(doc->GetKeyCount(), 1);
    }
    CXML doc;
    // A missing file is ignored like a foreign one, whereas an empty FolderItem raises an
    // exception.
    EXPECT_EQ(doc.loadFromFile(folder.Child("missing")), CXMLLoadResult::Ignored);
    EXPECT_THROW(doc.loadFromFile(FolderItem()), NilObjectException);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
