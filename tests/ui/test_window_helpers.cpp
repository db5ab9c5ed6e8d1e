// Window positions as text, the screen showing a window, windows kept on
// their screen, pop-up rows by tag, the yes/no question, the unit list
// window and the Graphs menu's order.

#include "tests/ui/MenuTestSupport.h"

#include "ui/common/WindowPlace.h"
#include "ui/menus/MenuBar1.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QExposeEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <vector>

using Globals::GetWindowLocation;
using Globals::SetWindowLocation;

class WindowHelpersTest : public MenuTest {};

// A position is the window's own area, inside the frame the window manager
// draws (the offscreen platform draws one of 2 pixels): the text read is
// the place set, and setting it places that area, not the frame.
TEST_F(WindowHelpersTest, PositionTextsRoundTripAndToleratePoorTexts)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    SetWindowLocation(&window, "120,45");
    EXPECT_EQ(window.geometry().topLeft(), QPoint(120, 45));
    EXPECT_EQ(GetWindowLocation(&window), "120,45");
    SetWindowLocation(&window, "-8,30");
    EXPECT_EQ(GetWindowLocation(&window), "-8,30");
    // Moved by its frame, as the user drags it: the text is the area's.
    window.move(300, 200);
    const QPoint area = window.geometry().topLeft();
    EXPECT_EQ(GetWindowLocation(&window), QString::number(area.x()) + "," + QString::number(area.y()));
    SetWindowLocation(&window, GetWindowLocation(&window));
    EXPECT_EQ(window.pos(), QPoint(300, 200)) << "restoring what was kept moves nothing";

    const std::vector<std::tuple<QString, QPoint>> cases = {
        {"120,45", {120, 45}},   {"", {120, 45}},  // the empty text leaves the window
        {"200", {200, 0}},                         // one field: the top becomes 0
        {"12.9,-3.7", {12, -3}},                   // cut toward zero
        {"abc,55", {0, 55}},                       // not a number counts as 0
        {"7,8,9", {7, 8}},                         // a third field is ignored
        {" 5 , 6 ", {5, 6}},
    };
    for (const auto& [text, expected] : cases) {
        SetWindowLocation(&window, text);
        EXPECT_EQ(window.geometry().topLeft(), expected) << text.toStdString();
        EXPECT_EQ(window.size(), QSize(200, 100)) << "a place, not a size";
    }
}

TEST_F(WindowHelpersTest, IsOnScreenCountsTheEdgesOfTheAvailableArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    const std::vector<std::tuple<QPoint, bool>> cases = {
        {area.topLeft(), true},
        {QPoint(area.left() + area.width(), area.top() + area.height()), true},  // far edges count
        {QPoint(area.left() + area.width() + 1, area.top()), false},
        {QPoint(area.left(), area.top() + area.height() + 1), false},
        {QPoint(area.left() - 1, area.top()), false},
    };
    for (const auto& [corner, onScreen] : cases) {
        window.move(corner);
        EXPECT_EQ(Globals::isOnScreen(&window) != nullptr, onScreen) << corner.x() << "," << corner.y();
    }
}

TEST_F(WindowHelpersTest, PopupRowsAreChosenByTheirTags)
{
    QComboBox popup;
    popup.addItem("Day", 1);
    popup.addItem("Week", 7.0);
    popup.addItem("Again a week", 7);
    popup.addItem("Text", QStringLiteral("png"));
    popup.setCurrentIndex(0);
    EXPECT_TRUE(Globals::SetupPopupByRowtag(&popup, 7)) << "numbers compare by value";
    EXPECT_EQ(popup.currentIndex(), 1) << "the first of two equal tags";
    EXPECT_TRUE(Globals::SetupPopupByRowtag(&popup, QStringLiteral("PNG")));
    EXPECT_EQ(popup.currentIndex(), 3);
    EXPECT_FALSE(Globals::SetupPopupByRowtag(&popup, 30));
    EXPECT_EQ(popup.currentIndex(), 3) << "no match leaves the selection";
}

