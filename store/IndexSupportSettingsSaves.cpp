// The settings files of the catalogue's units: saved one at a time after a
// change (the unit window's, a settings file read back from the start-up
// cache), or many with one flush (the units a script made, a database folder
// made again), and those whose save failed tried again until they land.
//
// A failed save (a read-only or full disk) must neither lose the change nor
// flood the host's log: the unit keeps the change in memory and stays
// queued; the first failure of an episode is told in full and the later
// ones, of any unit, are counted; the queue is tried again with the
// catalogue's retry (every minute while something fails) and at quit. A
// retry first tries one file on this thread, so that a disk that still
// refuses costs one file a minute, not a batch of thousands written and
// flushed for nothing.

#include "store/IndexSupport.h"

#include "core/CXML.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Clocks.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Why a save that raised nothing left the file as it was (the exchange or
// the rename of the new file failed).
const QString& settingsFileNotReplaced()
{
    static const QString text = QStringLiteral("the new settings file could not take the old one's place");
    return text;
}

QString settingsSubject(const QString& units)
{
    return QStringLiteral("settings of ") + units;
}

// The units a line names: 'unit "Hall"', "units Hall, Porch", "250 units:
// Hall, Porch, Lamp and 247 more".
QString settingsUnitsText(const UnitsMet& units)
{
    if (units.Count() == 1)
        return QStringLiteral("unit \"") + units.Text() + QLatin1Char('"');
    return (units.Count() > UnitsMet::kUnitsNamed ? QString() : QStringLiteral("units ")) + units.Text();
}

}  // namespace

const RepeatReport::Texts& IndexSupport::settingsSaveFailureTexts()
{
    static const RepeatReport::Texts texts{
        QStringLiteral("settings save failed"), QStringLiteral("settings saves failed"),
        QStringLiteral("the units keep their settings in memory, and their settings files are tried again every "
                       "minute and at quit"),
        QStringLiteral("further failed saves of units' settings, of this unit or any other, are counted in lines at "
                       "waits doubling from a minute to an hour"),
        QStringLiteral("before the settings could be saved")};
    return texts;
}

QString IndexSupport::SaveSettingsFile(cDatabase& unit)
{
    if (!unit.MyXML || !unit.DictionaryFile || unit.DictionaryFile->IsNull())
        return QStringLiteral("the unit has no settings file");
    try {
        return unit.MyXML->SaveToFile(unit.files(), *unit.DictionaryFile) ? QString() : settingsFileNotReplaced();
    } catch (...) {
        return ExceptionInfo::CauseText(std::current_exception());
    }
}

IndexSupport::UnitRef IndexSupport::settingsToSave(const cDatabase& unit) const
{
    if (!gUnitIndexByID || !unit.MyXML || !unit.DictionaryFile || unit.DictionaryFile->IsNull())
        return nullptr;
    UnitRef listed = gUnitIndexByID->value(unit.UniqueID);
    return listed.get() == &unit ? listed : nullptr;
}

bool IndexSupport::SaveUnitSettings(cDatabase& unit, const QString& what)
{
    if (!unit.MyXML || !unit.DictionaryFile || unit.DictionaryFile->IsNull())
        return false;
    const QString why = SaveSettingsFile(unit);
    const UnitRef listed = settingsToSave(unit);
    const auto isThisUnit = [&](const std::weak_ptr<cDatabase>& queued) { return queued.lock() == listed; };
    if (why.isEmpty()) {
        if (listed && std::erase_if(mSettingsUnsaved, isThisUnit) > 0) {
            mSettingsSavedAgain.Meet(listed->name);
            settingsEpisodeMayEnd();
        }
        return true;
    }
    if (!listed) {
        // Deleted, or never one of this catalogue's: nothing would retry it.
        Globals::WriteLog(QStringLiteral("unit \"") + unit.name + QStringLiteral("\": ") + what +
                              QStringLiteral(" was not saved: ") + why,
                          Globals::kError);
        return false;
    }
    if (std::none_of(mSettingsUnsaved.begin(), mSettingsUnsaved.end(), isThisUnit))
        mSettingsUnsaved.push_back(listed);
    tellSettingsNotSaved({listed}, what, why);
    armSaveRetry();
    return false;
}

void IndexSupport::tellSettingsNotSaved(const std::vector<UnitRef>& units, const QString& what, const QString& why)
{
    mSettingsUnsavedWhy = why;
    mSettingsSavesFailing = true;
    UnitsMet these;
    for (const UnitRef& unit : units)
        these.Meet(unit->name);
    const auto line = [&] {
        if (units.size() == 1)
            return QStringLiteral("unit \"") + units.front()->name + QStringLiteral("\": ") + what +
                   QStringLiteral(" was not saved: ") + why +
                   QStringLiteral("; the unit keeps it in memory, and its settings file is tried again every minute "
                                  "and at quit");
        return QStringLiteral("the settings of ") + settingsUnitsText(these) + QStringLiteral(" were not saved: ") +
               why +
               QStringLiteral("; the units keep them in memory, and their settings files are tried again every "
                              "minute and at quit");
    };
    const qint64 now = Clocks::Milliseconds();
    for (const UnitRef& unit : units) {
        // After the first of an episode they are counted: a full disk fails
        // every unit of a home at once.
        const QString told = mSettingsSaveFailures.Happened(unit->name, settingsSubject, line, now);
        if (!told.isEmpty())
            Globals::WriteLog(told, Globals::kError);
    }
}

