// The unit catalogue: look-ups, creation, the catalogue file and what the
// record store tells it on a rename, a re-key and a deletion.

#include "store/IndexSupport.h"

#include "core/CXML.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "core/TimeHelpers.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/Clocks.h"
#include "platform/DateValue.h"
#include "platform/FileOps.h"
#include "platform/MainThread.h"
#include "platform/MemoryBlock.h"
#include "platform/NumberFormat.h"
#include "platform/SafeReplace.h"
#include "store/StoreLinks.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitEvents.h"
#include "store/UnitFileChecks.h"
#include "store/UnitFileFormat.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>

using namespace UnitCatalogueFormat;

namespace {

QString unitIdText(double id)
{
    return Format(id, QStringLiteral("#"), QLocale::c());
}

}  // namespace

void IndexSupport::retire(UnitRef unit)
{
    // Released by a later main-thread call, once the deleting code has
    // returned; without an application (no event loop) at the next reset.
    if (!CallOnMainThread([unit] {}))
        mRetiredUnits.push_back(std::move(unit));
}

void IndexSupport::requireCatalogue(const char* operation) const
{
    if (!gUnitIndexByID || !gUnitIndexByName)
        throw RuntimeException(std::string("IndexSupport.") + operation + ": the unit catalogue is not loaded");
}

// Renames, re-keys and new units come in bursts (a host's unit list, a
// script's list of names); one save after the burst carries them all.
void IndexSupport::requestSave()
{
    gIndexHasChanges = true;
    if (mSavePending)
        return;
    mSavePending = true;
    const std::weak_ptr<IndexSupport*> self = mSelf;
    if (!CallOnMainThread([self] {
            if (const auto catalogue = self.lock())
                (*catalogue)->FlushPendingSaves();
        }))
        FlushPendingSaves();
}

// The entry of `name` in the name index is this unit's (not another unit's
// of the same name).
void IndexSupport::removeNameOf(const cDatabase& unit, const QString& name)
{
    const QString key = NameKey(name);
    if (gUnitIndexByName->value(key).get() == &unit)
        gUnitIndexByName->remove(key);
}

// In memory only: it reaches the settings file with the next save of the
// unit's settings, and the start-up cache at every quit.
void IndexSupport::keepNameInSettings(cDatabase& unit)
{
    if (unit.MyXML)
        unit.MyXML->SetStringValue(UnitFileFormat::kSettingsNameKey, unit.name);
}

void IndexSupport::UnitNameChanged(cDatabase& unit, const QString& oldName)
{
    if (!gUnitIndexByID || !gUnitIndexByName)
        return;
    const UnitRef ref = gUnitIndexByID->value(unit.UniqueID);
    if (ref.get() != &unit)
        return;  // not a unit of the catalogue
    removeNameOf(unit, oldName);
    gUnitIndexByName->insert(NameKey(unit.name), ref);
    keepNameInSettings(unit);
    requestSave();
}

void IndexSupport::UnitIDChanged(cDatabase& unit, double oldID)
{
    if (!gUnitIndexByID)
        return;
    UnitRef ref = gUnitIndexByID->value(oldID);
    if (ref.get() != &unit)
        return;
    gUnitIndexByID->remove(oldID);
    gUnitIndexByID->insert(unit.UniqueID, ref);
    // The script's records go with the unit.
    if (mUnitsScriptsWrote.remove(oldID))
        mUnitsScriptsWrote.insert(unit.UniqueID);
    if (gReapIndex) {
        const qint64 days = gReapIndex->contains(oldID) ? gReapIndex->value(oldID) : kDefaultReapDays;
        gReapIndex->remove(oldID);
        gReapIndex->insert(unit.UniqueID, days);
    }
    requestSave();
}

