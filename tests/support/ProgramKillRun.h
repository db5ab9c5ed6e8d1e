#pragma once
// The whole program killed at random moments while a fake host streams unit
// updates to it, for the kill test (a few kills) and its bench (a hundred
// and more). Shared by both so that they break the same thing the same way.
//
// Each life: the program starts on the same home folder, connects, and the
// host streams unit lists (every unit a new value each second of its
// clock), asking after every few lists for a unit's "info" with a remote
// query. Packets are handled in order, so the query's answer acknowledges
// every update sent before it. At a random moment the program gets SIGKILL.
// After each restart (the next life, once its start-up is done) the folder
// is checked: every acknowledged update is stored, every stored record is
// one the host sent, at its date, with its value, dates ascend, no record
// is torn, no temporary file is left and the catalogue decodes to the
// host's units.
//
// Only the child's own positive pid is ever signalled: a pid of 0 or less
// would reach the caller's process group.

#include "core/CXML.h"
#include "platform/DateValue.h"
#include "platform/FolderItem.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitFileFormat.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/types.h>

namespace programkill {

// The program's folders under `home` ("config", "data/Vemo", "run") and its
// preferences pointing at the host on `port`; `settings` adds to the
// preferences before they are written. Returns the database folder, or an
// empty text when it could not be made.
inline QString PrepareHome(const QString& home, quint16 port, qint64 databaseVersion = 2,
                           const std::function<void(CXML&)>& settings = {})
{
    for (const char* sub : {"config", "data/Vemo", "run"})
        if (!QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub)))
            return {};
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString database = home + QStringLiteral("/data/Vemo");
    CXML preferences;
    preferences.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
    preferences.SetIntegervalue(QStringLiteral("QSPort"), port);
    preferences.SetIntegervalue(QStringLiteral("DatabaseVersion"), databaseVersion);
    if (settings)
        settings(preferences);
    if (!preferences.SaveToFile(FolderItem(database + QStringLiteral("/Preferences"))))
        return {};
    return database;
}

