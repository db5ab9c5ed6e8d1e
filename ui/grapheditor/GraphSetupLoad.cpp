// Binding the editor to a graph: an existing one (every control filled from
// its settings document) or a new one (asked by name, made and registered).
#include "ui/grapheditor/GraphSetupWindow.h"

#include "core/CXML.h"
#include "core/TimeHelpers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "platform/DateValue.h"
#include "platform/Services.h"
#include "ui/common/ControlTable.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/Prompts.h"
#include "ui/menus/GlobalsWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

using namespace GraphSettingsKeys;

namespace {

// The popups' rows for the stored words (compared without letter case).
int rowOf(const QString& value, std::initializer_list<const char*> words)
{
    int row = 0;
    for (const char* word : words) {
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return row;
        ++row;
    }
    return -1;
}

// A value set from code raises no change signal when it equals the one
// shown, yet the handlers' enabling rules must hold after loading: the
// check boxes and popups are set quietly and their handler then runs once,
// which, with SettingUP raised, does no more than its enabling. Text
// fields have no such rules: they are only set.
template <class Control, class Set>
void fillQuietly(Control* control, Set set)
{
    const QSignalBlocker quiet(control);
    set(control);
}

}  // namespace

void GraphSetupWindow::SetupForGraph(cGraph& graph)
{
    m_graph = graph.shared_from_this();
    m_graphs = &graph.graphs();
    ui::SettingUpGuard settingUp(m_settingUp);
    const CXMLRef& xml = graph.MyXML;
    setWindowTitle(kEditTitlePrefix + graph.Name);

    auto text = [](QLineEdit* field, const QString& value) {
        fillQuietly(field, [&](QLineEdit* f) { f->setText(value); });
    };
    auto box = [this](QCheckBox* check, bool value, void (GraphSetupWindow::*handler)()) {
        fillQuietly(check, [&](QCheckBox* c) { c->setChecked(value); });
        (this->*handler)();
    };
    auto popup = [this](QComboBox* menu, int row, void (GraphSetupWindow::*handler)()) {
        if (row >= 0)
            fillQuietly(menu, [&](QComboBox* m) { m->setCurrentIndex(row); });
        (this->*handler)();
    };

    text(NameField(), xml->GetStringValue(GraphSettingsKeys::kTitle));

    // Time frame: a fixed day shows that day, a rolling one today; another
    // report type leaves both controls as they are.
    const std::optional<DateValue> reportDate = graph.GetReportDate();
    const QString reportType = graph.GetReportType();
    if (reportType.compare(kDefaultReportType, Qt::CaseInsensitive) == 0) {
        popup(TimeFramePopup(), reportDate ? 1 : 0, &GraphSetupWindow::TimeFramePopup_Change);
        const QDateTime shown = reportDate ? reportDate->toQDateTime() : QDateTime::currentDateTime();
        fillQuietly(TimeFrameDate(), [&](QDateTimeEdit* d) { d->setDateTime(shown); });
    } else if (reportType.compare(kLastHour, Qt::CaseInsensitive) == 0) {
        popup(TimeFramePopup(), 2, &GraphSetupWindow::TimeFramePopup_Change);
    } else {
        // The popup's change handler still brings the date picker in line
        // with the row it keeps.
        TimeFramePopup_Change();
    }

    text(YAxisUnitsField(), graph.GetSuffix());
    text(YAxisUnitsField1(), graph.GetSecondaySuffix());
    popup(HeightPopup(), rowOf(graph.GetHeight(), {"tall", "short"}), &GraphSetupWindow::HeightPopup_Change);
    popup(WidthPopup(), rowOf(graph.GetWidth(), {"extra", "long", "medium", "compressed"}),
          &GraphSetupWindow::WidthPopup_Change);

    // Image file group.
    box(SaveFileCheckbox(), graph.GetKeepUpdated(), &GraphSetupWindow::SaveFileCheckbox_Action);
    const FolderItem file = graph.GetRawImageFile();
    if (!file.IsNull() && !file.IsFolder() && file.Parent().Exists())
        ImagePathText()->setText(ImagePathLabel(file));
    const bool png =
        xml->GetStringValue(kImageFormat, kDefaultImageFormat).compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    popup(SaveAsPopup(), png ? 0 : 1, &GraphSetupWindow::SaveAsPopup_Change);
    box(AppendDateCheckbox(), graph.GetAppendDate(), &GraphSetupWindow::AppendDateCheckbox_Action);

    // Axis and legend group: the stored texts as they are.
    box(AutoscaleCheckbox(), xml->getBooleanValue(QStringLiteral("Autoscale0"), true),
        &GraphSetupWindow::AutoscaleCheckbox_Action);
    box(AutoscaleSecondaryCheckbox(), xml->getBooleanValue(QStringLiteral("Autoscale1"), true),
        &GraphSetupWindow::AutoscaleSecondaryCheckbox_Action);
    text(YAxisStartField(), xml->GetStringValue(QStringLiteral("YAxisStart0"), QStringLiteral("0")));
    text(YAxisStartField1(), xml->GetStringValue(QStringLiteral("YAxisStart1"), QStringLiteral("0")));
    text(YAxisEndField(), xml->GetStringValue(QStringLiteral("YAxisEnd0"), QStringLiteral("100")));
    text(YAxisEndField1(), xml->GetStringValue(QStringLiteral("YAxisEnd1"), QStringLiteral("100")));
    box(AutosizeBinaryLabelsCheckbox(), xml->getBooleanValue(QStringLiteral("autoBinaryLabelSize"), true),
        &GraphSetupWindow::AutosizeBinaryLabelsCheckbox_Action);
    text(BinaryLabelsWidthField(), xml->GetStringValue(QStringLiteral("binaryLabelSize"), QStringLiteral("75")));
    box(DrawLegendCheckbox(), xml->getBooleanValue(QStringLiteral("drawLegend"), true),
        &GraphSetupWindow::DrawLegendCheckbox_Action);

    BuildSelectedUnitDisplay(graph);

    box(DrawHorizLinesCheckbox(), xml->getBooleanValue(QStringLiteral("DrawHorizLines"), true),
        &GraphSetupWindow::DrawHorizLinesCheckbox_Action);
    box(DrawVertLinesCheckbox(), xml->getBooleanValue(QStringLiteral("DrawVertLines"), true),
        &GraphSetupWindow::DrawVertLinesCheckbox_Action);

    BuildZoneList();

    // Font: the first font row showing the stored name, else "Default"; a
    // name no row shows stays stored, so the graph still draws with it. The
    // separator is no font: an empty name leaves "Default" too.
    int fontRow = 0;
    if (xml->ObjectExists(kFont)) {
        const QString font = xml->GetStringValue(kFont);
        fontRow = ui::FontPopupRow(*FontPopup(), font);
    }
    popup(FontPopup(), FontPopup()->count() > 0 ? fontRow : -1, &GraphSetupWindow::FontPopup_Change);

    BuildAvailableUnitsList();
    UpdateDisplay();
}

