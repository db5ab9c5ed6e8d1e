#include "platform/MainThread.h"

#include "platform/cThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {

// Every call travels as one event to one receiver on the main thread: Qt
// delivers the events posted to one receiver at one priority in posting
// order, which gives the order across all posting threads.
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent : public QEvent {
public:
    CallEvent(bool bound, QObject* target, std::function<void()> fn, std::function<void()> onRefused)
        : QEvent(kCallEvent), mBound(bound), mTarget(target), mFn(std::move(fn)), mOnRefused(std::move(onRefused))
    {}

    void Run()
    {
        try {
            if (!mBound || mTarget) {
                if (mFn)
                    mFn();
            } else if (mOnRefused) {
                mOnRefused();
            }
        } catch (...) {
            // One failing call must not keep the calls behind it from running.
            cThread::ReportCurrentException();
        }
    }

private:
    bool mBound;
    QPointer<QObject> mTarget;
    std::function<void()> mFn;
    std::function<void()> mOnRefused;
};

class CallReceiver : public QObject {
public:
    using QObject::QObject;

    bool event(QEvent* e) override
    {
        if (e->type() != kCallEvent)
            return QObject::event(e);
        static_cast<CallEvent*>(e)->Run();
        return true;
    }
};

std::mutex gReceiverMutex;
QPointer<CallReceiver> gReceiver;

bool Post(CallEvent* event)
{
    std::lock_guard lock(gReceiverMutex);
    if (!gReceiver) {
        delete event;
        return false;
    }
    QCoreApplication::postEvent(gReceiver.data(), event);
    return true;
}

// The receiver also parents the Qt timers behind MainTimer, so they go with
// the application.
QObject* TimerParent()
{
    std::lock_guard lock(gReceiverMutex);
    return gReceiver.data();
}

}  // namespace

void InstallMainThreadCalls(QObject* owner)
{
    std::lock_guard lock(gReceiverMutex);
    if (!gReceiver)
        gReceiver = new CallReceiver(owner);
}

void RemoveMainThreadCalls()
{
    CallReceiver* receiver = nullptr;
    {
        std::lock_guard lock(gReceiverMutex);
        receiver = gReceiver.data();
        gReceiver = nullptr;
    }
    // Outside the lock: the timers and calls that go with the receiver may
    // own code that tries to post once more (and is refused).
    delete receiver;
}

bool CallOnMainThread(std::function<void()> fn)
{
    return Post(new CallEvent(false, nullptr, std::move(fn), {}));
}

bool CallOnMainThread(QObject* target, std::function<void()> fn, std::function<void()> onRefused)
{
    if (!target)
        return false;
    return Post(new CallEvent(true, target, std::move(fn), std::move(onRefused)));
}

// Shared between the handle (any thread) and the posted calls and the Qt
// timer (main thread). `stopped` is read when the timer fires, on the main
// thread holding the baton, so a Stop made under the baton is always seen.
struct MainTimer::Shared {
    std::atomic<bool> stopped{false};
    std::function<void()> action;
    QPointer<QTimer> timer;  // main thread only
};

namespace {

void DisposeTimer(const std::shared_ptr<MainTimer::Shared>& shared)
{
    if (shared->timer) {
        shared->timer->stop();
        shared->timer->deleteLater();
        shared->timer = nullptr;
    }
}

}  // namespace

MainTimer::~MainTimer()
{
    Stop();
}

void MainTimer::Start(int periodMs, Mode mode, std::function<void()> action)
{
    Stop();
    auto shared = std::make_shared<Shared>();
    shared->action = std::move(action);
    mShared = shared;
    const bool posted = CallOnMainThread([shared, periodMs, mode] {
        if (shared->stopped.load())
            return;
        auto* timer = new QTimer(TimerParent());
        timer->setSingleShot(mode == Mode::SingleShot);
        shared->timer = timer;
        QObject::connect(timer, &QTimer::timeout, timer, [shared, mode] {
            if (shared->stopped.load())
                return;
            if (mode == Mode::SingleShot) {
                shared->stopped.store(true);
                DisposeTimer(shared);
            }
            try {
                shared->action();
            } catch (...) {
                cThread::ReportCurrentException();
            }
        });
        timer->start(periodMs < 0 ? 0 : periodMs);
    });
    if (!posted)
        shared->stopped.store(true);
}

void MainTimer::Stop()
{
    if (!mShared)
        return;
    auto shared = std::move(mShared);
    mShared.reset();
    if (shared->stopped.exchange(true))
        return;
    CallOnMainThread([shared] { DisposeTimer(shared); });
}

bool MainTimer::IsArmed() const
{
    return mShared && !mShared->stopped.load();
}
