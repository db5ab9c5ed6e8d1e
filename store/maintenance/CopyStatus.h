#pragma once
// The copy status sheet as a unit's copy sees it: a Cancel request looked at
// once per unit, and one step of the bar per call (which also lets the event
// loop run, so that the sheet answers while the copy runs on the main thread).

#include <QString>

class CopyStatus {
public:
    virtual ~CopyStatus() = default;
    virtual bool cancelled() const = 0;
    // Shows `text` when not empty and moves the bar one step.
    virtual void incrementDisplay(const QString& text) = 0;
};
