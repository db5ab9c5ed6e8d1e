// Opening, loading and closing a unit's files, and reading single records.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/FileOps.h"
#include "platform/MainThread.h"
#include "platform/NumberFormat.h"
#include "store/EndOfFileException.h"
#include "store/FilePermissionsExceptions.h"
#include "store/IndexSupport.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitFileChecks.h"
#include "store/UnitFileFormat.h"
#include "store/diskCache.h"

#include <QLocale>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

using namespace UnitFileFormat;

cDatabase::cDatabase() = default;

diskCache* cDatabase::blockCache() const
{
    if (const auto own = blockCacheHandle.lock())
        return *own;
    if (const auto owner = catalogue.lock())
        return &(*owner)->cache();
    return nullptr;
}

ProgramState* cDatabase::programState() const
{
    const diskCache* cache = blockCache();
    return cache ? &cache->state() : nullptr;
}

FolderItem cDatabase::databaseFolder() const
{
    const ProgramState* state = programState();
    return state ? state->gDatabaseFolder : FolderItem();
}

StoreLinks::GraphRegistry* cDatabase::graphRegistry() const
{
    const auto owner = catalogue.lock();
    return owner ? (*owner)->graphRegistry() : nullptr;
}

cDatabase::RefusalReports& cDatabase::refusals()
{
    const auto owner = catalogue.lock();
    return owner ? (*owner)->refusals() : mOwnRefusals;
}

UnitsRepeatReport& cDatabase::fileChanges()
{
    const auto owner = catalogue.lock();
    return owner ? (*owner)->fileChanges() : mOwnFileChanges;
}

AppendFailureReport& cDatabase::appendFailures()
{
    const auto owner = catalogue.lock();
    return owner ? (*owner)->appendFailures() : mOwnAppendFailures;
}

UnitEvents* cDatabase::events() const
{
    if (unitEvents)
        return unitEvents;
    const auto owner = catalogue.lock();
    return owner ? &(*owner)->events() : nullptr;
}

FileLayer& cDatabase::files() const
{
    if (fileLayer)
        return *fileLayer;
    if (const auto owner = catalogue.lock())
        return (*owner)->files();
    return mSystemFiles;
}

bool cDatabase::SaveSettings(const QString& what)
{
    if (const auto owner = catalogue.lock())
        return (*owner)->SaveUnitSettings(*this, what);
    if (!MyXML || !DictionaryFile || DictionaryFile->IsNull())
        return false;
    // Outside a catalogue nothing retries it.
    const QString why = IndexSupport::SaveSettingsFile(*this);
    if (!why.isEmpty())
        Globals::WriteLog(QStringLiteral("unit \"") + name + QStringLiteral("\": ") + what +
                              QStringLiteral(" was not saved: ") + why,
                          Globals::kError);
    return why.isEmpty();
}

cDatabase::~cDatabase()
{
    CloseFiles();
}

namespace {
QString idText(double id)
{
    // Ids are whole numbers: their digits straight away, the same text the
    // "#" pattern gives, without its general rounding (thousands of
    // instructions per name, three names per new unit).
    if (UnitFileChecks::IdNamesItsFiles(id))
        return QString::number(qint64(id));
    return Format(id, QStringLiteral("#"), QLocale::c());
}

QString fileName(const QString& id, const QString& suffix)
{
    QString name;
    name.reserve(kFilePrefix.size() + id.size() + suffix.size());
    name.append(kFilePrefix).append(id).append(suffix);
    return name;
}

std::shared_ptr<FolderItem> childRef(const FolderItem& folder, const QString& id, const QString& suffix)
{
    return std::make_shared<FolderItem>(folder.Child(fileName(id, suffix)));
}
}  // namespace

QString cDatabase::DataFileName(double id)
{
    return fileName(idText(id), kDataSuffix);
}

QString cDatabase::IndexFileName(double id)
{
    return fileName(idText(id), kIndexSuffix);
}

QString cDatabase::SettingsFileName(double id)
{
    return fileName(idText(id), kSettingsSuffix);
}

cDatabase::FileRefs cDatabase::FilesIn(const FolderItem& folder, double id)
{
    const QString text = idText(id);
    return {childRef(folder, text, kDataSuffix), childRef(folder, text, kIndexSuffix),
            childRef(folder, text, kSettingsSuffix)};
}

QString cDatabase::failureText(const FolderItem* file, const QString& step, const QString& detail) const
{
    const QString path = file && !file->IsNull() ? file->NativePath() : QStringLiteral("(none)");
    return QStringLiteral("unit %1 (%2), file %3: %4: %5").arg(name, idText(UniqueID), path, step, detail);
}

