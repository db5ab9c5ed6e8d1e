#include "store/UnitEvents.h"

#include "core/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>

namespace {

// Delivers at once on the main thread; from any other thread the emission
// is posted, so listeners (windows among them) run on the main thread only.
template <typename Signal>
void deliver(Signal raise)
{
    if (Globals::isMainThread()) {
        raise();
        return;
    }
    CallOnMainThread(std::function<void()>(std::move(raise)));
}

}  // namespace

UnitEvents::UnitEvents()
{
    qRegisterMetaType<metadata::Report>("metadata::Report");
}

UnitEvents& UnitEvents::instance()
{
    static UnitEvents* events = [] {
        auto* e = new UnitEvents;
        // Made on whichever thread first asks; listeners run on the main one.
        if (QCoreApplication* app = QCoreApplication::instance())
            e->moveToThread(app->thread());
        return e;
    }();
    return *events;
}

void UnitEvents::RaiseRecordsChanged(double unitID, quint32 recordCount)
{
    deliver([=] { emit instance().recordsChanged(unitID, recordCount); });
}

void UnitEvents::RaiseSettingsChanged(double unitID)
{
    deliver([=] { emit instance().settingsChanged(unitID); });
}

void UnitEvents::RaiseRenamed(double unitID, const QString& oldName, const QString& newName)
{
    deliver([=] { emit instance().renamed(unitID, oldName, newName); });
}

void UnitEvents::RaiseRekeyed(double oldID, double newID)
{
    deliver([=] { emit instance().rekeyed(oldID, newID); });
}

void UnitEvents::RaiseDeleted(double unitID)
{
    deliver([=] { emit instance().deleted(unitID); });
}

void UnitEvents::RaiseUnitListChanged()
{
    deliver([] { emit instance().unitListChanged(); });
}

void UnitEvents::RaiseUnitListRedraw()
{
    deliver([] { emit instance().unitListRedraw(); });
}

void UnitEvents::RaiseMetaUnitReport(const metadata::Report& report)
{
    deliver([=] { emit instance().metaUnitReport(report); });
}

void UnitEvents::RaiseHostMetaUnitDefinition(const CXMLRef& definition)
{
    deliver([=] { emit instance().hostMetaUnitDefinition(definition); });
}

void UnitEvents::RaiseHostDeletedUnit(double unitID)
{
    deliver([=] { emit instance().hostDeletedUnit(unitID); });
}
