// The start-up load (catalogue file, then every unit's summary from the
// start-up cache or from the unit's own files) and the commit at quit that
// writes the start-up cache.
//
// The cache is trusted only whole. It is checked frame by frame before any
// unit is touched: a frame that fails its length or checksum, a record whose
// fields do not add up to its length or an id met twice makes the load
// delete the cache and read every unit from its files, which are the truth
// the cache only summarises. The cache is read into memory at once, so
// nothing in it can make the load allocate more than the file's size.
//
// A sound record whose id the catalogue lacks is a unit the catalogue lost
// (a catalogue cut short, or lost with only the cache left): its files are
// still on disk, and a unit a script made is never reported by the host
// again, so the unit is recovered under its id, with the name its settings
// document keeps, and the catalogue file is saved with it at once. A
// catalogue that is missing, cannot be read, is emptied, filled with zeros
// or cut short may have lost units that no cache brings back (a start after
// a crash has none): the folder is then listed once, and every unit whose
// data file it holds comes back from its files the same way.
//
// The load touches no restored unit's files: that is what makes it fast. A
// restored unit keeps the cache's claim on its files (record count, last
// record, index dates, settings) until it is checked against them,
// when the catalogue first hands it out or when the sweep that the load
// arms reaches it; a unit whose files disagree is loaded from them.

#include "core/CXML.h"
#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/Clocks.h"
#include "platform/MainThread.h"
#include "platform/MemoryBlock.h"
#include "platform/NumberFormat.h"
#include "platform/SafeReplace.h"
#include "store/FolderEntryNames.h"
#include "store/IndexSupport.h"
#include "store/StoreLinks.h"
#include "store/UnitCatalogueFormat.h"
#include "store/UnitEvents.h"
#include "store/UnitFileChecks.h"
#include "store/UnitFileFormat.h"
#include "store/UnitFileLook.h"
#include "store/diskCache.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unordered_set>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

using namespace UnitCatalogueFormat;

// The restored units, in catalogue order, for the sweep that checks those
// nobody asked for.
struct IndexSupport::StartupLoad {
    std::vector<std::weak_ptr<cDatabase>> units;
    size_t next = 0;
    MainTimer sweep;
};

IndexSupport::IndexSupport(diskCache& cache, FileLayer& files)
    : mRestored(std::make_unique<StartupLoad>()), mEvents(std::make_unique<UnitEvents>()),
      mSelf(std::make_shared<IndexSupport*>(this)), mCache(&cache), mFiles(&files)
{}

IndexSupport::IndexSupport(diskCache& cache)
    : mRestored(std::make_unique<StartupLoad>()), mEvents(std::make_unique<UnitEvents>()),
      mSelf(std::make_shared<IndexSupport*>(this)), mCache(&cache), mFiles(&mSystemFiles)
{}

IndexSupport::IndexSupport()
    : mRestored(std::make_unique<StartupLoad>()), mEvents(std::make_unique<UnitEvents>()),
      mSelf(std::make_shared<IndexSupport*>(this)), mOwnCache(std::make_unique<diskCache>()), mCache(mOwnCache.get()),
      mFiles(&mSystemFiles)
{}

IndexSupport::~IndexSupport() = default;

ProgramState& IndexSupport::state() const
{
    return mCache->state();
}

namespace {

quint32 checksum(const char* data, qint64 size)
{
    return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), uInt(size)));
}

// `progress` is the loading window, null for a program without one.
void progressShow(StoreLinks::LoadingProgress* progress)
{
    if (progress)
        progress->show();
}
void progressValue(StoreLinks::LoadingProgress* progress, qint64 value)
{
    if (progress)
        progress->setValue(value);
}

// What the catalogue stage found of the file's damage.
struct CatalogueLoss {
    // The file may have lost units: it holds less than its count, fewer
    // bytes than the count itself, entries that name no unit or an
    // impossible count. Such a file says nothing of the units it no longer
    // lists, so the load looks for them in the folder.
    bool lost = false;
    // Its entries are not as read: the file is saved again after the load
    // looked for the units it lost.
    bool saveAgain = false;
};

