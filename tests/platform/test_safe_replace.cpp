// Safe replacement of whole files, with faults injected at each step: the
// target keeps its bytes, the temporary file never stays, and the failing
// step is the one reported.

#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/SafeReplace.h"
#include "tests/support/FakeFileLayer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

using SafeReplace::Step;

// kOld and kNew differ in every comparison, so reading the target tells whether it was replaced.
// kNew is 9 bytes long, which the short write cases rely on, and the batch tests append the file's
// number to it.
const QByteArray kOld = "old bytes of the target";
const QByteArray kNew = "new bytes";
// The generated digits go between the prefix and the suffix. A test makes the name itself and
// passes it on, so it knows the temporary path before the replacement starts and can aim a fault
// at it.
const SafeReplace::TempNamePattern kPattern{QStringLiteral("working_"), QStringLiteral("#"), QStringLiteral("_target")};

// Writes through a stream of its own and not through ReplaceFile, so a test can prepare or disturb
// a target without the steps under test. A failed ASSERT_NE leaves only this helper; the calling
// test goes on.
void writeFile(const FolderItem& f, const QByteArray& bytes)
{
    auto s = BinaryStream::Create(f);
    ASSERT_NE(s, nullptr) << f.NativePath().toStdString();
    s->WriteBytes(bytes);
}

// The file's bytes; nullopt when it does not exist.
std::optional<QByteArray> bytesOf(const FolderItem& f)
{
    // A failed open counts as absent, so nullopt and an existing but empty file stay distinct: the
    // latter gives an empty byte array.
    auto s = BinaryStream::Open(f);
    if (!s)
        return std::nullopt;
    return s->ReadBytes(f.Length());
}

// GoogleTest builds a new fixture for each TEST_F, so each test starts with an empty folder and a
// fake layer of its own. Tests that loop over cases share both between rounds and must delete the
// target and reset the faults themselves.
class SafeReplaceTest : public ::testing::Test {
protected:
    void TearDown() override { clearFaults(); }
    // Resets the hooks that most tests set. It leaves syncFileSystem and writeError alone, so a
    // test that sets either of those has to clear it too.
    void clearFaults()
    {
        layer.exchange = nullptr;
        layer.sync = nullptr;
        layer.shortWrite.reset();
    }
    FolderItem target() const { return FolderItem(dir.path()).Child(QStringLiteral("target")); }
    // The plain files in the folder, names only, sorted.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The folder and what is left in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    testsupport::FakeFileLayer layer;
};

// One row of the fault table: the state before, where the fault strikes, and what must be reported
// and left behind. A null arrange or whileWriting is skipped.
struct FaultCase {
    const char* name;
    bool targetExists;
    // Sets the fault up before the replacement; gets the temporary file.
    std::function<void(const FolderItem& temp, testsupport::FakeFileLayer& layer)> arrange;
    // Runs inside the writer before it writes the new bytes.
    std::function<void(BinaryStream& out, const FolderItem& target)> whileWriting;
    Step failed;
    // The errno value that the result must carry, whether it came from a hook of the layer, from
    // the file system or from the exception the writer threw.
    int error;
    // The target afterwards; nullopt for absent.
    std::optional<QByteArray> after;
};

