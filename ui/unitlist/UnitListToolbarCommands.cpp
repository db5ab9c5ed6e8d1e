// The unit list's commands for the selected units: the toolbar's menus
// and the Database menu's four setting items share one loop.
//
// Each selected unit (still in the catalogue) gets the setting written
// into its settings document, whatever it held before. The documents are
// saved together when the run ends (CXML::SaveBatch: one flush to disk for
// all, where one after the other took seconds for a few thousand units),
// and the disk's work runs on a thread of its own: the flush of a few
// thousand new files alone takes a second or more on a disk, and the main
// thread goes on answering the scripts and the host meanwhile, with the
// user's input kept out but for the Quit command (cApplication::ServeUntil),
// under the wait cursor. Each unit's setting ends as its file has it: a
// unit whose file was not saved gets its previous value back, so that what
// the windows show, and what the quit keeps of it, is what the disk holds.
// A quit asked before the files take their places calls every unit off at
// once (the quit does not wait for the disk's flush, which ends on its own
// and removes the temporary files); one asked while they take their places
// stops at the next file. A unit
// deleted meanwhile by the work served is not saved, nor a new unit that
// took its id. An open detail window hears of its unit's change through
// UnitEvents::settingsChanged and shows the new value under its own
// setting-up guard, so it neither logs nor saves a second time. A disk that
// refuses the files (one that cannot be written, a flush or an exchange
// that fails) is no fault of the program: the units saved keep their
// change, the others their settings, and one line of the log and a message
// to the person say how many kept theirs and why; the list is rebuilt. A
// unit with no settings document is a fault, and ends the command raised.

#include "core/CXML.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/Prompts.h"
#include "platform/cApplication.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "ui/common/ListBox.h"
#include "ui/unitlist/UnitListWindow.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>

#include <array>
#include <optional>

namespace {

const QString kEnabled = QStringLiteral("Enabled");
const QString kIgnoreOff = QStringLiteral("IgnoreOff");
const QString kReapDays = QStringLiteral("ReapDays");

// A unit whose document the command changed, with the file that waits for
// it and what its setting held before.
struct ChangedUnit {
    IndexSupport::UnitRef unit;
    FolderItem file;
    std::optional<QString> before;
    // What the command set: a value the host or a script set since is
    // newer than both, and stays.
    std::optional<QString> after;
};

// Why the disk refused the files, for the log and the person: the error's
// text without the name of the function that raised it ("CXML::SaveToFile:
// "), which says nothing to either.
QString selectionSaveCause(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("their new settings files could not take the old ones' place");
    return ExceptionInfo::CauseText(error);
}

}  // namespace

