#pragma once
// Replacing a whole file safely. The new bytes go to a temporary file in the
// target's folder and reach the disk before they take the target's name, so
// a reader, or the next start after a crash, finds the old file or the new
// one, never a mix and never a file whose bytes were lost in the OS's cache.
//
// Steps, in order: create the temporary file, write it, flush it to disk
// (the flush and the fsync checked, once), then exchange it with the target
// (FileOps::ExchangeFiles) or, when there was no target, give it the
// target's name, and last flush the folder so that the new name lasts (that
// fsync checked too). The temporary file is removed on every path; after a
// failed step before the folder's flush the target is as it was. The result
// names the step that failed.

#include "platform/FolderItem.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class BinaryStream;
class FileLayer;

namespace SafeReplace {

// How one kind of file names its temporary files: prefix, then the unique
// microsecond clock under `clockPattern` (a Format pattern), then suffix.
// Start-up cleanup recognises leftovers by prefix and suffix, so each kind
// keeps its pattern.
struct TempNamePattern {
    QString prefix;
    QString clockPattern;
    QString suffix;
};

// A fresh temporary name under `pattern`; no two calls in a run give the same
// name, so successive replacements never meet each other's temporary file.
QString TempName(const TempNamePattern& pattern);

// Whether `fileName` is a name TempName(pattern) gives: the prefix, the
// clock's digits (with the point that `clockPattern` adds, if any), the
// suffix. Start-up removes such files left by a save a kill cut short; a
// name that only resembles one is not ours and stays.
bool IsTempName(const QString& fileName, const TempNamePattern& pattern);

enum class Step {
    None,      // every step succeeded
    Create,    // the temporary file could not be created
    Write,     // the writer raised
    Flush,     // the bytes could not be flushed to disk (flush, fsync or close)
    Exchange,  // the temporary file could not be exchanged with the target
    Rename,    // the temporary file could not take the name of a new target
    // The target holds the new bytes, but its folder could not be flushed:
    // after a crash the target may be the previous file again (or absent,
    // for a new one). The only failure after which the target has changed.
    SyncFolder,
    // Called off before the temporary file took the target's place (a
    // BackgroundBatch told to stop, or whose earlier file could not be
    // written, or whose caller no longer wanted it): the target is as it
    // was. No error.
    Stopped,
};

// "create", "write", "flush", "exchange", "rename", "sync folder",
// "stopped"; "none" for success.
const char* StepName(Step step);

struct Result {
    Step failed = Step::None;
    // The errno of the failed step; for a writer's exception the code an
    // IOException carries, else 0.
    int error = 0;
    // What the writer (or the closing of the temporary file) raised, for
    // callers that pass it on unchanged.
    std::exception_ptr exception;
    // The temporary file (already removed) and the target.
    FolderItem temp;
    FolderItem target;
    // The target existed when the replacement began: it was exchanged,
    // not created.
    bool targetExisted = false;

