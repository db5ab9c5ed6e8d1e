// The index of a unit: loading it, checking it against the data file,
// rebuilding it from the data file, and dumping it to the log.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/MainThread.h"
#include "store/EndOfFileException.h"
#include "store/FilePermissionsExceptions.h"
#include "store/IndexSupport.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitFileFormat.h"
#include "store/diskCache.h"

#include <QFile>
#include <QScopedValueRollback>
#include <QtEndian>
#include <cmath>
#include <cstring>

using namespace UnitFileFormat;

bool cDatabase::indexAgreesWithData()
{
    const qint64 nodes = IndexDate.size();
    if (nodes != NodesForRecords(RecordCount))
        return false;
    // Records ascend, so do the nodes: a file of the right length whose
    // dates were garbled shows here without reading the data.
    for (qint64 i = 0; i < nodes; ++i) {
        const double date = IndexDate.at(i);
        if (!std::isfinite(date) || (i > 0 && !(IndexDate.at(i - 1) < date)))
            return false;
    }
    if (nodes == 0 || !DataStream)
        return true;
    // The last node is the one a crash or an interrupted rebuild gets wrong;
    // the first costs one read more. The others are checked as readers
    // meet them (indexNodeDisagrees).
    for (const qint64 node : {qint64(0), nodes - 1}) {
        DataStream->SetPosition(node * kBlockSize);
        double date = 0;
        double value = 0;
        try {
            ReadDataAtCurrentPosition(date, value);
        } catch (const EndOfFileException&) {
            return false;
        }
        if (date != IndexDate.at(node))
            return false;
    }
    return true;
}

bool cDatabase::indexFileHoldsNodes()
{
    // Read afresh by its name: an open stream's read-ahead may hold the
    // bytes from before another program's write.
    std::unique_ptr<BinaryStream> read =
        UnitFiles::open(*MyIndexFolderitem, UnitFiles::Kind::Index, UnitFiles::Access::Read);
    if (!read)
        return false;
    const QByteArray bytes = read->ReadBytes(IndexDate.size() * kIndexEntrySize + 1);
    read->Close();
    return UnitFileLook::IndexBytesHold(bytes, IndexDate);
}

void cDatabase::noteIndexSeen()
{
    std::optional<BinaryStream::FileStatus> status;
    if (IndexStream)
        status = IndexStream->Status(true);
    else if (MyIndexFolderitem)
        status = UnitFileLook::AtPath(QFile::encodeName(MyIndexFolderitem->NativePath()));
    indexSeen = status && status->linked ? UnitFileLook::SeenOf(*status) : UnitFileLook::Seen{};
}

bool cDatabase::CheckIndexFile(bool repair)
{
    if (!indexLoaded || disableFileWrites() || mRebuildingIndex || !MyIndexFolderitem || MyIndexFolderitem->IsNull())
        return true;
    using UnitFileLook::Change;
    const QByteArray path = QFile::encodeName(MyIndexFolderitem->NativePath());
    std::optional<BinaryStream::FileStatus> status = IndexStream ? IndexStream->Status(true) : std::nullopt;
    bool nameTaken = false;
    if (!IndexStream || (status && !status->linked)) {
        // Closed, or the open file lost its name: the file of that name is
        // the one the next start would read.
        const std::optional<BinaryStream::FileStatus> byName = UnitFileLook::AtPath(path);
        nameTaken = byName.has_value();
        if (!IndexStream)
            status = byName;
    }
    const qint64 expected = IndexDate.size() * kIndexEntrySize;
    // A unit of no records may be without its index file.
    if (!status && !nameTaken && expected == 0)
        return true;
    Change change = UnitFileLook::Of(status, expected, &indexSeen, nameTaken);
    if (change == Change::None && !indexSeen.known())
        change = Change::Rewritten;  // never looked at with identity: the bytes tell
    if (change == Change::None)
        return true;
    if ((change == Change::Rewritten || change == Change::Replaced) && indexFileHoldsNodes()) {
        // Written as it was (the unit's own rewrite, a backup of both files
        // of the same moment put back): the file of that name is the one to
        // go on with.
        if (change == Change::Replaced && IndexStream) {
            std::unique_ptr<BinaryStream> old = std::move(IndexStream);
            old->Close();
            IndexStream =
                UnitFiles::open(*MyIndexFolderitem, UnitFiles::Kind::Index, UnitFiles::Access::ReadWrite);
        }
        noteIndexSeen();
        return true;
    }
    tellFileChange(name + QStringLiteral(": index file \"") + MyIndexFolderitem->Name() + QStringLiteral("\" ") +
                   QLatin1String(UnitFileLook::Verb(change)) +
                   QStringLiteral(" by another program and no longer holds the unit's %1 index dates; the index "
                                  "is rebuilt from the data file")
                       .arg(IndexDate.size()) +
                   (repair ? QString() : QStringLiteral(" when the unit next loads")));
    if (repair)
        rebuildIndexFile();
    return false;
}

