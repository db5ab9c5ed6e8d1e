#pragma once
// A unit rewritten by a maintenance job (reap, data rebuild, range delete)
// in a child process that is killed at a random moment, for the kill test
// and the kill benchmark. After each kill a later start must find the
// unit's old records or exactly the records the job keeps, never fewer, an
// index that agrees with the data, and no temporary file that the start
// does not remove.

#include "core/LogPrompts.h"
#include "core/ProgramState.h"
#include "platform/DateValue.h"
#include "store/IndexSupport.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"
#include "store/maintenance/BackgroundProgress.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <string>
#include <vector>

namespace killedrewriter {

enum class Job { Reap, Rebuild, RangeDelete };
constexpr Job kJobs[] = {Job::Reap, Job::Rebuild, Job::RangeDelete};
inline const char* jobName(Job job)
{
    return job == Job::Reap ? "reap" : job == Job::Rebuild ? "rebuild" : "range delete";
}

constexpr double kId = 21;
// Range delete keeps values 0 to 9 of 0 to 12.
constexpr double kRangeMax = 9;
constexpr double kRangeMin = 0;

inline double startDate()
{
    return DateValue(2001, 1, 1, 0, 0, 30).TotalSeconds();
}

struct Record {
    double date, value;
};

// One record a minute; every 997th repeats the date before it (the rebuild
// drops those), values cycle 0 to 12.
inline std::vector<Record> fixture(qint64 count)
{
    std::vector<Record> out(size_t(count), Record{0, 0});
    for (qint64 i = 0; i < count; ++i) {
        const double date = (i > 0 && i % 997 == 0) ? out[size_t(i - 1)].date : startDate() + double(i) * 60;
        out[size_t(i)] = {date, double(i % 13)};
    }
    return out;
}

// The reap's cut-off: midnight of the day of the middle record.
inline DateValue reapCutoff(qint64 count)
{
    DateValue day(startDate() + double(count / 2) * 60);
    day.setHour(0);
    day.setMinute(0);
    day.setSecond(0);
    return day;
}

inline std::vector<Record> kept(Job job, const std::vector<Record>& records)
{
    std::vector<Record> out;
    const double cutoff = reapCutoff(qint64(records.size())).TotalSeconds();
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const bool keep = job == Job::Reap      ? r.date >= cutoff
                          : job == Job::Rebuild ? (i == 0 || r.date > records[i - 1].date)
                                                : (kRangeMin <= r.value && r.value <= kRangeMax);
        if (keep)
            out.push_back(r);
    }
    return out;
}

inline QByteArray encode(const std::vector<Record>& records)
{
    QByteArray out(qsizetype(records.size()) * 16, '\0');
    for (size_t i = 0; i < records.size(); ++i) {
        qToBigEndian(records[i].date, out.data() + i * 16);
        qToBigEndian(records[i].value, out.data() + i * 16 + 8);
    }
    return out;
}

inline QByteArray encodeIndexFor(const std::vector<Record>& records)
{
    QByteArray out;
    for (size_t i = 0; i < records.size(); i += 500) {
        char node[8];
        qToLittleEndian(records[i].date, node);
        out.append(node, 8);
    }
    return out;
}

inline QString filePath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The unit's files as they are before the job.
inline void writeFixture(const QString& folder, const std::vector<Record>& records)
{
    writeFile(filePath(folder, cDatabase::DataFileName(kId)), encode(records));
    writeFile(filePath(folder, cDatabase::IndexFileName(kId)), encodeIndexFor(records));
}

inline std::unique_ptr<cDatabase> openUnit(const QString& folder)
{
    auto unit = std::make_unique<cDatabase>();
    unit->UniqueID = kId;
    unit->name = QStringLiteral("Rewritten");
    unit->loadFromFolder(FolderItem(folder));
    return unit;
}

// The child's work: the job once on the unit of the database folder `folder`.
inline void runJob(const QString& folder, Job job, qint64 count)
{
    const std::unique_ptr<cDatabase> unit = openUnit(folder);
    BackgroundProgress progress;
    switch (job) {
    case Job::Reap: {
        DateValue cutoff = reapCutoff(count);
        unit->ReapDataThreaded(&cutoff, progress);
        break;
    }
    case Job::Rebuild:
        unit->RebuildAllDataThreaded(progress);
        break;
    case Job::RangeDelete: {
        // A child process with no windows: nothing to ask.
        LogPrompts noWindows;
        unit->DeleteDataOutOfRange(kRangeMax, kRangeMin, noWindows);
        break;
    }
    }
}

// What a later start finds; empty when it is sound, else what is wrong.
// `finishedJob` tells whether the new records are what must be there.
struct Outcome {
    std::string error;
    bool old = false;  // the old records (else the kept ones)
};

inline Outcome checkAfterKill(const QString& folder, Job job, const std::vector<Record>& records)
{
    Outcome outcome;
    IndexSupport catalogue;
    catalogue.state().gDatabaseFolder = FolderItem(folder);
    catalogue.RemoveLeftoverTempFiles();
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (name.startsWith(QStringLiteral("working_")))
            outcome.error += "temporary file left: " + name.toStdString() + "; ";
    const std::unique_ptr<cDatabase> unit = openUnit(folder);
    unit->CloseFiles();
    const QByteArray data = readFile(filePath(folder, cDatabase::DataFileName(kId)));
    const QByteArray oldBytes = encode(records);
    const std::vector<Record> keep = kept(job, records);
    const QByteArray keptBytes = encode(keep);
    outcome.old = data == oldBytes;
    if (!outcome.old && data != keptBytes)
        outcome.error += "the data file holds " + std::to_string(data.size() / 16) +
                         " records, neither the old ones nor the kept ones; ";
    const std::vector<Record>& now = outcome.old ? records : keep;
    const QByteArray index = readFile(filePath(folder, cDatabase::IndexFileName(kId)));
    if (index != encodeIndexFor(now))
        outcome.error += "the index file disagrees with the data; ";
    if (unit->RecordCount != now.size())
        outcome.error += "the record count is " + std::to_string(unit->RecordCount) + "; ";
    if (qint64(unit->IndexDate.size()) != UnitFileFormat::NodesForRecords(qint64(now.size())))
        outcome.error += "the index in memory disagrees with the data; ";
    return outcome;
}

}  // namespace killedrewriter
