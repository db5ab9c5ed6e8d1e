#include "store/maintenance/UnitRewriteLock.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/cThread.h"
#include "store/cDatabase.h"

#include <QHash>

namespace {

struct Holder {
    const void* owner = nullptr;  // the cThread, or null for the main thread
    int depth = 0;
};

// Keyed by unit. The baton guards it: only the holder touches it.
QHash<const cDatabase*, Holder>& holders()
{
    static QHash<const cDatabase*, Holder> map;
    return map;
}

const void* currentOwner()
{
    return cThread::Current();
}

bool tryTake(const cDatabase& unit)
{
    Holder& h = holders()[&unit];
    if (h.depth > 0 && h.owner != currentOwner())
        return false;
    h.owner = currentOwner();
    ++h.depth;
    return true;
}

}  // namespace

UnitRewriteLock::UnitRewriteLock(cDatabase& unit) : m_unit(unit)
{
    cThread* worker = cThread::Current();
    while (!(m_owned = tryTake(unit))) {
        if (!worker)
            return;
        worker->Sleep(20);
    }
}

UnitRewriteLock::~UnitRewriteLock()
{
    if (!m_owned)
        return;
    auto it = holders().find(&m_unit);
    if (it != holders().end() && --it->depth <= 0)
        holders().erase(it);
}

bool UnitRewriteLock::BusyElsewhere(const cDatabase& unit)
{
    auto it = holders().constFind(&unit);
    return it != holders().constEnd() && it->depth > 0 && it->owner != currentOwner();
}

bool UnitRewriteLock::AnyHeld()
{
    return !holders().isEmpty();
}

WriteSuspension::WriteSuspension(cDatabase& unit) : m_unit(unit)
{
    m_unit.disableUpdates();
}

WriteSuspension::~WriteSuspension()
{
    // Appending the queued values may fail; the failure is the append's, and
    // the job's own outcome must still reach its caller.
    try {
        if (Globals::isMainThread())
            m_unit.enableUpdatesMainThread();
        else
            m_unit.enableUpdates();
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("resuming the writes of unit ") + m_unit.name);
    }
}
