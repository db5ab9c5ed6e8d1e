// The maintenance progress windows under the offscreen platform: what they
// show after each step of their jobs, Cancel and the floating window closing
// itself. With VEMO_SAMPLES set, a picture of each window in its typical states.

#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/diskCache.h"
#include "store/maintenance/MaintenanceCommands.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/MaintenanceThreads.h"
#include "store/maintenance/cVerifyAndRebuildThread.h"
#include "tests/support/FakeFileLayer.h"
#include "tests/support/TestSupport.h"
#include "ui/maintenance/BackgroundProgressWindow.h"
#include "ui/maintenance/LoadingProgressWindow.h"
#include "ui/maintenance/MaintenanceWindows.h"
#include "ui/maintenance/ProgressBars.h"
#include "ui/maintenance/RebuildProgressWindow.h"
#include "ui/maintenance/copyDatabaseStatusWindow.h"

#include <functional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

using namespace testsupport;

namespace {

// Checks the progress windows of long store jobs by playing the job's part: a test changes the
// shared progress record or calls the driver interface, then looks at the labels, bars and pixels.
// The background window copies its job's record at each timer tick, and the tests mostly call that
// tick by hand instead of waiting. The loading and rebuild windows have no tick here and are
// pushed forward by their driver's calls. Helpers save pictures when a samples folder is set and
// compare the screen with a fresh painting. Windows are deleted through deferred events, so a test
// delivers those before it expects a window to be gone.
void sample(QWidget* window, const QString& name)
{
    const QString folder = samplesFolder();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(folder + QStringLiteral("/maintenance_") + name + QStringLiteral(".png"));
}

// What the screen shows of `window`: on the offscreen platform, what the
// window last put there (its flushed backing store); a null image when
// nothing of it ever reached the screen. Unlike QWidget::grab, which paints
// the widget anew, this is what a user looks at.
QImage onScreen(QWidget* window)
{
    // RGB32 drops the alpha channel, so a later comparison is about visible colours only. A null
    // image stays null through the conversion, which is what the caller tests for.
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Checks that the screen shows `window` as it is now, its label's text
// painted, and keeps a picture of it as `name`.
void expectOnScreen(QWidget* window, const QLabel* label, const QString& name)
{
    const QImage screen = onScreen(window);
    const QString folder = samplesFolder();
    // Saved ahead of the checks, so a state that fails them still leaves its picture behind.
    if (!folder.isEmpty() && !screen.isNull()) {
        QDir().mkpath(folder);
        screen.save(folder + QStringLiteral("/maintenance_") + name + QStringLiteral("_on_screen.png"));
    }
    // ASSERT returns from this helper only, so the calling test goes on with its next step. It
    // also keeps the pixel reads below off a null image.
    ASSERT_FALSE(screen.isNull()) << "nothing of the window reached the screen";
    // Both images must have the same format, as QImage treats images of different formats as
    // different.
    EXPECT_EQ(screen, window->grab().toImage().convertToFormat(QImage::Format_RGB32))
        << "the screen shows the window's current state";
    // The pixel sits just inside the bottom right corner, where a window that never painted its
    // background would be black.
    EXPECT_GT(qGray(screen.pixel(screen.width() - 2, screen.height() - 2)), 128)
        << "the window's background is painted, not left black";
    int dark = 0;
    // Cut to the image, because reading a pixel outside it is not valid. The label's geometry is
    // in its parent's coordinates, so the label has to sit directly in the window.
    const QRect text = label->geometry() & screen.rect();
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            dark += qGray(screen.pixel(x, y)) < 96;
    // Each dark pixel adds one to the count. More than 20 are wanted, so a few stray dark pixels
    // do not pass for text.
    EXPECT_GT(dark, 20) << "the label's text is painted";
}

// Gives each test its own catalogue and its own set of window openers. Members are destroyed in
// reverse order, so the openers go before the catalogue.
class MaintenanceWindowsTest : public ::testing::Test {
protected:
    IndexSupport catalogue;

    MaintenanceWindows::Windows windows;
};

TEST_F(MaintenanceWindowsTest, BackgroundWindowFollowsItsJobAndClosesAfterIt)
{
    // The returned record is shared with the window. No worker runs here: the test writes the
    // fields a worker would write.
    auto job = MaintenanceLinks::OpenProgressWindow(&windows.progress, QStringLiteral("Reaping Old Database Records"));
    QPointer<BackgroundProgressWindow> window;
    // The call above hands back the job and not the window, so the window is looked up among the
    // application's top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = dynamic_cast<BackgroundProgressWindow*>(w))
            window = b;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->StatusText()->text(), QStringLiteral("Process startup..."));
    // isVisibleTo asks about the bar's own state, whether it would show if the window does.
    EXPECT_FALSE(window->progress()->isVisibleTo(window));
    sample(window, QStringLiteral("background_startup"));

    job->displayMessage = QStringLiteral("Reaping old data from: \"Living room lamp\" (40%)");
    job->showProgress = true;
    job->progressMax = 10;
    job->progressValue = 3;
    // Nothing written to the job appears before this tick, which copies text, bar range and bar
    // value in one go.
    window->updateTimer_Action();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Reaping Old Database Records"));
    EXPECT_EQ(window->StatusText()->text(), job->displayMessage);
    EXPECT_TRUE(window->progress()->isVisibleTo(window));
    EXPECT_EQ(window->progress()->maximum(), 10);
    EXPECT_EQ(window->progress()->value(), 3);
    sample(window, QStringLiteral("background_working"));

    // A text differing only in letter case is not copied.
    job->displayMessage = job->displayMessage.toUpper();
    window->updateTimer_Action();
    // The label still has the mixed-case text, since the comparison with the job's message ignores
    // case.
    EXPECT_NE(window->StatusText()->text(), job->displayMessage);

    job->displayMessage = QStringLiteral("Database Reap Complete.");
    job->done = true;
    // The tick that finds the job done copies the last message, hides Cancel, wheel and bar, and
    // sets the timer to the final wait. It does not close the window yet.
    window->updateTimer_Action();
    EXPECT_EQ(window->StatusText()->text(), QStringLiteral("Database Reap Complete."));
    EXPECT_FALSE(window->CancelButton()->isVisibleTo(window));
    EXPECT_FALSE(window->ProgressWheel1()->isVisibleTo(window));
    EXPECT_FALSE(window->progress()->isVisibleTo(window));
    EXPECT_EQ(window->updateTimer().interval(), BackgroundProgressWindow::kFinishMs);
    sample(window, QStringLiteral("background_done"));
    window->close();
    EXPECT_TRUE(window->isVisible()) << "the user cannot close it";
    // This second tick after the end stands for the one that would come when the wait is over.
    window->updateTimer_Action();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "closed and gone at the tick after the 5-second wait";
}

// An open window would refuse the quit; the quit closes it instead and
// cancels its job, which stops at its next safe point.
TEST_F(MaintenanceWindowsTest, TheQuitClosesTheWindowAndCancelsItsJob)
{
    // The application's quit event reaches the window, then stops here:
    // delivered further it would end every later event loop of this
    // process. What the application does with it, closing every window,
    // the test does itself.
    struct StopQuit : QObject {
        // Answering true ends the delivery of a Quit event, while other events pass through.
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Quit; }
    } stopQuit;
    // Qt asks the filter installed last first. This one goes in before the window is opened, so a
    // filter added later still sees the quit before it is stopped here.
    QCoreApplication::instance()->installEventFilter(&stopQuit);
    auto job = MaintenanceLinks::OpenProgressWindow(&windows.progress,
                                                    QStringLiteral("Validating and Repairing the Database"));
    QPointer<BackgroundProgressWindow> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = dynamic_cast<BackgroundProgressWindow*>(w))
            window = b;
    ASSERT_TRUE(window);
    // Without a quit, closing all windows is refused just like a single close, and the job is not
    // cancelled by the attempt.
    QApplication::closeAllWindows();
    ASSERT_TRUE(window->isVisible()) << "the user cannot close it";
    EXPECT_FALSE(job->doCancel);

    QEvent quit(QEvent::Quit);
    // sendEvent delivers at once, so the quit has already been seen when the windows are closed on
    // the next line.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QApplication::closeAllWindows();
    EXPECT_TRUE(job->doCancel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    // Taken out again, so later Quit events in this process are delivered as usual.
    QCoreApplication::instance()->removeEventFilter(&stopQuit);
}

