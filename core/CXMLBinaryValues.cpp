// Binary data and file references kept as value texts, and the helpers for
// arrays of memory blocks.

#include "core/Base64Lines.h"
#include "core/CXML.h"

#include "platform/Baton.h"
#include "platform/MemoryBlock.h"

void CXML::SetBinaryValue(const QString& key, const QByteArray& data)
{
    SetStringValue(key, QString::fromLatin1(Base64Lines::Encode(data)));
}

QByteArray CXML::GetBinaryData(const QString& key) const
{
    return Base64Lines::Decode(GetStringValue(key).toLatin1());
}

void CXML::SetFile(const QString& key, const FolderItem& file)
{
    if (file.IsNull()) {
        removeObject(key);
        return;
    }
    SetStringValue(key, QString::fromLatin1(Base64Lines::Encode(file.PersistentReference())));
}

FolderItem CXML::GetFile(const QString& key) const
{
    const QString* stored = findValue(key);
    if (!stored)
        return FolderItem();
    // The stored text itself: a marked text is not unwrapped here.
    return FolderItem::FromPersistentReference(Base64Lines::Decode(stored->toLatin1()));
}

MemoryBlockRef CXML::NewBinaryBlock(qint64 size, const QString& byteOrder)
{
    auto block = std::make_shared<MemoryBlock>(size);
    block->SetLittleEndian(byteOrder.compare(QStringLiteral("B"), Qt::CaseInsensitive) != 0);
    return block;
}

void CXML::MergeArrays(MemoryBlockArray* target, const MemoryBlockArray* source)
{
    if (!source)
        throw NilObjectException("CXML::MergeArrays: no source array");
    // A copy of the list of blocks (not of the blocks): merging an array into
    // itself then doubles it instead of chasing its own growing end.
    const MemoryBlockArray blocks = *source;
    for (const MemoryBlockRef& block : blocks) {
        if (!target)
            throw NilObjectException("CXML::MergeArrays: no target array");
        target->push_back(block);
        YieldToNextThread();
    }
}

qint64 CXML::SizeOfArray(const MemoryBlockArray* blocks)
{
    if (!blocks)
        throw NilObjectException("CXML::SizeOfArray: no array");
    qint64 total = 0;
    for (size_t i = 0; i < blocks->size(); ++i) {
        const MemoryBlockRef& block = (*blocks)[i];
        if (!block)
            throw NilObjectException("CXML::SizeOfArray: empty slot " + std::to_string(i));
        total += block->Size();
        YieldToNextThread();
    }
    return total;
}
