// The gauge editor's zone list over a gauge of its own: the rows, every
// cell menu and edit reaching the zone element, the preview and the
// preferences file, the refused start and end edits, adding and removing
// (equal zones included) and the two temperature presets, zone by zone.

#include "ui/gaugeeditor/GaugeZoneList.h"

#include "graphs/GraphSettingsKeys.h"
#include "graphs/series/SavedQueryKeys.h"
#include "platform/NumberFormat.h"
#include "platform/Services.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/gaugeeditor/GaugeListsTestSupport.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingUpGuard.h"
#include "ui/common/ZoneTemplates.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace gaugelists;

// The keys held when a click is handled: those the harness clicks with.
struct ClickKeys final : ModifierKeys {
    // Holds a reference, not a copy, so a change a test makes to the harness's modifiers counts
    // for its very next click. The variable must outlive this object; in ZoneHarness it does,
    // because members of the base are destroyed last.
    explicit ClickKeys(const Qt::KeyboardModifiers& held) : held(held) {}
    Qt::KeyboardModifiers Down() override { return held; }
    const Qt::KeyboardModifiers& held;
};

// Puts a GaugeZoneList on a small window with a list and three buttons. The order for a test is:
// put the zones into the gauge, make the harness, then call build() to fill the rows. Zones added
// straight to the document after that need another build().
struct ZoneHarness : ListHarness {
    ClickKeys keys{modifiers};
    // The window is the buttons' parent and deletes them. zones is declared last, so it is
    // destroyed first, while the keys, the buttons and the base's list, to which it was given
    // pointers, still exist.
    QToolButton* add = new QToolButton(&window);
    QToolButton* remove = new QToolButton(&window);
    QToolButton* special = new QToolButton(&window);
    std::unique_ptr<GaugeZoneList> zones;

    ZoneHarness(const GraphRef& gauge, Prompts& prompts)
    {
        window.resize(640, 160);
        list->setParent(&window);
        list->setGeometry(40, 10, 594, 116);
        list->setDefaultRowHeight(16);
        list->setMultipleSelection(true);
        list->setDragReorder(true);
        remove->setEnabled(false);
        GaugeZoneList::Window w;
        bind(w, gauge, prompts);
        // Held keys come from the harness and not from the real keyboard, so a test holds Shift by
        // setting h.modifiers and the result does not depend on the machine.
        w.keys = &keys;
        zones = std::make_unique<GaugeZoneList>(w, GaugeZoneList::Controls{list, add, remove, special});
        QObject::connect(add, &QToolButton::clicked, [this] { zones->Add(ZoneListOps::Addition::PlainZone); });
        QObject::connect(remove, &QToolButton::clicked, [this] { zones->RemoveSelected(); });
        // This button acts on pressed, where the other two act on clicked. The menu is asked for
        // inside the mouse press, so its scripted answer has to be in place before the press is
        // sent.
        QObject::connect(special, &QToolButton::pressed, [this] { zones->PopUpSpecialMenu(); });
        showWindow();
    }

    void build()
    {
        // Filling the rows counts as setting up, and the guard ends that state when build()
        // returns. Without it the list could take its own filling for edits; if it lasted longer,
        // real edits in the tests would be dropped.
        ui::SettingUpGuard guard(settingUp);
        zones->Build();
    }

    // Gives the six text columns, 0 to 5. Column 6, "Draw Above", is a check box and is read with
    // cellCheck() instead.
    QStringList row(int r) const
    {
        QStringList out;
        for (int c = 0; c < 6; ++c)
            out << list->cell(r, c);
        return out;
    }