TEST_F(MaintenanceWindowsTest, CancelAsksTheJobAndFreezesTheWindow)
{
    auto job = MaintenanceLinks::OpenProgressWindow(&windows.progress,
                                                    QStringLiteral("Validating and Repairing the Database"));
    BackgroundProgressWindow* window = nullptr;
    // Only a visible window is taken, because a closed one may still be in the list until its
    // deferred deletion.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = dynamic_cast<BackgroundProgressWindow*>(w); b && b->isVisible())
            window = b;
    ASSERT_TRUE(window);
    job->showProgress = true;
    job->progressMax = 40;
    job->progressValue = 12;
    window->updateTimer_Action();
    // click() runs the button's handler before it returns, so job and window can be checked
    // without an event loop.
    window->CancelButton()->click();
    EXPECT_TRUE(job->doCancel);
    EXPECT_FALSE(window->CancelButton()->isEnabled());
    EXPECT_EQ(window->StatusText()->text(), QStringLiteral("Cancelling..."));
    sample(window, QStringLiteral("background_cancelling"));
    job->displayMessage = QStringLiteral("still writing");
    window->updateTimer_Action();
    EXPECT_EQ(window->StatusText()->text(), QStringLiteral("Cancelling...")) << "nothing copied after Cancel";
    job->done = true;
    // After a cancel the final text is the window's own "Cancelled.", not the message the job left
    // behind.
    window->updateTimer_Action();
    EXPECT_EQ(window->StatusText()->text(), QStringLiteral("Cancelled."));
    sample(window, QStringLiteral("background_cancelled"));
    // The tick after the final text closes the window, and the short loop that follows lets its
    // deletion happen within this test.
    window->updateTimer_Action();
    spinEventLoop(20);
}

