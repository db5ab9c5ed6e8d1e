#include "platform/SafeReplace.h"

#include "platform/Baton.h"

#include "platform/BinaryStream.h"
#include "platform/Clocks.h"
#include "platform/FileLayer.h"
#include "platform/FileOps.h"
#include "platform/NumberFormat.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace SafeReplace {

namespace {

void fail(Result& r, Step step, int error)
{
    r.failed = step;
    r.error = error;
}

void fail(Result& r, Step step, std::exception_ptr raised)
{
    int error = 0;
    try {
        std::rethrow_exception(raised);
    } catch (const IOException& e) {
        error = e.ErrorCode();
    } catch (...) {}
    fail(r, step, error);
    r.exception = std::move(raised);
}

// Writes the open temporary file and, with `flush`, brings it to disk; the
// stream is closed when this returns, whatever happened.
void writeAndFlush(std::unique_ptr<BinaryStream> out, const Writer& write, Result& r, bool flush = true)
{
    try {
        write(*out);
    } catch (...) {
        fail(r, Step::Write, std::current_exception());
        return;
    }
    if (flush && !out->SyncToDisk()) {
        fail(r, Step::Flush, errno != 0 ? errno : EIO);
        return;
    }
    try {
        out->Close();
    } catch (...) {
        fail(r, Step::Flush, std::current_exception());
    }
}

// Gives the flushed temporary file the target's place: exchanged with the
// target or renamed to it. The temporary file was flushed already: the
// exchange does not flush it again.
void exchangeOrRename(FileLayer& files, Result& r)
{
    if (r.targetExisted) {
        if (const int err = FileOps::ExchangeFiles(files, r.temp, r.target); err != 0) {
            fail(r, Step::Exchange, err);
            return;
        }
    } else {
        // Never over a file that appeared meanwhile: whoever made it wrote
        // it after this call began.
        FolderItem placed = r.temp;
        if (const int err = placed.Rename(r.target.Name()); err != 0) {
            fail(r, Step::Rename, err);
            return;
        }
    }
}

void place(FileLayer& files, Result& r)
{
    exchangeOrRename(files, r);
    if (!r.ok())
        return;
    // The new name must last as well as the bytes.
    if (!FileOps::SyncFile(files, r.target.Parent().NativePath()))
        fail(r, Step::SyncFolder, errno != 0 ? errno : EIO);
}

// The start of every replacement: the temporary file beside the target,
// created and written (flushed with `flush`). False when that failed; the
// temporary file is gone then.
bool writeTemp(FileLayer& files, const FolderItem& target, const QString& tempName, const Writer& write, Result& r,
               bool flush)
{
    r.target = target;
    r.temp = target.Parent().Child(tempName);
    if (target.IsNull() || r.temp.IsNull()) {
        fail(r, Step::Create, ENOENT);
        return false;
    }
    if (target.IsFolder()) {
        // A folder is never replaced: the exchange would swap it out of its
        // place, and the temporary name would then name the folder.
        fail(r, Step::Create, EISDIR);
        return false;
    }
    r.targetExisted = target.Exists();
    std::unique_ptr<BinaryStream> out = BinaryStream::Create(r.temp, files);
    if (!out) {
        // Nothing was created, and whatever holds the name is not ours.
        fail(r, Step::Create, BinaryStream::LastOpenError());
        return false;
    }
    writeAndFlush(std::move(out), write, r, flush);
    if (!r.ok()) {
        r.temp.Delete();
        return false;
    }
    return true;
}

QString errorText(int error)
{
    return QString::fromUtf8(std::strerror(error));
}

QString quoted(const FolderItem& item)
{
    return QLatin1Char('"') + item.NativePath() + QLatin1Char('"');
}

}  // namespace

QString TempName(const TempNamePattern& pattern)
{
    return pattern.prefix + Format(Clocks::UniqueMicroseconds(), pattern.clockPattern, QLocale::c()) + pattern.suffix;
}

bool IsTempName(const QString& fileName, const TempNamePattern& pattern)
{
    const bool point = pattern.clockPattern.contains(QLatin1Char('.'));
    const qsizetype clockLength = fileName.size() - pattern.prefix.size() - pattern.suffix.size() - (point ? 1 : 0);
    if (clockLength < 1 || !fileName.startsWith(pattern.prefix) || !fileName.endsWith(pattern.suffix))
        return false;
    const QStringView clock = QStringView(fileName).mid(pattern.prefix.size(), clockLength);
    for (const QChar c : clock) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !point || fileName.at(pattern.prefix.size() + clockLength) == QLatin1Char('.');
}

const char* StepName(Step step)
{
    switch (step) {
    case Step::None:
        return "none";
    case Step::Create:
        return "create";
    case Step::Write:
        return "write";
    case Step::Flush:
        return "flush";
    case Step::Exchange:
        return "exchange";
    case Step::Rename:
        return "rename";
    case Step::SyncFolder:
        return "sync folder";
    case Step::Stopped:
        return "stopped";
    }
    return "?";
}

