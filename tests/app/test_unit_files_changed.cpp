// The program recording while another program changes a unit's data file
// under it: a disk tool cuts bytes off its end, a restore renames an older
// copy over it. The values the host sends afterwards are stored in the file
// that has the unit's name, after its last whole record, and the host's
// queries answer with that file's records.

#include "core/CXML.h"
#include "platform/DateValue.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"
#include "store/cVemoQuery.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

#ifdef VEMO_PROGRAM

using Record = std::pair<double, double>;  // date, value

QDateTime base()
{
    return QDateTime(QDate(2024, 5, 6), QTime(10, 0));
}

double dateOf(int second)
{
    return DateValue::FromQDateTime(base().addSecs(second)).TotalSeconds();
}

std::vector<Record> decode(const QByteArray& bytes)
{
    std::vector<Record> out;
    for (qsizetype at = 0; at + UnitFileFormat::kRecordSize <= bytes.size(); at += UnitFileFormat::kRecordSize)
        out.emplace_back(qFromBigEndian<double>(bytes.constData() + at),
                         qFromBigEndian<double>(bytes.constData() + at + UnitFileFormat::kValueOffset));
    return out;
}

QByteArray encode(const std::vector<Record>& records)
{
    QByteArray out(qsizetype(records.size()) * UnitFileFormat::kRecordSize, '\0');
    for (size_t i = 0; i < records.size(); ++i) {
        qToBigEndian(records[i].first, out.data() + i * UnitFileFormat::kRecordSize);
        qToBigEndian(records[i].second, out.data() + i * UnitFileFormat::kRecordSize + UnitFileFormat::kValueOffset);
    }
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UnitFilesChanged : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        host.units = {{kUnit, QStringLiteral("Cellar"), 0.0, activity(0)}};
        sent.emplace_back(dateOf(0), 0.0);
        database = programkill::StartProgram(child, QStringLiteral(VEMO_PROGRAM), home.path(), host.Port(), true);
        ASSERT_FALSE(database.isEmpty());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > 0; }, 60000));
        dataFile = database + QLatin1Char('/') + cDatabase::DataFileName(kUnit);
    }

    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.terminate();
            if (!child.waitForFinished(20000)) {
                child.kill();
                child.waitForFinished(5000);
            }
        }
    }

    static QString activity(int second) { return base().addSecs(second).toString(QStringLiteral("M/d/yyyy H:mm:ss")); }

    // The host's next value of the unit, one second after the last.
    void sendValue(double value)
    {
        ++second;
        host.units[0].value = value;
        host.units[0].lastActivity = activity(second);
        host.SendUnitList(host.units);
    }

    // The host's query to the unit, and its answer (null when none came).
    std::shared_ptr<cTargetCommand> ask(const CXMLRef& request)
    {
        const quint32 id = host.SendQuery(kUnit, request);
        std::shared_ptr<cTargetCommand> reply;
        testsupport::waitUntil(
            [&] {
                for (const auto& p : host.received)
                    if (cTargetCommand::SameCode(p->Command, QStringLiteral("QSRq")) && quint32(p->PacketID) == id)
                        reply = p;
                return reply != nullptr;
            },
            10000);
        return reply;
    }

    // What the host's "Qury" from 1904 to 2030 returns.
    std::vector<Record> queryAll()
    {
        auto request = std::make_shared<CXML>();
        request->SetDate(QStringLiteral("startDate"), DateValue(1904, 1, 1, 0, 0, 0));
        request->SetDate(QStringLiteral("endDate"), DateValue(2030, 1, 1, 0, 0, 0));
        const auto reply = ask(request);
        if (!reply || !reply->TheData)
            return {};
        cVemoQuery result;
        result.LoadFromMemoryBlock(*reply->TheData);
        std::vector<Record> out;
        for (size_t i = 0; i < result.dateCache.size(); ++i)
            out.emplace_back(result.dateCache[i], result.valueCache[i]);
        return out;
    }

    // Waits until the file holds `count` records (the program has stored
    // every value sent).
    bool stored(size_t count)
    {
        return testsupport::waitUntil([&] { return decode(readFile(dataFile)).size() == count; }, 10000);
    }

    static constexpr double kUnit = 31;
    QTemporaryDir home;
    FakeHost host;
    QProcess child;
    QString database;
    QString dataFile;
    int second = 0;
    std::vector<Record> sent;
};

TEST_F(UnitFilesChanged, AValueAfterBytesWereCutOffGoesAfterTheLastWholeRecord)
{
    for (const qint64 cut : {21, 800}) {
        SCOPED_TRACE(cut);
        // 55 records in all before the cut; values that their text in the
        // host's document gives back exactly.
        while (sent.size() < 55) {
            const double value = double(sent.size()) + 0.5;
            sendValue(value);
            sent.emplace_back(dateOf(second), value);
        }
        ASSERT_TRUE(stored(sent.size()));
        {
            QFile file(dataFile);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(file.size() - cut));
        }
        std::vector<Record> expected(sent.begin(), sent.begin() + qsizetype((qint64(sent.size()) * 16 - cut) / 16));
        sendValue(30.37);
        expected.emplace_back(dateOf(second), 30.37);
        ASSERT_TRUE(stored(expected.size())) << decode(readFile(dataFile)).size();

        EXPECT_EQ(decode(readFile(dataFile)), expected);
        EXPECT_EQ(readFile(dataFile).size(), qint64(expected.size()) * 16);
        EXPECT_EQ(queryAll(), expected);
        // Told in full the first time; the second change, of the same home
        // within the hour, is counted (as a backup put back over every
        // unit's files would be).
        if (cut == 21)
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return !host.LogLines().filter(QStringLiteral("(another program cut it)")).isEmpty(); }, 5000));
        else
            EXPECT_EQ(host.LogLines().filter(QStringLiteral("(another program cut it)")).size(), 0);
        sent = expected;
        host.received.clear();
    }
}

