#pragma once
// The process's limit of open descriptors. The usual soft limit (1,024) is
// a default for programs that still use select(), whose sets end there; the
// hard limit is what the system grants. A recorder that keeps every unit's
// files open needs two descriptors a unit, so the program raises the soft
// limit to the hard one as it starts, as servers and databases do. Nothing
// here uses select(): Qt's event loop and our sockets poll.

#include <QtGlobal>

namespace DescriptorLimit {

// Raises the soft limit to the hard limit (to the kernel's most where the
// hard limit is unlimited). Where the system refuses, the limit stays as it
// was. Returns the soft limit in force afterwards.
qint64 RaiseToHardLimit();

// The soft limit in force; a large number when it is unlimited.
qint64 Current();

// In a child process between fork and exec: puts back the soft limit the
// program started with, so that a program it runs, which may still use
// select(), starts under the usual limit. Makes only one system call.
// Once the limit is raised, the child of every fork() calls it by itself
// (the desktop's openers: QDesktopServices starts them so); a QProcess
// started with start() needs it as its child process modifier.
void RestoreForChild();

}  // namespace DescriptorLimit