// Catalogue stage: the units of the catalogue file, without their summaries.
// Returns false when the file cannot be opened (logged).
bool readCatalogue(IndexSupport& catalogue, qint64& storedCount, CatalogueLoss& loss,
                   StoreLinks::LoadingProgress* progress)
{
    std::unique_ptr<BinaryStream> in = BinaryStream::Open(catalogue.gIndexFile);
    if (!in) {
        Globals::WriteLog(QStringLiteral("unable to access the unit index file, no data was loaded."),
                          Globals::kOrdinary);
        return false;
    }
    const QByteArray bytes = in->ReadBytes(in->Length());
    in->Close();
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    // An emptied file (a crash before its bytes reached the disk) has not
    // even the count.
    loss.lost = size < kCatalogueHeaderSize;
    const qint32 lastIndex = size >= kCatalogueHeaderSize ? qFromBigEndian<qint32>(data) : -1;
    const qint64 claimed = qint64(lastIndex) + 1;
    // A count the bytes cannot hold is damage, not a promise.
    bool impossible = false;
    const qint64 limit = EntriesToRead(claimed, size, kCatalogueHeaderSize, kCatalogueMinEntrySize, &impossible);
    if (impossible)
        Globals::WriteLog(QStringLiteral("the unit index file claims %1 units, more than its %2 bytes can hold; "
                                         "the units its bytes hold are read and the file is saved again")
                              .arg(claimed)
                              .arg(size),
                          Globals::kOrdinary);
    storedCount = limit;

    progressShow(progress);
    if (progress) {
        progress->setMaximum(limit);
        progress->setLabel(QStringLiteral("Loading ") + QString::number(limit) + QStringLiteral(" unit Databases"));
    }

    qint64 at = kCatalogueHeaderSize;
    qint64 read = 0;
    bool shortFile = false;
    qint64 leftOut = 0;
    // Told in one line after the loop: a zero-filled file of any length
    // may hold many of them.
    qint64 namingNoUnit = 0;
    for (; read < limit; ++read) {
        // The stored count is trusted only as far as the file reaches.
        const qint64 nameLength = at < size ? quint8(data[at]) : -1;
        if (nameLength < 0 || at + 1 + nameLength + 8 > size) {
            shortFile = true;
            if (!impossible)
                Globals::WriteLog(QStringLiteral("the unit index file ends after ") + QString::number(read) +
                                      QStringLiteral(" of ") + QString::number(claimed) +
                                      QStringLiteral(" entries; the units read are kept"),
                                  Globals::kOrdinary);
            break;
        }
        const QString name = QString::fromUtf8(data + at + 1, nameLength);
        const double id = qFromBigEndian<double>(data + at + 1 + nameLength);
        at += 1 + nameLength + 8;
        if (id == kNoUnitId) {
            ++namingNoUnit;
            ++leftOut;
            YieldToNextThread();
            continue;
        }
        if (!UnitFileChecks::IdNamesItsFiles(id)) {
            // Such an id (a damaged byte makes one) would read and write the
            // files of the unit whose whole id it rounds to.
            Globals::WriteLog(QStringLiteral("the unit index file names unit \"") + name +
                                  QStringLiteral("\" with id ") + QString::number(id, 'g', 17) +
                                  QStringLiteral(", which does not name its own files; the entry is left out"),
                              Globals::kError);
            ++leftOut;
            YieldToNextThread();
            continue;
        }
        try {
            auto unit = std::make_shared<cDatabase>();
            unit->catalogue = catalogue.handle();
            unit->UniqueID = id;
            unit->name = name;
            catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(name), unit);
            catalogue.gUnitIndexByID->insert(id, unit);
        } catch (const std::exception&) {
            Globals::WriteLog(QStringLiteral("error loading unit database: ") + name, Globals::kOrdinary);
        }
        YieldToNextThread();
    }
    if (namingNoUnit > 0)
        Globals::WriteLog(QStringLiteral("the unit index file holds %1 %2 with the id 0, which names no unit (as in a "
                                         "file filled with zeros); left out, and the file is saved without them")
                              .arg(namingNoUnit)
                              .arg(namingNoUnit == 1 ? QStringLiteral("entry") : QStringLiteral("entries")),
                          Globals::kError);
    if (impossible || shortFile || leftOut > 0) {
        storedCount = read - leftOut;
        // Saved once the units it lost came back from the folder, and
        // before anything else may save it: the next start must not meet
        // the same damage, nor a later save be the first to repair it. A
        // save of what was read alone would, after a kill before the
        // units came back, look sound and lose them for good.
        loss.lost = true;
        loss.saveAgain = true;
    }
    return true;
}

// A unit that cannot be loaded is logged and left not Ready (it is tried
// again when it is next used, once a minute at most); the others load and
// the start goes on.
void loadUnitFromFiles(IndexSupport& catalogue, cDatabase& unit)
{
    unit.LoadFromFolderWhenDue(catalogue.state().gDatabaseFolder);
}

// Every unit of the id index loads itself from its files.
void loadEveryUnitFromFiles(IndexSupport& catalogue, StoreLinks::LoadingProgress* progress)
{
    qint64 done = 0;
    for (const auto& [id, unit] : catalogue.gUnitIndexByID->entries()) {
        loadUnitFromFiles(catalogue, *unit);
        ++done;
        if (done % kProgressStep == 0)
            progressValue(progress, done);
        YieldToNextThread();
    }
}

struct CachedRecord {
    IndexSupport::UnitRef unit;
    qint64 offset;  // of the record, past its frame header
    qint64 length;
    bool recovered;  // not in the catalogue: entered in the id index when restored
};

// Checks every frame of a version-3 cache. Empty `why` when the whole cache
// can be used.
std::vector<CachedRecord> checkFrames(IndexSupport& catalogue, const QByteArray& bytes, QString& why)
{
    std::vector<CachedRecord> records;
    QSet<double> seen;
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    qint64 at = kStartupCacheHeaderSize;
    while (at < size) {
        const qint64 frameStart = at;
        const auto where = [&] {
            return QStringLiteral("record ") + QString::number(records.size() + 1) + QStringLiteral(" at byte ") +
                   QString::number(frameStart);
        };
        if (size - at < kFrameHeaderSize) {
            why = where() + QStringLiteral(": frame header cut short");
            return {};
        }
        const qint64 length = qFromBigEndian<quint32>(data + at);
        const quint32 sum = qFromBigEndian<quint32>(data + at + 4);
        const qint64 start = at + kFrameHeaderSize;
        if (length > size - start) {
            why = where() + QStringLiteral(": record cut short");
            return {};
        }
        if (checksum(data + start, length) != sum) {
            why = where() + QStringLiteral(": checksum does not match");
            return {};
        }
        // The fields must add up to the frame's length exactly.
        if (length < kMinRecordSize) {
            why = where() + QStringLiteral(": record too short");
            return {};
        }
        const qint64 settingsLength = qFromBigEndian<quint32>(data + start + kRecordSettingsLengthOffset);
        if (settingsLength > length - kMinRecordSize) {
            why = where() + QStringLiteral(": settings longer than the record");
            return {};
        }
        const qint64 bound = qFromBigEndian<qint32>(data + start + kRecordSettingsOffset + settingsLength);
        if (bound < -1 || kMinRecordSize + settingsLength + 8 * (bound + 1) != length) {
            why = where() + QStringLiteral(": index dates do not fill the record");
            return {};
        }
        const double id = qFromBigEndian<double>(data + start + kRecordIdOffset);
        // What an earlier run made of an entry naming no unit: the rest of
        // the cache is good.
        if (id == kNoUnitId) {
            Globals::WriteLog(where() + QStringLiteral(" of the startup cache has the id 0, which names no unit; it "
                                                       "is left out"),
                              Globals::kError);
            at = start + length;
            continue;
        }
        if (!UnitFileChecks::IdNamesItsFiles(id)) {
            why = where() + QStringLiteral(": unit id ") + QString::number(id, 'g', 17) +
                  QStringLiteral(" does not name its own files");
            return {};
        }
        IndexSupport::UnitRef unit = catalogue.gUnitIndexByID->value(id);
        const bool recovered = !unit;
        if (recovered) {
            unit = std::make_shared<cDatabase>();
            unit->catalogue = catalogue.handle();
            unit->UniqueID = id;
        }
        if (seen.contains(id)) {
            why = where() + QStringLiteral(": unit id ") + Format(id, QStringLiteral("#"), QLocale::c()) +
                  QStringLiteral(" appears twice");
            return {};
        }
        seen.insert(id);
        records.push_back({unit, start, length, recovered});
        at = start + length;
        YieldToNextThread();
    }
    return records;
}

