// Recovery: files damaged by a crash (a torn last record, a torn or short or
// wrong index) open with every whole record and an index that agrees with
// them, a data file that another program cuts or lengthens under an open
// unit shows its readers whole records only, and an appender killed at
// random moments loses no completed record.

#include "FakeStoreLinks.h"
#include "StoreTestSupport.h"

#include "store/UnitQueries.h"
#include "store/UnitStatistics.h"
#include "store/cVemoQuery.h"
#include "tests/support/KilledAppender.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace storetest;

namespace {

constexpr double kId = 4242;

class RecoveryTest : public StoreTest {};

TEST_F(RecoveryTest, TornLastRecordIsCutBackAndAppendsStayAligned)
{
    const std::vector<Record> records = ascending(501);
    QByteArray bytes = encodeRecords(records);
    bytes.append("\x41\xe6\x00\x00\x00\x00\x00", 7);  // a write cut short
    writeAll(dataPath(kId), bytes);
    writeAll(indexPath(kId), encodeIndex(indexFor(records)));
    LogCapture log;
    auto unit = loadUnit(kId);
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("ended in a partial record of 7 bytes; cut back to 501 whole records")));
    EXPECT_EQ(unit->RecordCount, 501u);
    EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), records.back().first);
    unit->AppendDatapoint(records.back().first + 60, 1, false);
    std::vector<Record> expected = records;
    expected.emplace_back(records.back().first + 60, 1);
    EXPECT_EQ(readAll(dataPath(kId)).size(), 502 * 16);
    EXPECT_EQ(recordsOnDisk(kId), expected);
}

TEST_F(RecoveryTest, IndexThatDisagreesWithTheDataIsRebuiltOnLoad)
{
    const std::vector<Record> records = ascending(1234);
    struct Case {
        const char* what;
        QByteArray index;
    };
    std::vector<double> wrongLast = indexFor(records);
    wrongLast.back() += 1;
    std::vector<double> missingLast = indexFor(records);
    missingLast.pop_back();
    std::vector<double> oneMore = indexFor(records);
    oneMore.push_back(oneMore.back());  // a node written twice
    // Garbled dates in a file of the right length.
    std::vector<double> swapped = indexFor(records);
    std::swap(swapped[0], swapped[1]);
    std::vector<double> notANumber = indexFor(records);
    notANumber[1] = std::nan("");
    std::vector<double> wrongFirst = indexFor(records);
    wrongFirst.front() -= 1;
    const std::vector<Case> cases = {
        {"missing last node", encodeIndex(missingLast)},        {"duplicated node", encodeIndex(oneMore)},
        {"torn node", encodeIndex(indexFor(records)).left(20)}, {"wrong last node", encodeIndex(wrongLast)},
        {"dates out of order", encodeIndex(swapped)},           {"date not a number", encodeIndex(notANumber)},
        {"wrong first node", encodeIndex(wrongFirst)},          {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(dataPath(kId), encodeRecords(records));
        writeAll(indexPath(kId), c.index);
        LogCapture log;
        auto unit = loadUnit(kId);
        EXPECT_TRUE(log.containsPart(QStringLiteral("rebuilding the index")));
        EXPECT_EQ(indexOnDisk(kId), indexFor(records));
        EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), indexFor(records));
        EXPECT_TRUE(unit->indexLoaded);
    }
}

