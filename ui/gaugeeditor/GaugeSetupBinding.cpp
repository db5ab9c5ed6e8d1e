// Binding the gauge editor to a gauge: opening an existing one, creating a
// new one, and the preview request every change handler ends with.

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "core/CXML.h"
#include "core/CXMLErrors.h"
#include "core/Preferences.h"
#include "core/TimeHelpers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "platform/Baton.h"
#include "platform/Services.h"
#include "ui/common/ControlTable.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/Prompts.h"
#include "ui/gaugeeditor/AdvancedBarGraphControls.h"
#include "ui/menus/GlobalsWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace GraphSettingsKeys;

namespace {

// setupForGraph looks the stored settings up by these exact spellings; a changed one would miss
// the value in a saved gauge and show the default instead.
const QString kScaleStart = QStringLiteral("scaleStart");
const QString kScaleEnd = QStringLiteral("scaleEnd");
const QString kTickInterval = QStringLiteral("tickInterval");
const QString kGlass = QStringLiteral("glass");
const QString kSmoothZone = QStringLiteral("SmoothZone");

}  // namespace

void GaugeSetupWindow::setupForGraph(cGraph& graph)
{
    // shared_from_this needs a gauge that a shared_ptr already owns, and throws otherwise. The
    // binding comes first because the series and zone lists reach the gauge through myGraph, not
    // through this method's argument.
    myGraph = graph.shared_from_this();
    if (!graph.MyXML)
        throw NilObjectException("gauge \"" + graph.Name.toStdString() + "\" has no settings document");
    setWindowTitle(QStringLiteral("Edit Gauge: ") + graph.Name);
    // Filling the controls below raises their change signals. With settingUp raised,
    // nameField_TextChange returns at once instead of writing the title back and redrawing.
    ui::SettingUpGuard guard(settingUp);
    const CXML& settings = *graph.MyXML;

    // The type row relabels the type's controls; a row the popup already
    // shows raises no change, so the labels are given here too.
    const int row = GaugeTypeRow(settings.GetStringValue(kGaugeType, kDefaultGaugeType));
    // A negative row leaves the popup and the type's labels as they are.
    if (row >= 0) {
        if (GaugeTypePopup()->currentIndex() == row)
            GaugeTypePopup_Change();
        else
            GaugeTypePopup()->setCurrentIndex(row);
    }

    // Each second argument is what the control shows when the setting is absent: a gauge with no
    // scale or tick settings opens as 0 to 100 with an interval of 10, and one with no title shows
    // its Name.
    nameField()->setText(settings.GetStringValue(kTitle, graph.Name));
    ScaleStartField()->setText(settings.GetStringValue(kScaleStart, QStringLiteral("0")));
    ScaleEndField()->setText(settings.GetStringValue(kScaleEnd, QStringLiteral("100")));
    TickIntervalField()->setText(settings.GetStringValue(kTickInterval, QStringLiteral("10")));
    DrawLegendChecbox()->setChecked(settings.getBooleanValue(kDrawLegend, true));
    DrawRaisedCheckbox()->setChecked(settings.getBooleanValue(kGlass, true));
    DrawSmoothCheckbox()->setChecked(settings.getBooleanValue(kSmoothZone, false));

    // The separator is no font: an empty stored name leaves "Default".
    FontPopup()->setCurrentIndex(
        settings.ObjectExists(kFont) ? ui::FontPopupRow(*FontPopup(), settings.GetStringValue(kFont)) : 0);

    buildSelectedUnitDisplay(*myGraph);
    BuildZoneList();
    graph.myEditGaugeWindow = this;
    // Draws the gauge explicitly, since loading the title requested no preview while settingUp was
    // raised.
    graph.BuildGraph();
}

void GaugeSetupWindow::SetupForNew(GraphingModule& graphs)
{
    Show();
    const std::optional<QString> name = mServices.prompts.askName(this, std::nullopt);
    // Tests for an answer, not for text: only a missing answer closes the window, before any gauge
    // exists, while an empty string would go on as the name.
    if (!name) {
        close();
        return;
    }
    ui::SettingUpGuard guard(settingUp);
    setWindowTitle(QStringLiteral("New Gauge: ") + *name);

    auto graph = std::make_shared<cGraph>(graphs);
    myGraph = graph;
    auto settings = std::make_shared<CXML>();
    graph->MyXML = settings;
    settings->Name = kGraphNode;
    settings->SetStringValue(kGraphType, kGaugeKind);
    settings->SetStringValue(kTitle, *name);
    graph->graphType = kGaugeKind;
    // The id is set before RegisterByID, which is handed nothing but the gauge, and the same value
    // goes into the settings.
    graph->UniqueID = Globals::uniqueMicroseconds();
    settings->SetDoubleValue(kUniqueID, graph->UniqueID);
    graphs.RegisterByID(graph);
    graph->SetName(*name);
    // After SetName, so that the title "New Gauge: ..." stays.
    graph->myEditGaugeWindow = this;
    // The title is already in the settings, and the raised settingUp keeps this from storing it
    // again and drawing.
    nameField()->setText(*name);
    settings->SetStringValue(kImageFormat, kDefaultImageFormat);
    FontPopup()->setCurrentIndex(0);
    // Inserted once kind, title, id and image format are filled in, and ahead of SaveEditorChange,
    // so that the new gauge is in place when the save is requested.
    graphs.gGraphXML->InsertContainer(settings);
    Globals::SortGraphMenu(mBar);
    ui::SaveEditorChange(mState);
}

// Both lists call this too, through their updateDisplay hooks, so it needs a bound gauge and
// throws without one.
void GaugeSetupWindow::UpdateDisplay()
{
    if (!myGraph)
        throw NilObjectException("the gauge editor has no gauge to draw");
    myGraph->BuildGraph();
}

void GaugeSetupWindow::nameField_TextChange()
{
    if (settingUp)
        return;
    requireGauge();
    // Changes the stored title alone; the gauge's Name stays as it was.
    myGraph->MyXML->SetStringValue(kTitle, nameField()->text());
    UpdateDisplay();
}