void cDatabase::ReadDataAtCurrentPosition(double& date, double& value)
{
    if (!DataStream) {
        Globals::WriteLog(QStringLiteral("datastream is nil in ReadDataAtCurrentPosition for ") + name,
                          Globals::kOrdinary);
        fail<RuntimeException>(MyDataFolderitem.get(), QStringLiteral("reading a record"),
                               QStringLiteral("the data file is not open"));
    }
    // A record must be whole: a torn tail is not a record.
    const qint64 at = DataStream->Position();
    const QByteArray record = DataStream->ReadBytes(kRecordSize);
    if (record.size() < kRecordSize) {
        DataStream->SetPosition(at);
        fail<EndOfFileException>(MyDataFolderitem.get(), QStringLiteral("reading a record"),
                                 QStringLiteral("no whole record at byte %1").arg(at));
    }
    date = qFromBigEndian<double>(record.constData());
    value = qFromBigEndian<double>(record.constData() + kValueOffset);
}

void cDatabase::readSummary()
{
    readSummaryOf(setJunkTailAside(DataStream->Length() / kRecordSize, false));
}

void cDatabase::readSummaryOf(qint64 whole)
{
    if (whole == 0) {
        // No record, so no dates: a date of 0 seconds would show as 1904.
        FirstRecordDate.reset();
        LastRecordDate.reset();
        mCurrentValue = 0;
        RecordCount = 0;
        return;
    }
    double date = 0;
    double value = 0;
    try {
        DataStream->SetPosition(0);
        ReadDataAtCurrentPosition(date, value);
    } catch (const std::exception&) {}
    FirstRecordDate = DateValue(date);
    try {
        DataStream->SetPosition((whole - 1) * kRecordSize);
        ReadDataAtCurrentPosition(date, value);
    } catch (const std::exception&) {}
    LastRecordDate = DateValue(date);
    mCurrentValue = value;
    RecordCount = quint32(whole);
}

namespace {
// A date past the future-date limit that follows `before`, within it, by
// more than the limit itself: no clock gives that. A history that only
// runs past the limit, record after record (this machine's clock put far
// back, not the records forward), is a reading.
bool aheadOfAnyClock(double date, double before, double limit)
{
    return date > limit && before <= limit && date - before > kFutureLimitSeconds;
}

// A date some clock could have given after `before`, the record before it:
// a number, later, and not ahead of any clock.
bool dateIsAReading(double date, double before, double limit)
{
    if (!std::isfinite(date) || date <= 0 || !(date > before))
        return false;
    return !aheadOfAnyClock(date, before, limit);
}
}  // namespace

