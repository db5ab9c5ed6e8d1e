#pragma once
// The services a test hands in: a clock that shows what the test sets,
// modifier keys held as the test says, a file layer that fails as it says and
// prompts that answer what the test queued.

#include "platform/Services.h"
#include "tests/support/FakeFileLayer.h"
#include "tests/support/ScriptedPrompts.h"

namespace testsupport {

class FakeClock final : public Clock {
public:
    FakeClock() = default;
    explicit FakeClock(DateValue at) : now(at) {}

    DateValue Now() override { return now; }
    QDateTime LocalNow() override { return localNow.isValid() ? localNow : now.toQDateTime(); }
    qint64 Ticks() override { return ticks; }

    DateValue now{0.0};
    // When set, LocalNow shows it (with its milliseconds) instead of `now`.
    QDateTime localNow;
    qint64 ticks = 0;
};

class FakeModifierKeys final : public ModifierKeys {
public:
    Qt::KeyboardModifiers Down() override { return down; }
    Qt::KeyboardModifiers down = Qt::NoModifier;
};

struct FakeServices {
    FakeClock clock;
    FakeModifierKeys keys;
    FakeFileLayer files;
    ScriptedPrompts prompts;
    Services services{clock, keys, files, prompts};
};

}  // namespace testsupport