// Cancel clicked while "Rebuild All Data" rebuilds a unit, in the program's
// own event loop: the click reaches the window while the run is still on
// that unit or right after it, and the run stops before the next unit.
TEST_F(MaintenanceWindowsTest, CancelClickedWhileAUnitIsRebuiltStopsTheRunBeforeTheNextUnit)
{
    QTemporaryDir dir;
    // Cache and file layer are declared before the units built on them, so they are destroyed
    // after them. The file layer must stay, since its sync hook is set later and called during the
    // run.
    diskCache cache;
    FakeFileLayer files;
    IndexSupport units(cache, files);
    useEmptyDatabaseIn(units, dir.path());
    constexpr int kUnits = 20;
    // Positions count from 1, so units 1 to 4 are to be rebuilt and units 5 to 20 left as they
    // are.
    constexpr qint64 kClickedIn = 4;
    // Two records in reverse order: a rebuilt unit has them in order.
    QByteArray reversed(32, '\0');
    // A record takes 16 bytes and starts with a big-endian double. The larger value, 3.0e9 + 60,
    // goes to offset 0 and the smaller to offset 16, and the remaining bytes stay zero.
    qToBigEndian(3.0e9 + 60, reversed.data());
    qToBigEndian(3.0e9, reversed.data() + 16);
    for (int k = 1; k <= kUnits; ++k) {
        const IndexSupport::UnitRef unit = units.MakeNewDatabaseWithName(QStringLiteral("Unit %1").arg(k), 0);
        ASSERT_TRUE(unit);
        // The records are written straight into the unit's data file, replacing what creating the
        // unit put there.
        QFile data(unit->MyDataFolderitem->NativePath());
        ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
        data.write(reversed);
    }
    MaintenanceThreads threads(units, 20, &windows.progress);
    // Windows that exist already are noted, so the search below can only find the one this run
    // opens.
    const QWidgetList before = QApplication::topLevelWidgets();
    ASSERT_TRUE(threads.StartVerifyAndRebuild(false));
    // The shared pointer keeps the record readable after the run has ended.
    const std::shared_ptr<BackgroundProgress> job = threads.gVerifyAndRebuildThread->progress();
    QPointer<BackgroundProgressWindow> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = dynamic_cast<BackgroundProgressWindow*>(w); b && !before.contains(w))
            window = b;
    ASSERT_TRUE(window);
    // Guarded like the window, because the button is deleted together with it.
    QPointer<QPushButton> cancel = window->CancelButton();
    const QPointF at = QRectF(cancel->rect()).center();
    // The leading underscore makes the ending match the whole name, so a longer name that merely
    // ends the same way is not taken.
    const QString clicked = QLatin1Char('_') + units.GetDatabaseByIndex(kClickedIn)->MyDataFolderitem->Name();
    // The user clicks while the unit's rebuilt file goes to disk; the click
    // comes in as the display's input does, from outside the run.
    files.sync = [&](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QStringLiteral("working_")) && name.endsWith(clicked)) {
            // Posted and not sent: the hook is called in the middle of the rebuild, and the press
            // must wait until events are served. Press and release together make the click, and
            // the queue owns both events.
            QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton,
                                                                Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton,
                                                                Qt::NoButton, Qt::NoModifier));
        }
        return 0;
    };
    // Runs the loop until no maintenance thread is active. The posted click is delivered in here,
    // not by a call of this test.
    ASSERT_TRUE(waitInProgramLoopUntil([&] { return !threads.AnyRunning(); }));
    // The hook refers to locals of this test, so it is removed once the run is over.
    files.sync = nullptr;
    EXPECT_TRUE(job->doCancel);
    EXPECT_FALSE(cancel->isEnabled());
    // The value stays at 4: the cancel does not break off the unit in work, and unit 5 is never
    // begun.
    EXPECT_EQ(job->progressValue, kClickedIn) << "the unit under way when the click came is the last one";
    for (qint64 i = 1; i <= kUnits; ++i) {
        QFile data(units.GetDatabaseByIndex(i)->MyDataFolderitem->NativePath());
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        const QByteArray bytes = data.readAll();
        ASSERT_EQ(bytes.size(), 32);
        // Compares the first double of the two records. Unit 4 reads 3.0e9 and then 3.0e9 + 60,
        // which is ascending, while unit 5 still has the larger one first, so the comparison is
        // false as expected.
        EXPECT_EQ(qFromBigEndian<double>(bytes.constData()) < qFromBigEndian<double>(bytes.constData() + 16),
                  i <= kClickedIn)
            << "unit at " << i << (i <= kClickedIn ? " was to be rebuilt" : " was to be left alone");
    }
    window->updateTimer_Action();  // the tick that finds the run done, or the one after it
    EXPECT_EQ(window->StatusText()->text(), QStringLiteral("Cancelled."));
    // The window's own timer may have ticked during the wait. Then the call above was already the
    // closing tick, and a second one is needed only if the window still shows. Its label could be
    // read either way, as the deletion is deferred.
    if (window->isVisible())
        window->updateTimer_Action();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(MaintenanceWindowsTest, RebuildWindowNamesEachUnitInWork)
{
    QTemporaryDir dir;
    useEmptyDatabaseIn(catalogue, dir.path());
    for (const QString& name : {QStringLiteral("Kitchen temperature"), QStringLiteral("Garage door")})
        catalogue.MakeNewDatabaseWithName(name, 0);
    // Watch the window between the driver's steps.
    struct Watch : MaintenanceLinks::RebuildProgress {
        // The real driver does the work. Watch forwards each call to it and records what the
        // window shows.
        RebuildProgressWindows real;
        QStringList labels;
        std::vector<qint64> values;
        void show() override { real.show(); }
        void close() override
        {
            // The picture is taken before the close is passed on, while the window still shows the
            // last unit.
            sample(real.window(), QStringLiteral("rebuild_last_unit"));
            real.close();
        }
        void setMaximum(qint64 m) override { real.setMaximum(m); }
        void setValue(qint64 v) override
        {
            // Forwarded first, so the label and bar read below are those after the step.
            real.setValue(v);
            QProgressBar* bar = real.window()->ProgressBar1();
            labels << real.window()->StatusText()->text();
            // Kept as a percentage, so the result does not depend on the bar's own scale: step 1
            // of 2 gives 50 and step 2 gives 100. qMax avoids a division by zero for a bar without
            // a range.
            values.push_back(bar->value() * 100 / qMax(1, bar->maximum()));
        }
        void setLabel(const QString& t) override { real.setLabel(t); }
    } watch;
    MaintenanceCommands::RebuildAllIndexes(catalogue, &watch);
    EXPECT_EQ(watch.labels.size(), 2);
    EXPECT_TRUE(watch.labels.contains(QStringLiteral("Reindex: Garage door")));
    EXPECT_EQ(watch.values, (std::vector<qint64>{50, 100}));
    spinEventLoop(10);
    EXPECT_FALSE(watch.real.isOpen());

    // After the close, window() makes a new window, which still has its starting text because no
    // step has reached it.
    RebuildProgressWindow* fresh = watch.real.window();
    EXPECT_EQ(fresh->StatusText()->text(), QStringLiteral("Begin Rebuild..."));
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("Rebuilding Database..."));
    sample(fresh, QStringLiteral("rebuild_begin"));
    fresh->close();
}

