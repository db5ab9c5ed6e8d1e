#pragma once
// The preferences document, its file and saving it.

#include "core/CXML.h"
#include "platform/FolderItem.h"

class ProgramState;

namespace Globals {

// The preferences document: every program-wide setting, the container
// "colors" and the container "SavedGraphs". Null until start-up.
extern CXMLRef PrefRoot;
// The file "Preferences" inside the database folder (a file, despite the
// name). Null until start-up.
extern FolderItem PrefFolder;

// Set when an unreadable preferences file could not be kept aside: saving
// would replace it, and with it every saved graph.
extern bool preferencesSavesBlocked;
// Writes PrefRoot to PrefFolder (safe replacement). Raises
// NilObjectException when there is no preferences document; file errors
// pass to the caller.
void SavePreferences();
// Sets the state's gColorXML to the "colors" container of PrefRoot, creating it with the
// six default series colours (and saving the preferences) when missing.
void MakeColors(ProgramState& state);

}  // namespace Globals
