#pragma once
// The database location file: "Vemo Database Location" in the user's
// preferences folder names a database folder that is not the default one.
// Its whole content is the folder's absolute path in the form a shell
// command line takes it, as UTF-8, with no line end: every character that a
// shell treats specially (the space, quotes, the backslash itself, ...) is
// preceded by a backslash. A missing or empty file means the default folder.
//
// Builds before this one wrote the path as it is, unescaped. Such a file is
// still read: a text that is not in the escaped form (a bare space or quote,
// a backslash before an ordinary character) can only be a plain path. A text
// that reads both ways (a plain path whose backslashes each stand before a
// special character) names whichever of the two folders exists, the escaped
// reading first, since that is what every writer now writes.

#include <QString>

#include <functional>
#include <optional>

namespace DatabaseLocationFormat {

inline const QString kFileName = QStringLiteral("Vemo Database Location");
// The mark of a copy of the database under way, in the folder it goes to;
// its content is the source folder's path in this form.
inline const QString kCopyMarkFileName = QStringLiteral(".Vemo copy in progress");

// Whether the form puts a backslash before `c`: every ASCII character other
// than letters, digits and "/._-+,:@%" (control characters included); text
// beyond ASCII is written as it is.
bool NeedsEscape(QChar c);

// The file's text for the folder at `path`.
QString Encode(const QString& path);

// The path `text` gives when read in the escaped form, or nothing when it is
// not in that form (a bare special character, a backslash before an ordinary
// character or at the very end).
std::optional<QString> Decode(const QString& text);

// The folder path the file's text names, in either form. Line breaks that
// an editor may have added at the end are ignored (an escaped one belongs to
// the path). `exists` says whether a path names an existing folder (by
// default, on disk); it settles a text that reads both ways. Empty for an
// empty text.
QString FolderPath(const QString& text, const std::function<bool(const QString&)>& exists = {});

}  // namespace DatabaseLocationFormat
