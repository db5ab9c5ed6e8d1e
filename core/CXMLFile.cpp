// Keyed documents in files, and their safe replacement.

#include "core/CXML.h"
#include "core/CXMLBinaryData.h"
#include "core/Log.h"

#include "platform/BinaryStream.h"
#include "platform/FileLayer.h"
#include "platform/SafeReplace.h"

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// Larger files (far beyond any settings document) are read from the file
// stream directly rather than held in memory.
constexpr qint64 kWholeFileReadLimit = qint64{64} * 1024 * 1024;

// A replaced document is written first to "working_<clock>_<name>" beside it.
SafeReplace::TempNamePattern tempNamePattern(const QString& documentName)
{
    return {QStringLiteral("working_"), QStringLiteral("#.###"), QStringLiteral("_") + documentName};
}

bool settleSave(const SafeReplace::Result& saved);

// A document is saved to a file in a folder, never over a folder.
void requireSaveTarget(const FolderItem& file)
{
    if (file.IsNull())
        throw NilObjectException("CXML::SaveToFile: no file given");
    if (file.Parent().IsNull())
        throw NilObjectException("CXML::SaveToFile: " + file.NativePath().toStdString() + " has no folder");
    if (file.IsFolder())
        throw RuntimeException("CXML::SaveToFile: " + file.NativePath().toStdString() + " is a folder");
}

}  // namespace

bool CXML::IsTempFileName(const QString& fileName)
{
    // The document's name follows the clock's digits, its point and "_".
    const QString prefix = tempNamePattern(QString()).prefix;
    if (!fileName.startsWith(prefix))
        return false;
    const qsizetype point = fileName.indexOf(QLatin1Char('.'), prefix.size());
    if (point < 0 || point + 2 >= fileName.size() || fileName.at(point + 1) != QLatin1Char('_'))
        return false;
    return SafeReplace::IsTempName(fileName, tempNamePattern(fileName.mid(point + 2)));
}

CXMLLoadResult CXML::loadFromFile(const FolderItem& file)
{
    if (file.IsNull())
        throw NilObjectException("CXML::loadFromFile: no file given");

    const std::unique_ptr<BinaryStream> stream = BinaryStream::Open(file);
    if (!stream) {
        // A file that is there but cannot be opened may hold a document we
        // must not save over; only a missing file means "nothing to read"
        // (the refusal says so for a missing one: no second look-up).
        if (BinaryStream::LastOpenError() == ENOENT)
            return CXMLLoadResult::Ignored;
        return file.Exists() ? CXMLLoadResult::Damaged : CXMLLoadResult::Ignored;
    }

    const QByteArray head = stream->ReadBytes(CXMLBinaryData::kMagicSize);
    if (head.size() < CXMLBinaryData::kMagicSize ||
        head.compare(QByteArray::fromRawData(CXMLBinaryData::kMagic, CXMLBinaryData::kMagicSize),
                     Qt::CaseInsensitive) != 0) {
        stream->Close();
        return CXMLLoadResult::Ignored;
    }
    stream->SetPosition(0);

    CXMLLoadResult result = CXMLLoadResult::Read;
    try {
        // Documents are read item by item in small pieces, which a file
        // stream serves far slower than memory; files of ordinary size are
        // read whole first.
        const qint64 length = stream->Length();
        std::unique_ptr<BinaryStream> memory;
        if (length <= kWholeFileReadLimit)
            memory = std::make_unique<BinaryStream>(stream->ReadBytes(length));
        BinaryStream& source = memory ? *memory : *stream;
        // The data ends where the bytes in hand end: a read that came up
        // short (an I/O error, a file cut meanwhile) would otherwise leave
        // the reader expecting bytes that never come.
        const qint64 inHand = memory ? memory->Length() : length;
        ReadContext context{source, inHand, -1};
        // Every save ends the document with its end mark; data that stops
        // before it was cut short, and whatever it held after the cut is lost.
        if (!readDocument(context, 0) || inHand < length)
            result = CXMLLoadResult::Damaged;
    } catch (...) {
        Globals::WriteLog(QStringLiteral("unable to load VEMD file: ") + file.Name(), Globals::kOrdinary);
        result = CXMLLoadResult::Damaged;
    }
    try {
        stream->Close();
    } catch (const IOException&) {
        // Nothing was written; a failed close of a read stream loses nothing.
    }
    return result;
}

bool CXML::SaveToFile(const FolderItem& file) const
{
    SystemFileLayer files;
    return SaveToFile(files, file);
}

bool CXML::SaveToFile(FileLayer& files, const FolderItem& file) const
{
    requireSaveTarget(file);
    return settleSave(SafeReplace::ReplaceFile(files, file, SafeReplace::TempName(tempNamePattern(file.Name())),
                                               [this](BinaryStream& out) { SaveToBinaryData(out); }));
}

namespace {

// What a document's replacement came to, as SaveToFile answers it: true
// when the file holds the new document, false when it keeps its previous
// bytes (logged), or the failure raised.
bool settleSave(const SafeReplace::Result& saved)
{
    const std::string failure = "CXML::SaveToFile: " + saved.Describe().toStdString();
    switch (saved.failed) {
    case SafeReplace::Step::None:
        return true;
    case SafeReplace::Step::Create:
        throw RuntimeException(failure);
    case SafeReplace::Step::Write:
    case SafeReplace::Step::Flush:
        // What the writer or the closing raised passes on unchanged.
        if (saved.exception)
            std::rethrow_exception(saved.exception);
        throw IOException(failure, saved.error != 0 ? saved.error : EIO);
    case SafeReplace::Step::SyncFolder:
        // The document in the file is this one; only its lasting through a
        // crash is in doubt.
        Globals::WriteLog(QString::fromStdString(failure), Globals::kError);
        return true;
    case SafeReplace::Step::Exchange:
    case SafeReplace::Step::Rename:
        // The target keeps its previous bytes (or stays absent).
        Globals::WriteLog(QStringLiteral("error saving xml data while swapping temp file"), Globals::kOrdinary);
        return false;
    case SafeReplace::Step::Stopped:
        // Called off by its batch's caller, who knows why.
        return false;
    }
    return false;
}

}  // namespace

struct CXML::SaveBatch::Pending {
    explicit Pending(FileLayer& files) : batch(files) {}
    SafeReplace::BackgroundBatch batch;
};

CXML::SaveBatch::SaveBatch(FileLayer& files) : mPending(std::make_unique<Pending>(files)) {}

CXML::SaveBatch::~SaveBatch() = default;

void CXML::SaveBatch::Add(const CXML& document, const FolderItem& file)
{
    requireSaveTarget(file);
    mPending->batch.Add(file, SafeReplace::TempName(tempNamePattern(file.Name())), document.SaveToString());
}

size_t CXML::SaveBatch::size() const
{
    return mPending->batch.size();
}

CXML::SaveBatch::Outcome CXML::SaveBatch::Commit(const SafeReplace::BackgroundBatch::Caller& caller)
{
    Outcome outcome;
    for (const SafeReplace::Result& result : mPending->batch.Commit(caller)) {
        try {
            outcome.saved.push_back(settleSave(result));
        } catch (...) {
            outcome.saved.push_back(false);
            if (!outcome.error)
                outcome.error = std::current_exception();
        }
    }
    return outcome;
}