    // Gives the colour a cell is painted with, which its text cannot tell: the cell is painted on
    // a white image of 85 by 16 pixels and the pixel near its middle, (42, 8), is read back. A
    // cell that paints no swatch would therefore read as white.
    QColor swatchOf(int r, int column)
    {
        const QSize cell(85, 16);
        // An opaque format, so the pixel read back has full alpha and compares equal to a plain
        // QColor(r, g, b).
        QImage image(cell, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // PaintText returns true when it has drawn the cell itself. False would leave the image as
        // it was, so the result is checked as well as the pixel.
        const bool own = zones->PaintText(p, r, column, cell);
        p.end();
        EXPECT_TRUE(own);
        return image.pixelColor(42, 8);
    }
};

class GaugeZoneListTest : public GaugeListsTest {
protected:
    testsupport::ScriptedPrompts prompts;
};

// Zones are counted from 1, and other elements of the document are not counted. A null document
// gives null, so the result of savedGauge() can be passed in without a check.
CXMLRef nthZone(const CXMLRef& document, qint64 n)
{
    return document ? document->GetContainer(GraphSettingsKeys::kZoneNode, n) : nullptr;
}

// ---- rows ----

TEST_F(GaugeZoneListTest, RowsShowTheStoredTextsInDocumentOrderAndDefaultsForMissingKeys)
{
    // A series stands before each zone, so the document's children are series, zone, series, zone.
    // The zones must still land in rows 0 and 1, which a count over all children would get wrong.
    auto series = std::make_shared<CXML>();
    series->Name = SavedQueryKeys::kElementName;
    gauge->MyXML->InsertContainer(series);
    addZone();  // no keys at all
    auto series2 = std::make_shared<CXML>();
    series2->Name = SavedQueryKeys::kElementName;
    gauge->MyXML->InsertContainer(series2);
    const CXMLRef stored = addZone();
    stored->SetStringValue(GraphSettingsKeys::kZoneStart, QStringLiteral("12.5"));
    // An empty stored text is not a missing key: this End shows as an empty cell, while the first
    // zone, which has no End key, shows the default 100.
    stored->SetStringValue(GraphSettingsKeys::kZoneEnd, QString());
    stored->SetStringValue(GraphSettingsKeys::kZoneOpacity, QStringLiteral("55"));
    stored->SetStringValue(GraphSettingsKeys::kZoneLabel, QStringLiteral("Warm"));
    // For the colour an empty text does fall back: the swatch of row 1 is checked below to be the
    // same default as that of row 0.
    stored->SetStringValue(GraphSettingsKeys::kZoneColor, QString());
    stored->SetColorValue(GraphSettingsKeys::kZoneLabelColor, 0x00FF00);
    stored->SetBooleanValue(GraphSettingsKeys::kZoneOnTop, true);
    // Taken before the harness exists, to show that filling the rows writes none of the displayed
    // defaults into the zones.
    const QByteArray before = gauge->MyXML->SaveToString();

    ZoneHarness h(gauge, prompts);
    h.build();
    h.build();  // twice: the same rows, not twice as many
    ASSERT_EQ(h.list->rowCount(), 2);
    // The colour columns hold the letter C whatever the colour is. The colour itself shows only in
    // the painted swatch, hence the separate swatchOf() checks.
    EXPECT_EQ(h.row(0), (QStringList{"0", "100", "C", "100%", "", "C"}));
    EXPECT_EQ(h.row(1), (QStringList{"12.5", "", "C", "55%", "Warm", "C"}));
    EXPECT_FALSE(h.list->cellCheck(0, 6));
    EXPECT_TRUE(h.list->cellCheck(1, 6));
    EXPECT_EQ(h.swatchOf(0, 2), QColor(68, 85, 255));
    EXPECT_EQ(h.swatchOf(0, 5), QColor(0, 0, 0));
    EXPECT_EQ(h.swatchOf(1, 2), QColor(68, 85, 255));
    EXPECT_EQ(h.swatchOf(1, 5), QColor(0, 255, 0));
    EXPECT_EQ(gauge->MyXML->SaveToString(), before);
    EXPECT_EQ(h.updates, 0);
    const char* headings[] = {"Start", "End", "Color", "Opacity", "Label", "Label Color", "Draw Above"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(h.list->heading(c), QString::fromLatin1(headings[c]));
}

// ---- cell menus and edits ----

struct ZoneEditCase {
    const char* name;
    // Makes the change on row 1. An answer to a dialog is scripted before the click, because the
    // click asks for it at once.
    std::function<void(ZoneHarness&, testsupport::ScriptedPrompts&)> act;
    QString key;
    // The expected value of the key. It is compared as a number if it reads as one and the key is
    // not the label; otherwise as text, so "True" and "1, 2, 3" must match exactly.
    QString stored;
    int column;
    // The text expected in the cell afterwards. It can differ from the stored value: opacity
    // stores 70 and shows "70%", and a colour stores its three numbers and shows "C".
    QString cell;
};

// Each case changes the middle one of three zones, so a change that went to the first, the last or
// several zones would be noticed.
TEST_F(GaugeZoneListTest, EveryChoiceAndEditReachesItsZoneThePreviewAndTheFile)
{
    const ZoneEditCase cases[] = {
        {"colour",
         [](ZoneHarness& h, auto& p) {
             p.answerColour(QColor(1, 2, 3));
             h.click(1, 2);
         },
         GraphSettingsKeys::kZoneColor, "1, 2, 3", 2, "C"},
        {"label colour",
         [](ZoneHarness& h, auto& p) {
             p.answerColour(QColor(200, 100, 0));
             h.click(1, 5);
         },
         GraphSettingsKeys::kZoneLabelColor, "200, 100, 0", 5, "C"},
        {"opacity",
         [](ZoneHarness& h, auto& p) {
             // The menu offers texts with a percent sign, and the key takes the number alone:
             // "70%" is stored as 70.
             p.answerPopUp(QStringLiteral("70%"));
             h.click(1, 3);
         },
         GraphSettingsKeys::kZoneOpacity, "70", 3, "70%"},
        {"drawn above", [](ZoneHarness& h, auto&) { h.toggleBox(1, 6); }, GraphSettingsKeys::kZoneOnTop, "True", 6, ""},
        {"start", [](ZoneHarness& h, auto&) { h.type(1, 0, QStringLiteral("12.5")); }, GraphSettingsKeys::kZoneStart,
         "12.5", 0, "12.5"},
        {"end", [](ZoneHarness& h, auto&) { h.type(1, 1, QStringLiteral("80")); }, GraphSettingsKeys::kZoneEnd, "80", 1,
         "80"},
        {"label", [](ZoneHarness& h, auto&) { h.type(1, 4, QStringLiteral("Hot")); }, GraphSettingsKeys::kZoneLabel,
         "Hot", 4, "Hot"},
        {"label cleared", [](ZoneHarness& h, auto&) { h.type(1, 4, QString()); }, GraphSettingsKeys::kZoneLabel, "", 4,
         ""},
    };
    for (const ZoneEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The gauge lasts through all the cases, so the zones of the case before are removed
        // first. Element 1 is taken each time because the remaining zones move up.
        while (gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode) > 0)
            gauge->MyXML->removeContainer(GraphSettingsKeys::kZoneNode, 1);
        for (int i = 0; i < 3; ++i)
            addZone()->SetStringValue(GraphSettingsKeys::kZoneLabel, QStringLiteral("zone %1").arg(i));
        // The file now holds the three zones as they were before the edit. If the new value is
        // found in the file afterwards, the edit itself must have saved it.
        Globals::SavePreferences(graphModel.state);
        ZoneHarness h(gauge, prompts);
        h.build();
        // Forgets what building the list may have asked for, so that redrawAsked() speaks of the
        // edit alone.
        forgetRedraws();

        c.act(h, prompts);

        // Numbers are compared as numbers: the settings store them in their
        // own pattern ("80" as "80.").
        const auto holds = [&c](const CXMLRef& doc) {
            bool number = false;
            const double value = c.stored.toDouble(&number);
            // The key has to exist before its value counts. This matters for the cleared label,
            // where a missing key could also read as an empty text.
            return doc && doc->ObjectExists(c.key) &&
                   (number && c.key != GraphSettingsKeys::kZoneLabel ? doc->GetDoubleValue(c.key) == value
                                                                     : doc->GetStringValue(c.key) == c.stored);
        };
        // Rows count from 0 and zones from 1, so row 1 is zone 2.
        const CXMLRef zone = nthZone(gauge->MyXML, 2);
        EXPECT_TRUE(holds(zone)) << zone->GetStringValue(c.key).toStdString();
        EXPECT_EQ(h.list->cell(1, c.column), c.cell);
        EXPECT_TRUE(redrawAsked());
        EXPECT_TRUE(holds(nthZone(savedGauge(), 2)));
        // The labels of both neighbours serve as markers that the edit did not spill over.
        EXPECT_EQ(nthZone(gauge->MyXML, 1)->GetStringValue(GraphSettingsKeys::kZoneLabel), QStringLiteral("zone 0"));
        EXPECT_EQ(nthZone(gauge->MyXML, 3)->GetStringValue(GraphSettingsKeys::kZoneLabel), QStringLiteral("zone 2"));
        EXPECT_EQ(prompts.unscripted, 0);
    }
}

TEST_F(GaugeZoneListTest, ModifiedClicksAndCancelledChoicesChangeNothing)
{
    addZone()->SetColorValue(GraphSettingsKeys::kZoneColor, 0x112233);
    ZoneHarness h(gauge, prompts);
    h.build();
    const QByteArray before = gauge->MyXML->SaveToString();
    // Shift on a colour cell and Alt on an opacity cell must not even open the picker or the menu;
    // the empty list of questions shows it.
    h.modifiers = Qt::ShiftModifier;
    h.click(0, 2);
    h.modifiers = Qt::AltModifier;
    h.click(0, 3);
    EXPECT_TRUE(prompts.asked.empty());
    h.modifiers = Qt::NoModifier;
    // An answer of nullopt stands for the user cancelling.
    prompts.answerColour(std::nullopt);
    h.click(0, 2);
    prompts.answerPopUp(std::nullopt);
    h.click(0, 3);
    // The exact count matters before the entries are read by index: the two modified clicks added
    // none, so entry 0 is the picker and entry 1 the menu.
    ASSERT_EQ(prompts.asked.size(), 2u);
    // The picker starts on black whatever the zone holds.
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Select color for Zone"));
    EXPECT_EQ(prompts.asked[1].rows, (QStringList{"100%", "90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%"}));
    EXPECT_EQ(gauge->MyXML->SaveToString(), before);
    EXPECT_EQ(h.updates, 0);
    // A box toggled while the editor fills its controls stores nothing.
    ui::SettingUpGuard guard(h.settingUp);
    h.toggleBox(0, 6);
    EXPECT_TRUE(h.list->cellCheck(0, 6));
    EXPECT_EQ(gauge->MyXML->SaveToString(), before);
}

// A start above the end, an end below the start, or a text that is no
// number, is refused: the zone keeps what it held before the edit.
TEST_F(GaugeZoneListTest, StartAboveEndAndNonNumbersAreRefusedWithAMessageAndChangeNothing)
{
    // The zone runs from 10 to 100, so a start of 150 lies above its end and an end of 5 below its
    // start. The messages are fragments, looked for inside the full text.
    const struct {
        const char* name;
        int column;
        const char* typed;
        const char* message;
    } cases[] = {
        {"start above end", 0, "150", "cannot start at 150"},
        {"end below start", 1, "5", "cannot end at 5"},
        {"not a number", 0, "abc", "\"abc\" is not a number"},
        {"empty", 1, "", "is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode) > 0)
            gauge->MyXML->removeContainer(GraphSettingsKeys::kZoneNode, 1);
        const CXMLRef zone = addZone();
        zone->SetDoubleValue(GraphSettingsKeys::kZoneStart, 10);
        zone->SetDoubleValue(GraphSettingsKeys::kZoneEnd, 100);
        Globals::SavePreferences(graphModel.state);
        // The whole element is compared as text, so a refused edit may not touch another key
        // either.
        const QByteArray before = zone->SaveToString();
        ZoneHarness h(gauge, prompts);
        h.build();
        // The script belongs to the fixture and gathers questions over all the cases, so it is
        // emptied for the count of one below.
        prompts.asked.clear();

        h.type(0, c.column, QString::fromLatin1(c.typed));

        EXPECT_EQ(zone->SaveToString(), before);
        EXPECT_EQ(nthZone(savedGauge(), 1)->SaveToString(), before);
        // The cell shows the stored text again.
        EXPECT_EQ(h.list->cell(0, c.column),
                  zone->GetStringValue(c.column == 0 ? GraphSettingsKeys::kZoneStart : GraphSettingsKeys::kZoneEnd));
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, testsupport::ScriptedPrompts::Kind::Message);
        EXPECT_TRUE(prompts.asked[0].text.contains(QString::fromLatin1(c.message)))
            << prompts.asked[0].text.toStdString();
    }
}

// A bound of 0 is stored, and shown in its cell, as ".": that text is a
// number, and a refusal names the kept bound as one.
TEST_F(GaugeZoneListTest, ZeroBoundsReadAsNumbersAndRefusalsNameThemSo)
{
    // Both bounds are 0 here. A start of "." is 0 again and an end of "12." is 12, so both are
    // accepted; a start of 5 lies above the end of 0 and is refused.
    const struct {
        const char* name;
        int column;
        const char* typed;
        const char* message;  // empty: stored without a message
    } cases[] = {
        {"the cell's own text", 0, ".", ""},
        {"twelve with its point", 1, "12.", ""},
        {"start above end", 0, "5", "A zone cannot start at 5, above its end at 0. The zone keeps its start of 0."},
        {"not a number", 1, "abc", "\"abc\" is not a number. The zone keeps its end of 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode) > 0)
            gauge->MyXML->removeContainer(GraphSettingsKeys::kZoneNode, 1);
        const CXMLRef zone = addZone();
        zone->SetDoubleValue(GraphSettingsKeys::kZoneStart, 0);
        zone->SetDoubleValue(GraphSettingsKeys::kZoneEnd, 0);
        ZoneHarness h(gauge, prompts);
        h.build();
        // The cases rest on this starting text, so the test stops if a bound of 0 is shown in
        // another way.
        ASSERT_EQ(h.list->cell(0, c.column), QStringLiteral("."));
        prompts.asked.clear();

        h.type(0, c.column, QString::fromLatin1(c.typed));

        // Both choices are existing QString constants, so the reference binds to one of them and
        // no temporary is involved.
        const QString& key = c.column == 0 ? GraphSettingsKeys::kZoneStart : GraphSettingsKeys::kZoneEnd;
        if (*c.message == 0) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.asked[0].text.toStdString();
            // The second argument, -1, is a value that neither accepted case stores, and so cannot
            // be taken for the expected 0 or 12.
            EXPECT_EQ(zone->GetDoubleValue(key, -1), Val(QString::fromLatin1(c.typed)));
            continue;
        }
        EXPECT_EQ(zone->GetStringValue(key), QStringLiteral("."));
        ASSERT_EQ(prompts.asked.size(), 1u);
        // The whole message is compared here, since the point is its wording: the kept bound must
        // read as 0 and not as the stored ".".
        EXPECT_EQ(prompts.asked[0].text.toStdString(), c.message);
    }
}

TEST_F(GaugeZoneListTest, AValidBoundIsStoredWithoutAMessageAndAMissingKeyStaysMissingWhenRefused)
{
    // The zone has no keys, so the bounds it is checked against are the displayed defaults, 0 and
    // 100. An end of -5 lies below the start of 0 and is refused; a start of -5 lies below the end
    // of 100 and is stored.
    const CXMLRef zone = addZone();
    ZoneHarness h(gauge, prompts);
    h.build();
    h.type(0, 1, QStringLiteral("-5"));
    // The refusal must not write the default of 100 in place of the missing key, although the cell
    // goes on showing it.
    EXPECT_FALSE(zone->ObjectExists(GraphSettingsKeys::kZoneEnd));
    EXPECT_EQ(h.list->cell(0, 1), QStringLiteral("100"));
    h.type(0, 0, QStringLiteral("-5"));
    EXPECT_EQ(zone->GetDoubleValue(GraphSettingsKeys::kZoneStart), -5);
    // The one message is from the refused end; the accepted start added none.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(h.zones->lastEditedColumn(), 0);
    EXPECT_EQ(h.list->listIndex(), 0);
}

// ---- keys, adding and removing ----

TEST_F(GaugeZoneListTest, ReturnEditsTheRememberedColumnAndRemoveFollowsTheSelection)
{
    addZone();
    ZoneHarness h(gauge, prompts);
    h.build();
    h.key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), h.list);  // nothing selected: nothing opens
    h.list->setListIndex(0);
    EXPECT_TRUE(h.remove->isEnabled());
    h.key(Qt::Key_Return);
    // The editor is found through the focus, since the list opens it as a line edit of its own.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Before any edit the remembered column is 1, "End". The cell is found from the middle of the
    // editor's rectangle.
    EXPECT_EQ(h.list->indexAt(editor->geometry().center()).column(), 1);
    // Escape closes the editor without a change, so the selection is cleared with no edit open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    h.list->setListIndex(-1);
    EXPECT_FALSE(h.remove->isEnabled());
}