// Takes the unit out of both indexes and the reap index; the entries it
// held, to put back.
IndexSupport::Unlisted IndexSupport::unlist(cDatabase& unit)
{
    Unlisted taken;
    if (gUnitIndexByID) {
        taken.unit = gUnitIndexByID->value(unit.UniqueID);
        if (taken.unit.get() == &unit)
            gUnitIndexByID->remove(unit.UniqueID);
        else
            taken.unit.reset();
    }
    if (gUnitIndexByName) {
        taken.named = gUnitIndexByName->value(NameKey(unit.name)).get() == &unit;
        removeNameOf(unit, unit.name);
    }
    if (gReapIndex && gReapIndex->contains(unit.UniqueID)) {
        taken.reapDays = gReapIndex->value(unit.UniqueID);
        gReapIndex->remove(unit.UniqueID);
    }
    return taken;
}

// Puts back what unlist took, unless another unit holds the id (or the
// name) by now.
void IndexSupport::relist(const Unlisted& taken)
{
    const double id = taken.unit->UniqueID;
    if (gUnitIndexByID->contains(id))
        return;
    gUnitIndexByID->insert(id, taken.unit);
    const QString key = NameKey(taken.unit->name);
    if (taken.named && !gUnitIndexByName->contains(key))
        gUnitIndexByName->insert(key, taken.unit);
    if (gReapIndex && taken.reapDays)
        gReapIndex->insert(id, *taken.reapDays);
    gIndexHasChanges = true;
}

qint64 IndexSupport::DeleteUnits(const std::vector<UnitRef>& units, const std::function<bool()>& stop)
{
    requireCatalogue("DeleteUnits");
    std::vector<Unlisted> taken;
    taken.reserve(units.size());
    for (const UnitRef& unit : units) {
        if (!unit || gUnitIndexByID->value(unit->UniqueID) != unit)
            continue;  // gone already
        taken.push_back(unlist(*unit));
        YieldToNextThread();
    }
    if (taken.empty())
        return 0;
    gIndexHasChanges = true;
    SaveIndex();
    if (mIndexSaveFailed) {
        // The file still lists them: their files must stay.
        for (const Unlisted& t : taken)
            relist(t);
        Globals::WriteLog(taken.size() == 1
                              ? QStringLiteral("unit \"%1\" was not deleted: the unit index file could not be "
                                               "saved without it; it keeps its stored data")
                                    .arg(taken.front().unit->name)
                              : QStringLiteral("%1 units were not deleted: the unit index file could not be saved "
                                               "without them; they keep their stored data")
                                    .arg(taken.size()),
                          Globals::kOrdinary);
        return 0;
    }
    if (gReapIndex)
        SaveReapIndex();
    size_t reached = 0;
    for (; reached < taken.size(); ++reached) {
        if (stop && stop())
            break;
        const UnitRef& unit = taken[reached].unit;
        // The host reported the unit again while the deletions yielded: the
        // unit it made opened these files, which are its own now.
        if (gUnitIndexByID->contains(unit->UniqueID))
            continue;
        try {
            unit->DeleteFiles();
        } catch (const std::exception& e) {
            Globals::describeException(e, QStringLiteral("IndexSupport.DeleteUnits"));
        }
        retire(unit);
        YieldToNextThread();
    }
    if (reached < taken.size()) {
        for (size_t i = reached; i < taken.size(); ++i)
            relist(taken[i]);
        SaveIndex();
        if (gReapIndex)
            SaveReapIndex();
    }
    return qint64(reached);
}

void IndexSupport::SetLegacyReapDays(cDatabase& unit, qint64 days)
{
    if (!gReapIndex)
        return;
    gReapIndex->insert(unit.UniqueID, days);
    SaveReapIndex();
}

QString IndexSupport::NameKey(const QString& name)
{
    return name.toCaseFolded();
}

QByteArray IndexSupport::CatalogueNameBytes(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= kMaxNameBytes)
        return bytes;
    // Back up over continuation bytes (10xxxxxx) so that the cut falls
    // before the first byte of a character, never inside one.
    qsizetype cut = kMaxNameBytes;
    while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return bytes;
}

IndexSupport::UnitRef IndexSupport::GetDatabaseByID(double id) const
{
    requireCatalogue("GetDatabaseByID");
    return gUnitIndexByID->value(id);
}

IndexSupport::UnitRef IndexSupport::GetDatabaseByName(const QString& name) const
{
    requireCatalogue("GetDatabaseByName");
    return gUnitIndexByName->value(NameKey(name));
}