void cDatabase::rebuildIndexFile()
{
    if (RecordCount == 0) {
        emptyIndex();
        noteIndexSeen();
        return;
    }
    if (DataStream) {
        RebuildIndex();
        return;
    }
    // Opened for the rebuild alone, and closed after it.
    DataStream = openExisting(UnitFiles::Kind::Data, *MyDataFolderitem);
    if (DataStream)
        RebuildIndex();
    CloseFiles();
}

void cDatabase::indexNodeDisagrees(qint64 node, double indexDate, double dataDate)
{
    if (mIndexDamaged)
        return;  // already logged; the rebuild is on its way
    mIndexDamaged = true;
    Globals::WriteLog(name + QStringLiteral(": index node %1 names the date %2 but the data file holds %3 there; "
                                            "rebuilding the index")
                                 .arg(node)
                                 .arg(indexDate, 0, 'f', 0)
                                 .arg(dataDate, 0, 'f', 0),
                      Globals::kOrdinary);
    const double id = UniqueID;
    CallOnMainThread([id, weak = catalogue] {
        if (const auto index = weak.lock())
            if (const IndexSupport::UnitRef unit = (*index)->GetDatabaseByID(id))
                unit->repairDamagedIndex();
    });
}

void cDatabase::repairDamagedIndex()
{
    // A job that suspended the writes owns the files; the next load or
    // append rebuilds instead.
    if (!mIndexDamaged || disableFileWrites())
        return;
    const bool wasOpen = DataStream && IndexStream;
    ReOpenFiles();  // a unit not loaded yet loads here, and LoadIndex rebuilds
    if (mIndexDamaged && DataStream)
        RebuildIndex();
    if (wasOpen && DataStream)
        OpenUnitFiles::keepOpen(this);
    else
        CloseFiles();
}

void cDatabase::LoadIndex()
{
    if (indexLoaded)
        return;
    const QString step = QStringLiteral("loading the index");
    if (!IndexStream) {
        if (!MyIndexFolderitem)
            fail<RuntimeException>(nullptr, step, QStringLiteral("the unit has no index file"));
        IndexStream = UnitFiles::open(*MyIndexFolderitem, UnitFiles::Kind::Index, UnitFiles::Access::Read);
        if (!IndexStream)
            fail<RuntimeException>(MyIndexFolderitem.get(), step, QStringLiteral("cannot open it for reading"));
    }
    IndexStream->SetPosition(0);
    const qint64 length = IndexStream->Length();
    // Decoded into a local array and swapped in whole: readers on other
    // threads never see a half-filled index while this yields.
    QVector<double> nodes;
    if (length % kIndexEntrySize == 0) {
        const QByteArray bytes = IndexStream->ReadBytes(length);
        const qint64 n = bytes.size() / kIndexEntrySize;
        nodes.resize(n);
        for (qint64 i = 0; i < n; ++i) {
            nodes[i] = qFromLittleEndian<double>(bytes.constData() + i * kIndexEntrySize);
            YieldToNextThread();
        }
    }
    // The data file decides whether the index can be trusted: a crash
    // between a record and its node, or a torn node, leaves an index that
    // disagrees with the records. Such an index is rebuilt, never used.
    if (!DataStream && MyDataFolderitem && MyDataFolderitem->Exists())
        openDataStream();
    IndexDate = nodes;
    noteIndexSeen();
    const bool torn = length % kIndexEntrySize != 0;
    if (DataStream && (torn || mIndexDamaged || !indexAgreesWithData())) {
        Globals::WriteLog(name + QStringLiteral(": index file \"") + MyIndexFolderitem->Name() +
                              QStringLiteral("\" (") + QString::number(length) +
                              QStringLiteral(" bytes) disagrees with the ") + QString::number(RecordCount) +
                              QStringLiteral(" records of the data file; rebuilding the index"),
                          Globals::kOrdinary);
        RebuildIndex();
    } else if (torn) {
        fail<RuntimeException>(MyIndexFolderitem.get(), step,
                               QStringLiteral("%1 bytes is not a whole number of nodes, and without the data file "
                                              "the index cannot be rebuilt")
                                   .arg(length));
    }
    indexLoaded = true;
}

