// The shared window parts: the control-table builder, the prompts, the
// setting-up guard and the date field.

#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/FocusChain.h"
#include "ui/common/ControlTable.h"
#include "ui/common/DateTimeField.h"
#include "ui/common/Prompts.h"
#include "ui/common/SettingUpGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

using ui::ButtonRole;
using ui::ControlKind;

namespace {

// A question sheet laid out as the program's dialogs are: controls inside a
// group box, given in window coordinates, tab order not in table order.
ui::ControlTable questionTable()
{
    // GroupBox1's row comes before those of the controls that name it as parent. OKButton has tab
    // index 0 and CancelButton 1 although Cancel's row is first, so a builder that went by row
    // order would be caught. Remember starts disabled yet checked and Hidden starts invisible, to
    // show that these states come from the table and not from defaults.
    return {
        {.name = "GroupBox1", .kind = ControlKind::GroupBox, .geometry = {20, 20, 352, 103}, .tabIndex = 3},
        {.name = "PromptText",
         .kind = ControlKind::MultiLabel,
         .parent = "GroupBox1",
         .geometry = {40, 29, 323, 42},
         .text = "Are You Sure?",
         .tabIndex = 2},
        {.name = "CancelButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox1",
         .geometry = {187, 91, 80, 20},
         .text = "Cancel",
         .tabIndex = 1,
         .role = ButtonRole::Cancel},
        {.name = "OKButton",
         .kind = ControlKind::PushButton,
         .parent = "GroupBox1",
         .geometry = {279, 91, 80, 20},
         .text = "OK",
         .tabIndex = 0,
         .role = ButtonRole::Default},
        {.name = "Remember",
         .kind = ControlKind::CheckBox,
         .geometry = {20, 130, 100, 18},
         .text = "Remember",
         .enabled = false,
         .checked = true},
        {.name = "Hidden", .kind = ControlKind::TextField, .geometry = {130, 130, 100, 22}, .visible = false},
    };
}

// Maps the control's top left corner up through its parents, since a control's own geometry counts
// from its direct parent. PromptText at (40, 29) in the window sits at (20, 9) inside GroupBox1,
// whose corner is (20, 20).
QRect windowRect(QWidget* control, QWidget* window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

}  // namespace

TEST(ControlTable, PlacesNamesAndStatesEveryControlAsTheTableGivesIt)
{
    QDialog window;
    window.setObjectName("Question");
    window.resize(392, 160);
    ui::BuildControls(&window, questionTable());

    for (const ui::ControlSpec& row : questionTable()) {
        SCOPED_TRACE(row.name.toStdString());
        QWidget* control = ui::Control<QWidget>(&window, row.name);
        EXPECT_EQ(windowRect(control, &window), row.geometry);
        EXPECT_EQ(control->isEnabled(), row.enabled);
        EXPECT_EQ(control->font().pixelSize(), ui::kSystemFontPixels);
    }
    EXPECT_EQ(ui::Control<QLabel>(&window, "PromptText")->parentWidget(), ui::Control<QGroupBox>(&window, "GroupBox1"));
    EXPECT_TRUE(ui::Control<QCheckBox>(&window, "Remember")->isChecked());

    // isVisible is false for every control until its window is shown, so Hidden can only be told
    // apart from OKButton after this.
    window.show();
    EXPECT_TRUE(ui::Control<QPushButton>(&window, "OKButton")->isVisible());
    EXPECT_FALSE(ui::Control<QLineEdit>(&window, "Hidden")->isVisible());
}

TEST(ControlTable, TabOrderFollowsTheTabIndexesNotTheRows)
{
    QWidget window;
    ui::BuildControls(&window, questionTable());
    auto* ok = ui::Control<QPushButton>(&window, "OKButton");
    EXPECT_EQ(ok->nextInFocusChain(), ui::Control<QPushButton>(&window, "CancelButton"));
}

// Tab indexes count among the children of one parent: a group box's or a
// tab page's controls follow in the chain at the container's own place,
// whatever their indexes are next to the window's. Bevel buttons take no
// focus, whatever their index.
TEST(ControlTable, TabIndexesCountWithinEachParentAndContainersKeepTheirPlace)
{
    QWidget window;
    window.resize(400, 400);
    // Among the window's own children the indexes give First 1, Group 2, Panel 3 and Last 9;
    // Unordered has none and goes to the end. Inside Group, GroupFirst 0 precedes GroupLate 7, and
    // on page 0 PageOne 1 precedes PageOneLate 4. Compared across parents, GroupFirst's 0 would
    // come before First's 1 and GroupLate's 7 after Panel's 3, a mistake this table brings out.
    const ui::ControlTable table{
        {.name = "Last", .kind = ControlKind::TextField, .geometry = {10, 350, 80, 22}, .tabIndex = 9},
        {.name = "Group", .kind = ControlKind::GroupBox, .geometry = {10, 10, 380, 100}, .tabIndex = 2},
        {.name = "GroupLate",
         .kind = ControlKind::CheckBox,
         .parent = "Group",
         .geometry = {20, 30, 80, 20},
         .tabIndex = 7},
        {.name = "GroupFirst",
         .kind = ControlKind::TextField,
         .parent = "Group",
         .geometry = {120, 30, 80, 22},
         .tabIndex = 0},
        {.name = "GroupBevel",
         .kind = ControlKind::BevelButton,
         .parent = "Group",
         .geometry = {220, 30, 30, 26},
         .tabIndex = 1},
        {.name = "First", .kind = ControlKind::TextField, .geometry = {10, 120, 80, 22}, .tabIndex = 1},
        {.name = "Panel",
         .kind = ControlKind::TabPanel,
         .geometry = {10, 150, 380, 190},
         .tabIndex = 3,
         .items = {"One", "Two"}},
        {.name = "PageTwo",
         .kind = ControlKind::TextField,
         .parent = "Panel#1",
         .geometry = {20, 200, 80, 22},
         .tabIndex = 0},
        {.name = "PageOneLate",
         .kind = ControlKind::TextField,
         .parent = "Panel#0",
         .geometry = {20, 240, 80, 22},
         .tabIndex = 4},
        {.name = "PageOne",
         .kind = ControlKind::TextField,
         .parent = "Panel#0",
         .geometry = {20, 200, 80, 22},
         .tabIndex = 1},
        {.name = "Unordered", .kind = ControlKind::TextField, .geometry = {200, 350, 80, 22}},
    };
    ui::BuildControls(&window, table);

    EXPECT_EQ(ui::Control<QWidget>(&window, "GroupBevel")->focusPolicy(), Qt::NoFocus);
    // GroupBevel is absent because it takes no focus, and PageTwo is present although its page is
    // hidden: the chain links hidden widgets too.
    EXPECT_EQ(testsupport::focusChainFrom(ui::Control<QWidget>(&window, "First"), 20).join(u' ').toStdString(),
              "First GroupFirst GroupLate Panel PageOne PageOneLate PageTwo Last Unordered");

    // Tab walks it the same way (the hidden page's control is skipped).
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Five presses from GroupFirst end on Last, because Qt passes over PageTwo while page 0 is the
    // current one.
    EXPECT_EQ(testsupport::tabPresses(ui::Control<QWidget>(&window, "GroupFirst"), 5).join(u' ').toStdString(),
              "GroupLate Panel PageOne PageOneLate Last");
}

TEST(ControlTable, ReturnAndEscapePressTheDefaultAndCancelButtons)
{
    // QDialog has a default button and its own handling of Escape; a plain QWidget has neither, so
    // for the second round BuildControls has to supply the keys.
    for (bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "dialog" : "plain window");
        std::unique_ptr<QWidget> window = dialog ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
        ui::BuildControls(window.get(), questionTable());
        QStringList pressed;
        for (const char* name : {"OKButton", "CancelButton"})
            QObject::connect(ui::Control<QPushButton>(window.get(), name), &QPushButton::clicked,
                             [&pressed, name] { pressed << name; });
        window->show();
        QApplication::setActiveWindow(window.get());
        // The keys go to the window and not to the buttons. Escape must arrive as a click of
        // CancelButton; a dialog that merely closed would leave the list one entry short.
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_EQ(pressed, (QStringList{"OKButton", "CancelButton"}));
    }
}

