#pragma once
// What happens to units, for whoever shows or follows them: the unit list
// and detail windows, graphs, the host link. Any number of listeners may
// connect; a window connects with itself as the context object, so closing
// it ends its listening with nothing to undo by hand.
//
// Listeners always run on the main thread. An event raised on a worker
// thread is posted there, and the events one thread raises arrive in the
// order it raised them; raised on the main thread, it is delivered at once.
// Events carry values, never a unit: by the time a posted event arrives the
// unit may be gone.

#include "store/metadata.h"

#include <QObject>
#include <QString>

class UnitEvents : public QObject {
    Q_OBJECT
public:
    // The one instance, made on first use; it lives on the main thread.
    static UnitEvents& instance();

    // Raise from any thread.
    static void RaiseRecordsChanged(double unitID, quint32 recordCount);
    static void RaiseSettingsChanged(double unitID);
    static void RaiseRenamed(double unitID, const QString& oldName, const QString& newName);
    static void RaiseRekeyed(double oldID, double newID);
    static void RaiseDeleted(double unitID);
    static void RaiseUnitListChanged();
    static void RaiseUnitListRedraw();
    static void RaiseMetaUnitReport(const metadata::Report& report);
    static void RaiseHostMetaUnitDefinition(const CXMLRef& definition);
    static void RaiseHostDeletedUnit(double unitID);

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
    // A meta unit computed a new value (or definition) for the host.
    void metaUnitReport(const metadata::Report& report);
    // The host sent the definition of one of this program's own meta units
    // ("TargetID" equal to its "UniqueID"), for the meta units.
    void hostMetaUnitDefinition(const CXMLRef& definition);
    // The host deleted a unit ("Sysm"/"UntD"), for the meta units.
    void hostDeletedUnit(double unitID);

private:
    UnitEvents();
};
