#pragma once
// The range filter sheet's OK: the texts of its maximum and minimum fields
// (read with the user's separators) turned into a range delete. A field
// that gives no number, empty or not a number ("1OO"), would read as 0 and
// remove nearly every record: empty fields alone remove nothing, and
// otherwise such a field is asked about before anything is removed.

#include <QString>

class Prompts;
class cDatabase;

namespace RangeDeleteFields {

// False when nothing was asked of the unit (both fields empty, or the user
// said no to `prompts`' question).
bool DeleteOutOfRange(cDatabase& unit, const QString& maxText, const QString& minText, Prompts& prompts);

}  // namespace RangeDeleteFields
