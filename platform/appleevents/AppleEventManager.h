#pragma once
// The Apple Event Manager as the program's event layer calls it: descriptor
// records of a four-character type and bytes, descriptor lists, the
// parameters of an event record read with coercion, and disposal.
//
// A descriptor is a value: copying an AEDesc copies its bytes and items
// (cheaply, through Qt's implicit sharing). AEDisposeDesc leaves the null
// descriptor behind and does nothing on the null descriptor, so disposing
// twice is harmless.
//
// Every call returns an OSErr, 0 meaning success, as the real manager does.
// Numbers inside descriptor data are in host byte order (little-endian on
// every machine the program runs on).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

// A four-character code as a 32-bit number: the first character is the most
// significant byte.
using DescType = quint32;
using AEKeyword = quint32;
using OSErr = qint16;

constexpr DescType FourCC(const char (&code)[5])
{
    return (DescType(quint8(code[0])) << 24) | (DescType(quint8(code[1])) << 16) | (DescType(quint8(code[2])) << 8) |
           DescType(quint8(code[3]));
}

// Text to code: Latin-1 characters, cut at four, padded with spaces.
DescType FourCharCode(const QString& text);
// Code to text, the most significant byte first; each byte becomes the
// character of that code.
QString FourCharText(DescType code);

// ---- codes ----
constexpr DescType typeNull = 0;
constexpr DescType typeWildCard = FourCC("****");
constexpr DescType typeAEList = FourCC("list");
constexpr DescType typeSInt16 = FourCC("shor");
constexpr DescType typeSInt32 = FourCC("long");
constexpr DescType typeSInt64 = FourCC("comp");
constexpr DescType typeIEEE64BitFloatingPoint = FourCC("doub");
constexpr DescType typeBoolean = FourCC("bool");
constexpr DescType typeTrue = FourCC("true");
constexpr DescType typeFalse = FourCC("fals");
constexpr DescType typeLongDateTime = FourCC("ldt ");
constexpr DescType typeUnicodeText = FourCC("utxt");  // UTF-16, host order, no BOM
constexpr DescType typeUTF8Text = FourCC("utf8");
constexpr DescType typeChar = FourCC("TEXT");
constexpr DescType typeFSS = FourCC("fss ");
constexpr DescType typeFileURL = FourCC("furl");  // here: an absolute path, UTF-8
constexpr DescType typeObjectSpecifier = FourCC("obj ");
constexpr DescType typeData = FourCC("tdta");
constexpr AEKeyword keyDirectObject = FourCC("----");

// ---- error results ----
constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr errAECoercionFail = -1700;
constexpr OSErr errAEDescNotFound = -1701;
constexpr OSErr errAEWrongDataType = -1703;
constexpr OSErr errAENotAEDesc = -1704;
constexpr OSErr errAEEventNotHandled = -1708;
constexpr OSErr errAEIllegalIndex = -1719;

// A descriptor record. The null descriptor has type 0 and no data handle.
// A list (type "list") keeps its items instead of data bytes.
struct AEDesc {
    DescType descriptorType = typeNull;
    // Whether the descriptor has a data handle. A handle may lead to zero
    // bytes; no handle is not the same as an empty one.
    bool hasDataHandle = false;
    QByteArray data;
    // Shared until changed, so putting a long reply list into a reply
    // copies no items.
    QList<AEDesc> items;

    bool isList() const { return descriptorType == typeAEList; }
    bool operator==(const AEDesc&) const = default;
};
using AEDescList = AEDesc;

// The parameters of an event, or of its reply: descriptors by keyword, in
// the order they were first put.
struct AERecord {
    std::vector<std::pair<AEKeyword, AEDesc>> params;

    const AEDesc* find(AEKeyword keyword) const;
    bool operator==(const AERecord&) const = default;
};

// Fills *result with a new descriptor of that type holding a copy of the
// bytes; dataPtr null gives a descriptor without a data handle. A list type
// cannot be made this way (errAEWrongDataType).
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, qsizetype dataSize, AEDesc* result);
// With no factored data, size 0 and isRecord false: a new empty list.
OSErr AECreateList(const void* factoringPtr, qsizetype factoredSize, bool isRecord, AEDescList* result);
// Index 0 (or count + 1) appends a copy of the item; 1..count replaces.
OSErr AEPutDesc(AEDescList* list, qint64 index, const AEDesc* desc);
OSErr AECountItems(const AEDescList* list, qint64* count);
// A copy of the item at the 1-based index, coerced to desiredType unless it
// is "****"; the item's keyword (lists have none) goes to *keyword.
OSErr AEGetNthDesc(const AEDescList* list, qint64 index, DescType desiredType, AEKeyword* keyword, AEDesc* result);
// A copy of the parameter, coerced to desiredType unless it is "****";
// errAEDescNotFound when missing, errAECoercionFail when not coercible.
OSErr AEGetParamDesc(const AERecord* record, AEKeyword keyword, DescType desiredType, AEDesc* result);
// Stores a copy, replacing a parameter of the same keyword.
OSErr AEPutParamDesc(AERecord* record, AEKeyword keyword, const AEDesc* desc);
OSErr AEDeleteParam(AERecord* record, AEKeyword keyword);
// Frees the data and items and leaves the null descriptor.
OSErr AEDisposeDesc(AEDesc* desc);
// Converts between the number, boolean and text types (text to a number
// when the whole text reads as one) and wraps any descriptor in a one-item
// list for "list"; a list of one item coerces as that item. Dates, files
// and raw data coerce only to their own type.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);

// The byte count of a descriptor's data; 0 without a data handle.
qsizetype GetHandleSize(const AEDesc& desc);

// The number that a fixed-width descriptor's data starts with, in host byte
// order; none without a data handle or with fewer bytes than T takes.
template <typename T>
std::optional<T> HostValueOf(const AEDesc& desc)
{
    if (!desc.hasDataHandle || desc.data.size() < qsizetype(sizeof(T)))
        return std::nullopt;
    T value;
    std::memcpy(&value, desc.data.constData(), sizeof(T));
    return value;
}
