#pragma once

// Running code on the main thread from any thread. Qt objects with thread
// affinity (sockets, timers, widgets) live on the main thread; a worker never
// calls them directly but posts the call here.

#include <functional>
#include <memory>

class QObject;

// Called by cApplication's constructor and destructor, on the main thread;
// calls posted before the one or after the other are refused, and calls still
// queued at the end are dropped without running.
void InstallMainThreadCalls(QObject* owner);
void RemoveMainThreadCalls();

// Runs fn on the main thread, later, while the main thread holds the baton.
// Calls run in the order they were posted, across all posting threads (the
// main thread included: a call posted on it is still run later, never at
// once). Returns false when it cannot be posted (no application).
bool CallOnMainThread(std::function<void()> fn);

// As above, bound to a target object: fn runs only while target still
// exists. Refusal is reported two ways: the result is false when target is
// already null, and when the target is destroyed before the call's turn,
// onRefused (if given) runs on the main thread in fn's place.
bool CallOnMainThread(QObject* target, std::function<void()> fn, std::function<void()> onRefused = {});

// A timer that any thread may arm and that fires on the main thread. The Qt
// timer behind it is created, and destroyed, on the main thread by posted
// calls. Once Stop (or the destructor) has returned on a thread holding the
// baton, the action never runs again.
class MainTimer {
public:
    enum class Mode { SingleShot, Periodic };

    MainTimer() = default;
    ~MainTimer();
    MainTimer(const MainTimer&) = delete;
    MainTimer& operator=(const MainTimer&) = delete;

    // Arms the timer; any earlier arming is stopped first.
    void Start(int periodMs, Mode mode, std::function<void()> action);
    void Stop();
    // True from Start until Stop, or until a single shot has fired.
    bool IsArmed() const;

    struct Shared;

private:
    std::shared_ptr<Shared> mShared;
};