IndexSupport::UnitRef IndexSupport::GetDatabaseByIndex(qint64 position) const
{
    if (!gUnitIndexByID || position < 1 || position > gUnitIndexByID->size())
        return nullptr;
    return gUnitIndexByID->valueAt(position - 1);
}

qint64 IndexSupport::GetDatabaseCount() const
{
    requireCatalogue("GetDatabaseCount");
    return gUnitIndexByID->size();
}

IndexSupport::UnitRef IndexSupport::EnterNewUnit(const QString& name, double id)
{
    requireCatalogue("EnterNewUnit");
    if (id == 0) {
        do
            id = Globals::uniqueMicroseconds();
        while (gUnitIndexByID->contains(id));
    }
    // Checked before the id is looked up: 3006.5 is not held, yet its files
    // are those of unit 3007.
    if (!UnitFileChecks::IdNamesItsFiles(id))
        throw RuntimeException(("IndexSupport.EnterNewUnit: unit id " + QString::number(id, 'g', 17) +
                                " does not name files of its own; \"" + name + "\" was not created")
                                   .toStdString());
    if (const UnitRef holder = gUnitIndexByID->value(id))
        throw RuntimeException(("IndexSupport.EnterNewUnit: unit id " + unitIdText(id) + " is already held by unit \"" +
                                holder->name + "\"; \"" + name + "\" was not created")
                                   .toStdString());
    auto unit = std::make_shared<cDatabase>();
    unit->catalogue = mSelf;
    unit->UniqueID = id;
    unit->name = name;
    const cDatabase::FileRefs files = cDatabase::FilesIn(state().gDatabaseFolder, id);
    try {
        unit->LoadFromFile(files.data, files.index, files.settings);
    } catch (const std::exception& e) {
        // A read-only or full folder fails every new unit the same way, and
        // a host's unit lists name them again and again: told once per
        // kind, then counted.
        const QString line =
            mUnitsNotMade.Failed(name, QStringLiteral("making its files"), ExceptionInfo::TypeName(typeid(e)),
                                 QString::fromUtf8(e.what()), false, Clocks::Milliseconds());
        if (!line.isEmpty())
            Globals::WriteLog(line, Globals::kError);
        throw UnitNotMadeException(QString::fromUtf8(e.what()));
    }
    if (mUnitsNotMade.Failing())
        Globals::WriteLog(mUnitsNotMade.Succeeded(name), Globals::kOrdinary);
    keepNameInSettings(*unit);
    gUnitIndexByID->insert(id, unit);
    gUnitIndexByName->insert(NameKey(name), unit);
    gIndexHasChanges = true;
    if (!gReapIndex)
        gReapIndex = std::make_unique<ReapIndex>();
    gReapIndex->insert(id, kDefaultReapDays);
    return unit;
}

IndexSupport::UnitRef IndexSupport::MakeNewDatabaseWithName(const QString& name, double id)
{
    requireCatalogue("MakeNewDatabaseWithName");
    UnitRef unit = EnterNewUnit(name, id);
    // Saving both files per name made a list of n new names cost n whole
    // rewrites of each; the burst is saved once when this turn ends.
    mUnitListChangePending = true;
    requestSave();
    return unit;
}

bool IndexSupport::WriteReplacing(const FolderItem& file, const QString& tempName, const QByteArray& bytes,
                                  const ReplaceTexts& texts, RepeatReport* failures)
{
    const SafeReplace::Result replaced = SafeReplace::ReplaceFile(files(), file, tempName, bytes);
    QString failed;
    switch (replaced.failed) {
    case SafeReplace::Step::None:
        break;
    case SafeReplace::Step::Create:
        failed = texts.createFailed;
        break;
    case SafeReplace::Step::Write:
    case SafeReplace::Step::Flush:
        // A short file, or one whose bytes never reached the disk, must not
        // replace a whole one; the file keeps its previous bytes.
        failed = texts.writeFailed + replaced.Describe();
        break;
    case SafeReplace::Step::Exchange:
    case SafeReplace::Step::Rename:
    case SafeReplace::Step::Stopped:  // the target keeps its previous bytes too
        failed = texts.swapFailed;
        break;
    case SafeReplace::Step::SyncFolder:
        Globals::WriteLog(replaced.Describe(), Globals::kOrdinary);
        break;
    }
    const QString subject = QStringLiteral("saving \"") + file.Name() + QLatin1Char('"');
    if (failed.isEmpty()) {
        if (failures)
            if (const QString ended = failures->Ended(subject); !ended.isEmpty())
                Globals::WriteLog(ended, Globals::kOrdinary);
        return true;
    }
    // A save that fails again and again (a folder that stays read-only, a
    // disk that stays full) is told once and then counted.
    if (failures)
        failed = failures->Happened(subject, failed, Clocks::Milliseconds(), int(replaced.failed));
    if (!failed.isEmpty())
        Globals::WriteLog(failed, Globals::kOrdinary);
    return false;
}

