// How long a quit waits while a long job holds the main thread.
//
// 1. The whole program (the composition root's, on its own database) gets
//    SIGTERM, and then Ctrl+Q in the job's window, a sixth of the way into
//    "Rebuild All Indexes". How long the job holds the quit after the
//    signal or key is set against the time of the whole job, measured just
//    before in the same run (a job that runs to its end holds the quit five
//    sixths of that); the time from the signal or key to the end of the
//    shut-down against 2 s.
//    The check the job makes between two units: on an X display it polls
//    the display's socket (DisplayConnection::Broken), timed here on a
//    socket of its own, against the time of a unit's rebuild.
// 2. Orphaned units deleted: 1,500 deletions that each save the catalogue
//    and the reap index, against 1,500 in one IndexSupport::DeleteUnits (as
//    the orphaned units window deletes them), with the saves counted.
// 3. Set Reap Timer > forever over every unit of the whole program, each
//    with its settings file, on a disk whose flush of a file system takes a
//    second more than this one's (a file layer that waits 1 s before the
//    real syncfs): a script's MRnt sent through the program's socket 0.3 s
//    into the command, its answer against 0.1 s; then Ctrl+Q in the unit
//    list, the time to the end of the shut-down against 2 s; the whole
//    command without the quit shown beside them.
// 4. A prompt left open after "Rebuild All Indexes" (the name prompt of New
//    Graph, as keys typed ahead open it): Ctrl+Q pressed in the prompt, the
//    time to the end of the shut-down against 2 s.
// Each at two sizes of the database.

#include "app/CompositionRoot.h"
#include "bench/BenchRun.h"
#include "core/App.h"
#include "core/LogPrompts.h"
#include "platform/DisplayConnection.h"
#include "platform/FileLayer.h"
#include "platform/QuitSignals.h"
#include "platform/SafeReplace.h"
#include "platform/Services.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventClient.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cApplication.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitEvents.h"
#include "store/diskCache.h"
#include "tests/support/QuitPath.h"
#include "tests/ui/CatalogueUnits.h"
#include "ui/common/ListBox.h"
#include "ui/common/Prompts.h"
#include "ui/menus/MenuBar1.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRecordsPerUnit = 600;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

struct QuitFigures {
    double wholeJobMs = 0;
    double heldMs = 0;  // from the signal to the job's end
    double quitMs = 0;  // from the signal to the end of the shut-down
    int rebuiltBeforeQuit = 0;
    bool quitInOrder = false;
};

// A home of `units` units of kRecordsPerUnit records each, the program
// started on it, the whole rebuild timed, then the quit in a second one:
// SIGTERM, or with `byKey` Ctrl+Q pressed in the job's window (posted to it,
// as the window system hands a key in).
// A home of `units` units of kRecordsPerUnit records each, its folders
// named for the program in the environment; the database folder, or an
// empty text.
QString makeHome(const QTemporaryDir& home, int units)
{
    if (!home.isValid())
        return {};
    for (const char* sub : {"config", "data/Vemo", "run"})
        QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")).toUtf8());
    const QString database = home.filePath(QStringLiteral("data/Vemo"));
    {
        CXML preferences;
        preferences.SetIntegervalue(QStringLiteral("DatabaseVersion"), 2);
        preferences.SaveToFile(FolderItem(database + QStringLiteral("/Preferences")));
        IndexSupport maker;
        testsupport::useEmptyDatabaseIn(maker, database);
        QByteArray records(kRecordsPerUnit * 16, '\0');
        for (int id = 1; id <= units; ++id) {
            QByteArray index;
            for (int r = 0; r < kRecordsPerUnit; ++r) {
                const double date = 3.0e9 + id + 60.0 * r;
                qToBigEndian(date, records.data() + r * 16);
                qToBigEndian(double(r % 7), records.data() + r * 16 + 8);
                if (r % 500 == 0) {
                    char node[8];
                    qToLittleEndian(date, node);
                    index.append(node, 8);
                }
            }
            writeFile(database + QLatin1Char('/') + cDatabase::DataFileName(id), records);
            writeFile(database + QLatin1Char('/') + cDatabase::IndexFileName(id), index);
            maker.EnterNewUnit(QStringLiteral("Unit ") + QString::number(id), id);
        }
        maker.gIndexHasChanges = true;
        maker.SaveIndex();
        maker.SaveReapIndex();
    }
    return database;
}