// Gives every catalogue unit a fresh object with only its id and name, as
// the catalogue stage made it, and drops the units recovered from the
// cache: what a failed cache restore left behind is dropped. Nothing else
// holds the units during the load.
void renewUnits(IndexSupport& catalogue, const std::vector<CachedRecord>& records)
{
    for (const CachedRecord& record : records)
        if (record.recovered && catalogue.gUnitIndexByID->value(record.unit->UniqueID) == record.unit)
            catalogue.gUnitIndexByID->remove(record.unit->UniqueID);
    QHash<const cDatabase*, IndexSupport::UnitRef> renewed;
    for (qsizetype i = 0; i < catalogue.gUnitIndexByID->size(); ++i) {
        const IndexSupport::UnitRef& old = catalogue.gUnitIndexByID->valueAt(i);
        auto fresh = std::make_shared<cDatabase>();
        fresh->catalogue = catalogue.handle();
        fresh->UniqueID = old->UniqueID;
        fresh->name = old->name;
        renewed.insert(old.get(), fresh);
        catalogue.gUnitIndexByID->setValueAt(i, fresh);
    }
    for (qsizetype i = 0; i < catalogue.gUnitIndexByName->size(); ++i)
        catalogue.gUnitIndexByName->setValueAt(i, renewed.value(catalogue.gUnitIndexByName->valueAt(i).get()));
}

// Restores the units from checked records. False (after renewing the units)
// when a record cannot be read after all.
bool restoreFromRecords(IndexSupport& catalogue, const QByteArray& bytes, const std::vector<CachedRecord>& records,
                        QString& why, StoreLinks::LoadingProgress* progress)
{
    qint64 k = 1;
    // One stream over the whole cache; every record was checked to lie
    // inside it and to add up to its frame's length.
    BinaryStream in(bytes);
    for (const CachedRecord& record : records) {
        try {
            if (record.recovered)
                catalogue.gUnitIndexByID->insert(record.unit->UniqueID, record.unit);
            in.SetPosition(record.offset + kRecordFirstDateOffset);
            record.unit->initFromStartupCache(in);
        } catch (const std::exception& e) {
            why = QStringLiteral("record ") + QString::number(k) + QStringLiteral(": ") + QString::fromUtf8(e.what());
            renewUnits(catalogue, records);
            return false;
        }
        if (k % kProgressStep == 0)
            progressValue(progress, k);
        YieldToNextThread();
        ++k;
    }
    return true;
}

// What a restored unit's record promises of its files, and what they hold.
struct FileProbe {
    // In: the paths and what the record says.
    QByteArray dataPath;
    QByteArray indexPath;
    QByteArray settingsPath;  // empty when the unit had no settings file
    qint64 settingsLength = 0;
    qint64 records = 0;
    qint64 nodes = 0;
    double lastDate = 0;  // 0 when the record has none
    // The index dates the record holds.
    const QVector<double>* indexDates = nullptr;
    // When the cache was written, as a change time of its file system
    // `cacheDevice`; none when its time cannot vouch for files.
    std::optional<timespec> cacheWritten;
    dev_t cacheDevice = 0;
    qint64 changeTimeGranuleNs = 0;
    // Out: empty when the data and index files agree, else what differs;
    // whether the settings file may differ from the document last checked.
    QString differs;
    bool settingsDiffer = false;
    // The index file as it was looked at, when it holds the record's dates.
    std::optional<BinaryStream::FileStatus> index;
};

bool earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// A change time as a file system whose clock ticks every `granuleNs` keeps
// it (0: as given).
timespec cutToGranule(const timespec& t, qint64 granuleNs)
{
    if (granuleNs <= 1)
        return t;
    constexpr qint64 kSecond = 1'000'000'000;
    qint64 ns = qint64(t.tv_sec) * kSecond + t.tv_nsec;
    ns -= ((ns % granuleNs) + granuleNs) % granuleNs;
    const qint64 seconds = ns >= 0 ? ns / kSecond : -((-ns + kSecond - 1) / kSecond);
    timespec cut{};
    cut.tv_sec = time_t(seconds);
    cut.tv_nsec = long(ns - seconds * kSecond);
    return cut;
}

// What one look at a file tells: its length (-1 when it cannot be asked)
// and whether it last changed before the cache was written. Both times are
// change times that the same file system stamped from the same clock, cut
// down to the same tick, which no program can set; a change in the tick of
// the cache's own stamp counts as later, and a file on another file system
// as changed.
struct FileLook {
    qint64 length = -1;
    bool unchangedSinceCache = false;
};

FileLook look(const QByteArray& path, const FileProbe& probe)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), probe.cacheWritten && st.st_dev == probe.cacheDevice &&
                                    earlier(cutToGranule(st.st_ctim, probe.changeTimeGranuleNs), *probe.cacheWritten)};
}

// Whether the index file at `path` holds exactly `dates`.
bool indexHolds(const QByteArray& path, const QVector<double>& dates)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const qint64 length = qint64(dates.size()) * UnitFileFormat::kIndexEntrySize;
    QByteArray bytes(length + 1, Qt::Uninitialized);
    const qint64 got = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    if (got < 0)
        return false;
    bytes.resize(got);
    return UnitFileLook::IndexBytesHold(bytes, dates);
}

