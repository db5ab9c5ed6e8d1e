// A unit's files: names, opening and loading, single-record reads, the
// start-up cache record, the index rebuild and dump, and the identity
// changes (rename, re-key, delete) with what they do to the files.

#include "StoreTestSupport.h"
#include "tests/support/UnitEventLog.h"

#include "core/CXMLErrors.h"
#include "core/RuntimeException.h"
#include "platform/MemoryBlock.h"
#include "platform/NumberFormat.h"
#include "store/EndOfFileException.h"
#include "store/FilePermissionsExceptions.h"
#include "store/OpenUnitFiles.h"

#include <QDir>
#include <QLocale>

using namespace storetest;

namespace {

// Ids are doubles throughout, and the file names are built from them: 1234 gives "unit
// 1234.Vemod".
constexpr double kId = 1234;
// A record date in seconds, on the scale that DateValue::TotalSeconds returns. It is stored in the
// data file as a plain double.
constexpr double kT0 = 3.0e9;

class FilesTest : public StoreTest {};

// Passes each request for a detail window to the lambda in make, so a test can count the requests
// and choose the window returned. A test must set make before the first request, because calling
// an empty std::function throws.
struct WindowFactory : StoreLinks::UnitWindowFactory {
    std::function<StoreLinks::UnitDetailWindowLink*(cDatabase&)> make;
    StoreLinks::UnitDetailWindowLink* NewUnitWindow(cDatabase& unit) override { return make(unit); }
};

TEST_F(FilesTest, FileNamesAndExceptionMessages)
{
    EXPECT_EQ(cDatabase::DataFileName(1234), QStringLiteral("unit 1234.Vemod"));
    EXPECT_EQ(cDatabase::IndexFileName(1234), QStringLiteral("unit 1234.Vemoi"));
    EXPECT_EQ(cDatabase::SettingsFileName(1702000000123456.0), QStringLiteral("unit 1702000000123456.Bxml"));
    // The message is class, dot, method, colon, text and a closing full stop. The full stop is
    // added whatever the text ends with, so "check permissions!" comes out as "check
    // permissions!.".
    EXPECT_STREQ(FilePermissionsExceptions("cDatabase", "OpenDataFile", "no room").what(),
                 "cDatabase.OpenDataFile: no room.");
    EXPECT_STREQ(FilePermissionsExceptions("cDatabase", "OpenDataFile", "check permissions!").what(),
                 "cDatabase.OpenDataFile: check permissions!.");
    EXPECT_STREQ(EndOfFileException(QStringLiteral("plain")).what(), "plain");
}

// Names of whole-number ids are written without the general number
// pattern; they must still be exactly what the pattern gives, or a unit
// would no longer find its files. Ids that are not whole, or too large to
// be held exactly, keep going through the pattern.
TEST_F(FilesTest, FileNamesOfEveryKindOfIdMatchTheNumberPattern)
{
    // The values sit on the edges between the two ways of writing a name. Negative zero compares
    // equal to zero but has a sign that could be printed, and -0.4 rounds to zero from below.
    // 9007199254740992 is 2 to the power 53, from where doubles no longer hold every whole number,
    // and 1e20 does not fit a 64-bit integer. 999.5 and 1000.5 are exact halves, so they show any
    // difference in rounding.
    const double ids[] = {0.0,
                          -0.0,
                          1.0,
                          1234.0,
                          1702000000123456.0,
                          9007199254740991.0,
                          9007199254740992.0,
                          1e17,
                          1e20,
                          -7.0,
                          -1702000000123456.0,
                          12.5,
                          0.4,
                          -0.4,
                          999.5,
                          1000.5,
                          123456789.987654};
    const FolderItem folder(dir.path());
    for (double id : ids) {
        // The expected text comes from the pattern itself, not from literals, so the test holds
        // whichever way the pattern rounds. The C locale keeps the result independent of the
        // machine's regional settings.
        const QString text = Format(id, QStringLiteral("#"), QLocale::c());
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(cDatabase::DataFileName(id), QStringLiteral("unit ") + text + QStringLiteral(".Vemod"));
        EXPECT_EQ(cDatabase::IndexFileName(id), QStringLiteral("unit ") + text + QStringLiteral(".Vemoi"));
        EXPECT_EQ(cDatabase::SettingsFileName(id), QStringLiteral("unit ") + text + QStringLiteral(".Bxml"));
        // FilesIn must give the same three names as the single-name functions, placed in the
        // folder. The pointers are checked with ASSERT because the lines after it dereference
        // them.
        const cDatabase::FileRefs files = cDatabase::FilesIn(folder, id);
        ASSERT_TRUE(files.data && files.index && files.settings);
        EXPECT_EQ(*files.data, folder.Child(cDatabase::DataFileName(id)));
        EXPECT_EQ(*files.index, folder.Child(cDatabase::IndexFileName(id)));
        EXPECT_EQ(*files.settings, folder.Child(cDatabase::SettingsFileName(id)));
    }
}

// Loading a unit whose files do not exist is not an error. The data and index files are created
// empty, while a missing settings file stays missing and the unit gets an empty settings document
// in memory.
TEST_F(FilesTest, NewUnitCreatesEmptyFilesAndNoSettingsFile)
{
    cDatabase unit;
    unit.UniqueID = kId;
    unit.name = QStringLiteral("Lamp");
    unit.LoadFromFile(std::make_shared<FolderItem>(dataPath(kId)), std::make_shared<FolderItem>(indexPath(kId)),
                      std::make_shared<FolderItem>(path(cDatabase::SettingsFileName(kId))));
    EXPECT_TRUE(QFile::exists(dataPath(kId)));
    EXPECT_TRUE(QFile::exists(indexPath(kId)));
    EXPECT_FALSE(QFile::exists(path(cDatabase::SettingsFileName(kId))));
    EXPECT_TRUE(unit.Ready);
    EXPECT_TRUE(unit.indexLoaded);
    // No records means no dates at all, while the count and the current value are plain zeros. A
    // caller that must tell "no value yet" from a real 0 has to look at the dates or the count.
    EXPECT_FALSE(unit.FirstRecordDate.has_value());
    EXPECT_FALSE(unit.LastRecordDate.has_value());
    EXPECT_EQ(unit.RecordCount, 0u);
    EXPECT_EQ(unit.CurrentValue(), 0);
    EXPECT_TRUE(unit.IndexDate.isEmpty());
    EXPECT_EQ(unit.MyXML->GetKeyCount(), 0);
    // Kept open in the bounded set for the first value.
    EXPECT_TRUE(OpenUnitFiles::isKept(&unit));
}

// Checks that the summary is derived from the data file at load: the count from the number of
// 16-byte records, the dates from the first and last record, and the current value from the last
// one. With values 4 and 6 the current value is therefore 6. With a single record, first and last
// are the same date.
TEST_F(FilesTest, SummaryComesFromTheFirstAndLastRecords)
{
    // A unit without records has no dates at all (not 1904).
    struct Case {
        std::vector<Record> records;
        std::optional<double> first, last;
        double current;
        quint32 count;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, std::nullopt, 0, 0},
        {{{kT0, 4}}, kT0, kT0, 4, 1},
        {{{kT0, 4}, {kT0 + 9, 6}}, kT0, kT0 + 9, 6, 2},  // 32 bytes; last record at 16..31
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records.size());
        writeUnitFiles(kId, c.records);
        auto unit = loadUnit(kId);
        // Turns an optional date into optional seconds, so that "no date" can be compared directly
        // with std::nullopt and is never dereferenced.
        const auto seconds = [](const std::optional<DateValue>& d) {
            return d ? std::optional<double>(d->TotalSeconds()) : std::nullopt;
        };
        EXPECT_EQ(seconds(unit->FirstRecordDate), c.first);
        EXPECT_EQ(seconds(unit->LastRecordDate), c.last);
        EXPECT_EQ(unit->CurrentValue(), c.current);
        EXPECT_EQ(unit->RecordCount, c.count);
    }
}

