#pragma once
// What the process holds in memory, for the tests of how it gives memory
// back.

#include <cstdio>

#include <unistd.h>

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

namespace testsupport {

// The resident memory in bytes, from the kernel; -1 when it cannot be read.
inline double residentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long total = 0, resident = -1;
    if (std::fscanf(statm, "%ld %ld", &total, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : double(resident) * double(sysconf(_SC_PAGESIZE));
}

}  // namespace testsupport