TEST_F(UnitFilesChanged, ValuesAfterAnotherFileWasRenamedOverTheDataFileAreInTheNewFile)
{
    for (int i = 0; i < 9; ++i) {
        sendValue(double(i + 1));
        sent.emplace_back(dateOf(second), double(i + 1));
    }
    ASSERT_TRUE(stored(sent.size()));
    // An older copy: its first four records, with other values.
    std::vector<Record> expected(sent.begin(), sent.begin() + 4);
    for (Record& r : expected)
        r.second += 0.5;
    const QString fresh = dataFile + QStringLiteral(".restored");
    {
        QFile file(fresh);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(encode(expected)), qint64(expected.size()) * 16);
    }
    ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(dataFile).constData()), 0);

    for (int i = 0; i < 3; ++i) {
        sendValue(100.0 + i);
        expected.emplace_back(dateOf(second), 100.0 + i);
    }
    ASSERT_TRUE(stored(expected.size())) << decode(readFile(dataFile)).size();
    EXPECT_EQ(decode(readFile(dataFile)), expected);
    EXPECT_EQ(queryAll(), expected);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !host.LogLines().filter(QStringLiteral("was replaced or removed by another program")).isEmpty(); },
        5000));
}

// Noise another program appends to the data file while the program holds it
// open (37 bytes: two "records" dated millions of years ahead and a partial
// one): kept beside the unit's files, and every value after it is stored in
// order, where before they were all refused as earlier than the noise.
TEST_F(UnitFilesChanged, NoiseAppendedWhileRecordingIsKeptAsideAndLaterValuesAreStored)
{
    for (int i = 0; i < 9; ++i) {
        sendValue(double(i + 1));
        sent.emplace_back(dateOf(second), double(i + 1));
    }
    ASSERT_TRUE(stored(sent.size()));
    const QByteArray noise = encode({{1.0e15, 5}, {2.0e15, -1}}) + QByteArray("\x13\x37\x42\x42\x07", 5);
    {
        QFile file(dataFile);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(noise), noise.size());
    }
    std::vector<Record> expected = sent;
    for (int i = 0; i < 3; ++i) {
        sendValue(200.0 + i);
        expected.emplace_back(dateOf(second), 200.0 + i);
    }
    ASSERT_TRUE(stored(expected.size())) << decode(readFile(dataFile)).size();
    EXPECT_EQ(decode(readFile(dataFile)), expected);
    EXPECT_EQ(readFile(dataFile).size(), qint64(expected.size()) * 16);
    EXPECT_EQ(queryAll(), expected);
    const QStringList kept = QDir(database).entryList({cDatabase::DataFileName(kUnit) + QStringLiteral(".tail *")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(database + QLatin1Char('/') + kept.front()), noise);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return host.LogLines().filter(QStringLiteral("that cannot be the unit's")).size() == 1; }, 5000));
}

// The database folder removed while the program records: told once, made
// again with the unit index, and every value after the removal is stored,
// answered to the host's queries and kept at the quit.
TEST_F(UnitFilesChanged, TheDatabaseFolderRemovedWhileRecordingIsMadeAgainAndLaterValuesAreKept)
{
    for (int i = 0; i < 5; ++i) {
        sendValue(double(i + 1));
        sent.emplace_back(dateOf(second), double(i + 1));
    }
    ASSERT_TRUE(stored(sent.size()));
    ASSERT_TRUE(QDir(database).removeRecursively());
    std::vector<Record> expected;
    for (int i = 0; i < 4; ++i) {
        sendValue(300.0 + i);
        expected.emplace_back(dateOf(second), 300.0 + i);
    }
    ASSERT_TRUE(stored(expected.size())) << decode(readFile(dataFile)).size();
    EXPECT_EQ(decode(readFile(dataFile)), expected);
    EXPECT_EQ(queryAll(), expected);
    EXPECT_TRUE(QFile::exists(database + QStringLiteral("/Unit Index.Vemoi")));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return host.LogLines().filter(QStringLiteral("was removed while Vemo ran")).size() == 1; }, 5000));
    EXPECT_TRUE(host.LogLines().filter(QStringLiteral("by another program")).isEmpty())
        << host.LogLines().join('\n').toStdString();
    // The quit writes what it holds into the folder made again.
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(database + QStringLiteral("/startup cache")));
    EXPECT_EQ(decode(readFile(dataFile)), expected);
}

#endif

}  // namespace