TEST_F(FilesTest, ReadingPastTheEndRaisesAndWithoutAStreamLogs)
{
    writeUnitFiles(kId, {{kT0, 4}});
    auto unit = loadUnit(kId);
    // Neither -1 occurs in the file, so the checks at the end can tell that a failed read left
    // both output variables untouched.
    double d = -1, v = -1;
    LogCapture log;
    // Loading leaves the data stream closed, so this first read has no stream. It must both throw
    // and leave a line in the log.
    EXPECT_THROW(unit->ReadDataAtCurrentPosition(d, v), RuntimeException);
    EXPECT_TRUE(log.containsPart(QStringLiteral("datastream is nil in ReadDataAtCurrentPosition for Lamp")));
    unit->ReOpenFiles();
    // The file holds one 16-byte record, bytes 0 to 15, so position 16 is exactly its end. The
    // error must name that byte along with the unit and the file.
    unit->DataStream->SetPosition(16);
    try {
        unit->ReadDataAtCurrentPosition(d, v);
        FAIL() << "no exception";
    } catch (const EndOfFileException& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("unit Lamp (1234), file ") +
                                                   FolderItem(dataPath(kId)).NativePath() +
                                                   QStringLiteral(": reading a record: no whole record at byte 16"));
    }
    EXPECT_EQ(d, -1);
    EXPECT_EQ(v, -1);
}

