// The legacy reap index: one number of days per unit id, in memory and in
// "Reap Index.Vemoi". Nothing decides by it (reaping follows each unit's
// "ReapDays"), but it is kept and written as older databases expect.

#include "core/Log.h"
#include "core/ProgramState.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"
#include "platform/SafeReplace.h"
#include "store/IndexSupport.h"
#include "store/UnitCatalogueFormat.h"

#include <limits>

using namespace UnitCatalogueFormat;

// The index is made anew before the file is looked at, so a missing or unopenable file leaves it
// empty and not null.
void IndexSupport::LoadReapIndex()
{
    gReapIndexFile = state().gDatabaseFolder.Child(kReapIndexFileName);
    gReapIndex = std::make_unique<ReapIndex>();
    if (!gReapIndexFile.Exists())
        return;
    std::unique_ptr<BinaryStream> in = BinaryStream::Open(gReapIndexFile);
    if (!in)
        return;
    // Set before the first read, since SaveReapIndex writes little-endian and the stream would
    // otherwise read big-endian.
    in->SetLittleEndian(true);
    const qint64 length = in->Length();
    const qint32 lastIndex = in->ReadInt32();
    // The header holds the last index, one less than the count, so -1 means no entries. It is
    // widened before the 1 is added: 2,147,483,647 would overflow 32 bits.
    const qint64 claimed = qint64(lastIndex) + 1;
    bool impossible = false;
    const qint64 count = EntriesToRead(claimed, length, kReapIndexHeaderSize, kReapIndexEntrySize, &impossible);
    if (impossible)
        Globals::WriteLog(QStringLiteral("the reap index file claims %1 entries where its %2 bytes hold %3; "
                                         "the entries there are read and the file is saved again")
                              .arg(claimed)
                              .arg(length)
                              .arg(count),
                          Globals::kOrdinary);
    for (qint64 i = 0; i < count; ++i) {
        const double id = in->ReadDouble();
        const qint32 days = in->ReadInt32();
        gReapIndex->insert(id, days);
        YieldToNextThread();
    }
    in->Close();
    // Saved only once the stream is closed, as the save replaces the very file just read. The new
    // header counts what the index holds, so the next load finds a claim that fits.
    if (impossible)
        SaveReapIndex();
}

// The whole file is built in memory first, then handed to WriteReplacing with a temporary name in
// one piece.
void IndexSupport::SaveReapIndex()
{
    if (!gReapIndex)
        gReapIndex = std::make_unique<ReapIndex>();
    // Null when nothing has been loaded yet; Parent below needs a real file.
    if (gReapIndexFile.IsNull())
        gReapIndexFile = state().gDatabaseFolder.Child(kReapIndexFileName);
    const FolderItem folder = gReapIndexFile.Parent();
    const FolderItem reapFile = folder.Child(kReapIndexFileName);
    const QString tempName = SafeReplace::TempName(kReapIndexTempName);

    const auto entries = gReapIndex->entries();
    MemoryBlock block;
    {
        // The inner block ends the stream's life before the bytes of its memory block are taken.
        BinaryStream out(block);
        out.SetLittleEndian(true);
        out.WriteInt32(qint32(entries.size()) - 1);
        for (const auto& [id, days] : entries) {
            out.WriteDouble(id);
            // Days are kept in 64 bits in memory, 32 in the file.
            const qint64 lo = std::numeric_limits<qint32>::min();
            const qint64 hi = std::numeric_limits<qint32>::max();
            // Held to the 32-bit range because a bare cast would wrap: 3,000,000,000 days goes out
            // as 2,147,483,647, not as -1,294,967,296.
            out.WriteInt32(qint32(days < lo ? lo : (days > hi ? hi : days)));
            YieldToNextThread();
        }
    }
    const bool saved = WriteReplacing(reapFile, tempName, block.Bytes(),
                                      {QStringLiteral("unable to create the Reap Index File."),
                                       QStringLiteral("unable to write the Reap Index File: "),
                                       QStringLiteral("error swapping Reap Index File")},
                                      &mReapIndexSaveFailures);
    gReapIndexFile = reapFile;
    noteSaveOutcome(mReapIndexSaveFailed, saved, kReapIndexFileName);
}
