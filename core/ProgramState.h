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

#include "core/CXML.h"
#include "core/FileTypes.h"
#include "platform/FolderItem.h"
#include "platform/MainThread.h"

#include <QStringList>
#include <optional>

// The program's state: made once by the composition root, before any
// subsystem's part, and handed to what reads it (App, the graph model, the
// reap timer, the windows, the block cache and through it the catalogue and
// its units). A test makes its own.
class ProgramState {
public:
    // The preferences document: every program-wide setting, the container
    // "colors" and the container "SavedGraphs". Null until start-up.
    CXMLRef PrefRoot;
    // The file "Preferences" inside the database folder (a file, despite the
    // name). Null until start-up.
    FolderItem PrefFolder;
    // Set when an unreadable preferences file could not be kept aside: saving
    // would replace it, and with it every saved graph.
    bool preferencesSavesBlocked = false;
    // Whether a save refused for that has been logged: the run's one line.
    mutable bool preferencesSavesBlockedTold = false;
    // The retry of a save of the preferences that failed (start-up's in
    // Globals::MakeColors, or one after a change).
    struct PreferencesRetry {
        // A test shortens it before start-up.
        int intervalMs = 60'000;
        // Stopped by any save of the preferences that succeeds.
        mutable MainTimer timer;
        // What the failed saves of this episode were for ("the new
        // UniqueID"), each told once until a save succeeds.
        mutable QStringList told;
    };
    PreferencesRetry preferencesRetry;
    // Names of the installed fonts, collected at start-up.
    QStringList fontList;
    // File types of the store's files; none until start-up makes them.
    std::optional<FileType> cDataFile;
    std::optional<FileType> cIndexFile;
    // Day of the year (1..366) of the last automatic reap; 0 until start-up.
    int LastReapDay = 0;
    // Set by the start-up options dialog: graphs keep no image file updated.
    bool soDisableGraphSaves = false;
    // The "colors" container of the preferences (Globals::MakeColors): the
    // default colours of a graph's new series. Null until start-up.
    CXMLRef gColorXML;
    // The database folder: every unit's files, the catalogue, the reap index,
    // the start-up cache and the preferences. Set by start-up before the
    // catalogue loads, re-pointed by a relocation; none until then.
    FolderItem gDatabaseFolder;
    // The main thread waits for the disk block cache's semaphore as workers
    // do (preference "blockmain", the Debug menu).
    bool gDebugBlockMainThread = false;
    // Finding a date may search a unit's index nodes by halving.
    bool useBinaryIndexSearch = true;
};