// A garbled node that still ascends passes the load; the first reader that
// reads the data at that node sees it and the index is rebuilt.
TEST_F(RecoveryTest, IndexNodeThatDisagreesWithTheDataAtAReadIsRebuilt)
{
    const std::vector<Record> records = ascending(1600);
    for (const bool motionSearch : {false, true}) {
        SCOPED_TRACE(motionSearch ? "moving to the nearest date" : "reader at a date");
        catalogue.ResetCatalogue();
        std::vector<double> garbled = indexFor(records);
        garbled[2] += 1;
        writeUnitFiles(kId, records, &garbled);
        LogCapture log;
        const std::shared_ptr<cDatabase> unit(loadUnit(kId).release());
        unit->catalogue = catalogue.handle();
        catalogue.gUnitIndexByID->insert(kId, unit);
        unit->ReOpenFiles();
        ASSERT_EQ(unit->IndexDate.at(2), garbled[2]) << "the load cannot see a node that still ascends";

        const double inBlockTwo = records[1100].first;
        if (motionSearch) {
            ASSERT_TRUE(unit->MoveToNearestDate(inBlockTwo + 1));
        } else {
            auto reader = unit->getCacheForReading(inBlockTwo);
            ASSERT_TRUE(reader);
            EXPECT_EQ(reader->ReadDouble(), inBlockTwo) << "the data, not the node, decides";
        }
        EXPECT_TRUE(log.containsPart(QStringLiteral("index node 2 names the date")));
        testsupport::waitUntil([&] { return indexOnDisk(kId) == indexFor(records); });
        EXPECT_EQ(indexOnDisk(kId), indexFor(records));
        EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), indexFor(records));
        unit->CloseFiles();
    }
}

TEST_F(RecoveryTest, MissingIndexIsRebuiltFromTheData)
{
    const std::vector<Record> records = ascending(1001);
    writeAll(dataPath(kId), encodeRecords(records));
    auto unit = loadUnit(kId);
    EXPECT_EQ(indexOnDisk(kId), indexFor(records));
    EXPECT_EQ(unit->RecordCount, 1001u);
}

TEST_F(RecoveryTest, DataFileRemovedUnderALoadedUnitStartsItAgainFromNoRecords)
{
    // The files of a unit that was loaded (or restored from the start-up
    // cache) can vanish before its next append. The new data file is empty:
    // appending at the old record count would leave a run of zero records
    // dated 1904 in front of the new value.
    const std::vector<Record> records = ascending(3);
    writeAll(dataPath(kId), encodeRecords(records));
    auto unit = loadUnit(kId);
    unit->CloseFiles();
    ASSERT_TRUE(QFile::remove(dataPath(kId)));
    ASSERT_TRUE(QFile::remove(indexPath(kId)));
    LogCapture log;

    const double when = records.back().first + 60;
    unit->AppendDatapoint(when, 1, false);

    EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{when, 1}}));
    EXPECT_EQ(indexOnDisk(kId), std::vector<double>{when});
    EXPECT_EQ(unit->RecordCount, 1u);
    ASSERT_TRUE(unit->FirstRecordDate.has_value());
    EXPECT_EQ(unit->FirstRecordDate->TotalSeconds(), when);
    EXPECT_TRUE(log.containsPart(QStringLiteral("was missing; a new empty one was made")));
}

// ---- a data file changed by another program under an open unit ----

std::vector<Record> recordsOf(const cVemoQuery& result)
{
    std::vector<Record> out;
    for (size_t i = 0; i < result.dateCache.size(); ++i)
        out.emplace_back(result.dateCache[i], result.valueCache[i]);
    return out;
}