TEST_F(WindowHelpersTest, TheYesNoQuestionAnswersWhatTheUserChose)
{
    QWidget asker;
    asker.setObjectName("GraphWindow");
    prompts.answerYesNo(true);
    prompts.answerYesNo(false);
    EXPECT_TRUE(
        Globals::ShowAreYouSureDialog(prompts, &asker, "Are you sure you want to permanently delete this graph?"));
    EXPECT_FALSE(Globals::ShowAreYouSureDialog(prompts, nullptr, "again?"));
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].parentName, "GraphWindow");
    EXPECT_FALSE(prompts.asked[1].hadParent);
    EXPECT_EQ(Globals::MakeMenuWithName("Porch & Deck").text, "Porch & Deck");
}

TEST_F(WindowHelpersTest, TheUnitListWindowIsMadeOnce)
{
    bar.ShowDatabaseListWindow();
    EXPECT_FALSE(bar.gDatabaseListWindow) << "nothing to show before the unit list exists";
    int made = 0;
    bar.links.makeUnitList = [&] {
        ++made;
        return new QWidget;
    };
    bar.ShowDatabaseListWindow();
    bar.gDatabaseListWindow->hide();
    bar.ShowDatabaseListWindow();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(bar.gDatabaseListWindow->isVisible());
    delete bar.gDatabaseListWindow.data();
}

TEST_F(WindowHelpersTest, GraphEntriesFollowTheSeparatorInTitleOrder)
{
    ui::MenuItem& graphs = bar.GraphsMenuItem();
    const auto addEntry = [&](const QString& name, double id) {
        ui::MenuItem* entry = graphs.append(ui::MenuItemSpec{.name = "graph" + QString::number(id)});
        entry->setPlainTitle(name);
        entry->setData(id);
        return entry;
    };
    const auto titles = [&] {
        QStringList t;
        for (int i = 0; i < graphs.count(); ++i)
            t << graphs.child(i)->displayTitle();
        return t;
    };
    ASSERT_EQ(graphs.count(), 2);

    ui::MenuItem* zeta = addEntry("Zeta", 1);
    Globals::SortGraphMenu(bar);
    EXPECT_EQ(titles(), (QStringList{"Edit Graph", "-", "Zeta"})) << "one entry: nothing moves";

    addEntry("Alpha", 2);
    addEntry("alpha", 3);
    addEntry("Beta & Gamma", 4);
    addEntry("ALPHA", 5);
    Globals::SortGraphMenu(bar);
    EXPECT_EQ(titles(), (QStringList{"Edit Graph", "-", "ALPHA", "Alpha", "alpha", "Beta & Gamma", "Zeta"}));
    EXPECT_EQ(graphs.child(6), zeta) << "the same entry objects come back";
    EXPECT_EQ(graphs.child(2)->data(), QVariant(5.0));

    zeta->setPlainTitle("Aardvark");
    Globals::SortGraphMenu(bar);
    EXPECT_EQ(titles()[2], "Aardvark");

    while (graphs.count() > 2)
        graphs.remove(graphs.child(2));
}

// A frame that sticks out of the area comes back onto it by the least
// move; only a frame larger than the area is cut to it, at the area's edge
// where its title bar is.
TEST_F(WindowHelpersTest, OntoAreaMovesAFrameBackAndCutsOnlyWhatIsLarger)
{
    const QRect fullHd(0, 0, 1920, 1080);
    // A second screen right of the first, with a panel of 32 at its top.
    const QRect beside(1920, 32, 1366, 736);
    const std::vector<std::tuple<const char*, QRect, QRect, QRect>> cases = {
        {"inside", QRect(100, 100, 500, 300), fullHd, QRect(100, 100, 500, 300)},
        {"edges touching", QRect(0, 0, 1920, 1080), fullHd, QRect(0, 0, 1920, 1080)},
        {"past the bottom", QRect(2, 484, 704, 636), fullHd, QRect(2, 444, 704, 636)},
        {"past right and bottom", QRect(1800, 970, 676, 283), fullHd, QRect(1244, 797, 676, 283)},
        {"past left and top", QRect(-50, -20, 300, 200), fullHd, QRect(0, 0, 300, 200)},
        {"wider", QRect(100, 100, 2000, 300), fullHd, QRect(0, 100, 1920, 300)},
        {"taller", QRect(10, 10, 300, 1200), fullHd, QRect(10, 0, 300, 1080)},
        {"under the panel", QRect(3000, 10, 500, 300), beside, QRect(2786, 32, 500, 300)},
        {"past the other screen's bottom", QRect(3000, 600, 500, 300), beside, QRect(2786, 468, 500, 300)},
    };
    for (const auto& [how, frame, area, expected] : cases) {
        SCOPED_TRACE(how);
        EXPECT_EQ(ui::OntoArea(frame, area), expected);
        EXPECT_TRUE(area.contains(ui::OntoArea(frame, area)));
    }
}

