// The index of meta units and the calls other subsystems make into it.

#include "store/metadata.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"
#include "store/cMetaDataUnit.h"

#include <cmath>
#include <malloc.h>

namespace metadata {

std::unique_ptr<MetaUnitsByID> metaUnitIndexByID;
FolderItem gMetaDataFolder;

Seams& seams()
{
    static Seams s;
    return s;
}

double Now()
{
    if (seams().now)
        return seams().now();
    return std::floor(DateValue::Now().TotalSeconds());
}

double MemoryInUse()
{
    if (seams().memoryInUse)
        return seams().memoryInUse();
    // Bytes the allocator has handed to the program's objects, small
    // blocks and mapped large ones.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

void initMetaData()
{
    metaUnitIndexByID = std::make_unique<MetaUnitsByID>();
}

void receivedQuenstarMetaUnit(IndexSupport& catalogue, const CXMLRef& definition)
{
    if (!definition)
        return;
    if (!metaUnitIndexByID)
        initMetaData();
    const double id = definition->GetDoubleValue(QStringLiteral("UniqueID"));
    try {
        if (const std::shared_ptr<cMetaDataUnit> meta = metaUnitIndexByID->value(id)) {
            meta->loadFromTargetXML(definition);
            if (Globals::gLog.LogTargetCommands)
                Globals::WriteLog(QStringLiteral("meta unit updated (") + meta->name + QStringLiteral(")"),
                                  Globals::kOrdinary);
        } else {
            const std::shared_ptr<cMetaDataUnit> created = cMetaDataUnit::constructor(catalogue, definition);
            if (Globals::gLog.LogTargetCommands)
                Globals::WriteLog(QStringLiteral("meta unit created ") + created->name, Globals::kOrdinary);
        }
    } catch (const std::exception& e) {
        // One bad definition must not end the handling of the host's list.
        Globals::describeException(e, QStringLiteral("meta unit definition ") +
                                          definition->GetStringValue(QStringLiteral("Name")) +
                                          QStringLiteral(" skipped"));
    }
}

void calculateAllOnMinute()
{
    if (!metaUnitIndexByID)
        return;
    for (const auto& [id, meta] : metaUnitIndexByID->entries()) {
        try {
            meta->calculate(true);
        } catch (const std::exception& e) {
            Globals::describeException(e, QStringLiteral("meta unit ") + meta->name + QStringLiteral(" skipped"));
        }
        // Counted from the start of the minute: interval N means the first
        // minute tick at least N minutes after that start.
        if (meta->mLastCalculateTime)
            meta->mLastCalculateTime = std::floor(*meta->mLastCalculateTime / 60.0) * 60.0;
        YieldToNextThread();
    }
}

void unitDeletedByHost(double id)
{
    if (!metaUnitIndexByID)
        return;
    if (const std::shared_ptr<cMetaDataUnit> meta = metaUnitIndexByID->value(id))
        meta->Delete(false);
}

}  // namespace metadata