// Bytes cut off a unit's data file, or added to it, while the unit is open
// and its last block is cached: every reader takes the whole records the
// file holds now and nothing of the partial one (which read as records of
// 1904, of the year 31,690,642 and values near 1e300), the partial record
// is told once, and nothing stored is cut away.
TEST_F(RecoveryTest, APartialRecordMadeUnderAnOpenUnitIsReadByNoReader)
{
    const std::vector<Record> records = ascending(10);
    const struct {
        const char* what;
        qint64 change;  // bytes added (cut off when negative)
        size_t whole;   // whole records left
    } cases[] = {
        {"5 bytes cut off", -5, 9},
        {"7 bytes added", 7, 10},
        {"a record and 5 bytes cut off", -21, 8},
    };
    double id = kId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        id += 2;
        writeUnitFiles(id, records);
        auto unit = loadUnit(id);
        // Its end block in the cache, as after any read or append.
        ASSERT_EQ(recordsOf(UnitQueries::mostRecent(*unit, 3, 0)).size(), 3u);
        {
            QFile file(dataPath(id));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            if (c.change < 0) {
                ASSERT_TRUE(file.resize(file.size() + c.change));
            } else {
                file.seek(file.size());
                file.write(QByteArray("\x41\xe6\x7f\x12\x34\x56\x78", int(c.change)));
            }
        }
        const QByteArray changed = readAll(dataPath(id));
        const std::vector<Record> whole(records.begin(), records.begin() + qsizetype(c.whole));
        // The same readings from a unit whose file holds just those records.
        writeUnitFiles(id + 1, whole);
        auto oracle = loadUnit(id + 1);
        const double at = whole.back().first + 30;
        const UnitStatistics::Clock clock = [at] { return at; };

        LogCapture log;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(recordsOf(UnitQueries::mostRecent(*unit, 3, 0)),
                      std::vector<Record>(whole.end() - 3, whole.end()));
            EXPECT_EQ(recordsOf(UnitQueries::mostRecent(*unit, 100, 0)), whole);
            // The page of records 8 and 9, asked for by the byte they ended at
            // before: the whole ones of them.
            EXPECT_EQ(recordsOf(UnitQueries::mostRecent(*unit, 2, qint64(records.size()) * 16)),
                      std::vector<Record>(whole.begin() + qMin<qsizetype>(8, whole.size()), whole.end()));
            EXPECT_EQ(recordsOf(UnitQueries::runQuery(*unit, DateValue(0.0), DateValue(4.0e9))), whole);
            EXPECT_EQ(recordsOf(UnitQueries::runQuery(*unit, DateValue(whole.back().first), DateValue(4.0e9))),
                      std::vector<Record>{whole.back()});
            EXPECT_EQ(UnitStatistics::Average(*unit, 20, clock), UnitStatistics::Average(*oracle, 20, clock));
            EXPECT_EQ(UnitStatistics::maxValue(*unit, 20, clock), UnitStatistics::maxValue(*oracle, 20, clock));
            EXPECT_EQ(UnitStatistics::DutyCycleLastCycleOnly(*unit), UnitStatistics::DutyCycleLastCycleOnly(*oracle));
        }
        // Told once, naming the unit, the file and what is read.
        ASSERT_EQ(log.countPart(QStringLiteral("not a whole number of records")), 1) << log.messages().join('\n').toStdString();
        EXPECT_TRUE(log.containsPart(QStringLiteral("Lamp: data file \"") + cDatabase::DataFileName(id) +
                                     QStringLiteral("\" is %1 bytes long, not a whole number of records")
                                         .arg(changed.size())));
        EXPECT_TRUE(log.containsPart(QStringLiteral("reads take its %1 whole records").arg(c.whole)));
        // Nothing was cut: the bytes are as the other program left them.
        EXPECT_EQ(readAll(dataPath(id)), changed);
    }
}

// The next value stored makes the file whole again, and a partial record
// found after that is told again.
TEST_F(RecoveryTest, TheNextValueMendsAPartialRecordAndALaterOneIsToldAgain)
{
    const std::vector<Record> records = ascending(10);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    LogCapture log;
    double next = records.back().first;
    for (const qint64 added : {7, 3}) {
        SCOPED_TRACE(added);
        {
            QFile file(dataPath(kId));
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray(int(added), '\x7f'));
        }
        EXPECT_EQ(UnitQueries::mostRecent(*unit, 1, 0).dateCache, std::vector<double>{next});
        next += 60;
        unit->AppendDatapoint(next, 4, false);
        EXPECT_EQ(readAll(dataPath(kId)).size() % 16, 0);
        EXPECT_EQ(recordsOf(UnitQueries::mostRecent(*unit, 1, 0)), (std::vector<Record>{{next, 4}}));
    }
    EXPECT_EQ(log.countPart(QStringLiteral("not a whole number of records")), 2);
}

// ---- a data file cut, emptied, replaced or removed under a loaded unit ----

// Cuts `bytes` off the end of the file in place (a disk tool, an older copy
// restored over it): the same file, shorter.
void cutFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(qMax<qint64>(0, file.size() - bytes)));
}