qint64 cDatabase::setJunkTailAside(qint64 whole, bool afterHeld)
{
    if (whole <= 0 || !DataStream)
        return qMax<qint64>(whole, 0);
    // Told already and left in the file (it could not be written, or not
    // kept aside): judged once for that length, not at every value.
    if (mJunkLeft && DataStream->Length() == mJunkLeft->length)
        return qMin(whole, mJunkLeft->good);
    mJunkLeft.reset();
    const double limit = LatestPlausibleDate();
    const auto dateIn = [](const QByteArray& bytes, qint64 record) {
        return qFromBigEndian<double>(bytes.constData() + record * kRecordSize);
    };
    qint64 good = whole;
    if (afterHeld && Ready && LastRecordDate && RecordCount > 0 && whole > qint64(RecordCount)) {
        // Records added past the unit's last one under the running program:
        // each must be a reading later than the one before it, starting from
        // the unit's last record; the first that is not ends the unit's.
        const qint64 held = RecordCount;
        DataStream->SetPosition(held * kRecordSize);
        const QByteArray bytes = DataStream->ReadBytes((whole - held) * kRecordSize);
        if (bytes.size() != (whole - held) * kRecordSize)
            return whole;
        double before = LastRecordDate->TotalSeconds();
        for (qint64 r = held; r < whole; ++r) {
            const double date = dateIn(bytes, r - held);
            if (!dateIsAReading(date, before, limit)) {
                good = r;
                break;
            }
            before = date;
        }
    } else {
        // At a load the unit knows no last record: only what no clock gave
        // marks the end of its own. A power loss leaves the length on disk
        // and zeros in it (not a date at all), noise dates far ahead; the
        // records out of order but plausible are the rebuild's to sort.
        // Nearly always the last record is a date within the limit, and
        // nothing more is read.
        const auto dateAt = [&](qint64 record, double& date) {
            DataStream->SetPosition(record * kRecordSize);
            const QByteArray bytes = DataStream->ReadBytes(kRecordSize);
            if (bytes.size() != kRecordSize)
                return false;
            date = dateIn(bytes, 0);
            return true;
        };
        double last = 0;
        if (!dateAt(whole - 1, last))
            return whole;
        if (std::isfinite(last) && last > 0 && last <= limit)
            return whole;
        // Walked back a block at a time: first over what is no date, then
        // over dates past the limit, which go only when a short run of them
        // follows a record within it. What a crash leaves is a few blocks of
        // the file system; a longer run is the unit's own history gone
        // wrong (or this machine's clock put far back), for validation to
        // judge, not set aside here.
        constexpr qint64 kFarthest = 64 * kRecordsPerBlock;
        constexpr qint64 kAheadRun = kRecordsPerBlock;
        QByteArray bytes;
        qint64 from = whole;  // the records [from, to) are in `bytes`
        qint64 to = whole;
        const auto date = [&](qint64 r, double& d) {
            if (r < from || r >= to) {
                from = qMax<qint64>(0, r + 1 - kRecordsPerBlock);
                to = r + 1;
                DataStream->SetPosition(from * kRecordSize);
                bytes = DataStream->ReadBytes((to - from) * kRecordSize);
                if (bytes.size() != (to - from) * kRecordSize) {
                    from = to = whole;
                    return false;
                }
            }
            d = dateIn(bytes, r - from);
            return true;
        };
        qint64 r = whole - 1;
        double d = 0;
        for (; r >= 0 && whole - r <= kFarthest; --r) {
            if (!date(r, d))
                return whole;
            if (std::isfinite(d) && d > 0)
                break;
        }
        if (r >= 0 && whole - r > kFarthest)
            return whole;
        good = r + 1;
        if (good > 0 && d > limit) {
            qint64 within = good - 1;
            for (; within >= 0 && good - within <= kAheadRun; --within) {
                if (!date(within, d))
                    return whole;
                if (!std::isfinite(d) || d <= limit)
                    break;
            }
            // Only a leap from the record within the limit marks what follows
            // as no reading.
            double firstAhead = 0;
            if (within >= 0 && good - within <= kAheadRun && std::isfinite(d) && d > 0 &&
                date(within + 1, firstAhead) && aheadOfAnyClock(firstAhead, d, limit))
                good = within + 1;
        }
    }
    if (good == whole)
        return whole;
    const qint64 length = DataStream->Length();
    const qint64 keepBytes = good * kRecordSize;
    const qint64 junkRecords = whole - good;
    DataStream->SetPosition(keepBytes);
    const QByteArray junk = DataStream->ReadBytes(length - keepBytes);
    const double lastGood = good > 0 ? [&] {
        DataStream->SetPosition(keepBytes - kRecordSize);
        return DataStream->ReadDouble();
    }()
                                     : 0;
    const QString dataName = MyDataFolderitem->Name();
    const QString head = name + QStringLiteral(": data file \"") + dataName + QStringLiteral("\" ends in ") +
                         QString::number(junkRecords) +
                         (junkRecords == 1 ? QStringLiteral(" record") : QStringLiteral(" records")) +
                         QStringLiteral(" that cannot be the unit's (not dated after the record before, or past "
                                        "the future-date limit; a crash or another program left them)");
    const QString after = good > 0 ? QStringLiteral("after its record dated ") + DateValue(lastGood).SQLDateTime()
                                   : QStringLiteral("from the start");
    if (fileState.streamsReadOnly() || !DataStream->IsWritable()) {
        tellFileChange(head + QStringLiteral("; the file cannot be written, so they are left in it, and the unit "
                                             "holds its ") +
                       QString::number(good) + QStringLiteral(" good records"));
        mJunkLeft = JunkLeft{length, good};
        return good;
    }
    const QString keptName = dataName + QStringLiteral(".tail ") +
                             Format(Clocks::UniqueMicroseconds(), QStringLiteral("#"), QLocale::c());
    const FolderItem kept = MyDataFolderitem->Parent().Child(keptName);
    // The copy reaches the disk, and its name with it, before the data
    // file is cut: a crash between the two must not lose both.
    bool saved = false;
    if (std::unique_ptr<BinaryStream> out = UnitFiles::createNew(kept, UnitFiles::Kind::Data)) {
        try {
            out->WriteBytesNow(junk.constData(), junk.size());
            saved = out->SyncToDisk();
            out->Close();
        } catch (const std::exception&) {
            saved = false;
        }
        saved = saved && FileOps::SyncFile(files(), MyDataFolderitem->Parent().NativePath());
        if (!saved)
            kept.Delete();
    }
    if (saved) {
        try {
            DataStream->SetLength(keepBytes);
        } catch (const std::exception&) {
            saved = false;
        }
    }
    if (!saved) {
        // Not cut without a copy: the bytes might yet be someone's. The
        // unit's next value is written after its last good record, over
        // the first of them.
        tellFileChange(head + QStringLiteral("; they could not be kept in \"") + keptName +
                       QStringLiteral("\" and are left in the file, and the unit holds its ") +
                       QString::number(good) + QStringLiteral(" good records and stores its next value ") + after +
                       QStringLiteral(", over them"));
        mJunkLeft = JunkLeft{length, good};
        return good;
    }
    if (diskCache* cache = blockCache())
        cache->ClearDiskCache(this);
    tellFileChange(head + QStringLiteral("; their ") + QString::number(junk.size()) +
                   QStringLiteral(" bytes were kept in \"") + keptName + QStringLiteral("\", the file holds its ") +
                   QString::number(good) + QStringLiteral(" good records, and the next value is stored ") + after);
    return good;
}