// Each case spoils just one of the two files, so the failure can only come from that file's step.
// A path under a missing folder fails while creating the file, and a path that is itself a folder
// exists already and fails while opening it, which gives the two different texts.
TEST_F(FilesTest, FailuresToOpenNameTheUnitTheFileAndTheStep)
{
    // A path that cannot be opened as a file even by root: a folder.
    const QString folderAsFile = path(QStringLiteral("in the way"));
    ASSERT_TRUE(QDir().mkpath(folderAsFile));
    const QString underMissingFolder = path(QStringLiteral("missing/unit.Vemod"));
    const QString data = dataPath(kId);
    const QString index = indexPath(kId);
    // An empty path becomes a null pointer, which is how LoadFromFile is told that the unit has no
    // such file.
    auto item = [](const QString& p) { return p.isEmpty() ? nullptr : std::make_shared<FolderItem>(p); };
    struct Case {
        const char* what;
        QString dataFile, indexFile;  // empty: the unit has no such file
        const char* type;
        QString file;  // as the message names it
        QString stepAndDetail;
    };
    const QString cannotOpen =
        QStringLiteral("cannot open it for reading and writing; check the free space and the folder's permissions");
    const QString cannotCreate = QStringLiteral("cannot create it; check the free space and the folder's permissions");
    const std::vector<Case> cases = {
        {"no data file",
         {},
         index,
         "RuntimeException",
         QStringLiteral("(none)"),
         QStringLiteral("opening the data file: the unit has no data file")},
        {"data file in a missing folder", underMissingFolder, index, "FilePermissionsExceptions", underMissingFolder,
         QStringLiteral("opening the data file: ") + cannotCreate},
        {"data file is a folder", folderAsFile, index, "FilePermissionsExceptions", folderAsFile,
         QStringLiteral("opening the data file: ") + cannotOpen},
        {"no index file",
         data,
         {},
         "RuntimeException",
         QStringLiteral("(none)"),
         QStringLiteral("opening the index file: the unit has no index file")},
        {"index file in a missing folder", data, underMissingFolder, "FilePermissionsExceptions", underMissingFolder,
         QStringLiteral("opening the index file: ") + cannotCreate},
        {"index file is a folder", data, folderAsFile, "FilePermissionsExceptions", folderAsFile,
         QStringLiteral("opening the index file: ") + cannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round starts with one record in the data file and no index file, whatever the
        // round before left behind.
        writeAll(data, encodeRecords({{kT0, 4}}));
        QFile::remove(index);
        cDatabase unit;
        unit.UniqueID = kId;
        unit.name = QStringLiteral("Lamp");
        try {
            unit.LoadFromFile(item(c.dataFile), item(c.indexFile), nullptr);
            // ADD_FAILURE records the error and lets the loop go on to the remaining cases, where
            // FAIL would leave the test.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            // Through a reference to a polymorphic class, typeid gives the type actually thrown.
            // The check therefore tells the exact exception class, where a catch by base class
            // would accept derived ones too.
            EXPECT_EQ(ExceptionInfo::TypeName(typeid(e)), QString::fromUtf8(c.type));
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("unit Lamp (1234), file ") + c.file + QStringLiteral(": ") + c.stepAndDetail);
        }
    }

    cDatabase unit;
    unit.UniqueID = kId;
    unit.name = QStringLiteral("Lamp");
    try {
        // A default FolderItem stands for no folder. This must fail before any file is looked for,
        // so the message names the file as (none).
        unit.loadFromFolder(FolderItem());
        ADD_FAILURE() << "no exception";
    } catch (const NilObjectException& e) {
        EXPECT_STREQ(e.what(), "unit Lamp (1234), file (none): loading from the database folder: no folder was given");
    }
}

