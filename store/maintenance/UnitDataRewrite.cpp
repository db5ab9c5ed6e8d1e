#include "store/maintenance/UnitDataRewrite.h"

#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "store/UnitEvents.h"
#include "store/UnitFileFormat.h"
#include "store/UnitFiles.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"
#include "store/maintenance/MaintenanceFormat.h"

#include <QtEndian>
#include <algorithm>

using namespace UnitFileFormat;

namespace UnitDataRewrite {

RecordWriter::RecordWriter(BinaryStream& out, qint64 bufferBytes, std::function<void()> onFlush)
    : m_out(out), m_buffer(qsizetype(bufferBytes), '\0'), m_onFlush(std::move(onFlush))
{
}

void RecordWriter::add(double date, double value)
{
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

void RecordWriter::finish()
{
    if (m_fill > 0)
        m_out.WriteBytes(m_buffer.left(m_fill));
    m_fill = 0;
}

SafeReplace::Result ReplaceData(cDatabase& unit, const SafeReplace::Writer& write)
{
    if (!unit.MyDataFolderitem) {
        SafeReplace::Result none;
        none.failed = SafeReplace::Step::Create;
        none.error = ENOENT;
        return none;
    }
    const FolderItem& data = *unit.MyDataFolderitem;
    return SafeReplace::ReplaceFile(data, MaintenanceFormat::RewriteTempName(data.Name()), write);
}

void RaiseFailure(const cDatabase& unit, const SafeReplace::Result& result)
{
    if (result.exception && result.failed == SafeReplace::Step::Write)
        std::rethrow_exception(result.exception);
    throw RuntimeException((QStringLiteral("unit %1: replacing the data file failed at the %2 step, the data file "
                                           "keeps its old records: %3")
                                .arg(unit.name, QString::fromLatin1(SafeReplace::StepName(result.failed)),
                                     result.Describe()))
                               .toStdString());
}

void Reindex(cDatabase& unit)
{
    unit.CloseFiles();
    unit.ReOpenFiles();
    // Catches its own failures (an empty file ends it at its first read) and
    // closes the files then.
    unit.RebuildIndex();
    unit.CloseFiles();
    const qint64 length = unit.MyDataFolderitem ? unit.MyDataFolderitem->Length() : 0;
    // The logical length: a sparse or preallocated file takes more or fewer
    // blocks on disk than it holds bytes.
    unit.RecordCount = quint32(length / kRecordSize);
    if (unit.RecordCount == 0) {
        unit.FirstRecordDate.reset();
        unit.IndexDate.clear();
    }
    // An empty file ends the index rebuild before it drops the old blocks.
    diskCache::ClearDiskCache(&unit);
    UnitEvents::RaiseRecordsChanged(unit.UniqueID, unit.RecordCount);
}

void SortByDate(std::vector<Record>& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.first < b.first; });
}

void ReadRecords(const cDatabase& unit, qint64 blockBytes, const std::function<void(double, double)>& each,
                 const std::function<void(double)>& onBlock)
{
    if (!unit.MyDataFolderitem)
        throw RuntimeException((QStringLiteral("unit %1: reading the data file: the unit has no data file")
                                    .arg(unit.name))
                                   .toStdString());
    const FolderItem& file = *unit.MyDataFolderitem;
    std::unique_ptr<BinaryStream> in = UnitFiles::open(file, UnitFiles::Kind::Data, UnitFiles::Access::Read);
    if (!in)
        throw RuntimeException((QStringLiteral("unit %1, file %2: reading the data file: cannot open it (error %3)")
                                    .arg(unit.name, file.NativePath())
                                    .arg(BinaryStream::LastOpenError()))
                                   .toStdString());
    const qint64 length = in->Length();
    // Whole records only: a torn tail is not a record.
    const qint64 whole = length - length % kRecordSize;
    blockBytes -= blockBytes % kRecordSize;
    qint64 at = 0;
    while (at < whole) {
        const QByteArray block = in->ReadBytes(std::min(blockBytes, whole - at));
        if (block.isEmpty())
            break;
        const qint64 n = block.size() / kRecordSize;
        const char* p = block.constData();
        for (qint64 i = 0; i < n; ++i, p += kRecordSize) {
            each(qFromBigEndian<double>(p), qFromBigEndian<double>(p + kValueOffset));
            YieldToNextThread();
        }
        at += n * kRecordSize;
        if (onBlock)
            onBlock(length > 0 ? double(at) / double(length) : 1.0);
        YieldToNextThread();
    }
    in->Close();
}

QString Percent(double share)
{
    return QString::number(qRound64(share * 100.0));
}

}  // namespace UnitDataRewrite
