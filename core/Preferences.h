#pragma once
// Saving the preferences document of the program's state to its file.

#include "core/ProgramState.h"
#include "core/RuntimeException.h"

#include <QString>

namespace Globals {

// A save refused because preferencesSavesBlocked is set: until a restart,
// nothing may replace the unreadable preferences file.
class PreferencesSavesBlocked : public RuntimeException {
public:
    PreferencesSavesBlocked();
};

// Writes the state's PrefRoot to its PrefFolder (safe replacement). Raises
// NilObjectException when there is no preferences document; file errors
// pass to the caller. While preferencesSavesBlocked is set nothing is written: the
// first such save of the run logs it, and each raises
// PreferencesSavesBlocked.
void SavePreferences(const ProgramState& state);
// Sets the state's gColorXML to the "colors" container of its PrefRoot,
// creating it with the six default series colours (and saving the
// preferences) when missing. A save that fails there (a full disk, a
// read-only database folder) must not end start-up: it leaves gColorXML
// set, is logged, and is tried again on the main thread every
// preferencesRetry.intervalMs until it succeeds ("the preferences were
// saved"); the failure still passes to the caller, to be told.
void MakeColors(ProgramState& state);
// Saves the preferences after `what` ("the new UniqueID") changed in them.
// A save that fails (a full disk, a read-only database folder: what a home
// meets, not a fault of the program) is told in one line, "<what> could not
// be saved in the preferences: <why>; <meanwhile>, and it is saved with the
// preferences when they change, ...", with no stack, once for each `what`
// until a save succeeds, and tried again as start-up's is. A blocked save is
// not tried again (SavePreferences told it). Whether it was saved; `why`,
// when given, gets the cause of a failure.
bool SaveChangedPreferences(const ProgramState& state, const QString& what, const QString& meanwhile,
                            QString* why = nullptr);
// Whether a save waits for its retry.
bool PreferencesSaveRetrying(const ProgramState& state);
// Ends the retry: shut-down saves the preferences itself, or logs why not.
void StopPreferencesSaveRetry(ProgramState& state);

}  // namespace Globals