void cDatabase::tellFileChange(const QString& line)
{
    const QString told = fileChanges().Happened(
        name, [](const QString& units) { return QStringLiteral("unit files (") + units + QLatin1Char(')'); }, line,
        Clocks::Milliseconds());
    if (!told.isEmpty())
        Globals::WriteLog(told, Globals::kOrdinary);
}

void cDatabase::reconcileDataStream(bool replaced, bool reopened)
{
    qint64 length = DataStream->Length();
    // A file that still reaches the unit's last record must hold it there:
    // one of the same length or longer put in its place (a backup put back,
    // another copy renamed over it or written over it) shows in that record,
    // which is read once.
    double onDisk = 0;
    if (!replaced && Ready && length >= qint64(RecordCount) * kRecordSize && !heldLastRecordInPlace(&onDisk)) {
        tellFileChange(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                       QStringLiteral("\" was replaced by another program while the unit held it ") +
                       (reopened ? QStringLiteral("closed") : QStringLiteral("open")) +
                       QStringLiteral(": its record at the unit's last is dated ") + DateValue(onDisk).SQLDateTime() +
                       QStringLiteral(" where the unit's last was dated ") +
                       DateValue(LastRecordDate->TotalSeconds()).SQLDateTime() +
                       QStringLiteral("; the unit now holds the file's records and stores the next value after "
                                      "them"));
        replaced = true;
    }
    // Records another program added or a crash left past the unit's last
    // one, that cannot be its own, go first: with them goes any partial
    // record after them, kept with them, and the line that tells them is
    // the only one. Past a record the unit still holds, each must come
    // after the one before it.
    if (!replaced && (!Ready || length > qint64(RecordCount) * kRecordSize)) {
        const qint64 good = setJunkTailAside(length / kRecordSize, Ready);
        if (good < length / kRecordSize && DataStream->Length() == length) {
            // Told, and left in the file: the unit holds its good records.
            const quint32 held = RecordCount;
            readSummaryOf(good);
            if (Ready && RecordCount != held)
                followChangedDataFile(false);
            return;
        }
        length = DataStream->Length();
    }
    const qint64 torn = length % kRecordSize;
    const qint64 whole = (length - torn) / kRecordSize;
    // A loaded unit knows what its file held. Another program may change the
    // file under it (a disk tool cuts it, an older copy is restored in place
    // or renamed over it): the file decides, and the change is told.
    const bool changed = Ready && (replaced || whole != qint64(RecordCount));
    // (A replaced file was told as it was found.)
    if (changed && !replaced) {
        const qint64 expected = qint64(RecordCount) * kRecordSize;
        tellFileChange(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                       QStringLiteral("\" is %1 bytes long where the unit's %2 records took %3 (another "
                                      "program %4 it); the unit now holds its %5 whole records and stores "
                                      "the next value after them")
                           .arg(length)
                           .arg(RecordCount)
                           .arg(expected)
                           .arg(length < expected ? QStringLiteral("cut") : QStringLiteral("lengthened"))
                           .arg(whole));
    }
    if (torn != 0 && fileState.streamsReadOnly()) {
        // Cut back once the file can be written; the summary reads the
        // whole records meanwhile.
        Globals::WriteLog(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                              QStringLiteral("\" ends in a partial record of ") + QString::number(torn) +
                              QStringLiteral(" bytes, left as it is: the file cannot be written"),
                          Globals::kOrdinary);
    } else if (torn != 0) {
        // A write cut short by a crash leaves a partial record at the end. Cut
        // it back so that every later append stays aligned on whole records.
        Globals::WriteLog(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                              QStringLiteral("\" ended in a partial record of ") + QString::number(torn) +
                              QStringLiteral(" bytes; cut back to ") + QString::number(whole) +
                              QStringLiteral(" whole records"),
                          Globals::kOrdinary);
        DataStream->SetLength(length - torn);
        if (diskCache* cache = blockCache())
            cache->ClearDiskCache(this);
    }
    // The count (and with it the append position) always follows the file,
    // also when the summary came from the start-up cache.
    if (whole != qint64(RecordCount) || torn != 0 || replaced)
        readSummary();
    if (changed)
        followChangedDataFile(replaced);
}

