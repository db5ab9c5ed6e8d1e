#include "platform/Allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMO_TEST_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// A redraw's arrays and pictures come from the heap and go back to it,
// while blocks far larger than any picture are still mapped on their own.
TEST(Allocator, RedrawSizedBlocksAreReusedAndHugeOnesStillMapped)
{
#if !defined(__GLIBC__) || defined(VEMO_TEST_OWN_ALLOCATOR)
    GTEST_SKIP() << "the C library's allocator is not the one in use";
#else
    Allocator::KeepFreedMemoryForReuse();
    const size_t mappedBefore = mallinfo2().hblks;

    constexpr size_t kPicture = 3 * 1024 * 1024;
    void* picture = std::malloc(kPicture);
    ASSERT_TRUE(picture);
    std::memset(picture, 1, kPicture);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore) << "a picture-sized block is taken from the heap";
    std::free(picture);
    EXPECT_GE(mallinfo2().fordblks, kPicture) << "and stays there, free, for the next redraw";

    constexpr size_t kHuge = 2 * size_t(Allocator::kMapAbove);
    void* huge = std::malloc(kHuge);
    ASSERT_TRUE(huge);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1) << "a block past the bound is mapped on its own";
    std::free(huge);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
#endif
}

}  // namespace
