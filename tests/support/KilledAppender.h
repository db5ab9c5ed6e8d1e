#pragma once
// The writer that the kill test and the kill benchmark stop with SIGKILL at
// random moments: it opens one unit as start-up opens it and appends without
// pause. Record i holds (kBase + i, valueOf(i)), so that a checker knows what
// every record left on disk must hold.

#include "platform/FolderItem.h"
#include "store/cDatabase.h"

#include <functional>
#include <memory>

namespace killedappender {

constexpr double kBase = 3.5e9;

inline double valueOf(qint64 i)
{
    return double(i % 13) + 0.25;
}

// The unit `id` of the database folder `folder`, loaded as start-up loads it.
inline std::unique_ptr<cDatabase> openUnit(const FolderItem& folder, double id)
{
    auto unit = std::make_unique<cDatabase>();
    unit->UniqueID = id;
    unit->name = QStringLiteral("Appender");
    unit->loadFromFolder(folder);
    return unit;
}

// Appends to the unit `id` of `folder` until the process is killed, telling
// `completed` after every append that has returned how many records the unit
// holds.
[[noreturn]] inline void appendUntilKilled(const FolderItem& folder, double id,
                                           const std::function<void(qint64 completed)>& completed)
{
    const std::unique_ptr<cDatabase> unit = openUnit(folder, id);
    for (qint64 i = unit->RecordCount;; ++i) {
        unit->AppendDatapoint(kBase + double(i), valueOf(i), false);
        completed(i + 1);
    }
}

}  // namespace killedappender
