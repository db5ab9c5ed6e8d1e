#pragma once

// A cooperative worker thread. The worker holds the baton (Baton.h) for its
// whole run and hands it on only at YieldToNextThread, Sleep and semaphore or
// critical-section waits, so it interleaves with the main thread and the other
// workers only there.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class cThread {
public:
    enum class ThreadState {
        NotRunning,  // never started, or Run has returned
        Running,     // started: running, or queued for the baton
        Sleeping,    // inside Sleep
        Waiting,     // blocked on a semaphore or critical section
    };

    // Receives every exception that escapes a worker's Run or a main-thread
    // delivery, with the full name of its type; the process keeps running.
    using TrappedExceptionHandler = std::function<void(std::exception_ptr, const std::string& typeName)>;

    cThread();
    // The owner must let Run end before destroying the thread; the base
    // destructor only waits for the OS thread to go, handing the baton on
    // only while Run has not yet returned.
    virtual ~cThread();
    cThread(const cThread&) = delete;
    cThread& operator=(const cThread&) = delete;

    // Starts Run on a new OS thread, which queues for the baton; the state is
    // Running as soon as Start returns. Throws std::logic_error when the
    // thread is already running.
    void Start();

    ThreadState State() const { return mState.load(std::memory_order_acquire); }

    // Ends a sleep begun with wakeEarly; has no effect on any other state.
    void Resume();

    // Blocks until Run has returned, letting the baton go meanwhile (the
    // worker needs it to finish); returns at once when it is not running.
    // A derived class calls it in its own destructor, before its members go.
    void WaitUntilEnded();

    // Called by the thread on itself: hands the baton on, sleeps ms
    // milliseconds (or until Resume when wakeEarly), then queues for the baton
    // again. Sleep(0) is a plain hand-on. Throws std::logic_error when called
    // from any other thread.
    void Sleep(int ms, bool wakeEarly = false);

    // The running cThread, or nullptr on the main thread (and on any thread
    // that is not a cThread).
    static cThread* Current();

    static void SetTrappedExceptionHandler(TrappedExceptionHandler handler);
    // Hands the exception being handled to the trapped-exception handler;
    // call from inside a catch block.
    static void ReportCurrentException();
    // The demangled type name of the exception being handled, or "unknown".
    static std::string CurrentExceptionTypeName();

protected:
    virtual void Run() = 0;

private:
    friend class cSemaphore;
    void Main();
    void JoinFinished();
    bool HasFinished();
    void SetState(ThreadState s) { mState.store(s, std::memory_order_release); }

    std::atomic<ThreadState> mState{ThreadState::NotRunning};
    std::thread mThread;
    std::mutex mMutex;  // guards mWakeRequested and mFinished
    std::condition_variable mCond;
    bool mWakeRequested = false;
    bool mFinished = true;
};