// Tells from the files' lengths, and from one read at the data file's
// promised last record, whether the files are as the record says. The read
// asks for two records' worth: exactly one comes back only when the file
// ends where the record says. A file
// that has not changed since the cache was written is as the cache says:
// its length is looked at, its last record is not read, and a settings file
// of the cache's length is not read again (it was whole when the cache was
// written: read at that run's start or saved by it). Where the change times
// cannot vouch, a settings file is read again only when its length differs:
// reading it would drop what the cache's copy holds of changes the host
// made without a save. Damage that keeps both lengths and the last record
// is for validation to find.
void probeFiles(FileProbe& probe)
{
    using namespace UnitFileFormat;
    if (!probe.settingsPath.isEmpty()) {
        const FileLook settings = look(probe.settingsPath, probe);
        probe.settingsDiffer =
            settings.length != probe.settingsLength || (probe.cacheWritten && !settings.unchangedSinceCache);
    }
    const FileLook indexLook = look(probe.indexPath, probe);
    const qint64 indexLength = indexLook.length;
    if (indexLength != probe.nodes * kIndexEntrySize) {
        probe.differs = QStringLiteral("the index file holds %1 bytes where the startup cache has %2 index dates")
                            .arg(indexLength)
                            .arg(probe.nodes);
        return;
    }
    // An index changed since the cache was written (or where change times
    // cannot vouch) is held to the cache's dates, byte for byte: another
    // program may have written over it at its length.
    if (!indexLook.unchangedSinceCache && probe.indexDates && !indexHolds(probe.indexPath, *probe.indexDates)) {
        probe.differs = QStringLiteral("the index file changed since the startup cache was written and no longer "
                                       "holds its %1 index dates")
                            .arg(probe.nodes);
        return;
    }
    probe.index = UnitFileLook::AtPath(probe.indexPath);
    const qint64 expected = probe.records * kRecordSize;
    const FileLook data = look(probe.dataPath, probe);
    if (data.length == expected && data.unchangedSinceCache)
        return;
    const int fd = ::open(probe.dataPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        probe.differs = QStringLiteral("the data file cannot be opened (") + QString::fromUtf8(std::strerror(errno)) +
                        QLatin1Char(')');
        return;
    }
    const qint64 at = expected >= kRecordSize ? expected - kRecordSize : 0;
    char bytes[2 * kRecordSize];
    const qint64 got = ::pread(fd, bytes, sizeof bytes, at);
    // Only a file that does not end where promised costs a look at its length.
    const bool endsThere = got == expected - at;
    struct stat st;
    const qint64 length = endsThere ? expected : (fstat(fd, &st) == 0 ? qint64(st.st_size) : -1);
    ::close(fd);
    if (!endsThere) {
        probe.differs = QStringLiteral("the data file holds %1 bytes where the startup cache has %2 records")
                            .arg(length)
                            .arg(probe.records);
        return;
    }
    // An empty unit may keep a last date: a reap that removed every record
    // keeps the newest one's date and value, so nothing older is taken.
    if (probe.records == 0)
        return;
    const double date = qFromBigEndian<double>(bytes);
    // Compared as bits: a damaged date may be no number at all, and a NaN
    // equals nothing, itself included.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (std::memcmp(&date, &probe.lastDate, sizeof date) != 0)
        probe.differs = QStringLiteral("the data file's last record is dated %1 where the startup cache has %2")
                            .arg(QString::number(date, 'f', 0), QString::number(probe.lastDate, 'f', 0));
}

// Takes back what the start-up cache told of `unit`'s files, so that its
// loader reads them afresh. Its settings stay: the cache's copy holds changes
// the host made without a save.
void forgetSummary(cDatabase& unit)
{
    unit.FirstRecordDate.reset();
    unit.LastRecordDate.reset();
    unit.setCurrentValue(0);
    unit.RecordCount = 0;
    unit.IndexDate.clear();
    unit.indexLoaded = false;
    unit.Ready = false;
}

QString fileStem(const cDatabase& unit)
{
    return UnitFileFormat::kFilePrefix + Format(unit.UniqueID, QStringLiteral("#"), QLocale::c());
}

// File systems whose change times a program can set (FAT and exFAT take
// them from the modification time; NTFS and HFS+ keep what another system
// wrote; a FUSE daemon reports what it likes) or that another machine's
// clock stamps (NFS, SMB, 9P, AFS, Ceph, cluster file systems).
bool changeTimesAreForeign(qint64 type)
{
    switch (type) {
    case 0x4d44:      // MSDOS_SUPER_MAGIC (FAT, vfat)
    case 0x2011BAB0:  // EXFAT_SUPER_MAGIC
    case 0x5346544e:  // NTFS3
    case 0x4244:      // HFS
    case 0x482b:      // HFS+
    case 0x65735546:  // FUSE
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x00C36400:  // Ceph
    case 0x7461636f:  // OCFS2
    case 0x01161970:  // GFS2
    case 0x73757245:  // Coda
        return true;
    default:
        return false;
    }
}

qint64 statfsType(const QByteArray& folderPath)
{
    struct statfs fs;
    return ::statfs(folderPath.constData(), &fs) == 0 ? qint64(fs.f_type) : -1;
}

// When the cache was written, where that time can vouch for files that have
// not changed since. The time is the change time its file system gave the
// cache's file when it was made, before any record (see CommitAllData).
// It vouches for nothing:
// - on a file system whose change times are foreign (changeTimesAreForeign)
//   or whose type cannot be asked;
// - ahead of the clock: a clock set back since makes a later change of a
//   unit file seem older than the cache;
// - ahead of the cache file's own change time, or of the folder's: every
//   step of the writing after the stamp, and the rename into place, changed
//   them later on that clock. A folder whose entries changed at a time
//   before the stamp tells of a clock set back since and caught up again,
//   with files made, replaced or removed meanwhile, whose unit files may
//   then seem older than the cache too.
struct CacheStamp {
    std::optional<timespec> written;
    dev_t device = 0;
};

