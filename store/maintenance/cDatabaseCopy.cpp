// A unit's share of a database relocation to another volume: sizing it,
// copying its settings, index and data files into the new folder, and
// removing what the copy wrote when the relocation fails.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/FileOps.h"
#include "store/UnitFileFormat.h"
#include "store/UnitFiles.h"
#include "store/maintenance/CopyStatus.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A file's size for the space test: what it takes on disk, and never less
// than what it holds (a sparse file is written out whole).
qint64 spaceOf(const std::shared_ptr<FolderItem>& file)
{
    if (!file)
        throw std::runtime_error("the unit has no file reference");
    return std::max<qint64>({FileOps::PhysicalLength(*file), FileOps::LogicalLength(*file), 0});
}

// Writes `fill` into a new file (replacing one of that name) through
// `files` and brings it to disk; false when a write, the flush or the close
// failed.
template <class Fill>
bool writeCopy(FileLayer& files, const FolderItem& target, bool littleEndian, Fill fill)
{
    std::unique_ptr<BinaryStream> out = BinaryStream::Create(target, files);
    if (!out)
        throw std::runtime_error("cannot create " + target.NativePath().toStdString());
    out->SetLittleEndian(littleEndian);
    try {
        fill(*out);
    } catch (const IOException&) {
        return false;
    }
    const bool synced = out->SyncToDisk();
    out->Close();
    return synced;
}

bool isLive(const std::shared_ptr<FolderItem>& target, const std::shared_ptr<FolderItem>& live)
{
    return live && target && target->NativePath() == live->NativePath();
}

}  // namespace

void cDatabase::preflightCopy(quint64& size, qint64& steps)
{
    size += quint64(spaceOf(MyDataFolderitem)) + quint64(spaceOf(MyIndexFolderitem)) + quint64(spaceOf(DictionaryFile));
    // One step for the unit's line and one per chunk read: the logical
    // length decides how many chunks there are.
    steps += FileOps::LogicalLength(*MyDataFolderitem) / MaintenanceFormat::kCopyChunk + 2;
}

bool cDatabase::copyDataToNewFolder(const FolderItem& folder, CopyStatus& statusWindow)
{
    if (statusWindow.cancelled())
        return false;
    try {
        if (folder.IsNull() || !folder.IsFolder())
            throw std::runtime_error("no destination folder");
        FileRefs copies = FilesIn(folder, UniqueID);
        copiedDataFolderitem = std::move(copies.data);
        copiedIndexFolderitem = std::move(copies.index);
        copiedXMLFolderitem = std::move(copies.settings);
        statusWindow.incrementDisplay(QStringLiteral("Copying: ") + name);

        // The settings as held in memory, so unsaved changes go along.
        const QByteArray settings = MyXML ? MyXML->SaveToString() : CXML().SaveToString();
        if (!writeCopy(files(), *copiedXMLFolderitem, false, [&](BinaryStream& out) { out.WriteBytes(settings); })) {
            MaintenanceLinks::Log(QStringLiteral("there was an error writing the XML data for unit ") + name);
            return false;
        }
        const QVector<double> nodes = IndexDate;
        if (!writeCopy(files(), *copiedIndexFolderitem, UnitFileFormat::kIndexLittleEndian, [&](BinaryStream& out) {
                for (double node : nodes) {
                    out.WriteDouble(node);
                    YieldToNextThread();
                }
            })) {
            MaintenanceLinks::Log(QStringLiteral("there was an error writing the index for unit ") + name);
            return false;
        }
        std::unique_ptr<BinaryStream> out = BinaryStream::Create(*copiedDataFolderitem, files());
        if (!out)
            throw std::runtime_error("cannot create the data copy");
        if (!MyDataFolderitem)
            throw std::runtime_error("the unit has no data file");
        std::unique_ptr<BinaryStream> in =
            UnitFiles::open(*MyDataFolderitem, UnitFiles::Kind::Data, UnitFiles::Access::Read);
        if (!in)
            throw std::runtime_error("cannot open the data file");
        bool written = true;
        while (!in->Eof()) {
            const QByteArray chunk = in->ReadBytes(MaintenanceFormat::kCopyChunk);
            if (chunk.isEmpty())
                break;
            try {
                out->WriteBytes(chunk);
            } catch (const IOException&) {
                written = false;
                break;
            }
            statusWindow.incrementDisplay(QString());
        }
        in->Close();
        written = out->SyncToDisk() && written;
        out->Close();
        if (!written) {
            MaintenanceLinks::Log(QStringLiteral("there was an error writing the data for unit ") + name);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        MaintenanceLinks::Log(QStringLiteral("an unexpected error occurred copying data for unit ") + name);
        return false;
    }
}

void cDatabase::cleanupFailedCopy()
{
    // After an earlier relocation was made live the targets name the unit's
    // live files: those are never the failed copy's to delete.
    const std::pair<const std::shared_ptr<FolderItem>*, const std::shared_ptr<FolderItem>*> targets[] = {
        {&copiedDataFolderitem, &MyDataFolderitem},
        {&copiedIndexFolderitem, &MyIndexFolderitem},
        {&copiedXMLFolderitem, &DictionaryFile},
    };
    for (const auto& [target, live] : targets) {
        if (*target && !isLive(*target, *live))
            (*target)->Delete();
    }
}