TEST_F(GaugeZoneListTest, PlusAppendsOnePlainZoneThatWaitsForTheNextSave)
{
    ZoneHarness h(gauge, prompts);
    h.build();
    h.add->click();
    h.add->click();
    ASSERT_EQ(gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode), 2);
    for (qint64 n = 1; n <= 2; ++n) {
        const CXMLRef zone = nthZone(gauge->MyXML, n);
        // A plain zone has just its colour, start, end and opacity, with the colour first. The
        // label, label colour and draw-above keys stay missing until the user sets them.
        EXPECT_EQ(zone->GetKeyCount(), 4);
        EXPECT_EQ(zone->GetKeyByIndex(0), GraphSettingsKeys::kZoneColor);
        EXPECT_EQ(zone->GetStringValue(GraphSettingsKeys::kZoneColor), QStringLiteral("68, 85, 255"));
        EXPECT_EQ(zone->GetDoubleValue(GraphSettingsKeys::kZoneStart), 0);
        EXPECT_EQ(zone->GetDoubleValue(GraphSettingsKeys::kZoneEnd), 100);
        EXPECT_EQ(zone->GetStringValue(GraphSettingsKeys::kZoneOpacity), QStringLiteral("100"));
    }
    EXPECT_EQ(h.list->rowCount(), 2);
    EXPECT_EQ(h.updates, 2);
    // No save has happened, so the file has no such zone, and nthZone() gives null for it, also if
    // the gauge itself is not in the file.
    EXPECT_EQ(nthZone(savedGauge(), 1), nullptr);
}

