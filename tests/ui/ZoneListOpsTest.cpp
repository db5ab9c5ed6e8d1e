// The zone-list operations both editors share, over a plain list in each
// editor's layout: the same rows land in each layout's own columns, a start
// or end edit is checked only where the layout asks for it, and the special
// menu appends what its row names.

#include "ui/common/ZoneListOps.h"

#include "graphs/GraphSettingsKeys.h"
#include "platform/NumberFormat.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/ListBox.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace graphtest;
using namespace GraphSettingsKeys;
using Addition = ZoneListOps::Addition;

// The graph editor's shape: a mark column in front, unchecked bounds.
ZoneListOps::Layout markFirst()
{
    ZoneListOps::Layout layout;
    // The on-top column is left unnamed, so it keeps the default that Layout gives it. Column 6
    // holds the label colour here, and the layout test below expects no check box in it.
    layout.columns = {.mark = 0, .start = 1, .end = 2, .colour = 3, .opacity = 4, .label = 5, .labelColour = 6};
    layout.headings = QStringList{" ", "Start", "End", "Color", "Opacity", "Mark Label", "Label Color"};
    // The order is the menu's row order: row 0 adds a mark, row 1 the Fahrenheit set, row 2 the
    // Celsius set. The menu test picks by these numbers, so a reordering must change both.
    layout.specials = {Addition::Mark, Addition::FahrenheitSet, Addition::CelsiusSet};
    return layout;
}

// The gauge editor's shape: a check box behind, checked bounds.
ZoneListOps::Layout onTopLast()
{
    ZoneListOps::Layout layout;
    // With no mark column in front, start to label colour sit one column lower than in
    // markFirst(), which leaves column 6 for the check box. Both layouts have seven columns, the
    // count the layout test loops over.
    layout.columns = {.start = 0, .end = 1, .colour = 2, .opacity = 3, .label = 4, .labelColour = 5, .onTop = 6};
    layout.headings = QStringList{"Start", "End", "Color", "Opacity", "Label", "Label Color", "Draw Above"};
    layout.specials = {Addition::FahrenheitSet, Addition::CelsiusSet};
    layout.checkBounds = true;
    return layout;
}

class ZoneListOpsTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        graph = addGraph(QStringLiteral("Rooms"), 7);
    }

    // Replaces `list` on each call, and the returned object works on that list, so one from an
    // earlier call must not be used afterwards. The looping tests keep theirs inside the loop
    // body, where it is destroyed before the next call.
    std::unique_ptr<ZoneListOps> make(const ZoneListOps::Layout& layout)
    {
        list = std::make_unique<ListBox>();
        ZoneListOps::Window window;
        window.widget = &parent;
        window.graph = [this] { return graph.get(); };
        window.updateDisplay = [this] { ++updates; };
        window.keys = &services.keys;
        window.prompts = &prompts;
        auto ops = std::make_unique<ZoneListOps>(layout, window, *list);
        ops->Open();
        return ops;
    }

    // Hands back the same node that goes into the graph, so a test can read from it what an edit
    // stored. Start and end are the only values set; a caller adds the rest.
    CXMLRef addZone(double start, double end)
    {
        auto zone = std::make_shared<CXML>();
        zone->Name = kZoneNode;
        zone->SetDoubleValue(kZoneStart, start);
        zone->SetDoubleValue(kZoneEnd, end);
        graph->MyXML->InsertContainer(zone);
        return zone;
    }

    // Types `text` into the cell as one change, then ends the edit.
    void edit(ZoneListOps& ops, int row, int column, const QString& text)
    {
        // The text must be in the cell before the two calls that report it, and the change comes
        // before the end of the edit.
        list->setCell(row, column, text);
        ops.TextChanged(row, column);
        ops.EditEnded(row, column);
    }

    testsupport::FakeServices services;
    // Refers into `services`, which must stay declared above it so that it is built first.
    testsupport::ScriptedPrompts& prompts = services.prompts;
    QWidget parent;
    std::unique_ptr<ListBox> list;
    GraphRef graph;
    int updates = 0;
};

