// The whole program asked to quit by a signal while "Rebuild All Indexes"
// runs: the job keeps the event loop, which serves the quit, waiting, so it
// stops between two units; the quit that follows is the orderly one, and
// the indexes it did not reach are rebuilt when their units next load.

#include "app/CompositionRoot.h"
#include "core/App.h"
#include "platform/QuitSignals.h"
#include "platform/cApplication.h"
#include "store/UnitEvents.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/FakeHost.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ProgramKillRun.h"
#include "tests/support/QuitPath.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestSupport.h"
#include "ui/menus/AboutBox.h"
#include "ui/menus/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace testsupport;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `units` units of 1,600 records in `database`, with their good index files
// (by id; none at 0).
std::vector<QByteArray> makeUnits(const QString& database, int units)
{
    const auto unitPath = [&](const QString& name) { return database + QLatin1Char('/') + name; };
    std::vector<QByteArray> goodIndex(size_t(units) + 1);
    IndexSupport maker;
    useEmptyDatabaseIn(maker, database);
    for (int id = 1; id <= units; ++id) {
        const std::vector<storetest::Record> records = storetest::ascending(1600, 3.0e9 + id, 60);
        goodIndex[size_t(id)] = storetest::encodeIndex(storetest::indexFor(records));
        storetest::writeAll(unitPath(cDatabase::DataFileName(id)), storetest::encodeRecords(records));
        storetest::writeAll(unitPath(cDatabase::IndexFileName(id)), goodIndex[size_t(id)]);
        maker.MakeNewDatabaseWithName(QStringLiteral("Unit ") + QString::number(id), id);
    }
    maker.FlushPendingSaves();
    return goodIndex;
}

TEST(QuitDuringLongJobs, ASignalDuringRebuildAllIndexesStopsItBetweenUnitsAndTheQuitIsOrderly)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    const QString database = programkill::PrepareHome(home.path(), host.Port());
    ASSERT_FALSE(database.isEmpty());
    constexpr int kUnits = 40;
    constexpr int kSignalAfter = 5;
    const auto unitPath = [&](const QString& name) { return database + QLatin1Char('/') + name; };
    const auto indexPath = [&](int id) { return unitPath(cDatabase::IndexFileName(id)); };
    const std::vector<QByteArray> goodIndex = makeUnits(database, kUnits);

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.Event_Open();
    ASSERT_EQ(program->catalogue.GetDatabaseCount(), kUnits);
    auto quitSignals = CompositionRoot::InstallQuitSignals();
    ASSERT_TRUE(quitSignals->Installed());
    // Every index file damaged after the load, as the user who asks for the
    // rebuild has found them: each the job reaches is made whole again.
    for (int id = 1; id <= kUnits; ++id)
        ASSERT_TRUE(QFile::resize(indexPath(id), 0));

    LogCapture log;
    int rebuilt = 0;
    QObject::connect(&program->catalogue.events(), &UnitEvents::recordsChanged, [&](double, quint32) {
        if (++rebuilt == kSignalAfter)
            std::raise(SIGTERM);
    });
    const bool ended = runProgramLoop([&] { program->bar.dispatch(QStringLiteral("RebuildItem")); }, 60000);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(cApplication::Quitting());
    // What main does after the loop.
    EXPECT_NO_THROW(app.Event_Close());
    program.reset();
    quitSignals.reset();
    // A served quit leaves the quit signals ignored, as the program's end
    // wants; this process goes on (and its children would inherit that).
    for (const int number : QuitSignals::kSignals)
        std::signal(number, SIG_DFL);

    EXPECT_EQ(rebuilt, kSignalAfter);
    EXPECT_TRUE(log.containsPart(QStringLiteral("rebuilding indexes stopped for the quit after 5 of 40 databases")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("finished rebuilding all indexes...")));
    EXPECT_EQ(log.countPart(QStringLiteral("quit asked by signal 15")), 1);
    // Stopped between units: each index is whole or untouched, none half made.
    int whole = 0;
    for (int id = 1; id <= kUnits; ++id) {
        const QByteArray bytes = fileBytes(indexPath(id));
        EXPECT_TRUE(bytes.isEmpty() || bytes == goodIndex[id]) << "unit " << id << ": " << bytes.size() << " bytes";
        whole += bytes == goodIndex[id] ? 1 : 0;
    }
    EXPECT_EQ(whole, kSignalAfter);
    for (const QString& f : QDir(database).entryList(QDir::Files))
        EXPECT_FALSE(f.startsWith(QStringLiteral("working_"))) << f.toStdString();

    // The next start loads from the start-up cache the quit wrote; every
    // unit whose index file disagrees with it is loaded from its files, and
    // its index rebuilt.
    IndexSupport next;
    useEmptyDatabaseIn(next, database);
    LogCapture nextLog;
    next.LoadDatabase();
    EXPECT_TRUE(nextLog.containsPart(QStringLiteral("valid startup cache file found")));
    next.CheckRestoredUnits();
    ASSERT_EQ(next.GetDatabaseCount(), kUnits);
    for (int id = 1; id <= kUnits; ++id) {
        EXPECT_EQ(fileBytes(indexPath(id)), goodIndex[id]) << "unit " << id;
        EXPECT_EQ(next.GetDatabaseByID(id)->RecordCount, 1600u) << "unit " << id;
    }
    endQuit();
}