TEST_F(GaugeZoneListTest, RemovingTakesTheSelectedRowsOwnZonesEqualOnesIncluded)
{
    // Five equal zones: only the element in each row tells them apart.
    std::vector<CXMLRef> zones;
    for (int i = 0; i < 5; ++i)
        zones.push_back(ui::AppendPlainZone(*gauge->MyXML));
    // The labels mark the two zones that must survive; the three to be removed stay equal to one
    // another.
    zones[1]->SetStringValue(GraphSettingsKeys::kZoneLabel, QStringLiteral("keep 1"));
    zones[3]->SetStringValue(GraphSettingsKeys::kZoneLabel, QStringLiteral("keep 3"));
    ZoneHarness h(gauge, prompts);
    h.build();
    forgetRedraws();
    // The rows have gaps on purpose. Removing by position from the top would go wrong: once zone 0
    // is gone, position 2 holds what was zone 3.
    h.list->selectRows({0, 2, 4});
    h.key(Qt::Key_Backspace);
    ASSERT_EQ(gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode), 2);
    // Compares the elements themselves and not their contents, so an equal zone in the same place
    // would not pass.
    EXPECT_EQ(nthZone(gauge->MyXML, 1), zones[1]);
    EXPECT_EQ(nthZone(gauge->MyXML, 2), zones[3]);
    EXPECT_EQ(h.list->rowCount(), 2);
    EXPECT_EQ(h.list->cell(1, 4), QStringLiteral("keep 3"));
    EXPECT_TRUE(redrawAsked());
    EXPECT_EQ(savedGauge()->GetContainerCount(GraphSettingsKeys::kZoneNode), 2);
    // "-" with nothing selected removes nothing and still saves.
    QFile::remove(graphModel.state.PrefFolder.NativePath());
    h.zones->RemoveSelected();
    EXPECT_EQ(savedGauge()->GetContainerCount(GraphSettingsKeys::kZoneNode), 2);
}