TEST(ControlTable, LabelsShowHostTextAsPlainText)
{
    QWidget window;
    // A row without a kind becomes a label. Qt's automatic text format would take the b tags for
    // markup and show bold text, so the format has to be set to plain.
    ui::BuildControls(&window, {{.name = "Name", .geometry = {0, 0, 200, 20}, .text = "<b>Porch</b> & Deck"}});
    auto* label = ui::Control<QLabel>(&window, "Name");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>Porch</b> & Deck");
}

TEST(ControlTable, ControlsOnATabPageKeepTheirWindowPositionsOnceShown)
{
    QWidget window;
    window.resize(400, 300);
    // The number after the hash counts pages from 0, so Tabs#1 is the Series page, and value 1
    // likewise selects the second item, 200.
    ui::BuildControls(&window, {
                                   {.name = "Tabs",
                                    .kind = ControlKind::TabPanel,
                                    .geometry = {10, 10, 380, 280},
                                    .items = {"Layout", "Series"}},
                                   {.name = "Height",
                                    .kind = ControlKind::PopupMenu,
                                    .parent = "Tabs#1",
                                    .geometry = {40, 80, 120, 22},
                                    .items = {"100", "200"},
                                    .value = 1},
                               });
    window.show();
    auto* tabs = ui::Control<QTabWidget>(&window, "Tabs");
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto* height = ui::Control<QComboBox>(&window, "Height");
    EXPECT_EQ(height->parentWidget(), tabs->widget(1));
    EXPECT_EQ(windowRect(height, &window), QRect(40, 80, 120, 22));
    EXPECT_EQ(height->currentText(), "200");
}

