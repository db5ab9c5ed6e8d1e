/*
 * Turns values into Apple event descriptors and back, and puts results into replies. GetAEDescData
 * is the centre of the reading side: it chooses by type code, reads fixed-width data directly and
 * hands lists, files and object specifiers to converters that pass them through a temporary event.
 * GetAeDate lets the Apple Event Manager coerce a parameter first, then reads it the same way. The
 * two reply operations write to the direct object and then dispose their block, so a block given
 * to AEPutDescIntoReply is spent afterwards.
 */
#include "store/OSAComponent.h"

#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Saturate.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace OSAComponent {

namespace {

DescBlock newBlock()
{
    // Value-initialised, so a block that no call has filled still equals AEDesc();
    // AEPutDescIntoReply relies on that to recognise an empty one.
    return std::make_shared<AEDesc>();
}

void requireBlock(const DescBlock& block, const char* operation)
{
    if (!block)
        throw NilObjectException(std::string(operation) + ": no descriptor was given");
}

// Makes the scratch event through which descriptors and the framework's
// objects are converted into each other.
AppleEvent scratchEvent()
{
    return AppleEvent(FourCC("aaaa"), FourCC("AAAA"));
}

// The data of a fixed-width type; raises when there is no data handle (the
// nil-object error of the original) or too few bytes for the type.
const char* fixedData(const AEDesc& desc, qsizetype width, const char* typeName)
{
    if (!desc.hasDataHandle)
        throw NilObjectException(std::string("a \"") + typeName + "\" descriptor without data");
    // Only too few bytes are refused. Longer data passes, and the callers read just its first
    // `width` bytes.
    if (desc.data.size() < width)
        throw RuntimeException(std::string("a \"") + typeName + "\" descriptor of " + std::to_string(desc.data.size()) +
                               " bytes, " + std::to_string(width) + " are needed");
    return desc.data.constData();
}

// Reads in the machine's own byte order; "ldt " doesn't come through here because its order is
// fixed as little-endian. The copy through memcpy avoids reading a number from an address that may
// not be aligned for it.
template <typename T>
T hostValue(const AEDesc& desc, const char* typeName)
{
    T v;
    std::memcpy(&v, fixedData(desc, sizeof(T), typeName), sizeof(T));
    return v;
}

QString bytesAsText(const QByteArray& bytes)
{
    // No encoding is declared: valid UTF-8 is taken as such, anything else
    // byte by byte (ASCII comes through unchanged either way).
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding has to come before hasError(), which reports on what the decoder has processed so
    // far. The byte 0xE9 alone is not valid UTF-8, so it falls back to Latin-1 and gives "é".
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

qint64 DateCount(double seconds)
{
    return Saturate::truncate<qint64>(seconds);
}

DescBlock MakeAEDesc(const QString& typeCode, const QByteArray& data)
{
    DescBlock block = newBlock();
    // constData() of an empty array still points somewhere: an empty text
    // gives a descriptor with an empty data handle.
    AECreateDesc(FourCharCode(typeCode), data.constData(), data.size(), block.get());
    return block;
}

DescBlock MakeAEDoubleDesc(double value)
{
    DescBlock block = newBlock();
    AECreateDesc(typeIEEE64BitFloatingPoint, &value, sizeof(value), block.get());
    return block;
}

DescBlock MakeDateDesc(double seconds)
{
    char bytes[8];
    // 1.9 seconds becomes the count 1, stored as 01 followed by seven zero bytes; -1.9 becomes -1,
    // stored as eight FF bytes.
    qToLittleEndian(DateCount(seconds), bytes);
    return MakeAEDesc(QStringLiteral("ldt "), QByteArray(bytes, 8));
}

DescBlock MakeDescList()
{
    DescBlock block = newBlock();
    AECreateList(nullptr, 0, false, block.get());
    return block;
}

void AppendDescToList(const DescBlock& list, const DescBlock& item)
{
    requireBlock(list, "AppendDescToList");
    requireBlock(item, "AppendDescToList");
    // Index 0 tells the manager to add after the last item; a positive index would address an
    // existing position.
    AEPutDesc(list.get(), 0, item.get());
}

DescBlock AEGetDescByIndex(const DescBlock& list, qint64 index)
{
    requireBlock(list, "AEGetDescByIndex");
    DescBlock item = newBlock();
    AEKeyword keyword = 0;
    // The wildcard asks for no coercion, so the item keeps its type. The keyword is a required
    // output that isn't used here.
    if (AEGetNthDesc(list.get(), index, typeWildCard, &keyword, item.get()) != noErr)
        return nullptr;
    return item;
}

DescBlock DescListToAEDesc(const AppleEventDescList& list)
{
    // The list object goes in as the direct object and is read back from the same parameter as a
    // plain descriptor. Each conversion makes its own event, so no parameter is left over from an
    // earlier one.
    AppleEvent scratch = scratchEvent();
    scratch.SetDescListParam(QStringLiteral("----"), list);
    DescBlock block = newBlock();
    AEGetParamDesc(scratch.EventRecord(), keyDirectObject, typeWildCard, block.get());
    return block;
}

std::shared_ptr<AppleEventDescList> AEDescToDescList(const DescBlock& desc)
{
    requireBlock(desc, "AEDescToDescList");
    AppleEvent scratch = scratchEvent();
    if (AEPutParamDesc(scratch.EventRecord(), keyDirectObject, desc.get()) != noErr)
        return nullptr;
    return scratch.DescListParam(QStringLiteral("----"));
}

FolderItem AEDescToFolderItem(const DescBlock& desc)
{
    requireBlock(desc, "AEDescToFolderItem");
    AppleEvent scratch = scratchEvent();
    if (AEPutParamDesc(scratch.EventRecord(), keyDirectObject, desc.get()) != noErr)
        return FolderItem();
    return scratch.FolderItemParam(QStringLiteral("----"));
}

std::shared_ptr<AppleEventObjectSpecifier> AEDescToObjectSpecifier(const DescBlock& desc)
{
    requireBlock(desc, "AEDescToObjectSpecifier");
    AppleEvent scratch = scratchEvent();
    if (AEPutParamDesc(scratch.EventRecord(), keyDirectObject, desc.get()) != noErr)
        return nullptr;
    return scratch.ObjectSpecifierParam(QStringLiteral("----"));
}

QString GetDescType(const DescBlock& desc)
{
    return desc ? FourCharText(desc->descriptorType) : QString();
}

qsizetype HandleSize(const AEDesc& desc)
{
    return GetHandleSize(desc);
}

Variant GetAEDescData(const DescBlock& desc)
{
    if (!desc)
        return std::monostate();
    const QString type = GetDescType(desc);
    // Case is ignored, so "LONG" is read like "long".
    const auto is = [&](const char* code) { return type.compare(QLatin1String(code), Qt::CaseInsensitive) == 0; };
    const AEDesc& d = *desc;
    if (is("long"))
        return qint64(hostValue<qint32>(d, "long"));
    if (is("doub"))
        return hostValue<double>(d, "doub");
    if (is("ldt "))
        return DateValue(double(qFromLittleEndian<qint64>(fixedData(d, 8, "ldt "))));
    if (is("shor"))
        return qint64(hostValue<qint16>(d, "shor"));
    // Any nonzero byte counts as true, not just 1.
    if (is("bool"))
        return hostValue<quint8>(d, "bool") != 0;
    // These two types carry their value in the type code itself, so they are answered without
    // looking at the data.
    if (is("fals"))
        return false;
    if (is("true"))
        return true;
    // When this or the object specifier conversion fails, the result holds a null pointer of its
    // own type, not std::monostate. A caller must test the pointer as well as the alternative.
    if (is("list"))
        return AEDescToDescList(desc);
    if (is("fss "))
        return AEDescToFolderItem(desc);
    if (is("obj "))
        return AEDescToObjectSpecifier(desc);
    if (is("utxt")) {
        if (!d.hasDataHandle)
            throw NilObjectException("a \"utxt\" descriptor without data");
        // The length is in 16-bit units, so an odd last byte is dropped: 7 bytes give 3 units.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.data.constData()), HandleSize(d) / 2);
    }
    if (!d.hasDataHandle)
        return std::monostate();
    // Every type not handled above ends here as text, whatever its code.
    return bytesAsText(d.data.left(HandleSize(d)));
}

std::optional<DateValue> GetAeDate(const AppleEvent& event, const QString& keyword)
{
    DescBlock block = newBlock();
    if (AEGetParamDesc(event.EventRecord(), FourCharCode(keyword), typeLongDateTime, block.get()) != noErr)
        return std::nullopt;
    const Variant value = GetAEDescData(block);
    // The date was copied into `value`, so the descriptor can go before the result is examined.
    KillAEDesc(block);
    if (const DateValue* date = std::get_if<DateValue>(&value))
        return *date;
    return std::nullopt;
}

bool AEHasParameter(const AppleEvent& event, const QString& keyword)
{
    DescBlock block = newBlock();
    // The wildcard accepts a parameter of any type, so this tests presence only. GetAeDate can
    // still return none for a parameter found here.
    const OSErr err = AEGetParamDesc(event.EventRecord(), FourCharCode(keyword), typeWildCard, block.get());
    KillAEDesc(block);
    return err == noErr;
}

QString UTF8StringParam(const AppleEvent& event, const QString& keyword)
{
    return event.StringParam(keyword);
}

void AEPutDescIntoReply(AppleEvent& event, const DescBlock& desc)
{
    if (!desc || *desc == AEDesc()) {
        Globals::WriteLog(QStringLiteral("a nil AEDecs was passed to AEPutDescIntoReply."), Globals::kOrdinary);
        return;
    }
    AEPutParamDesc(event.ReplyRecord(), keyDirectObject, desc.get());
    // The block is shared with the caller, whose descriptor is emptied too. Passing the same block
    // again takes the logging branch above and leaves the reply unchanged.
    KillAEDesc(desc);
}

void AEPutDateIntoReply(AppleEvent& event, const std::optional<DateValue>& date)
{
    if (!date)
        throw NilObjectException("AEPutDateIntoReply: no date was given");
    DescBlock block = MakeDateDesc(date->TotalSeconds());
    AEPutParamDesc(event.ReplyRecord(), keyDirectObject, block.get());
    KillAEDesc(block);
}

void KillAEDesc(const DescBlock& desc)
{
    if (desc)
        AEDisposeDesc(desc.get());
}

}  // namespace OSAComponent