void IndexSupport::SaveIndex()
{
    // A catalogue whose load raised holds only part of what the file lists.
    if (!gIndexHasChanges || !gUnitIndexByID || mLoadUnfinished)
        return;
    if (gIndexFile.IsNull())
        gIndexFile = state().gDatabaseFolder.Child(kCatalogueFileName);
    const FolderItem folder = gIndexFile.Parent();
    const FolderItem catalogue = folder.Child(kCatalogueFileName);
    const QString tempName = SafeReplace::TempName(kCatalogueTempName);
    // A new catalogue is named as itself in the log lines: the temporary
    // name means nothing to a reader then.
    const FolderItem written = catalogue.Exists() ? folder.Child(tempName) : catalogue;

    // Composed in memory from a snapshot, yielding per unit, then written at
    // once: the file never holds a count that disagrees with its entries.
    // Names and ids only: nothing of the units' files is used.
    const auto units = gUnitIndexByID->storedEntries();
    MemoryBlock block;
    {
        BinaryStream out(block);
        out.WriteInt32(qint32(units.size()) - 1);
        for (const auto& [id, unit] : units) {
            out.WritePString(CatalogueNameBytes(unit->name));
            out.WriteDouble(unit->UniqueID);
            YieldToNextThread();
        }
    }
    const bool saved = WriteReplacing(
        catalogue, tempName, block.Bytes(),
        {QStringLiteral("unable to create the unit index file: (") + written.NativePath() + QStringLiteral(")"),
         QStringLiteral("unable to write the unit index file: (") + written.NativePath() + QStringLiteral(") "),
         QStringLiteral("error while swapping index files")},
        &mIndexSaveFailures);
    gIndexFile = catalogue;
    noteSaveOutcome(mIndexSaveFailed, saved, kCatalogueFileName);
}

// Nothing else may come to save a file whose save failed: a unit that
// arrives while the disk is full, followed by a quit, left a catalogue
// without the unit beside a start-up cache with it.
void IndexSupport::noteSaveOutcome(bool& failed, bool saved, const QString& fileName)
{
    if (saved && failed)
        Globals::WriteLog(QStringLiteral("the file \"") + fileName +
                              QStringLiteral("\" is saved again after a save that failed"),
                          Globals::kOrdinary);
    failed = !saved;
    armSaveRetry();
}

void IndexSupport::armSaveRetry()
{
    if (!mIndexSaveFailed && !mReapIndexSaveFailed && !mUnitsOpenedForReading && mSettingsUnsaved.empty())
        mSaveRetry.Stop();
    else if (!mSaveRetry.IsArmed())
        mSaveRetry.Start(gSaveRetryPeriodMs, MainTimer::Mode::Periodic, [this] {
            RetryFailedSaves();
            if (!mSettingsUnsaved.empty())
                WriteKeptNames();
        });
}

IndexSupport::FailedSaves IndexSupport::TakeFailedSaves()
{
    const FailedSaves taken{std::exchange(mIndexSaveFailed, false), std::exchange(mReapIndexSaveFailed, false)};
    armSaveRetry();
    return taken;
}

void IndexSupport::RestoreFailedSaves(FailedSaves saves)
{
    mIndexSaveFailed = saves.index;
    mReapIndexSaveFailed = saves.reapIndex;
    armSaveRetry();
}

