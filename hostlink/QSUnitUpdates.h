#pragma once
// Applies the host's unit list and unit changes ("Sysm"/"SULs"): each unit
// document is matched to a unit of the catalogue (by id, else by name and
// re-keyed, else created), marked present in the host, renamed when its
// name changed, and its value stored when the storing rule says so; this
// program's own meta units go to the meta units service. Each unit document
// is bounded on arrival, before anything reads it
// (hostlink/UnitDocumentBounds.h). Main thread only; catches only
// UnitNotMadeException (a unit that cannot be made is skipped, the catalogue
// having told it).

#include <QtGlobal>
#include <memory>

class IndexSupport;
class cTargetCommand;
class QuenstarLink;

namespace QSSupport {

// Applies the whole list at once. Raises the link's ConnectionReady, clears
// its initialConnection and its InitialLoading.
void QSGotUnitUpdate(QuenstarLink& link, cTargetCommand& command);

// One unit list applied in turns. A list of tens of thousands of new units
// takes seconds; applied in one go it would hold the main thread, and with
// it the keep-alive, the scripts and the windows, for all that time. The
// dispatcher applies one turn at once and leaves the rest to the link
// (QuenstarLink::ApplyInTurns), which applies a turn at a time from the
// event loop and holds the packets behind the list until it is done.
class UnitListWork {
public:
    // A turn ends after this many units, or after kTurnMs, whichever is
    // first; a list that fits one turn is applied at once, as before.
    static constexpr int kUnitsPerTurn = 2000;
    static constexpr qint64 kTurnMs = 100;

    // The packet's unit documents; raises TargetCommandError when the packet
    // carries no keyed document.
    UnitListWork(QuenstarLink& link, cTargetCommand& command);
    // A list dropped before its end (the link stopped or started again)
    // keeps what was applied: the catalogue is saved when units were made,
    // re-keyed or renamed.
    ~UnitListWork();
    UnitListWork(const UnitListWork&) = delete;
    UnitListWork& operator=(const UnitListWork&) = delete;

    // Applies the next units: one turn's worth, or (`whole`) all that are
    // left. True once the list is done, after its closing steps (the
    // catalogue saved, the link marked ready). An error ends the list there,
    // as it always has: what was applied is saved and the error passes on.
    // A list that the link dropped (stopped, started again or lost) since
    // the list was made applies no more units and makes nothing ready.
    bool RunTurn(bool whole = false);
    // Whether the link dropped its lists since this one was made.
    bool Stale() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace QSSupport
