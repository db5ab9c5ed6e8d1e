#include "store/relocation/DatabaseRelocation.h"

#include "core/CXML.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/Baton.h"
#include "platform/FileLayer.h"
#include "platform/FileOps.h"
#include "platform/NumberFormat.h"
#include "platform/SafeReplace.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitFileFormat.h"
#include "store/cDatabase.h"
#include "store/metadata.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace DatabaseRelocation {

namespace {

const SafeReplace::TempNamePattern kLocationTempName{QStringLiteral(".Vemo Database Location "),
                                                     QStringLiteral("#.####"), QStringLiteral(".tmp")};

const SafeReplace::TempNamePattern kUnfinishedCopyTempName{DatabaseLocationFormat::kCopyMarkFileName + QLatin1Char(' '),
                                                           QStringLiteral("#.####"), QStringLiteral(".tmp")};

const SafeReplace::TempNamePattern kWriteTestName{QStringLiteral(".Vemo write test "), QStringLiteral("#.####"), {}};

// The write tests that a kill between their making and their removal left
// in `folder`: nothing reads them, and the name shape is this program's.
void removeLeftWriteTests(const FolderItem& folder)
{
    for (const FolderItem& item : folder.Children()) {
        if (!item.IsFolder() && SafeReplace::IsTempName(item.Name(), kWriteTestName))
            item.Delete();
    }
}

// 0 when a file can be made in `folder`, else the errno. A folder that
// cannot be written (on a read-only volume, or one the caller could not
// make there) reports no free space, which would read as a full volume.
int writeError(const FolderItem& folder)
{
    if (!folder.IsFolder()) {
        // A folder that could not be made: its parent tells why (a
        // read-only volume refuses the folder as it refuses a file).
        const FolderItem parent = folder.Parent();
        if (!folder.Exists() && !parent.IsNull() && parent.IsFolder())
            if (const int error = writeError(parent); error != 0)
                return error;
        return ENOENT;
    }
    removeLeftWriteTests(folder);
    const QByteArray folderPath = QFile::encodeName(folder.NativePath());
    // A file without a name where the file system makes one: a kill leaves
    // nothing behind.
    int fd = ::open(folderPath.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    const QByteArray probe = folderPath + '/' + QFile::encodeName(SafeReplace::TempName(kWriteTestName));
    fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

// Whether `name` is one of the files, other than the units', that a copy
// writes into the new folder, or a temporary file of their saves that a
// kill cut short.
bool isCopiedFileName(const QString& name)
{
    using namespace UnitCatalogueFormat;
    if (name == kCatalogueFileName || name == kReapIndexFileName || name == QLatin1String("Preferences"))
        return true;
    return SafeReplace::IsTempName(name, kCatalogueTempName) || SafeReplace::IsTempName(name, kReapIndexTempName) ||
           SafeReplace::IsTempName(name, kUnfinishedCopyTempName) || SafeReplace::IsTempName(name, kWriteTestName) ||
           CXML::IsTempFileName(name);
}

// What removeUnfinishedCopy did.
struct CopyRemoval {
    // Files that a copy of this database never writes, which a database of
    // its own holds (nothing was removed then).
    QStringList notWrittenByACopy;
    // The copy's files that could not be removed.
    QStringList left;
};

// Removes what an unfinished copy of this database wrote into `folder`, and
// last its mark when nothing of it is left; anything that is not a
// database's is the user's and stays. Only what the copy provably wrote is
// removed: the files of the units in `units` and the program's own files.
// A folder that also holds a database's file no such copy writes (another
// unit's file, the start-up cache, a rewrite under way, a metadata folder
// with files in it) may have served as a database with history of its own:
// nothing is removed from it.
CopyRemoval removeUnfinishedCopy(const FolderItem& folder, const std::vector<IndexSupport::UnitRef>& units)
{
    QSet<QString> unitFiles;
    for (const IndexSupport::UnitRef& unit : units)
        unitFiles << cDatabase::DataFileName(unit->UniqueID) << cDatabase::IndexFileName(unit->UniqueID)
                  << cDatabase::SettingsFileName(unit->UniqueID);
    CopyRemoval removal;
    QList<FolderItem> copied;
    for (const FolderItem& item : folder.Children()) {
        const QString name = item.Name();
        if (item.IsFolder()) {
            if (name == kMetaDataFolderName && !item.Children().isEmpty())
                removal.notWrittenByACopy << name;
            else if (name == kMetaDataFolderName)
                copied << item;
        } else if (name == DatabaseLocationFormat::kCopyMarkFileName) {
            continue;  // last
        } else if (unitFiles.contains(name) || isCopiedFileName(name)) {
            copied << item;
        } else if (name.endsWith(UnitFileFormat::kDataSuffix) || name.endsWith(UnitFileFormat::kIndexSuffix) ||
                   (name.startsWith(UnitFileFormat::kFilePrefix) && name.endsWith(UnitFileFormat::kSettingsSuffix)) ||
                   name == UnitCatalogueFormat::kStartupCacheFileName ||
                   SafeReplace::IsTempName(name, UnitCatalogueFormat::kStartupCacheTempName)) {
            // Another unit's file, the start-up cache, or a rewrite's
            // temporary file (its name ends as the data file's it replaces).
            removal.notWrittenByACopy << name;
        }
    }
    if (!removal.notWrittenByACopy.isEmpty())
        return removal;
    for (const FolderItem& item : copied) {
        if (item.Delete() != 0)
            removal.left << item.Name();
    }
    if (removal.left.isEmpty() && folder.Child(DatabaseLocationFormat::kCopyMarkFileName).Delete() != 0)
        removal.left << DatabaseLocationFormat::kCopyMarkFileName;
    return removal;
}

// The log line about an unfinished copy that the relocation removed, once
// the relocation has gone as far as it goes.
void tellRemovedCopy(const FolderItem& folder, bool copiedAgain)
{
    Globals::WriteLog(QStringLiteral("the chosen folder held an unfinished copy of this database, left by a copy "
                                     "that did not end; it was removed") +
                          (copiedAgain ? QStringLiteral(" and the database is copied again: ") : QStringLiteral(": ")) +
                          folder.NativePath(),
                      Globals::kOrdinary);
}

// The units of the catalogue as they are when the relocation starts; a unit
// the host adds meanwhile joins the new database at the next start (its
// files are found by the catalogue's next load) and is not touched here.
std::vector<IndexSupport::UnitRef> snapshot(IndexSupport& index)
{
    std::vector<IndexSupport::UnitRef> units;
    if (!index.gUnitIndexByID)
        return units;
    for (qsizetype i = 0; i < index.gUnitIndexByID->size(); ++i) {
        if (const IndexSupport::UnitRef& unit = index.gUnitIndexByID->valueAt(i))
            units.push_back(unit);
    }
    return units;
}

std::shared_ptr<FolderItem> inFolder(const FolderItem& folder, const std::shared_ptr<FolderItem>& file,
                                     const QString& fallbackName)
{
    return std::make_shared<FolderItem>(folder.Child(file && !file->IsNull() ? file->Name() : fallbackName));
}

// Every reference the program holds into the database folder, pointed at
// `folder`. A unit's files are closed first so that its next access opens
// them at their new place.
void pointEverythingAt(IndexSupport& index, const FolderItem& folder, const std::vector<IndexSupport::UnitRef>& units,
                       metadata& metaUnits, ProgramState& state)
{
    index.state().gDatabaseFolder = folder;
    state.PrefFolder = folder.Child(QStringLiteral("Preferences"));
    index.gIndexFile = folder.Child(UnitCatalogueFormat::kCatalogueFileName);
    index.gReapIndexFile = folder.Child(UnitCatalogueFormat::kReapIndexFileName);
    metaUnits.gMetaDataFolder = folder.Child(kMetaDataFolderName);
    for (const IndexSupport::UnitRef& unit : units) {
        unit->CloseFiles();
        unit->MyDataFolderitem = inFolder(folder, unit->MyDataFolderitem, cDatabase::DataFileName(unit->UniqueID));
        unit->MyIndexFolderitem = inFolder(folder, unit->MyIndexFolderitem, cDatabase::IndexFileName(unit->UniqueID));
        unit->DictionaryFile = inFolder(folder, unit->DictionaryFile, cDatabase::SettingsFileName(unit->UniqueID));
    }
}

bool moveWithinVolume(IndexSupport& index, const FolderItem& oldFolder, const FolderItem& newFolder, Ui& ui,
                      metadata& metaUnits, ProgramState& state, bool removedCopy)
{
    if (removedCopy)
        tellRemovedCopy(newFolder, false);
    const std::vector<IndexSupport::UnitRef> units = snapshot(index);
    FileLayer& files = index.files();
    // The caller has made the destination as an empty folder: rename(2)
    // lets a folder take an empty folder's place, in one step.
    const int code = files.Move(oldFolder.NativePath(), newFolder.NativePath());
    if (code != 0) {
        ui.showMessage(kMoveFailedBefore + QString::number(code) + kMoveFailedAfter);
        return false;
    }
    if (!WriteLocationFile(newFolder.NativePath(), files)) {
        // The next start would look for the database where it no longer is:
        // put it back, with the empty folder the caller made.
        if (files.Move(newFolder.NativePath(), oldFolder.NativePath()) == 0)
            newFolder.CreateAsFolder();
        else
            pointEverythingAt(index, newFolder, units, metaUnits, state);
        ui.showMessage(kLocationNotWritten);
        return false;
    }
    pointEverythingAt(index, newFolder, units, metaUnits, state);
    ui.showMessage(kMoved);
    return true;
}

QString thousands(double value, const QString& pattern)
{
    return Format(value, pattern);
}

// Takes back a copy that did not complete: the copies go, every unit writes
// again (appending what it queued), the sheet closes.
void undoCopy(const std::vector<IndexSupport::UnitRef>& units, const FolderItem& newFolder, CopySheet& sheet,
              bool disabled)
{
    for (const IndexSupport::UnitRef& unit : units) {
        unit->cleanupFailedCopy();
        unit->copiedDataFolderitem.reset();
        unit->copiedIndexFolderitem.reset();
        unit->copiedXMLFolderitem.reset();
        if (disabled)
            unit->enableUpdates();
    }
    newFolder.Child(DatabaseLocationFormat::kCopyMarkFileName).Delete();
    sheet.close();
}

bool copyToOtherVolume(IndexSupport& index, const FolderItem& oldFolder, const FolderItem& newFolder, Ui& ui,
                       metadata& metaUnits, ProgramState& state, bool removedCopy)
{
    if (const int error = writeError(newFolder); error != 0) {
        if (removedCopy)
            tellRemovedCopy(newFolder, false);
        Globals::WriteLog(QStringLiteral("the database cannot be copied to ") + newFolder.NativePath() +
                              QStringLiteral(": the folder cannot be written (") +
                              QString::fromUtf8(std::strerror(error)) + QStringLiteral(")"),
                          Globals::kError);
        ui.showMessage(kCannotWrite);
        return false;
    }
    const std::vector<IndexSupport::UnitRef> units = snapshot(index);
    // 64 bits: a database of many years passes 4 GB.
    quint64 total = 0;
    qint64 steps = 0;
    for (const IndexSupport::UnitRef& unit : units)
        unit->preflightCopy(total, steps);
    const qint64 free = FileOps::FreeSpace(newFolder);
    // The log gives whole kilobytes: the remainders are dropped on purpose.
    // NOLINTBEGIN(bugprone-integer-division)
    Globals::WriteLog(QStringLiteral("size needed for moving database: ") +
                          thousands(double(total / 1000), QStringLiteral("#,###,###,###,###")) +
                          QStringLiteral("k space available on volume: ") +
                          thousands(double(free / 1000), QStringLiteral("#,###,###,###,###")) + QStringLiteral("k"),
                      Globals::kOrdinary);
    // NOLINTEND(bugprone-integer-division)
    if (free < 0 || quint64(free) < total + kSpareBytes) {
        if (removedCopy)
            tellRemovedCopy(newFolder, false);
        ui.showMessage(kNoSpace);
        return false;
    }
    if (removedCopy)
        tellRemovedCopy(newFolder, true);

    // Marked before any unit's file is there, so that a copy a kill cuts
    // short is known for this database's own at the next try.
    const SafeReplace::Result marked =
        SafeReplace::ReplaceFile(index.files(), newFolder.Child(DatabaseLocationFormat::kCopyMarkFileName),
                                 SafeReplace::TempName(kUnfinishedCopyTempName),
                                 DatabaseLocationFormat::Encode(oldFolder.NativePath()).toUtf8());
    if (!marked.replaced()) {
        Globals::WriteLog(QStringLiteral("the database copy was abandoned: ") + marked.Describe(), Globals::kError);
        ui.showMessage(kCopyFailed);
        return false;
    }

    std::unique_ptr<CopySheet> sheet = ui.openCopySheet();
    sheet->setTotalText(QStringLiteral("Copying ") +
                        thousands(double(total >> 10), QStringLiteral("#,###,###,###,###k in total")));
    sheet->setMaximum(steps);
    sheet->setValue(-1);
    // The host's values are queued by each unit while its files are copied,
    // so the copies are the files as they stand now.
    for (const IndexSupport::UnitRef& unit : units)
        unit->disableUpdates();

    bool failed = false;
    for (const IndexSupport::UnitRef& unit : units) {
        if (!unit->copyDataToNewFolder(newFolder, *sheet)) {
            failed = true;
            break;
        }
        YieldToNextThread();
    }
    if (failed) {
        sheet->setMaximum(-1);
        const bool cancelled = sheet->cancelled();
        sheet->setStatus(cancelled ? QStringLiteral("Cancelled. Cleaning up...") : QStringLiteral("Error..."));
        undoCopy(units, newFolder, *sheet, true);
        if (!cancelled)
            ui.showMessage(kCopyFailed);
        return false;
    }

    sheet->setMaximum(-1);
    sheet->setStatus(QStringLiteral("Copy is complete. Making changes live..."));

    // Everything the new database needs is written into it before the
    // location file names it, so a start after any step finds one whole
    // database or the other.
    const FolderItem preferences = newFolder.Child(QStringLiteral("Preferences"));
    const FolderItem catalogue = newFolder.Child(UnitCatalogueFormat::kCatalogueFileName);
    const FolderItem reapIndex = newFolder.Child(UnitCatalogueFormat::kReapIndexFileName);
    const FolderItem oldCatalogue = index.gIndexFile;
    const FolderItem oldReapIndex = index.gReapIndexFile;
    std::optional<IndexSupport::FailedSaves> failedSaves;
    auto giveUp = [&](const QString& what) {
        Globals::WriteLog(QStringLiteral("the database copy was abandoned: ") + what, Globals::kError);
        sheet->setStatus(QStringLiteral("Error..."));
        index.gIndexFile = oldCatalogue;
        index.gReapIndexFile = oldReapIndex;
        if (failedSaves)
            index.RestoreFailedSaves(*failedSaves);
        for (const FolderItem& written : {preferences, catalogue, reapIndex})
            written.Delete();
        newFolder.Child(kMetaDataFolderName).Delete();
        undoCopy(units, newFolder, *sheet, true);
        ui.showMessage(kCopyFailed);
        return false;
    };

    bool prefsWritten = false;
    try {
        prefsWritten = state.PrefRoot && state.PrefRoot->SaveToFile(index.files(), preferences);
    } catch (const std::exception& error) {
        Globals::WriteLog(QString::fromUtf8(error.what()), Globals::kError);
    }
    if (!prefsWritten)
        return giveUp(QStringLiteral("the preferences could not be written to ") + preferences.NativePath());
    // The files in use keep their failed saves until the copy is live.
    failedSaves = index.TakeFailedSaves();
    index.gIndexFile = catalogue;
    index.gIndexHasChanges = true;
    index.SaveIndex();
    // SaveIndex logs its own failures and returns normally.
    if (!catalogue.Exists())
        return giveUp(QStringLiteral("the catalogue could not be written to ") + catalogue.NativePath());
    index.gIndexHasChanges = true;
    index.gReapIndexFile = reapIndex;
    index.SaveReapIndex();
    if (!reapIndex.Exists())
        return giveUp(QStringLiteral("the reap index could not be written to ") + reapIndex.NativePath());
    const FolderItem metaFolder = newFolder.Child(kMetaDataFolderName);
    if (!metaFolder.Exists())
        metaFolder.CreateAsFolder();

    // The mark goes, and its removal reaches the disk, before the location
    // file names the new folder: a live database still marked as a copy
    // under way could be taken for one and replaced by a later relocation.
    // A kill from here on leaves a whole copy without a mark, which a later
    // relocation refuses as another database.
    const FolderItem mark = newFolder.Child(DatabaseLocationFormat::kCopyMarkFileName);
    if (const int error = mark.Delete(); error != 0 && mark.Exists())
        return giveUp(QStringLiteral("the mark of the copy under way could not be removed from ") + mark.NativePath() +
                      QStringLiteral(" (") + QString::fromUtf8(std::strerror(error)) + QStringLiteral(")"));
    if (!FileOps::SyncFile(index.files(), newFolder.NativePath())) {
        const int error = errno;
        return giveUp(QStringLiteral("the removal of the mark of the copy under way could not be written to the "
                                     "disk (") +
                      QString::fromUtf8(std::strerror(error)) + QStringLiteral(")"));
    }
    const QString path = newFolder.NativePath();
    if (!WriteLocationFile(path, index.files()))
        return giveUp(QStringLiteral("the location file could not be written"));

    // Committed: the next start opens the new folder, a whole database.
    index.state().gDatabaseFolder = newFolder;
    ui.setLocationPath(DatabaseLocationFormat::Encode(path));
    state.PrefFolder = preferences;
    metaUnits.gMetaDataFolder = metaFolder;
    for (const IndexSupport::UnitRef& unit : units) {
        // Files first, then writes again: the queued values go into the copy.
        unit->makeNewDatabaseLive();
        YieldToNextThread();
    }

    FolderItem kept = oldFolder;
    const QString keptName = PreviousFolderName(oldFolder.Name(), QDateTime::currentDateTime());
    if (const int code = kept.Rename(keptName); code != 0)
        Globals::WriteLog(QStringLiteral("the previous database folder keeps its name ") + oldFolder.NativePath() +
                              QStringLiteral(" (renaming it failed with error ") + QString::number(code) +
                              QStringLiteral(")"),
                          Globals::kOrdinary);
    sheet->close();
    ui.showMessage(kCopied);
    return true;
}

}  // namespace

FolderItem LocationFile()
{
    return FolderItem::SpecialFolder(SpecialFolderKind::Preferences).Child(kLocationFileName);
}

bool WriteLocationFile(const QString& path, FileLayer& files)
{
    const FolderItem file = LocationFile();
    const SafeReplace::Result result = SafeReplace::ReplaceFile(files, file, SafeReplace::TempName(kLocationTempName),
                                                                DatabaseLocationFormat::Encode(path).toUtf8());
    if (!result.ok())
        Globals::WriteLog(QStringLiteral("the database location could not be saved: ") + result.Describe(),
                          Globals::kError);
    // A location that took the file's name is the one in force, even when
    // its folder could not be flushed.
    return result.replaced();
}

void DeleteLocationFile()
{
    const FolderItem file = LocationFile();
    if (file.Exists())
        file.Delete();
}

bool HoldsUnfinishedCopyOf(const FolderItem& folder, const FolderItem& database)
{
    const FolderItem mark = folder.Child(DatabaseLocationFormat::kCopyMarkFileName);
    QFile file(mark.NativePath());
    if (!mark.Exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QString> source = DatabaseLocationFormat::Decode(QString::fromUtf8(file.readAll()));
    return source && *source == database.NativePath();
}

bool HoldsDatabase(const FolderItem& folder)
{
    for (const FolderItem& item : folder.Children()) {
        const QString name = item.Name();
        if (name == UnitCatalogueFormat::kCatalogueFileName || name == QLatin1String("Preferences") ||
            name.endsWith(QLatin1String(".Vemod")) || name.endsWith(QLatin1String(".Vemoi")))
            return true;
    }
    return false;
}

QString PreviousFolderName(const QString& name, const QDateTime& when)
{
    return name + QStringLiteral(" (previous ") + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
           QStringLiteral(")");
}

bool moveOrCopyDatabase(IndexSupport& index, const FolderItem& newFolder, Ui& ui, metadata& metaUnits)
{
    ProgramState& state = index.state();
    const FolderItem oldFolder = index.state().gDatabaseFolder;
    if (oldFolder.IsNull() || newFolder.IsNull() || newFolder.Parent().IsNull())
        throw std::invalid_argument("moveOrCopyDatabase: no database folder, or a new folder without a parent");
    const QString oldPath = oldFolder.NativePath();
    const QString newPath = newFolder.NativePath();
    if (newFolder.identity() == oldFolder.identity() || newPath == oldPath ||
        newPath.startsWith(oldPath + QLatin1Char('/'))) {
        ui.showMessage(kInsideDatabase);
        return false;
    }
    // What a copy that was cut short (the program killed) left there is
    // this database's own, and a copy again replaces it.
    bool removedCopy = false;
    if (HoldsUnfinishedCopyOf(newFolder, oldFolder)) {
        const CopyRemoval removal = removeUnfinishedCopy(newFolder, snapshot(index));
        if (!removal.notWrittenByACopy.isEmpty()) {
            Globals::WriteLog(QStringLiteral("the chosen folder is marked as an unfinished copy of this database but "
                                             "holds files such a copy does not write (") +
                                  removal.notWrittenByACopy.join(QStringLiteral(", ")) +
                                  QStringLiteral("): it may have served as a database, and nothing was removed: ") +
                                  newFolder.NativePath(),
                              Globals::kError);
            ui.showMessage(kHoldsOtherDatabase);
            return false;
        }
        if (!removal.left.isEmpty()) {
            Globals::WriteLog(QStringLiteral("the chosen folder holds an unfinished copy of this database, left by a "
                                             "copy that did not end, and some of its files could not be removed: ") +
                                  removal.left.join(QStringLiteral(", ")),
                              Globals::kError);
            ui.showMessage(kUnfinishedCopyNotRemoved);
            return false;
        }
        removedCopy = true;
    }
    // Moving or copying over another database would mix two histories, and
    // its files would be lost.
    if (HoldsDatabase(newFolder)) {
        ui.showMessage(kHoldsOtherDatabase);
        return false;
    }
    if (FileOps::VolumeId(oldFolder) == FileOps::VolumeId(newFolder.Parent()))
        return moveWithinVolume(index, oldFolder, newFolder, ui, metaUnits, state, removedCopy);
    return copyToOtherVolume(index, oldFolder, newFolder, ui, metaUnits, state, removedCopy);
}

}  // namespace DatabaseRelocation
