#pragma once
// What the watchdog asks of the power manager: a declaration of local user
// activity, which wakes the display as a touch of the keyboard would.

#include <QString>
#include <QtGlobal>

class PowerAssertion {
public:
    // The user type of a declaration made for the local user.
    static constexpr int kLocalUser = 0;

    virtual ~PowerAssertion() = default;

    // Declares user activity of `userType` under `assertionName`. The caller
    // keeps `assertionID` from one declaration to the next; the power manager
    // may write an id into it. Returns 0 when the declaration was taken, else
    // a failure status.
    virtual qint64 DeclareUserActivity(const QString& assertionName, int userType, qint64& assertionID) = 0;
};