void cDatabase::followChangedDataFile(bool replaced)
{
    // Blocks (and the read descriptor) of the bytes that were: readers must
    // read what the file holds now.
    if (diskCache* cache = blockCache())
        cache->ClearDiskCache(this);
    // A unit still loading reads and checks its index next anyway.
    if (indexLoaded && RecordCount == 0) {
        // An emptied file has no nodes (a rebuild stops at the first record,
        // which is not there).
        emptyIndex();
    } else if (indexLoaded && replaced) {
        // The index file may have been replaced with it (a restore of both):
        // read it afresh; LoadIndex rebuilds one that does not fit.
        const bool indexWasOpen = bool(IndexStream);
        indexLoaded = false;
        LoadIndex();
        // A closed index is opened for reading there; AddIndexPoint opens it
        // for writing when a value needs a node.
        if (!indexWasOpen && IndexStream && !IndexStream->IsWritable()) {
            std::unique_ptr<BinaryStream> read = std::move(IndexStream);
            read->Close();
        }
    } else if (indexLoaded && !indexAgreesWithData()) {
        // Nodes past the new end, or of records that are not there. The
        // rebuild tells the windows and the graphs.
        Globals::WriteLog(name + QStringLiteral(": the index no longer fits the ") + QString::number(RecordCount) +
                              QStringLiteral(" records of the data file; rebuilding the index"),
                          Globals::kOrdinary);
        RebuildIndex();
        return;
    }
    tellWindows();
    dropWhatGraphsLoaded();
}

const FolderItem& cDatabase::unitFile(UnitFiles::Kind kind, const QString& step) const
{
    const bool data = kind == UnitFiles::Kind::Data;
    const std::shared_ptr<FolderItem>& file = data ? MyDataFolderitem : MyIndexFolderitem;
    if (!file || file->IsNull())
        fail<RuntimeException>(nullptr, step,
                               data ? QStringLiteral("the unit has no data file")
                                    : QStringLiteral("the unit has no index file"));
    return *file;
}

namespace {
// The system refuses writing, not the file: a file system mounted (or
// remounted after a disk error) read-only, or permissions that do not let
// this program write the file.
bool writingRefused(int error)
{
    return error == EROFS || error == EACCES || error == EPERM;
}
}  // namespace

std::unique_ptr<BinaryStream> cDatabase::openExisting(UnitFiles::Kind kind, const FolderItem& file)
{
    std::unique_ptr<BinaryStream> stream = UnitFiles::open(file, kind, UnitFiles::Access::ReadWrite);
    if (stream)
        return stream;
    const int error = BinaryStream::LastOpenError();
    if (!writingRefused(error))
        return nullptr;
    // Its history can still be read, listed, drawn and answered: a unit
    // that failed to load would show no records and end the start-up.
    stream = UnitFiles::open(file, kind, UnitFiles::Access::Read);
    if (!stream)
        return nullptr;
    if (fileState.openedForReadingOnly())
        if (const auto owner = catalogue.lock())
            (*owner)->UnitOpenedForReading(*this, error);
    return stream;
}

std::unique_ptr<BinaryStream> cDatabase::openForWriting(UnitFiles::Kind kind, const QString& step)
{
    const FolderItem& file = unitFile(kind, step);
    std::unique_ptr<BinaryStream> stream = openExisting(kind, file);
    if (!stream)
        fail<FilePermissionsExceptions>(&file, step,
                                        QStringLiteral("cannot open it for reading and writing; check the free "
                                                       "space and the folder's permissions"));
    return stream;
}

bool cDatabase::FilesWritable() const
{
    const auto writable = [](const FolderItem& file, UnitFiles::Kind kind) {
        const std::unique_ptr<BinaryStream> probe = UnitFiles::open(file, kind, UnitFiles::Access::ReadWrite);
        if (probe)
            probe->Close();
        return probe != nullptr;
    };
    if (!MyDataFolderitem || MyDataFolderitem->IsNull() || !writable(*MyDataFolderitem, UnitFiles::Kind::Data))
        return false;
    // A missing index file is made (and filled) by the next append.
    return !MyIndexFolderitem || MyIndexFolderitem->IsNull() || !MyIndexFolderitem->Exists() ||
           writable(*MyIndexFolderitem, UnitFiles::Kind::Index);
}

bool cDatabase::remakeRemovedFolder()
{
    if (!MyDataFolderitem || MyDataFolderitem->IsNull() || MyDataFolderitem->Parent().Exists())
        return false;
    if (const auto owner = catalogue.lock())
        return (*owner)->RemakeRemovedFolder();
    return MyDataFolderitem->Parent().CreateAsFolder() == 0;
}

std::unique_ptr<BinaryStream> cDatabase::createFile(UnitFiles::Kind kind, const QString& step)
{
    const FolderItem& file = unitFile(kind, step);
    std::unique_ptr<BinaryStream> stream = UnitFiles::create(file, kind);
    // The database folder removed under the program is made again, once for
    // every unit, and the file with it.
    if (!stream && BinaryStream::LastOpenError() == ENOENT && remakeRemovedFolder())
        stream = UnitFiles::create(file, kind);
    if (!stream)
        fail<FilePermissionsExceptions>(
            &file, step, QStringLiteral("cannot create it; check the free space and the folder's permissions"));
    return stream;
}

