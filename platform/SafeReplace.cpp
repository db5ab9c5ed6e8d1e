#include "platform/SafeReplace.h"

#include "platform/BinaryStream.h"
#include "platform/Clocks.h"
#include "platform/FileLayer.h"
#include "platform/FileOps.h"
#include "platform/NumberFormat.h"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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

Batch::~Batch()
{
    for (Result& r : mPending)
        r.temp.Delete();
}

Result Batch::Add(const FolderItem& target, const QString& tempName, const Writer& write)
{
    Result r;
    if (writeTemp(mFiles, target, tempName, write, r, false))
        mPending.push_back(r);
    return r;
}

void Batch::Drop(size_t index)
{
    if (index >= mPending.size())
        return;
    mPending[index].temp.Delete();
    mPending.erase(mPending.begin() + qsizetype(index));
}

std::vector<Result> Batch::Commit()
{
    std::vector<Result> results = std::move(mPending);
    mPending.clear();
    // One flush for every temporary file, before any takes a target's
    // place. Each folder is asked, in case they lie on different file
    // systems; a folder flushed once is not asked again.
    std::vector<QString> folders;
    for (const Result& r : results) {
        const QString folder = r.target.Parent().NativePath();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const QString& folder : folders) {
        if (!FileOps::SyncFileSystem(mFiles, folder)) {
            const int error = errno != 0 ? errno : EIO;
            for (Result& r : results) {
                fail(r, Step::Flush, error);
                r.temp.Delete();
            }
            return results;
        }
    }
    for (Result& r : results)
        exchangeOrRename(mFiles, r);
    // The new names must last as well as the bytes: each folder once.
    for (const QString& folder : folders) {
        if (FileOps::SyncFile(mFiles, folder))
            continue;
        const int error = errno != 0 ? errno : EIO;
        for (Result& r : results)
            if (r.ok() && r.target.Parent().NativePath() == folder)
                fail(r, Step::SyncFolder, error);
    }
    for (Result& r : results)
        r.temp.Delete();
    return results;
}

Result ReplaceFile(FileLayer& files, const FolderItem& target, const QString& tempName, const QByteArray& bytes)
{
    return ReplaceFile(files, target, tempName, [&bytes](BinaryStream& out) { out.WriteBytes(bytes); });
}

}  // namespace SafeReplace