QString Result::Describe() const
{
    // A new file is named as itself: its temporary name means nothing to a
    // reader. A replaced one is named by the temporary file that failed.
    const FolderItem written = targetExisted ? temp : target;
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown exception while writing ") + quoted(written);
        }
    }
    const QString reason = QStringLiteral(": ") + errorText(error);
    switch (failed) {
    case Step::None:
        return QString();
    case Step::Create:
        return QStringLiteral("cannot create ") + quoted(written) + reason;
    case Step::Write:
        return QStringLiteral("cannot write ") + quoted(written) + reason;
    case Step::Flush:
        return QStringLiteral("cannot flush ") + quoted(written) + QStringLiteral(" to disk") + reason;
    case Step::Exchange:
        return QStringLiteral("cannot replace ") + quoted(target) + QStringLiteral(" by ") + quoted(temp) + reason;
    case Step::Rename:
        return QStringLiteral("cannot rename ") + quoted(temp) + QStringLiteral(" to ") + quoted(target) + reason;
    case Step::SyncFolder:
        return QStringLiteral("cannot flush the folder of ") + quoted(target) +
               QStringLiteral(" to disk: the new file may not outlast a crash") + reason;
    case Step::Stopped:
        return QStringLiteral("the replacement of ") + quoted(target) + QStringLiteral(" was called off");
    }
    return QString();
}

Result ReplaceFile(FileLayer& files, const FolderItem& target, const QString& tempName, const Writer& write)
{
    Result r;
    if (!writeTemp(files, target, tempName, write, r, true))
        return r;
    place(files, r);
    // After an exchange the temporary name holds the previous bytes, after a
    // failure the new ones, after a rename nothing. Either way they go.
    r.temp.Delete();
    return r;
}