// Between two units the job serves the window system, and with it the calls
// posted meanwhile, as the host link's turn that makes a unit or the unit
// list's deletion: the units are those of the job's start, each done once
// (a deletion moves the positions of the units after it), and one deleted
// meanwhile is left alone.
TEST_F(MaintenanceWindowsTest, UnitsMadeOrDeletedDuringRebuildAllIndexesNeitherShiftNorRepeatIt)
{
    // posted runs while the second unit is in work, and rebuilt lists the units expected in the
    // order of their labels.
    struct Case {
        const char* name;
        std::function<void(IndexSupport&)> posted;
        QStringList rebuilt;
    };
    // Going by position would fail in each direction. With a unit put ahead of U10, position 3 is
    // U20 again. With U10 deleted, position 3 is U40 and U30 is skipped. In the last case U30 must
    // simply drop out.
    const Case cases[] = {
        {"a unit made ahead of the rest",
         [](IndexSupport& units) { units.MakeNewDatabaseWithName(QStringLiteral("New"), 5); },
         {QStringLiteral("U10"), QStringLiteral("U20"), QStringLiteral("U30"), QStringLiteral("U40")}},
        {"a unit done already deleted",
         [](IndexSupport& units) { units.DeleteUnits({units.GetDatabaseByID(10)}, {}); },
         {QStringLiteral("U10"), QStringLiteral("U20"), QStringLiteral("U30"), QStringLiteral("U40")}},
        {"a unit not reached yet deleted",
         [](IndexSupport& units) { units.DeleteUnits({units.GetDatabaseByID(30)}, {}); },
         {QStringLiteral("U10"), QStringLiteral("U20"), QStringLiteral("U40")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        IndexSupport units;
        useEmptyDatabaseIn(units, dir.path());
        for (const int id : {10, 20, 30, 40})
            units.MakeNewDatabaseWithName(QStringLiteral("U%1").arg(id), id);
        struct Watch : MaintenanceLinks::RebuildProgress {
            std::function<void()> atSecond;
            QStringList labels;
            void show() override {}
            void close() override {}
            void setMaximum(qint64) override {}
            void setValue(qint64) override {}
            void setLabel(const QString& t) override
            {
                // Cuts the "Reindex: " prefix off, which leaves the unit's name.
                labels << t.mid(QStringLiteral("Reindex: ").size());
                // At the second label U10 is done, U20 is in work and U30 is not reached, which is
                // the situation the three cases need.
                if (labels.size() == 2)
                    atSecond();
            }
        } watch;
        watch.atSecond = [&] {
            // Queued, so the change does not run inside this label call but when the job next
            // serves events. It refers to c and units, which outlive the rebuild call that
            // delivers it.
            QMetaObject::invokeMethod(qApp, [&] { c.posted(units); }, Qt::QueuedConnection);
            // The job serves the window system again before the next unit.
            QThread::msleep(cApplication::kJobServeMs + 10);
        };
        // Started anew for each case, so the closing message found below belongs to this run.
        LogCapture log;
        MaintenanceCommands::RebuildAllIndexes(units, &watch);
        EXPECT_EQ(watch.labels, c.rebuilt);
        EXPECT_TRUE(log.containsPart(QStringLiteral("finished rebuilding all indexes...")));
        EXPECT_FALSE(log.containsPart(QStringLiteral("returns nil")));
    }
}

TEST_F(MaintenanceWindowsTest, LoadingWindowShowsTheBarAfterEvery25thUnit)
{
    // A single plain colour, so that scaling the icon down to the canvas does not change the
    // colour looked for later.
    QImage icon(256, 256, QImage::Format_ARGB32);
    icon.fill(QColor(40, 110, 200));
    LoadingProgressWindows loading(icon);
    // The steps go through the interface, the way a loader calls them, while the window is read
    // from the implementing object.
    StoreLinks::LoadingProgress* load = &loading;
    load->show();
    load->setMaximum(60);
    load->setLabel(QStringLiteral("Loading 60 unit Databases"));
    LoadingProgressWindow* window = loading.window();
    EXPECT_EQ(window->StaticText1()->text(), QStringLiteral("Loading 60 unit Databases"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vemo Loading..."));
    load->setValue(25);
    load->setValue(50);
    EXPECT_EQ(window->ProgressBar1()->maximum(), 60);
    EXPECT_EQ(window->ProgressBar1()->value(), 50);
    const QImage shot = window->grab().toImage();
    // The canvas starts at (20, 7), and 32 further in each way gives the pixel (52, 39).
    EXPECT_EQ(shot.pixelColor(20 + 32, 7 + 32), QColor(40, 110, 200)) << "the icon fills its canvas";
    sample(window, QStringLiteral("loading"));
    load->close();
    spinEventLoop(10);
    EXPECT_FALSE(loading.isOpen());
}

// The jobs never return to the event loop while their window is open: each
// step must reach the screen by itself, the first one included.
TEST_F(MaintenanceWindowsTest, PassiveWindowsShowEachStepOnScreen)
{
    QImage icon(256, 256, QImage::Format_ARGB32);
    icon.fill(QColor(40, 110, 200));
    LoadingProgressWindows loading(icon);
    StoreLinks::LoadingProgress* load = &loading;
    load->show();
    load->setMaximum(60);
    load->setLabel(QStringLiteral("Loading 60 unit Databases"));
    LoadingProgressWindow* window = loading.window();
    expectOnScreen(window, window->StaticText1(), QStringLiteral("loading_started"));
    EXPECT_EQ(onScreen(window).pixelColor(20 + 32, 7 + 32), QColor(40, 110, 200)) << "the icon is on screen";
    load->setValue(25);
    // The screen at 25 of 60 is kept before the next step, to be compared with the one at 50.
    const QImage quarter = onScreen(window);
    load->setValue(50);
    expectOnScreen(window, window->StaticText1(), QStringLiteral("loading_50_of_60"));
    // Only the bar changed between the two images, so a difference means that the step itself
    // repainted the screen. No event loop ran in between.
    EXPECT_NE(onScreen(window), quarter) << "the bar moved on screen";
    load->close();

    QTemporaryDir dir;
    useEmptyDatabaseIn(catalogue, dir.path());
    for (const QString& name : {QStringLiteral("Kitchen temperature"), QStringLiteral("Garage door")})
        catalogue.MakeNewDatabaseWithName(name, 0);
    struct Watch : MaintenanceLinks::RebuildProgress {
        RebuildProgressWindows real;
        int steps = 0;
        void show() override { real.show(); }
        void close() override { real.close(); }
        void setMaximum(qint64 m) override { real.setMaximum(m); }
        // Each step is compared with the screen right after it is forwarded, while the rebuild is
        // still inside this call and no events are served.
        void setValue(qint64 v) override
        {
            real.setValue(v);
            RebuildProgressWindow* w = real.window();
            // A failing pixel check then names the unit whose step it was.
            SCOPED_TRACE(w->StatusText()->text().toStdString());
            expectOnScreen(w, w->StatusText(), QStringLiteral("rebuild_step_") + QString::number(++steps));
        }
        void setLabel(const QString& t) override { real.setLabel(t); }
    } watch;
    MaintenanceCommands::RebuildAllIndexes(catalogue, &watch);
    // Makes sure the checks inside setValue really ran, once for each of the two units.
    EXPECT_EQ(watch.steps, 2);
    spinEventLoop(10);
}

TEST_F(MaintenanceWindowsTest, EachDriverKeepsItsOwnWindow)
{
    RebuildProgressWindows first;
    RebuildProgressWindows second;
    first.show();
    EXPECT_TRUE(first.isOpen());
    EXPECT_FALSE(second.isOpen()) << "the other driver's window is not this one's";
    // Asking again gives the same window while it is open.
    RebuildProgressWindow* window = first.window();
    EXPECT_EQ(first.window(), window);
    // window() opens one on demand, so the second driver has a window from here on and is closed
    // as well.
    EXPECT_NE(second.window(), window);
    first.close();
    second.close();
    spinEventLoop(10);
    EXPECT_FALSE(first.isOpen());
    EXPECT_FALSE(second.isOpen());
}

TEST_F(MaintenanceWindowsTest, CopySheetStepsAndCancels)
{
    // The sheet's parent is declared first, so the sheet is destroyed before it and the parent
    // never deletes an object on the stack.
    QWidget preferences;
    preferences.resize(600, 300);
    copyDatabaseStatusWindow sheet(&preferences);
    sheet.totalBytesLabel()->setText(QStringLiteral("Copying 8,216k in total"));
    ProgressBars::SetMaximum(sheet.ProgressBar1(), 6);
    // The count starts one below zero because each step adds one before it shows: the first gives
    // 0, the third gives 2.
    ProgressBars::SetValue(sheet.ProgressBar1(), -1);
    sheet.show();
    sheet.incrementDisplay(QStringLiteral("Copying: Kitchen temperature"));
    EXPECT_EQ(ProgressBars::Value(sheet.ProgressBar1()), 0) << "the first step brings -1 to 0";
    // An empty text moves the bar and leaves the label as it was.
    sheet.incrementDisplay(QString());
    sheet.incrementDisplay(QString());
    EXPECT_EQ(sheet.StatusLabel()->text(), QStringLiteral("Copying: Kitchen temperature"));
    EXPECT_EQ(sheet.ProgressBar1()->value(), 2);
    sample(&sheet, QStringLiteral("copy_copying"));
    sheet.CancelButton()->click();
    EXPECT_TRUE(sheet.cancelled());
    EXPECT_FALSE(sheet.CancelButton()->isEnabled());
    EXPECT_EQ(sheet.StatusLabel()->text(), QStringLiteral("Canceling..."));
    // After the cancel a step no longer changes the label.
    sheet.incrementDisplay(QString());
    EXPECT_EQ(sheet.StatusLabel()->text(), QStringLiteral("Canceling..."));
    sample(&sheet, QStringLiteral("copy_cancelling"));
    sheet.resize(700, 240);
    // Lets the resize reach the sheet's layout before the position is read.
    spinEventLoop(10);
    // The expected distance is 502 - 402 = 100, so at a width of 700 the button's left edge has to
    // be at 600.
    EXPECT_EQ(sheet.width() - sheet.CancelButton()->geometry().x(), 502 - 402)
        << "Cancel keeps its distance to the right edge";
}

}  // namespace
