#include "platform/SafeReplace.h"

#include "platform/BinaryStream.h"
#include "platform/Clocks.h"
#include "platform/FileOps.h"
#include "platform/NumberFormat.h"

#include <QLocale>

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
    } catch (...) {
    }
    fail(r, step, error);
    r.exception = std::move(raised);
}

// Writes the open temporary file and brings it to disk; the stream is
// closed when this returns, whatever happened.
void writeAndFlush(std::unique_ptr<BinaryStream> out, const Writer& write, Result& r)
{
    try {
        write(*out);
    } catch (...) {
        fail(r, Step::Write, std::current_exception());
        return;
    }
    if (!out->SyncToDisk()) {
        fail(r, Step::Flush, errno != 0 ? errno : EIO);
        return;
    }
    try {
        out->Close();
    } catch (...) {
        fail(r, Step::Flush, std::current_exception());
    }
}

// Gives the flushed temporary file the target's place.
void place(Result& r)
{
    if (r.targetExisted) {
        if (const int err = FileOps::ExchangeFiles(r.temp, r.target); err != 0)
            fail(r, Step::Exchange, err);
        return;
    }
    // Never over a file that appeared meanwhile: whoever made it wrote it
    // after this call began.
    FolderItem placed = r.temp;
    if (const int err = placed.Rename(r.target.Name()); err != 0) {
        fail(r, Step::Rename, err);
        return;
    }
    // The new name must last as well as the bytes.
    FileOps::SyncFile(r.target.Parent().NativePath());
}

QString errorText(int error) { return QString::fromUtf8(std::strerror(error)); }

}  // namespace

QString TempName(const TempNamePattern& pattern)
{
    return pattern.prefix + Format(Clocks::UniqueMicroseconds(), pattern.clockPattern, QLocale::c()) +
           pattern.suffix;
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
    case Step::None: return "none";
    case Step::Create: return "create";
    case Step::Write: return "write";
    case Step::Flush: return "flush";
    case Step::Exchange: return "exchange";
    case Step::Rename: return "rename";
    }
    return "?";
}

QString Result::Describe() const
{
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown exception while writing ") + temp.NativePath();
        }
    }
    switch (failed) {
    case Step::None: return QString();
    case Step::Create: return QStringLiteral("cannot create ") + temp.NativePath() + QStringLiteral(": ") + errorText(error);
    case Step::Write: return QStringLiteral("cannot write ") + temp.NativePath() + QStringLiteral(": ") + errorText(error);
    case Step::Flush:
        return QStringLiteral("cannot flush ") + temp.NativePath() + QStringLiteral(" to disk: ") + errorText(error);
    case Step::Exchange:
        return QStringLiteral("cannot exchange ") + temp.NativePath() + QStringLiteral(" with ") +
               target.NativePath() + QStringLiteral(": ") + errorText(error);
    case Step::Rename:
        return QStringLiteral("cannot rename ") + temp.NativePath() + QStringLiteral(" to ") + target.NativePath() +
               QStringLiteral(": ") + errorText(error);
    }
    return QString();
}

Result ReplaceFile(const FolderItem& target, const QString& tempName, const Writer& write)
{
    Result r;
    r.target = target;
    r.temp = target.Parent().Child(tempName);
    if (target.IsNull() || r.temp.IsNull()) {
        fail(r, Step::Create, ENOENT);
        return r;
    }
    r.targetExisted = target.Exists();
    std::unique_ptr<BinaryStream> out = BinaryStream::Create(r.temp);
    if (!out) {
        // Nothing was created, and whatever holds the name is not ours.
        fail(r, Step::Create, BinaryStream::LastOpenError());
        return r;
    }
    writeAndFlush(std::move(out), write, r);
    if (r.ok())
        place(r);
    // After an exchange the temporary name holds the previous bytes, after a
    // failure the new ones, after a rename nothing. Either way they go.
    r.temp.Delete();
    return r;
}

Result ReplaceFile(const FolderItem& target, const QString& tempName, const QByteArray& bytes)
{
    return ReplaceFile(target, tempName, [&bytes](BinaryStream& out) { out.WriteBytes(bytes); });
}

}  // namespace SafeReplace