bool cDatabase::openDataStream(bool replaced)
{
    DataStream = openExisting(UnitFiles::Kind::Data, *MyDataFolderitem);
    if (!DataStream)
        return false;
    reconcileDataStream(replaced, true);
    return true;
}

bool cDatabase::heldLastRecordInPlace(double* onDisk)
{
    if (!Ready || RecordCount == 0 || !LastRecordDate)
        return true;
    DataStream->SetPosition((qint64(RecordCount) - 1) * kRecordSize);
    const QByteArray last = DataStream->ReadBytes(kRecordSize);
    if (last.size() != kRecordSize)
        return false;
    const double held = LastRecordDate->TotalSeconds();
    const double read = qFromBigEndian<double>(last.constData());
    if (onDisk)
        *onDisk = read;
    // As bits: a damaged date may be no number, and a NaN equals nothing.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&read, &held, sizeof held) == 0;
}

cDatabase::Opening cDatabase::openOrCreate(UnitFiles::Kind kind, bool loaded)
{
    const bool data = kind == UnitFiles::Kind::Data;
    const QString step = data ? QStringLiteral("opening the data file") : QStringLiteral("opening the index file");
    std::unique_ptr<BinaryStream>& stream = data ? DataStream : IndexStream;
    const FolderItem& file = unitFile(kind, step);
    if (loaded) {
        // What the file holds is known: only whether it is still there counts.
        if (file.Exists())
            return Opening::AlreadyLoaded;
        stream = createFile(kind, step);
        return Opening::Created;
    }
    // Made when nothing has its name, else opened as it is: the creation
    // itself tells which, so nothing is looked up first.
    stream = UnitFiles::createNew(file, kind);
    if (stream)
        return Opening::Created;
    if (BinaryStream::LastOpenError() != EEXIST)
        fail<FilePermissionsExceptions>(
            &file, step, QStringLiteral("cannot create it; check the free space and the folder's permissions"));
    stream = openForWriting(kind, step);
    return Opening::Existing;
}

cDatabase::Opening cDatabase::OpenDataFile()
{
    const Opening opening = openOrCreate(UnitFiles::Kind::Data, Ready);
    if (opening == Opening::AlreadyLoaded)
        return opening;
    if (opening == Opening::Existing) {
        if (DataStream->Length() % kRecordSize != 0)
            reconcileDataStream();
        else
            readSummary();
    } else if (RecordCount != 0 || LastRecordDate) {
        // The unit knew records that are gone with its file. Appending at the
        // old count would put zero records dated 1904 before the new value,
        // so its summary and index start again from the empty file.
        tellFileChange(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                       QStringLiteral("\" was missing; a new empty one was made and the ") +
                       QString::number(RecordCount) + QStringLiteral(" records it held are gone"));
        RecordCount = 0;
        FirstRecordDate.reset();
        LastRecordDate.reset();
        mCurrentValue = 0;
        emptyIndex();
        if (diskCache* cache = blockCache())
            cache->ClearDiskCache(this);
        dropWhatGraphsLoaded();
    }
    Ready = true;
    return opening;
}

void cDatabase::emptyIndex()
{
    IndexDate.clear();
    if (IndexStream)
        IndexStream->SetLength(0);
    else if (MyIndexFolderitem && MyIndexFolderitem->Exists())
        MyIndexFolderitem->Delete();
}

cDatabase::Opening cDatabase::OpenIndexFile(bool dataKnownEmpty)
{
    // A new index file for records already there is filled from them.
    const Opening opening = openOrCreate(UnitFiles::Kind::Index, indexLoaded);
    if (opening == Opening::Created && !dataKnownEmpty && DataStream && DataStream->Length() > 0)
        RebuildIndex();
    return opening;
}

void cDatabase::openAndLoad()
{
    // A data file made just now holds no record: there is nothing to index
    // and no length to ask the system for.
    const bool dataMadeNow = OpenDataFile() == Opening::Created;
    const Opening index = OpenIndexFile(dataMadeNow);
    if (dataMadeNow && index == Opening::Created && !indexLoaded && !mIndexDamaged) {
        IndexDate.clear();
        indexLoaded = true;
    } else {
        LoadIndex();
    }
    Ready = true;
}

void cDatabase::CloseFiles()
{
    OpenUnitFiles::forget(this);
    fileState.closed();
    if (DataStream) {
        std::unique_ptr<BinaryStream> s = std::move(DataStream);
        s->Close();
    }
    if (IndexStream) {
        std::unique_ptr<BinaryStream> s = std::move(IndexStream);
        s->Close();
    }
}

