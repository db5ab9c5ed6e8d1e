// The gauge editor's series list over a gauge of its own: the rows, every
// cell menu and edit reaching the series' settings, the preview and (where
// it saves) the preferences file, the selection loading the pointer
// sliders, and adding, removing and reordering series, also when two series
// show one unit.

#include "ui/gaugeeditor/GaugeSeriesList.h"

#include "graphs/series/SavedQueryKeys.h"
#include "store/cDatabase.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/gaugeeditor/GaugeListsTestSupport.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingUpGuard.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace gaugelists;
using SeriesColumn = GaugeSeriesList::Column;

// The list's controls as the editor lays them out, around a GaugeSeriesList.
struct SeriesHarness : ListHarness {
    QToolButton* add = new QToolButton(&window);
    QToolButton* remove = new QToolButton(&window);
    QTimer* timer = new QTimer(&window);
    cDoubleSlider* start = new cDoubleSlider(&window);
    cDoubleSlider* end = new cDoubleSlider(&window);
    cDoubleSlider* width = new cDoubleSlider(&window);
    QLabel* link = new QLabel(QStringLiteral("reset pointer settings"), &window);
    // Declared in the derived struct, so it is destroyed before the base's `window`, which then
    // deletes the child widgets this object was given by reference or pointer.
    std::unique_ptr<GaugeSeriesList> series;

    // Builds in the order the pieces depend on each other: controls as children of `window`, the
    // list's columns and sizes, the `Window` description, the GaugeSeriesList that takes them all,
    // and last the signals. The rows stay empty until a test calls build(), so a test can still
    // change the gauge's series or look at the add menu as it is before filling.
    SeriesHarness(const GraphRef& gauge, Prompts& prompts)
    {
        window.resize(700, 160);
        list->setParent(&window);
        list->setGeometry(10, 10, 650, 116);
        list->setColumns(GaugeSeriesList::kColumnCount);
        // The seven fixed widths come to 347 of the list's 650 pixels, which leaves room for the
        // two starred text columns. The tests click real cell positions, so every column has to
        // fit into view.
        list->setColumnWidths(QStringLiteral("*, *, 75, 50, 40, 50, 44, 44, 44"));
        list->setDefaultRowHeight(16);
        list->setDragReorder(true);
        // Greyed beforehand so that a test finding them enabled knows the list did it on a
        // selection. The add button is left out, since it works with no row selected.
        for (QWidget* w : {static_cast<QWidget*>(remove), static_cast<QWidget*>(start), static_cast<QWidget*>(end),
                           static_cast<QWidget*>(width), static_cast<QWidget*>(link)})
            w->setEnabled(false);
        GaugeSeriesList::Window w;
        bind(w, gauge, prompts);
        series = std::make_unique<GaugeSeriesList>(w, *list, *add, *remove, *timer,
                                                   GaugeSeriesList::PointerControls{start, end, width, link});
        // The window's wiring of the buttons and the timer.
        timer->setInterval(100);
        // One drop gives one timeout, after which isActive() turns false. The drag test waits for
        // exactly that before it looks at the gauge's new order.
        timer->setSingleShot(true);
        // The add button acts on the press and the remove button on the completed click. Tests
        // therefore send the add button a real press and release, while click() is enough for the
        // remove button and does nothing while that button is disabled.
        QObject::connect(add, &QToolButton::pressed, [this] { series->AddUnitbutton_Pressed(); });
        QObject::connect(remove, &QToolButton::clicked, [this] { series->RemoveUnitButton_Action(); });
        QObject::connect(timer, &QTimer::timeout, [this] { series->SaveReorderTimer_Action(); });
        showWindow();
    }

    // Fills the rows with the setting-up flag raised, so that cells written by code are not taken
    // for the user's edits. The guard ends with this method, so typing done afterwards counts as
    // an edit again.
    void build()
    {
        ui::SettingUpGuard guard(settingUp);
        series->buildSelectedUnitDisplay();
    }