TEST(ControlTable, ControlsOnATabPageFollowTheRightEdgeFromTheirDesignWidth)
{
    QWidget window;
    window.resize(400, 300);
    ui::BuildControls(&window, {
                                   {.name = "Tabs",
                                    .kind = ControlKind::TabPanel,
                                    .geometry = {10, 10, 380, 280},
                                    .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge,
                                    .items = {"Series"}},
                                   {.name = "List",
                                    .kind = ControlKind::TextArea,
                                    .parent = "Tabs#0",
                                    .geometry = {20, 50, 350, 100},
                                    .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge},
                               });
    window.show();
    QApplication::processEvents();
    auto* list = ui::Control<QPlainTextEdit>(&window, "List");
    // The size must still be the table's after the first layout. A page gets its real size only
    // once it is laid out, so distances taken from its size at building time would stretch or
    // shrink the list here.
    EXPECT_EQ(windowRect(list, &window), QRect(20, 50, 350, 100));
    // The window grows by 100 pixels. The left edge stays at 20 and the right edge follows, so the
    // width goes from 350 to 450; top and height stay, as there is no bottom anchor.
    window.resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(windowRect(list, &window), QRect(20, 50, 450, 100));
}

// A panel embedded in a window may name its controls as the window names
// its own; which one a look-up finds must not depend on the order of the
// widgets (a tab page shown last moves to the end of its parent's list).
TEST(ControlTable, APanelKeepsItsControlNamesToItself)
{
    QWidget window;
    window.resize(400, 300);
    ui::BuildControls(
        &window,
        {
            {.name = "Tabs", .kind = ControlKind::TabPanel, .geometry = {10, 10, 380, 280}, .items = {"One", "Two"}},
            {.name = "Panel",
             .kind = ControlKind::Custom,
             .parent = "Tabs#0",
             .geometry = {20, 50, 200, 100},
             .make = [](QWidget* parent) -> QWidget* {
                 auto* panel = new QWidget(parent);
                 // Closes the panel to look-ups from outside. Without it, Label1 asked of the
                 // window could mean either of two labels.
                 ui::KeepControlNamesInside(panel);
                 panel->resize(200, 100);
                 ui::BuildControls(panel, {{.name = "Label1", .geometry = {0, 0, 90, 20}, .text = "inside"}});
                 return panel;
             }},
            {.name = "Label1", .parent = "Tabs#1", .geometry = {20, 50, 90, 20}, .text = "window's"},
        });
    window.show();
    auto* tabs = ui::Control<QTabWidget>(&window, "Tabs");
    // Going to page 1 and back changes which page was shown last, and with it the order of the
    // child widgets, so a look-up that took the first match could answer differently from round to
    // round.
    for (int page : {0, 1, 0}) {
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        EXPECT_EQ(ui::Control<QLabel>(&window, "Label1")->text(), "window's") << "page " << page;
    }
    auto* panel = ui::Control<QWidget>(&window, "Panel");
    EXPECT_EQ(ui::Control<QLabel>(panel, "Label1")->text(), "inside");
}