// Shown at a place that sticks out of the screen (a saved place, a
// cascade), a window opens wholly on it, frame and all; it is made smaller
// only where it is larger than the screen and its limits let it. The move
// is known as the program's.
TEST_F(WindowHelpersTest, AWindowShownPartlyOffItsScreenOpensOnIt)
{
    const ui::ScreenKeeper keeper;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* how;
        QRect place;  // the window's own area as given
        QSize minimum;
        bool fixed;
        QSize expectedSize;
    };
    const Case cases[] = {
        {"past the corner", QRect(area.right() - 100, area.bottom() - 50, 300, 200), {}, false, QSize(300, 200)},
        {"past the left", QRect(area.left() - 250, area.top() + 40, 300, 200), {}, false, QSize(300, 200)},
        {"taller than the screen",
         QRect(area.left() + 20, area.top() + 20, 300, area.height() + 200),
         {},
         false,
         QSize()},
        {"taller, and as tall at least", QRect(area.left() + 20, area.top() + 20, 300, area.height() + 200),
         QSize(64, area.height() + 100), false, QSize(300, area.height() + 100)},
        {"larger and of a fixed size",
         QRect(area.left() + 40, area.top() + 40, area.width() + 50, 200),
         {},
         true,
         QSize(area.width() + 50, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QWidget window;
        if (c.fixed)
            window.setFixedSize(c.place.size());
        else if (c.minimum.isValid())
            window.setMinimumSize(c.minimum);
        window.setGeometry(c.place);
        window.show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return ui::PlacedOnScreen(&window); }, 5000));
        QApplication::processEvents();
        const QRect frame = window.frameGeometry();
        if (c.expectedSize.isValid()) {
            EXPECT_EQ(window.size(), c.expectedSize);
        } else {
            EXPECT_EQ(window.width(), 300) << "only the height is cut";
            EXPECT_LT(window.height(), c.place.height());
        }
        if (window.size() == c.expectedSize && (c.fixed || c.minimum.isValid())) {
            // Too large to fit: its top-left edge, with the title bar, on it.
            if (frame.width() > area.width()) {
                EXPECT_EQ(frame.left(), area.left());
            }
            if (frame.height() > area.height()) {
                EXPECT_EQ(frame.top(), area.top());
            }
            EXPECT_TRUE(area.contains(frame.topLeft()));
        } else {
            EXPECT_TRUE(area.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        }
        EXPECT_TRUE(ui::KeptOnScreen(&window));
        window.move(window.pos() + QPoint(-5, -5));
        EXPECT_FALSE(ui::KeptOnScreen(&window)) << "a move after it is the user's";
    }
    // One that fits stays where it was put.
    QWidget fits;
    fits.setGeometry(area.left() + 30, area.top() + 40, 200, 100);
    fits.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui::PlacedOnScreen(&fits); }, 5000));
    EXPECT_EQ(fits.geometry(), QRect(area.left() + 30, area.top() + 40, 200, 100));
    EXPECT_FALSE(ui::KeptOnScreen(&fits));
}

