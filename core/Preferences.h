#pragma once
// Saving the preferences document of the program's state to its file.

#include "core/ProgramState.h"

namespace Globals {

// Writes the state's PrefRoot to its PrefFolder (safe replacement). Raises
// NilObjectException when there is no preferences document; file errors
// pass to the caller. Nothing is written (an error is logged) while
// preferencesSavesBlocked is set.
//
// A save that fails, whoever asked for it, is logged once ("the preferences
// could not be saved: ...") and tried again on the main thread every
// preferencesSaving.retryMs until a save succeeds ("the preferences were
// saved"); every later save writes the whole document, so the next change
// is a retry too.
void SavePreferences(const ProgramState& state);
// Whether the last save of the preferences failed (and is being retried).
bool PreferencesSaveFailed(const ProgramState& state);
// Shut-down's final save has been made: the retry stops, and a save that
// fails after it is not tried again.
void EndPreferencesSaveRetries(const ProgramState& state);
// Sets the state's gColorXML to the "colors" container of its PrefRoot,
// creating it with the six default series colours (and saving the
// preferences) when missing.
void MakeColors(ProgramState& state);

}  // namespace Globals
