// The two lists inside the gauge editor window: bound to a gauge they show
// its series and zones; a selection loads the pointer sliders, whose
// handlers store into the selected row's own series (also when two rows
// show one unit); the buttons reach the lists. Screenshots of both pages
// with several rows when VEMO_SAMPLES is set.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "graphs/GraphSettingsKeys.h"
#include "graphs/series/SavedQueryKeys.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/gaugeeditor/GaugeListsTestSupport.h"
#include "ui/common/ListBox.h"
#include "ui/common/ZoneTemplates.h"
#include "ui/gaugeeditor/cDoubleSlider.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace gaugelists;

class GaugeListsWindowTest : public GaugeListsTest {
protected:
    void SetUp() override
    {
        GaugeListsTest::SetUp();
        boiler = makeUnit(QStringLiteral("Boiler"), 11);
        attic = makeUnit(QStringLiteral("Attic"), 12);
        cellar = makeUnit(QStringLiteral("Cellar flow temperature"), 13);
    }

    void TearDown() override
    {
        if (window) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        GaugeListsTest::TearDown();
    }

    GaugeSetupWindow& open()
    {
        window = new GaugeSetupWindow(services.services, graphModel.state, catalogue, bar);
        window->setupForGraph(*gauge);
        QApplication::processEvents();
        return *window;
    }

    void sample(const QString& name)
    {
        if (testsupport::samplesFolder().isEmpty() || !window)
            return;
        QApplication::processEvents();
        window->grab().save(QDir(testsupport::samplesFolder()).filePath(name));
    }

    IndexSupport::UnitRef boiler, attic, cellar;
    MenuBar1 bar;
    QPointer<GaugeSetupWindow> window;
    testsupport::FakeServices services;
    testsupport::ScriptedPrompts& prompts = services.prompts;
};

TEST_F(GaugeListsWindowTest, BindingFillsBothListsAndTheButtonsReachThem)
{
    addSeries(boiler)->SetColor(0xE04040);
    const SavedQueryRef second = addSeries(attic);
    second->SetColor(0x4060E0);
    second->setPointer(2);
    second->setTransparency(60);
    second->setDrawOutline(true);
    const SavedQueryRef third = addSeries(cellar);
    third->SetColor(0x40B040);
    third->SetDisplayName(QStringLiteral("Flow <value>"));
    ui::AppendTemperatureZones(*gauge->MyXML, ui::TemperatureScale::Celsius);
    addZone()->SetStringValue(GraphSettingsKeys::kZoneLabel, QStringLiteral("alarm"));

    GaugeSetupWindow& w = open();
    ASSERT_EQ(w.unitListbox()->rowCount(), 3);
    EXPECT_EQ(w.unitListbox()->cell(1, 2), QStringLiteral("Fancy Arrow"));
    EXPECT_EQ(w.selectedUnits, (std::vector<IndexSupport::UnitRef>{boiler, attic, cellar}));
    ASSERT_EQ(w.ZoneListbox()->rowCount(), 12);
    EXPECT_EQ(w.ZoneListbox()->cell(11, 4), QStringLiteral("alarm"));
    sample(QStringLiteral("gauge_editor_series_list.png"));
    w.TabPanel1()->setCurrentIndex(1);
    w.ZoneListbox()->selectRows({1, 3});
    sample(QStringLiteral("gauge_editor_zone_list.png"));

    // "-" under the zone list takes the two selected zones.
    ASSERT_TRUE(w.RemoveZoneButton()->isEnabled());
    forgetRedraws();
    w.RemoveZoneButton()->click();
    EXPECT_EQ(gauge->MyXML->GetContainerCount(GraphSettingsKeys::kZoneNode), 10);
    EXPECT_TRUE(redrawAsked());
    // The special "+" offers the presets through the prompts.
    prompts.answerPopUp(0);  // "add zones for F temperature"
    QTest::mousePress(w.AddSpecialButton(), Qt::LeftButton);
    QTest::mouseRelease(w.AddSpecialButton(), Qt::LeftButton);
    EXPECT_EQ(w.ZoneListbox()->rowCount(), 21);
    // "+" on the units page: its menu was made when the window made its
    // controls, before the gauge was bound, so it still offers every unit.
    w.TabPanel1()->setCurrentIndex(0);
    prompts.answerPopUp(std::nullopt);
    QTest::mousePress(w.AddUnitbutton(), Qt::LeftButton);
    QTest::mouseRelease(w.AddUnitbutton(), Qt::LeftButton);
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().rows, (QStringList{"Attic", "Boiler", "Cellar flow temperature"}));
}

TEST_F(GaugeListsWindowTest, SelectingARowLoadsItsPointerAndASliderWritesItsOwnSeries)
{
    addSeries(boiler);
    const SavedQueryRef second = addSeries(boiler);
    GaugeSetupWindow& w = open();
    forgetRedraws();
    w.unitListbox()->setListIndex(1);
    EXPECT_TRUE(w.StartSlider()->isEnabled());
    EXPECT_TRUE(w.ResetPointerLInkLabel()->isEnabled());
    EXPECT_EQ(w.StartSlider()->value(), 90);
    EXPECT_EQ(w.EndSlider()->value(), 150);
    EXPECT_EQ(w.WidthSlider()->value(), 50);
    // Loading the sliders is no edit.
    for (const SavedQueryRef& series : gauge->MyQueries)
        for (const QString& key :
             {SavedQueryKeys::kStartOffset, SavedQueryKeys::kEndOffset, SavedQueryKeys::kWidthRatio})
            EXPECT_FALSE(series->MyXML->ObjectExists(key)) << key.toStdString();
    EXPECT_FALSE(redrawAsked());
    // A slider the user moves writes the second row's own series, not the
    // first series of the unit.
    w.StartSlider()->setValue(100);
    EXPECT_DOUBLE_EQ(second->MyXML->GetDoubleValue(SavedQueryKeys::kStartOffset), 0);
    EXPECT_FALSE(gauge->MyQueries[0]->MyXML->ObjectExists(SavedQueryKeys::kStartOffset));
    EXPECT_TRUE(redrawAsked());
    // Return opens the remembered column's editor; Backspace with the row
    // selected removes that row's series.
    QTest::keyClick(w.unitListbox(), Qt::Key_Escape);
    w.unitListbox()->setFocus();
    QTest::keyClick(w.unitListbox(), Qt::Key_Backspace);
    ASSERT_EQ(gauge->MyQueries.size(), 1u);
    EXPECT_NE(gauge->MyQueries[0], second);
}

}  // namespace
