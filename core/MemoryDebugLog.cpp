#include "core/MemoryDebugLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <deque>

namespace MemoryDebugLog {

namespace {
// A plain lock besides the baton: adding and taking must each stay whole
// even for a thread that runs without the baton.
QMutex gLock;
bool gOpen = false;
std::deque<QString> gEntries;
}  // namespace

void Open()
{
    QMutexLocker lock(&gLock);
    gOpen = true;
    gEntries.clear();
}

void Close()
{
    QMutexLocker lock(&gLock);
    gOpen = false;
    gEntries.clear();
}

bool IsOpen()
{
    QMutexLocker lock(&gLock);
    return gOpen;
}

bool Add(const QString& entry)
{
    QMutexLocker lock(&gLock);
    if (!gOpen)
        return false;
    gEntries.push_back(entry);
    return true;
}

std::optional<QString> TakeFirst()
{
    QMutexLocker lock(&gLock);
    if (gEntries.empty())
        return std::nullopt;
    QString first = std::move(gEntries.front());
    gEntries.pop_front();
    return first;
}

}  // namespace MemoryDebugLog