TEST_F(ZoneListOpsTest, EachLayoutShowsTheSameZoneInItsOwnColumns)
{
    // An end of 0 is shown as "." in both layouts, not as "0".
    const CXMLRef mark = addZone(21.5, 0);
    mark->SetBooleanValue(kZoneMark, true);
    mark->SetBooleanValue(kZoneOnTop, true);
    mark->SetIntegervalue(kZoneOpacity, 40);
    mark->SetStringValue(kZoneLabel, QStringLiteral("Frost"));
    const struct {
        const char* name;
        ZoneListOps::Layout layout;
        QStringList cells;
        bool checkBox;
    } cases[] = {
        {"mark first", markFirst(), {"M", "21.5", ".", "C", "40%", "Frost", "C"}, false},
        {"on top last", onTopLast(), {"21.5", ".", "C", "40%", "Frost", "C", ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ops = make(c.layout);
        ops->Build();
        ASSERT_EQ(list->rowCount(), 1);
        QStringList cells;
        for (int column = 0; column < 7; ++column)
            cells << list->cell(0, column);
        EXPECT_EQ(cells, c.cells);
        // Column 6 is the label colour in one layout and the on-top box in the other, so the same
        // cell must answer differently.
        EXPECT_EQ(list->cellCheck(0, 6), c.checkBox);
        EXPECT_EQ(ops->ZoneOfRow(0), mark);
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(list->heading(column), c.layout.headings[column]);
        EXPECT_EQ(list->columnEditable(c.layout.columns.start), true);
        EXPECT_EQ(list->columnEditable(c.layout.columns.colour), false);
    }
}

// Unchecked bounds store what each text reads as; checked ones refuse a
// text that is no number or crosses the other bound, and say why.
TEST_F(ZoneListOpsTest, BoundsAreCheckedOnlyWhereTheLayoutAsksForIt)
{
    const struct {
        const char* name;
        bool checked;
        bool start;
        const char* typed;
        // What the bound holds after the edit. The zone starts out as 10 to 100 in each case, so
        // "abc" leaves 0 where bounds are unchecked and the old 10 where they are checked.
        double stored;
        const char* message;  // empty: none
    } cases[] = {
        {"unchecked, no number", false, true, "abc", 0, ""},
        {"unchecked, start above end", false, true, "150", 150, ""},
        {"unchecked, end below start", false, false, "5", 5, ""},
        {"checked, no number", true, true, "abc", 10, "\"abc\" is not a number. The zone keeps its start of 10."},
        {"checked, start above end", true, true, "150", 10,
         "A zone cannot start at 150, above its end at 100. The zone keeps its start of 10."},
        {"checked, end below start", true, false, "5", 100,
         "A zone cannot end at 5, below its start at 10. The zone keeps its end of 100."},
        {"checked, valid", true, false, "80", 80, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one graph, so zones of the previous case are taken out first. Containers
        // count from 1, and removing the first until none is left empties the list.
        while (graph->MyXML->GetContainerCount(kZoneNode) > 0)
            graph->MyXML->removeContainer(kZoneNode, 1);
        const CXMLRef zone = addZone(10, 100);
        auto ops = make(c.checked ? onTopLast() : markFirst());
        ops->Build();
        prompts.asked.clear();
        const int column = c.start ? ops->layout().columns.start : ops->layout().columns.end;

        edit(*ops, 0, column, QString::fromLatin1(c.typed));

        EXPECT_EQ(zone->GetDoubleValue(c.start ? kZoneStart : kZoneEnd), c.stored);
        // The column is remembered even when the typed value was refused.
        EXPECT_EQ(ops->lastEditedColumn(), column);
        if (*c.message == 0) {
            EXPECT_TRUE(prompts.asked.empty());
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].text.toStdString(), c.message);
        // A refused text does not stay in the cell: the stored bound is shown again.
        EXPECT_EQ(list->cell(0, column), zone->GetStringValue(c.start ? kZoneStart : kZoneEnd));
    }
}

TEST_F(ZoneListOpsTest, TheSpecialMenuAppendsWhatItsRowNames)
{
    auto ops = make(markFirst());
    EXPECT_EQ(ops->SpecialMenu(),
              (QStringList{"add Mark", "add zones for F temperature", "add zones for C temperature"}));
    // A row the menu does not have adds nothing.
    for (const int row : {-1, 3})
        ops->AddSpecial(row);
    EXPECT_EQ(graph->MyXML->GetContainerCount(kZoneNode), 0);
    EXPECT_EQ(updates, 0);

    ops->AddSpecial(0);
    // Containers are numbered from 1, while the keys read below are numbered from 0.
    const CXMLRef mark = graph->MyXML->GetContainer(kZoneNode, 1);
    ASSERT_NE(mark, nullptr);
    // The stored keys in their written order: the flag first.
    QStringList keys;
    for (qint64 i = 0; i < mark->GetKeyCount(); ++i)
        keys << mark->GetKeyByIndex(i);
    EXPECT_EQ(keys, (QStringList{"zoneMark", "zoneColor", "zoneStart", "zoneEnd", "zoneOpacity"}));
    EXPECT_EQ(mark->GetDoubleValue(kZoneStart), 50);
    EXPECT_EQ(mark->GetDoubleValue(kZoneEnd), 0);
    EXPECT_EQ(list->cell(0, 0), QStringLiteral("M"));
    EXPECT_EQ(updates, 1);

    // Row 2 is the Celsius set. The mark is already there, so 12 zones in all means the set brings
    // 11, in rows 1 to 11 of the list.
    ops->AddSpecial(2);
    EXPECT_EQ(graph->MyXML->GetContainerCount(kZoneNode), 12);
    EXPECT_EQ(list->rowCount(), 12);
    // Row 1 is the first zone of the set, and column 1 is the start in this layout.
    EXPECT_EQ(Val(list->cell(1, 1)), -20);
}

}  // namespace
