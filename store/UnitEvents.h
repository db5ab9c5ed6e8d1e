#pragma once
// What happens to units, for whoever shows or follows them: the unit list
// and detail windows, graphs, the host link. Each catalogue owns one
// (IndexSupport::events()) for the units it made; a unit reaches it through
// its catalogue (cDatabase::events()). Any number of listeners may connect;
// a window connects with itself as the context object, so closing it ends
// its listening with nothing to undo by hand, and the catalogue's going
// ends everyone's.
//
// Listeners always run on the main thread. An event raised on a worker
// thread is posted there, and the events one thread raises arrive in the
// order it raised them; raised on the main thread, it is delivered at once.
// Events carry values, never a unit: by the time a posted event arrives the
// unit may be gone. An event posted from a worker that arrives after the
// object has gone is dropped.

#include "store/metadata.h"

#include <QObject>
#include <QString>
#include <functional>

class UnitEvents : public QObject {
    Q_OBJECT
public:
    // Lives on the main thread, wherever it is made; destroy it there.
    UnitEvents();

    // Raise from any thread.
    void RaiseRecordsChanged(double unitID, quint32 recordCount);
    void RaiseSettingsChanged(double unitID);
    void RaiseRenamed(double unitID, const QString& oldName, const QString& newName);
    void RaiseRekeyed(double oldID, double newID);
    void RaiseDeleted(double unitID);
    void RaiseUnitListChanged();
    void RaiseUnitListRedraw();
    void RaiseHostReportChanged(double unitID);
    void RaiseMetaUnitReport(const metadata::Report& report);
    void RaiseHostMetaUnitDefinition(const CXMLRef& definition);
    void RaiseHostDeletedUnit(double unitID);

signals:
    // The unit's records changed (appended, drained, reindexed, rebuilt).
    void recordsChanged(double unitID, quint32 recordCount);
    // The unit's settings document changed (retention, enabled, save all).
    void settingsChanged(double unitID);
    void renamed(double unitID, const QString& oldName, const QString& newName);
    // The unit now goes by newID.
    void rekeyed(double oldID, double newID);
    // The unit and its files are gone.
    void deleted(double unitID);
    // Units were added to or removed from the catalogue: lists rebuild.
    void unitListChanged();
    // Nothing about the units changed, but what a list shows beside them
    // did (the host link came up or went down): lists redraw.
    void unitListRedraw();
    // The host began or stopped reporting the unit (its isInQuenstar
    // changed): lists redraw its row, whose dot shows the flag.
    void hostReportChanged(double unitID);
    // A meta unit computed a new value (or definition) for the host.
    void metaUnitReport(const metadata::Report& report);
    // The host sent the definition of one of this program's own meta units
    // ("TargetID" equal to its "UniqueID"), for the meta units.
    void hostMetaUnitDefinition(const CXMLRef& definition);
    // The host deleted a unit ("Sysm"/"UntD"), for the meta units.
    void hostDeletedUnit(double unitID);

private:
    // At once on the main thread; from any other thread posted there, and
    // dropped if this object has gone by its turn.
    void deliver(std::function<void()> raise);
};