TEST(ControlTable, BadTablesAndMissingControlsAreRefusedByName)
{
    QWidget window;
    // Four bad tables: a parent that no row names, the same name twice, a custom control without a
    // make function, and page 1 of a panel whose one page is number 0.
    EXPECT_THROW(ui::BuildControls(&window, {{.name = "A", .parent = "Box"}}), std::invalid_argument);
    EXPECT_THROW(ui::BuildControls(&window, {{.name = "A"}, {.name = "A"}}), std::invalid_argument);
    EXPECT_THROW(ui::BuildControls(&window, {{.name = "C", .kind = ControlKind::Custom}}), std::invalid_argument);
    EXPECT_THROW(ui::BuildControls(&window, {{.name = "T", .kind = ControlKind::TabPanel, .items = {"one"}},
                                             {.name = "X", .parent = "T#1"}}),
                 std::invalid_argument);

    QWidget other;
    ui::BuildControls(&other, {{.name = "OKButton", .kind = ControlKind::PushButton}});
    // A control that exists under the name but has another type is refused like a missing one, so
    // the caller gets an exception instead of a null pointer.
    EXPECT_THROW(ui::Control<QLabel>(&other, "OKButton"), ui::MissingControl);
    EXPECT_THROW(ui::Control<QPushButton>(&other, "Nothing"), ui::MissingControl);
}

TEST(SettingUpGuard, NestsAndIsLoweredWhenFillingThrows)
{
    ui::SettingUp flag;
    EXPECT_FALSE(flag);
    try {
        // The guards must nest: the inner one ending may not lower the flag while the outer one is
        // alive. The throw then destroys outer on the way to the catch, and that is what lowers
        // the flag.
        ui::SettingUpGuard outer(flag);
        {
            ui::SettingUpGuard inner(flag);
            EXPECT_TRUE(flag);
        }
        EXPECT_TRUE(flag) << "the outer fill is still running";
        throw std::runtime_error("bad settings document");
    } catch (const std::runtime_error&) {}
    EXPECT_FALSE(flag) << "a failed fill must not leave the window deaf";
}

TEST(Prompts, PlainMenuTextShowsAmpersandsAndTabsLiterally)
{
    // Each ampersand is doubled, so two become four, because a menu shows a doubled one as a
    // single character and reads a lone one as the mnemonic mark. A tab becomes a space, since Qt
    // would show what follows it in the shortcut column.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Porch", "Porch"},
        {"Salt & Pepper", "Salt && Pepper"},
        {"&&", "&&&&"},
        {"a\tCtrl+Q", "a Ctrl+Q"},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(ui::PlainMenuText(text), plain) << text.toStdString();
}

TEST(Prompts, ScriptedDoubleAnswersInOrderAndRecords)
{
    testsupport::ScriptedPrompts scripted;
    Prompts& prompts = scripted;
    // One answer is queued for each kind of question, so the second yes or no question finds none:
    // it returns false and raises unscripted to 1. It is still recorded, which makes four entries
    // for the four calls and puts the name question at index 2.
    scripted.answerYesNo(true);
    scripted.answerName(QStringLiteral(" Den "));
    scripted.answerPopUp(QVariant(42.0));

    QWidget asker;
    asker.setObjectName("GraphWindow");
    EXPECT_TRUE(prompts.askYesNo(&asker, "Delete?"));
    EXPECT_FALSE(prompts.askYesNo(&asker, "Again?")) << "no answer left: no";
    EXPECT_EQ(prompts.askName(&asker, QStringLiteral("Old")), QStringLiteral(" Den "));
    // The separator carries no value, but it is recorded as a dash among the rows. A null parent
    // leaves hadParent false.
    EXPECT_EQ(prompts.popUp(nullptr, {{"Porch", 41.0}, {.separator = true}, {"Deck", 42.0}}, {}), QVariant(42.0));
    EXPECT_EQ(scripted.unscripted, 1);
    ASSERT_EQ(scripted.asked.size(), 4u);
    EXPECT_EQ(scripted.asked[0].parentName, "GraphWindow");
    EXPECT_EQ(scripted.asked[2].text, "Old");
    EXPECT_EQ(scripted.asked[3].rows, (QStringList{"Porch", "-", "Deck"}));
    EXPECT_FALSE(scripted.asked[3].hadParent);
}

