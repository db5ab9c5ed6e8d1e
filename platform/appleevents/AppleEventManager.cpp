/*
 * Implements descriptors, lists and keyed records as plain values, with one coercion routine
 * behind the typed reads. A read finds the item or parameter, then either copies it as it is for
 * the wildcard type or passes it to AECoerceDesc. Coercion goes through two intermediate forms, a
 * QString for text and a Number for numeric values, from which a new descriptor is made. Calls
 * report failure by their result code and leave the result descriptor as it was.
 */
#include "platform/appleevents/AppleEventManager.h"

#include <QLocale>
#include <QStringDecoder>

#include <cmath>
#include <limits>
#include <optional>

// Short text is padded, so "fss" and "fss " give the same code.
DescType FourCharCode(const QString& text)
{
    QByteArray bytes = text.left(4).toLatin1();
    while (bytes.size() < 4)
        bytes.append(' ');
    // The cast to quint8 comes before widening: a byte from 0x80 up could otherwise be
    // sign-extended and overwrite the higher bytes.
    return (DescType(quint8(bytes[0])) << 24) | (DescType(quint8(bytes[1])) << 16) | (DescType(quint8(bytes[2])) << 8) |
           DescType(quint8(bytes[3]));
}

QString FourCharText(DescType code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char16_t((code >> shift) & 0xFF)));
    return text;
}

// The pointer leads into params, so it holds only until a parameter is added or erased.
const AEDesc* AERecord::find(AEKeyword keyword) const
{
    for (const auto& [key, desc] : params)
        if (key == keyword)
            return &desc;
    return nullptr;
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, qsizetype dataSize, AEDesc* result)
{
    // A negative size must be refused here, since QByteArray would take it as a request to measure
    // a zero-terminated string.
    if (!result || dataSize < 0)
        return paramErr;
    if (typeCode == typeAEList)
        return errAEWrongDataType;
    AEDesc desc;
    desc.descriptorType = typeCode;
    // Without a pointer the size is ignored. A pointer with size 0 still gives a data handle, one
    // that leads to no bytes.
    if (dataPtr) {
        desc.hasDataHandle = true;
        desc.data = QByteArray(static_cast<const char*>(dataPtr), dataSize);
    }
    *result = std::move(desc);
    return noErr;
}

OSErr AECreateList(const void* factoringPtr, qsizetype factoredSize, bool isRecord, AEDescList* result)
{
    if (!result)
        return paramErr;
    // Factored lists and keyed records are not used by the program.
    if (factoringPtr || factoredSize != 0 || isRecord)
        return paramErr;
    AEDesc list;
    list.descriptorType = typeAEList;
    *result = std::move(list);
    return noErr;
}

OSErr AEPutDesc(AEDescList* list, qint64 index, const AEDesc* desc)
{
    if (!list || !desc)
        return paramErr;
    if (!list->isList())
        return errAEWrongDataType;
    const qint64 count = qint64(list->items.size());
    // With three items, 0 and 4 append, 1 to 3 replace, and 5 or -1 is an illegal index.
    if (index == 0 || index == count + 1) {
        list->items.push_back(*desc);
        return noErr;
    }
    if (index < 1 || index > count)
        return errAEIllegalIndex;
    list->items[index - 1] = *desc;
    return noErr;
}

OSErr AECountItems(const AEDescList* list, qint64* count)
{
    if (!list || !count)
        return paramErr;
    if (!list->isList())
        return errAEWrongDataType;
    *count = qint64(list->items.size());
    return noErr;
}

OSErr AEGetNthDesc(const AEDescList* list, qint64 index, DescType desiredType, AEKeyword* keyword, AEDesc* result)
{
    if (!list || !result)
        return paramErr;
    if (!list->isList())
        return errAEWrongDataType;
    if (index < 1 || index > qint64(list->items.size()))
        return errAEIllegalIndex;
    // Written before the coercion, so it is set even when that fails.
    if (keyword)
        *keyword = typeWildCard;  // list items carry no keyword
    const AEDesc& item = list->items[index - 1];
    if (desiredType == typeWildCard) {
        *result = item;
        return noErr;
    }
    return AECoerceDesc(&item, desiredType, result);
}

OSErr AEGetParamDesc(const AERecord* record, AEKeyword keyword, DescType desiredType, AEDesc* result)
{
    if (!record || !result)
        return paramErr;
    const AEDesc* found = record->find(keyword);
    if (!found)
        return errAEDescNotFound;
    if (desiredType == typeWildCard) {
        *result = *found;
        return noErr;
    }
    return AECoerceDesc(found, desiredType, result);
}