// A settings document already in memory wins over the one on disk, and the two are not merged.
// Only a unit without a document gets the one from the file, as the second half shows.
TEST_F(FilesTest, LoadingKeepsASettingsDocumentAlreadyThere)
{
    writeUnitFiles(kId, {{kT0, 4}});
    CXML onDisk;
    onDisk.SetBooleanValue("Enabled", false);
    ASSERT_TRUE(onDisk.SaveToFile(FolderItem(path(cDatabase::SettingsFileName(kId)))));
    cDatabase unit;
    unit.UniqueID = kId;
    unit.MyXML = std::make_shared<CXML>();
    unit.MyXML->SetStringValue("kept", "yes");
    unit.loadFromFolder(catalogue.state().gDatabaseFolder);
    // Reading the file into the document would show up here either as a lost "kept" or as an added
    // "Enabled".
    EXPECT_EQ(unit.MyXML->GetStringValue("kept"), QStringLiteral("yes"));
    EXPECT_FALSE(unit.MyXML->ObjectExists("Enabled"));

    cDatabase lazy;                                      // not Ready: reading the value loads it from the folder
    lazy.blockCacheHandle = catalogue.cache().handle();  // whose state names the folder
    lazy.UniqueID = kId;
    // Asking for the value is enough to trigger the load: the unit was given only an id and a
    // cache handle, and 4 is the value of the single record on disk.
    EXPECT_EQ(lazy.CurrentValue(), 4);
    EXPECT_TRUE(lazy.Ready);
    // The default passed is true, so false can only have come from the settings file.
    EXPECT_FALSE(lazy.MyXML->getBooleanValue("Enabled", true));
}

// The unit remembers its window in MyDetailWindow. While that is set, ShowDetailWindow uses the
// existing window, and once it is null the factory is asked again.
TEST_F(FilesTest, DetailWindowOpensOnceAndComesToTheFront)
{
    auto unit = loadUnit(kId);
    int made = 0;
    WindowSpy window;
    WindowFactory windows;
    windows.make = [&](cDatabase&) -> StoreLinks::UnitDetailWindowLink* {
        ++made;
        return &window;
    };
    unit->ShowDetailWindow(&windows);
    unit->ShowDetailWindow(&windows);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(window.shows, 1);
    unit->MyDetailWindow = nullptr;  // the window closed
    unit->ShowDetailWindow(&windows);
    EXPECT_EQ(made, 2);
    // The window is a local declared after the unit and so is destroyed first. Clearing the link
    // keeps the unit from holding a pointer to a window that is gone.
    unit->MyDetailWindow = nullptr;
}

// Cache records are written back to back with nothing between them, so each restore must consume
// exactly its own bytes. The second unit has no records and no settings, and follows the first to
// show that its record is still found at the right place.
TEST_F(FilesTest, StartupCacheRecordsRoundTripOneAfterAnother)
{
    writeUnitFiles(1, ascending(1234));
    writeUnitFiles(2, {});
    auto a = loadUnit(1, QStringLiteral("A"));
    a->MyXML->SetIntegervalue("ReapDays", 90);
    auto b = loadUnit(2, QStringLiteral("B"));
    b->MyXML.reset();  // no settings document: an empty settings field

    MemoryBlock block;
    BinaryStream out(block);
    a->saveToStartupCache(out);
    const qint64 firstSize = out.Position();
    // A record is 44 bytes of fixed size, the settings text and 8 bytes for each index date. The
    // 1234 records of this unit have three index dates, which adds 24 bytes.
    EXPECT_EQ(firstSize, 44 + a->MyXML->SaveToString().size() + 3 * 8);
    b->saveToStartupCache(out);

    BinaryStream in(block.Bytes());
    for (const auto* original : {a.get(), b.get()}) {
        cDatabase restored;
        // The id comes first and is read by the caller, and initFromStartupCache continues from
        // the byte after it. Calling it without reading the id first would shift every later field
        // by 8 bytes.
        const double id = in.ReadDouble();
        EXPECT_EQ(id, original->UniqueID);
        restored.initFromStartupCache(in);
        EXPECT_TRUE(restored.Ready);
        EXPECT_TRUE(restored.indexLoaded);
        EXPECT_EQ(restored.RecordCount, original->RecordCount);
        // The unit without records has no dates on either side.
        const auto seconds = [](const std::optional<DateValue>& d) {
            return d ? std::optional<double>(d->TotalSeconds()) : std::nullopt;
        };
        EXPECT_EQ(seconds(restored.FirstRecordDate), seconds(original->FirstRecordDate));
        EXPECT_EQ(seconds(restored.LastRecordDate), seconds(original->LastRecordDate));
        EXPECT_EQ(restored.IndexDate, original->IndexDate);
        // Restoring from the cache opens no files, though the unit already counts as Ready with
        // its index loaded.
        EXPECT_FALSE(restored.DataStream);
    }
    // Nothing may be left over: a restore that read too little would leave bytes here, even if the
    // values checked above were right.
    EXPECT_TRUE(in.Eof());

    // A record cut inside its index dates: the unit is Ready, its index not
    // loaded, and the index in memory is left as it was.
    BinaryStream cut(block.Bytes().left(firstSize - 4));
    cut.ReadDouble();
    cDatabase partial;
    // Recognisable contents, so that a partly read index would be noticed. The dates must not
    // reach IndexDate until all of them have been read.
    partial.IndexDate = {1, 2};
    EXPECT_THROW(partial.initFromStartupCache(cut), EndOfFileException);
    EXPECT_TRUE(partial.Ready);
    EXPECT_FALSE(partial.indexLoaded);
    EXPECT_EQ(partial.IndexDate, (QVector<double>{1, 2}));
    // The settings come before the index dates in the record, so they are already in place when
    // the read fails.
    EXPECT_EQ(partial.MyXML->GetIntegerValue("ReapDays", -1), 90);
}

