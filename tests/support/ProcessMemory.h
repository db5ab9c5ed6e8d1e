#pragma once
// For the tests of how the process gives memory back (its resident memory
// is OSInfo::MemoryInUse).

// 1 where the C library's own allocator serves malloc (glibc, and no
// sanitizer putting its allocator in place): only then do its heaps and
// their reports mean anything.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMO_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__GLIBC__) && !defined(VEMO_TEST_SANITIZER_ALLOCATOR)
#define VEMO_TEST_LIBC_HEAPS 1
#include <malloc.h>
#else
#define VEMO_TEST_LIBC_HEAPS 0
#endif
