#pragma once
// A gauge, its preferences file and units for the gauge editor's list
// tests, and what the tests read back: a series' or zone's key in the
// settings document in memory and in the preferences file as last saved,
// and whether a new preview was asked for.

#include "core/CXML.h"
#include "core/Preferences.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/FolderItem.h"
#include "tests/graphs/GraphTestSupport.h"

#include <QString>

namespace gaugelists {

class GaugeListsTest : public graphtest::GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        gauge = addGraph(QStringLiteral("Dial"), 4242, QStringLiteral("gauge"));
        Globals::SavePreferences();
    }

    // A series of `unit` appended to the gauge.
    SavedQueryRef addSeries(const IndexSupport::UnitRef& unit)
    {
        auto series = std::make_shared<cSavedQuery>();
        series->SetupForNew(unit);
        gauge->MyQueries.push_back(series);
        gauge->MyXML->InsertContainer(series->MyXML);
        return series;
    }

    CXMLRef addZone()
    {
        auto zone = std::make_shared<CXML>();
        zone->Name = QStringLiteral("zone");
        gauge->MyXML->InsertContainer(zone);
        return zone;
    }

    // The gauge's settings document as the preferences file holds it now.
    CXMLRef savedGauge() const
    {
        auto root = std::make_shared<CXML>();
        root->loadFromFile(Globals::PrefFolder);
        const CXMLRef graphs = root->GetContainer(graphtest::kSavedGraphs, 1);
        return graphs ? graphs->GetContainer(graphtest::kGraphNode, 1) : nullptr;
    }

    // The n-th (from 1) child of that name in the saved file, or null.
    CXMLRef savedChild(const QString& name, qint64 n) const
    {
        const CXMLRef saved = savedGauge();
        return saved ? saved->GetContainer(name, n) : nullptr;
    }

    void forgetRedraws() { GraphWorkSets::RedrawNeededDictionary->clear(); }
    bool redrawAsked() const { return inRedrawSet(gauge); }

    GraphRef gauge;
};

}  // namespace gaugelists
