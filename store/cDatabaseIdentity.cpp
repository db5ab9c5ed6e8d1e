// A unit's new name, new id, and deletion.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "platform/Clocks.h"
#include "platform/NumberFormat.h"
#include "store/FilePermissionsExceptions.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "store/UnitFileChecks.h"
#include "store/diskCache.h"

#include <cerrno>
#include <cstring>

namespace {

// Gives `file` the name `newName` in its folder. A file that already has that
// name belongs to no unit of the catalogue (the caller re-keys only to an id
// the catalogue does not hold), yet it may hold years of records: it is kept
// under a name of its own, never replaced. A reference to a file that does
// not exist simply follows the new name.
void renameKeepingOthers(FolderItem& file, const QString& newName, const QString& unitName)
{
    if (file.Name() == newName)
        return;
    if (!file.Exists()) {
        file = file.Parent().Child(newName);
        return;
    }
    FolderItem occupant = file.Parent().Child(newName);
    if (occupant.Exists()) {
        const QString keptName = newName + QStringLiteral(".displaced ") +
                                 Format(Clocks::UniqueMicroseconds(), QStringLiteral("#"), QLocale::c());
        const int err = occupant.Rename(keptName);
        if (err != 0)
            throw FilePermissionsExceptions(QStringLiteral("cDatabase"), QStringLiteral("ChangeUniqueID"),
                                            QStringLiteral("cannot move the existing file \"") + newName +
                                                QStringLiteral("\" aside: ") + QString::fromUtf8(std::strerror(err)));
        Globals::WriteLog(unitName + QStringLiteral(": a file named \"") + newName +
                              QStringLiteral("\" was already in the database folder; it is kept as \"") + keptName +
                              QStringLiteral("\""),
                          Globals::kOrdinary);
    }
    const int err = file.Rename(newName);
    if (err != 0)
        throw FilePermissionsExceptions(QStringLiteral("cDatabase"), QStringLiteral("ChangeUniqueID"),
                                        QStringLiteral("cannot rename \"") + file.Name() + QStringLiteral("\" to \"") +
                                            newName + QStringLiteral("\": ") + QString::fromUtf8(std::strerror(err)));
}

}  // namespace

void cDatabase::ChangeName(const QString& newName)
{
    const QString oldName = name;
    name = newName;
    if (const auto index = catalogue.lock())
        (*index)->UnitNameChanged(*this, oldName);
    if (UnitEvents* listeners = events())
        listeners->RaiseRenamed(UniqueID, oldName, newName);
}

void cDatabase::ChangeUniqueID(double newID)
{
    // Such an id would rename this unit's files over those of the unit whose
    // whole id it rounds to.
    if (!UnitFileChecks::IdNamesItsFiles(newID))
        throw RuntimeException(("cDatabase.ChangeUniqueID: unit id " + QString::number(newID, 'g', 17) +
                                " does not name files of its own; \"" + name + "\" keeps id " +
                                QString::number(UniqueID, 'g', 17))
                                   .toStdString());
    const double oldID = UniqueID;
    const bool dataUnset = !MyDataFolderitem;
    const bool indexUnset = !MyIndexFolderitem;
    // The references are renamed in place: the disk block cache knows the
    // data file by this very object.
    if (MyDataFolderitem)
        renameKeepingOthers(*MyDataFolderitem, DataFileName(newID), name);
    if (MyIndexFolderitem)
        renameKeepingOthers(*MyIndexFolderitem, IndexFileName(newID), name);
    if (DictionaryFile)
        renameKeepingOthers(*DictionaryFile, SettingsFileName(newID), name);
    UniqueID = newID;
    if (const auto index = catalogue.lock())
        (*index)->UnitIDChanged(*this, oldID);
    if (dataUnset || indexUnset) {
        Globals::WriteLog(QStringLiteral("reloading for recovered unit data ") + name, Globals::kOrdinary);
        loadFromFolder(databaseFolder());
    }
    if (UnitEvents* listeners = events())
        listeners->RaiseRekeyed(oldID, newID);
}

bool cDatabase::Delete(QString* refusal)
{
    // A unit of the catalogue goes the way a list of deleted units does: its
    // files only once the catalogue is saved without it, so that a failed
    // save leaves it listed with its records rather than listed without
    // them.
    if (const auto index = catalogue.lock()) {
        IndexSupport& units = **index;
        if (units.gUnitIndexByID) {
            IndexSupport::UnitRef listed = units.gUnitIndexByID->storedValue(UniqueID);
            if (listed.get() == this) {
                if (units.DeleteUnits({std::move(listed)}, {}) == 1)
                    return true;
                if (refusal)
                    *refusal = QStringLiteral("the unit index file could not be saved without it. It keeps its "
                                              "stored data.");
                return false;
            }
            // The files are named by the id: under another unit of that id
            // (the host made the unit again) they are that unit's records.
            if (listed) {
                Globals::WriteLog(QStringLiteral("unit \"%1\" was not deleted: its id %2 belongs to unit \"%3\" "
                                                 "now, whose files these are")
                                      .arg(name, Format(UniqueID, QStringLiteral("-#"), QLocale::c()), listed->name),
                                  Globals::kOrdinary);
                if (refusal)
                    *refusal = QStringLiteral("its id %1 belongs to the database entry \"%2\" now, and the stored "
                                              "data under that id is that entry's.")
                                   .arg(Format(UniqueID, QStringLiteral("-#"), QLocale::c()), listed->name);
                return false;
            }
        }
    }
    DeleteFiles();
    return true;
}

void cDatabase::DeleteFiles()
{
    IndexDate.clear();
    // Both streams: an open data stream would keep writing into a file that
    // is no longer in the folder.
    CloseFiles();
    if (MyIndexFolderitem && MyIndexFolderitem->Exists() && MyIndexFolderitem->Delete() != 0)
        throw FilePermissionsExceptions(QStringLiteral("cDatabase"), QStringLiteral("Delete"),
                                        QStringLiteral("cannot delete \"") + MyIndexFolderitem->Name() +
                                            QStringLiteral("\""));
    if (MyDataFolderitem && MyDataFolderitem->Exists() && MyDataFolderitem->Delete() != 0)
        throw FilePermissionsExceptions(QStringLiteral("cDatabase"), QStringLiteral("Delete"),
                                        QStringLiteral("cannot delete \"") + MyDataFolderitem->Name() +
                                            QStringLiteral("\""));
    // The settings file stays: a unit the host reports again under this id
    // takes the user's settings back (recording switched off, limits,
    // retention) instead of starting over with the defaults.
    // The list drops the row and an open detail window closes itself.
    if (UnitEvents* listeners = events())
        listeners->RaiseDeleted(UniqueID);
    if (diskCache* cache = blockCache())
        cache->ClearDiskCache(this);
}
