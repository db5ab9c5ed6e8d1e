// The graph editor's Zones page: the rows a graph's zones give, the add
// buttons and their zones, each cell choice and each keystroke of an edit
// reaching the zone of its own row (also after the user dragged rows to
// another order), the Shift and Alt clicks that only select, removal of
// exactly the selected zones, the keys, the painting, and when each change
// reaches the preferences file. Screenshots of the Layout and Zones pages
// over a real preview when VEMO_SAMPLES is set.

#include "GraphSetupPageTest.h"

#include "graphs/linegraph/LineGraphRenderer.h"
#include "tests/graphs/LineGraphTestSupport.h"
#include "ui/common/ListBox.h"
#include "ui/common/ListCellPainting.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/ZoneListOps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

using namespace grapheditortest;
using testsupport::ScriptedPrompts;

// Reaches the list's protected drop handler.
struct DropAccess : ListBox {
    using ListBox::dropEvent;
};

enum Column { kMark = 0, kStart, kEnd, kColour, kOpacity, kLabel, kLabelColour };

CXMLRef zone(CXML& graphSettings, double start, double end)
{
    auto z = std::make_shared<CXML>();
    z->Name = kZoneNode;
    z->SetDoubleValue(QStringLiteral("zoneStart"), start);
    z->SetDoubleValue(QStringLiteral("zoneEnd"), end);
    graphSettings.InsertContainer(z);
    return z;
}

class GraphSetupZonesTest : public GraphSetupPageTest {
protected:
    ListBox& list() { return *editor->ZoneListbox(); }

    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << list().cell(r, c);
        return cells;
    }

    CXMLRef tagOf(int r) { return list().cellTag(r, kMark).value<CXMLRef>(); }

    std::vector<CXMLRef> zones()
    {
        std::vector<CXMLRef> out;
        for (qint64 i = 1; i <= settings().GetContainerCount(kZoneNode); ++i)
            out.push_back(settings().GetContainer(kZoneNode, i));
        return out;
    }

    QPoint centre(int r, int c) { return list().visualRect(list().model()->index(r, c)).center(); }

    void click(int r, int c, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, centre(r, c));
        QApplication::processEvents();
    }

    // A key as the platform sends it, with its character.
    bool key(Qt::Key k)
    {
        const QString text = k == Qt::Key_Return      ? QStringLiteral("\r")
                             : k == Qt::Key_Backspace ? QStringLiteral("\b")
                             : k == Qt::Key_Delete    ? QString(QChar(0x7F))
                                                      : QString();
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, text);
        return editor->ZoneListbox_KeyDown(event);
    }

    // Drags `from` to stand before `before`, as the user drops it. Qt
    // delivers a drop only while a drag runs, so the drop goes straight to
    // the list's handler.
    void dragRowTo(int from, int before)
    {
        list().setListIndex(from);
        const QRect target = list().visualRect(list().model()->index(before, 0));
        QMimeData* data = list().model()->mimeData(list().selectionModel()->selectedIndexes());
        QDropEvent drop(QPointF(target.center().x(), target.top() + 2), Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        (list().*(&DropAccess::dropEvent))(&drop);
        delete data;
        list().setListIndex(-1);
    }

    QLineEdit* cellEditor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
};

TEST_F(GraphSetupZonesTest, EachZoneIsOneRowInStoredOrderWithDefaultsForMissingKeys)
{
    auto bare = std::make_shared<CXML>();
    bare->Name = kZoneNode;
    settings().InsertContainer(bare);
    auto mark = zone(settings(), 21.5, 0);
    mark->SetBooleanValue(QStringLiteral("zoneMark"), true);
    mark->SetIntegervalue(QStringLiteral("zoneOpacity"), 40);
    mark->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("Frost"));
    // Another child between the zones is no row.
    auto other = std::make_shared<CXML>();
    other->Name = QStringLiteral("SavedQuery");
    settings().InsertContainer(other);
    auto upper = zone(settings(), 30, 45);

    open(2);
    EXPECT_EQ(list().heading(kMark), QStringLiteral(" "));
    EXPECT_EQ(list().heading(kLabel), QStringLiteral("Mark Label"));
    EXPECT_EQ(list().heading(kLabelColour), QStringLiteral("Label Color"));
    ASSERT_EQ(list().rowCount(), 3);
    EXPECT_EQ(row(0), (QStringList{" ", "0", "100", "C", "100%", "", "C"}));
    // Numbers show as they are stored.
    EXPECT_EQ(row(1), (QStringList{"M", "21.5", storedNumber(0), "C", "40%", "Frost", "C"}));
    EXPECT_EQ(row(2), (QStringList{" ", storedNumber(30), storedNumber(45), "C", "100%", "", "C"}));
    EXPECT_EQ(tagOf(0), bare);
    EXPECT_EQ(tagOf(1), mark);
    EXPECT_EQ(tagOf(2), upper);
    EXPECT_FALSE(editor->RemoveZoneButton()->isEnabled());
    for (int c : {kStart, kEnd, kLabel})
        EXPECT_TRUE(list().columnEditable(c)) << c;
    for (int c : {kMark, kColour, kOpacity, kLabelColour})
        EXPECT_FALSE(list().columnEditable(c)) << c;
}