void IndexSupport::settingsEpisodeMayEnd()
{
    if (!mSettingsUnsaved.empty() || !mSettingsSavesFailing)
        return;
    if (mSettingsSavedAgain.Count() > 0) {
        if (const QString ended = mSettingsSaveFailures.Ended(settingsSubject); !ended.isEmpty())
            Globals::WriteLog(ended, Globals::kOrdinary);
        Globals::WriteLog(QStringLiteral("the settings of ") + settingsUnitsText(mSettingsSavedAgain) +
                              QStringLiteral(" are saved again after saves that failed"),
                          Globals::kOrdinary);
    } else {
        // Every unit that failed went (deleted) before its file could be
        // written: there is nothing to tell of it.
        mSettingsSaveFailures.Reset();
    }
    mSettingsSavesFailing = false;
    mSettingsSavedAgain.Clear();
    mSettingsUnsavedWhy.clear();
    armSaveRetry();
}

void IndexSupport::KeepNameOnDisk(const UnitRef& unit)
{
    if (!unit)
        return;
    mNamesToWrite.push_back(unit);
    // A script that makes thousands of units at once pays one flush for
    // them, not one each.
    if (!mKeptNamesWrite.IsArmed())
        mKeptNamesWrite.Start(int(gKeptNamesDelayMs), MainTimer::Mode::SingleShot, [this] { WriteKeptNames(); });
}

IndexSupport::SettingsNotSaved IndexSupport::saveSettingsTogether(const std::vector<UnitRef>& units)
{
    // Together, with one flush: a script may make many units at once, and a
    // folder made again holds every unit's.
    CXML::SaveBatch batch(files());
    std::vector<UnitRef> added;
    SettingsNotSaved notSaved;
    for (const UnitRef& unit : units) {
        if (!unit || settingsToSave(*unit) != unit)
            continue;
        try {
            batch.Add(*unit->MyXML, *unit->DictionaryFile);
            added.push_back(unit);
        } catch (...) {
            if (notSaved.why.isEmpty())
                notSaved.why = ExceptionInfo::CauseText(std::current_exception());
            notSaved.units.push_back(unit);
        }
    }
    // The disk's work runs on a thread of its own; the others run
    // meanwhile, as at any wait: the batch holds its own copies.
    const CXML::SaveBatch::Outcome outcome = batch.Commit({});
    for (size_t i = 0; i < added.size(); ++i) {
        if (i < outcome.saved.size() && outcome.saved[i])
            continue;
        // A unit deleted meanwhile is not kept for a retry.
        if (settingsToSave(*added[i]) == added[i])
            notSaved.units.push_back(added[i]);
    }
    if (!notSaved.units.empty() && notSaved.why.isEmpty())
        notSaved.why = outcome.error ? ExceptionInfo::CauseText(outcome.error) : settingsFileNotReplaced();
    return notSaved;
}

void IndexSupport::WriteKeptNames()
{
    mKeptNamesWrite.Stop();
    std::vector<UnitRef> units;
    std::unordered_set<const cDatabase*> taken;
    // The failed ones first: a retry tries the first of them on its own.
    const size_t failedBefore = mSettingsUnsaved.size();
    size_t failedTaken = 0;
    size_t seen = 0;
    for (auto* queue : {&mSettingsUnsaved, &mNamesToWrite}) {
        for (const std::weak_ptr<cDatabase>& weak : std::exchange(*queue, {})) {
            const UnitRef unit = weak.lock();
            // A unit deleted meanwhile is not saved.
            if (unit && settingsToSave(*unit) == unit && taken.insert(unit.get()).second) {
                units.push_back(unit);
                failedTaken += seen < failedBefore ? 1 : 0;
            }
            ++seen;
        }
    }
    if (units.empty()) {
        settingsEpisodeMayEnd();
        return;
    }
    size_t next = 0;
    if (failedTaken > 0) {
        if (const QString why = SaveSettingsFile(*units.front()); !why.isEmpty()) {
            mSettingsUnsaved.insert(mSettingsUnsaved.end(), units.begin(), units.end());
            tellSettingsNotSaved({units.front()}, QStringLiteral("its settings"), why);
            armSaveRetry();
            return;
        }
        mSettingsSavedAgain.Meet(units.front()->name);
        next = 1;
    }
    const std::vector<UnitRef> rest(units.begin() + qsizetype(next), units.end());
    const SettingsNotSaved notSaved = rest.empty() ? SettingsNotSaved{} : saveSettingsTogether(rest);
    std::unordered_set<const cDatabase*> failed;
    for (const UnitRef& unit : notSaved.units)
        failed.insert(unit.get());
    for (size_t i = next; i < failedTaken; ++i)
        if (!failed.contains(units[i].get()))
            mSettingsSavedAgain.Meet(units[i]->name);
    if (!notSaved.units.empty()) {
        mSettingsUnsaved.insert(mSettingsUnsaved.end(), notSaved.units.begin(), notSaved.units.end());
        tellSettingsNotSaved(notSaved.units, QStringLiteral("its settings"), notSaved.why);
    }
    settingsEpisodeMayEnd();
    armSaveRetry();
}

void IndexSupport::TellSettingsUnsavedAtQuit()
{
    if (mSettingsUnsaved.empty())
        return;
    UnitsMet unsaved;
    for (const std::weak_ptr<cDatabase>& weak : mSettingsUnsaved)
        if (const UnitRef unit = weak.lock())
            unsaved.Meet(unit->name);
    if (unsaved.Count() == 0)
        return;
    Globals::WriteLog(QStringLiteral("quitting with the settings of ") + settingsUnitsText(unsaved) +
                          QStringLiteral(" not saved (") + mSettingsUnsavedWhy +
                          QStringLiteral("); their files keep the settings last saved in them"),
                      Globals::kError);
}