// Writes `bytes` beside `path` and renames them over it, as backup restores
// and sync tools write a file.
void renameOver(const QString& path, const QByteArray& bytes)
{
    const QString fresh = path + QStringLiteral(".restored");
    writeAll(fresh, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
}

// The one graph of the catalogue, showing its units: it must drop what it
// loaded of records that are gone.
struct ShowingGraph {
    explicit ShowingGraph(IndexSupport& catalogue) : graphs(catalogue)
    {
        graphs.count = [] { return 1; };
        graphs.invalidate = [this](int, cDatabase*) { ++dropped; };
    }
    FakeGraphRegistry graphs;
    int dropped = 0;
};

// Bytes cut off the data file of a loaded unit, whose files an append left
// open or that were closed since. The next value goes right after the last
// whole record the file holds (not at 16 times the count the unit knew,
// which left records of zeros dated 1904 and read 30.37 as 30.3671875), the
// cut is told, no index node outlives the records it named, and every
// reader and the store checker see the records the file holds.
TEST_F(RecoveryTest, AValueAfterADataFileWasCutGoesAfterItsLastWholeRecord)
{
    const struct {
        const char* what;
        size_t records;
        qint64 cut;  // bytes
    } cases[] = {
        {"21 bytes", 55, 21},
        {"800 bytes", 55, 800},
        {"emptied", 55, 55 * 16},
        {"blocks of the index", 1700, 900 * 16 + 5},
    };
    ShowingGraph graph(catalogue);
    int& dropped = graph.dropped;
    double id = kId;
    for (const auto& c : cases) {
        // The data file kept open with its index, without it (an index the
        // system would not open for writing), or both closed.
        for (const char* open : {"files open", "data file open alone", "files closed"}) {
            const bool keptOpen = std::strcmp(open, "files closed") != 0;
            SCOPED_TRACE(testing::Message() << c.what << ", " << open);
            id += 1;
            std::vector<Record> records = ascending(c.records - 1);
            writeUnitFiles(id, records);
            auto unit = loadUnit(id);
            unit->catalogue = catalogue.handle();
            // One value through the store: the files stay open, its end
            // block is cached, and a reader has read it.
            records.emplace_back(records.back().first + 60, 30.37);
            unit->AppendDatapoint(records.back().first, records.back().second, false);
            ASSERT_EQ(UnitQueries::mostRecent(*unit, 1, 0).valueCache, std::vector<double>{30.37});
            if (!keptOpen)
                unit->CloseFiles();
            if (std::strcmp(open, "data file open alone") == 0) {
                unit->IndexStream->Close();
                unit->IndexStream.reset();
            }
            cutFile(dataPath(id), c.cut);
            const size_t whole = size_t(qMax<qint64>(0, qint64(c.records) * 16 - c.cut) / 16);
            std::vector<Record> expected(records.begin(), records.begin() + qsizetype(whole));

            // Each case is the home's first change: told in full.
            catalogue.fileChanges() = UnitsRepeatReport(cDatabase::fileChangeTexts());
            LogCapture log;
            dropped = 0;
            const double when = records.back().first + 3600;
            unit->AppendDatapoint(when, 30.37, false);
            expected.emplace_back(when, 30.37);
            EXPECT_GE(dropped, 1);

            EXPECT_EQ(recordsOnDisk(id), expected);
            EXPECT_EQ(readAll(dataPath(id)).size(), qint64(expected.size()) * 16);
            EXPECT_EQ(unit->RecordCount, expected.size());
            EXPECT_EQ(indexOnDisk(id), indexFor(expected));
            EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), indexFor(expected));
            EXPECT_EQ(recordsOf(UnitQueries::runQuery(*unit, DateValue(0.0), DateValue(4.0e9))), expected);
            EXPECT_EQ(recordsOf(UnitQueries::mostRecent(*unit, 2, 0)),
                      std::vector<Record>(expected.end() - qMin<qsizetype>(2, expected.size()), expected.end()));
            EXPECT_EQ(unit->Validate(), 0);
            EXPECT_TRUE(log.containsPart(QStringLiteral("Lamp: data file \"") + cDatabase::DataFileName(id) +
                                         QStringLiteral("\" is %1 bytes long where the unit's %2 records took %3 "
                                                        "(another program cut it)")
                                             .arg(qMax<qint64>(0, qint64(c.records) * 16 - c.cut))
                                             .arg(c.records)
                                             .arg(c.records * 16)))
                << log.messages().join('\n').toStdString();
            unit->CloseFiles();
        }
    }
}