OSErr AEPutParamDesc(AERecord* record, AEKeyword keyword, const AEDesc* desc)
{
    if (!record || !desc)
        return paramErr;
    // Replacing in place keeps the parameter's position and holds each keyword to one entry, which
    // find and AEDeleteParam rely on by stopping at the first match.
    for (auto& [key, existing] : record->params) {
        if (key == keyword) {
            existing = *desc;
            return noErr;
        }
    }
    record->params.emplace_back(keyword, *desc);
    return noErr;
}

OSErr AEDeleteParam(AERecord* record, AEKeyword keyword)
{
    if (!record)
        return paramErr;
    for (auto it = record->params.begin(); it != record->params.end(); ++it) {
        if (it->first == keyword) {
            record->params.erase(it);
            return noErr;
        }
    }
    return errAEDescNotFound;
}

OSErr AEDisposeDesc(AEDesc* desc)
{
    if (desc)
        *desc = AEDesc();
    return noErr;
}

qsizetype GetHandleSize(const AEDesc& desc)
{
    // A list made by AECreateList has no data handle, so it gives 0 however many items it holds.
    return desc.hasDataHandle ? desc.data.size() : 0;
}

// ---- coercion ----

namespace {

bool isText(DescType t)
{
    return t == typeUnicodeText || t == typeUTF8Text || t == typeChar;
}

bool isNumber(DescType t)
{
    return t == typeSInt16 || t == typeSInt32 || t == typeSInt64 || t == typeIEEE64BitFloatingPoint ||
           t == typeBoolean || t == typeTrue || t == typeFalse;
}

// A descriptor without a data handle reads as empty text, not as a failure.
std::optional<QString> textOf(const AEDesc& d)
{
    if (!d.hasDataHandle)
        return QString();
    // The size is halved to count UTF-16 units, so an odd last byte is dropped: 5 bytes give 2
    // units.
    if (d.descriptorType == typeUnicodeText)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.data.constData()), d.data.size() / 2);
    // Bytes without a declared encoding: UTF-8 when they are valid UTF-8,
    // else each byte as its Latin-1 character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(d.data);
    if (utf8.hasError())
        return QString::fromLatin1(d.data);
    return text;
}

// A number held by a descriptor: integers exactly, else as a double.
struct Number {
    // Tells which field counts: i when true, d when false. Keeping integers out of the double
    // preserves them beyond 2^53.
    bool integral = true;
    qint64 i = 0;
    double d = 0;
};

// Fixed-width types give no number when their data is too short. The "true" and "fals" types carry
// their value in the type itself, so their data is not looked at.
std::optional<Number> numberOf(const AEDesc& d)
{
    Number n;
    switch (d.descriptorType) {
    case typeSInt16:
        if (auto v = HostValueOf<qint16>(d)) {
            n.i = *v;
            return n;
        }
        return std::nullopt;
    case typeSInt32:
        if (auto v = HostValueOf<qint32>(d)) {
            n.i = *v;
            return n;
        }
        return std::nullopt;
    case typeSInt64:
        if (auto v = HostValueOf<qint64>(d)) {
            n.i = *v;
            return n;
        }
        return std::nullopt;
    case typeBoolean:
        if (auto v = HostValueOf<quint8>(d)) {
            n.i = *v ? 1 : 0;
            return n;
        }
        return std::nullopt;
    case typeTrue:
        n.i = 1;
        return n;
    case typeFalse:
        n.i = 0;
        return n;
    case typeIEEE64BitFloatingPoint:
        if (auto v = HostValueOf<double>(d)) {
            n.integral = false;
            n.d = *v;
            return n;
        }
        return std::nullopt;
    default:
        break;
    }
    if (!isText(d.descriptorType))
        return std::nullopt;
    const QString text = textOf(d).value_or(QString()).trimmed();
    bool ok = false;
    // Integers are tried first so that long ones stay exact; "1.5" fails here and is read as a
    // double below. Empty text fails both.
    const qint64 asInt = text.toLongLong(&ok);
    if (ok) {
        n.i = asInt;
        return n;
    }
    const double asDouble = text.toDouble(&ok);  // C locale, whole text
    if (ok) {
        n.integral = false;
        n.d = asDouble;
        return n;
    }
    return std::nullopt;
}

