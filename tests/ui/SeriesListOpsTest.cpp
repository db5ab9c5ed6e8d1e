// The series-list operations both editors share, over a plain list: a
// reorder keeps every series exactly once whatever the rows hold, and a
// removal takes the row's own series.

#include "ui/common/SeriesListOps.h"

#include "graphs/series/SavedQueryKeys.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/ListBox.h"

#include <gtest/gtest.h>

namespace {

using namespace graphtest;

class SeriesListOpsTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        graph = addGraph(QStringLiteral("Rooms"), 7);
        for (const auto& [name, id] :
             std::initializer_list<std::pair<const char*, int>>{{"A", 1}, {"B", 2}, {"C", 3}}) {
            units.push_back(makeUnit(QString::fromLatin1(name), id));
            graph->AddUnit(units.back());
            // Zones between the series, as older documents hold them.
            auto zone = std::make_shared<CXML>();
            zone->Name = kZoneNode;
            zone->SetStringValue(QStringLiteral("zoneLabel"), QString::fromLatin1(name));
            graph->MyXML->InsertContainer(zone);
        }
        list.setColumns(2);
        for (const SavedQueryRef& series : graph->MyQueries) {
            const int row = list.addRow(series->MyUnit->name);
            SeriesListOps::BindRow(list, row, series);
        }
    }

    QStringList seriesOrder() const
    {
        QStringList out;
        for (const SavedQueryRef& s : graph->MyQueries)
            out << s->MyXML->GetStringValue(SavedQueryKeys::kName);
        return out;
    }

    // The document's children by kind and name: "zone A", "SavedQuery B", ...
    QStringList documentOrder() const
    {
        QStringList out;
        for (const CXMLRef& child : graph->MyXML->Containers())
            if (child)
                out << child->Name + QLatin1Char(' ') +
                           (child->Name == kZoneNode ? child->GetStringValue(QStringLiteral("zoneLabel"))
                                                     : child->GetStringValue(SavedQueryKeys::kName));
        return out;
    }

    GraphRef graph;
    std::vector<IndexSupport::UnitRef> units;
    ListBox list;
};

TEST_F(SeriesListOpsTest, ARowOrderPutsTheSeriesAndTheirElementsBehindTheZonesInThatOrder)
{
    // C dragged to the top.
    const SavedQueryRef c = graph->MyQueries[2];
    list.removeRow(2);
    list.insertRow(0, {QStringLiteral("C")});
    SeriesListOps::BindRow(list, 0, c);
    SeriesListOps::ApplyRowOrder(list, *graph);
    EXPECT_EQ(seriesOrder(), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(documentOrder(),
              (QStringList{"zone A", "zone B", "zone C", "SavedQuery C", "SavedQuery A", "SavedQuery B"}));
}

// Rows that name no series of the graph, or name one twice, and series that
// no row names: every series stays exactly once, in the list and the
// document alike.
TEST_F(SeriesListOpsTest, RowsThatDoNotMatchTheSeriesLoseAndDoubleNothing)
{
    const SavedQueryRef a = graph->MyQueries[0];
    const SavedQueryRef b = graph->MyQueries[1];
    list.deleteAllRows();
    for (const SavedQueryRef& s : {b, b, SavedQueryRef()}) {
        const int row = list.addRow(QStringLiteral("row"));
        if (s)
            SeriesListOps::BindRow(list, row, s);
    }
    // A row of a series the graph no longer has.
    auto stray = std::make_shared<cSavedQuery>();
    stray->SetupForNew(units[0]);
    SeriesListOps::BindRow(list, list.addRow(QStringLiteral("stray")), stray);

    SeriesListOps::ApplyRowOrder(list, *graph);
    EXPECT_EQ(seriesOrder(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(documentOrder().mid(3), (QStringList{"SavedQuery B", "SavedQuery A", "SavedQuery C"}));
    EXPECT_EQ(graph->MyXML->GetContainerCount(SavedQueryKeys::kElementName), 3);
    EXPECT_EQ(SeriesListOps::SeriesOfRow(list, 3, *graph), nullptr);
    EXPECT_EQ(SeriesListOps::SeriesOfRow(list, 0, *graph), b);
}

TEST_F(SeriesListOpsTest, RemovingTakesEachSelectedRowsOwnSeries)
{
    // A second series of A, last.
    auto a2 = std::make_shared<cSavedQuery>();
    a2->SetupForNew(units[0]);
    graph->MyQueries.push_back(a2);
    graph->MyXML->InsertContainer(a2->MyXML);
    SeriesListOps::BindRow(list, list.addRow(QStringLiteral("A")), a2);
    std::vector<SeriesListOps::UnitRef> shown{units[0], units[1], units[2], units[0]};

    list.setMultipleSelection(true);
    list.selectRows({1, 3});
    SeriesListOps::RemoveSelectedRows(list, *graph, shown);
    ASSERT_EQ(graph->MyQueries.size(), 2u);
    EXPECT_NE(graph->MyQueries[0], a2) << "the first series of A stays";
    EXPECT_EQ(graph->MyQueries[0]->MyUnit, units[0]);
    EXPECT_EQ(graph->MyQueries[1]->MyUnit, units[2]);
    EXPECT_EQ(graph->MyXML->GetContainerCount(SavedQueryKeys::kElementName), 2);
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(shown, (std::vector<SeriesListOps::UnitRef>{units[2], units[0]}));
}

// The change-unit menu lists the catalogue by name with the series' unit on
// top; a unit of another series may be chosen, and an answer the menu did
// not offer chooses nothing.
TEST_F(SeriesListOpsTest, TheChangeUnitMenuOffersEveryNamedUnitAndRebindsToTheChosenOne)
{
    makeUnit(QString(), 9);
    makeUnit(QStringLiteral("b"), 8);
    const SavedQueryRef c = graph->MyQueries[2];
    c->SetDisplayName(QStringLiteral("kept"));
    std::vector<PopupRow> rows = SeriesListOps::ChangeUnitMenuRows(catalogue, *c);
    QStringList texts;
    QList<bool> checks;
    for (const PopupRow& r : rows) {
        texts << (r.separator ? QStringLiteral("-") : r.text);
        checks << r.checked;
    }
    EXPECT_EQ(texts, (QStringList{"C", "-", "A", "B", "b", "C"}));
    EXPECT_EQ(checks, (QList<bool>{false, false, false, false, false, true}));

    testsupport::ScriptedPrompts prompts;
    prompts.answerPopUp(QVariant(1234.0));
    EXPECT_FALSE(SeriesListOps::PopupChangeUnit(catalogue, prompts, nullptr, list, 2, *c));
    EXPECT_EQ(c->MyUnit, units[2]);
    prompts.answerPopUp(QVariant(1.0));
    EXPECT_TRUE(SeriesListOps::PopupChangeUnit(catalogue, prompts, nullptr, list, 2, *c));
    EXPECT_EQ(c->MyUnit, units[0]);
    EXPECT_EQ(c->MyXML->GetDoubleValue(SavedQueryKeys::kUniqueID), 1);
    EXPECT_EQ(c->GetDisplayName(false), QStringLiteral("kept"));
    EXPECT_EQ(list.cell(2, 0), QStringLiteral("A"));
    EXPECT_EQ(list.cellTag(2, 0).toDouble(), 1);
    EXPECT_EQ(SeriesListOps::SeriesOfRow(list, 2, *graph), c) << "the row stays bound to its series";
    EXPECT_EQ(graph->MyQueries.size(), 3u);
}

}  // namespace
