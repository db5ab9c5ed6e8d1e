/*
 * Turns each Raise call into a Qt signal emitted on the main thread. The Raise methods wrap their
 * emit in a closure and hand it to deliver, which runs it at once or posts it. This object is the
 * context of the posted call.
 */
#include "store/UnitEvents.h"

#include "core/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>

// Qt lets an object be moved only from the thread it lives in, which here is the constructing one.
// With no application object yet, it stays in that thread.
UnitEvents::UnitEvents()
{
    qRegisterMetaType<metadata::Report>("metadata::Report");
    // Listeners (windows among them) run on the main thread only.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

void UnitEvents::deliver(std::function<void()> raise)
{
    // Directly connected listeners run before the Raise call returns, so the raiser's own state
    // must already be consistent.
    if (Globals::isMainThread()) {
        raise();
        return;
    }
    CallOnMainThread(this, std::move(raise));
}

void UnitEvents::RaiseRecordsChanged(double unitID, quint32 recordCount)
{
    deliver([=, this] { emit recordsChanged(unitID, recordCount); });
}

void UnitEvents::RaiseSettingsChanged(double unitID)
{
    deliver([=, this] { emit settingsChanged(unitID); });
}

void UnitEvents::RaiseRenamed(double unitID, const QString& oldName, const QString& newName)
{
    deliver([=, this] { emit renamed(unitID, oldName, newName); });
}

void UnitEvents::RaiseRekeyed(double oldID, double newID)
{
    deliver([=, this] { emit rekeyed(oldID, newID); });
}

void UnitEvents::RaiseDeleted(double unitID)
{
    deliver([=, this] { emit deleted(unitID); });
}

void UnitEvents::RaiseUnitListChanged()
{
    deliver([this] { emit unitListChanged(); });
}

void UnitEvents::RaiseUnitListRedraw()
{
    deliver([this] { emit unitListRedraw(); });
}

void UnitEvents::RaiseHostReportChanged(double unitID)
{
    deliver([=, this] { emit hostReportChanged(unitID); });
}

void UnitEvents::RaiseMetaUnitReport(const metadata::Report& report)
{
    // The capture copies the report itself, not the reference, so the caller's may be gone when a
    // posted event runs.
    deliver([=, this] { emit metaUnitReport(report); });
}

void UnitEvents::RaiseHostMetaUnitDefinition(const CXMLRef& definition)
{
    deliver([=, this] { emit hostMetaUnitDefinition(definition); });
}

void UnitEvents::RaiseHostDeletedUnit(double unitID)
{
    deliver([=, this] { emit hostDeletedUnit(unitID); });
}
