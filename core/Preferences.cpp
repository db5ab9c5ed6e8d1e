#include "core/Preferences.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"

#include <utility>

namespace Globals {

namespace {

// A failed save: told at the first failure of a run of them, and tried again
// until one succeeds.
void noteFailedSave(const ProgramState& state, const QString& failure)
{
    ProgramState::PreferencesSaving& saving = state.preferencesSaving;
    if (!std::exchange(saving.failed, true))
        WriteLog(QStringLiteral("the preferences could not be saved: ") + failure +
                     QStringLiteral("; they are saved again when they change, every minute while saving fails, and "
                                    "at quit"),
                 kError);
    if (saving.ended || saving.retry.IsArmed())
        return;
    saving.retry.Start(saving.retryMs, MainTimer::Mode::Periodic, [&state] {
        try {
            SavePreferences(state);
        } catch (const std::exception&) {
            // Told at the first failure; tried again at the next tick.
        }
    });
}

}  // namespace

void SavePreferences(const ProgramState& state)
{
    if (!state.PrefRoot)
        throw NilObjectException("SavePreferences: there is no preferences document");
    if (state.preferencesSavesBlocked) {
        WriteLog(QStringLiteral("preferences not saved: the unreadable preferences file could not be kept aside"),
                 kError);
        return;
    }
    ProgramState::PreferencesSaving& saving = state.preferencesSaving;
    bool saved = false;
    try {
        saved = state.PrefRoot->SaveToFile(state.PrefFolder);
    } catch (const std::exception& error) {
        noteFailedSave(state, QString::fromUtf8(error.what()));
        throw;
    }
    if (!saved) {
        // The file keeps its previous bytes; the save logged why.
        noteFailedSave(state, QStringLiteral("the new file could not take the place of the old one"));
        return;
    }
    saving.retry.Stop();
    if (std::exchange(saving.failed, false))
        WriteLog(QStringLiteral("the preferences were saved"), kOrdinary);
}

bool PreferencesSaveFailed(const ProgramState& state)
{
    return state.preferencesSaving.failed;
}

void EndPreferencesSaveRetries(const ProgramState& state)
{
    state.preferencesSaving.ended = true;
    state.preferencesSaving.retry.Stop();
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
    SavePreferences(state);
}

}  // namespace Globals