// The rows follow the order of the steps. Whether the target exists decides the last one: an
// existing target is exchanged with the temporary file, a missing one gets the temporary file by a
// rename.
const FaultCase kFaults[] = {
    {"create: a folder holds the temporary name", true,
     [](const FolderItem& temp, testsupport::FakeFileLayer&) { ASSERT_EQ(temp.CreateAsFolder(), 0); }, nullptr,
     Step::Create, EISDIR, kOld},
    {"write: the writer raises half way", true, nullptr,
     [](BinaryStream& out, const FolderItem&) {
         // Some bytes are written before the throw, so the temporary file is incomplete and must
         // be dropped rather than take the target's name.
         out.WriteBytes("half");
         throw IOException("no space left", ENOSPC);
     },
     Step::Write, ENOSPC, kOld},
    {"flush: fsync of the temporary file refused", true,
     [](const FolderItem& temp, testsupport::FakeFileLayer& layer) {
         layer.sync = testsupport::FakeFileLayer::FailSyncOf(temp.NativePath());
     },
     nullptr, Step::Flush, EIO, kOld},
    {"flush of a new file refused: nothing is created", false,
     [](const FolderItem& temp, testsupport::FakeFileLayer& layer) {
         layer.sync = testsupport::FakeFileLayer::FailSyncOf(temp.NativePath());
     },
     nullptr, Step::Flush, EIO, std::nullopt},
    {"flush: the disk fills part way through the temporary file", true,
     [](const FolderItem& temp, testsupport::FakeFileLayer& layer) {
         // The limit of 4 lies inside the 9 bytes of kNew. The error belongs to Flush and not to
         // Write because the stream holds so few bytes back until later, and the writer has
         // returned normally by then.
         layer.shortWrite = testsupport::FakeFileLayer::ShortWrite{temp.NativePath(), 4, ENOSPC};
     },
     nullptr, Step::Flush, ENOSPC, kOld},
    {"flush: the disk refuses the first write of a new file", false,
     [](const FolderItem& temp, testsupport::FakeFileLayer& layer) {
         layer.shortWrite = testsupport::FakeFileLayer::ShortWrite{temp.NativePath(), 0, EIO};
     },
     nullptr, Step::Flush, EIO, std::nullopt},
    {"exchange refused", true,
     [](const FolderItem&, testsupport::FakeFileLayer& layer) {
         // EIO is a real failure and ends the replacement. EINVAL would not do here: it means that
         // the file system cannot exchange, and the replacement then renames over the target and
         // succeeds.
         layer.exchange = [](const QString&, const QString&) { return EIO; };
     },
     nullptr, Step::Exchange, EIO, kOld},
    {"rename: another writer made the target meanwhile", false, nullptr,
     [](BinaryStream&, const FolderItem& target) { writeFile(target, "another writer's bytes"); }, Step::Rename, EEXIST,
     QByteArray("another writer's bytes")},
};

// Runs each row through the same replacement. The fault differs, but the checks are the same: the
// step and error named, the target's bytes, and no leftover file.
TEST_F(SafeReplaceTest, AFailedStepKeepsTheTargetRemovesTheTemporaryFileAndIsNamed)
{
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        clearFaults();
        // The round before may have left a target, and a row with targetExists false needs it
        // gone.
        target().Delete();
        if (c.targetExists)
            writeFile(target(), kOld);
        const QString tempName = SafeReplace::TempName(kPattern);
        const FolderItem temp = target().Parent().Child(tempName);
        if (c.arrange)
            c.arrange(temp, layer);

        // The writer first lets the row interfere, then writes the new bytes. When whileWriting
        // throws, kNew is not written at all.
        const SafeReplace::Result r = SafeReplace::ReplaceFile(layer, target(), tempName, [&](BinaryStream& out) {
            if (c.whileWriting)
                c.whileWriting(out, target());
            out.WriteBytes(kNew);
        });

        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.failed, c.failed) << SafeReplace::StepName(r.failed);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.temp, temp);
        // This tells what was there when the replacement began. In the rename row it stays false
        // although another writer's file holds the name by the end.
        EXPECT_EQ(r.targetExisted, c.targetExists);
        EXPECT_FALSE(r.Describe().isEmpty());
        EXPECT_EQ(bytesOf(target()), c.after);
        // Only plain files are listed, so the folder that blocks the temporary name in the create
        // case does not show up here.
        EXPECT_EQ(files(), c.after ? QStringList{QStringLiteral("target")} : QStringList{});
        temp.Delete();  // the folder of the create case, which is the test's
    }
}

