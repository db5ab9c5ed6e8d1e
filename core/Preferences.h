#pragma once
// Saving the preferences document of the program's state to its file.

#include "core/ProgramState.h"

namespace Globals {

// Writes the state's PrefRoot to its PrefFolder (safe replacement). Raises
// NilObjectException when there is no preferences document; file errors
// pass to the caller. Nothing is written (an error is logged) while
// preferencesSavesBlocked is set.
void SavePreferences(const ProgramState& state);
// Sets the state's gColorXML to the "colors" container of its PrefRoot,
// creating it with the six default series colours (and saving the
// preferences) when missing. A save that fails there (a full disk, a
// read-only database folder) must not end start-up: it leaves gColorXML
// set, is logged, and is tried again on the main thread every
// preferencesRetry.intervalMs until it succeeds ("the preferences were
// saved"); the failure still passes to the caller, to be told.
void MakeColors(ProgramState& state);
// Whether that save waits for its retry.
bool PreferencesSaveRetrying(const ProgramState& state);
// Ends the retry: shut-down saves the preferences itself, or logs why not.
void StopPreferencesSaveRetry(ProgramState& state);

}  // namespace Globals
