// Appending a day of one-second values (86,400) one by one to one unit,
// against SQLite inserting the same rows (unit id, date, value; an index on
// unit and date) in one transaction with the WAL journal and synchronous
// NORMAL: what a user would reach for instead. Both in this process, on the
// same file system, best of several rounds each, in one run.
// Target: at most 1.0 times SQLite.

#include "BenchUnits.h"
#include "platform/Clocks.h"
#include "platform/FolderItem.h"
#include "store/diskCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRecords = 86'400;
constexpr int kRounds = 3;
constexpr double kTarget = 1.0;
constexpr double kStart = 3.0e9;

bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::printf("sqlite: %s\n", error ? error : "?");
    sqlite3_free(error);
    return false;
}

// A fresh database file each round, as the unit is fresh each round.
double sqliteRound(const QString& path, bool& ok)
{
    sqlite3* db = nullptr;
    ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK && exec(db, "PRAGMA journal_mode=WAL") &&
         exec(db, "PRAGMA synchronous=NORMAL") && exec(db, "CREATE TABLE records(unit REAL, date REAL, value REAL)") &&
         exec(db, "CREATE INDEX byUnitAndDate ON records(unit, date)");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    const double started = Clocks::Microseconds();
    ok = ok && exec(db, "BEGIN");
    for (int i = 0; ok && i < kRecords; ++i) {
        sqlite3_bind_double(insert, 1, 1.0);
        sqlite3_bind_double(insert, 2, kStart + i);
        sqlite3_bind_double(insert, 3, double(i % 2));
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    ok = ok && exec(db, "COMMIT");
    const double elapsed = Clocks::Microseconds() - started;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return elapsed;
}

double storeRound(double id, bool& ok)
{
    auto unit = benchunits::makeUnit(id, QByteArray());
    const double started = Clocks::Microseconds();
    for (int i = 0; i < kRecords; ++i)
        unit->AppendDatapoint(kStart + i, double(i % 2), false);
    const double elapsed = Clocks::Microseconds() - started;
    ok = unit->RecordCount == quint32(kRecords);
    unit->CloseFiles();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchunits::BenchFolder folder;

    double bestStore = 1e18, bestSqlite = 1e18;
    bool ok = true;
    for (int r = 0; r < kRounds; ++r) {
        bool roundOk = false;
        bestSqlite =
            std::min(bestSqlite, sqliteRound(folder.dir.filePath(QStringLiteral("round%1.sqlite").arg(r)), roundOk));
        ok = ok && roundOk;
        bestStore = std::min(bestStore, storeRound(r + 1, roundOk));
        ok = ok && roundOk;
    }
    const double ratio = bestStore / bestSqlite;
    const bool pass = ok && ratio <= kTarget;
    std::printf("%d appends one by one: %.1f ms; SQLite in one transaction (WAL, synchronous NORMAL): %.1f ms\n",
                kRecords, bestStore / 1000.0, bestSqlite / 1000.0);
    std::printf("appends against SQLite: ratio %.2f (target <= %.1f)%s: %s\n", ratio, kTarget,
                ok ? "" : ", A ROUND FAILED", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