// The Qt dialogs really wait for the user and answer what was chosen.
TEST(Prompts, QtDialogsAnswerWhatTheUserChose)
{
    // The prompts make their dialogs themselves and hand out no pointer, so the open one is found
    // among the top-level windows by class name. Null means that none is visible.
    const auto visibleOf = [](const char* className) -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits(className))
                return w;
        return nullptr;
    };
    // Whatever goes wrong, no modal loop outlives the test; and none of the
    // test's timers does either: a rescue left running would close a later
    // test's windows. Each timer belongs to an object of this test, and the
    // rescue runs only while its question is open.
    QTimer rescue;
    rescue.setSingleShot(true);
    rescue.setInterval(3000);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        for (const char* className : {"QMessageBox", "QMenu"})
            if (QWidget* open = visibleOf(className))
                open->close();
    });
    QObject answers;

    ui::QtPrompts prompts;
    rescue.start();
    // Queued before the question is asked, because askYesNo does not return until it is answered:
    // the timer fires inside the dialog's own event loop. A failed ASSERT leaves only this lambda,
    // and the rescue timer then closes the box after three seconds.
    QTimer::singleShot(0, &answers, [&] {
        auto* box = qobject_cast<QMessageBox*>(visibleOf("QMessageBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(prompts.askYesNo(nullptr, "Delete <b>it</b>?"));
    rescue.stop();

    rescue.start();
    QTimer::singleShot(0, &answers, [&] {
        auto* menu = qobject_cast<QMenu*>(visibleOf("QMenu"));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[1]->text(), "Salt && Pepper");
        menu->setActiveAction(menu->actions()[1]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_EQ(prompts.popUp(nullptr, {{"Porch", 1}, {"Salt & Pepper", 2}}, QPoint(10, 10)), QVariant(2));
    rescue.stop();
}

TEST(ControlTable, AnchoredControlsFollowTheEdgesTheyKeep)
{
    QWidget window;
    window.resize(552, 626);
    ui::BuildControls(&window, {
                                   {.name = "TextArea1",
                                    .kind = ControlKind::TextArea,
                                    .geometry = {0, 0, 552, 575},
                                    .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge},
                                   {.name = "Count",
                                    .kind = ControlKind::PushButton,
                                    .geometry = {20, 587, 123, 20},
                                    .anchors = Qt::LeftEdge | Qt::BottomEdge},
                                   {.name = "Go",
                                    .kind = ControlKind::PushButton,
                                    .geometry = {400, 587, 123, 20},
                                    .anchors = Qt::RightEdge | Qt::BottomEdge},
                                   {.name = "Fixed", .kind = ControlKind::Label, .geometry = {5, 5, 40, 20}},
                               });
    window.show();
    // Makes the window 100 pixels wider and 100 less high. The wait ends once Count has moved, and
    // its result is dropped because the exact checks below fail anyway if nothing moved.
    window.resize(652, 526);
    (void)QTest::qWaitFor([&] { return ui::Control<QWidget>(&window, "Count")->y() != 587; }, 2000);
    // TextArea1 keeps all four edges: 552 + 100 wide and 575 - 100 high. Count keeps left and
    // bottom, so only y changes, from 587 to 487. Go keeps right and bottom and moves in both
    // directions, x from 400 to 500. Fixed names no anchors and stays at the top left.
    EXPECT_EQ(ui::Control<QWidget>(&window, "TextArea1")->geometry(), QRect(0, 0, 652, 475));
    EXPECT_EQ(ui::Control<QWidget>(&window, "Count")->geometry(), QRect(20, 487, 123, 20));
    EXPECT_EQ(ui::Control<QWidget>(&window, "Go")->geometry(), QRect(500, 487, 123, 20));
    EXPECT_EQ(ui::Control<QWidget>(&window, "Fixed")->geometry(), QRect(5, 5, 40, 20));
}

// A row's text colour is the enabled control's: the same row built disabled
// draws its caption dimmed, as the style draws any disabled control, and
// bright again once enabled.
TEST(ControlTable, ATextColourLeavesDisabledControlsLookingDisabled)
{
    const struct {
        ControlKind kind;
        QRect geometry;
    } kinds[] = {
        {ControlKind::BevelButton, {10, 10, 30, 26}},
        {ControlKind::PushButton, {50, 10, 40, 26}},
        {ControlKind::Label, {100, 10, 30, 26}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        QWidget window;
        window.resize(140, 46);
        ui::BuildControls(&window, {{.name = "Minus",
                                     .kind = k.kind,
                                     .geometry = k.geometry,
                                     .text = "-",
                                     .enabled = false,
                                     .fontPixels = 16,
                                     .bold = true,
                                     .textColor = Qt::black,
                                     .alignment = Qt::AlignCenter}});
        window.show();
        QWidget* control = ui::Control<QWidget>(&window, "Minus");
        // The darkest pixel of the caption, a bar across the control's middle.
        auto caption = [&] {
            const QImage shot = control->grab().toImage();
            int darkest = 255;
            // Looks at 9 rows and 7 columns around the centre. Lightness runs from 0 for black to
            // 255 for white, so the minimum is the caption's own colour, without the frame at the
            // control's edges.
            for (int y = shot.height() / 2 - 4; y <= shot.height() / 2 + 4; ++y)
                for (int x = shot.width() / 2 - 3; x <= shot.width() / 2 + 3; ++x)
                    darkest = std::min(darkest, shot.pixelColor(x, y).lightness());
            return darkest;
        };
        const int disabled = caption();
        control->setEnabled(true);
        const int enabled = caption();
        EXPECT_LT(enabled, 40) << "the row's black";
        // Each kind is compared with itself, so the test does not depend on the style's exact
        // shade of grey: with an enabled lightness of 10 the disabled one must be above 70.
        EXPECT_GT(disabled, enabled + 60) << "dimmed while disabled";
    }
}

// A date typed as the field shows it is taken, in the forms the desktop's
// locales give the field, after a click at its start, a Tab into it, or
// Ctrl+A; a click on one part and typing replaces that part alone, and the
// arrow keys still step the selected part.
TEST(DateTimeField, TakesADateTypedAsItIsShown)
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* field = new ui::DateTimeField(&window);
    before->setGeometry(0, 0, 100, 22);
    field->setGeometry(0, 30, 240, 22);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The date field shows its text in an inner line edit. Mouse clicks have to go there, while
    // the keys are sent to the field, which holds the focus.
    QLineEdit* text = field->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    const QDateTime start(QDate(2011, 7, 4), QTime(13, 44, 20));
    // The pairs cover days of one and two digits, hours before and after noon, and different
    // orders of day, month and year. For the first, the keys typed are 15 Mar 2005 10:30 in an
    // English locale.
    const std::vector<std::pair<const char*, QDateTime>> typed = {
        {"d MMM yyyy HH:mm", QDateTime(QDate(2005, 3, 15), QTime(10, 30))},
        {"d MMM yyyy HH:mm", QDateTime(QDate(2005, 3, 5), QTime(9, 7))},
        {"M/d/yy h:mm AP", QDateTime(QDate(2005, 3, 15), QTime(22, 30))},
        {"M/d/yy h:mm AP", QDateTime(QDate(2024, 12, 1), QTime(9, 5))},
        {"dd.MM.yyyy HH:mm", QDateTime(QDate(2024, 12, 1), QTime(23, 59))},
        {"yyyy-MM-dd HH:mm", QDateTime(QDate(2024, 1, 31), QTime(7, 8))},
    };
    // The order matters for the last way: Ctrl+A does not move the focus, so it relies on the
    // field still having it from the tab case.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"click", [&] { QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(3, field->height() / 2)); }},
        {"tab",
         [&] {
             // Tab must come from another widget, so the focus is first put on the line edit made
             // before the field, and the key then moves it on into the field.
             before->setFocus();
             QTest::keyClick(before, Qt::Key_Tab);
         }},
        {"select all", [&] { QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier); }},
    };
    for (const auto& [format, when] : typed) {
        for (const auto& [way, enter] : ways) {
            SCOPED_TRACE(std::string(format) + ", " + way);
            field->setDisplayFormat(QString::fromLatin1(format));
            field->setDateTime(start);
            enter();
            ASSERT_EQ(QApplication::focusWidget(), field);
            // The text comes from the field's own locale and format, so month names and AM or PM
            // are spelled as the field expects them. Separators are typed along with the digits.
            const QString shown = field->locale().toString(when, field->displayFormat());
            QTest::keyClicks(field, shown);
            EXPECT_EQ(field->text().toStdString(), shown.toStdString());
            // The seconds the field does not show are not kept from the
            // value typed over.
            EXPECT_EQ(field->dateTime(), when);
        }
    }

    // The year alone, clicked on and typed over.
    field->setDisplayFormat(QStringLiteral("d MMM yyyy HH:mm"));
    field->setDateTime(start);
    // The field shows 4 Jul 2011 13:44, and the width of its first eight characters puts the click
    // in the middle of the year.
    const int yearAt = field->fontMetrics().horizontalAdvance(QStringLiteral("4 Jul 20"));
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(yearAt, field->height() / 2));
    EXPECT_EQ(field->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClicks(field, QStringLiteral("1999"));
    EXPECT_EQ(field->dateTime(), QDateTime(QDate(1999, 7, 4), QTime(13, 44)));
    // Back to the year (under X, Left first only drops the selection), then
    // a step up.
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(field->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->dateTime(), QDateTime(QDate(2000, 7, 4), QTime(13, 44)));
}

// A value the program gives the field keeps the parts its format hides;
// once the person types into the field or steps a part, those below the
// last part shown are zero, whatever the format shows: the field holds
// what the person sees.
TEST(DateTimeField, APersonsEditHoldsWhatTheFieldShows)
{
    QWidget window;
    auto* field = new ui::DateTimeField(&window);
    field->setGeometry(0, 0, 240, 22);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* text = field->findChild<QLineEdit*>();
    // Seconds and milliseconds are both set, so that each format in the list leaves at least one
    // part hidden below the last one shown.
    const QDateTime given(QDate(2011, 7, 4), QTime(13, 44, 20, 500));
    const QDate day = given.date();
    struct Edit {
        const char* format;
        const char* how;
        std::function<void()> keys;
        QDateTime held;
    };
    const auto up = [&] { QTest::keyClick(field, Qt::Key_Up); };
    // Returns the typing as a function to run later, once the row's format and value are set. The
    // pointer is copied and not the characters, which is enough for string literals because they
    // last as long as the program.
    const auto typed = [&](const char* digits) {
        return [=] { QTest::keyClicks(field, QString::fromLatin1(digits)); };
    };
    const auto erasedThenTyped = [&](const char* digits) {
        return [=] {
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QString::fromLatin1(digits));
        };
    };
    // From 4 July 13:44:20.500, a step in d MMM yyyy gives 5 July 0:00. With h AP, 3 typed over 1
    // PM keeps PM and gives 15:00, the 44 minutes dropped. With HH:mm:ss only the 500 milliseconds
    // go. The date hidden by the last two formats stays, because it lies above the parts shown.
    const std::vector<Edit> edits = {
        {"d MMM yyyy", "stepped", up, QDateTime(day.addDays(1), QTime(0, 0))},
        {"d MMM yyyy", "typed", typed("9"), QDateTime(QDate(2011, 7, 9), QTime(0, 0))},
        {"d MMM yyyy", "erased, typed", erasedThenTyped("9"), QDateTime(QDate(2011, 7, 9), QTime(0, 0))},
        {"d MMM yyyy HH:mm", "stepped", up, QDateTime(day.addDays(1), QTime(13, 44))},
        {"d MMM yyyy HH:mm", "typed", typed("9"), QDateTime(QDate(2011, 7, 9), QTime(13, 44))},
        {"d MMM yyyy HH:mm", "erased, typed", erasedThenTyped("9"), QDateTime(QDate(2011, 7, 9), QTime(13, 44))},
        {"h AP", "stepped", up, QDateTime(day, QTime(14, 0))},
        {"h AP", "typed", typed("3"), QDateTime(day, QTime(15, 0))},
        {"HH:mm:ss", "stepped", up, QDateTime(day, QTime(14, 44, 20))},
        {"HH:mm:ss", "typed", typed("09"), QDateTime(day, QTime(9, 44, 20))},
        {"HH:mm:ss", "erased, typed", erasedThenTyped("09"), QDateTime(day, QTime(9, 44, 20))},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(std::string(edit.format) + ", " + edit.how);
        field->setDisplayFormat(QString::fromLatin1(edit.format));
        field->setDateTime(given);
        EXPECT_EQ(field->dateTime().time(), given.time()) << "a value the program gives is kept whole";
        // A click on the first part selects it.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(3, field->height() / 2));
        edit.keys();
        // Compared as text with milliseconds, so that a hidden remainder fails the check and can
        // be read in the message.
        EXPECT_EQ(field->dateTime().toString(Qt::ISODateWithMs).toStdString(),
                  edit.held.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(field->text(), field->locale().toString(edit.held, field->displayFormat()));
    }
}