// ReplaceFile does not let the writer's exception escape; it stores it in the result. Describe
// then gives the exception's own message instead of a text about the step.
TEST_F(SafeReplaceTest, WhatTheWriterRaisedIsHandedBackUnchanged)
{
    const SafeReplace::Result r =
        SafeReplace::ReplaceFile(layer, target(), SafeReplace::TempName(kPattern), [](BinaryStream&) -> void {
            throw IOException("the document cannot be written", EINVAL);
        });
    // This must stop the test when it fails, since rethrowing a null exception_ptr is undefined
    // behaviour.
    ASSERT_TRUE(r.exception);
    EXPECT_EQ(r.Describe(), QStringLiteral("the document cannot be written"));
    try {
        // Rethrowing shows that the type survived as well as the message: anything but an
        // IOException would pass the handler below and fail the test.
        std::rethrow_exception(r.exception);
    } catch (const IOException& e) {
        EXPECT_EQ(e.ErrorCode(), EINVAL);
    }
}

struct SuccessCase {
    const char* name;
    bool targetExists;
    // The errno value the fake exchange answers with. With 0 no hook is installed at all.
    int exchangeRefusal;  // 0: the file system exchanges
};

TEST_F(SafeReplaceTest, SuccessLeavesTheNewBytesUnderTheTargetNameOnly)
{
    const SuccessCase cases[] = {
        {"an existing target is exchanged", true, 0},
        {"a missing target is created", false, 0},
        {"a file system without exchange renames over the target", true, EINVAL},
    };
    for (const SuccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        target().Delete();
        if (c.targetExists)
            writeFile(target(), kOld);
        // Each round assigns the hook anew, so a refusal does not carry over to the next case. The
        // empty function is spelled out with its type because a null pointer and a lambda have no
        // common type for the conditional.
        layer.exchange =
            (c.exchangeRefusal == 0 ? std::function<int(const QString&, const QString&)>()
                                    : [err = c.exchangeRefusal](const QString&, const QString&) { return err; });

        const SafeReplace::Result r = SafeReplace::ReplaceFile(layer, target(), SafeReplace::TempName(kPattern), kNew);

        EXPECT_TRUE(r.ok()) << SafeReplace::StepName(r.failed) << " " << r.Describe().toStdString();
        EXPECT_EQ(r.targetExisted, c.targetExists);
        EXPECT_EQ(bytesOf(target()), kNew);
        // After an exchange the old bytes lie under the temporary name, so a single file in the
        // list also proves that they were deleted.
        EXPECT_EQ(files(), QStringList{QStringLiteral("target")});
    }
}

// If the name changed first, a crash could leave the target's name on a file whose bytes never
// reached the disk. The hooks log their calls in one list, so the order can be read from it.
TEST_F(SafeReplaceTest, TheNewBytesReachTheDiskBeforeTheyTakeTheTargetsName)
{
    writeFile(target(), kOld);
    const QString tempName = SafeReplace::TempName(kPattern);
    const QString tempPath = target().Parent().Child(tempName).NativePath();
    QStringList events;
    layer.sync = ([&](const QString& p) {
        // Syncs of other paths, such as the folder's, are let through without a record, as only
        // the order of the temporary file and the exchange matters here.
        if (p == tempPath)
            events << QStringLiteral("sync temporary file");
        return 0;
    });
    layer.exchange = ([&](const QString&, const QString&) {
        events << QStringLiteral("exchange");
        return EINVAL;  // renamed over instead, so the test needs no swap of its own
    });
    ASSERT_TRUE(SafeReplace::ReplaceFile(layer, target(), tempName, kNew).ok());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("sync temporary file"));
    EXPECT_TRUE(events.contains(QStringLiteral("exchange")));
}

