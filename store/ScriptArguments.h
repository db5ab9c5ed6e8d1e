#pragma once
// Checks a request against its event's row of the suite's table
// (store/ScriptEventTable.h) before any work starts, so a parameter that
// is missing, cannot be read as its kind, or lies outside the values its
// event answers is told to the script by name (ScriptArgumentError)
// instead of becoming 0, an empty name, or an error from deep inside the
// work.
//
// A parameter its row leaves to the event (the query's dates and file) is
// not checked here: the event answers "not handled" for it, with Problem's
// text as the reason.

#include <QLatin1StringView>
#include <QString>

class AppleEvent;

namespace ScriptArguments {

// Raises ScriptArgumentError for the first parameter of the event's row
// that is missing (when needed), of the wrong kind or out of its range.
// An id of no row passes.
void Check(const QString& eventID, const AppleEvent& event);

// What is wrong with one parameter of the event's row, as the end of a
// sentence that starts with its name ("the end date (\"EndD\") is
// missing"); empty when nothing is, or when the row has no such keyword.
QString Problem(const QString& eventID, QLatin1StringView keyword, const AppleEvent& event);

// The refusal of a value that cannot be read as what it stands for; `why`
// ends the sentence ("is a list, not a number").
[[noreturn]] void RefuseValue(QLatin1StringView eventID, const QString& what, const QString& why);

// The refusal of a request the suite cannot answer as asked (a reply
// beyond its bounds, a unit whose records cannot be read now): the
// event's id, then `why`.
[[noreturn]] void Refuse(QLatin1StringView eventID, const QString& why);

}  // namespace ScriptArguments