void IndexSupport::RetryFailedSaves()
{
    if (mIndexSaveFailed)
        SaveIndex();
    if (mReapIndexSaveFailed)
        SaveReapIndex();
    RetryUnitsOpenedForReading();
}

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// How many units are open for reading only, and what becomes of them.
QString readingOnlyText(qint64 units)
{
    if (units == 1)
        return QStringLiteral("1 unit is open for reading only and keeps its history, and its files are tried again "
                              "every minute");
    return QString::number(units) + QStringLiteral(" units are open for reading only and keep their history, and "
                                                   "their files are tried again every minute");
}

// The unit's file that refuses writing and what the system says, the data
// file first; the data file and `error` when neither refuses now.
std::pair<QString, int> refusingFile(const cDatabase& unit, int error)
{
    for (const std::shared_ptr<FolderItem>& file : {unit.MyDataFolderitem, unit.MyIndexFolderitem}) {
        if (!file || file->IsNull())
            continue;
        // A missing index file is made by the next append.
        if (const int refused = FileOps::WriteRefusal(file->NativePath()); refused != 0 && refused != ENOENT)
            return {file->NativePath(), refused};
    }
    return {unit.MyDataFolderitem ? unit.MyDataFolderitem->NativePath() : QString(), error};
}

QString unitFilesSubject(const QString& units)
{
    return QStringLiteral("values of ") + units;
}

}  // namespace

void IndexSupport::UnitOpenedForReading(cDatabase&, int error)
{
    const bool firstOfEpisode = !mUnitsOpenedForReading;
    if (firstOfEpisode)
        mReadingOnlyError = error;
    // A read-only file system refuses every file on it, the folder's own;
    // otherwise the folder is asked at the episode's first unit only (and
    // again by each retry): a load of thousands of units that open for
    // reading only would ask it the same question thousands of times. A
    // unit whose own files refuse in a folder that can be written is no
    // sign of the folder.
    if (error == EROFS) {
        mReadingOnlyFolderError = EROFS;
    } else if (firstOfEpisode && mReadingOnlyFolderError != EROFS) {
        if (const int folder = FileOps::WriteRefusal(state().gDatabaseFolder.NativePath()); folder != 0)
            mReadingOnlyFolderError = folder;
    }
    mUnitsOpenedForReading = true;
    if (mLoading)
        ++mOpenedForReadingDuringLoad;
    armSaveRetry();
}

qint64 IndexSupport::UnitsOpenedForReading() const
{
    if (!gUnitIndexByID)
        return 0;
    if (mReadingOnlyFolderError != 0)
        return gUnitIndexByID->size();
    qint64 count = 0;
    for (const auto& [id, unit] : gUnitIndexByID->storedEntries())
        count += unit->writesRefused() ? 1 : 0;
    return count;
}

void IndexSupport::ValueRefusedForReading(cDatabase& unit, double date, double value)
{
    const auto refusing = [&] {
        return QStringLiteral("unit \"") + unit.name + QStringLiteral("\": refusing the value ") + Str(value) +
               QStringLiteral(" dated ") + DateValue(date).SQLDateTime() + QStringLiteral(": ");
    };
    QString line;
    if (mReadingOnlyFolderError != 0) {
        line = mValuesRefusedForReading.Happened(
            QStringLiteral("values of units whose files cannot be written"),
            [&] {
                return refusing() + QStringLiteral("the database folder cannot be written (") +
                       errorText(mReadingOnlyFolderError) + QStringLiteral(", ") +
                       state().gDatabaseFolder.NativePath() + QStringLiteral("); ") +
                       readingOnlyText(UnitsOpenedForReading());
            },
            Clocks::Milliseconds());
    } else {
        line = mValuesRefusedForUnitFiles.Happened(
            unit.name, unitFilesSubject,
            [&] {
                const auto [file, error] = refusingFile(unit, mReadingOnlyError);
                return refusing() + QStringLiteral("its file \"") + file + QStringLiteral("\" cannot be written (") +
                       errorText(error) + QStringLiteral("); ") + readingOnlyText(UnitsOpenedForReading());
            },
            Clocks::Milliseconds());
    }
    if (!line.isEmpty())
        Globals::WriteLog(line, Globals::kError);
}