namespace {

// The folders of the replacements that `take` chooses, each once, in order.
std::vector<QString> foldersOf(const std::vector<Result>& results, size_t count,
                               const std::function<bool(const Result&)>& take)
{
    std::vector<QString> folders;
    for (size_t i = 0; i < count; ++i) {
        if (!take(results[i]))
            continue;
        const QString folder = results[i].target.Parent().NativePath();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

// The disk threads that a stop left to finish a call on their own.
struct Abandoned {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Abandoned& abandoned()
{
    static Abandoned* threads = new Abandoned;  // outlives every thread it counts
    return *threads;
}

}  // namespace

// What a commit's disk thread works on, shared with it: a thread left to
// finish the call it is in (a flush of seconds) after a stop keeps it alive.
struct BackgroundBatch::Work {
    Work(FileLayer& layer, std::vector<Pending> given) : files(layer), pending(std::move(given))
    {
        results.resize(pending.size());
        for (size_t i = 0; i < pending.size(); ++i) {
            results[i].target = pending[i].target;
            results[i].temp = pending[i].target.Parent().Child(pending[i].tempName);
            tempPaths.push_back(QFile::encodeName(results[i].temp.NativePath()));
        }
    }
    // The temporary files written, removed with the system's own call: a
    // thread left alone may run on while the process ends.
    // Once, by whichever side sees the stop last: the disk thread, or the
    // caller once that thread has ended.
    void removeWritten()
    {
        if (removed.exchange(true))
            return;
        for (size_t i = 0; i < written; ++i)
            ::unlink(tempPaths[i].constData());
    }
    std::atomic<bool> removed{false};

    FileLayer& files;
    const std::vector<Pending> pending;
    std::vector<Result> results;
    std::vector<QByteArray> tempPaths;
    std::atomic<bool> stopped{false};
    std::atomic<bool> done{false};
    // The first `written` temporary files are written; the rest are not.
    size_t written = 0;
    int flushError = 0;
    std::exception_ptr raised;
};

bool BackgroundBatch::WaitForAbandoned(int ms)
{
    Abandoned& threads = abandoned();
    std::unique_lock lock(threads.mutex);
    return threads.ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return threads.running == 0; });
}

bool BackgroundBatch::runOffThread(const Caller& caller, const std::shared_ptr<Work>& work,
                                   const std::function<void(Work&)>& job, bool mayLeave)
{
    work->done.store(false);
    const auto run = [caller, work, job] {
        try {
            job(*work);
        } catch (...) {
            work->raised = std::current_exception();
        }
        work->done.store(true, std::memory_order_release);
        if (caller.wake)
            caller.wake();
    };
    const auto finished = [&] {
        if (!work->stopped.load() && caller.stop && caller.stop())
            work->stopped.store(true);
        return work->done.load(std::memory_order_acquire) || (mayLeave && work->stopped.load());
    };
    std::thread disk;
    try {
        disk = std::thread(run);
    } catch (const std::system_error&) {
        run();
    }
    if (caller.wait) {
        caller.wait(finished);
    } else {
        // The others run while this one waits: it never blocks holding the
        // baton.
        while (!finished()) {
            BatonRelease letOthersRun;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!disk.joinable())
        return true;
    if (work->done.load(std::memory_order_acquire)) {
        disk.join();
        return true;
    }
    // Stopped while the disk thread is in a call that may take seconds: it
    // finishes that call alone, then removes what it wrote and ends.
    Abandoned& threads = abandoned();
    {
        std::lock_guard lock(threads.mutex);
        ++threads.running;
    }
    std::thread([disk = std::move(disk), work, &threads]() mutable {
        disk.join();
        // A stop that came after the disk thread last looked for one.
        if (work->stopped.load())
            work->removeWritten();
        std::lock_guard lock(threads.mutex);
        --threads.running;
        threads.ended.notify_all();
    }).detach();
    return false;
}

void BackgroundBatch::Add(const FolderItem& target, const QString& tempName, QByteArray bytes)
{
    mPending.push_back({target, tempName, std::move(bytes)});
}

std::vector<Result> BackgroundBatch::Commit(const Caller& caller)
{
    if (mPending.empty())
        return {};
    auto work = std::make_shared<Work>(mFiles, std::move(mPending));
    mPending.clear();
    // Results of their own, not the work's: a disk thread left running
    // may still be writing those.
    const auto calledOff = [&work] {
        std::vector<Result> results;
        for (const Pending& p : work->pending) {
            Result r;
            r.target = p.target;
            r.temp = p.target.Parent().Child(p.tempName);
            fail(r, Step::Stopped, 0);
            results.push_back(std::move(r));
        }
        return results;
    };
    const bool whole = runOffThread(
        caller, work,
        [](Work& w) {
            for (size_t i = 0; i < w.pending.size() && !w.stopped.load(); ++i) {
                const QByteArray& bytes = w.pending[i].bytes;
                if (!writeTemp(
                        w.files, w.pending[i].target, w.pending[i].tempName,
                        [&bytes](BinaryStream& out) { out.WriteBytes(bytes); }, w.results[i], false))
                    break;
                w.written = i + 1;
            }
            // One flush for every temporary file, before any takes a
            // target's place, in each folder's file system.
            if (!w.stopped.load()) {
                for (const QString& folder : foldersOf(w.results, w.written, [](const Result&) { return true; })) {
                    if (w.stopped.load())
                        break;
                    if (!FileOps::SyncFileSystem(w.files, folder)) {
                        w.flushError = errno != 0 ? errno : EIO;
                        break;
                    }
                }
            }
            if (w.stopped.load())
                w.removeWritten();
        },
        true);
    if (!whole || work->stopped.load()) {
        // The disk thread ended before it saw the stop: what it wrote goes
        // here.
        if (whole)
            work->removeWritten();
        return calledOff();
    }
    if (work->raised)
        std::rethrow_exception(work->raised);
    std::vector<Result>& results = work->results;
    const size_t written = work->written;
    for (size_t i = written; i < results.size(); ++i)
        if (results[i].ok())
            fail(results[i], Step::Stopped, 0);
    for (size_t i = 0; i < written; ++i) {
        if (work->flushError != 0)
            fail(results[i], Step::Flush, work->flushError);
        else if (caller.keep && !caller.keep(i))
            fail(results[i], Step::Stopped, 0);
    }
    if (written == 0)
        return results;
    // Each exchange is quick: a stop here waits for the one under way and
    // calls off the rest.
    runOffThread(
        caller, work,
        [](Work& w) {
            for (size_t i = 0; i < w.written; ++i) {
                Result& r = w.results[i];
                if (!r.ok())
                    continue;
                // Stopped between two files: the ones placed stay, whole.
                if (w.stopped.load())
                    fail(r, Step::Stopped, 0);
                else
                    exchangeOrRename(w.files, r);
            }
            // The new names must last as well as the bytes: each folder once.
            for (const QString& folder : foldersOf(w.results, w.written, [](const Result& r) { return r.ok(); })) {
                if (FileOps::SyncFile(w.files, folder))
                    continue;
                const int error = errno != 0 ? errno : EIO;
                for (size_t i = 0; i < w.written; ++i)
                    if (w.results[i].ok() && w.results[i].target.Parent().NativePath() == folder)
                        fail(w.results[i], Step::SyncFolder, error);
            }
            // After an exchange the temporary name holds the previous bytes,
            // else the new ones or nothing. Either way they go.
            w.removeWritten();
        },
        false);
    if (work->raised)
        std::rethrow_exception(work->raised);
    return std::move(work->results);
}

Result ReplaceFile(FileLayer& files, const FolderItem& target, const QString& tempName, const QByteArray& bytes)
{
    return ReplaceFile(files, target, tempName, [&bytes](BinaryStream& out) { out.WriteBytes(bytes); });
}

}  // namespace SafeReplace
