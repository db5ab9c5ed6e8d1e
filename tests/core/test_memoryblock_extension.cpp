// Texts in and out of memory blocks as raw bytes.

#include "core/MemoryblockExtension.h"
#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

using namespace MemoryblockExtension;

TEST(MemoryblockExtension, RoundTripsBytesUnchanged)
{
    // The length is given because the text holds a zero byte, where a plain C string would end: 4
    // + 1 + 4 = 9.
    MemoryBlock block(QByteArray("Sysm\0WLog", 9));
    EXPECT_EQ(GetString(block, 0, 4), QByteArray("Sysm"));
    EXPECT_EQ(GetString(block, 3, 3), QByteArray("m\0W", 3)) << "nothing stops at a zero byte";
    // An empty read at the very end of the block is within range.
    EXPECT_EQ(GetString(block, 9, 0), QByteArray());

    const QString text = QStringLiteral("\u00e9t\u00e9");  // 3 characters, 5 bytes
    MemoryBlock out(8);
    SetString(out, text, 1);
    SetString(out, QStringLiteral("X"), 1 + text.toUtf8().size());
    EXPECT_EQ(GetString(out, 1, 5), text.toUtf8()) << "the second write must not overlap the first";
    EXPECT_EQ(GetString(out, 6, 1), QByteArray("X"));
    EXPECT_EQ(out.UInt8Value(0), 0);
}

TEST(MemoryblockExtension, EmptyTextWritesNothing)
{
    MemoryBlock block(QByteArray("abcd"));
    SetString(block, QString(), 2);
    // Offset 4 equals the block's size, which is allowed when there is nothing to write.
    SetString(block, QByteArray(), 4);
    EXPECT_EQ(block.Bytes(), QByteArray("abcd"));
}

TEST(MemoryblockExtension, RangesOutsideTheBlockRaise)
{
    MemoryBlock block(4);
    // Starts inside the block but ends at 2 + 3 = 5, past its 4 bytes.
    EXPECT_THROW(GetString(block, 2, 3), OutOfBoundsException);
    EXPECT_THROW(GetString(block, -1, 1), OutOfBoundsException);
    EXPECT_THROW(SetString(block, QByteArray("abc"), 2), OutOfBoundsException);
    EXPECT_EQ(block.Bytes(), QByteArray(4, '\0')) << "a refused write changes nothing";
}