QuitFigures quitDuringRebuild(int units, bool byKey)
{
    QuitFigures figures;
    QTemporaryDir home;
    if (makeHome(home, units).isEmpty())
        return figures;

    LogPrompts prompts;
    SystemServices services(prompts);
    auto program = CompositionRoot::InstallSubsystems(services.services());
    App& app = *program->app;
    app.Event_Open();
    auto quitSignals = CompositionRoot::InstallQuitSignals();

    QElapsedTimer clock;
    clock.start();
    // As the menu runs it, with its window redrawn after each unit.
    program->bar.dispatch(QStringLiteral("RebuildItem"));
    figures.wholeJobMs = double(clock.nsecsElapsed()) / 1e6;

    const int signalAt = units / 6;
    QObject::connect(&program->catalogue.events(), &UnitEvents::recordsChanged, [&](double, quint32) {
        if (++figures.rebuiltBeforeQuit != signalAt)
            return;
        clock.restart();
        if (!byKey) {
            std::raise(SIGTERM);
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("RebuildProgressWindow") || !window->isVisible())
                continue;
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(window, new QKeyEvent(type, Qt::Key_Q, Qt::ControlModifier));
        }
    });
    figures.quitInOrder = testsupport::runProgramLoop(
        [&] {
            program->bar.dispatch(QStringLiteral("RebuildItem"));
            figures.heldMs = double(clock.nsecsElapsed()) / 1e6;
        },
        600000);
    app.Event_Close();
    figures.quitMs = double(clock.nsecsElapsed()) / 1e6;
    figures.quitInOrder = figures.quitInOrder && cApplication::Quitting();
    program.reset();
    quitSignals.reset();
    testsupport::endQuit();
    return figures;
}

// One look at whether a socket's other end closed it, in ns: what the
// long jobs' check between two units costs on an X display.
double peerClosedNs()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    constexpr int kLooks = 200000;
    int closed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kLooks; ++i)
        closed += DisplayConnection::PeerClosed(ends[0]) ? 1 : 0;
    const double ns = double(clock.nsecsElapsed()) / kLooks;
    ::close(ends[0]);
    ::close(ends[1]);
    return closed == 0 ? ns : 0;
}

// The real calls, with the saves of the catalogue and of the reap index
// counted (each save syncs its temporary file once).
class CountingFiles final : public FileLayer {
public:
    qint64 WriteAt(int fd, const char* data, qint64 count, qint64 offset, const QString& path) override
    {
        return real.WriteAt(fd, data, count, offset, path);
    }
    int Sync(int fd, const QString& path) override
    {
        const QString name = QFileInfo(path).fileName();
        catalogueSaves += SafeReplace::IsTempName(name, UnitCatalogueFormat::kCatalogueTempName) ? 1 : 0;
        reapSaves += SafeReplace::IsTempName(name, UnitCatalogueFormat::kReapIndexTempName) ? 1 : 0;
        return real.Sync(fd, path);
    }
    int SyncFileSystem(int fd, const QString& path) override { return real.SyncFileSystem(fd, path); }
    int Exchange(const QString& a, const QString& b) override { return real.Exchange(a, b); }
    int Move(const QString& from, const QString& to) override { return real.Move(from, to); }

    SystemFileLayer real;
    int catalogueSaves = 0;
    int reapSaves = 0;
};

// The real calls, with each flush of a whole file system a second longer:
// a disk busy with other writes.
class SlowFlushFiles final : public FileLayer {
public:
    qint64 WriteAt(int fd, const char* data, qint64 count, qint64 offset, const QString& path) override
    {
        return real.WriteAt(fd, data, count, offset, path);
    }
    int Sync(int fd, const QString& path) override { return real.Sync(fd, path); }
    int SyncFileSystem(int fd, const QString& path) override
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return real.SyncFileSystem(fd, path);
    }
    int Exchange(const QString& a, const QString& b) override { return real.Exchange(a, b); }
    int Move(const QString& from, const QString& to) override { return real.Move(from, to); }

    SystemFileLayer real;
};

