#include "core/Preferences.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"

#include <utility>

namespace Globals {

namespace {

// A save that failed is tried again until it succeeds. Every later save
// writes the whole document, so the next change saves it too; the retry is
// for a program whose preferences do not change.
void retryUntilSaved(const ProgramState& state)
{
    if (state.preferencesRetry.timer.IsArmed())
        return;
    state.preferencesRetry.timer.Start(state.preferencesRetry.intervalMs, MainTimer::Mode::Periodic, [&state] {
        try {
            SavePreferences(state);
        } catch (const std::exception&) {
            // Told once, when it first failed; tried again at the next tick.
        }
    });
}

// Start-up's save.
void saveUntilSaved(ProgramState& state)
{
    try {
        SavePreferences(state);
    } catch (const PreferencesSavesBlocked&) {
        // Start-up goes on with the colours in memory; a retry could never
        // succeed, and the refusal was told.
    } catch (const std::exception& failure) {
        WriteLog(QStringLiteral("the preferences could not be saved: ") + QString::fromUtf8(failure.what()) +
                     QStringLiteral("; start-up goes on, and they are saved again when they change, every minute "
                                    "while saving fails, and at quit"),
                 kError);
        retryUntilSaved(state);
        throw;
    }
}

}  // namespace

PreferencesSavesBlocked::PreferencesSavesBlocked()
    : RuntimeException("the unreadable preferences file could not be kept aside, and nothing may replace it until "
                       "Vemo is restarted")
{
}

void SavePreferences(const ProgramState& state)
{
    if (!state.PrefRoot)
        throw NilObjectException("SavePreferences: there is no preferences document");
    if (state.preferencesSavesBlocked) {
        // Every save of the run is refused alike: one line says so, not one
        // per change.
        if (!std::exchange(state.preferencesSavesBlockedTold, true))
            WriteLog(QStringLiteral("preferences not saved: the unreadable preferences file could not be kept aside"),
                     kError);
        throw PreferencesSavesBlocked();
    }
    state.PrefRoot->SaveToFile(state.PrefFolder);
    state.preferencesRetry.told.clear();
    // Whichever save works first, the retry's or one after a change, ends
    // the retry.
    if (state.preferencesRetry.timer.IsArmed()) {
        state.preferencesRetry.timer.Stop();
        WriteLog(QStringLiteral("the preferences were saved"), kOrdinary);
    }
}

void MakeColors(ProgramState& state)
{
    if (!state.PrefRoot)
        throw NilObjectException("MakeColors: there is no preferences document");
    state.gColorXML = state.PrefRoot->GetContainer(QStringLiteral("colors"), 1);
    if (state.gColorXML)
        return;

    auto colors = std::make_shared<CXML>();
    colors->Name = QStringLiteral("colors");
    state.PrefRoot->InsertContainer(colors);
    state.gColorXML = colors;
    static const CXML::Color kDefaults[] = {0x3333FF, 0xFF3333, 0x33FF33, 0xFFFF33, 0xFF33FF, 0x33FFFF};
    int key = 1;
    for (CXML::Color colour : kDefaults)
        colors->SetColorValue(QString::number(key++), colour);
    saveUntilSaved(state);
}

bool SaveChangedPreferences(const ProgramState& state, const QString& what, const QString& meanwhile, QString* why)
{
    try {
        SavePreferences(state);
        return true;
    } catch (const PreferencesSavesBlocked& refused) {
        if (why)
            *why = QString::fromUtf8(refused.what());
        return false;
    } catch (const std::exception& failure) {
        if (why)
            *why = QString::fromUtf8(failure.what());
        // A folder that stays read-only fails every change: each kind of
        // change is told once until a save goes through.
        if (!state.preferencesRetry.told.contains(what)) {
            state.preferencesRetry.told.append(what);
            WriteLog(what + QStringLiteral(" could not be saved in the preferences: ") +
                         QString::fromUtf8(failure.what()) + QStringLiteral("; ") + meanwhile +
                         QStringLiteral(", and it is saved with the preferences when they change, every minute "
                                        "while saving fails, and at quit"),
                     kError);
        }
        retryUntilSaved(state);
        return false;
    }
}

bool PreferencesSaveRetrying(const ProgramState& state)
{
    return state.preferencesRetry.timer.IsArmed();
}

void StopPreferencesSaveRetry(ProgramState& state)
{
    state.preferencesRetry.timer.Stop();
}

}  // namespace Globals
