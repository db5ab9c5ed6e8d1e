#include "core/ProgramState.h"

namespace Globals {

bool preferencesSavesBlocked = false;
FolderItem gDatabaseFolder;
QStringList fontList;
std::optional<FileType> cDataFile;
std::optional<FileType> cIndexFile;
int LastReapDay = 0;
bool gDebugBlockMainThread = false;
bool useBinaryIndexSearch = true;
bool soDisableGraphSaves = false;

}  // namespace Globals