// The whole program on the home the environment names, with `prompts`,
// `files` and the system's clock and keys, opened.
struct OpenProgram {
    OpenProgram(Prompts& prompts, FileLayer& files)
        : services{clock, keys, files, prompts}, program(CompositionRoot::InstallSubsystems(services))
    {
        program->app->Event_Open();
    }
    SystemClock clock;
    SystemModifierKeys keys;
    Services services;
    std::unique_ptr<CompositionRoot::Program> program;
};

struct SelectionFigures {
    double commandMs = 0;  // the command, from its start to its return
    double scriptMs = -1;  // from the script's request to its answer; -1: none
    double quitMs = 0;     // from Ctrl+Q to the end of the shut-down
    bool quitInOrder = false;
    bool settingsWhole = false;
};

// Set Reap Timer > forever over the `units` units of the whole program on
// a disk of slow flushes, with a script's request 0.3 s in and, with
// `quit`, Ctrl+Q once it is answered.
SelectionFigures selectionOnASlowDisk(int units, bool quit)
{
    SelectionFigures figures;
    QTemporaryDir home;
    const QString database = makeHome(home, units);
    if (database.isEmpty())
        return figures;
    LogPrompts prompts;
    SlowFlushFiles files;
    OpenProgram opened(prompts, files);
    std::unique_ptr<CompositionRoot::Program>& program = opened.program;
    App& app = *program->app;
    std::unique_ptr<AppleEventServer> scripts = CompositionRoot::OpenScriptAccess(app);
    if (!scripts)
        return figures;
    for (qint64 i = 1; i <= program->catalogue.GetDatabaseCount(); ++i) {
        const IndexSupport::UnitRef unit = program->catalogue.GetDatabaseByIndex(i);
        unit->MyXML->SetStringValue(QStringLiteral("Name"), unit->name);
        unit->MyXML->SaveToFile(*unit->DictionaryFile);
    }
    program->bar.ShowDatabaseListWindow();
    UnitListWindow* window = UnitListWindow::gDatabaseListWindow(program->bar);
    ListBox* list = window->UnitListbox();
    std::vector<int> all(size_t(list->rowCount()));
    for (int row = 0; row < list->rowCount(); ++row)
        all[size_t(row)] = row;
    list->selectRows(all);
    QApplication::processEvents();

    QElapsedTimer sinceKey;
    std::atomic<bool> keyed{false};
    const QString socketPath = scripts->SocketPath();
    std::thread script([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("MRnt"));
        event.SetStringParam(QStringLiteral("----"), QStringLiteral("Unit 7"));
        QElapsedTimer asked;
        asked.start();
        const AppleEventClient::Result answer = AppleEventClient::Send(socketPath, event, 20000);
        if (answer.delivered)
            figures.scriptMs = double(asked.nsecsElapsed()) / 1e6;
        if (!quit)
            return;
        sinceKey.start();
        keyed = true;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(list, new QKeyEvent(type, Qt::Key_Q, Qt::ControlModifier));
    });
    QElapsedTimer command;
    figures.quitInOrder = testsupport::runProgramLoop(
        [&] {
            command.start();
            window->UnitLIstToolbar1_DropDownMenuAction(QStringLiteral("forever"));
            figures.commandMs = double(command.nsecsElapsed()) / 1e6;
            if (!quit)
                QCoreApplication::exit(0);
        },
        600000);
    script.join();
    figures.quitInOrder = figures.quitInOrder && cApplication::Quitting() == quit;
    app.Event_Close();
    if (keyed)
        figures.quitMs = double(sinceKey.nsecsElapsed()) / 1e6;
    // Each unit's file saved or untouched, as its settings in memory say.
    figures.settingsWhole = true;
    for (qint64 i = 1; i <= program->catalogue.GetDatabaseCount(); ++i) {
        const IndexSupport::UnitRef unit = program->catalogue.GetDatabaseByIndex(i);
        CXML inFile;
        inFile.loadFromFile(*unit->DictionaryFile);
        figures.settingsWhole &= inFile.GetIntegerValue(QStringLiteral("ReapDays"), 0) ==
                                     unit->MyXML->GetIntegerValue(QStringLiteral("ReapDays"), 0) &&
                                 inFile.GetStringValue(QStringLiteral("Name")) == unit->name;
    }
    scripts.reset();
    program.reset();
    testsupport::endQuit();
    return figures;
}

