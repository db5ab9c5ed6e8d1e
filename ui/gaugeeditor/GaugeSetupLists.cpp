// The gauge editor's series and zone lists, their buttons and the list
// operations (change a series' unit, reorder, remove).

#include "ui/gaugeeditor/GaugeSetupWindow.h"

#include "core/CXML.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "store/cDatabase.h"
#include "ui/common/ListBox.h"
#include "ui/common/SeriesListOps.h"
#include "ui/gaugeeditor/cDoubleSlider.h"

#include <QLabel>
#include <QToolButton>

void GaugeSetupWindow::unitListbox_Open()
{
    ListBox* list = unitListbox();
    list->setColumns(9);
    const QStringList headings{QStringLiteral("Unit Name"), QStringLiteral("Display Name"), QStringLiteral("Pointer"),
                               QStringLiteral("Opacity"),   QStringLiteral("Color"),        QStringLiteral("Outline"),
                               QStringLiteral("Start"),     QStringLiteral("End"),          QStringLiteral("Width")};
    for (int column = 0; column < headings.size(); ++column)
        list->setHeading(column, headings[column]);
    list->setColumnWidths(QStringLiteral("*,*,75,50,40,50,44,44,44"));
}

bool GaugeSetupWindow::unitListbox_CellBackgroundPaint(QPainter&, int, int, const QSize&) { return false; }
bool GaugeSetupWindow::unitListbox_CellClick(int, int, int, int) { return false; }

void GaugeSetupWindow::unitListbox_Change()
{
    ListBox* list = unitListbox();
    const int row = list->listIndex();
    if (row < 0) {
        StartSlider()->setEnabled(false);
        EndSlider()->setEnabled(false);
        WidthSlider()->setEnabled(false);
        ResetPointerLInkLabel()->setEnabled(false);
        RemoveUnitButton()->setEnabled(false);
        return;
    }
    RemoveUnitButton()->setEnabled(true);
    ui::SettingUpGuard guard(settingUp);
    const auto load = [&](cDoubleSlider* slider, double minimum, double maximum, int column) {
        slider->setEnabled(true);
        slider->setDoubleMinimum(minimum);
        slider->setDoubleMaximum(maximum);
        slider->setDoubleValue(list->cell(row, column).toDouble());
    };
    load(StartSlider(), -2, 2, 6);
    load(EndSlider(), -2, 2, 7);
    load(WidthSlider(), 0, 4, 8);
    ResetPointerLInkLabel()->setEnabled(true);
}

void GaugeSetupWindow::unitListbox_CellTextChange(int, int) {}
bool GaugeSetupWindow::unitListbox_CellTextPaint(QPainter&, int, int, const QSize&, int, int) { return false; }
void GaugeSetupWindow::unitListbox_CellAction(int, int) {}
bool GaugeSetupWindow::unitListbox_DragReorderRows(int, int) { return false; }
void GaugeSetupWindow::unitListbox_CellLostFocus(int, int) {}
bool GaugeSetupWindow::unitListbox_CellKeyDown(int, int, const QString&) { return false; }
bool GaugeSetupWindow::unitListbox_KeyDown(const QString&) { return false; }
void GaugeSetupWindow::RemoveUnitButton_Action() {}
void GaugeSetupWindow::AddUnitbutton_Open() {}
void GaugeSetupWindow::AddUnitbutton_Action(const QString&) {}
void GaugeSetupWindow::AddZoneButton_Action() {}
void GaugeSetupWindow::RemoveZoneButton_Action() {}

void GaugeSetupWindow::ZoneListbox_Open()
{
    ListBox* list = ZoneListbox();
    list->setColumns(7);
    const QStringList headings{QStringLiteral("Start"), QStringLiteral("End"),         QStringLiteral("Color"),
                               QStringLiteral("Opacity"), QStringLiteral("Label"),     QStringLiteral("Label Color"),
                               QStringLiteral("Draw Above")};
    for (int column = 0; column < headings.size(); ++column)
        list->setHeading(column, headings[column]);
}

bool GaugeSetupWindow::ZoneListbox_CellBackgroundPaint(QPainter&, int, int, const QSize&) { return false; }
bool GaugeSetupWindow::ZoneListbox_CellClick(int, int, int, int) { return false; }
void GaugeSetupWindow::ZoneListbox_CellTextChange(int, int) {}
bool GaugeSetupWindow::ZoneListbox_CellTextPaint(QPainter&, int, int, const QSize&, int, int) { return false; }
void GaugeSetupWindow::ZoneListbox_Change() {}
void GaugeSetupWindow::ZoneListbox_CellAction(int, int) {}
bool GaugeSetupWindow::ZoneListbox_CellKeyDown(int, int, const QString&) { return false; }
void GaugeSetupWindow::ZoneListbox_CellLostFocus(int, int) {}
bool GaugeSetupWindow::ZoneListbox_KeyDown(const QString&) { return false; }
void GaugeSetupWindow::AddSpecialButton_Open() {}
void GaugeSetupWindow::AddSpecialButton_Action(int) {}
void GaugeSetupWindow::SaveReorderTimer_Action() { SaveReorder(); }

void GaugeSetupWindow::AddCTempZones() {}
void GaugeSetupWindow::AddFTempZones() {}
void GaugeSetupWindow::BuildAvailableUnitsList() {}

void GaugeSetupWindow::buildSelectedUnitDisplay(cGraph& graph)
{
    selectedUnits.clear();
    ListBox* list = unitListbox();
    list->deleteAllRows();
    for (const SavedQueryRef& series : graph.MyQueries) {
        const CXML& settings = *series->MyXML;
        const UnitPtr unit = series->MyUnit;
        if (unit)
            selectedUnits.push_back(unit);
        const QString unitName = unit ? unit->name : QStringLiteral("unit not found");
        const int row = list->addRow({unitName, unitName, QString(), QString(), QString(), QString(),
                      settings.GetStringValue(QStringLiteral("startOffset"), QStringLiteral("-0.2")),
                      settings.GetStringValue(QStringLiteral("endOffset"), QStringLiteral("1")),
                      settings.GetStringValue(QStringLiteral("widthRatio"), QStringLiteral("1"))});
        SeriesListOps::BindRow(*list, row, series);
    }
}

void GaugeSetupWindow::BuildZoneList()
{
    ZoneListbox()->deleteAllRows();
}

void GaugeSetupWindow::PopupChangeUnitMenu(const std::shared_ptr<cSavedQuery>&, qint64) {}
void GaugeSetupWindow::removeSelectedUnits() {}
void GaugeSetupWindow::RemoveSelectedZones() {}
void GaugeSetupWindow::SaveReorder() {}
