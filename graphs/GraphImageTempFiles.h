#pragma once
// The temporary files of an image save ("tempgraph_", the clock's digits,
// ".png" or ".jpeg", beside the picture they replace) and their removal at
// start-up, when a kill between writing one and swapping it in left it.

#include "platform/FolderItem.h"

#include <QList>
#include <QString>

namespace GraphImageTempFiles {

// Whether `fileName` is a name an image save gives its temporary file.
bool IsTempName(const QString& fileName);

// Removes such files from `folders` (each once), logging each. Only names
// of that exact shape are touched: the rest of a folder is the user's.
void RemoveLeftovers(const QList<FolderItem>& folders);

}  // namespace GraphImageTempFiles
