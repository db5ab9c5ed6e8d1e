/*
 * Defines three process-wide variables, stored separately from the ProgramState members of the
 * same names.
 */
#include "core/ProgramState.h"

namespace Globals {

FolderItem gDatabaseFolder;
bool gDebugBlockMainThread = false;
bool useBinaryIndexSearch = true;

}  // namespace Globals
