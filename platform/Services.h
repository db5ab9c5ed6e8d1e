#pragma once
// What the program reads from the world around it and the tests replace: the
// clock, the modifier keys, the file layer under the safe file writes and the
// prompts that ask the user.
// The composition root makes one SystemServices and hands its Services to
// what reads them; a test hands in its own fakes instead, so no reading goes
// through a global that a test has to reset.

#include "platform/DateValue.h"
#include "platform/FileLayer.h"
#include "platform/Prompts.h"

#include <QDateTime>
#include <Qt>
#include <QtGlobal>

// The one clock: the wall clock and the monotonic ticks.
class Clock {
public:
    virtual ~Clock() = default;
    // Now on the local wall clock, in whole seconds (the program's dates).
    virtual DateValue Now() = 0;
    // Now on the local wall clock with its milliseconds, for date pickers.
    virtual QDateTime LocalNow() = 0;
    // Monotonic ticks of 1/60 s since the process started.
    virtual qint64 Ticks() = 0;
};

// The modifier keys as the user holds them now, not as recorded with the
// last event: a click's meaning follows the keys held at the click.
class ModifierKeys {
public:
    virtual ~ModifierKeys() = default;
    virtual Qt::KeyboardModifiers Down() = 0;
    bool OptionDown() { return Down().testFlag(Qt::AltModifier); }
    bool CommandDown() { return Down().testFlag(Qt::ControlModifier); }
};

// What one program (or one test) reads through: references to objects that
// outlive everything handed them.
struct Services {
    Clock& clock;
    ModifierKeys& keys;
    FileLayer& files;
    Prompts& prompts;
};

class SystemClock final : public Clock {
public:
    DateValue Now() override;
    QDateTime LocalNow() override;
    qint64 Ticks() override;
};

class SystemModifierKeys final : public ModifierKeys {
public:
    Qt::KeyboardModifiers Down() override;
};

// The real services, made once by the composition root for the whole run.
// The prompts are the windows' (the program's dialogs live above this layer).
class SystemServices {
public:
    explicit SystemServices(Prompts& prompts) : mServices{mClock, mKeys, mFiles, prompts} {}
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    Services& services() { return mServices; }

private:
    SystemClock mClock;
    SystemModifierKeys mKeys;
    SystemFileLayer mFiles;
    Services mServices;
};
