// The index of meta units and the calls other subsystems make into it.

#include "store/metadata.h"

#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"
#include "store/UnitEvents.h"
#include "store/cMetaDataUnit.h"

#include <QObject>

#include <cmath>

metadata::metadata(Clock& clock, IndexSupport& catalogue, MemoryFigure memoryInUse)
    : mClock(clock), mCatalogue(catalogue.handle()), mMemoryInUse(std::move(memoryInUse)),
      mListening(std::make_unique<QObject>())
{
    QObject::connect(&catalogue.events(), &UnitEvents::hostMetaUnitDefinition, mListening.get(),
                     [this](const CXMLRef& definition) { receivedQuenstarMetaUnit(definition); });
    QObject::connect(&catalogue.events(), &UnitEvents::hostDeletedUnit, mListening.get(),
                     [this](double id) { unitDeletedByHost(id); });
}

metadata::~metadata()
{
    if (!metaUnitIndexByID)
        return;
    // The source units outlive this object: their lists must not keep meta
    // units that would reach it.
    // entries() is a copy: Delete may remove from the index.
    for (const auto& [id, meta] : metaUnitIndexByID->entries())
        meta->Delete(false);
}

double metadata::Now()
{
    return std::floor(mClock.Now().TotalSeconds());
}

double metadata::MemoryInUse()
{
    return mMemoryInUse ? mMemoryInUse() : Allocator::BytesInUse();
}

void metadata::initMetaData()
{
    metaUnitIndexByID = std::make_unique<MetaUnitsByID>();
}

void metadata::receivedQuenstarMetaUnit(const CXMLRef& definition)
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
            const std::shared_ptr<cMetaDataUnit> created = cMetaDataUnit::constructor(*this, definition);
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

void metadata::calculateAllOnMinute()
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

void metadata::unitDeletedByHost(double id)
{
    if (!metaUnitIndexByID)
        return;
    if (const std::shared_ptr<cMetaDataUnit> meta = metaUnitIndexByID->value(id))
        meta->Delete(false);
}