void cDatabase::closeFilesAfterFailure() noexcept
{
    OpenUnitFiles::forget(this);
    fileState.closed();
    for (std::unique_ptr<BinaryStream>* stream : {&DataStream, &IndexStream}) {
        if (const std::unique_ptr<BinaryStream> s = std::move(*stream)) {
            // The bytes lost are the failure's, told by the append.
            try {
                s->Close();
            } catch (const std::exception&) {
            }
        }
    }
}

void cDatabase::Flush()
{
    if (DataStream)
        DataStream->Flush();
    if (IndexStream)
        IndexStream->Flush();
}

void cDatabase::ReOpenFiles()
{
    OpenUnitFiles::forget(this);
    applyFolderRemoval();
    if (!Ready)
        openAndLoad();
    if (!IndexStream && MyIndexFolderitem && !MyIndexFolderitem->Exists())
        OpenIndexFile();
    if (!DataStream) {
        // Opened straight away (one system call less per append than asking
        // first); only a missing file is created.
        const bool opened = MyDataFolderitem && !MyDataFolderitem->IsNull() && openDataStream();
        if (!opened && (!MyDataFolderitem || BinaryStream::LastOpenError() == ENOENT))
            OpenDataFile();
    }
}

cDatabase::AppendPlan cDatabase::openFilesForAppend()
{
    // Out of the set while the append runs: opening may yield (an index
    // rebuild), and the set must not close the files under it.
    OpenUnitFiles::forget(this);
    applyFolderRemoval();
    // Streams opened for reading while the files could not be written are
    // opened anew for the value.
    if (fileState.streamsReadOnly())
        CloseFiles();
    // The data file kept open since the last append: one look at it, the
    // only system call before the write when the index is open too. Another
    // program may have cut or lengthened it (the next record goes after its
    // last whole record), or renamed another file over it or removed it (no
    // name leads to the open file any more: the values would go into no
    // file). The index file is looked at where a value writes into it
    // (AddIndexPoint) and whenever it is opened again. A unit whose index
    // could not be opened is looked at as well.
    bool replaced = false;
    if (DataStream) {
        const std::optional<BinaryStream::FileStatus> status = DataStream->Status();
        const UnitFileLook::Change change = UnitFileLook::Of(status, qint64(RecordCount) * kRecordSize);
        if (status && !status->linked) {
            // The folder itself gone: made again once for the home, and
            // every unit starts anew in it, told in that one line.
            if (remakeRemovedFolder()) {
                applyFolderRemoval();
            } else {
                tellFileChange(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                               QStringLiteral("\" was replaced or removed by another program while the unit held "
                                              "it open; its %1 records are no longer the unit's, and the values "
                                              "from now on go into the file of that name")
                                   .arg(RecordCount));
                replaced = true;
            }
            CloseFiles();
        } else {
            if (change == UnitFileLook::Change::Resized) {
                reconcileDataStream();
                // It may yield: a job that suspended the writes meanwhile
                // owns the files now, and the value waits for it.
                if (disableFileWrites())
                    return AppendPlan::Queue;
            }
            if (IndexStream)
                return planFor();
        }
    }
    if (!Ready)
        openAndLoad();
    const bool indexWasOpen = bool(IndexStream);
    // The index is opened rather than looked for: one call, and the next
    // appends need neither. Only a missing one is made (and filled). A unit
    // that the full set of open files will not keep is opened beside it for
    // this value only: its index is opened where the value adds a node
    // (AddIndexPoint, which also makes a missing one), not opened and closed
    // again unused.
    if (!IndexStream && MyIndexFolderitem && !MyIndexFolderitem->IsNull() && OpenUnitFiles::wouldKeep(this)) {
        IndexStream = UnitFiles::open(*MyIndexFolderitem, UnitFiles::Kind::Index, UnitFiles::Access::ReadWrite);
        if (!IndexStream && BinaryStream::LastOpenError() == ENOENT)
            OpenIndexFile();
    }
    const bool indexOpenedNow = IndexStream && !indexWasOpen;
    if (!DataStream) {
        const bool opened = MyDataFolderitem && !MyDataFolderitem->IsNull() && openDataStream(replaced);
        if (!opened && (!MyDataFolderitem || BinaryStream::LastOpenError() == ENOENT))
            OpenDataFile();  // removed: made anew, and the records it held are told gone
    }
    // An index opened again may have changed while the unit held it closed;
    // looked at after the data file, whose replacement reads the index
    // afresh.
    if (indexOpenedNow && indexLoaded && DataStream)
        CheckIndexFile();
    return planFor();
}