bool UnitListWindow::changeSelectedSettings(const QString& key, const std::function<void(CXML& settings)>& change)
{
    // The ids first: the events served between two units may change the
    // list's rows. The catalogue outlives this window, which the events
    // served while the files are written may close.
    std::vector<double> ids;
    for (const int row : mList->selectedRows())
        ids.push_back(mList->cellTag(row, 0).toDouble());
    IndexSupport& catalogue = mCatalogue;
    const QPointer<UnitListWindow> window(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto busy = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    std::optional<cApplication::LongJob> job(std::in_place);

    // Whether the unit is still the catalogue's under its id, with the file
    // its document waits for: the work served may delete it, and make
    // another under its id, whose file is not the command's.
    const auto current = [&catalogue](const ChangedUnit& c) {
        return catalogue.GetDatabaseByID(c.unit->UniqueID) == c.unit && c.unit->MyXML && c.unit->DictionaryFile &&
               *c.unit->DictionaryFile == c.file;
    };
    const auto putBack = [&key](const ChangedUnit& c) {
        const CXML& settings = *c.unit->MyXML;
        const std::optional<QString> now =
            settings.ObjectExists(key) ? std::optional(settings.GetStringValue(key)) : std::nullopt;
        if (now != c.after)
            return;
        if (c.before)
            c.unit->MyXML->SetStringValue(key, *c.before);
        else
            c.unit->MyXML->removeObject(key);
    };
    CXML::SaveBatch batch(catalogue.files());
    std::vector<ChangedUnit> changed;
    std::exception_ptr error;
    bool stoppedBetweenUnits = false;
    try {
        for (size_t i = 0; i < ids.size(); ++i) {
            if (job->QuitAskedBetweenUnits()) {
                stoppedBetweenUnits = true;
                break;
            }
            const IndexSupport::UnitRef unit = catalogue.GetDatabaseByID(ids[i]);
            if (!unit)
                continue;
            if (!unit->MyXML || !unit->DictionaryFile)
                throw RuntimeException("unit list: unit " + unit->name.toStdString() +
                                       " has no settings document to save");
            CXML& settings = *unit->MyXML;
            ChangedUnit c{unit, *unit->DictionaryFile,
                          settings.ObjectExists(key) ? std::optional(settings.GetStringValue(key)) : std::nullopt};
            change(settings);
            c.after = settings.ObjectExists(key) ? std::optional(settings.GetStringValue(key)) : std::nullopt;
            try {
                batch.Add(settings, c.file);
            } catch (...) {
                putBack(c);
                throw;
            }
            changed.push_back(std::move(c));
            if (UnitEvents* listeners = unit->events())
                listeners->RaiseSettingsChanged(unit->UniqueID);
            YieldToNextThread();
        }
    } catch (...) {
        // What was changed before the error is saved; the error goes on.
        error = std::current_exception();
    }
    Prompts* const prompts = mPrompts;

    std::vector<bool> saved(changed.size(), false);
    std::exception_ptr diskError;
    if (!stoppedBetweenUnits && !changed.empty()) {
        SafeReplace::BackgroundBatch::Caller caller;
        caller.wait = [](const std::function<bool()>& finished) { cApplication::ServeUntil(finished); };
        caller.wake = [] { cApplication::WakeServing(); };
        caller.stop = [] { return cApplication::QuitAsked(); };
        caller.keep = [&](size_t index) { return current(changed[index]); };
        CXML::SaveBatch::Outcome outcome = batch.Commit(caller);
        saved = std::move(outcome.saved);
        diskError = outcome.error;
    }
    size_t kept = 0;
    size_t putBackCount = 0;
    for (size_t i = 0; i < changed.size(); ++i) {
        if (saved[i]) {
            ++kept;
        } else if (current(changed[i])) {
            putBack(changed[i]);
            ++putBackCount;
            if (UnitEvents* listeners = changed[i].unit->events())
                listeners->RaiseSettingsChanged(changed[i].unit->UniqueID);
        }
    }
    // Judged before the job's end serves the input typed meanwhile: a quit
    // taken there did not stop the command.
    const bool stoppedForQuit = stoppedBetweenUnits || (cApplication::QuitAsked() && kept < changed.size());
    if (stoppedForQuit)
        Globals::WriteLog(QStringLiteral("unit list: changing the selected units stopped for the quit after ") +
                              QString::number(kept) + QStringLiteral(" of ") + QString::number(ids.size()) +
                              QStringLiteral("; the others keep their settings"),
                          Globals::kOrdinary);
    // Units the quit called off are told by the quit's line; those the disk
    // refused, here.
    const bool refused = diskError || (putBackCount > 0 && !stoppedForQuit);
    QString refusal;
    if (refused) {
        const QString why = selectionSaveCause(diskError);
        const QString keep =
            putBackCount == 1 ? QStringLiteral(" keeps its settings") : QStringLiteral(" keep their settings");
        const QString units = QString::number(putBackCount) + QStringLiteral(" of the ") + QString::number(ids.size()) +
                              QStringLiteral(" selected units") + keep;
        Globals::WriteLog(QStringLiteral("unit list: ") + units + QStringLiteral(": the change could not be saved (") +
                              why + QLatin1Char(')'),
                          Globals::kError);
        refusal = QStringLiteral("The change was not saved: ") + why + QStringLiteral(". ") + units + QLatin1Char('.');
    }
    // Ended before the window is looked at: what it serves may close it.
    job.reset();
    if (error)
        std::rethrow_exception(error);
    // A quit going in is not held up by a message to acknowledge.
    if (refused && prompts && !cApplication::QuitAsked())
        prompts->showMessage(window, refusal);
    return !stoppedForQuit && window;
}

void UnitListWindow::setForSelection(const QString& key, bool value)
{
    // A quit that stopped the run goes in next: a rebuild over every unit
    // would only hold it up.
    if (changeSelectedSettings(key, [&](CXML& settings) { settings.SetBooleanValue(key, value); }))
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
    changeSelectedSettings(kReapDays, [&](CXML& settings) { settings.SetIntegervalue(kReapDays, days); });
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
