#pragma once
// Making another folder the database folder: a move when the new folder's
// parent lies on the current database's volume, else a copy of every unit's
// files followed by a switch to the copy.
//
// The relocation carries every year of a user's history, so it is built
// around one commit point: the location file, replaced whole. Until it names
// the new folder, every failure is undone and the old database stays in use
// and whole; once it does, the new folder already holds a complete database
// (unit files, preferences, catalogue, reap index), so a start after a crash
// at any step finds a whole database either way. The old folder is never
// deleted: after a copy it is kept under a dated name.

#include "core/DatabaseLocationFormat.h"
#include "platform/FolderItem.h"
#include "store/maintenance/CopyStatus.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class FileLayer;
class IndexSupport;
class metadata;

namespace DatabaseRelocation {

// The file in the user's preferences folder that names a database folder
// that is not the default one (its form: DatabaseLocationFormat).
inline const QString kLocationFileName = DatabaseLocationFormat::kFileName;
inline const QString kMetaDataFolderName = QStringLiteral("metadata units");
// Free space a copy leaves on the new volume beyond the database itself.
inline constexpr quint64 kSpareBytes = 1'000'000'000ULL;

inline const QString kMoveFailedBefore = QStringLiteral("There was an error moving the database file: ");
inline const QString kMoveFailedAfter = QStringLiteral(" Please quit Pelorin and move the database folder manually.");
inline const QString kMoved = QStringLiteral("The database was moved successfully.");
inline const QString kNoSpace =
    QStringLiteral("there is not enough space on the selected volume to move the database.");
inline const QString kCopyFailed =
    QStringLiteral("there was an error copying the data, check the Quenstar log for more info, no changes were made");
inline const QString kCopied =
    QStringLiteral("your database was sucessfully moved to the new volume. The old database was not deleted.");
inline const QString kHoldsOtherDatabase = QStringLiteral(
    "The chosen folder already holds another Vemo database. Choose an empty folder; no changes were made.");
inline const QString kInsideDatabase =
    QStringLiteral("The chosen folder is the database folder or lies inside it; no changes were made.");
inline const QString kUnfinishedCopyNotRemoved =
    QStringLiteral("The chosen folder holds an unfinished copy of this database that could not be removed completely. "
                   "Remove what is left or choose another folder; the database was not moved.");
inline const QString kCannotWrite =
    QStringLiteral("The chosen folder cannot be written. Choose a folder you can write to; no changes were made.");
inline const QString kLocationNotWritten =
    QStringLiteral("The new database location could not be recorded; the database was left where it was and no changes "
                   "were made.");

// A copy to another volume marks the new folder as its own while it runs:
// the mark (DatabaseLocationFormat::kCopyMarkFileName), whose whole content
// is the current database folder's path in the location file's form,
// reaches the disk before the first unit's files, and its removal reaches
// the disk before the location file names the new folder; it also goes when
// the copy is undone. A folder that still holds it with the current database
// folder's path is this database's unfinished copy, left by a program that
// was killed while copying; a relocation there removes what the copy wrote
// (and refuses when the folder holds a database's files that such a copy
// does not write) and copies again. Start-up removes one found in the
// database folder in use (IndexSupport::RemoveLeftoverTempFiles).

// The copy's progress sheet as the relocation drives it.
class CopySheet : public CopyStatus {
public:
    virtual void setTotalText(const QString& text) = 0;
    virtual void setStatus(const QString& text) = 0;
    // -1 gives a bar that shows activity without a figure.
    virtual void setMaximum(qint64 maximum) = 0;
    virtual void setValue(qint64 value) = 0;
    virtual void close() = 0;
};

// What the relocation asks of the window that runs it.
class Ui {
public:
    virtual ~Ui() = default;
    // A modal message; returns when the user has dismissed it.
    virtual void showMessage(const QString& text) = 0;
    // A new progress sheet, shown.
    virtual std::unique_ptr<CopySheet> openCopySheet() = 0;
    // The application's record of a custom database path and the window's
    // path label, after a switch to a copy: the text the location file now
    // holds.
    virtual void setLocationPath(const QString& locationText) = 0;
};

// "Vemo Database Location" in the user's preferences folder.
FolderItem LocationFile();
// Replaces the location file by one naming the folder at `path` (safe
// replacement through `files`); false, logged, when it could not be written.
// The old file is then as it was.
bool WriteLocationFile(const QString& path, FileLayer& files);
// Deletes the location file when there is one.
void DeleteLocationFile();

// Whether `folder` holds a database: a catalogue, a preferences file or a
// unit's file.
bool HoldsDatabase(const FolderItem& folder);
// Whether `folder` holds an unfinished copy of the database in `database`
// (see the mark of a copy under way above).
bool HoldsUnfinishedCopyOf(const FolderItem& folder, const FolderItem& database);

// Makes `newFolder` (an existing folder that is not the root of a volume)
// the database folder. True when the database now lives there and every
// reference of the program (the database folder and the preferences file
// of `index`'s state, the catalogue files, every unit's files, the folder of
// `metaUnits`' files) points there; false when it stays where it was, after a
// message (or a cancelled copy). The preferences written into a copy are
// those of `index`'s state.
bool moveOrCopyDatabase(IndexSupport& index, const FolderItem& newFolder, Ui& ui, metadata& metaUnits);

// The dated name the old folder keeps after a switch to a copy:
// "<name> (previous YYYY-MM-DD hh-mm-ss)".
QString PreviousFolderName(const QString& name, const QDateTime& when);

}  // namespace DatabaseRelocation