bool GraphSetupWindow::SetupForNew(GraphingModule& graphs)
{
    m_graphs = &graphs;
    Show();
    QPointer<GraphSetupWindow> self(this);
    const std::optional<QString> name = mServices.prompts.askName(this, std::nullopt);
    if (!self)
        return false;
    if (!name) {
        close();
        return false;
    }

    ui::SettingUpGuard settingUp(m_settingUp);
    setWindowTitle(kNewTitlePrefix + *name);
    auto graph = std::make_shared<cGraph>(graphs);
    m_graph = graph;
    graph->MyXML = std::make_shared<CXML>();
    graph->MyXML->Name = kGraphNode;
    graph->MyXML->SetStringValue(kGraphType, kDefaultGraphType);
    graph->UniqueID = Globals::uniqueMicroseconds();
    graph->MyXML->SetDoubleValue(kUniqueID, graph->UniqueID);
    graphs.RegisterByID(graph);
    graph->SetName(*name);
    fillQuietly(NameField(), [&](QLineEdit* f) { f->setText(*name); });
    Globals::SortGraphMenu(mBar);
    fillQuietly(SaveAsPopup(), [](QComboBox* p) { p->setCurrentIndex(0); });
    graph->MyXML->SetStringValue(kImageFormat, kDefaultImageFormat);
    fillQuietly(FontPopup(), [](QComboBox* p) { p->setCurrentIndex(p->count() > 0 ? 0 : -1); });
    fillQuietly(TimeFrameDate(), [](QDateTimeEdit* d) { d->setDateTime(QDateTime::currentDateTime()); });
    // The controls' rules for the rows shown (the date picker follows the
    // time frame row).
    TimeFramePopup_Change();
    graphs.gGraphXML->InsertContainer(graph->MyXML);
    graph->MyEditWindow = this;
    // The "+" menu was filled when the window was built, before it knew
    // where the units are: fill it now that it does, as a loaded graph's
    // editor does at the end of loading.
    BuildAvailableUnitsList();
    ui::SaveEditorChange(mState);
    // The preview is drawn at once, as an opened graph's is, rather than
    // staying blank until the next minute's redraw.
    UpdateDisplay();
    return true;
}