// Windows the program does not hand to the window manager as its own are
// left where they are put, however far they stick out of the screen's
// available area: a window that bypasses the manager (the status-area
// icon's, which the status area takes into a slot outside that area) and
// one that lives inside another window.
TEST_F(WindowHelpersTest, WindowsThatAreNotTheProgramsOwnStayWhereTheyArePut)
{
    const ui::ScreenKeeper keeper;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect past(area.right() - 10, area.bottom() + 20, 24, 24);

    QWidget bypassing(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    bypassing.setGeometry(past);
    bypassing.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bypassing.windowHandle()->isExposed(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(bypassing.geometry(), past) << "bypassing the manager";

    QWidget holder;
    holder.setGeometry(area.left() + 30, area.top() + 40, 200, 100);
    holder.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui::PlacedOnScreen(&holder); }, 5000));
    QWidget inside;
    inside.setGeometry(QRect(QPoint(0, area.height() + 50), QSize(24, 24)));
    inside.winId();
    inside.windowHandle()->setParent(holder.windowHandle());
    inside.show();
    QApplication::processEvents();
    EXPECT_EQ(inside.geometry().topLeft(), QPoint(0, area.height() + 50)) << "inside another window";
}

// Windows brought back onto the screen one after another cascade: each
// shows down and right of the one brought back before it by a title bar's
// height, and starts again at the area's top where it would pass the
// bottom; with the one before closed, the next stays at its own place.
TEST_F(WindowHelpersTest, WindowsBroughtBackOnTheScreenCascade)
{
    const ui::ScreenKeeper keeper;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(300, 200);
    std::vector<std::unique_ptr<QWidget>> windows;
    const auto bringBack = [&](const QPoint& place) {
        auto window = std::make_unique<QWidget>();
        window->setGeometry(QRect(place, size));
        ui::MarkBroughtBack(window.get());
        window->show();
        EXPECT_TRUE(testsupport::waitUntil([&] { return ui::PlacedOnScreen(window.get()); }, 5000));
        QApplication::processEvents();
        windows.push_back(std::move(window));
        return windows.back()->geometry().topLeft();
    };
    const QPoint first = bringBack(area.topLeft() + QPoint(60, 50));
    EXPECT_EQ(first, area.topLeft() + QPoint(60, 50)) << "the first stays at its own place";
    const QWidget& shown = *windows.front();
    const int titleBar = shown.geometry().top() - shown.frameGeometry().top();
    const int bottomEdge = shown.frameGeometry().bottom() - shown.geometry().bottom();
    ASSERT_GT(titleBar, 0);

    EXPECT_EQ(bringBack(area.center()), first + QPoint(titleBar, titleBar));
    windows.back()->close();
    // Its frame's bottom on the area's bottom edge.
    const QPoint low(area.left() + 100, area.bottom() - bottomEdge - size.height() + 1);
    EXPECT_EQ(bringBack(low), low) << "the one before it closed";
    EXPECT_EQ(bringBack(area.center()), QPoint(low.x() + titleBar, area.top() + titleBar))
        << "past the bottom, at the top";
    for (const auto& window : windows)
        if (window->isVisible()) {
            EXPECT_TRUE(area.contains(window->frameGeometry()));
        }
}

// The rule judges a window once, as it opens: a window the person moved
// partly off the screen stays there when it is exposed again (uncovered,
// or redrawn).
TEST_F(WindowHelpersTest, AWindowMovedOffTheScreenByThePersonStaysThere)
{
    const ui::ScreenKeeper keeper;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(area.left() + 30, area.top() + 40, 300, 200);
    window.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui::PlacedOnScreen(&window); }, 5000));
    QApplication::processEvents();
    const QPoint parked(area.right() - 100, area.bottom() - 50);
    window.move(parked);
    QApplication::processEvents();
    ASSERT_EQ(window.pos(), parked);

    QExposeEvent exposed(QRegion(QRect(QPoint(), window.size())));
    QCoreApplication::sendEvent(window.windowHandle(), &exposed);
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), parked) << "exposed again";
}
