#include "core/MemoryblockExtension.h"

#include "platform/MemoryBlock.h"

namespace MemoryblockExtension {

QByteArray GetString(const MemoryBlock& block, qint64 offset, qint64 length)
{
    return block.StringValue(offset, length);
}

void SetString(MemoryBlock& block, const QByteArray& text, qint64 offset)
{
    // The empty text writes nothing, even at the block's end.
    if (text.isEmpty())
        return;
    block.SetString(offset, text);
}

void SetString(MemoryBlock& block, const QString& text, qint64 offset)
{
    SetString(block, text.toUtf8(), offset);
}

}  // namespace MemoryblockExtension