struct PromptFigures {
    double jobMs = 0;
    double quitMs = -1;  // from Ctrl+Q in the prompt to the end of the shut-down; -1: no prompt came
    bool quitInOrder = false;
};

// "Rebuild All Indexes" over `units` units, then New Graph's name prompt
// (the real one), left open; Ctrl+Q posted to it as the window system hands
// a key in.
PromptFigures quitFromAPromptAfterRebuild(int units)
{
    PromptFigures figures;
    QTemporaryDir home;
    if (makeHome(home, units).isEmpty())
        return figures;
    ui::QtPrompts prompts;
    SystemFileLayer files;
    OpenProgram opened(prompts, files);
    std::unique_ptr<CompositionRoot::Program>& program = opened.program;
    App& app = *program->app;
    QElapsedTimer sinceKey;
    QTimer lookForPrompt;
    QObject::connect(&lookForPrompt, &QTimer::timeout, [&] {
        QWidget* prompt = QApplication::activeModalWidget();
        if (!prompt || !prompt->isVisible() || sinceKey.isValid())
            return;
        QWidget* focus = prompt->focusWidget() ? prompt->focusWidget() : prompt;
        sinceKey.start();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(focus, new QKeyEvent(type, Qt::Key_Q, Qt::ControlModifier));
    });
    figures.quitInOrder = testsupport::runProgramLoop(
        [&] {
            QElapsedTimer job;
            job.start();
            program->bar.dispatch(QStringLiteral("RebuildItem"));
            figures.jobMs = double(job.nsecsElapsed()) / 1e6;
            lookForPrompt.start(20);
            program->bar.dispatch(QStringLiteral("NewGraphMenuitem"));
        },
        600000);
    lookForPrompt.stop();
    app.Event_Close();
    if (sinceKey.isValid())
        figures.quitMs = double(sinceKey.nsecsElapsed()) / 1e6;
    figures.quitInOrder = figures.quitInOrder && cApplication::Quitting();
    program.reset();
    testsupport::endQuit();
    return figures;
}

struct DeletionFigures {
    double eachMs = 0;
    double batchMs = 0;
    int eachSaves = 0;
    int batchSaves = 0;
};

