// The unit list's commands for the selected units: the toolbar's menus
// and the Database menu's four setting items share one loop.
//
// Each selected unit (still in the catalogue) gets the setting written
// into its settings document, whatever it held before, and the document
// saved to its settings file at once. An open detail window hears of it
// through UnitEvents::settingsChanged and shows the new value under its
// own setting-up guard, so it neither logs nor saves a second time. An
// error (a settings file that cannot be written) ends the command at that
// unit: the earlier units keep their change, the later ones are not
// touched and the list is not rebuilt.

#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "ui/common/ListBox.h"
#include "ui/unitlist/UnitListWindow.h"

#include <array>

namespace {

const QString kEnabled = QStringLiteral("Enabled");
const QString kIgnoreOff = QStringLiteral("IgnoreOff");
const QString kReapDays = QStringLiteral("ReapDays");

void saveSettings(cDatabase& unit)
{
    if (!unit.MyXML || !unit.DictionaryFile)
        throw RuntimeException("unit list: unit " + unit.name.toStdString() + " has no settings document to save");
    unit.MyXML->SaveToFile(*unit.DictionaryFile);
    if (UnitEvents* listeners = unit.events())
        listeners->RaiseSettingsChanged(unit.UniqueID);
}

}  // namespace

bool UnitListWindow::forEachSelectedUnit(const std::function<void(cDatabase& unit)>& change)
{
    const std::vector<int> rows = mList->selectedRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Each unit's settings file reaches the disk in turn while the event
        // loop waits: a quit asked meanwhile ends the run between two units,
        // and the units not reached keep their settings.
        if (cApplication::QuitAskedBetweenUnits()) {
            Globals::WriteLog(QStringLiteral("unit list: changing the selected units stopped for the quit after ") +
                                  QString::number(i) + QStringLiteral(" of ") + QString::number(rows.size()),
                              Globals::kOrdinary);
            return false;
        }
        if (const IndexSupport::UnitRef unit = mCatalogue.GetDatabaseByID(mList->cellTag(rows[i], 0).toDouble()))
            change(*unit);
        YieldToNextThread();
    }
    return true;
}

void UnitListWindow::setForSelection(const QString& key, bool value)
{
    const bool completed = forEachSelectedUnit([&](cDatabase& unit) {
        if (unit.MyXML)
            unit.MyXML->SetBooleanValue(key, value);
        saveSettings(unit);
    });
    // A quit that stopped the run goes in next: a rebuild over every unit
    // would only hold it up.
    if (completed)
        BuildList();
}

void UnitListWindow::EnableSelection()
{
    setForSelection(kEnabled, true);
}

void UnitListWindow::DisableSelection()
{
    setForSelection(kEnabled, false);
}

void UnitListWindow::IgnoreOffsForSelection()
{
    setForSelection(kIgnoreOff, true);
}

void UnitListWindow::RecordOffsForSelection()
{
    setForSelection(kIgnoreOff, false);
}

void UnitListWindow::SetSelectedReapDays(int days)
{
    // The next reap trims the records; the rows show nothing of it.
    forEachSelectedUnit([&](cDatabase& unit) {
        if (unit.MyXML)
            unit.MyXML->SetIntegervalue(kReapDays, days);
        saveSettings(unit);
    });
}

void UnitListWindow::UnitLIstToolbar1_DropDownMenuAction(const QString& rowText)
{
    struct Command {
        const char* row;
        std::function<void(UnitListWindow&)> run;
    };
    static const std::array<Command, 10> commands{{
        {"Enable Selection", [](UnitListWindow& w) { w.EnableSelection(); }},
        {"Disable Selection", [](UnitListWindow& w) { w.DisableSelection(); }},
        {"30 days", [](UnitListWindow& w) { w.SetSelectedReapDays(30); }},
        {"60 days", [](UnitListWindow& w) { w.SetSelectedReapDays(60); }},
        {"90 days", [](UnitListWindow& w) { w.SetSelectedReapDays(90); }},
        {"6 months", [](UnitListWindow& w) { w.SetSelectedReapDays(186); }},
        {"1 year", [](UnitListWindow& w) { w.SetSelectedReapDays(366); }},
        {"forever", [](UnitListWindow& w) { w.SetSelectedReapDays(-1); }},
        {"Ignore Offs", [](UnitListWindow& w) { w.IgnoreOffsForSelection(); }},
        {"Record Offs", [](UnitListWindow& w) { w.RecordOffsForSelection(); }},
    }};
    for (const Command& command : commands) {
        if (rowText.compare(QLatin1String(command.row), Qt::CaseInsensitive) == 0) {
            command.run(*this);
            return;
        }
    }
}
