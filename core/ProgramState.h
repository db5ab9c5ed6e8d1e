#pragma once
// Program-wide state that start-up fills and every subsystem reads: the
// database folder, the installed fonts, the store's file types, the reap day
// and the debug switches of the store.
//
// The properties are plain variables: threads are cooperative (one baton),
// so a value read and written between two yields is seen whole. State whose
// type belongs to a later subsystem (the shared windows, the redraw, reap and
// verify threads, the timers, the redraw work sets) is kept by that
// subsystem, next to its type.

#include "core/FileTypes.h"
#include "platform/FolderItem.h"

#include <QStringList>
#include <optional>

namespace Globals {

extern FolderItem gDatabaseFolder;
// Names of the installed fonts, collected at start-up.
extern QStringList fontList;
// File types of the store's files; none until start-up makes them.
extern std::optional<FileType> cDataFile;
extern std::optional<FileType> cIndexFile;
// Day of the year (1..366) of the last automatic reap; 0 until start-up.
extern int LastReapDay;
// The main thread waits for the disk block cache's semaphore as workers do
// (preference "blockmain").
extern bool gDebugBlockMainThread;
// Finding a date may search a unit's index nodes by halving.
extern bool useBinaryIndexSearch;
// Set by the start-up options dialog: graphs keep no image file updated.
extern bool soDisableGraphSaves;

}  // namespace Globals