// Compares the whole list of events, so a second flush of the temporary file or a missing or early
// flush of the folder fails as surely as a wrong order.
TEST_F(SafeReplaceTest, TheTemporaryFileIsFlushedOnceAndTheFolderAfterTheNameChanges)
{
    const QString syncTemp = QStringLiteral("sync temporary file");
    const QString exchange = QStringLiteral("exchange");
    const QString syncFolder = QStringLiteral("sync folder");
    const struct {
        const char* name;
        bool targetExists;
        std::optional<int> exchangeAnswer;  // nullopt: the file system's own exchange, unobserved
        QStringList events;
    } cases[] = {
        {"an existing target is exchanged", true, std::nullopt, {syncTemp, syncFolder}},
        {"the exchange as the seam sees it", true, 0, {syncTemp, exchange, syncFolder}},
        {"renamed over where the file system cannot exchange", true, EINVAL, {syncTemp, exchange, syncFolder}},
        {"a new target is renamed into place", false, std::nullopt, {syncTemp, syncFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target().Delete();
        if (c.targetExists)
            writeFile(target(), kOld);
        const QString tempName = SafeReplace::TempName(kPattern);
        const QString tempPath = target().Parent().Child(tempName).NativePath();
        const QString folderPath = target().Parent().NativePath();
        QStringList events;
        layer.sync = ([&](const QString& p) {
            // An unexpected path is logged under its own name, so it breaks the comparison and the
            // failure output shows which file was flushed.
            events << (p == tempPath ? syncTemp : p == folderPath ? syncFolder : QStringLiteral("sync of ") + p);
            return 0;
        });
        if (c.exchangeAnswer) {
            // For the answer 0 the hook swaps the files itself in three renames: a to a.swap, b to
            // a, a.swap to b. The detour is needed because QFile::rename does not overwrite an
            // existing file. For EINVAL it touches nothing and leaves the rename to ReplaceFile.
            layer.exchange = ([&, answer = *c.exchangeAnswer](const QString& a, const QString& b) {
                events << exchange;
                // A swap the layer reports as done must have happened.
                if (answer == 0 && (!QFile::rename(a, a + QStringLiteral(".swap")) || !QFile::rename(b, a) ||
                                    !QFile::rename(a + QStringLiteral(".swap"), b)))
                    return EIO;
                return answer;
            });
        }

        const SafeReplace::Result r = SafeReplace::ReplaceFile(layer, target(), tempName, kNew);

        EXPECT_TRUE(r.ok()) << r.Describe().toStdString();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(bytesOf(target()), kNew);
        EXPECT_EQ(files(), QStringList{QStringLiteral("target")});
        // The hooks refer to this round's events and paths, so they must be gone before those are
        // destroyed.
        clearFaults();
    }
}

// The folder is flushed last, when the name has already changed. Such a failure therefore gives
// ok() false and replaced() true together, and a caller must not take it to mean that the old file
// is still there.
TEST_F(SafeReplaceTest, AFolderThatCannotBeFlushedIsReportedWithTheNewBytesInPlace)
{
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing file" : "a new file");
        target().Delete();
        if (existing)
            writeFile(target(), kOld);
        // Only the folder's path fails; the flush of the temporary file before it succeeds, so the
        // replacement gets as far as the folder.
        layer.sync = ([folder = target().Parent().NativePath()](const QString& p) { return p == folder ? EIO : 0; });

        const SafeReplace::Result r = SafeReplace::ReplaceFile(layer, target(), SafeReplace::TempName(kPattern), kNew);

        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.replaced());
        EXPECT_EQ(r.failed, Step::SyncFolder);
        EXPECT_EQ(r.error, EIO);
        EXPECT_TRUE(r.Describe().contains(QLatin1Char('"') + target().NativePath() + QLatin1Char('"')))
            << r.Describe().toStdString();
        EXPECT_EQ(bytesOf(target()), kNew);
        EXPECT_EQ(files(), QStringList{QStringLiteral("target")}) << "no temporary file stays";
        clearFaults();
    }
}

