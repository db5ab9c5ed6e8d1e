// Window positions as text, the screen showing a window, pop-up rows by tag,
// the yes/no question, the unit list window and the Graphs menu's order.

#include "tests/ui/MenuTestSupport.h"

#include "ui/menus/MenuBar1.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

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