// RebuildIndex works on the open streams and does not open them itself. It writes the index from
// the data file, tells the listeners, and leaves the files open unless the data file is empty.
TEST_F(FilesTest, RebuildIndexNeedsOpenFilesAndStopsOnAnEmptyFile)
{
    writeUnitFiles(kId, ascending(1001));
    auto unit = loadUnit(kId);
    // A wrong index is put on disk after loading, so that it is visible whether a rebuild has
    // written the file or not.
    writeAll(indexPath(kId), encodeIndex({1, 2}));
    unit->RebuildIndex();  // files closed: nothing happens
    EXPECT_EQ(indexOnDisk(kId), (std::vector<double>{1, 2}));

    UnitEventLog events(catalogue.events());
    unit->ReOpenFiles();
    unit->RebuildIndex();
    EXPECT_EQ(indexOnDisk(kId), indexFor(ascending(1001)));
    // One rebuild sends one event, carrying the unit's id and the number of records found in the
    // data file.
    EXPECT_EQ(events.records, (std::vector<std::pair<double, quint32>>{{kId, 1001}}));
    EXPECT_TRUE(unit->DataStream);
    // The streams are closed before the data file is replaced from outside, and the reopening
    // below then starts from the empty file.
    unit->CloseFiles();

    writeAll(dataPath(kId), QByteArray());
    unit->ReOpenFiles();
    unit->RebuildIndex();
    // With no data, the rebuild empties the index both on disk and in memory and closes the files,
    // unlike the rebuild above. A caller must not expect an open stream after it.
    EXPECT_TRUE(indexOnDisk(kId).empty());
    EXPECT_TRUE(unit->IndexDate.isEmpty());
    EXPECT_FALSE(unit->DataStream);
}

TEST_F(FilesTest, IndexDumpReportsEachNode)
{
    writeUnitFiles(kId, ascending(1200));
    auto unit = loadUnit(kId);
    // Moves one index date in memory by a second, so that it no longer agrees with the data file.
    // Only node 1 may be reported, which shows that the nodes are checked independently.
    unit->IndexDate[1] += 1;
    LogCapture log;
    unit->debugIndex();
    // One heading and three nodes make four lines. ASSERT stops the test here if there are fewer,
    // since the lines below index into the list.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0].message, QStringLiteral("begin index debug for unit: Lamp with 3 index points available"));
    EXPECT_EQ(log.lines[1].message, QStringLiteral("index node: 0 is good"));
    EXPECT_TRUE(log.lines[2].message.startsWith(QStringLiteral("index node: 1 ERROR. Index date: ")));
    EXPECT_EQ(log.lines[3].message, QStringLiteral("index node: 2 is good"));
    unit->CloseFiles();
}

