#pragma once
// What the benchmark programs share: the platform they draw on, a fresh
// program with an empty database of its own, and the line that prints a
// ratio beside its target.

#include "store/IndexSupport.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>

namespace benchrun {

// Windows and pictures need no display unless the caller chose a platform.
inline void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The program's state reset and an empty database in a folder that goes
// away with the run.
struct EmptyDatabase {
    IndexSupport catalogue;
    QTemporaryDir dir;
    EmptyDatabase()
    {
        if (!dir.isValid())
            return;
        testsupport::useEmptyDatabaseIn(catalogue, dir.path());
    }
    bool valid() const { return dir.isValid(); }
};

// One result: what was measured, its ratio, the target and the verdict.
inline bool report(const char* what, double ratio, bool pass, const char* target)
{
    std::printf("%-62s ratio %7.2f  target %-6s %s\n", what, ratio, target, pass ? "PASS" : "FAIL");
    return pass;
}

}  // namespace benchrun