// The child started on the home PrepareHome made, with what it left there
// since. `adjust` changes its environment (made for the offscreen platform)
// before it starts; `arguments` are its command line. Its standard error
// goes to the test's, or nowhere when `quiet`, or stays in `child` to be read
// when `readErrors`. False when it could not start.
inline bool LaunchProgram(QProcess& child, const QString& program, const QString& home, bool quiet = false,
                          const std::function<void(QProcessEnvironment&)>& adjust = {},
                          const QStringList& arguments = {}, bool readErrors = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (adjust)
        adjust(env);
    child.setProcessEnvironment(env);
    if (readErrors) {
        child.setProcessChannelMode(QProcess::SeparateChannels);
    } else if (quiet) {
        child.setStandardErrorFile(QProcess::nullDevice());
    } else {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(program, arguments);
    return child.waitForStarted(10000);
}

// A new home (PrepareHome) and the child started there (LaunchProgram).
// Returns the database folder, or an empty text when it could not start.
inline QString StartProgram(QProcess& child, const QString& program, const QString& home, quint16 port,
                            bool quiet = false, qint64 databaseVersion = 2,
                            const std::function<void(QProcessEnvironment&)>& adjust = {},
                            const QStringList& arguments = {}, bool readErrors = false,
                            const std::function<void(CXML&)>& settings = {})
{
    const QString database = PrepareHome(home, port, databaseVersion, settings);
    if (database.isEmpty() || !LaunchProgram(child, program, home, quiet, adjust, arguments, readErrors))
        return {};
    return database;
}

struct Report {
    int kills = 0;
    qint64 sent = 0;          // updates (one unit, one second)
    qint64 acknowledged = 0;  // of those, acknowledged before their kill
    qint64 stored = 0;        // records found at the last check
    QStringList faults;       // empty when every check held
};

class Run {
public:
    Run(QString program, QString home, bool quiet) : mProgram(std::move(program)), mHome(std::move(home)), mQuiet(quiet)
    {
        for (int i = 0; i < 4; ++i)
            host.units.append({double(21 + i), QStringLiteral("Unit %1").arg(21 + i), 0.0, activity(0)});
        for (const FakeHost::Unit& u : host.units)
            mSent[u.id][dateOf(0)] = 0.0;
    }

    ~Run() { stopChild(); }

    // `kills` lives each ended by SIGKILL, then one more start to check
    // the last of them.
    Report Go(int kills, quint32 seed)
    {
        QRandomGenerator random(seed);
        Report report;
        for (int life = 0; life <= kills; ++life) {
            if (!start(report))
                break;
            if (life > 0)
                check(report, life);
            if (life == kills)
                break;
            if (life == 0 && !catalogueSettled()) {
                report.faults << QStringLiteral("the first start never saved its catalogue");
                break;
            }
            stream(int(random.bounded(20, 1200)));
            if (!kill(report))
                break;
            ++report.kills;
        }
        stopChild();
        report.sent = mUpdatesSent;
        report.acknowledged = qint64(mAcknowledged.size()) * host.units.size();
        return report;
    }

    FakeHost host;

private:
    static QDateTime base() { return QDateTime(QDate(2024, 5, 6), QTime(10, 0)); }
    static QString activity(int second) { return base().addSecs(second).toString(QStringLiteral("M/d/yyyy H:mm:ss")); }
    static double dateOf(int second) { return DateValue::FromQDateTime(base().addSecs(second)).TotalSeconds(); }

    bool start(Report& report)
    {
        const int before = host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs"));
        mDatabase = StartProgram(mChild, mProgram, mHome, host.Port(), mQuiet);
        if (mDatabase.isEmpty()) {
            report.faults << QStringLiteral("the program did not start");
            return false;
        }
        if (!testsupport::waitUntil([&] { return host.Count(QStringLiteral("Sysm"), QStringLiteral("RULs")) > before; },
                                    60000)) {
            report.faults << QStringLiteral("the program did not ask for the unit list after a restart");
            return false;
        }
        // The answer to a query sent now follows the unit list it asked
        // for, which carried each unit's latest update again.
        const quint32 id = ask();
        if (!testsupport::waitUntil([&] { return answered(id); }, 10000)) {
            report.faults << QStringLiteral("the program did not answer a query after a restart");
            return false;
        }
        mAcknowledged.insert(mSecond);
        mLifeStart = mSecond + 1;
        return true;
    }

    bool catalogueSettled()
    {
        return testsupport::waitUntil([&] { return catalogueUnits().size() == size_t(host.units.size()); }, 10000);
    }

    quint32 ask()
    {
        auto request = std::make_shared<CXML>();
        request->SetStringValue(QStringLiteral("type"), QStringLiteral("info"));
        return host.SendQuery(host.units.front().id, request);
    }

    bool answered(quint32 id)
    {
        for (; mScanned < host.received.size(); ++mScanned) {
            const auto& p = host.received[mScanned];
            if (cTargetCommand::SameCode(p->Command, QStringLiteral("QSRq")))
                mAnswers.insert(quint32(p->PacketID));
        }
        return mAnswers.count(id) > 0;
    }

    // Streams for `ms` milliseconds, asking after every fifth list.
    void stream(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        std::optional<std::pair<quint32, int>> pending;  // query id, last second sent before it
        int lists = 0;
        const auto collect = [&] {
            if (pending && answered(pending->first)) {
                acknowledgeUpTo(pending->second);
                pending.reset();
            }
        };
        while (clock.elapsed() < ms && mChild.state() == QProcess::Running) {
            ++mSecond;
            for (int i = 0; i < host.units.size(); ++i) {
                FakeHost::Unit& u = host.units[i];
                u.value = double(mSecond) * 10 + i;
                u.lastActivity = activity(mSecond);
                mSent[u.id][dateOf(mSecond)] = *u.value;
                ++mUpdatesSent;
            }
            host.SendUnitList(host.units);
            if (++lists % 5 == 0 && !pending)
                pending = std::make_pair(ask(), mSecond);
            testsupport::spinEventLoop(1);
            collect();
        }
        mPending = pending;
    }

    // An answer acknowledges every update this life sent before its query.
    void acknowledgeUpTo(int second)
    {
        for (int s = mLifeStart; s <= second; ++s)
            mAcknowledged.insert(s);
    }

    bool kill(Report& report)
    {
        const qint64 pid = mChild.processId();
        if (pid <= 0 || mChild.state() != QProcess::Running) {
            report.faults << QStringLiteral("the program had ended by itself before its kill");
            return false;
        }
        ::kill(pid_t(pid), SIGKILL);
        testsupport::waitUntil([&] { return mChild.state() == QProcess::NotRunning; }, 10000);
        // Answers the program sent before it died still count.
        testsupport::spinEventLoop(20);
        if (mPending && answered(mPending->first))
            acknowledgeUpTo(mPending->second);
        mPending.reset();
        return mChild.state() == QProcess::NotRunning;
    }

    void stopChild()
    {
        const qint64 pid = mChild.processId();
        if (pid > 0 && mChild.state() == QProcess::Running) {
            ::kill(pid_t(pid), SIGTERM);
            if (!testsupport::waitUntil([&] { return mChild.state() == QProcess::NotRunning; }, 60000) &&
                mChild.processId() > 0)
                ::kill(pid_t(mChild.processId()), SIGKILL);
        }
        mChild.waitForFinished(10000);
    }

    // The catalogue as its file holds it (layout in UnitCatalogueFormat.h);
    // empty when it does not decode.
    std::map<double, QString> catalogueUnits() const
    {
        std::map<double, QString> out;
        QFile file(mDatabase + QLatin1Char('/') + UnitCatalogueFormat::kCatalogueFileName);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QByteArray bytes = file.readAll();
        if (bytes.size() < UnitCatalogueFormat::kCatalogueHeaderSize)
            return out;
        const qint64 count = qint64(qFromBigEndian<qint32>(bytes.constData())) + 1;
        qint64 at = UnitCatalogueFormat::kCatalogueHeaderSize;
        for (qint64 i = 0; i < count; ++i) {
            if (at >= bytes.size())
                return {};
            const int length = quint8(bytes.at(at));
            if (at + 1 + length + 8 > bytes.size())
                return {};
            const QString name = QString::fromUtf8(bytes.constData() + at + 1, length);
            out[qFromBigEndian<double>(bytes.constData() + at + 1 + length)] = name;
            at += 1 + length + 8;
        }
        if (at != bytes.size())
            return {};
        return out;
    }

    void check(Report& report, int life)
    {
        const QString when = QStringLiteral("after kill %1: ").arg(life);
        std::map<double, QString> expected;
        for (const FakeHost::Unit& u : host.units)
            expected[u.id] = u.name;
        if (catalogueUnits() != expected)
            report.faults << when + QStringLiteral("the catalogue does not decode to the host's units");
        for (const QString& f : QDir(mDatabase).entryList(QDir::Files))
            if (f.startsWith(QStringLiteral("working_")))
                report.faults << when + QStringLiteral("temporary file left: ") + f;
        report.stored = 0;
        for (const auto& [id, sent] : mSent) {
            const QString name = QStringLiteral("unit %1").arg(id);
            QFile file(mDatabase + QLatin1Char('/') + UnitFileFormat::kFilePrefix + QString::number(qint64(id)) +
                       UnitFileFormat::kDataSuffix);
            if (!file.open(QIODevice::ReadOnly)) {
                report.faults << when + name + QStringLiteral(": no data file");
                continue;
            }
            const QByteArray bytes = file.readAll();
            if (bytes.size() % UnitFileFormat::kRecordSize != 0)
                report.faults << when + name + QStringLiteral(": torn record (%1 bytes)").arg(bytes.size());
            std::map<double, double> stored;
            double last = -1;
            for (qint64 at = 0; at + UnitFileFormat::kRecordSize <= bytes.size(); at += UnitFileFormat::kRecordSize) {
                const double date = qFromBigEndian<double>(bytes.constData() + at);
                const double value = qFromBigEndian<double>(bytes.constData() + at + UnitFileFormat::kValueOffset);
                if (!(date > last))
                    report.faults << when + name + QStringLiteral(": record %1 out of order").arg(at / 16);
                last = date;
                const auto it = sent.find(date);
                if (it == sent.end() || it->second != value)
                    report.faults
                        << when + name +
                               QStringLiteral(": foreign record %1 (%2, %3)").arg(at / 16).arg(date).arg(value);
                stored[date] = value;
            }
            report.stored += qint64(stored.size());
            for (const int second : mAcknowledged) {
                if (!stored.count(dateOf(second))) {
                    report.faults << when + name +
                                         QStringLiteral(": acknowledged update of second %1 is missing").arg(second);
                    break;
                }
            }
        }
    }

    QString mProgram;
    QString mHome;
    bool mQuiet = false;
    QString mDatabase;
    QProcess mChild;
    int mSecond = 0;
    int mLifeStart = 1;           // first second this life sent
    std::set<int> mAcknowledged;  // seconds whose updates were acknowledged
    qint64 mUpdatesSent = 0;
    std::map<double, std::map<double, double>> mSent;  // unit id: date -> value
    std::optional<std::pair<quint32, int>> mPending;
    size_t mScanned = 0;
    std::set<quint32> mAnswers;
};

}  // namespace programkill
