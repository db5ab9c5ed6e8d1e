/*
 * Supplies the steps of a data file rewrite: asking whether it can be tried, reading the old
 * records in blocks, writing the new ones through a buffer, swapping the files and bringing the
 * unit's other state into line. RecordWriter collects the index dates while it writes, and Reindex
 * later stores them, so the index matches the records without a second read. Reindex has to follow
 * the swap, because it counts the records from the data file's length.
 */
#include "store/maintenance/UnitDataRewrite.h"

#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/FileOps.h"
#include "store/UnitEvents.h"
#include "store/UnitFileFormat.h"
#include "store/UnitFiles.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace UnitFileFormat;

namespace UnitDataRewrite {

qint64 ReapDays(const cDatabase& unit)
{
    // Without settings the answer is kKeepEverything, which is also handed to the lookup as its
    // default.
    return unit.MyXML
               ? unit.MyXML->GetIntegerValue(MaintenanceFormat::kReapDaysKey, MaintenanceFormat::kKeepEverything)
               : MaintenanceFormat::kKeepEverything;
}

int RewriteRefused(const cDatabase& unit)
{
    // With no data file there is nothing to probe. 0 lets the job go on, and ReplaceData reports a
    // missing file item itself.
    if (!unit.MyDataFolderitem || unit.MyDataFolderitem->IsNull())
        return 0;
    // The file is probed again only if the unit's writes were refused. When the probe now gives 0,
    // the folder check below decides.
    if (const int refused = unit.writesRefused() ? FileOps::WriteRefusal(unit.MyDataFolderitem->NativePath()) : 0;
        refused != 0)
        return refused;
    // The rewrite makes its new file beside the data file. A folder that
    // cannot be written fails there, after the records were read. Other
    // failures (a folder gone) are the rewrite's own to tell.
    const int error = FileOps::WriteRefusal(unit.MyDataFolderitem->Parent().NativePath());
    return error == EROFS || error == EACCES || error == EPERM ? error : 0;
}

bool UnitsPassedOver::PassOver(const cDatabase& unit)
{
    const int error = RewriteRefused(unit);
    if (error == 0)
        return false;
    if (mCount++ == 0) {
        mError = error;
        // An error other than 0 implies a data file item, so the pointer can be followed here.
        mFolder = unit.MyDataFolderitem->Parent().NativePath();
    }
    return true;
}

void UnitsPassedOver::Tell(const QString& job, const QString& after) const
{
    if (mCount == 0)
        return;
    MaintenanceLinks::Log(job + QStringLiteral(" passed over ") +
                          (mCount == 1 ? QStringLiteral("1 unit whose files cannot")
                                       : QString::number(mCount) + QStringLiteral(" units whose files cannot")) +
                          QStringLiteral(" be written (") + QString::fromLocal8Bit(std::strerror(mError)) +
                          QStringLiteral(", ") + mFolder + QStringLiteral("); ") + after);
}

// The buffer size must be a positive multiple of the record size: add() stores a whole record
// before it looks whether the buffer is full.
RecordWriter::RecordWriter(BinaryStream& out, qint64 bufferBytes, std::function<void()> onFlush)
    : m_out(out), m_buffer(qsizetype(bufferBytes), '\0'), m_onFlush(std::move(onFlush))
{}

void RecordWriter::add(double date, double value)
{
    // Tested before the count goes up, so records 0, 500 and 1,000 give a node: 1,001 records make
    // three, and the first node is the first record's date.
    if (m_records % kRecordsPerBlock == 0)
        m_nodes.append(date);
    qToBigEndian(date, m_buffer.data() + m_fill);
    qToBigEndian(value, m_buffer.data() + m_fill + kValueOffset);
    m_fill += kRecordSize;
    ++m_records;
    if (m_fill >= m_buffer.size()) {
        m_out.WriteBytes(m_buffer);
        m_fill = 0;
        if (m_onFlush)
            m_onFlush();
    }
}

// Must be called after the last add(), or the records still in the buffer never reach the file.
// The flush callback does not run for this last part.
void RecordWriter::finish()
{
    if (m_fill > 0)
        m_out.WriteBytes(m_buffer.left(m_fill));
    m_fill = 0;
}

SafeReplace::Result ReplaceData(cDatabase& unit, const SafeReplace::Writer& write)
{
    return ReplaceData(unit, unit.files(), write);
}

SafeReplace::Result ReplaceData(cDatabase& unit, FileLayer& files, const SafeReplace::Writer& write)
{
    // Reported as a failed Create step instead of raised, so callers handle it like other failed
    // replacements.
    if (!unit.MyDataFolderitem) {
        SafeReplace::Result none;
        none.failed = SafeReplace::Step::Create;
        none.error = ENOENT;
        return none;
    }
    const FolderItem& data = *unit.MyDataFolderitem;
    return SafeReplace::ReplaceFile(files, data, MaintenanceFormat::RewriteTempName(data.Name()), write);
}

// For results where the swap did not happen: the message states that the old records are still in
// place.
void RaiseFailure(const cDatabase& unit, const SafeReplace::Result& result)
{
    if (result.exception && result.failed == SafeReplace::Step::Write)
        std::rethrow_exception(result.exception);
    throw RuntimeException(
        (QStringLiteral("unit %1: replacing the data file failed at the %2 step, the data file "
                        "keeps its old records: %3")
             .arg(unit.name, QString::fromLatin1(SafeReplace::StepName(result.failed)), result.Describe()))
            .toStdString());
}

void ReportUnflushedFolder(const cDatabase& unit, const SafeReplace::Result& result)
{
    MaintenanceLinks::Log(unit.name + QStringLiteral(": ") + result.Describe());
}

void Reindex(cDatabase& unit, const QVector<double>& nodes)
{
    unit.CloseFiles();
    // Written as a whole: a kill halfway leaves an index that disagrees
    // with the data, and opening the unit makes it again from the data.
    if (unit.MyIndexFolderitem) {
        std::unique_ptr<BinaryStream> out = UnitFiles::create(*unit.MyIndexFolderitem, UnitFiles::Kind::Index);
        if (!out)
            throw RuntimeException((QStringLiteral("unit %1, file %2: writing the index: cannot create it")
                                        .arg(unit.name, unit.MyIndexFolderitem->NativePath()))
                                       .toStdString());
        // Index entries are little-endian, unlike the big-endian records of the data file.
        QByteArray bytes(nodes.size() * kIndexEntrySize, Qt::Uninitialized);
        for (qsizetype k = 0; k < nodes.size(); ++k)
            qToLittleEndian(nodes.at(k), bytes.data() + k * kIndexEntrySize);
        out->WriteBytes(bytes);
        out->Close();
    }
    // The division below rounds down, so a torn tail is not counted: 40 bytes make 2 records of
    // 16. A unit without a data file counts 0.
    const qint64 length = unit.MyDataFolderitem ? unit.MyDataFolderitem->Length() : 0;
    // The logical length: a sparse or preallocated file takes more or fewer
    // blocks on disk than it holds bytes.
    unit.RecordCount = quint32(length / kRecordSize);
    unit.IndexDate = nodes;
    unit.indexLoaded = unit.Ready;
    if (unit.RecordCount == 0)
        unit.FirstRecordDate.reset();
    else
        unit.FirstRecordDate = DateValue(nodes.value(0));
    // The cached blocks come from the old file. They go before the listeners are told, since a
    // listener may read the unit at once.
    if (diskCache* cache = unit.blockCache())
        cache->ClearDiskCache(&unit);
    if (UnitEvents* listeners = unit.events())
        listeners->RaiseRecordsChanged(unit.UniqueID, unit.RecordCount);
    StoreLinks::GraphRegistry* registry = unit.graphRegistry();
    const int graphs = registry ? registry->GetGraphCount() : 0;
    // Graphs are numbered from 1. HasGraph is asked anew on each pass because the yield lets other
    // threads run in between.
    for (int i = 1; i <= graphs; ++i) {
        if (registry->HasGraph(i))
            registry->invalidateLocalCache(i, &unit);
        YieldToNextThread();
    }
}

void TellGraphsOfNewData(cDatabase& unit)
{
    StoreLinks::GraphRegistry* registry = unit.graphRegistry();
    const int graphs = registry ? registry->GetGraphCount() : 0;
    for (int i = 1; i <= graphs; ++i) {
        if (registry->HasGraph(i))
            registry->DataHasUpdated(i, unit);
        YieldToNextThread();
    }
}

template <class T>
void* LargePageAllocator<T>::allocateLarge(size_t bytes)
{
    constexpr size_t kLargePage = 2u << 20;
    // Small requests go to malloc, with at least 1 byte so that null can only mean failure. Both
    // paths return memory that deallocate's free() accepts.
    if (bytes < kLargePage) {
        if (void* p = std::malloc(bytes ? bytes : 1))
            return p;
        throw std::bad_alloc();
    }
    // Rounded up to a multiple of the alignment, as aligned_alloc expects: 3,200,000 bytes become
    // 4,194,304, two pages of 2 MiB.
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* p = std::aligned_alloc(kLargePage, rounded);
    if (!p)
        throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint; refused where there are none
    return p;
}

// The body of allocateLarge is defined in this source file, so another element type needs its own
// line here to link.
template struct LargePageAllocator<Record>;

DataFileReader::DataFileReader(const cDatabase& unit) : m_unit(unit)
{
    if (!unit.MyDataFolderitem)
        throw RuntimeException(
            (QStringLiteral("unit %1: reading the data file: the unit has no data file").arg(unit.name)).toStdString());
    const QByteArray path = QFile::encodeName(unit.MyDataFolderitem->NativePath());
    m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        throw RuntimeException(
            (QStringLiteral("unit %1, file %2: reading the data file: cannot open it (%3)")
                 .arg(unit.name, unit.MyDataFolderitem->NativePath(), QString::fromUtf8(std::strerror(errno))))
                .toStdString());
    m_length = st.st_size;
    // Reading stops at the last whole record: of 40 bytes, 32 are read. length() still says 40, so
    // a share computed from it ends at 0.8.
    m_whole = m_length - m_length % kRecordSize;
}

DataFileReader::~DataFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The view points into the reused buffer and holds until the next call. A request smaller than one
// record rounds down to 0 and returns empty, just like the end of the file.
QByteArrayView DataFileReader::next(qint64 bytes)
{
    bytes -= bytes % kRecordSize;
    const qint64 wanted = std::min(bytes, m_whole - m_position);
    if (wanted <= 0)
        return {};
    if (m_buffer.size() < wanted)
        m_buffer.resize(wanted);
    qint64 got = 0;
    // One read may deliver less than was asked for, so it repeats until the block is full or the
    // file ends; a read interrupted by a signal is tried again.
    while (got < wanted) {
        const ssize_t n = ::read(m_fd, m_buffer.data() + got, size_t(wanted - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw RuntimeException((QStringLiteral("unit %1, file %2: reading the data file at byte %3: %4")
                                        .arg(m_unit.name, m_unit.MyDataFolderitem->NativePath())
                                        .arg(m_position + got)
                                        .arg(QString::fromUtf8(std::strerror(errno))))
                                       .toStdString());
        if (n == 0)
            break;  // the file became shorter meanwhile
        got += n;
    }
    // A file that became shorter may end inside a record. That part is dropped, which keeps
    // m_position on a record boundary.
    got -= got % kRecordSize;
    m_position += got;
    return QByteArrayView(m_buffer.constData(), got);
}

QString Percent(double share)
{
    return QString::number(qRound64(share * 100.0));
}

}  // namespace UnitDataRewrite