// A job that reaches the unit while its append follows a file another
// program cut (telling the graphs yields) suspends the unit's writes and
// closes its files: the value waits in the queue for the job's end, as any
// value arriving then does, instead of failing for a data file "that could
// not be opened".
TEST_F(RecoveryTest, AJobThatSuspendsTheWritesWhileACutIsFollowedGetsTheValueQueued)
{
    ShowingGraph graph(catalogue);
    std::vector<Record> records = ascending(54);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    unit->catalogue = catalogue.handle();
    records.emplace_back(records.back().first + 60, 30.37);
    unit->AppendDatapoint(records.back().first, records.back().second, false);
    // 55 records, 21 bytes cut while the files were closed: 53 whole ones
    // are left, found as the append opens the file again.
    unit->CloseFiles();
    cutFile(dataPath(kId), 21);
    cDatabase* held = unit.get();
    graph.graphs.invalidate = [held](int, cDatabase*) {
        held->disableUpdates();
        held->CloseFiles();
    };
    LogCapture log;
    const double when = records.back().first + 3600;
    unit->AppendDatapoint(when, 42.0, false);
    EXPECT_FALSE(log.containsPart(QStringLiteral("could not be opened"))) << log.messages().join('\n').toStdString();
    ASSERT_EQ(unit->queuedDatapoints.size(), 1);
    EXPECT_EQ(unit->queuedDatapoints.front().first, when);

    graph.graphs.invalidate = [](int, cDatabase*) {};
    unit->enableUpdatesMainThread();
    std::vector<Record> expected(records.begin(), records.begin() + 53);
    expected.emplace_back(when, 42.0);
    EXPECT_EQ(recordsOnDisk(kId), expected);
    EXPECT_EQ(unit->Validate(), 0);
}

// Another file renamed over a loaded unit's data file (a backup restored,
// a sync tool), or the file removed, while an append left it open: the
// values that follow go into the file that has the name now, not into the
// one that no name leads to, and readers see its records, not the blocks
// cached from the old one.
TEST_F(RecoveryTest, ValuesAfterADataFileWasReplacedGoIntoTheNewFile)
{
    const std::vector<Record> old = ascending(1200, 3.0e9);
    // What the restore brings: fewer records, of other dates and values.
    std::vector<Record> restored = ascending(700, 2.9e9, 30);
    for (Record& r : restored)
        r.second += 100;
    const std::vector<Record> none;
    const struct {
        const char* what;
        const std::vector<Record>* replacement;  // renamed over the data file
        bool indexReplaced;                      // restored with the data file
    } cases[] = {
        {"data file replaced", &restored, false},
        {"data and index files restored together", &restored, true},
        {"an empty file renamed over it", &none, false},
        {"data file removed", nullptr, false},
    };
    ShowingGraph graph(catalogue);
    int& dropped = graph.dropped;
    double id = kId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        id += 1;
        writeUnitFiles(id, old);
        auto unit = loadUnit(id);
        unit->catalogue = catalogue.handle();
        unit->AppendDatapoint(old.back().first + 60, 1, false);
        dropped = 0;
        ASSERT_EQ(recordsOf(UnitQueries::runQuery(*unit, DateValue(0.0), DateValue(4.0e9))).size(), 1201u);
        std::vector<Record> expected;
        if (c.replacement) {
            renameOver(dataPath(id), encodeRecords(*c.replacement));
            expected = *c.replacement;
        } else {
            ASSERT_TRUE(QFile::remove(dataPath(id)));
        }
        if (c.indexReplaced)
            renameOver(indexPath(id), encodeIndex(indexFor(restored)));

        catalogue.fileChanges() = UnitsRepeatReport(cDatabase::fileChangeTexts());
        LogCapture log;
        const double first = old.back().first + 600;
        for (int i = 0; i < 3; ++i) {
            unit->AppendDatapoint(first + 60 * i, 7 + i, false);
            expected.emplace_back(first + 60 * i, 7 + i);
        }

        EXPECT_GE(dropped, 1);
        EXPECT_EQ(recordsOnDisk(id), expected);
        EXPECT_EQ(unit->RecordCount, expected.size());
        EXPECT_EQ(indexOnDisk(id), indexFor(expected));
        EXPECT_EQ(recordsOf(UnitQueries::runQuery(*unit, DateValue(0.0), DateValue(4.0e9))), expected);
        EXPECT_EQ(recordsOf(UnitQueries::mostRecent(*unit, 5, 0)),
                  std::vector<Record>(expected.end() - qMin<qsizetype>(5, expected.size()), expected.end()));
        ASSERT_TRUE(unit->FirstRecordDate.has_value());
        EXPECT_EQ(unit->FirstRecordDate->TotalSeconds(), expected.front().first);
        EXPECT_EQ(unit->Validate(), 0);
        EXPECT_EQ(log.countPart(QStringLiteral("Lamp: data file \"") + cDatabase::DataFileName(id) +
                                QStringLiteral("\" was replaced or removed by another program while the unit held it "
                                               "open")),
                  1)
            << log.messages().join('\n').toStdString();
        unit->CloseFiles();
    }
}

