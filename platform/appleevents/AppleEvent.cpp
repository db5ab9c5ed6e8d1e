/*
 * Holds one Apple event as two records of typed descriptors, mEvent for the parameters and mReply
 * for the answer. The getters go through readParam, which names the descriptor type wanted, and
 * the setters build a descriptor and store it under a four-character keyword. Simple replies are
 * stored at once under keyDirectObject, while ReplyLater and ReplyDescLater only queue a function
 * that makes the part. MakeReplies runs that queue, so it has to be called before the reply is
 * sent, or the queued parts are absent from it.
 */
#include "platform/appleevents/AppleEvent.h"

#include <QDir>
#include <QStringDecoder>

#include <cstring>
#include <limits>

AppleEvent::AppleEvent(const QString& eventClass, const QString& eventID)
    : mClass(FourCharCode(eventClass)), mID(FourCharCode(eventID))
{}

AppleEvent::AppleEvent(DescType eventClass, DescType eventID) : mClass(eventClass), mID(eventID) {}

// True only on noErr, so the getters treat a missing parameter and one that cannot be had in the
// wanted type alike.
bool AppleEvent::readParam(const QString& keyword, DescType type, AEDesc* out) const
{
    return AEGetParamDesc(&mEvent, FourCharCode(keyword), type, out) == noErr;
}

QString AppleEvent::StringParam(const QString& keyword) const
{
    AEDesc text;
    if (!readParam(keyword, typeUnicodeText, &text))
        return QString();
    // The data is UTF-16 without a closing zero, so the length comes from the byte count: 6 bytes
    // give 3 units, and an odd last byte is dropped.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data.constData()), text.data.size() / 2);
}

// Gives 0 when the parameter is absent, unreadable or too short, which a caller cannot tell from a
// real 0.
qint64 AppleEvent::IntegerParam(const QString& keyword) const
{
    AEDesc number;
    if (!readParam(keyword, typeSInt64, &number) || number.data.size() < 8)
        return 0;
    qint64 v;
    // Copied rather than cast, since a byte buffer promises no alignment for a 64-bit value.
    std::memcpy(&v, number.data.constData(), 8);
    return v;
}

double AppleEvent::DoubleParam(const QString& keyword) const
{
    AEDesc number;
    if (!readParam(keyword, typeIEEE64BitFloatingPoint, &number) || number.data.size() < 8)
        return 0;
    double v;
    std::memcpy(&v, number.data.constData(), 8);
    return v;
}

std::shared_ptr<AppleEventDescList> AppleEvent::DescListParam(const QString& keyword) const
{
    AEDesc desc;
    if (!readParam(keyword, typeWildCard, &desc))
        return nullptr;
    return AppleEventDescList::FromDesc(desc);
}

// Checks the parameter step by step and reports the first failure through `problem`, which may be
// null. The file itself need not exist, only its folder, so a path for a file still to be written
// is accepted.
FolderItem AppleEvent::FolderItemParam(const QString& keyword, FileProblem* problem) const
{
    const auto refused = [problem](FileProblem why) {
        if (problem)
            *problem = why;
        return FolderItem();
    };
    AEDesc desc;
    // The wildcard takes the parameter in whatever type it came, so that the type check below can
    // tell a wrong type from an absent parameter.
    if (!readParam(keyword, typeWildCard, &desc))
        return refused(FileProblem::Absent);
    if (desc.descriptorType != typeFileURL && desc.descriptorType != typeFSS)
        return refused(FileProblem::NotAFile);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion to QString runs the decoder, so hasError has a meaning only after this line.
    const QString path = utf8.decode(desc.data);
    // A relative path is refused because it would depend on this process's current directory.
    if (utf8.hasError() || !QDir::isAbsolutePath(path))
        return refused(FileProblem::NotWholePath);
    FolderItem file(path);
    const FolderItem folder = file.Parent();
    if (file.IsNull() || folder.IsNull() || !folder.Exists())
        return refused(FileProblem::NoFolder);
    if (!folder.IsFolder())
        return refused(FileProblem::FolderNotAFolder);
    // Also written on success, so a caller's variable does not keep an earlier problem.
    if (problem)
        *problem = FileProblem::None;
    return file;
}

// Null both when the parameter is missing and when it is something other than an object specifier.
std::shared_ptr<AppleEventObjectSpecifier> AppleEvent::ObjectSpecifierParam(const QString& keyword) const
{
    AEDesc desc;
    if (!readParam(keyword, typeWildCard, &desc) || desc.descriptorType != typeObjectSpecifier)
        return nullptr;
    return std::make_shared<AppleEventObjectSpecifier>(std::move(desc));
}

void AppleEvent::SetDescParam(const QString& keyword, const AEDesc& desc)
{
    AEPutParamDesc(&mEvent, FourCharCode(keyword), &desc);
}

void AppleEvent::SetStringParam(const QString& keyword, const QString& text)
{
    SetDescParam(keyword, TextDesc(text));
}