    // The colour the colour cell of `row` paints at its centre.
    QColor swatchOf(int row)
    {
        // The same size as a real colour cell: column 4 is 40 wide and the rows are 16 high, so
        // (20, 8) is the centre.
        const QSize cell(40, 16);
        QImage image(cell, QImage::Format_RGB32);
        // A new QImage has undefined pixels. With a white ground, a cell that paints nothing reads
        // as white and not as a chance colour.
        image.fill(Qt::white);
        QPainter p(&image);
        series->unitListbox_CellTextPaint(p, row, GaugeSeriesList::kColor, cell);
        p.end();
        return image.pixelColor(20, 8);
    }
};

// Three units and a gauge that starts without series. Each test adds the series it needs first and
// then makes a SeriesHarness over the gauge. The units are made in another order than the
// alphabetical one in which the add menu lists them, so menu positions and creation order cannot
// be confused.
class GaugeSeriesListTest : public GaugeListsTest {
protected:
    void SetUp() override
    {
        GaugeListsTest::SetUp();
        boiler = makeUnit(QStringLiteral("Boiler"), 11);
        attic = makeUnit(QStringLiteral("Attic"), 12);
        cellar = makeUnit(QStringLiteral("Cellar"), 13);
    }

    IndexSupport::UnitRef boiler, attic, cellar;
    // Answers are queued before the click that opens the menu or colour picker. `asked` keeps what
    // was offered, and `unscripted` must stay 0 where a test wants no further prompt.
    testsupport::ScriptedPrompts prompts;
};

// ---- rows ----

TEST_F(GaugeSeriesListTest, RowsShowEachSeriesSettingsAndTheEditorsPointerDefaults)
{
    const SavedQueryRef plain = addSeries(boiler);
    const SavedQueryRef styled = addSeries(attic);
    styled->MyXML->SetIntegervalue(SavedQueryKeys::kPointerType, 6);
    styled->MyXML->SetIntegervalue(SavedQueryKeys::kTrans, 35);
    styled->MyXML->SetBooleanValue(SavedQueryKeys::kDrawOutline, true);
    styled->MyXML->SetStringValue(SavedQueryKeys::kDisplayName, QString());
    styled->MyXML->SetDoubleValue(SavedQueryKeys::kStartOffset, 0.25);
    styled->MyXML->SetDoubleValue(SavedQueryKeys::kWidthRatio, 2.5);
    // A series whose unit left the catalogue.
    const SavedQueryRef lost = addSeries(cellar);
    // Without a unit the row still appears: its name cell says "unit not found", its tag keeps the
    // stored id 777, and its display name is shown as written. selectedUnits() leaves it out,
    // hence two units for three rows below.
    lost->MyUnit = nullptr;
    lost->MyXML->SetDoubleValue(SavedQueryKeys::kUniqueID, 777);
    lost->MyXML->SetStringValue(SavedQueryKeys::kDisplayName, QStringLiteral("<value> now"));

    SeriesHarness h(gauge, prompts);
    h.list->setListIndex(1);
    h.build();

    EXPECT_EQ(h.column(0), (QStringList{"Boiler", "Attic", "unit not found"}));
    EXPECT_EQ(h.column(1), (QStringList{"Boiler", "", "<value> now"}));
    EXPECT_EQ(h.column(2), (QStringList{"Pencil", "Fancy Triangle", "Pencil"}));
    EXPECT_EQ(h.column(3), (QStringList{"100%", "35%", "100%"}));
    // The colour cells hold the same text whatever the colour; swatchOf() is the way to see the
    // colour itself. Column 5 is missing from these comparisons because its state is a check mark,
    // read with cellCheck().
    EXPECT_EQ(h.column(4), (QStringList{"C", "C", "C"}));
    // The first and third series store no start offset, so -0.2 is the default put in for display.
    // The second shows its own 0.25. End and width fall back to 1 in the same way.
    EXPECT_EQ(h.column(6), (QStringList{"-0.2", "0.25", "-0.2"}));
    EXPECT_EQ(h.column(7), (QStringList{"1", "1", "1"}));
    EXPECT_EQ(h.column(8), (QStringList{"1", "2.5", "1"}));
    EXPECT_FALSE(h.list->cellCheck(0, 5));
    EXPECT_TRUE(h.list->cellCheck(1, 5));
    EXPECT_DOUBLE_EQ(h.list->cellTag(2, 0).toDouble(), 777);
    EXPECT_EQ(h.series->selectedUnits(), (std::vector<IndexSupport::UnitRef>{boiler, attic}));
    EXPECT_EQ(h.list->selectedCount(), 0);
    // Showing the defaults writes nothing.
    EXPECT_FALSE(plain->MyXML->ObjectExists(SavedQueryKeys::kStartOffset));
    EXPECT_FALSE(plain->MyXML->ObjectExists(SavedQueryKeys::kEndOffset));
    EXPECT_FALSE(plain->MyXML->ObjectExists(SavedQueryKeys::kWidthRatio));
    EXPECT_EQ(h.updates, 0);
}

