#pragma once
// Program-wide shared state, the program-wide log, the exception logger, the
// small date and number helpers, and saving the preferences.
//
// The properties are plain variables: threads are cooperative (one baton),
// so a value read and written between two yields is seen whole. Start-up
// (core/App.h) fills most of them. State whose type belongs to a later
// subsystem (the shared windows, the redraw, reap and verify threads, the
// timers, the redraw work sets) is kept by that subsystem, next to its type.
//
// Logging: every subsystem reports through WriteLog. Lines made on a worker
// thread are handed to the main thread in order; on the main thread each
// line goes to the remote log (the host link, once it exists and is ready).
// Until then only the text of each line is held in startupLogInfo and
// replayed with "kwBl".

#include "core/CXML.h"
#include "core/FileTypes.h"
#include "platform/DateValue.h"
#include "platform/FolderItem.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace Globals {

// ---- Shared state ----

// The preferences document: every program-wide setting, the container
// "colors" and the container "SavedGraphs". Null until start-up.
extern CXMLRef PrefRoot;
// The file "Preferences" inside the database folder (a file, despite the
// name). Null until start-up.
extern FolderItem PrefFolder;
extern FolderItem gDatabaseFolder;
// The "colors" container of PrefRoot (MakeColors).
extern CXMLRef gColorXML;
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

// ---- The log ----

// Colour codes that travel with each log line.
inline const QString kOrdinary = QStringLiteral("kwBl");
inline const QString kError = QStringLiteral("kwRd");
inline const QString kDataLockError = QStringLiteral("kBRd");

// Whether the caller runs on the main thread (neither a worker nor any
// other thread, such as a library's own).
bool isMainThread();

// Callable from any thread. On a worker thread the line is posted to the main
// thread; lines of one thread keep their order. Exceptions of the remote log
// call reach a caller on the main thread.
void WriteLog(const QString& message, const QString& colourCode);

// Lines held while the host link is not ready (message text only). Bounded:
// a host that never answers must not grow memory without limit, so the
// oldest lines are dropped first. Touched on the main thread only.
extern QStringList startupLogInfo;
constexpr int kStartupLogLimit = 10000;
void holdStartupLogLine(const QString& message);

// The host link's remote log call (QSWriteRemoteLog): it sends the line when
// the link is ready and holds it with holdStartupLogLine otherwise. While
// none is installed the link does not exist, so lines are held here.
using RemoteLogHandler = std::function<void(const QString& message, const QString& colourCode)>;
void setRemoteLogHandler(RemoteLogHandler handler);

// Debug switches of the log; never stored.
extern bool LogTargetCommands;
extern bool DEBUGlogThreadTimes;
extern bool DEBUGDutyCycle;

// Logs a caught exception: its type's full name, a space and `context` with
// "kwRd", then one "kwRd" line per stack entry (the program's own exceptions
// carry the stack of the place that raised them), yielding after each.
// An exception while the stack lines are logged ends the listing quietly.
void describeException(const std::exception& error, const QString& context);
// The same for an exception caught by catch (...).
void describeException(const std::exception_ptr& error, const QString& context);

// ---- Clocks, dates and numbers ----

// The microsecond clock for durations: monotonic, whole microseconds.
double cocoaMicroseconds();
// Whole microseconds from the clock that never repeats, even across runs and
// reboots: the ids of new units, graphs and gauges and temporary names.
double uniqueMicroseconds();

// Midnight at the start of the date's own day.
void dayStart(DateValue& date);
DateValue DoubleToDate(double seconds);
// Moves the date back to the latest 5-minute boundary of its own day
// (10:07:42 -> 10:05:00); a fraction of a second stays.
void MostRecent5Minutes(DateValue& date);
// At most one decimal, '.' as the point, no trailing ".": 12 -> "12",
// 3.14 -> "3.1", -2.06 -> "-2.1", 0.5 -> "0.5", 0.04 -> "0".
QString SpecialDisplayDoubleToString(double value);

// ---- Preferences ----

// Writes PrefRoot to PrefFolder (safe replacement). Raises
// NilObjectException when there is no preferences document; file errors
// pass to the caller.
// Set when an unreadable preferences file could not be kept aside: saving
// would replace it, and with it every saved graph.
extern bool preferencesSavesBlocked;
void SavePreferences();
// Sets gColorXML to the "colors" container of PrefRoot, creating it with the
// six default series colours (and saving the preferences) when missing.
void MakeColors();

}  // namespace Globals