std::optional<qint64> integerOf(const Number& n, qint64 lo, qint64 hi)
{
    qint64 v = n.i;
    if (!n.integral) {
        // Rounded as a script's "as integer" does; out of range fails.
        if (!std::isfinite(n.d))
            return std::nullopt;
        // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        const double r = std::round(n.d);
        // The bounds lie just inside the 64-bit range of about 9.223e18, so the cast cannot
        // overflow; doubles between the two are refused as well.
        if (r < -9.2e18 || r > 9.2e18)
            return std::nullopt;
        v = qint64(r);
    }
    // The range is applied after rounding: for a 16-bit target 32767.4 fits as 32767, while
    // 32767.5 becomes 32768 and fails.
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

// T must have the width that the type code stands for, because HostValueOf later reads back that
// many bytes.
template <typename T>
AEDesc makeNumber(DescType type, T value)
{
    AEDesc d;
    AECreateDesc(type, &value, sizeof(T), &d);
    return d;
}

AEDesc makeText(DescType type, const QString& text)
{
    AEDesc d;
    if (type == typeUnicodeText)
        AECreateDesc(type, text.utf16(), text.size() * 2, &d);
    else {
        // Both "utf8" and "TEXT" get UTF-8 bytes, which textOf decodes the same way.
        const QByteArray utf8 = text.toUtf8();
        AECreateDesc(type, utf8.constData(), utf8.size(), &d);
    }
    return d;
}

}  // namespace

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    const DescType from = desc->descriptorType;
    // This test comes first so that a one-item list asked for as a list is not unwrapped, and so
    // that types with no conversion can still be read as themselves.
    if (from == toType || toType == typeWildCard) {
        *result = *desc;
        return noErr;
    }
    // A list of one item stands for that item, as a script's single value
    // given in braces does.
    if (desc->isList() && desc->items.size() == 1)
        return AECoerceDesc(&desc->items.front(), toType, result);
    // A list has already returned above, so only a single value is wrapped and lists are not
    // nested.
    if (toType == typeAEList) {
        AEDesc list;
        AECreateList(nullptr, 0, false, &list);
        list.items.push_back(*desc);
        *result = std::move(list);
        return noErr;
    }
    if (isText(toType)) {
        if (isText(from)) {
            *result = makeText(toType, textOf(*desc).value_or(QString()));
            return noErr;
        }
        if (!isNumber(from))
            return errAECoercionFail;
        // Fails when the type is numeric but the data is shorter than that type needs.
        const auto n = numberOf(*desc);
        if (!n)
            return errAECoercionFail;
        QString text;
        // Booleans must be told apart by type, since numberOf turns them into 1 or 0 and they
        // would otherwise read as digits.
        if (from == typeBoolean || from == typeTrue || from == typeFalse)
            text = n->i ? QStringLiteral("true") : QStringLiteral("false");
        else if (n->integral)
            text = QString::number(n->i);
        else
            text = QString::number(n->d, 'g', QLocale::FloatingPointShortest);
        *result = makeText(toType, text);
        return noErr;
    }
    // Lists that are empty or hold several items stop here, as do dates, files and raw data.
    if (!isNumber(from) && !isText(from))
        return errAECoercionFail;
    if (toType == typeBoolean) {
        // The words are tried before numbers, in any letter case. Other text must read as a
        // number: "0" gives false, "0.4" gives true because nothing is rounded, and "yes" fails.
        if (isText(from)) {
            const QString t = textOf(*desc).value_or(QString()).trimmed();
            const bool isTrue = t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            if (isTrue || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                *result = makeNumber<quint8>(typeBoolean, isTrue ? 1 : 0);
                return noErr;
            }
        }
        const auto n = numberOf(*desc);
        if (!n)
            return errAECoercionFail;
        *result = makeNumber<quint8>(typeBoolean, (n->integral ? n->i != 0 : n->d != 0) ? 1 : 0);
        return noErr;
    }
    const auto n = numberOf(*desc);
    if (!n)
        return errAECoercionFail;
    std::optional<qint64> v;
    switch (toType) {
    // Integers beyond 2^53 may lose their last digits here.
    case typeIEEE64BitFloatingPoint:
        *result = makeNumber<double>(toType, n->integral ? double(n->i) : n->d);
        return noErr;
    case typeSInt16:
        // A value outside the range fails instead of wrapping: 40000 does not become -25536.
        if (!(v = integerOf(*n, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max())))
            return errAECoercionFail;
        *result = makeNumber<qint16>(toType, qint16(*v));
        return noErr;
    case typeSInt32:
        if (!(v = integerOf(*n, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())))
            return errAECoercionFail;
        *result = makeNumber<qint32>(toType, qint32(*v));
        return noErr;
    case typeSInt64:
        if (!(v = integerOf(*n, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())))
            return errAECoercionFail;
        *result = makeNumber<qint64>(toType, *v);
        return noErr;
    // Numbers and text have no other targets; even a boolean asked for as "true" or "fals" fails
    // unless it already has that type.
    default:
        return errAECoercionFail;
    }
}