TEST_F(GaugeZoneListTest, AfterADragEditsStillReachTheDraggedZone)
{
    const CXMLRef first = ui::AppendPlainZone(*gauge->MyXML);
    const CXMLRef second = ui::AppendPlainZone(*gauge->MyXML);
    ZoneHarness h(gauge, prompts);
    h.build();
    // The selected row is the one dragged, so row 1 is dropped above row 0.
    h.list->setListIndex(1);
    h.dropBefore(0);
    // The document keeps its order; row 0 now shows the second zone.
    EXPECT_EQ(nthZone(gauge->MyXML, 1), first);
    // Row 0 and the first zone of the document no longer agree, so an edit that turned the row
    // number into a zone number would write to the wrong zone.
    h.type(0, 4, QStringLiteral("moved"));
    EXPECT_EQ(second->GetStringValue(GraphSettingsKeys::kZoneLabel), QStringLiteral("moved"));
    EXPECT_FALSE(first->ObjectExists(GraphSettingsKeys::kZoneLabel));
}

// ---- temperature presets ----

struct PresetZone {
    const char* colour;
    double start;
    double end;
};

TEST_F(GaugeZoneListTest, TemperaturePresetsAppendTheirElevenZonesAfterTheExistingOnes)
{
    // In both tables each zone starts where the one before it ends, so the bands leave no gap. The
    // colours are the same in the same order.
    const PresetZone fahrenheit[] = {{"255, 255, 255", 0, 10},   {"204, 255, 255", 10, 20}, {"153, 255, 255", 20, 30},
                                     {"102, 204, 255", 30, 40},  {"84, 169, 255", 40, 50},  {"204, 255, 153", 50, 60},
                                     {"255, 255, 153", 60, 70},  {"255, 204, 102", 70, 80}, {"255, 153, 102", 80, 90},
                                     {"204, 102, 102", 90, 100}, {"209, 73, 73", 100, 110}};
    // The Celsius limits are a table of their own and not converted values: 0 F is about -17.8 C,
    // yet the first band starts at -20. The widths vary too, from 5 to 8 degrees.
    const PresetZone celsius[] = {{"255, 255, 255", -20, -12}, {"204, 255, 255", -12, -5}, {"153, 255, 255", -5, 0},
                                  {"102, 204, 255", 0, 5},     {"84, 169, 255", 5, 10},    {"204, 255, 153", 10, 15},
                                  {"255, 255, 153", 15, 21},   {"255, 204, 102", 21, 26},  {"255, 153, 102", 26, 32},
                                  {"204, 102, 102", 32, 38},   {"209, 73, 73", 38, 44}};
    const CXMLRef existing = addZone();
    existing->SetStringValue(GraphSettingsKeys::kZoneLabel, QStringLiteral("mine"));
    Globals::SavePreferences(graphModel.state);
    ZoneHarness h(gauge, prompts);
    h.build();
    EXPECT_EQ(h.zones->SpecialMenu(), (QStringList{"add zones for F temperature", "add zones for C temperature"}));

    // Both presets, Fahrenheit first, through the button's menu.
    prompts.answerPopUp(QStringLiteral("add zones for F temperature"));
    // The press alone opens the menu and adds the zones. The release only lets the button come up,
    // ready for the second press.
    QTest::mousePress(h.special, Qt::LeftButton);
    QTest::mouseRelease(h.special, Qt::LeftButton);
    prompts.answerPopUp(QStringLiteral("add zones for C temperature"));
    QTest::mousePress(h.special, Qt::LeftButton);
    QTest::mouseRelease(h.special, Qt::LeftButton);

    // One zone of the user's and twice eleven from the presets make 23.
    ASSERT_EQ(gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode), 23);
    EXPECT_EQ(nthZone(gauge->MyXML, 1), existing);
    EXPECT_EQ(h.list->rowCount(), 23);
    for (int set = 0; set < 2; ++set) {
        const PresetZone* table = set == 0 ? fahrenheit : celsius;
        for (int i = 0; i < 11; ++i) {
            SCOPED_TRACE(QStringLiteral("set %1 zone %2").arg(set).arg(i + 1).toStdString());
            // Zone 1 is the existing one, so the first set takes zones 2 to 12 and the second 13
            // to 23. The row is always one less: for set 1 and i 0, zone 13 stands in row 12.
            const CXMLRef zone = nthZone(gauge->MyXML, 2 + set * 11 + i);
            EXPECT_EQ(zone->GetKeyCount(), 4);
            EXPECT_EQ(zone->GetStringValue(GraphSettingsKeys::kZoneColor), QString::fromLatin1(table[i].colour));
            // The top byte of the colour value must be empty; only the lower 24 bits carry red,
            // green and blue.
            EXPECT_EQ(zone->GetColorValue(GraphSettingsKeys::kZoneColor) >> 24, 0u);
            EXPECT_EQ(zone->GetDoubleValue(GraphSettingsKeys::kZoneStart), table[i].start);
            EXPECT_EQ(zone->GetDoubleValue(GraphSettingsKeys::kZoneEnd), table[i].end);
            EXPECT_EQ(zone->GetStringValue(GraphSettingsKeys::kZoneOpacity), QStringLiteral("100"));
            // Read as a number, because a bound of 0 is shown as "." and would not match a text
            // "0".
            EXPECT_EQ(Val(h.list->cell(1 + set * 11 + i, 0)), table[i].start);
        }
    }
    // The gauge is updated once for each preset, not once for each of its eleven zones.
    EXPECT_EQ(h.updates, 2);
    // Not saved yet: the file still holds the one zone.
    EXPECT_EQ(savedGauge()->GetContainerCount(GraphSettingsKeys::kZoneNode), 1);
    // Dismissing the menu adds nothing.
    prompts.answerPopUp(std::nullopt);
    h.zones->PopUpSpecialMenu();
    EXPECT_EQ(gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode), 23);
}

}  // namespace