void IndexSupport::RetryUnitsOpenedForReading()
{
    if (!mUnitsOpenedForReading || !gUnitIndexByID)
        return;
    // A read-only file system refuses every file on it alike: none is asked.
    const int folderRefusal = FileOps::WriteRefusal(state().gDatabaseFolder.NativePath());
    if (folderRefusal == EROFS) {
        mReadingOnlyFolderError = EROFS;
        return;
    }
    const bool folderWasCause = mReadingOnlyFolderError != 0;
    // Counted before the units record again: the folder's episode held them
    // all.
    const qint64 units = gUnitIndexByID->size();
    qint64 again = 0;
    qint64 still = 0;
    for (const auto& [id, unit] : gUnitIndexByID->storedEntries()) {
        if (!unit->writesRefused())
            continue;
        if (unit->FilesWritable()) {
            unit->fileState.writableAgain();
            ++again;
        } else {
            ++still;
        }
    }
    mUnitsOpenedForReading = still > 0;
    mReadingOnlyFolderError = still > 0 ? folderRefusal : 0;
    const bool folderAgain = folderWasCause && folderRefusal == 0;
    // What the ended episodes only counted, before the line that ends them.
    QStringList ended;
    if (folderAgain || still == 0)
        ended << mValuesRefusedForReading.Ended(QStringLiteral("values of units whose files cannot be written"));
    if (still == 0)
        ended << mValuesRefusedForUnitFiles.Ended(unitFilesSubject);
    for (const QString& line : ended)
        if (!line.isEmpty())
            Globals::WriteLog(line, Globals::kOrdinary);
    const QString stillText = still > 0 ? QStringLiteral("; %1 still cannot be written").arg(still) : QString();
    if (folderAgain) {
        const qint64 recording = units - still;
        Globals::WriteLog((recording == 1 ? QStringLiteral("the database folder can be written again: 1 unit that was "
                                                           "open for reading only records again")
                                          : QStringLiteral("the database folder can be written again: %1 units that "
                                                           "were open for reading only record again")
                                                .arg(recording)) +
                              stillText,
                          Globals::kOrdinary);
    } else if (again > 0) {
        Globals::WriteLog((again == 1 ? QStringLiteral("the files of 1 unit that was open for reading only can be "
                                                       "written again: it records again")
                                      : QStringLiteral("the files of %1 units that were open for reading only can be "
                                                       "written again: they record again")
                                            .arg(again)) +
                              stillText,
                          Globals::kOrdinary);
    }
    armSaveRetry();
}

bool IndexSupport::RemakeRemovedFolder()
{
    const FolderItem folder = state().gDatabaseFolder;
    if (folder.IsNull() || folder.Exists())
        return false;
    // Made again only where it was removed from a folder that is still
    // there, on the disk that held it: a folder that went with its disk (a
    // USB disk unplugged, a share gone, a disk's own root) is waited for,
    // not made anew on another disk.
    const FolderItem parent = folder.Parent();
    const quint64 parentDevice = parent.Exists() ? FileOps::VolumeId(parent) : 0;
    const bool sameDisk = mFolderDevice != 0 && !mFolderIsMountRoot && parentDevice == mFolderDevice;
    const int made = sameDisk ? folder.CreateAsFolder() : ENODEV;
    if (made != 0 && !folder.Exists()) {
        if (!mFolderRemakeFailed)
            Globals::WriteLog(
                QStringLiteral("the database folder \"") + folder.NativePath() +
                    (sameDisk ? QStringLiteral("\" was removed while Vemo ran and cannot be made again (") +
                                    errorText(made) + QStringLiteral(")")
                              : QStringLiteral("\" is gone with its disk (removed or unmounted)")) +
                    QStringLiteral("; values are not stored until it is back, and it is tried again at the next value"),
                Globals::kError);
        mFolderRemakeFailed = true;
        return false;
    }
    mFolderRemakeFailed = false;
    std::vector<UnitRef> units;
    if (gUnitIndexByID) {
        // A copy: telling the graphs yields.
        const auto entries = gUnitIndexByID->storedEntries();
        for (const auto& [id, unit] : entries) {
            unit->FilesRemovedWithFolder();
            units.push_back(unit);
        }
    }
    const SettingsNotSaved notSaved = saveSettingsTogether(units);
    // Kept for the retry, as any unit's failed save; the line below tells it.
    if (!notSaved.units.empty()) {
        mSettingsUnsaved.insert(mSettingsUnsaved.end(), notSaved.units.begin(), notSaved.units.end());
        mSettingsUnsavedWhy = notSaved.why;
        mSettingsSavesFailing = true;
    }
    const qint64 settingsLost = qint64(notSaved.units.size());
    gIndexHasChanges = true;
    SaveIndex();
    SaveReapIndex();
    Globals::WriteLog(QStringLiteral("the database folder \"") + folder.NativePath() +
                          QStringLiteral("\" was removed while Vemo ran, with the files of its units; it was made "
                                         "again, the unit index, the reap index and the settings of its ") +
                          QString::number(units.size()) +
                          QStringLiteral(" units were written into it from memory, and every unit stores its values "
                                         "from now on (the records the removed files held are gone") +
                          (settingsLost > 0 ? QStringLiteral("; the settings of %1 units could not be written")
                                                  .arg(settingsLost)
                                            : QString()) +
                          QStringLiteral(")"),
                      Globals::kError);
    return true;
}