cDatabase::AppendPlan cDatabase::planFor() const
{
    if (fileState.writesRefused())
        return AppendPlan::Refuse;
    // Loading the unit, or following a file another program changed, may
    // have yielded; a job that suspended the writes meanwhile owns the
    // files now (and may have closed them): the value waits for it.
    if (disableFileWrites())
        return AppendPlan::Queue;
    if (!DataStream)
        return AppendPlan::Fail;
    return AppendPlan::Write;
}

void cDatabase::FilesRemovedWithFolder()
{
    // Streams open outside the set of kept files belong to work under way
    // on the unit (an append, an index rebuild, a reader): it is not cut
    // short; the unit starts again at its next opening.
    if ((DataStream || IndexStream) && !OpenUnitFiles::isKept(this)) {
        mFilesGoneWithFolder = true;
        return;
    }
    startAgainFromNoRecords();
}

void cDatabase::applyFolderRemoval()
{
    if (!std::exchange(mFilesGoneWithFolder, false))
        return;
    startAgainFromNoRecords();
    // An index written meanwhile into the new folder described the old
    // records.
    emptyIndex();
}

void cDatabase::startAgainFromNoRecords()
{
    CloseFiles();
    if (diskCache* cache = blockCache())
        cache->ClearDiskCache(this);
    RecordCount = 0;
    FirstRecordDate.reset();
    LastRecordDate.reset();
    mCurrentValue = 0;
    IndexDate.clear();
    indexSeen = {};
    mIndexDamaged = false;
    // Known to be empty, as the new files will be.
    if (Ready)
        indexLoaded = true;
    tellWindows();
    dropWhatGraphsLoaded();
}

void cDatabase::LoadFromFile(const std::shared_ptr<FolderItem>& dataFile, const std::shared_ptr<FolderItem>& indexFile,
                             const std::shared_ptr<FolderItem>& settingsFile)
{
    MyDataFolderitem = dataFile;
    MyIndexFolderitem = indexFile;
    DictionaryFile = settingsFile;
    UnitFileChecks::LoadSettings(*this);
    openAndLoad();
    // A unit is made to take a value: its new files stay open in the bounded
    // set for that first append instead of being closed and opened again.
    if (DataStream && IndexStream)
        OpenUnitFiles::keepOpen(this);
    else
        CloseFiles();
}

void cDatabase::loadFromFolder(const FolderItem& folder)
{
    if (folder.IsNull())
        fail<NilObjectException>(nullptr, QStringLiteral("loading from the database folder"),
                                 QStringLiteral("no folder was given"));
    FileRefs files = FilesIn(folder, UniqueID);
    MyDataFolderitem = std::move(files.data);
    MyIndexFolderitem = std::move(files.index);
    DictionaryFile = std::move(files.settings);
    if (!MyXML)
        UnitFileChecks::LoadSettings(*this);
    try {
        openAndLoad();
    } catch (...) {
        // The data file may be open and the unit marked ready before the
        // index failed: a unit half loaded would hold its file for the run
        // and never be tried again.
        closeFilesAfterFailure();
        Ready = false;
        throw;
    }
    CloseFiles();
}

bool cDatabase::LoadFromFolderWhenDue(const FolderItem& folder)
{
    const qint64 now = Clocks::Milliseconds();
    const auto owner = catalogue.lock();
    if (!fileState.loadDue(now, owner ? (*owner)->gSaveRetryPeriodMs : 60'000))
        return false;
    try {
        loadFromFolder(folder);
    } catch (const std::exception& e) {
        if (fileState.loadFailed(now))
            Globals::WriteLog(QStringLiteral("error loading unit database: ") + name + QStringLiteral(" (") +
                                  QString::fromUtf8(e.what()) +
                                  QStringLiteral("); its values are not stored until it loads, and it is tried "
                                                 "again at its next value, once a minute at most"),
                              Globals::kError);
        return false;
    }
    if (fileState.loaded())
        Globals::WriteLog(name + QStringLiteral(": the unit loads again, and its values are stored again"),
                          Globals::kOrdinary);
    return true;
}

bool cDatabase::LoadWhenDue()
{
    return Ready || LoadFromFolderWhenDue(databaseFolder());
}

double cDatabase::CurrentValue()
{
    // A gauge asks at each redraw: a unit that cannot be loaded is tried
    // again once a minute at most, as for the host's values.
    if (!Ready && !LoadWhenDue())
        fail<RuntimeException>(MyDataFolderitem.get(), QStringLiteral("reading the current value"),
                               QStringLiteral("the unit's files could not be loaded"));
    return mCurrentValue;
}

void cDatabase::ShowDetailWindow(StoreLinks::UnitWindowFactory* windows)
{
    if (MyDetailWindow) {
        MyDetailWindow->Show();
        return;
    }
    if (windows)
        MyDetailWindow = windows->NewUnitWindow(*this);
}

void cDatabase::SetReapDateDEP(qint64 days)
{
    if (const auto index = catalogue.lock())
        (*index)->SetLegacyReapDays(*this, days);
}