// ---- an appender killed at random moments ----

// Where the child reports how many appends have returned: a shared mapping
// of a small file survives the child's death.
class ProgressFile {
public:
    explicit ProgressFile(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
        if (m_fd >= 0 && ::ftruncate(m_fd, sizeof(qint64)) == 0)
            m_value = static_cast<volatile qint64*>(
                ::mmap(nullptr, sizeof(qint64), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0));
    }
    ~ProgressFile()
    {
        if (m_value && m_value != MAP_FAILED)
            ::munmap(const_cast<qint64*>(m_value), sizeof(qint64));
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_value && m_value != MAP_FAILED; }
    qint64 get() const { return *m_value; }
    void set(qint64 v) { *m_value = v; }

private:
    int m_fd = -1;
    volatile qint64* m_value = nullptr;
};

using namespace killedappender;

// Run only as the child of KilledAppenderLosesNoCompletedRecord: appends
// without pause to the unit in VEMO_APPENDER_DIR until it is killed.
TEST(StoreAppenderChild, AppendUntilKilled)
{
    const QString dirPath = qEnvironmentVariable("VEMO_APPENDER_DIR");
    if (dirPath.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    ProgressFile progress(dirPath + QStringLiteral("/progress"));
    ASSERT_TRUE(progress.ok());
    appendUntilKilled(FolderItem(dirPath), kId, [&progress](qint64 completed) { progress.set(completed); });
}

TEST_F(RecoveryTest, KilledAppenderLosesNoCompletedRecord)
{
    ProgressFile progress(path(QStringLiteral("progress")));
    ASSERT_TRUE(progress.ok());
    progress.set(0);
    QRandomGenerator rng(31);
    const int kills = 4;
    qint64 lastProgress = 0;
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEMO_APPENDER_DIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StoreAppenderChild.AppendUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Wait until it appends, then let it run a random while.
        for (int waited = 0; progress.get() <= lastProgress && waited < 10000; waited += 5)
            QThread::msleep(5);
        ASSERT_GT(progress.get(), lastProgress) << "the appender never appended";
        QThread::msleep(5 + rng.bounded(60));
        child.kill();  // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        const qint64 completed = progress.get();

        cache().ClearDiskCache(nullptr);
        auto unit = loadUnit(kId, QStringLiteral("Appender"));
        unit->CloseFiles();
        const std::vector<Record> onDisk = recordsOnDisk(kId);
        SCOPED_TRACE(testing::Message() << "round " << round << ", completed " << completed << ", on disk "
                                        << onDisk.size());
        ASSERT_EQ(readAll(dataPath(kId)).size() % 16, 0) << "no misaligned record";
        ASSERT_GE(qint64(onDisk.size()), completed) << "a completed append was lost";
        ASSERT_LE(qint64(onDisk.size()), completed + 1) << "only the append in progress may have landed";
        for (size_t i = 0; i < onDisk.size(); ++i)
            ASSERT_EQ(onDisk[i], Record(kBase + double(i), valueOf(qint64(i)))) << "record " << i;
        EXPECT_EQ(unit->RecordCount, onDisk.size());
        EXPECT_EQ(indexOnDisk(kId), indexFor(onDisk));
        EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), indexFor(onDisk));
        lastProgress = qint64(onDisk.size());
        progress.set(lastProgress);
    }
}

}  // namespace