// 2 × 1,500 orphaned units among `units`, deleted one save each, then in
// one batch.
DeletionFigures deleteOrphans(int units)
{
    constexpr int kDeleted = 1500;
    DeletionFigures figures;
    QTemporaryDir dir;
    CountingFiles files;
    diskCache cache;
    IndexSupport catalogue(cache, files);
    if (!dir.isValid())
        return figures;
    testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    for (int i = 0; i < units; ++i) {
        catalogueunits::addUnit(catalogue, 1000 + i, QStringLiteral("unit %1").arg(i), 100, i >= 2 * kDeleted);
        catalogue.gReapIndex->insert(1000 + i, 30);
    }
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    catalogue.SaveReapIndex();

    const auto run = [&](int first, bool batched, double& ms, int& saves) {
        files.catalogueSaves = 0;
        QElapsedTimer clock;
        clock.start();
        if (batched) {
            std::vector<IndexSupport::UnitRef> units;
            for (int i = first; i < first + kDeleted; ++i)
                units.push_back(catalogue.GetDatabaseByID(1000 + i));
            catalogue.DeleteUnits(units, {});
        } else {
            for (int i = first; i < first + kDeleted; ++i)
                catalogue.GetDatabaseByID(1000 + i)->Delete();
        }
        ms = double(clock.nsecsElapsed()) / 1e6;
        saves = files.catalogueSaves;
    };
    run(0, false, figures.eachMs, figures.eachSaves);
    run(kDeleted, true, figures.batchMs, figures.batchSaves);
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    benchrun::useOffscreenUnlessSet();
    cApplication app(argc, argv);
    bool pass = true;
    for (const int units : {3000, 30000}) {
        for (const bool byKey : {false, true}) {
            const char* how = byKey ? "Ctrl+Q" : "SIGTERM";
            const QuitFigures f = quitDuringRebuild(units, byKey);
            std::printf("%d units: whole rebuild %.0f ms; %s after %d units: the job ended %.1f ms later, the "
                        "shut-down %.0f ms later (%s)\n",
                        units, f.wholeJobMs, how, units / 6, f.heldMs, f.quitMs,
                        f.quitInOrder ? "in order" : "NOT in order");
            const QByteArray what =
                QByteArray("rebuild's hold on ") + how + " / whole rebuild, " + QByteArray::number(units) + " units";
            pass &=
                benchrun::report(what.constData(), f.heldMs / f.wholeJobMs, f.heldMs / f.wholeJobMs <= 0.05, "<=0.05");
            const QByteArray absolute =
                QByteArray(how) + " during Rebuild All Indexes / 2 s, " + QByteArray::number(units) + " units";
            pass &= benchrun::report(absolute.constData(), f.quitMs / 2000, f.quitMs <= 2000 && f.quitInOrder, "<=1");
            if (byKey)
                continue;
            const double unitNs = f.wholeJobMs * 1e6 / units;
            const double checkNs = peerClosedNs();
            std::printf("%d units: a unit's rebuild %.0f ns, the display's check between two units %.0f ns\n", units,
                        unitNs, checkNs);
            const QByteArray check =
                QByteArray("display's check / a unit's rebuild, ") + QByteArray::number(units) + " units";
            pass &= benchrun::report(check.constData(), checkNs / unitNs, checkNs > 0 && checkNs / unitNs <= 0.01,
                                     "<=0.01");
        }
    }
    for (const int units : {3000, 10000}) {
        for (const bool quit : {false, true}) {
            const SelectionFigures f = selectionOnASlowDisk(units, quit);
            const QByteArray size = QByteArray::number(units) + " units";
            std::printf("%d units, Set Reap Timer on a disk of slow flushes%s: the command %.0f ms, a script's MRnt "
                        "answered in %.1f ms%s\n",
                        units, quit ? ", Ctrl+Q after the script" : "", f.commandMs, f.scriptMs,
                        f.settingsWhole ? "" : ", SETTINGS NOT WHOLE");
            const QByteArray answer =
                "script's MRnt during Set Reap Timer on a slow disk / 0.1 s, " + size + (quit ? ", before Ctrl+Q" : "");
            pass &= benchrun::report(answer.constData(), f.scriptMs / 100,
                                     f.scriptMs >= 0 && f.scriptMs <= 100 && f.settingsWhole, "<=1");
            if (!quit)
                continue;
            std::printf("%d units: Ctrl+Q during Set Reap Timer on a disk of slow flushes: shut down %.0f ms later "
                        "(%s)\n",
                        units, f.quitMs, f.quitInOrder ? "in order" : "NOT in order");
            const QByteArray absolute = "Ctrl+Q during Set Reap Timer on a slow disk / 2 s, " + size;
            pass &= benchrun::report(absolute.constData(), f.quitMs / 2000,
                                     f.quitMs > 0 && f.quitMs <= 2000 && f.quitInOrder && f.settingsWhole, "<=1");
        }
    }
    for (const int units : {3000, 30000}) {
        const PromptFigures f = quitFromAPromptAfterRebuild(units);
        std::printf("%d units: Rebuild All Indexes %.0f ms, then Ctrl+Q in the name prompt left open: shut down %.0f "
                    "ms later (%s)\n",
                    units, f.jobMs, f.quitMs, f.quitInOrder ? "in order" : "NOT in order");
        const QByteArray what =
            "Ctrl+Q in a prompt left open after Rebuild All Indexes / 2 s, " + QByteArray::number(units) + " units";
        pass &= benchrun::report(what.constData(), f.quitMs / 2000, f.quitMs >= 0 && f.quitMs <= 2000 && f.quitInOrder,
                                 "<=1");
    }
    for (const int units : {3000, 12000}) {
        const DeletionFigures f = deleteOrphans(units);
        std::printf("1500 of %d units deleted: one save each %.0f ms (%d catalogue saves), in one batch %.0f ms (%d)\n",
                    units, f.eachMs, f.eachSaves, f.batchMs, f.batchSaves);
        const QByteArray what =
            QByteArray("1500 orphaned units deleted, batch / one save each, ") + QByteArray::number(units) + " units";
        pass &= benchrun::report(what.constData(), f.batchMs / f.eachMs,
                                 f.batchMs / f.eachMs <= 0.2 && f.batchSaves == 1, "<=0.2");
    }
    return pass ? 0 : 1;
}