CacheStamp cacheStamp(const IndexSupport& catalogue, const QByteArray& bytes, const FolderItem& cacheFile)
{
    timespec written{};
    written.tv_sec = time_t(qFromBigEndian<qint64>(bytes.constData() + kStartupCacheTimeOffset));
    const quint32 nanoseconds = qFromBigEndian<quint32>(bytes.constData() + kStartupCacheTimeOffset + 8);
    if (nanoseconds >= 1'000'000'000)
        return {};
    written.tv_nsec = long(nanoseconds);
    const QByteArray folderPath = QFile::encodeName(cacheFile.Parent().NativePath());
    const qint64 type = catalogue.gFileSystemType ? catalogue.gFileSystemType(folderPath) : statfsType(folderPath);
    if (type == -1 || changeTimesAreForeign(type))
        return {};
    struct stat cacheSt, folderSt;
    timespec now{};
    if (::stat(QFile::encodeName(cacheFile.NativePath()).constData(), &cacheSt) != 0 ||
        ::stat(folderPath.constData(), &folderSt) != 0 || cacheSt.st_dev != folderSt.st_dev ||
        clock_gettime(CLOCK_REALTIME, &now) != 0)
        return {};
    const qint64 granule = catalogue.gChangeTimeGranuleNs;
    if (earlier(now, written) || earlier(cutToGranule(cacheSt.st_ctim, granule), written) ||
        earlier(cutToGranule(folderSt.st_ctim, granule), written))
        return {};
    return {written, cacheSt.st_dev};
}

// The sweep's turn waits this long after the last, and runs this long at
// most: the main thread stays free for the host and the windows.
constexpr int kSweepPeriodMs = 10;
constexpr qint64 kSweepSliceNs = 4'000'000;

// A unit that the catalogue lacks, recovered from the start-up cache or from
// its files, takes the name its settings document keeps, and the catalogue
// lists it under that name unless another unit has it (then it is found by
// its id alone). A unit made before documents kept names, or whose settings
// were never saved to its file, has none, and stays nameless (in the id
// index only) until the host next reports it.
struct KeptName {
    bool kept = false;
    // What the log says of another unit that holds the name; empty when
    // none does.
    QString held;
};

KeptName takeKeptName(IndexSupport& catalogue, const IndexSupport::UnitRef& unit)
{
    const QString kept =
        unit->MyXML ? unit->MyXML->GetStringValue(UnitFileFormat::kSettingsNameKey, QString()) : QString();
    if (kept.isEmpty())
        return {};
    unit->name = kept;
    const QString key = IndexSupport::NameKey(kept);
    if (const IndexSupport::UnitRef holder = catalogue.gUnitIndexByName->value(key))
        return {true, QStringLiteral("; unit \"") + holder->name + QStringLiteral("\" (") +
                          Format(holder->UniqueID, QStringLiteral("#"), QLocale::c()) +
                          QStringLiteral(") holds that name, so this unit is found by its id alone")};
    catalogue.gUnitIndexByName->insert(key, unit);
    return {true, QString()};
}

void recoverIdentity(IndexSupport& catalogue, const IndexSupport::UnitRef& unit, const QString& stem)
{
    const KeptName name = takeKeptName(catalogue, unit);
    Globals::WriteLog(QStringLiteral("recovering unit \"") + unit->name + QStringLiteral("\" (") + stem +
                          (name.kept ? QString() : QStringLiteral(", its files hold no name")) +
                          QStringLiteral(") from startup cache") + name.held,
                      Globals::kOrdinary);
}

// Data stage on the start-up cache file. True when it recovered units the
// catalogue lacked and saved the catalogue with them.
bool loadData(IndexSupport& catalogue, std::vector<std::weak_ptr<cDatabase>>& unchecked, qint64 storedCount,
              StoreLinks::LoadingProgress* progress)
{
    const FolderItem cacheFile = catalogue.state().gDatabaseFolder.Child(kStartupCacheFileName);
    const QString count = QString::number(storedCount);
    std::unique_ptr<BinaryStream> in = cacheFile.Exists() ? BinaryStream::Open(cacheFile) : nullptr;
    if (!in) {
        Globals::WriteLog(QStringLiteral("no startup cache file found, loading ") + count +
                              QStringLiteral(" unit databases without cache."),
                          Globals::kOrdinary);
        loadEveryUnitFromFiles(catalogue, progress);
        return false;
    }
    const QByteArray bytes = in->ReadBytes(in->Length());
    in->Close();
    in.reset();
    const int version = bytes.isEmpty() ? 0 : quint8(bytes.at(0));
    if (version != kStartupCacheVersion) {
        cacheFile.Delete();
        Globals::WriteLog(QStringLiteral("startup cache file is unknown version: ") + QString::number(version) +
                              QStringLiteral(". Loading ") + count + QStringLiteral(" unit databases without cache."),
                          Globals::kOrdinary);
        loadEveryUnitFromFiles(catalogue, progress);
        return false;
    }
    Globals::WriteLog(QStringLiteral("valid startup cache file found, fast loading ") + count +
                          QStringLiteral(" unit database records."),
                      Globals::kOrdinary);
    QString why;
    std::vector<CachedRecord> records;
    CacheStamp stamp;
    if (bytes.size() < kStartupCacheHeaderSize) {
        why = QStringLiteral("the time it was written is cut short");
    } else {
        records = checkFrames(catalogue, bytes, why);
        // Asked before the cache's deletion changes the folder.
        stamp = cacheStamp(catalogue, bytes, cacheFile);
    }
    const bool restored = why.isEmpty() && restoreFromRecords(catalogue, bytes, records, why, progress);
    // Deleted before the units touch their files: a cache that made this
    // start fail must not make the next one fail too.
    cacheFile.Delete();
    if (!restored) {
        Globals::WriteLog(QStringLiteral("startup cache file is damaged (") + why + QStringLiteral("). Loading ") +
                              count + QStringLiteral(" unit databases without cache."),
                          Globals::kOrdinary);
        loadEveryUnitFromFiles(catalogue, progress);
        return false;
    }
    // Binds the restored units to their files. One listing of the folder
    // stands in for two look-ups per unit; a unit with a missing file binds
    // through its own loader, which creates the file. The files of the
    // others are not touched here: each unit keeps the cache's claim on
    // them until it is checked (CheckRestoredUnit).
    const FolderItem& folder = catalogue.state().gDatabaseFolder;
    const QList<QByteArray> names = FolderEntryNames::OtherThanFolders(folder);
    const QSet<QByteArray> present(names.cbegin(), names.cend());
    const QByteArray dataSuffix = QFile::encodeName(UnitFileFormat::kDataSuffix);
    const QByteArray indexSuffix = QFile::encodeName(UnitFileFormat::kIndexSuffix);
    const QByteArray settingsSuffix = QFile::encodeName(UnitFileFormat::kSettingsSuffix);
    for (const CachedRecord& record : records) {
        cDatabase& unit = *record.unit;
        // The id is formatted once for the three names.
        const QString stem = fileStem(unit);
        const QByteArray stemBytes = QFile::encodeName(stem);
        if (present.contains(stemBytes + dataSuffix) && present.contains(stemBytes + indexSuffix)) {
            unit.MyDataFolderitem = std::make_shared<FolderItem>(folder.Child(stem + UnitFileFormat::kDataSuffix));
            unit.MyIndexFolderitem = std::make_shared<FolderItem>(folder.Child(stem + UnitFileFormat::kIndexSuffix));
            unit.DictionaryFile = std::make_shared<FolderItem>(folder.Child(stem + UnitFileFormat::kSettingsSuffix));
            cDatabase::StartupCacheClaim claim;
            if (present.contains(stemBytes + settingsSuffix))
                claim.settingsLength =
                    qFromBigEndian<quint32>(bytes.constData() + record.offset + kRecordSettingsLengthOffset);
            claim.cacheWritten = stamp.written;
            claim.cacheDevice = stamp.device;
            claim.changeTimeGranuleNs = catalogue.gChangeTimeGranuleNs;
            unit.startupClaim = claim;
            unchecked.push_back(record.unit);
        } else {
            loadUnitFromFiles(catalogue, unit);
        }
        if (record.recovered)
            recoverIdentity(catalogue, record.unit, stem);
        YieldToNextThread();
    }
    if (!std::any_of(records.begin(), records.end(), [](const CachedRecord& r) { return r.recovered; }))
        return false;
    // Saved now: a start after a crash has no cache to recover them from.
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    return true;
}

// The ids of the unit data files among `names`, ascending (a script's units
// take theirs from the clock, so they keep the order they were made in). A
// name counts only as cDatabase::DataFileName spells it, for an id that
// names its own files and is not the id 0: "unit 0102.Vemod" or
// "unit 3006.5.Vemod" is no unit's, and taking it would give a second unit
// the files of unit 102 or 3007.
std::vector<double> dataFileIds(const QList<QByteArray>& names, const QByteArray& prefix, const QByteArray& suffix)
{
    std::vector<double> ids;
    for (const QByteArray& name : names) {
        bool whole = false;
        const double id =
            double(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()).toLongLong(&whole));
        if (whole && id != kNoUnitId && UnitFileChecks::IdNamesItsFiles(id) &&
            QFile::encodeName(cDatabase::DataFileName(id)) == name)
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString unitsBackFromFilesText(qint64 units, qint64 nameless)
{
    QString line =
        units == 1 ? QStringLiteral("1 unit that the unit index file lacked came back from its files")
                   : QStringLiteral("%1 units that the unit index file lacked came back from their files").arg(units);
    line += QStringLiteral(" in the database folder");
    if (nameless == 1)
        line += units == 1 ? QStringLiteral("; it holds no name, and is found by its id alone until the host "
                                            "reports it")
                           : QStringLiteral("; 1 of them holds no name, and is found by its id alone until the host "
                                            "reports it");
    else if (nameless > 1)
        line += QStringLiteral("; %1 of them hold no name, and are found by their id alone until the host reports "
                               "them")
                    .arg(nameless);
    return line;
}

// Folder stage, after a catalogue that lost units (CatalogueLoss): the units
// whose data files are in the folder and that neither the catalogue nor the
// start-up cache brought back, a unit a script made among them, which the
// host never reports again. Each comes back as the catalogue makes a unit
// whose files exist: under its id, with the name its settings file keeps
// (takeKeptName), loaded from its files. One listing of the folder finds
// them all: looking for each id's files would cost a home of thousands of
// units as many calls. The catalogue is saved once after, when units came
// back or `saveAgain` asks for it.
void recoverUnitsFromFolder(IndexSupport& catalogue, bool saveAgain, StoreLinks::LoadingProgress* progress)
{
    const FolderItem& folder = catalogue.state().gDatabaseFolder;
    const QByteArray prefix = QFile::encodeName(UnitFileFormat::kFilePrefix);
    const QByteArray suffix = QFile::encodeName(UnitFileFormat::kDataSuffix);
    const QList<QByteArray> names = FolderEntryNames::OtherThanFolders(
        folder, [&](const QByteArray& name) { return name.startsWith(prefix) && name.endsWith(suffix); });
    std::vector<double> ids = dataFileIds(names, prefix, suffix);
    std::erase_if(ids, [&](double id) { return catalogue.gUnitIndexByID->contains(id); });
    if (!ids.empty()) {
        progressShow(progress);
        if (progress) {
            progress->setMaximum(qint64(ids.size()));
            progress->setLabel(QStringLiteral("Recovering ") + QString::number(ids.size()) +
                               QStringLiteral(" unit Databases from their files"));
        }
    }
    qint64 nameless = 0;
    qint64 done = 0;
    for (const double id : ids) {
        auto unit = std::make_shared<cDatabase>();
        unit->catalogue = catalogue.handle();
        unit->UniqueID = id;
        unit->DictionaryFile = std::make_shared<FolderItem>(folder.Child(cDatabase::SettingsFileName(id)));
        UnitFileChecks::LoadSettings(*unit);
        const KeptName name = takeKeptName(catalogue, unit);
        catalogue.gUnitIndexByID->insert(id, unit);
        if (!name.kept)
            ++nameless;
        if (!name.held.isEmpty())
            Globals::WriteLog(QStringLiteral("unit \"") + unit->name + QStringLiteral("\" (") + fileStem(*unit) +
                                  QStringLiteral(") came back from its files") + name.held,
                              Globals::kOrdinary);
        loadUnitFromFiles(catalogue, *unit);
        ++done;
        if (done % kProgressStep == 0)
            progressValue(progress, done);
        YieldToNextThread();
    }
    if (!ids.empty())
        Globals::WriteLog(unitsBackFromFilesText(qint64(ids.size()), nameless), Globals::kOrdinary);
    if (!ids.empty() || saveAgain) {
        catalogue.gIndexHasChanges = true;
        catalogue.SaveIndex();
    }
}

QString seconds(qint64 milliseconds)
{
    return Format(double(milliseconds) / 1000.0, QStringLiteral("#.000"), QLocale::c());
}

}  // namespace

// Asks every worker that rewrites units to stop and waits for them, letting
// them run. False when one still runs after the wait.
bool IndexSupport::stopUnitRewriters()
{
    const std::vector<UnitRewriter> rewriters = mUnitRewriters;
    for (const UnitRewriter& r : rewriters)
        if (r.requestStop && r.isRunning && r.isRunning())
            r.requestStop();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool running = false;
        for (const UnitRewriter& r : rewriters)
            running = running || (r.isRunning && r.isRunning());
        if (!running)
            return true;
        if (waited.elapsed() >= gRewriterStopWaitMs)
            return false;
        BatonRelease letThemRun;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Checks restored units from the sweep's place on, for `sliceNs` at most
// (all of them when negative). Stops the sweep once none is left.
void IndexSupport::sweepRestoredUnits(qint64 sliceNs)
{
    StartupLoad& restored = *mRestored;
    QElapsedTimer slice;
    slice.start();
    while (restored.next < restored.units.size()) {
        if (sliceNs >= 0 && slice.nsecsElapsed() >= sliceNs)
            return;
        // Taken before the check, which may yield to another sweep turn.
        const UnitRef unit = restored.units[restored.next++].lock();
        if (unit && unit->startupClaim)
            CheckRestoredUnit(*unit);
    }
    restored.units.clear();
    restored.next = 0;
    restored.sweep.Stop();
}

void IndexSupport::CheckRestoredUnit(cDatabase& unit)
{
    if (!unit.startupClaim)
        return;
    cDatabase::StartupCacheClaim& claim = *unit.startupClaim;
    if (claim.checking) {
        // The check's own steps may reach the unit again; another thread
        // waits until the check is done, letting it run.
        if (claim.checker == std::this_thread::get_id())
            return;
        while (unit.startupClaim) {
            BatonRelease letItRun;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
    }
    claim.checking = true;
    claim.checker = std::this_thread::get_id();
    // However the check ends, the unit is not checked twice.
    struct Checked {
        cDatabase& unit;
        ~Checked() { unit.startupClaim.reset(); }
    } checked{unit};
    FileProbe probe;
    if (unit.MyDataFolderitem && unit.MyIndexFolderitem) {
        probe.dataPath = QFile::encodeName(unit.MyDataFolderitem->NativePath());
        probe.indexPath = QFile::encodeName(unit.MyIndexFolderitem->NativePath());
        if (claim.settingsLength >= 0 && unit.DictionaryFile) {
            probe.settingsPath = QFile::encodeName(unit.DictionaryFile->NativePath());
            probe.settingsLength = claim.settingsLength;
        }
        probe.cacheWritten = claim.cacheWritten;
        probe.cacheDevice = claim.cacheDevice;
        probe.changeTimeGranuleNs = claim.changeTimeGranuleNs;
        probe.records = unit.RecordCount;
        probe.nodes = unit.IndexDate.size();
        probe.indexDates = &unit.IndexDate;
        probe.lastDate = unit.LastRecordDate ? unit.LastRecordDate->TotalSeconds() : 0;
        probeFiles(probe);
    } else {
        probe.differs = QStringLiteral("the unit is bound to no files");
    }
    if (probe.settingsDiffer)
        UnitFileChecks::LoadSettings(unit, unit.MyXML);
    if (probe.differs.isEmpty()) {
        // Vouched for: what the unit holds of its index file from now on.
        if (probe.index)
            unit.indexSeen = UnitFileLook::SeenOf(*probe.index);
        return;
    }
    const QString stem = fileStem(unit);
    Globals::WriteLog(QStringLiteral("unit \"") + unit.name + QStringLiteral("\" (") + stem + QStringLiteral("): ") +
                          probe.differs +
                          QStringLiteral("; its startup cache entry is dropped and it is loaded from its files"),
                      Globals::kError);
    unit.CloseFiles();
    if (diskCache* cache = unit.blockCache())
        cache->ClearDiskCache(&unit);
    forgetSummary(unit);
    // The caller only asked for the unit: a failure is logged, and the
    // unit, not Ready, loads again when it is next used.
    try {
        unit.loadFromFolder(unit.databaseFolder());
        // What damage did inside the file is reported as validation reports
        // it; the repair is the user's "Scan and Repair".
        if (unit.Validate() != 0)
            Globals::WriteLog(QStringLiteral("unit \"") + unit.name + QStringLiteral("\" (") + stem +
                                  QStringLiteral(") does not pass validation; Scan and Repair the Database "
                                                 "rebuilds it"),
                              Globals::kError);
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("IndexSupport.CheckRestoredUnit: ") + unit.name);
    }
}

qint64 IndexSupport::UncheckedUnitCount()
{
    qint64 count = 0;
    for (const std::weak_ptr<cDatabase>& weak : mRestored->units)
        if (const UnitRef unit = weak.lock(); unit && unit->startupClaim)
            ++count;
    return count;
}

void IndexSupport::CheckRestoredUnits()
{
    sweepRestoredUnits(-1);
}

void IndexSupport::LoadDatabase(StoreLinks::LoadingProgress* progress)
{
    gIndexFile = state().gDatabaseFolder.Child(kCatalogueFileName);
    ResetCatalogue();
    // A catalogue loaded again leaves its earlier units to their owners.
    mRestored->sweep.Stop();
    mRestored->units.clear();
    mRestored->next = 0;
    // A load that raises leaves units the quit must not describe, nor save
    // a catalogue of.
    mLoadUnfinished = false;
    mLoading = true;
    mOpenedForReadingDuringLoad = 0;
    struct Ending {
        IndexSupport& catalogue;
        bool ran = false;
        ~Ending()
        {
            catalogue.mLoading = false;
            catalogue.mLoadUnfinished = !ran;
        }
    } ending{*this};
    const double t0 = Clocks::Microseconds();
    double t1 = t0;
    double t2 = t0;
    CatalogueLoss loss;
    if (gIndexFile.Exists()) {
        qint64 storedCount = 0;
        const bool read = readCatalogue(*this, storedCount, loss, progress);
        t1 = Clocks::Microseconds();
        t2 = Clocks::Microseconds();
        // A file that cannot be read lists no unit, whatever the folder holds.
        if (!read)
            loss.lost = true;
        else if (loadData(*this, mRestored->units, storedCount, progress))
            loss.saveAgain = false;
    } else {
        loss.lost = true;
        t1 = Clocks::Microseconds();
        t2 = Clocks::Microseconds();
    }
    // The folder is listed only after a catalogue that lost units: a sound
    // catalogue is the list of the units, and a unit it lacks whose files
    // remain is one whose deletion was cut short.
    if (loss.lost)
        recoverUnitsFromFolder(*this, loss.saveAgain, progress);
    const double t3 = Clocks::Microseconds();
    Globals::holdStartupLogLine(QStringLiteral("Index load time: ") + seconds(qint64((t1 - t0) / 1000)) +
                                QStringLiteral("s  data load time: ") + seconds(qint64((t3 - t2) / 1000)) +
                                QStringLiteral("s"));
    if (progress)
        progress->close();
    // Every unit the cache did not carry loads from its files; one that
    // failed to load above was told already.
    for (const auto& [id, unit] : gUnitIndexByID->storedEntries()) {
        if (!(unit->Ready && unit->indexLoaded) && !unit->LoadFailed())
            loadUnitFromFiles(*this, *unit);
        YieldToNextThread();
    }
    if (mOpenedForReadingDuringLoad > 0)
        Globals::WriteLog(
            QStringLiteral("%1 of the %2 units were opened for reading only: the system refuses "
                           "writing their files in the database folder %3 (%4); their history is "
                           "read as usual, the values that arrive are refused, and the files are "
                           "tried again every minute")
                .arg(mOpenedForReadingDuringLoad)
                .arg(gUnitIndexByID->size())
                .arg(state().gDatabaseFolder.NativePath(), QString::fromLocal8Bit(std::strerror(mReadingOnlyError))),
            Globals::kError);
    ending.ran = true;
    if (!mRestored->units.empty())
        mRestored->sweep.Start(kSweepPeriodMs, MainTimer::Mode::Periodic,
                               [this] { sweepRestoredUnits(kSweepSliceNs); });
}

void IndexSupport::CommitAllData()
{
    if (!gUnitIndexByID)
        return;
    if (mLoadUnfinished) {
        // What is in memory is part of what the files hold: a catalogue or
        // a cache written from it would lose the rest.
        Globals::WriteLog(QStringLiteral("neither the unit index file nor the startup cache is written: the "
                                         "catalogue was not all loaded at start; the next start loads every unit "
                                         "from its files"),
                          Globals::kOrdinary);
        return;
    }
    WriteKeptNames();
    TellSettingsUnsavedAtQuit();
    // The cache must not repeat a claim that the files were never held to.
    CheckRestoredUnits();
    // Nor vouch for an index file another program changed during the run:
    // the next start would take the cache's dates for it. Such a unit gets
    // no record, so the next start loads it from its files and rebuilds its
    // index there; the quit does not wait for the rebuilds.
    std::unordered_set<const cDatabase*> indexChanged;
    for (const auto& [id, unit] : gUnitIndexByID->storedEntries()) {
        if (!unit->CheckIndexFile(false))
            indexChanged.insert(unit.get());
        YieldToNextThread();
    }
    // The cache lists every unit: the catalogue must too, or the next start
    // meets units it cannot name. Each file is written once: a pending save
    // writes both, a failed one included, and a file it has just failed to
    // write would meet the same full or read-only disk again.
    if (mSavePending)
        FlushPendingSaves();
    else
        RetryFailedSaves();
    const FolderItem folder = state().gDatabaseFolder;
    const FolderItem cacheFile = folder.Child(kStartupCacheFileName);
    if (!stopUnitRewriters()) {
        // A cache taken while a unit's files are rewritten would describe
        // files that no longer exist; the next start reads the files.
        cacheFile.Delete();
        Globals::WriteLog(QStringLiteral("startup cache not written: a maintenance job was still rewriting units; "
                                         "the next start loads every unit from its files"),
                          Globals::kOrdinary);
        return;
    }
    const QString tempName = SafeReplace::TempName(kStartupCacheTempName);
    const QByteArray tempPath = QFile::encodeName(cacheFile.Parent().Child(tempName).NativePath());
    const SafeReplace::Result written =
        SafeReplace::ReplaceFile(files(), cacheFile, tempName, [this, &tempPath, &indexChanged](BinaryStream& out) {
            // The stamp is the change time the file system gave the cache's
            // file as it was made, read before anything is written to it and
            // before any record is made: a unit file of the same file system
            // changed later has a change time from the same clock, cut to the
            // same tick, no earlier than it; the next start checks it. A
            // stamp that cannot be read vouches for no file.
            struct stat st;
            timespec stamp{0, 0};
            quint32 nanoseconds = 0xFFFFFFFF;
            if (::stat(tempPath.constData(), &st) == 0) {
                stamp = cutToGranule(st.st_ctim, gChangeTimeGranuleNs);
                nanoseconds = quint32(stamp.tv_nsec);
            }
            out.WriteUInt8(kStartupCacheVersion);
            out.WriteInt64(qint64(stamp.tv_sec));
            out.WriteUInt32(nanoseconds);
            // Every unit of the catalogue, by id: a unit whose name another
            // unit also carries is not in the name index, yet must start fast
            // too.
            for (const auto& [id, unit] : gUnitIndexByID->entries()) {
                if (indexChanged.count(unit.get()) != 0)
                    continue;
                unit->Flush();
                MemoryBlock block;
                {
                    BinaryStream record(block);
                    unit->saveToStartupCache(record);
                }
                const QByteArray& bytes = block.Bytes();
                // A unit whose record could not be made has none; the next
                // start loads it from its files.
                if (!bytes.isEmpty()) {
                    out.WriteUInt32(quint32(bytes.size()));
                    out.WriteUInt32(checksum(bytes.constData(), bytes.size()));
                    out.WriteBytes(bytes);
                }
                YieldToNextThread();
            }
        });
    if (written.ok())
        return;
    // What the writer or the closing raised passes on unchanged.
    if (written.exception)
        std::rethrow_exception(written.exception);
    // The previous cache describes the files as they were at the last quit,
    // not as this run left them, and a cache whose folder was not flushed
    // may be that one again after a crash: the next start must trust
    // neither.
    if (written.failed == SafeReplace::Step::Exchange || written.failed == SafeReplace::Step::SyncFolder)
        cacheFile.Delete();
    throw RuntimeException(("IndexSupport.CommitAllData: " + written.Describe()).toStdString());
}
