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
};

// "create", "write", "flush", "exchange", "rename", "sync folder"; "none"
// for success.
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

// Many files replaced as ReplaceFile replaces one, with the syncs shared:
// a sync costs a flush of the file system's journal, which was most of the
// time of a few thousand small files replaced one after the other. Add
// writes and closes one temporary file, unflushed; Commit flushes the file
// system that holds them once, then puts each in its target's place, then
// flushes each folder once. A crash before the commit's flush leaves every
// target as it was; after it, each target is its old file or its new one,
// whole (the start-up removes the temporary files left). The system's
// flush of a file system (syncfs) writes out whatever waits on it, other
// programs' writes too: a large write elsewhere at that moment lengthens
// the commit.
class Batch {
public:
    explicit Batch(FileLayer& files) : mFiles(files) {}
    // Removes the temporary files of the replacements not committed.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Writes the temporary file `tempName` beside `target` now. The result
    // fails at Create or Write (nothing is left of it then), or is ok: the
    // replacement waits for Commit.
    Result Add(const FolderItem& target, const QString& tempName, const Writer& write);
    // One result for each replacement that Add took, in order. When the
    // file system cannot be flushed every one fails at Flush and every
    // target stays as it was; otherwise each fails or succeeds as
    // ReplaceFile's last steps do. The batch is empty afterwards.
    std::vector<Result> Commit();
    // Takes back the replacement that the `index`th successful Add still
    // waiting made (its temporary file is removed; the target is left as
    // it is), as for a target that has meanwhile stopped being the one to
    // replace.
    void Drop(size_t index);
    // The replacements waiting for Commit.
    size_t size() const { return mPending.size(); }

private:
    FileLayer& mFiles;
    std::vector<Result> mPending;
};

}  // namespace SafeReplace
