#pragma once
// The program's own suite of Apple events, event class "Vemo": scripts
// store values ("AdDt"), ask for a motion report ("MRpt"), a unit's last
// record date ("MRnt"), its most recent records ("Rcnt"), its records
// between two dates as a reply or a text file ("Qury"), a graph's picture
// ("GGDa"), the graph names ("GGLs") and a unit's duty cycle ("Dtcy").
//
// Every event runs on the main thread holding the baton and yields after
// each item of its loops. Failures the suite knows (a unit or graph that
// is not there, the query's dates or file) are log lines ("kwBl") and a
// false result, with the reason for the script in the event
// (AppleEvent::SetNotHandledReason). A parameter that is missing, of the
// wrong kind or outside its event's range is refused by name before any
// work (store/ScriptArguments.h, from the table in ScriptEventTable.h).
// A request the operations refuse as too large (RequestLimitException),
// one of a unit whose records cannot be read now, and a query file that
// cannot be written are refusals too (ScriptArgumentError, naming what is
// wrong), not faults of the program; other errors of the operations it
// calls are not caught and pass to the caller (the script's client gets a
// failure answer). No reply ever carries an error text.
//
// What a script may ask for is bounded before anything large is made: a
// reply of records holds at most kMaxReplyRecords records, and a picture
// side at most kMaxPictureSide pixels; beyond that the event is refused
// and nothing is replied.

#include "platform/DateValue.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class App;
class AppScripts;
class AppleEvent;
class AppleEventServer;
class FileLayer;
class IndexSupport;
class cDatabase;

namespace AppleScriptSupport {

// Records one reply list may carry (about half a year of one-minute
// records): each pair of date and double takes about 40 bytes on the
// socket and several times that in memory while the reply is built. A
// longer range is written to a file with "SavF".
constexpr qint64 kMaxReplyRecords = 250'000;
// Bytes one record takes in a reply on the script's socket: a list of two
// items (9), a date (17) and a double (17).
constexpr qint64 kReplyBytesPerRecord = 43;
// Largest width or height a script may ask a graph picture to be scaled to.
constexpr qint64 kMaxPictureSide = 8192;

// Handles one event of the suite by its id (letter case ignored); the
// caller has matched the class. An unknown id: false, nothing else.
bool HandleDatabaseSuiteEvent(IndexSupport& catalogue, const QString& eventClass, const QString& eventID,
                              AppleEvent& event);

// "Rcnt" for one unit: the "----" most recent records as a record list.
bool AEMostRecent(cDatabase& unit, AppleEvent& event);
// "Qury" for one unit: the records from "Strt" to "EndD", as a record list,
// or written to the text file "SavF" (replaced through `files`) with the
// last line index as the reply. Missing dates and a "SavF" that names no
// file in a folder that exists answer false, before any record is read.
bool AERunQuery(cDatabase& unit, AppleEvent& event, FileLayer& files);

// The event's parameter as a date; none when missing or not a date.
std::optional<DateValue> GetDate(const AppleEvent& event, const QString& keyword);
// The date as the reply's direct object ("ldt "); raises for none.
void SetDateReply(AppleEvent& event, const std::optional<DateValue>& date);

// Stores one value for the unit of that name at `date` (now when none),
// creating the unit, with "creating new entry for <name>" logged, when
// there is none. A unit whose files cannot be made stores nothing, as a
// failing append does (the catalogue tells it once per kind, then counts);
// other errors of the look-up and the creation pass to the caller.
void AddDatapoint(IndexSupport& catalogue, const QString& name, double value, const std::optional<DateValue>& date);

// One line of the query text file, without its line end: short date, a
// space, long time, a comma and the value with at most ten decimals.
QString QueryTextLine(const DateValue& date, double value);

// The scripting part, for the App that the composition root makes: its
// Apple-event entry passes events of the class to the suite.
std::unique_ptr<AppScripts> Install(IndexSupport& catalogue);
// Starts the script socket in the user's runtime folder, delivering each
// event to the application's Apple-event entry. Null, with the reason
// logged, when it cannot listen. Call on the main thread once the
// application object exists; the server stops when destroyed.
std::unique_ptr<AppleEventServer> StartScriptAccess(App& app, const QString& socketPath = QString());

}  // namespace AppleScriptSupport
