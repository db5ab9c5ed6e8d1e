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
// preferences) when missing.
void MakeColors(ProgramState& state);

}  // namespace Globals