TEST_F(GraphSetupZonesTest, AddButtonsAppendTheirZonesAndRefreshWithoutSaving)
{
    zone(settings(), 5, 6);
    // The first and last zone a press adds.
    struct Added {
        double start;
        double end;
        const char* colour;
        bool mark;
    };
    struct Case {
        const char* what;
        std::function<void(GraphSetupWindow&, ScriptedPrompts&)> press;
        int added;
        Added first;
        Added last;
    };
    const auto special = [](int row) {
        return [row](GraphSetupWindow& w, ScriptedPrompts& p) {
            p.answerPopUp(row);
            w.AddSpecialButton()->click();
        };
    };
    const Case cases[] = {
        {"plain zone",
         [](GraphSetupWindow& w, ScriptedPrompts&) { w.AddZoneButton1()->click(); },
         1,
         {0, 100, "68, 85, 255", false},
         {0, 100, "68, 85, 255", false}},
        // The mark's end below its start is kept as it is.
        {"mark", special(0), 1, {50, 0, "68, 85, 255", true}, {50, 0, "68, 85, 255", true}},
        {"Fahrenheit set", special(1), 11, {0, 10, "255, 255, 255", false}, {100, 110, "209, 73, 73", false}},
        {"Celsius set", special(2), 11, {-20, -12, "255, 255, 255", false}, {38, 44, "209, 73, 73", false}},
        {"Celsius set again", special(2), 11, {-20, -12, "255, 255, 255", false}, {38, 44, "209, 73, 73", false}},
        {"menu dismissed",
         [](GraphSetupWindow& w, ScriptedPrompts& p) {
             p.answerPopUp(std::nullopt);
             w.AddSpecialButton()->click();
         },
         0,
         {},
         {}},
    };
    GraphSetupWindow& w = open(2);
    EXPECT_EQ(w.AddSpecialButton()->toolTip(), QStringLiteral("Select from a list of special zones"));
    EXPECT_EQ(w.AddSpecialButton()->text(), QStringLiteral("+"));
    EXPECT_EQ(w.AddZoneButton1()->text(), QStringLiteral("+"));
    EXPECT_EQ(prompts.asked.size(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        const std::vector<CXMLRef> before = zones();
        c.press(w, prompts);
        const std::vector<CXMLRef> after = zones();
        ASSERT_EQ(after.size(), before.size() + size_t(c.added));
        // The zones already there stay, in their places.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
        ASSERT_EQ(list().rowCount(), int(after.size()));
        EXPECT_EQ(tagOf(list().rowCount() - 1), after.back());
        EXPECT_EQ(rebuilt(), c.added > 0);
        EXPECT_FALSE(saved());
        if (c.added == 0)
            continue;
        for (const auto& [z, expected] : {std::pair{after[before.size()], c.first}, std::pair{after.back(), c.last}}) {
            EXPECT_EQ(z->GetDoubleValue("zoneStart", -999), expected.start);
            EXPECT_EQ(z->GetDoubleValue("zoneEnd", -999), expected.end);
            EXPECT_EQ(z->GetStringValue("zoneColor"), QString::fromLatin1(expected.colour));
            EXPECT_EQ(z->ObjectExists("zoneMark"), expected.mark);
            EXPECT_EQ(z->getBooleanValue("zoneMark", false), expected.mark);
            EXPECT_EQ(z->GetStringValue("zoneOpacity"), QStringLiteral("100"));
            EXPECT_FALSE(z->ObjectExists("zoneLabel"));
            EXPECT_FALSE(z->ObjectExists("zoneLabelColor"));
        }
    }
    EXPECT_EQ(prompts.asked.front().rows,
              (QStringList{"add Mark", "add zones for F temperature", "add zones for C temperature"}));
    EXPECT_EQ(list().cell(2, kMark), QStringLiteral("M"));
    EXPECT_EQ(zones().size(), 1u + 1 + 1 + 11 + 22);
    // The presets adjoin: each zone ends where the next begins.
    const std::vector<CXMLRef> all = zones();
    for (size_t i = 3; i + 1 < 14; ++i)
        EXPECT_EQ(all[i]->GetStringValue("zoneEnd"), all[i + 1]->GetStringValue("zoneStart"));
}

// Every choice goes to the zone of the row clicked, found through the row's
// tag: the rows are dragged out of the stored order first.
TEST_F(GraphSetupZonesTest, CellChoicesWriteTheZoneOfTheirRowAndSaveAtOnce)
{
    zone(settings(), 0, 10);
    zone(settings(), 20, 30);
    const CXMLRef third = zone(settings(), 40, 50);
    open(2);
    dragRowTo(2, 0);
    ASSERT_EQ(tagOf(0), third);
    ASSERT_EQ(list().cell(0, kStart), storedNumber(40));

    struct Case {
        const char* what;
        int column;
        std::function<void(ScriptedPrompts&)> answer;
        const char* prompt;
        const char* key;
        const char* value;  // null: nothing written
        bool consumed;
        const char* cell;
    };
    const Case cases[] = {
        {"zone colour", kColour, [](ScriptedPrompts& p) { p.answerColour(QColor(1, 2, 3)); }, "Select color for Zone",
         "zoneColor", "1, 2, 3", true, "C"},
        {"label colour", kLabelColour, [](ScriptedPrompts& p) { p.answerColour(QColor(250, 200, 0)); },
         "Select color for label text", "zoneLabelColor", "250, 200, 0", true, "C"},
        {"colour cancelled", kColour, [](ScriptedPrompts& p) { p.answerColour(std::nullopt); }, "Select color for Zone",
         "zoneColor", nullptr, true, "C"},
        {"opacity", kOpacity, [](ScriptedPrompts& p) { p.answerPopUp(QStringLiteral("70%")); }, "", "zoneOpacity", "70",
         true, "70%"},
        {"opacity dismissed", kOpacity, [](ScriptedPrompts& p) { p.answerPopUp(std::nullopt); }, "", "zoneOpacity",
         nullptr, false, "70%"},
        {"mark column", kMark, [](ScriptedPrompts&) {}, nullptr, "zoneMark", nullptr, false, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        list().setListIndex(-1);
        const QByteArray before = third->SaveToString();
        const size_t asked = prompts.asked.size();
        c.answer(prompts);
        click(0, c.column);
        if (c.prompt) {
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.asked.back().text, QString::fromLatin1(c.prompt));
        } else {
            EXPECT_EQ(prompts.asked.size(), asked);
        }
        if (c.value) {
            EXPECT_EQ(third->GetStringValue(c.key), QString::fromLatin1(c.value));
            EXPECT_TRUE(rebuilt());
            ASSERT_TRUE(saved());
        } else {
            EXPECT_EQ(third->SaveToString(), before);
            EXPECT_FALSE(rebuilt());
            EXPECT_FALSE(saved());
        }
        // A consumed click selects nothing; one left to the list selects.
        EXPECT_EQ(list().selectedCount(), c.consumed ? 0 : 1);
        EXPECT_EQ(list().cell(0, c.column), QString::fromLatin1(c.cell));
    }
    EXPECT_EQ(prompts.asked[3].rows, (QStringList{"100%", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%"}));
    // The zones in the other rows were not touched.
    for (int r : {1, 2})
        EXPECT_FALSE(tagOf(r)->ObjectExists(QStringLiteral("zoneColor")));
}

TEST_F(GraphSetupZonesTest, ShiftOrAltClicksOnlySelect)
{
    zone(settings(), 0, 10);
    open(2);
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::AltModifier}) {
        // Held through the click.
        services.keys.down = modifier;
        for (int column : {kStart, kColour, kOpacity, kLabel, kLabelColour}) {
            SCOPED_TRACE(column);
            list().setListIndex(-1);
            click(0, column, modifier);
            EXPECT_TRUE(prompts.asked.empty());
            EXPECT_EQ(cellEditor(), nullptr);
            EXPECT_EQ(list().selectedCount(), 1);
        }
    }
}

// The keys count as they are held when the click is handled, not as the
// click's own event recorded them: a Shift pressed (or let go) while the
// program was busy decides.
TEST_F(GraphSetupZonesTest, ShiftAndAltAreReadLiveNotFromTheClick)
{
    const CXMLRef only = zone(settings(), 0, 10);
    open(2);
    const struct {
        const char* what;
        Qt::KeyboardModifiers held;     // live, when the click is handled
        Qt::KeyboardModifiers inEvent;  // recorded with the click
        bool opens;
    } cases[] = {
        {"Shift held live, plain click event", Qt::ShiftModifier, Qt::NoModifier, false},
        {"Alt held live, plain click event", Qt::AltModifier, Qt::NoModifier, false},
        {"let go before the click was handled", Qt::NoModifier, Qt::ShiftModifier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list().setListIndex(-1);
        prompts.asked.clear();
        services.keys.down = c.held;
        if (c.opens)
            prompts.answerColour(QColor(9, 8, 7));
        click(0, kColour, c.inEvent);
        EXPECT_EQ(prompts.asked.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(only->ObjectExists(QStringLiteral("zoneColor")), c.opens);
    }
}

TEST_F(GraphSetupZonesTest, EachKeystrokeOfAnEditIsStoredAndSavedAndReturnEditsAgain)
{
    zone(settings(), 0, 10);
    const CXMLRef second = zone(settings(), 20, 30);
    GraphSetupWindow& w = open(2);
    w.activateWindow();
    dragRowTo(1, 0);
    ASSERT_EQ(tagOf(0), second);

    click(0, kStart);
    QLineEdit* field = cellEditor();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    const struct {
        QChar typed;
        double stored;
    } keys[] = {{'-', 0}, {'5', -5}, {'.', -5}, {'5', -5.5}};
    for (const auto& k : keys) {
        settle();
        QTest::keyClicks(field, QString(k.typed));
        EXPECT_EQ(second->GetDoubleValue("zoneStart", -999), k.stored) << k.typed.toLatin1();
        EXPECT_TRUE(rebuilt());
        ASSERT_TRUE(saved());
    }
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    // The edited row is selected; Return opens its Start cell again.
    EXPECT_EQ(list().listIndex(), 0);
    EXPECT_EQ(w.lastZoneColumnEdited, kStart);

    click(0, kLabel);
    field = cellEditor();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Warm"));
    EXPECT_EQ(second->GetStringValue("zoneLabel"), QStringLiteral("Warm"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(second->ObjectExists("zoneLabel"));
    EXPECT_EQ(second->GetStringValue("zoneLabel", QStringLiteral("absent")), QString());
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(w.lastZoneColumnEdited, kLabel);

    EXPECT_TRUE(key(Qt::Key_Return));
    QApplication::processEvents();
    // The editor that opened is the label's of that row.
    ASSERT_NE(cellEditor(), nullptr);
    QTest::keyClicks(cellEditor(), QStringLiteral("Cold"));
    EXPECT_EQ(second->GetStringValue("zoneLabel"), QStringLiteral("Cold"));
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    QApplication::processEvents();
    // The first zone was never touched.
    EXPECT_EQ(tagOf(1)->GetDoubleValue("zoneStart", -999), 0);

    // With no row selected Return is left to the list.
    list().setListIndex(-1);
    EXPECT_FALSE(key(Qt::Key_Return));
}

TEST_F(GraphSetupZonesTest, RemovalTakesExactlyTheSelectedZonesAndSaves)
{
    std::vector<CXMLRef> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(zone(settings(), i * 10, i * 10 + 5));
    GraphSetupWindow& w = open(2);
    list().selectRows({0, 2, 4});
    EXPECT_TRUE(w.RemoveZoneButton()->isEnabled());
    w.RemoveZoneButton()->click();
    EXPECT_EQ(zones(), (std::vector<CXMLRef>{made[1], made[3]}));
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(tagOf(0), made[1]);
    EXPECT_EQ(list().cell(1, kStart), storedNumber(30));
    EXPECT_TRUE(rebuilt());
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedSettings()->GetContainerCount(kZoneNode), 2);
    EXPECT_FALSE(w.RemoveZoneButton()->isEnabled());

    // Backspace removes the selection too; with none it removes nothing,
    // yet rebuilds, saves and is taken.
    settle();
    list().setListIndex(1);
    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_EQ(zones(), (std::vector<CXMLRef>{made[1]}));
    settle();
    list().setListIndex(-1);
    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_EQ(zones().size(), 1u);
    EXPECT_TRUE(rebuilt());
    EXPECT_TRUE(saved());
    // Forward delete is not a removal key.
    list().setListIndex(0);
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_EQ(zones().size(), 1u);
}

TEST_F(GraphSetupZonesTest, RowsAreStripedAndColourCellsShowSwatches)
{
    const CXMLRef red = zone(settings(), 0, 10);
    red->SetColorValue(QStringLiteral("zoneColor"), 0xC81E1E);
    zone(settings(), 10, 20);
    open(2);
    const QImage shot = list().viewport()->grab().toImage();
    const auto pixel = [&](int r, int c, int dx, int dy) {
        const QRect cell = list().visualRect(list().model()->index(r, c));
        return QColor(shot.pixel(cell.left() + dx, cell.top() + dy));
    };
    const QRect colourCell = list().visualRect(list().model()->index(0, kColour));
    const int mid = colourCell.width() / 2;
    // Row 0: the stripe, a red swatch across the middle; the label swatch of
    // a zone without a label colour is black.
    EXPECT_EQ(pixel(0, kEnd, 2, 1), ui::kListStripeColour);
    EXPECT_EQ(pixel(0, kColour, mid, colourCell.height() / 2), QColor(0xC8, 0x1E, 0x1E));
    EXPECT_EQ(pixel(0, kLabelColour, mid, colourCell.height() / 2), QColor(Qt::black));
    // Row 1: no stripe; its swatch is the default blue.
    EXPECT_NE(pixel(1, kEnd, 2, 1), ui::kListStripeColour);
    EXPECT_EQ(pixel(1, kColour, mid, colourCell.height() / 2), QColor(0x44, 0x55, 0xFF));
}

// What a reviewer looks at: both pages of an editor over a real preview.
TEST_F(GraphSetupZonesTest, ScreenshotsOfTheLayoutAndZonesPages)
{
    const QString folder = testsupport::samplesFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "VEMO_SAMPLES is not set";
    settings().SetStringValue(kTitle, QStringLiteral("Living room"));
    settings().SetDate(kReportDate, linegraphtest::dayStart());
    settings().SetStringValue(kSuffix, QStringLiteral("°C"));
    settings().SetStringValue(kFont, QStringLiteral("Courier"));
    settings().SetBooleanValue(QStringLiteral("Autoscale0"), false);
    settings().SetDoubleValue(QStringLiteral("YAxisStart0"), -5);
    settings().SetDoubleValue(QStringLiteral("YAxisEnd0"), 30);
    settings().SetBooleanValue(QStringLiteral("DrawVertLines"), false);
    GraphSetupWindow& w = open(0);
    // Zones through the page's own buttons, then a label and an opacity.
    prompts.answerPopUp(2);
    w.AddSpecialButton()->click();
    prompts.answerPopUp(0);
    w.AddSpecialButton()->click();
    w.AddZoneButton1()->click();
    const std::vector<CXMLRef> all = zones();
    all[11]->SetDoubleValue(QStringLiteral("zoneStart"), 21);
    all[11]->SetStringValue(QStringLiteral("zoneLabel"), QStringLiteral("Comfort"));
    all[12]->SetDoubleValue(QStringLiteral("zoneStart"), 18);
    all[12]->SetDoubleValue(QStringLiteral("zoneEnd"), 24);
    all[12]->SetIntegervalue(QStringLiteral("zoneOpacity"), 30);
    w.BuildZoneList();

    std::vector<std::pair<double, double>> temps;
    for (int i = 0; i <= 48; ++i)
        temps.push_back({linegraphtest::at(i / 2.0), 12 + 9 * std::sin(i / 7.0)});
    linegraphtest::addSeries(*graph, QStringLiteral("Living room"), 0, temps);
    const LineGraphRendering::Drawing drawing = LineGraphRendering::drawLineGraph(*graph, {});
    ASSERT_FALSE(drawing.picture.isNull()) << log.messages().join('\n').toStdString();
    w.SetPicture(drawing.picture);

    // The last rows (the mark and the plain zone) selected, in view.
    list().selectRows({list().rowCount() - 2, list().rowCount() - 1});
    list().scrollToBottom();

    QDir().mkpath(folder);
    for (const auto& [page, name] :
         {std::pair{0, "graph-editor-layout-page.png"}, std::pair{2, "graph-editor-zones-page.png"}}) {
        w.TabPanel1()->setCurrentIndex(page);
        QApplication::processEvents();
        ASSERT_TRUE(w.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
    }
}

}  // namespace