void IndexSupport::NoteDatabaseFolder()
{
    const FolderItem folder = state().gDatabaseFolder;
    mFolderDevice = folder.IsNull() ? 0 : FileOps::VolumeId(folder);
    mFolderIsMountRoot = mFolderDevice != 0 && FileOps::VolumeId(folder.Parent()) != mFolderDevice;
}

void IndexSupport::ClearAllIsInQuenstarFlags()
{
    requireCatalogue("ClearAllIsInQuenstarFlags");
    for (const auto& [id, unit] : gUnitIndexByID->storedEntries()) {
        unit->isInQuenstar = false;
        YieldToNextThread();
    }
}

void IndexSupport::ValidateAndRebuild(StoreLinks::VerifyRun* run, std::function<void(bool completed)> finished)
{
    if (run && run->active()) {
        Globals::WriteLog(QStringLiteral("in ValidateAndRebuild database but a validate and rebuild process seems "
                                         "to be already running."),
                          Globals::kOrdinary);
        run->showWindow();
        return;
    }
    if (!run) {
        Globals::WriteLog(QStringLiteral("the database cannot be validated and repaired: this program has no "
                                         "validation"),
                          Globals::kOrdinary);
        if (finished)
            finished(false);
        return;
    }
    run->start(std::move(finished));
}

void IndexSupport::ResetCatalogue()
{
    NoteDatabaseFolder();
    gUnitIndexByID = std::make_unique<UnitsByID>();
    gUnitIndexByName = std::make_unique<UnitsByName>();
    mSavePending = false;
    mUnitListChangePending = false;
    mRetiredUnits.clear();
    // Known since the load: the units are loaded anew.
    mNewestHostValueDate.reset();
    mUnitsScriptsWrote.clear();
    // The files are read anew: what a failed save held back is gone.
    mIndexSaveFailed = false;
    mReapIndexSaveFailed = false;
    mIndexSaveFailures.Reset();
    mReapIndexSaveFailures.Reset();
    mUnitsOpenedForReading = false;
    mReadingOnlyFolderError = 0;
    mValuesRefusedForReading.Reset();
    mValuesRefusedForUnitFiles.Reset();
    mSettingsUnsaved.clear();
    mSettingsUnsavedWhy.clear();
    mSettingsSaveFailures.Reset();
    mSettingsSavesFailing = false;
    mSettingsSavedAgain.Clear();
    mSaveRetry.Stop();
}

void IndexSupport::FlushPendingSaves()
{
    if (!mSavePending)
        return;
    mSavePending = false;
    SaveIndex();
    if (gReapIndex)
        SaveReapIndex();
    if (std::exchange(mUnitListChangePending, false))
        events().RaiseUnitListChanged();
}