void AppleEvent::SetIntegerParam(const QString& keyword, qint64 value)
{
    SetDescParam(keyword, IntegerDesc(value));
}

void AppleEvent::SetDoubleParam(const QString& keyword, double value)
{
    SetDescParam(keyword, DoubleDesc(value));
}

void AppleEvent::SetDescListParam(const QString& keyword, const AppleEventDescList& list)
{
    SetDescParam(keyword, list.ToDesc());
}

void AppleEvent::SetFolderItemParam(const QString& keyword, const FolderItem& file)
{
    SetDescParam(keyword, FileDesc(file));
}

// The Reply functions share keyDirectObject, the keyword for an event's main result, so they are
// alternatives for one answer and not parts to be combined.
void AppleEvent::ReplyDescList(const AppleEventDescList& list)
{
    AEPutParamDesc(&mReply, keyDirectObject, &list.ToDesc());
}

void AppleEvent::ReplyDouble(double value)
{
    const AEDesc d = DoubleDesc(value);
    AEPutParamDesc(&mReply, keyDirectObject, &d);
}

void AppleEvent::ReplyInteger(qint64 value)
{
    const AEDesc d = IntegerDesc(value);
    AEPutParamDesc(&mReply, keyDirectObject, &d);
}

void AppleEvent::ReplyString(const QString& text)
{
    const AEDesc d = TextDesc(text);
    AEPutParamDesc(&mReply, keyDirectObject, &d);
}

AEDesc AppleEvent::TextDesc(const QString& text)
{
    AEDesc d;
    // The size is in bytes, two for each UTF-16 unit: "abc" gives 6, with no closing zero.
    AECreateDesc(typeUnicodeText, text.utf16(), text.size() * 2, &d);
    return d;
}

AEDesc AppleEvent::IntegerDesc(qint64 value)
{
    AEDesc d;
    // The narrow type is used whenever the value fits: 2147483647 goes out in 4 bytes, 2147483648
    // in 8.
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
        const qint32 v = qint32(value);
        AECreateDesc(typeSInt32, &v, 4, &d);
    } else {
        AECreateDesc(typeSInt64, &value, 8, &d);
    }
    return d;
}

AEDesc AppleEvent::DoubleDesc(double value)
{
    AEDesc d;
    AECreateDesc(typeIEEE64BitFloatingPoint, &value, 8, &d);
    return d;
}

AEDesc AppleEvent::FileDesc(const FolderItem& file)
{
    // The data is the plain path in UTF-8, the form FolderItemParam decodes, although the type is
    // typeFileURL.
    const QByteArray path = file.NativePath().toUtf8();
    AEDesc d;
    AECreateDesc(typeFileURL, path.constData(), path.size(), &d);
    return d;
}

// Queues a maker of raw bytes that will be wrapped in `type`; nothing is made until MakeReplies
// runs.
void AppleEvent::ReplyLater(AEKeyword keyword, DescType type, ReplyMaker maker)
{
    mToMake.push_back(ToMake{keyword, type, std::move(maker), nullptr});
}

void AppleEvent::ReplyDescLater(AEKeyword keyword, DescMaker maker, qint64 expectedBytes)
{
    // Summed over the queued parts, so the size to come is known before any of them is made.
    mBytesToMakeLater += expectedBytes;
    // typeNull is only a filler here: the finished descriptor brings its own type.
    ToMake part{keyword, typeNull, nullptr, std::move(maker)};
    mToMake.push_back(std::move(part));
}

// Makes the queued parts in order, puts them into the reply and returns how many byte makers gave
// nothing. Parts from descriptor makers are stored as they come and are not counted.
int AppleEvent::MakeReplies()
{
    int leftOut = 0;
    // The queue is moved out first, so a maker that queues another part does not disturb this
    // loop. Such a part waits for the next call, and parts already made are not made twice.
    std::vector<ToMake> toMake = std::move(mToMake);
    mToMake.clear();
    for (ToMake& part : toMake) {
        if (part.descMaker) {
            const AEDesc desc = part.descMaker();
            part.descMaker = nullptr;
            AEPutParamDesc(&mReply, part.keyword, &desc);
            continue;
        }
        const QByteArray bytes = part.maker ? part.maker() : QByteArray();
        // The maker and what it holds (a picture) go as soon as it is done.
        part.maker = nullptr;
        // An empty result leaves its keyword out of the reply altogether instead of storing an
        // empty value.
        if (bytes.isEmpty()) {
            ++leftOut;
            continue;
        }
        AEDesc desc;
        desc.descriptorType = part.type;
        // Must be set along with the data: without it putDesc in the wire format writes the part
        // as having none.
        desc.hasDataHandle = true;
        desc.data = bytes;  // shared, not copied
        AEPutParamDesc(&mReply, part.keyword, &desc);
    }
    return leftOut;
}