// A folder under the target's name is refused at the first step with EISDIR, before a temporary
// file exists, and its contents stay as they were.
TEST_F(SafeReplaceTest, AFolderIsNeverReplaced)
{
    ASSERT_EQ(target().CreateAsFolder(), 0);
    const FolderItem inside = target().Child(QStringLiteral("inside"));
    writeFile(inside, kOld);

    const SafeReplace::Result r = SafeReplace::ReplaceFile(layer, target(), SafeReplace::TempName(kPattern), kNew);

    EXPECT_EQ(r.failed, Step::Create);
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_FALSE(r.replaced());
    EXPECT_TRUE(target().IsFolder());
    EXPECT_EQ(bytesOf(inside), kOld);
    EXPECT_EQ(files(), QStringList{}) << "no temporary file";
    // The file inside goes first, so that the folder is empty when it is deleted.
    inside.Delete();
    target().Delete();
}

// The results are filled in by hand, without touching the disk, since Describe builds its text
// from these fields alone. The two flush rows differ only in targetExisted, which decides whether
// the text names the temporary file or the target.
TEST_F(SafeReplaceTest, TheFailureTextNamesTheStepTheFileAndTheReason)
{
    const QString tempName = SafeReplace::TempName(kPattern);
    const QString temp = QLatin1Char('"') + target().Parent().Child(tempName).NativePath() + QLatin1Char('"');
    const QString file = QLatin1Char('"') + target().NativePath() + QLatin1Char('"');
    // The wording of strerror depends on the system, so the expected text is built from it and not
    // written out.
    const QString eio = QString::fromUtf8(std::strerror(EIO));
    const struct {
        const char* name;
        Step failed;
        bool targetExisted;
        QString text;
    } cases[] = {
        {"a replaced file is named by its temporary file", Step::Flush, true,
         QStringLiteral("cannot flush ") + temp + QStringLiteral(" to disk: ") + eio},
        {"a new file is named as itself", Step::Flush, false,
         QStringLiteral("cannot flush ") + file + QStringLiteral(" to disk: ") + eio},
        {"create of a new file", Step::Create, false,
         QStringLiteral("cannot create ") + file + QStringLiteral(": ") + eio},
        {"exchange", Step::Exchange, true,
         QStringLiteral("cannot replace ") + file + QStringLiteral(" by ") + temp + QStringLiteral(": ") + eio},
        {"rename", Step::Rename, false,
         QStringLiteral("cannot rename ") + temp + QStringLiteral(" to ") + file + QStringLiteral(": ") + eio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SafeReplace::Result r;
        r.failed = c.failed;
        r.error = EIO;
        r.targetExisted = c.targetExisted;
        r.target = target();
        r.temp = target().Parent().Child(tempName);
        EXPECT_EQ(r.Describe(), c.text);
        EXPECT_FALSE(r.replaced());
    }
    // A result without a failed step has nothing to describe.
    EXPECT_TRUE(SafeReplace::Result().Describe().isEmpty());
}

// Many files replaced in one batch: every temporary file is written before
// any is flushed, the file system is flushed once before any takes its
// target's name, and the folder once after the names changed. A fault of
// the batch's flush leaves every target as it was; a fault of one file's
// exchange, that file alone; nothing temporary stays.
TEST_F(SafeReplaceTest, ABatchFlushesOnceBeforeAnyNameChangesAndAFaultKeepsTheTargets)
{
    constexpr int kFiles = 5;
    const auto targetNo = [&](int i) { return FolderItem(dir.path()).Child(QStringLiteral("target%1").arg(i)); };
    // Each file gets bytes of its own, such as "new bytes0" and "new bytes1", so contents that
    // land under the wrong target are noticed.
    const auto newBytes = [](int i) { return kNew + QByteArray::number(i); };
    const struct {
        const char* name;
        int fileSystemAnswer;
        int exchangeFailsFor;  // -1: none
        int folderAnswer;
        std::vector<Step> failed;
    } cases[] = {
        {"every file replaced", 0, -1, 0, std::vector<Step>(kFiles, Step::None)},
        {"the file system's flush refused", EIO, -1, 0, std::vector<Step>(kFiles, Step::Flush)},
        {"the exchange of one file refused", 0, 2, 0, {Step::None, Step::None, Step::Exchange, Step::None, Step::None}},
        // The targets hold the new bytes; their new names may not last.
        {"the folder's flush after the exchanges refused", 0, -1, EIO, std::vector<Step>(kFiles, Step::SyncFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < kFiles; ++i)
            writeFile(targetNo(i), kOld);
        const QString folderPath = FolderItem(dir.path()).NativePath();
        QStringList events;
        // No single temporary file should be flushed in a batch. If one were, it would appear as
        // "sync of" with its path and break the comparison.
        layer.sync = [&](const QString& p) {
            events << (p == folderPath ? QStringLiteral("sync folder") : QStringLiteral("sync of ") + p);
            return p == folderPath ? c.folderAnswer : 0;
        };
        layer.syncFileSystem = [&](const QString& folder) {
            events << QStringLiteral("sync file system of ") + folder;
            return c.fileSystemAnswer;
        };
        layer.exchange = [&](const QString& a, const QString& b) {
            events << QStringLiteral("exchange");
            // The second path is the target's. In the row with 2 only target2 gets EIO and keeps
            // its old bytes; the others get EINVAL and are renamed into place.
            if (c.exchangeFailsFor >= 0 && b == targetNo(c.exchangeFailsFor).NativePath())
                return EIO;
            return EINVAL;  // renamed over instead
        };

        SafeReplace::BackgroundBatch batch(layer);
        for (int i = 0; i < kFiles; ++i)
            batch.Add(targetNo(i), SafeReplace::TempName(kPattern), newBytes(i));
        EXPECT_TRUE(events.isEmpty()) << events.join(QStringLiteral(", ")).toStdString();
        // Without a wait of its own the calling thread sleeps; the events
        // are the disk thread's alone until it is done.
        const std::vector<SafeReplace::Result> results = batch.Commit({});

        // A refused flush ends the batch after this one event. Otherwise there are five exchange
        // events even when one of them fails, because a failed file does not hold up the others,
        // and one folder flush at the end.
        QStringList expected{QStringLiteral("sync file system of ") + folderPath};
        if (c.fileSystemAnswer == 0) {
            for (int i = 0; i < kFiles; ++i)
                expected << QStringLiteral("exchange");
            expected << QStringLiteral("sync folder");
        }
        EXPECT_EQ(events, expected);
        ASSERT_EQ(results.size(), size_t(kFiles));
        QStringList left;
        for (int i = 0; i < kFiles; ++i) {
            EXPECT_EQ(results[size_t(i)].failed, c.failed[size_t(i)]) << i;
            // The expected bytes follow from replaced(), and the next check ties replaced() to the
            // table, so together they fix the contents for each step.
            EXPECT_EQ(bytesOf(targetNo(i)), results[size_t(i)].replaced() ? newBytes(i) : kOld) << i;
            EXPECT_EQ(results[size_t(i)].replaced(),
                      c.failed[size_t(i)] == Step::None || c.failed[size_t(i)] == Step::SyncFolder)
                << i;
            // The targets were numbered 0 to 4, so this order is also the sorted order that
            // files() returns.
            left << targetNo(i).Name();
        }
        EXPECT_EQ(files(), left);
        clearFaults();
        layer.syncFileSystem = nullptr;
    }
}

// A batch whose disk work runs on a thread of its own while the calling
// thread waits (and would serve its events): nothing of it touches the disk
// on the calling thread. A stop asked while the file system is flushed
// calls every file off at once, and the flush, left to end alone, removes
// what it wrote; one asked at an exchange lets that file take its
// place and calls off the ones after it; a file that cannot be written
// calls off the ones after it, and those before go on; a file the caller no
// longer wants stays as it was. Each target is its old file or its new one,
// and nothing temporary stays.
TEST_F(SafeReplaceTest, ABackgroundBatchWorksOffTheCallingThreadAndAStopLeavesEachTargetWhole)
{
    constexpr int kFiles = 5;
    const auto targetNo = [&](int i) { return FolderItem(dir.path()).Child(QStringLiteral("target%1").arg(i)); };
    const auto newBytes = [](int i) { return kNew + QByteArray::number(i); };
    // AtTheFlush asks while the flush is running, AfterTheFlushEnded once the disk thread has
    // called wake, and AtTheThirdExchange from inside the exchange hook.
    enum class Stop { Never, AtTheFlush, AfterTheFlushEnded, AtTheThirdExchange };
    const struct {
        const char* name;
        Stop stop;
        int unwritable;  // -1: none
        int unwanted;    // -1: none
        int fileSystemAnswer;
        std::vector<Step> failed;
    } cases[] = {
        {"every file replaced", Stop::Never, -1, -1, 0, std::vector<Step>(kFiles, Step::None)},
        {"stopped during the flush", Stop::AtTheFlush, -1, -1, 0, std::vector<Step>(kFiles, Step::Stopped)},
        // Asked only once the disk thread has told it is done, past its own
        // last look for a stop: the caller removes what it wrote.
        {"stopped once the flush had ended", Stop::AfterTheFlushEnded, -1, -1, 0,
         std::vector<Step>(kFiles, Step::Stopped)},
        {"stopped at the third exchange",
         Stop::AtTheThirdExchange,
         -1,
         -1,
         0,
         {Step::None, Step::None, Step::None, Step::Stopped, Step::Stopped}},
        // The stream holds the few bytes until it closes the file.
        {"the third file cannot be written",
         Stop::Never,
         2,
         -1,
         0,
         {Step::None, Step::None, Step::Flush, Step::Stopped, Step::Stopped}},
        {"the second no longer wanted",
         Stop::Never,
         -1,
         1,
         0,
         {Step::None, Step::Stopped, Step::None, Step::None, Step::None}},
        {"the file system's flush refused", Stop::Never, -1, -1, EIO, std::vector<Step>(kFiles, Step::Flush)},
    };
    const std::thread::id caller = std::this_thread::get_id();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < kFiles; ++i)
            writeFile(targetNo(i), kOld);
        // The hooks run on the disk thread while the calling thread waits, so what both sides use
        // is atomic.
        std::atomic<int> onCaller{0};
        std::atomic<int> exchanges{0};
        std::atomic<bool> stopNow{false};
        // Turns of the caller's wait, each after one look at the disk
        // thread: two more once the stop is asked mean it was seen.
        std::atomic<int> turns{0};
        // The count is read before the stop is set. If turns is 7, a look already under way may
        // miss the stop and bring it to 8; the next look starts after the stop was set and brings
        // it to 9, which ends the wait. The limit of 10000 sleeps keeps a failure from hanging the
        // test.
        const auto askStop = [&] {
            const int from = turns.load();
            stopNow = true;
            for (int waited = 0; turns.load() < from + 2 && waited < 10000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        const auto onDisk = [&] { onCaller += std::this_thread::get_id() == caller ? 1 : 0; };
        layer.writeError = [&](const QString& path) {
            onDisk();
            // The path is that of a temporary file. It matches because the names given to Add
            // below end in the target's name, so target2 selects the third file only.
            return c.unwritable >= 0 && path.endsWith(targetNo(c.unwritable).Name()) ? ENOSPC : 0;
        };
        // A stop during the flush does not wait for it: the commit returns
        // while the flush still runs.
        std::atomic<bool> committed{false};
        // Written in the flush hook and read only after WaitForAbandoned, when the flush left
        // running has ended.
        bool committedDuringTheFlush = false;
        layer.syncFileSystem = [&](const QString&) {
            onDisk();
            if (c.stop == Stop::AtTheFlush) {
                // The hook stays in the flush until Commit has returned on the other thread. If
                // Commit waited for the flush instead, the loop would run out and committed would
                // still be false.
                stopNow = true;
                for (int waited = 0; !committed && waited < 10000; ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                committedDuringTheFlush = committed;
            }
            return c.fileSystemAnswer;
        };
        layer.sync = [&](const QString&) {
            onDisk();
            return 0;
        };
        layer.exchange = [&](const QString&, const QString&) {
            onDisk();
            // The third file is already at its exchange when the stop is asked, so it still takes
            // its place. Files four and five are called off.
            if (++exchanges == 3 && c.stop == Stop::AtTheThirdExchange)
                askStop();
            return EINVAL;  // renamed over instead
        };
        SafeReplace::BackgroundBatch batch(layer);
        for (int i = 0; i < kFiles; ++i)
            batch.Add(targetNo(i),
                      SafeReplace::TempName({kPattern.prefix, kPattern.clockPattern, "_" + targetNo(i).Name()}),
                      newBytes(i));
        EXPECT_EQ(files().size(), size_t(kFiles)) << "a temporary file written before the commit";
        SafeReplace::BackgroundBatch::Caller calls;
        int waits = 0;
        // Stands in for a caller's event loop: Commit passes a test for completion, and this polls
        // it. The turn is counted after each look that found the work unfinished, which askStop
        // depends on.
        calls.wait = [&](const std::function<bool()>& finished) {
            ++waits;
            while (!finished()) {
                ++turns;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        std::atomic<bool> woken{false};
        calls.wake = [&] { woken = true; };
        // In the AfterTheFlushEnded case the stop turns true only through wake, so the disk thread
        // cannot have seen it during the flush.
        calls.stop = [&] { return stopNow.load() || (c.stop == Stop::AfterTheFlushEnded && woken.load()); };
        // Asked once the index is known, on the calling thread, so a caller can consult its own
        // state without locks. A false leaves that file alone and reports it as Stopped.
        calls.keep = [&](size_t index) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            return int(index) != c.unwanted;
        };
        const std::vector<SafeReplace::Result> results = batch.Commit(calls);
        // Releases the flush hook that waits for this in the AtTheFlush case.
        committed = true;
        // A flush that was left behind still uses the hooks and this round's variables, and it
        // removes its temporary files only at its end. Both the checks below and the next round
        // need it finished.
        EXPECT_TRUE(SafeReplace::BackgroundBatch::WaitForAbandoned(10000));
        EXPECT_EQ(committedDuringTheFlush, c.stop == Stop::AtTheFlush);
        EXPECT_GE(waits, 1);
        EXPECT_EQ(onCaller, 0) << "disk work on the calling thread";
        ASSERT_EQ(results.size(), size_t(kFiles));
        QStringList left;
        for (int i = 0; i < kFiles; ++i) {
            EXPECT_EQ(results[size_t(i)].failed, c.failed[size_t(i)]) << i;
            EXPECT_EQ(bytesOf(targetNo(i)), results[size_t(i)].replaced() ? newBytes(i) : kOld) << i;
            left << targetNo(i).Name();
        }
        EXPECT_EQ(files(), left);
        // Commit empties the batch, so its files are not replaced a second time.
        EXPECT_EQ(batch.size(), 0u);
        clearFaults();
        layer.syncFileSystem = nullptr;
        layer.writeError = nullptr;
    }
}

// The shapes show what the clock pattern contributes: "#" gives sixteen digits, and "#.####" gives
// sixteen digits with a bare point after them, as in working_1234567890123456._ before the rest of
// the suffix.
TEST(SafeReplaceTempName, FollowsThePatternAndNeverRepeats)
{
    const struct {
        SafeReplace::TempNamePattern pattern;
        const char* shape;
    } cases[] = {
        {{QStringLiteral("working_"), QStringLiteral("#.####"), QStringLiteral("_Vemo Index.Vemoi")},
         R"(^working_\d{16}\._Vemo Index\.Vemoi$)"},
        {{QStringLiteral("working_"), QStringLiteral("#"), QStringLiteral("_startup cache")},
         R"(^working_\d{16}_startup cache$)"},
    };
    for (const auto& c : cases) {
        // The two names are made back to back, where a clock reading alone could come out the same
        // twice.
        const QString first = SafeReplace::TempName(c.pattern);
        const QString second = SafeReplace::TempName(c.pattern);
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.shape)).match(first).hasMatch()) << first.toStdString();
        EXPECT_NE(first, second);
    }
}

}  // namespace
