#pragma once
// The process's resident memory, from the kernel.

#include <cstdio>

#include <unistd.h>

namespace testsupport {

// In bytes; -1 when it cannot be read.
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