// The numbers 0 to 7 each have a label, 5 being Pencil's own. Numbers on either side, here -1, 8
// and 100, fall back to Pencil, so a settings file with an unknown number still gives a readable
// cell.
TEST_F(GaugeSeriesListTest, EveryPointerNumberOutsideTheShapesShowsPencil)
{
    const struct {
        qint64 stored;
        const char* shown;
    } cases[] = {{0, "Diamond"}, {1, "Triangle"}, {2, "Fancy Arrow"},    {3, "Arrow"},
                 {4, "Line"},    {5, "Pencil"},   {6, "Fancy Triangle"}, {7, "Fancy Line"},
                 {8, "Pencil"},  {100, "Pencil"}, {-1, "Pencil"}};
    for (const auto& c : cases)
        EXPECT_EQ(GaugeSeriesList::PointerLabel(c.stored), QString::fromLatin1(c.shown)) << c.stored;
}

// ---- cell menus and edits ----

// One user action on row 1 (the "Attic" series of three), what it writes
// and whether it saves the preferences at once.
struct EditCase {
    // Goes into the trace, so a failure inside the shared loop tells which action caused it.
    const char* name;
    // Numbers are compared as numbers: the settings store them in their own
    // pattern ("0.5" as ".5").
    std::function<void(SeriesHarness&, testsupport::ScriptedPrompts&)> act;
    // The setting the action must write, with its expected value as text. A value that parses as a
    // number is compared by amount, any other, such as "10, 20, 30" or "True", letter for letter.
    QString key;
    QString stored;
    // The column whose text is checked afterwards, not necessarily the one acted on: the outline
    // case toggles column 5 but checks that column 1 still reads "Attic", as a check box has no
    // text to compare.
    int column;
    QString cell;
    // True for menu choices, the colour and the check box, which write the preferences file at
    // once. False for typed cells, which change the series in memory and leave the file as it was.
    bool saves;
};