// The user's input while "Rebuild All Indexes" runs, as the window system
// hands it in (posted to the window that has the keyboard, while the job
// holds the loop): the Quit command's key ends the job between two units and
// the program quits in order; the rest is kept out, and no other command
// runs in the middle of the job.
TEST(QuitDuringLongJobs, OnlyTheQuitCommandsKeyGetsIntoRebuildAllIndexes)
{
    TemporaryHome home;
    ASSERT_TRUE(home.valid());
    FakeHost host;
    const QString database = programkill::PrepareHome(home.path(), host.Port());
    ASSERT_FALSE(database.isEmpty());
    constexpr int kUnits = 30;
    constexpr int kInputAfter = 5;
    makeUnits(database, kUnits);

    FakeServices services;
    auto program = CompositionRoot::InstallSubsystems(services.services);
    App& app = *program->app;
    app.Event_Open();
    ASSERT_EQ(program->catalogue.GetDatabaseCount(), kUnits);

    struct Case {
        const char* name;
        // Posted to the job's window, which has the keyboard.
        std::function<std::vector<std::pair<QObject*, QEvent*>>(QWidget* window)> input;
        bool quits;
    };
    const auto keys = [](QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return std::vector<std::pair<QObject*, QEvent*>>{{window, new QKeyEvent(QEvent::KeyPress, key, modifiers)},
                                                         {window, new QKeyEvent(QEvent::KeyRelease, key, modifiers)}};
    };
    QAction* rebuild = program->bar.item(QStringLiteral("RebuildItem")).action();
    QAction* about = program->bar.item(QStringLiteral("AboutMenuitem")).action();
    QAction* quit = program->bar.item(QStringLiteral("FileQuit")).action();
    QMenu* fileMenu = program->bar.item(QStringLiteral("FileMenu")).menu();
    // A click on `action` in the File menu, opened as the status-area icon's
    // menu opens it.
    const auto chosenInMenu = [fileMenu](QAction* action) {
        fileMenu->popup(QPoint(0, 0));
        const QPointF at = fileMenu->actionGeometry(action).center();
        return std::vector<std::pair<QObject*, QEvent*>>{
            {fileMenu, new QMouseEvent(QEvent::MouseButtonPress, at, fileMenu->mapToGlobal(at), Qt::LeftButton,
                                       Qt::LeftButton, Qt::NoModifier)},
            {fileMenu, new QMouseEvent(QEvent::MouseButtonRelease, at, fileMenu->mapToGlobal(at), Qt::LeftButton,
                                       Qt::NoButton, Qt::NoModifier)}};
    };
    const Case cases[] = {
        {"Ctrl+Q", [&](QWidget* w) { return keys(w, Qt::Key_Q, Qt::ControlModifier); }, true},
        {"Q alone", [&](QWidget* w) { return keys(w, Qt::Key_Q, Qt::NoModifier); }, false},
        {"Ctrl+W", [&](QWidget* w) { return keys(w, Qt::Key_W, Qt::ControlModifier); }, false},
        {"the rebuild's own item and About, as matched shortcuts",
         [&](QWidget*) {
             return std::vector<std::pair<QObject*, QEvent*>>{{rebuild, new QShortcutEvent(QKeySequence(), 0)},
                                                              {about, new QShortcutEvent(QKeySequence(), 0)}};
         },
         false},
        {"Quit chosen in the menu", [&](QWidget*) { return chosenInMenu(quit); }, true},
        {"About chosen in the menu", [&](QWidget*) { return chosenInMenu(about); }, false},
        {"a click on the job's window",
         [&](QWidget* w) {
             const QPointF at(w->width() / 2.0, w->height() / 2.0);
             return std::vector<std::pair<QObject*, QEvent*>>{
                 {w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                     Qt::NoModifier)},
                 {w, new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                     Qt::NoModifier)}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        int rebuilt = 0;
        bool aboutDuringJob = false;
        const auto hook =
            QObject::connect(&program->catalogue.events(), &UnitEvents::recordsChanged, [&](double, quint32) {
                ++rebuilt;
                if (rebuilt == kInputAfter) {
                    QWidget* window = nullptr;
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->objectName() == QLatin1String("RebuildProgressWindow") && w->isVisible())
                            window = w;
                    ASSERT_TRUE(window);
                    for (const auto& [receiver, event] : c.input(window))
                        QCoreApplication::postEvent(receiver, event);
                    // The job lets the window system in once per time slice.
                    QThread::msleep(cApplication::kJobServeMs + 10);
                } else if (rebuilt == kUnits - 1) {
                    aboutDuringJob = program->bar.aboutBox != nullptr;
                }
            });
        const bool ended = runProgramLoop(
            [&] {
                program->bar.dispatch(QStringLiteral("RebuildItem"));
                if (!c.quits)
                    QCoreApplication::exit(0);
            },
            60000);
        QObject::disconnect(hook);
        EXPECT_TRUE(ended);
        EXPECT_EQ(cApplication::Quitting(), c.quits);
        EXPECT_EQ(log.countPart(QStringLiteral("Rebuilding indexes on ")), 1);
        if (c.quits) {
            EXPECT_EQ(rebuilt, kInputAfter);
            EXPECT_TRUE(
                log.containsPart(QStringLiteral("rebuilding indexes stopped for the quit after 5 of 30 databases")));
        } else {
            EXPECT_EQ(rebuilt, kUnits);
            EXPECT_EQ(log.countPart(QStringLiteral("finished rebuilding all indexes...")), 1);
            // No other command ran in the middle of the job, nor after it.
            EXPECT_FALSE(aboutDuringJob);
            EXPECT_FALSE(program->bar.aboutBox);
        }
        // What is left of the input waits for no one.
        QCoreApplication::removePostedEvents(rebuild);
        QCoreApplication::removePostedEvents(about);
        fileMenu->hide();
        if (c.quits)
            endQuit();
    }
    app.Event_Close();
    program.reset();
    endQuit();
}

}  // namespace
