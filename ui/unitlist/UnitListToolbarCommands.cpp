// The unit list's commands for the selected units: the toolbar's menus
// and the Database menu's four setting items share one loop.
//
// Each selected unit (still in the catalogue) gets the setting written
// into its settings document, whatever it held before. The documents are
// saved together when the run ends (CXML::SaveBatch: one flush to disk for
// all, where one after the other took seconds for a few thousand units and
// kept the program from answering meanwhile); each file is its old document
// or its new one after a crash. A unit deleted meanwhile by the work served
// between two units is not saved, nor a new unit that took its id. An open
// detail window hears of its unit's change through
// UnitEvents::settingsChanged and shows the new value under its own
// setting-up guard, so it neither logs nor saves a second time. An
// error (a settings file that cannot be written) ends the command at that
// unit: the earlier units keep their change, saved, the later ones are not
// touched and the list is not rebuilt.

#include "core/CXML.h"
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

}  // namespace

bool UnitListWindow::changeSelectedSettings(const std::function<void(CXML& settings)>& change)
{
    // The ids first: the window system's events served between two units
    // may change the list's rows.
    std::vector<double> ids;
    for (const int row : mList->selectedRows())
        ids.push_back(mList->cellTag(row, 0).toDouble());
    CXML::SaveBatch batch(mCatalogue.files());
    // The units whose documents wait in the batch, with the file each
    // waits for. The work served between two units may delete one of them,
    // and make another under its id, whose file the batch must not take.
    std::vector<std::pair<IndexSupport::UnitRef, FolderItem>> waiting;
    const auto commit = [&] {
        for (size_t i = waiting.size(); i-- > 0;) {
            const auto& [unit, file] = waiting[i];
            if (mCatalogue.GetDatabaseByID(unit->UniqueID) != unit || !unit->DictionaryFile ||
                !(*unit->DictionaryFile == file))
                batch.Drop(i);
        }
        batch.Commit();
    };
    bool completed = true;
    try {
        for (size_t i = 0; i < ids.size(); ++i) {
            // A quit asked meanwhile ends the run between two units; the
            // units not reached keep their settings.
            if (cApplication::QuitAskedBetweenUnits()) {
                Globals::WriteLog(QStringLiteral("unit list: changing the selected units stopped for the quit after ") +
                                      QString::number(i) + QStringLiteral(" of ") + QString::number(ids.size()),
                                  Globals::kOrdinary);
                completed = false;
                break;
            }
            const IndexSupport::UnitRef unit = mCatalogue.GetDatabaseByID(ids[i]);
            if (!unit)
                continue;
            if (!unit->MyXML || !unit->DictionaryFile)
                throw RuntimeException("unit list: unit " + unit->name.toStdString() +
                                       " has no settings document to save");
            change(*unit->MyXML);
            batch.Add(*unit->MyXML, *unit->DictionaryFile);
            waiting.emplace_back(unit, *unit->DictionaryFile);
            if (UnitEvents* listeners = unit->events())
                listeners->RaiseSettingsChanged(unit->UniqueID);
            YieldToNextThread();
        }
    } catch (...) {
        // What was written before the error is saved; the error goes on.
        try {
            commit();
        } catch (...) {}
        throw;
    }
    commit();
    return completed;
}

void UnitListWindow::setForSelection(const QString& key, bool value)
{
    const bool completed = changeSelectedSettings([&](CXML& settings) { settings.SetBooleanValue(key, value); });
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
    changeSelectedSettings([&](CXML& settings) { settings.SetIntegervalue(kReapDays, days); });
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
