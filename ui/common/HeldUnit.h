#pragma once
// A window's hold on the one unit it was opened for: the datapoint list,
// the unit window, the editors' series rows.
//
// Units go by their ids in the catalogue, in their file names and to the
// host, and an id outlives its unit: once a unit is deleted the host may
// report a new one under the same id, whose files take the same names. A
// window that found its unit again by id would then act on the newcomer
// (delete its records, rewrite its settings) under the old unit's title.
// So a window holds the unit object itself and acts only while the
// catalogue still lists that very object, under whatever id it has now (a
// re-key keeps the object). Once it is gone the window says so and changes
// nothing. Main thread.

#include "ui/common/Prompts.h"

#include <QString>

#include <functional>
#include <memory>

class IndexSupport;
class Prompts;
class QObject;
class QWidget;
class cDatabase;

namespace ui {

class HeldUnit {
public:
    HeldUnit() = default;
    explicit HeldUnit(std::shared_ptr<cDatabase> unit);

    // Whether `unit` is still its catalogue's unit under its id. A unit
    // made outside any catalogue answers to no one and is always its own.
    static bool IsListed(const cDatabase& unit);

    // The held unit while it is listed; null once it is gone (or when none
    // is held).
    std::shared_ptr<cDatabase> live() const;
    // A unit was held and is no longer listed.
    bool gone() const { return m_unit && !IsListed(*m_unit); }
    bool holds() const { return bool(m_unit); }
    // The held object, listed or not: for what the window shows of it.
    const std::shared_ptr<cDatabase>& object() const { return m_unit; }
    void reset() { m_unit.reset(); }

    // What the person is told when a command meets the unit gone: which
    // unit, that nothing was changed, and which unit holds its id now, if
    // any, so that no one takes the newcomer's records for the old ones.
    QString GoneMessage() const;
    // live(); or, with the unit gone, null after telling the person so
    // over `parent`.
    std::shared_ptr<cDatabase> ForAction(Prompts& prompts, QWidget* parent) const;

    // Runs `onGone` once, as soon as the unit stops being listed: at its
    // deletion, or at any change of its catalogue's list (a unit that lost
    // its place to another under its id raises no deletion). `context`
    // ends the listening. A unit outside a catalogue goes at the deletion
    // of its id; one that tells its changes nowhere is never heard to go.
    void WatchForGone(QObject* context, std::function<void()> onGone) const;

private:
    std::shared_ptr<cDatabase> m_unit;
};

// The prompts over `window` (PromptsOver) for the store's work on a held
// unit, whose yes/no questions answer no once the unit went while one was
// open: the store would go on to write the files of the names it knows,
// which a unit made under the id since owns. Outlived by `held`.
class PromptsWhileHeld : public PromptsOver {
public:
    PromptsWhileHeld(Prompts& inner, QWidget* window, const HeldUnit& held)
        : PromptsOver(inner, window), m_held(held)
    {}
    bool askYesNo(QWidget* parent, const QString& prompt) override
    {
        return PromptsOver::askYesNo(parent, prompt) && m_held.live();
    }

private:
    const HeldUnit& m_held;
};

}  // namespace ui
