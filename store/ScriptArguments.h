#pragma once
// What each event of the suite takes: its parameters by keyword, the kind
// each is read as and whether the event needs it. A request is checked
// against its event's row before any work starts, so a parameter that is
// missing or cannot be read as its kind is told to the script by name
// (ScriptArgumentError) instead of becoming 0, an empty name, or an error
// from deep inside the work.
//
// A parameter left out of an event's row is read by the event as it
// always was: the "Qury" dates, whose absence or another kind has a log
// line of its own, and its "SavF".

#include <QLatin1StringView>
#include <QString>

class AppleEvent;

namespace ScriptArguments {

// Raises ScriptArgumentError for the first parameter of the event's row
// that is missing (when needed) or of the wrong kind. An id of no row
// passes.
void Check(const QString& eventID, const AppleEvent& event);

// The refusal of a value that cannot be read as what it stands for; `why`
// ends the sentence ("is a list, not a number").
[[noreturn]] void RefuseValue(QLatin1StringView eventID, const QString& what, const QString& why);

}  // namespace ScriptArguments