// Runs each case on a freshly filled gauge and checks five places: the series' settings, the cell,
// the redraw request, the saved file and the neighbouring rows.
TEST_F(GaugeSeriesListTest, EveryChoiceAndEditReachesTheSeriesThePreviewAndWhereItSavesTheFile)
{
    const double cellarId = cellar->UniqueID;
    const EditCase cases[] = {
        {"pointer menu",
         [](SeriesHarness& h, auto& p) {
             p.answerPopUp(QStringLiteral("Fancy Triangle"));
             h.click(1, 2);
         },
         SavedQueryKeys::kPointerType, "6", 2, "Fancy Triangle", true},
        {"pointer menu, Pencil",
         [](SeriesHarness& h, auto& p) {
             p.answerPopUp(QStringLiteral("Pencil"));
             h.click(1, 2);
         },
         SavedQueryKeys::kPointerType, "5", 2, "Pencil", true},
        {"opacity menu",
         [](SeriesHarness& h, auto& p) {
             p.answerPopUp(QStringLiteral("70%"));
             h.click(1, 3);
         },
         SavedQueryKeys::kTrans, "70", 3, "70%", true},
        {"colour",
         [](SeriesHarness& h, auto& p) {
             p.answerColour(QColor(10, 20, 30));
             h.click(1, 4);
         },
         SavedQueryKeys::kColor, "10, 20, 30", 4, "C", true},
        {"outline box", [](SeriesHarness& h, auto&) { h.toggleBox(1, 5); }, SavedQueryKeys::kDrawOutline, "True", 1,
         "Attic", true},
        {"display name", [](SeriesHarness& h, auto&) { h.type(1, 1, QStringLiteral("Needle")); },
         SavedQueryKeys::kDisplayName, "Needle", 1, "Needle", false},
        {"start", [](SeriesHarness& h, auto&) { h.type(1, 6, QStringLiteral("0.5")); }, SavedQueryKeys::kStartOffset,
         "0.5", 6, "0.5", false},
        {"end beyond the slider", [](SeriesHarness& h, auto&) { h.type(1, 7, QStringLiteral("3.5")); },
         SavedQueryKeys::kEndOffset, "3.5", 7, "3.5", false},
        {"width", [](SeriesHarness& h, auto&) { h.type(1, 8, QStringLiteral("2")); }, SavedQueryKeys::kWidthRatio, "2",
         8, "2", false},
        {"change unit",
         [cellarId](SeriesHarness& h, auto& p) {
             p.answerPopUp(cellarId);
             // Column 0 opens its unit menu for a click 3 pixels from the cell's right edge, while
             // the other menu columns are clicked in the middle. The menu answer is given as the
             // unit's id, not its label.
             h.click(1, 0, 3);
         },
         SavedQueryKeys::kUniqueID, "13", 0, "Cellar", true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A series lives in two places, the gauge's vector and its settings document, so both are
        // emptied. Removing child 1 repeatedly works because the next one moves up to be first,
        // and the count falls until the loop ends.
        gauge->MyQueries.clear();
        while (gauge->MyXML->GetContainerCount(SavedQueryKeys::kElementName) > 0)
            gauge->MyXML->removeContainer(SavedQueryKeys::kElementName, 1);
        addSeries(boiler);
        // The edited series stands between two Boiler series, so a write that lands one row too
        // high or too low shows up in the checks on its neighbours.
        const SavedQueryRef target = addSeries(attic);
        addSeries(boiler)->MyXML->SetStringValue(SavedQueryKeys::kDisplayName, QStringLiteral("second boiler"));
        // Puts the state before the edit into the file. Without this the file would have no second
        // series to read, and an edit that does not save could not be told from one that does.
        Globals::SavePreferences(graphModel.state);
        SeriesHarness h(gauge, prompts);
        h.build();
        // Clears the requests made while the series were being set up, so that a redraw found
        // later comes from the action under test.
        forgetRedraws();

        c.act(h, prompts);

        // Used on both the live document and the saved one. For "0.5" the text parses, so the key
        // must exist and read as 0.5 even if it is stored as ".5"; "Needle" does not parse and is
        // compared as a string.
        const auto holds = [&c](const CXML& doc) {
            bool number = false;
            const double value = c.stored.toDouble(&number);
            return number ? doc.ObjectExists(c.key) && doc.GetDoubleValue(c.key) == value
                          : doc.GetStringValue(c.key) == c.stored;
        };
        EXPECT_TRUE(holds(*target->MyXML)) << target->MyXML->GetStringValue(c.key).toStdString();
        EXPECT_EQ(h.list->cell(1, c.column), c.cell);
        EXPECT_TRUE(redrawAsked());
        const CXMLRef saved = savedChild(SavedQueryKeys::kElementName, 2);
        ASSERT_NE(saved, nullptr);
        // Works in both directions: a saving action must be in the file already, and a typed one
        // must not be there yet.
        EXPECT_EQ(holds(*saved), c.saves);
        // The other rows' series are untouched.
        EXPECT_FALSE(gauge->MyQueries[0]->MyXML->ObjectExists(SavedQueryKeys::kPointerType));
        EXPECT_EQ(gauge->MyQueries[2]->MyXML->GetStringValue(SavedQueryKeys::kDisplayName),
                  QStringLiteral("second boiler"));
        EXPECT_EQ(prompts.unscripted, 0);
        EXPECT_EQ(h.list->listIndex(), 1);
    }
}

TEST_F(GaugeSeriesListTest, DismissedMenusAndACancelledColourChangeNothing)
{
    const SavedQueryRef s = addSeries(boiler);
    // The whole document as text, so the final comparison also catches a key that was added with
    // its default value, which a check of single settings would miss.
    const QByteArray before = s->MyXML->SaveToString();
    SeriesHarness h(gauge, prompts);
    h.build();
    forgetRedraws();
    for (int column : {0, 2, 3}) {
        prompts.answerPopUp(std::nullopt);
        h.click(0, column, column == 0 ? 3 : -1);
    }
    prompts.answerColour(std::nullopt);
    h.click(0, 4);
    // Three menus and one colour picker. The count proves that they really opened; otherwise
    // clicks that missed their cells would pass as "nothing changed".
    EXPECT_EQ(prompts.asked.size(), 4u);
    EXPECT_EQ(h.updates, 0);
    EXPECT_FALSE(redrawAsked());
    EXPECT_EQ(s->MyXML->SaveToString(), before);
}

TEST_F(GaugeSeriesListTest, MenusOfferTheirFixedEntriesAndTheColourPickerTheSeriesColour)
{
    addSeries(boiler)->SetColor(0x123456);
    SeriesHarness h(gauge, prompts);
    h.build();
    prompts.answerPopUp(std::nullopt);
    h.click(0, 2);
    prompts.answerPopUp(std::nullopt);
    h.click(0, 3);
    prompts.answerColour(std::nullopt);
    h.click(0, 4);
    ASSERT_EQ(prompts.asked.size(), 3u);
    // The menu's order is not the stored numbering: Fancy Triangle is second here but stored as 6.
    // A choice must be turned into its number by label, not by its position in the menu.
    EXPECT_EQ(prompts.asked[0].rows, (QStringList{"Diamond", "Fancy Triangle", "Triangle", "Fancy Arrow", "Arrow",
                                                  "Line", "Fancy Line", "Pencil"}));
    // These are the values on offer, not the limits of what a row can show: a stored 35 appears as
    // "35%" although the menu has no such entry.
    EXPECT_EQ(prompts.asked[1].rows, (QStringList{"100%", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%"}));
    EXPECT_EQ(prompts.asked[2].text, QStringLiteral("Select color for Boiler"));
    EXPECT_EQ(h.swatchOf(0), QColor(0x12, 0x34, 0x56));
}

TEST_F(GaugeSeriesListTest, TextEditsWaitWhileTheEditorFillsItsControls)
{
    const SavedQueryRef s = addSeries(boiler);
    SeriesHarness h(gauge, prompts);
    h.build();
    // Raised after build(), whose own guard has ended by then, and held to the end of the test so
    // that the handler call below runs while the flag is set.
    ui::SettingUpGuard guard(h.settingUp);
    h.list->setCell(0, 6, QStringLiteral("0.7"));
    h.series->unitListbox_CellTextChange(0, 6);
    EXPECT_FALSE(s->MyXML->ObjectExists(SavedQueryKeys::kStartOffset));
    EXPECT_EQ(h.updates, 0);
}

TEST_F(GaugeSeriesListTest, ReturnEditsTheLastEditedColumnAndBackspaceInACellRemovesNothing)
{
    addSeries(boiler);
    addSeries(attic);
    SeriesHarness h(gauge, prompts);
    h.build();
    h.list->setListIndex(0);
    // No cell has been edited yet, so Return falls back to column 1, the display name.
    h.key(Qt::Key_Return);
    EXPECT_EQ(h.editingColumn(), 1);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The key goes to the open cell editor and deletes text there. With the focus on the list
    // itself, the same key would remove the selected row's series.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(gauge->MyQueries.size(), 2u);

    h.type(1, 7, QStringLiteral("0.9"));
    EXPECT_EQ(h.series->lastEditedUnitColumn(), 7);
    EXPECT_EQ(h.list->listIndex(), 1);
    // Ending an edit must hand the focus back to the list, or the next Return would not reach it
    // for a user who goes on with the keyboard.
    EXPECT_TRUE(h.list->hasFocus());
    h.key(Qt::Key_Return);
    EXPECT_EQ(h.editingColumn(), 7);
}

// ---- the pointer sliders ----

TEST_F(GaugeSeriesListTest, SelectingARowEnablesAndLoadsTheSlidersFromItsCells)
{
    addSeries(boiler);
    addSeries(attic)->MyXML->SetDoubleValue(SavedQueryKeys::kWidthRatio, 6);
    SeriesHarness h(gauge, prompts);
    h.build();
    h.list->setListIndex(0);
    EXPECT_TRUE(h.start->isEnabled());
    EXPECT_TRUE(h.link->isEnabled());
    EXPECT_TRUE(h.remove->isEnabled());
    // Position = (value - minimum) / 0.02. The default start gives (-0.2 + 2) / 0.02 = 90, the end
    // (1 + 2) / 0.02 = 150, and the width, whose range begins at 0, 1 / 0.02 = 50.
    EXPECT_EQ(h.start->value(), 90);
    EXPECT_EQ(h.end->value(), 150);
    EXPECT_EQ(h.width->value(), 50);
    // A width beyond the slider's range puts it at its top.
    h.list->setListIndex(1);
    // A width of 6 would be position 300, but the range 0 to 4 ends at 200, so the slider reads 4.
    EXPECT_EQ(h.width->value(), 200);
    EXPECT_DOUBLE_EQ(h.width->doubleValue(), 4);
    h.list->setListIndex(-1);
    for (QWidget* w : {static_cast<QWidget*>(h.start), static_cast<QWidget*>(h.end), static_cast<QWidget*>(h.width),
                       static_cast<QWidget*>(h.link), static_cast<QWidget*>(h.remove)})
        EXPECT_FALSE(w->isEnabled());
    // Losing the selection disables the sliders but does not reset them: the width slider stays
    // where the last row put it.
    EXPECT_EQ(h.width->value(), 200);
}

// ---- adding, removing and reordering ----

TEST_F(GaugeSeriesListTest, AddingAppendsTheChosenUnitWithoutSavingAndTheMenuFollows)
{
    addSeries(boiler);
    SeriesHarness h(gauge, prompts);
    // The menu was made before the list was filled: it still offers Boiler.
    EXPECT_EQ(h.series->addMenu(), (QStringList{"Attic", "Boiler", "Cellar"}));
    h.build();
    forgetRedraws();
    prompts.answerPopUp(QStringLiteral("Cellar"));
    // The menu opens on the press, so the answer must be queued by now. The release returns the
    // button to its normal state.
    QTest::mousePress(h.add, Qt::LeftButton);
    QTest::mouseRelease(h.add, Qt::LeftButton);
    ASSERT_EQ(gauge->MyQueries.size(), 2u);
    EXPECT_EQ(gauge->MyQueries[1]->MyUnit, cellar);
    EXPECT_EQ(h.column(0), (QStringList{"Boiler", "Cellar"}));
    EXPECT_EQ(h.series->addMenu(), (QStringList{"Attic"}));
    EXPECT_TRUE(redrawAsked());
    // The second series' colour comes from the colour table's entry "2".
    EXPECT_EQ(gauge->MyQueries[1]->GetColor(), 0xFF3333u);
    // The file was last written in SetUp, before any series existed. The missing second series
    // therefore shows that adding changes the gauge and the preview but leaves saving for later.
    EXPECT_EQ(savedChild(SavedQueryKeys::kElementName, 2), nullptr);
    // Choosing a unit the gauge shows adds nothing.
    h.series->AddUnitbutton_Action(QStringLiteral("Boiler"));
    EXPECT_EQ(gauge->MyQueries.size(), 2u);
}

TEST_F(GaugeSeriesListTest, RemovingTakesTheRowsOwnSeriesAndSavesEvenWithNothingSelected)
{
    // Two of the three series show Boiler, so their display names are what tells which of them a
    // removal took.
    addSeries(boiler)->MyXML->SetStringValue(SavedQueryKeys::kDisplayName, QStringLiteral("first"));
    addSeries(attic);
    const SavedQueryRef second = addSeries(boiler);
    second->MyXML->SetStringValue(SavedQueryKeys::kDisplayName, QStringLiteral("second"));
    SeriesHarness h(gauge, prompts);
    h.build();
    // The menu dates from the harness's construction, when the list had no rows. Rebuilding it now
    // leaves Cellar, the one unit that no row shows.
    h.series->BuildAvailableUnitsList();
    EXPECT_EQ(h.series->addMenu(), (QStringList{"Cellar"}));

    // Backspace with no row selected: nothing goes, the file is written.
    QFile::remove(graphModel.state.PrefFolder.NativePath());
    h.key(Qt::Key_Backspace);
    EXPECT_EQ(gauge->MyQueries.size(), 3u);
    // The file was deleted just before the key press, so being able to read a gauge from it means
    // that the press wrote it anew.
    EXPECT_NE(savedGauge(), nullptr);

    // The third row is the second Boiler series: that one goes, not the
    // first series of its unit.
    h.list->setListIndex(2);
    ASSERT_TRUE(h.remove->isEnabled());
    h.remove->click();
    ASSERT_EQ(h.list->rowCount(), 2);
    ASSERT_EQ(gauge->MyQueries.size(), 2u);
    EXPECT_EQ(gauge->MyQueries[0]->GetDisplayName(false), QStringLiteral("first"));
    EXPECT_EQ(h.column(1), (QStringList{"first", "Attic"}));
    EXPECT_EQ(savedGauge()->GetContainerCount(SavedQueryKeys::kElementName), 2);
    // Boiler is still shown by the first row.
    EXPECT_EQ(h.series->addMenu(), (QStringList{"Cellar"}));
    h.list->setListIndex(0);
    h.key(Qt::Key_Backspace);
    // With the last Boiler row gone the unit is free again. A unit returns to the menu when no row
    // shows it any more, not at the first removal of one of its series.
    EXPECT_EQ(h.series->addMenu(), (QStringList{"Boiler", "Cellar"}));
}

// A removal leaves no row selected: "-" goes grey and a second press, or
// a second Backspace, takes nothing nobody chose.
TEST_F(GaugeSeriesListTest, ARemovalLeavesNoRowSelectedSoASecondPressRemovesNothing)
{
    const struct {
        const char* what;
        std::function<void(SeriesHarness&)> remove;
    } ways[] = {
        {"the - button", [](SeriesHarness& h) { h.remove->click(); }},
        {"Backspace", [](SeriesHarness& h) { h.key(Qt::Key_Backspace); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // Loops over a copy, because RemoveQuery shortens the gauge's own vector and would
        // invalidate the iterators of a loop running over it.
        for (const SavedQueryRef& series : std::vector<SavedQueryRef>(gauge->MyQueries))
            gauge->RemoveQuery(series);
        for (const auto& unit : {boiler, attic, cellar})
            addSeries(unit);
        SeriesHarness h(gauge, prompts);
        h.build();
        ASSERT_EQ(h.list->rowCount(), 3);
        h.list->setListIndex(0);
        way.remove(h);
        EXPECT_EQ(h.column(0), (QStringList{"Attic", "Cellar"}));
        EXPECT_EQ(h.list->selectedCount(), 0);
        EXPECT_FALSE(h.remove->isEnabled());
        // If row 0 were still selected, Attic, which has moved up into it, would go now. The
        // disabled button ignores click(), and Backspace finds no selected row.
        way.remove(h);
        EXPECT_EQ(h.column(0), (QStringList{"Attic", "Cellar"}));
        EXPECT_EQ(gauge->MyQueries.size(), 2u);
    }
}

TEST_F(GaugeSeriesListTest, ADraggedOrderReachesTheGaugeItsDocumentAndTheFileWithDuplicates)
{
    // Makes series that differ by display name, since two of them share a unit and could not be
    // told apart by it.
    auto named = [&](const IndexSupport::UnitRef& unit, const char* name) {
        const SavedQueryRef s = addSeries(unit);
        s->MyXML->SetStringValue(SavedQueryKeys::kDisplayName, QString::fromLatin1(name));
        return s;
    };
    const SavedQueryRef a = named(boiler, "A");
    addZone()->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("between"));
    const SavedQueryRef a2 = named(boiler, "A2");
    const SavedQueryRef c = named(cellar, "C");
    // A setting that travels with C. After reloading, 40 on the first series shows that the whole
    // element moved and not just its name.
    c->setTransparency(40);
    SeriesHarness h(gauge, prompts);
    h.build();
    forgetRedraws();

    h.list->setListIndex(2);
    h.dropBefore(0);
    EXPECT_EQ(h.column(1), (QStringList{"C", "A", "A2"}));
    EXPECT_TRUE(h.timer->isActive());
    // The gauge follows when the timer fires.
    EXPECT_EQ(gauge->MyQueries[0], a);
    // The timer needs a running event loop, so the test waits here instead of checking at once.
    // Two seconds is an upper bound for a delay of 100 milliseconds.
    testsupport::waitUntil([&] { return !h.timer->isActive() && gauge->MyQueries[0] == c; }, 2000);
    EXPECT_EQ(gauge->MyQueries, (std::vector<SavedQueryRef>{c, a, a2}));
    EXPECT_TRUE(redrawAsked());
    // The zone stands first, the series' elements follow in the new order.
    const auto& children = gauge->MyXML->Containers();
    std::vector<CXMLRef> elements;
    // Null entries are skipped, so the positions checked below count real elements: one zone and
    // three series make four.
    for (const CXMLRef& child : children)
        if (child)
            elements.push_back(child);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0]->Name, QStringLiteral("zone"));
    // Compares pointers, not contents: the reorder has to move the series' own documents. With
    // copies, later edits would reach a document the gauge no longer saves.
    EXPECT_EQ(elements[1], c->MyXML);
    EXPECT_EQ(elements[2], a->MyXML);
    EXPECT_EQ(elements[3], a2->MyXML);

    // Loading the saved gauge again gives that order with each series'
    // own settings.
    auto reloaded = std::make_shared<cGraph>(graphModel);
    reloaded->LoadFromXML(savedGauge());
    ASSERT_EQ(reloaded->MyQueries.size(), 3u);
    EXPECT_EQ(reloaded->MyQueries[0]->GetDisplayName(false), QStringLiteral("C"));
    EXPECT_EQ(reloaded->MyQueries[0]->getTransparency(), 40);
    EXPECT_EQ(reloaded->MyQueries[1]->GetDisplayName(false), QStringLiteral("A"));
    EXPECT_EQ(reloaded->MyQueries[2]->GetDisplayName(false), QStringLiteral("A2"));

    // After the reorder each row still edits its own series.
    prompts.answerPopUp(QStringLiteral("30%"));
    h.click(2, 3);
    // Row 2 held C before the drop and holds A2 now. A row still tied to the old order would have
    // changed C, and a lookup by unit would have changed A, whose opacity is checked next.
    EXPECT_EQ(a2->getTransparency(), 30);
    EXPECT_EQ(a->getTransparency(), 100);
}

TEST_F(GaugeSeriesListTest, TwoSeriesOfOneUnitKeepTheirOwnColoursAndEdits)
{
    addSeries(boiler)->SetColor(0xFF0000);
    const SavedQueryRef second = addSeries(attic);
    second->SetColor(0x0000FF);
    SeriesHarness h(gauge, prompts);
    h.build();
    // The second row takes the first row's unit through the unit menu.
    prompts.answerPopUp(boiler->UniqueID);
    h.click(1, 0, 3);
    // Changing the unit alters the existing series in place, so `second` is still the object
    // behind row 1 and now shares Boiler with row 0.
    ASSERT_EQ(second->MyUnit, boiler);
    EXPECT_EQ(prompts.asked.back().rows.first(), QStringLiteral("Attic"));
    // Both rows now show one unit, so a colour looked up by unit would paint them alike. Red and
    // blue prove that each row paints from its own series.
    EXPECT_EQ(h.swatchOf(0), QColor(255, 0, 0));
    EXPECT_EQ(h.swatchOf(1), QColor(0, 0, 255));
    h.type(1, 6, QStringLiteral("-0.5"));
    EXPECT_EQ(second->MyXML->GetDoubleValue(SavedQueryKeys::kStartOffset), -0.5);
    // The first series must have no start offset at all: an edit that searched for the unit would
    // have found this one first.
    EXPECT_FALSE(gauge->MyQueries[0]->MyXML->ObjectExists(SavedQueryKeys::kStartOffset));
}

}  // namespace