    bool ok() const { return failed == Step::None; }
    // The target holds the new bytes: every step succeeded, or all but the
    // folder's flush. A caller whose state must follow the file (an index
    // rebuilt for a rewritten data file) goes on then, and reports Describe().
    bool replaced() const { return failed == Step::None || failed == Step::SyncFolder; }
    // The one text of a failure, for every log line, message and exception
    // about a replacement: the raised exception's text for a writer or close
    // failure, else what could not be done, the file in double quotes and
    // the errno's text. A new file is named as itself, never by its
    // temporary name, which means nothing to a reader. Empty on success.
    QString Describe() const;
};

// Fills the temporary file. A stream is big-endian until the writer says
// otherwise. Anything it raises fails the Write step.
using Writer = std::function<void(BinaryStream& out)>;

// Replaces `target` by what `write` produces, through the temporary file
// `tempName` in the target's folder (see TempName). The temporary file's
// writes, both syncs and the exchange go through `files`. Never raises.
Result ReplaceFile(FileLayer& files, const FolderItem& target, const QString& tempName, const Writer& write);
Result ReplaceFile(FileLayer& files, const FolderItem& target, const QString& tempName, const QByteArray& bytes);

// Many files replaced as ReplaceFile replaces one, with the syncs shared
// and every system call made on a thread of its own. A sync costs a flush
// of the file system's journal, which was most of the time of a few
// thousand small files replaced one after the other; and the one flush of
// a file system that holds a few thousand new files still takes a second
// or more on a disk, while the calling thread (the main thread, which
// answers the scripts and the host) goes on serving its events. Each
// file's bytes are ready when it is added. Commit writes the temporary
// files in order, unflushed, flushes the file system once, asks the caller
// which are still to be placed, puts those in their targets' places and
// flushes each folder once; the disk thread touches only the batch's own
// files and bytes. A crash before the flush leaves every target as it
// was; after it, each target is its old file or its new one, whole (the
// start-up removes the temporary files left). The caller may call off
// whatever has not taken its place yet, so each target is its old file or
// its new one whenever the batch is stopped, and the temporary files go on
// every path. The system's flush of a file system (syncfs) writes out
// whatever waits on it, other programs' writes too: a large write
// elsewhere at that moment lengthens the commit.
class BackgroundBatch {
public:
    // The calling thread's part while the disk thread works.
    struct Caller {
        // Runs on the calling thread until `finished` answers true, asking
        // it again whenever `wake` has been called (and may ask it more
        // often). Without one, the calling thread sleeps.
        std::function<void(const std::function<bool()>& finished)> wait;
        // Called on the disk thread when its part is done.
        std::function<void()> wake;
        // Asked on the calling thread while it waits: true calls off every
        // replacement that has not taken its target's place.
        std::function<bool()> stop;
        // Asked on the calling thread, with the disk thread idle, once the
        // temporary files are on disk and before any takes its place, for
        // each replacement written: false calls it off (its target has
        // meanwhile stopped being the one to replace).
        std::function<bool(size_t index)> keep;
    };

    // `files` outlives the disk threads, those left to finish alone too
    // (the program's services do).
    explicit BackgroundBatch(FileLayer& files) : mFiles(files) {}
    BackgroundBatch(const BackgroundBatch&) = delete;
    BackgroundBatch& operator=(const BackgroundBatch&) = delete;

    // `bytes` to replace `target` at the commit, through the temporary file
    // `tempName` beside it. Nothing reaches the disk before Commit.
    void Add(const FolderItem& target, const QString& tempName, QByteArray bytes);
    size_t size() const { return mPending.size(); }

    // One result for each Add, in order, once the disk thread is done. A
    // temporary file that cannot be created or written fails at Create or
    // Write and calls off the ones after it (Stopped); the ones before go
    // on. A stop, or `keep` answering false, gives Stopped. When the file
    // system cannot be flushed every one fails at Flush and every target
    // stays as it was; otherwise each fails or succeeds as ReplaceFile's
    // last steps do. The batch is empty afterwards.
    // A stop asked while the temporary files are written or flushed does
    // not wait for the disk: the commit returns at once, every replacement
    // called off, and the disk thread finishes the call it is in on its
    // own, removes the temporary files it wrote and ends (a process that
    // ends first leaves them to the start-up's cleanup).
    std::vector<Result> Commit(const Caller& caller);

    // Waits up to `ms` for the disk threads that stopped commits left to
    // finish; true when none runs.
    static bool WaitForAbandoned(int ms);

private:
    struct Pending {
        FolderItem target;
        QString tempName;
        QByteArray bytes;
    };
    struct Work;
    // Runs `job` on a disk thread while the caller waits; with `mayLeave`
    // a stop ends the wait at once. False when the thread was left to
    // finish alone.
    static bool runOffThread(const Caller& caller, const std::shared_ptr<Work>& work,
                             const std::function<void(Work&)>& job, bool mayLeave);

    FileLayer& mFiles;
    std::vector<Pending> mPending;
};

}  // namespace SafeReplace