void cDatabase::RebuildIndex()
{
    // Its own half-written file is no other program's change.
    const QScopedValueRollback<bool> rebuilding(mRebuildingIndex, true);
    QVector<double> nodes;
    bool recreated = false;
    const QString step = QStringLiteral("rebuilding the index");
    try {
        if (!MyIndexFolderitem || !MyDataFolderitem || !DataStream)
            fail<RuntimeException>(MyIndexFolderitem.get(), step,
                                   QStringLiteral("the unit's files are not both known and open"));
        if (IndexStream) {
            std::unique_ptr<BinaryStream> old = std::move(IndexStream);
            old->Close();
        }
        if (MyIndexFolderitem->Exists() && MyIndexFolderitem->Delete() != 0)
            fail<FilePermissionsExceptions>(MyIndexFolderitem.get(), step,
                                            QStringLiteral("cannot delete the old index file"));
        IndexStream = createFile(UnitFiles::Kind::Index, step);
        recreated = true;
        double date = 0;
        double value = 0;
        DataStream->SetPosition(0);
        ReadDataAtCurrentPosition(date, value);
        FirstRecordDate = DateValue(date);
        // Only whole records count: a torn tail never gets a node.
        const qint64 length = DataStream->Length() - DataStream->Length() % kRecordSize;
        for (qint64 offset = 0; offset < length; offset += kBlockSize) {
            DataStream->SetPosition(offset);
            ReadDataAtCurrentPosition(date, value);
            nodes.append(date);
            IndexStream->WriteDouble(date);
            YieldToNextThread();
        }
        IndexDate = nodes;
        mIndexDamaged = false;
        if (diskCache* cache = blockCache())
            cache->ClearDiskCache(this);
        Flush();
        noteIndexSeen();
        RecordCount = quint32(length / kRecordSize);
        tellWindows();
        dropWhatGraphsLoaded();
    } catch (const std::exception&) {
        // The index file and IndexDate hold the same nodes on every path.
        if (recreated)
            IndexDate = nodes;
        CloseFiles();
    }
}

void cDatabase::dropWhatGraphsLoaded()
{
    StoreLinks::GraphRegistry* registry = graphRegistry();
    const int count = registry ? registry->GetGraphCount() : 0;
    for (int i = 1; i <= count; ++i) {
        if (registry->HasGraph(i))
            registry->invalidateLocalCache(i, this);
        YieldToNextThread();
    }
}

void cDatabase::debugIndex()
{
    ReOpenFiles();
    const QVector<double> nodes = IndexDate;
    Globals::WriteLog(QStringLiteral("begin index debug for unit: ") + name + QStringLiteral(" with ") +
                          QString::number(nodes.size()) + QStringLiteral(" index points available"),
                      Globals::kOrdinary);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const DateValue indexDate(nodes.at(i));
        double fileSeconds = 0;
        if (DataStream) {
            DataStream->SetPosition(qint64(i) * kBlockSize);
            fileSeconds = DataStream->ReadDouble();
        }
        const DateValue fileDate(fileSeconds);
        if (indexDate.TotalSeconds() == fileDate.TotalSeconds()) {
            Globals::WriteLog(QStringLiteral("index node: ") + QString::number(i) + QStringLiteral(" is good"),
                              Globals::kOrdinary);
        } else {
            Globals::WriteLog(QStringLiteral("index node: ") + QString::number(i) +
                                  QStringLiteral(" ERROR. Index date: ") + indexDate.ShortDate() + QLatin1Char(' ') +
                                  indexDate.LongTime() + QStringLiteral(" while the file returns date of: ") +
                                  fileDate.ShortDate() + QLatin1Char(' ') + fileDate.LongTime(),
                              Globals::kOrdinary);
        }
        YieldToNextThread();
    }
}