// Changing the id moves all three files to the new names. A data file already under the new name
// is set aside, not overwritten or taken over, and its records stay readable.
TEST_F(FilesTest, ReKeyingRenamesTheFilesAndKeepsAnotherUnitsFiles)
{
    writeUnitFiles(kId, ascending(600));
    CXML settings;
    settings.SetBooleanValue("SaveAll", true);
    settings.SaveToFile(FolderItem(path(cDatabase::SettingsFileName(kId))));
    // Files that belong to no unit of the catalogue but hold records.
    writeAll(dataPath(999), encodeRecords({{1, 1}}));
    auto unit = loadUnit(kId);
    // The reader is taken before the id changes and used again after it, to show that cached
    // blocks survive the change and still belong to the unit.
    auto reader = unit->getCacheForReading(0);  // the unit's blocks are cached
    UnitEventLog events(catalogue.events());
    LogCapture log;
    unit->ChangeUniqueID(999);
    EXPECT_EQ(events.lines, QStringList{QStringLiteral("rekeyed 1234->999")});
    EXPECT_EQ(recordsOnDisk(999), ascending(600));
    EXPECT_TRUE(QFile::exists(indexPath(999)));
    EXPECT_TRUE(QFile::exists(path(cDatabase::SettingsFileName(999))));
    EXPECT_FALSE(QFile::exists(dataPath(kId)));
    // The name is matched with a wildcard because the part after "displaced " is not fixed by this
    // test. Exactly one such file may exist.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("unit 999.Vemod.displaced *")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(decodeRecords(readAll(path(kept.front()))), (std::vector<Record>{{1, 1}}));
    EXPECT_TRUE(log.containsPart(QStringLiteral("was already in the database folder; it is kept as")));
    // The unit had its own files, so they are renamed. Reloading is only for a unit without file
    // references, and here it would risk loading the single record of the other file.
    EXPECT_FALSE(log.containsPart(QStringLiteral("reloading for recovered unit data")));
    // Appends after the re-key reach the renamed file and the cached blocks.
    unit->AppendDatapoint(ascending(601).back().first, 5, false);
    // The 600 records fill bytes 0 to 9599, so the appended one starts at 600 * 16 = 9600. Reading
    // it through the old reader shows that the append reached the cached blocks as well.
    reader->setOffset(600 * 16);
    EXPECT_FALSE(reader->Eof());
    EXPECT_EQ(reader->ReadDouble(), ascending(601).back().first);
}

// This unit was never loaded, so it has no files to rename. Changing its id instead loads whatever
// the folder holds under the new id, here the three records of unit 77.
TEST_F(FilesTest, ReKeyingAUnitWithoutFileReferencesReloadsIt)
{
    writeUnitFiles(77, ascending(3));
    cDatabase unit;
    unit.blockCacheHandle = catalogue.cache().handle();  // whose state names the folder
    unit.UniqueID = kId;
    unit.name = QStringLiteral("Recovered");
    unit.MyXML = std::make_shared<CXML>();
    LogCapture log;
    unit.ChangeUniqueID(77);
    EXPECT_TRUE(log.containsPart(QStringLiteral("reloading for recovered unit data Recovered")));
    EXPECT_EQ(unit.RecordCount, 3u);
}

TEST_F(FilesTest, RenamingTellsTheListeners)
{
    auto unit = loadUnit(kId);
    // The log is attached after loading, so it holds only what the rename sends. The event carries
    // the old name as well as the new one.
    UnitEventLog events(catalogue.events());
    unit->ChangeName(QStringLiteral("Porch"));
    EXPECT_EQ(events.lines, QStringList{QStringLiteral("renamed 1234 Lamp->Porch")});
}

// Deleting removes the data and index files but leaves the settings file in the folder.
TEST_F(FilesTest, DeleteRemovesDataAndIndexKeepsTheSettingsAndClosesEverything)
{
    writeUnitFiles(kId, ascending(10));
    CXML settings;
    settings.SaveToFile(FolderItem(path(cDatabase::SettingsFileName(kId))));
    auto unit = loadUnit(kId);
    // A cached block and open streams are set up first, so that the checks after Delete have
    // something to see released.
    auto reader = unit->getCacheForReading(0);
    unit->ReOpenFiles();
    UnitEventLog events(catalogue.events());
    unit->Delete();
    // The list row goes and the detail window closes itself on this event.
    EXPECT_EQ(events.lines, QStringList{QStringLiteral("deleted 1234")});
    EXPECT_FALSE(unit->DataStream);
    EXPECT_FALSE(unit->IndexStream);
    EXPECT_FALSE(QFile::exists(dataPath(kId)));
    EXPECT_FALSE(QFile::exists(indexPath(kId)));
    EXPECT_TRUE(QFile::exists(path(cDatabase::SettingsFileName(kId))));
    // The cache must drop the unit's blocks even though a reader is still held here.
    EXPECT_TRUE(cache().ActiveDiskChunks.isEmpty());
}

}  // namespace
