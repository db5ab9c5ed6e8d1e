#include "platform/cThread.h"

#include "platform/Baton.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace {

thread_local cThread* tCurrent = nullptr;

// The program's last-resort error policy, process-wide like std::terminate's
// handler: the event loop, the timers and every thread's outermost catch
// report through it, and none of them has an owner to ask for one.
std::mutex gHandlerMutex;
cThread::TrappedExceptionHandler gHandler;

}  // namespace

cThread::cThread() = default;

cThread::~cThread()
{
    WaitUntilEnded();
    if (mThread.joinable())
        mThread.join();
}

void cThread::WaitUntilEnded()
{
    if (HasFinished())
        return;
    // Not a plain join: the worker may still need the baton to finish.
    BatonRelease released;
    std::unique_lock lock(mMutex);
    mCond.wait(lock, [&] { return mFinished; });
}

bool cThread::HasFinished()
{
    std::lock_guard lock(mMutex);
    return mFinished;
}

void cThread::Start()
{
    if (State() != ThreadState::NotRunning)
        throw std::logic_error("cThread::Start: the thread is already running");
    JoinFinished();
    {
        std::lock_guard lock(mMutex);
        mFinished = false;
        mWakeRequested = false;
    }
    SetState(ThreadState::Running);
    mThread = std::thread([this] { Main(); });
}

// The previous run has returned from Run. Once it has said so (mFinished),
// a caller holding the baton knows the worker has let the baton go, so the
// join only waits for the OS thread to exit and keeps the baton: ending or
// restarting a finished thread is no yield point.
void cThread::JoinFinished()
{
    if (!mThread.joinable())
        return;
    if (HasFinished()) {
        mThread.join();
        return;
    }
    BatonRelease released;
    mThread.join();
}

void cThread::Main()
{
    tCurrent = this;
    Baton::Acquire();
    try {
        Run();
    } catch (...) {
        ReportCurrentException();
    }
    SetState(ThreadState::NotRunning);
    {
        std::lock_guard lock(mMutex);
        mFinished = true;
    }
    mCond.notify_all();
    Baton::Release();
    tCurrent = nullptr;
}

void cThread::Resume()
{
    {
        std::lock_guard lock(mMutex);
        if (State() != ThreadState::Sleeping)
            return;
        mWakeRequested = true;
    }
    mCond.notify_all();
}

void cThread::Sleep(int ms, bool wakeEarly)
{
    if (tCurrent != this)
        throw std::logic_error("cThread::Sleep: a thread may only put itself to sleep");
    if (ms <= 0) {
        // Queue and pass in one step, so the threads already waiting all run
        // before this one and nobody who queues later overtakes it.
        Baton::HandOn();
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    {
        std::lock_guard lock(mMutex);
        mWakeRequested = false;
        SetState(ThreadState::Sleeping);
    }
    {
        BatonRelease released;
        std::unique_lock lock(mMutex);
        mCond.wait_until(lock, until, [&] { return wakeEarly && mWakeRequested; });
        mWakeRequested = false;
    }
    SetState(ThreadState::Running);
}

cThread* cThread::Current()
{
    return tCurrent;
}

void cThread::SetTrappedExceptionHandler(TrappedExceptionHandler handler)
{
    std::lock_guard lock(gHandlerMutex);
    gHandler = std::move(handler);
}

std::string cThread::CurrentExceptionTypeName()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return "unknown";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type->name());
}

void cThread::ReportCurrentException()
{
    const std::exception_ptr error = std::current_exception();
    const std::string typeName = CurrentExceptionTypeName();
    TrappedExceptionHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gHandler;
    }
    try {
        if (handler) {
            handler(error, typeName);
            return;
        }
    } catch (...) {
        // A failing handler must not take the thread edge down with it.
    }
    std::fprintf(stderr, "%s was trapped globally.\n", typeName.c_str());
}
