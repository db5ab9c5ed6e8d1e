#pragma once
// What the record store and the catalogue need of subsystems built above
// them, each with exactly one provider: the graph registry, the unit detail
// window, the loading window and the validate-and-rebuild run. Each is a
// narrow interface handed to what uses it: the graph registry to the
// catalogue at start-up (IndexSupport::setGraphRegistry), through which its
// units and the scripts reach it; the others to the unit list, the store's
// part and the scan timer. With none the store goes on without it, which is
// exactly the state of a program without those graphs or windows.
//
// Everything with many listeners (unit list rows, detail windows following
// their unit, graphs, the host link) hears of a unit through UnitEvents.

#include <QString>
#include <functional>

class AppleEvent;
class cDatabase;

namespace StoreLinks {

// The graph model's registry, as the store and the scripts see it. Graphs
// are counted from 1, in the registry's order.
class GraphRegistry {
public:
    virtual ~GraphRegistry() = default;
    virtual int GetGraphCount() = 0;
    // False when the graph at that position is gone.
    virtual bool HasGraph(int index) = 0;
    virtual QString GraphName(int index) = 0;
    // Pass the unit's newest record to the graph's series of that unit.
    virtual void DataHasUpdated(int index, cDatabase& unit) = 0;
    // Mark the graph's loaded data of that unit (every unit for null) stale.
    virtual void invalidateLocalCache(int index, cDatabase* unit) = 0;
    // The scripts' "GGDa" (a picture; "MWdt" and "MHgt" already checked)
    // and "GGLs" (the graph names); false: not handled.
    virtual bool GetGraphAE(AppleEvent& event) = 0;
    virtual bool GetGraphListAE(AppleEvent& event) = 0;
};

// A unit's open detail window, as the store sees it. The window clears
// cDatabase::MyDetailWindow when it closes; it follows its unit's records
// and deletion through UnitEvents.
class UnitDetailWindowLink {
public:
    virtual ~UnitDetailWindowLink() = default;
    // Bring the window to the front.
    virtual void Show() = 0;
};

// Makes the detail window of a unit (bound to it and shown).
class UnitWindowFactory {
public:
    virtual ~UnitWindowFactory() = default;
    virtual UnitDetailWindowLink* NewUnitWindow(cDatabase& unit) = 0;
};

// The loading window of storage maintenance. Each call redraws what it
// changed at once.
class LoadingProgress {
public:
    virtual ~LoadingProgress() = default;
    virtual void show() = 0;
    virtual void close() = 0;
    virtual void setMaximum(qint64 maximum) = 0;
    virtual void setValue(qint64 value) = 0;
    virtual void setLabel(const QString& text) = 0;
};

// The validate-and-rebuild run over all units (storage maintenance).
class VerifyRun {
public:
    virtual ~VerifyRun() = default;
    virtual bool active() = 0;
    virtual void showWindow() = 0;
    // Starts the run; `finished` is called once when it ends, with true
    // when it went through every unit and checked and repaired each without
    // an error.
    virtual void start(std::function<void(bool completed)> finished) = 0;
};

}  // namespace StoreLinks
