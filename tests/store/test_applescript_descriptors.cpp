// The descriptor module: reading every descriptor type by its code, the
// date count both ways, list items, parameters and replies, and disposal.

#include "StoreTestSupport.h"

#include "core/CXMLErrors.h"
#include "core/RuntimeException.h"
#include "platform/appleevents/AppleEvent.h"
#include "store/OSAComponent.h"

#include <QtEndian>

#include <cstring>
#include <limits>

using namespace OSAComponent;
using testsupport::LogCapture;

namespace {

// Copies the object representation of v, so the bytes are in the machine's own order. T has to be
// trivially copyable. The long and shor cases use it, while date counts go through leCount, which
// fixes the order instead.
template <typename T>
QByteArray hostBytes(T v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof(T));
}

// Gives the expected data of an "ldt " block: a signed count in 8 bytes, lowest byte first. The
// array must already be 8 bytes long, because qToLittleEndian writes that many through the bare
// pointer.
QByteArray leCount(qint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Makes a block that has a type code but no bytes, which is a different input from a null block.
// The reader has to decide by the code alone whether that means a value, nil or an exception.
DescBlock noData(const char* type)
{
    auto block = std::make_shared<AEDesc>();
    AECreateDesc(FourCharCode(QLatin1String(type)), nullptr, 0, block.get());
    return block;
}

}  // namespace

TEST(OSAComponentRead, EachTypeCodeReadsAsItsValue)
{
    QTemporaryDir dir;
    // Only the path matters here; the test never creates the file.
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    AppleEventDescList list;
    list.AppendString(QStringLiteral("x"));

    // Expected values are spelled with their exact type, such as qint64(-1), because a Variant
    // compares equal only when both the alternative and the value match. A bool true would not
    // equal the integer 1.
    struct Case {
        const char* name;
        DescBlock desc;
        Variant expected;
    };
    // The "utxt" length of 10 is five UTF-16 units of two bytes, without a terminator. The "utf8"
    // literal is split after \xBC because the hex escape would otherwise swallow the c of "che".
    // The lone byte FC is not valid UTF-8 and is expected as the character U+00FC.
    const Case cases[] = {
        {"long -1", MakeAEDesc(QStringLiteral("long"), hostBytes<qint32>(-1)), qint64(-1)},
        {"shor -2", MakeAEDesc(QStringLiteral("shor"), hostBytes<qint16>(-2)), qint64(-2)},
        {"doub", MakeAEDoubleDesc(-0.25), -0.25},
        {"bool byte 2 is true", MakeAEDesc(QStringLiteral("bool"), QByteArray(1, '\2')), true},
        {"bool byte 0 is false", MakeAEDesc(QStringLiteral("bool"), QByteArray(1, '\0')), false},
        {"true without data", noData("true"), true},
        {"fals without data", noData("fals"), false},
        {"ldt ", MakeAEDesc(QStringLiteral("ldt "), leCount(3'600'000'000)), DateValue(3'600'000'000.0)},
        {"letter case of the code is ignored", MakeAEDesc(QStringLiteral("LONG"), hostBytes<qint32>(7)), qint64(7)},
        {"utxt", MakeAEDesc(QStringLiteral("utxt"), QByteArray(reinterpret_cast<const char*>(u"K\u00FCche"), 10)),
         QStringLiteral("K\u00FCche")},
        {"utf8 text",
         MakeAEDesc(QStringLiteral("utf8"), QByteArray("K\xC3\xBC"
                                                       "che")),
         QStringLiteral("K\u00FCche")},
        {"bytes that are not UTF-8", MakeAEDesc(QStringLiteral("TEXT"), QByteArray("K\xFC")),
         QStringLiteral("K\u00FC")},
        {"an unlisted type reads its bytes as text", MakeAEDesc(QStringLiteral("enum"), QByteArray("abcd")),
         QStringLiteral("abcd")},
        {"an unlisted type without data is nil", noData("enum"), std::monostate()},
        {"no block is nil", nullptr, std::monostate()},
        {"fss  is a folder item", MakeAEDesc(QStringLiteral("fss "), file.toUtf8()), FolderItem(file)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetAEDescData(c.desc), c.expected);
    }

    // Lists and object specifiers come back as shared pointers, which compare by address, so they
    // are unwrapped and checked by content instead of joining the table.
    const Variant asList = GetAEDescData(DescListToAEDesc(list));
    const auto* read = std::get_if<std::shared_ptr<AppleEventDescList>>(&asList);
    // Checks both that the Variant holds this alternative and that the pointer in it is not null,
    // before the next line dereferences it.
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->StringItem(1), QStringLiteral("x"));

    const Variant spec = GetAEDescData(MakeAEDesc(QStringLiteral("obj "), QByteArray("spec")));
    const auto* object = std::get_if<std::shared_ptr<AppleEventObjectSpecifier>>(&spec);
    ASSERT_TRUE(object && *object);
    EXPECT_EQ((*object)->Desc().data, QByteArray("spec"));
}

TEST(OSAComponentRead, ListedTypesWithoutTheirDataFailClearly)
{
    // "true" and "fals" are absent because their code alone is the value, and a code like "enum"
    // reads as nil without data. These six need bytes to have a value, so they throw.
    for (const char* type : {"long", "doub", "ldt ", "shor", "bool", "utxt"}) {
        SCOPED_TRACE(type);
        EXPECT_THROW(GetAEDescData(noData(type)), NilObjectException);
    }
    // Too short for its width: refused rather than read past the data.
    EXPECT_THROW(GetAEDescData(MakeAEDesc(QStringLiteral("doub"), QByteArray(3, '\1'))), RuntimeException);
    EXPECT_THROW(GetAEDescData(MakeAEDesc(QStringLiteral("long"), QByteArray(1, '\1'))), RuntimeException);
}

TEST(OSAComponentDates, DateCountsTruncateTowardZeroAndRoundTrip)
{
    struct Case {
        double seconds;
        qint64 count;
    };
    // -1.9 gives -1, where rounding down would give -2. NaN becomes 0, and 1e300 stops at the
    // largest qint64 instead of overflowing.
    const Case cases[] = {
        {0, 0},
        {1.9, 1},
        {-1.9, -1},
        {-86'400.0 * 365, -86'400 * 365},               // before 1904
        {5'000'000'000.0, 5'000'000'000},               // beyond 32 bits
        {std::numeric_limits<double>::quiet_NaN(), 0},  // held, not overflowed
        {1e300, std::numeric_limits<qint64>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const DescBlock d = MakeDateDesc(c.seconds);
        EXPECT_EQ(GetDescType(d), QStringLiteral("ldt "));
        EXPECT_EQ(d->data, leCount(c.count));
        // What comes back is the whole count, not the seconds put in: 1.9 returns as 1. Converting
        // the count to double applies the same rounding to the largest qint64 on both sides.
        EXPECT_EQ(std::get<DateValue>(GetAEDescData(d)).TotalSeconds(), double(c.count));
    }
}

TEST(OSAComponentLists, ItemsAreCopiesFoundFromOne)
{
    const DescBlock list = MakeDescList();
    const DescBlock item = MakeAEDoubleDesc(1.5);
    AppendDescToList(list, item);
    KillAEDesc(item);  // the list holds its own copy
    // The bytes 61 00 are one UTF-16 unit, the letter a, in little-endian order. The explicit
    // length 2 keeps the zero byte.
    AppendDescToList(list, MakeAEDesc(QStringLiteral("utxt"), QByteArray("a\0", 2)));

    EXPECT_EQ(GetAEDescData(AEGetDescByIndex(list, 1)), Variant(1.5));
    EXPECT_EQ(GetAEDescData(AEGetDescByIndex(list, 2)), Variant(QStringLiteral("a")));
    // The list has two items, so 0 and 3 lie just outside either end. An index out of range gives
    // a null block, which then reads as nil, whereas a null list throws.
    for (const qint64 bad : {qint64(0), qint64(3)}) {
        const DescBlock none = AEGetDescByIndex(list, bad);
        EXPECT_EQ(none, nullptr) << bad;
        EXPECT_EQ(GetAEDescData(none), Variant());
    }
    EXPECT_EQ(AEGetDescByIndex(MakeAEDoubleDesc(1), 1), nullptr);  // not a list
    EXPECT_THROW(AEGetDescByIndex(nullptr, 1), NilObjectException);
    EXPECT_THROW(AppendDescToList(nullptr, item), NilObjectException);
    EXPECT_THROW(AppendDescToList(list, nullptr), NilObjectException);
}

TEST(OSAComponentBlocks, MakersKeepEveryByteAndDisposalIsIdempotent)
{
    // The length is given because the data contains zero bytes; without it the array would end
    // after the first four.
    const QByteArray png("\x89PNG\0\0\0\rIHDR", 12);
    const DescBlock d = MakeAEDesc(QStringLiteral("tdta"), png);
    EXPECT_EQ(d->data, png);
    EXPECT_EQ(HandleSize(*d), 12);

    KillAEDesc(d);
    EXPECT_EQ(*d, AEDesc());
    // Disposal resets the type code to zero, which reads as four NUL characters. A null block has
    // no code at all and gives an empty string.
    EXPECT_EQ(GetDescType(d), QString(QChar(0)).repeated(4));
    KillAEDesc(d);
    EXPECT_EQ(*d, AEDesc());
    KillAEDesc(nullptr);
    EXPECT_EQ(GetDescType(nullptr), QString());
}

TEST(OSAComponentEvents, ParametersAndRepliesOfAnEvent)
{
    LogCapture log;
    AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("Qury"));
    event.SetDescParam(QStringLiteral("Strt"), *MakeDateDesc(3.5e9));
    event.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    event.SetIntegerParam(QStringLiteral("Cont"), 3);

    EXPECT_EQ(GetAeDate(event, QStringLiteral("Strt")), DateValue(3.5e9));
    // A missing parameter and one of the wrong type both give nullopt, not an exception.
    EXPECT_EQ(GetAeDate(event, QStringLiteral("EndD")), std::nullopt);
    EXPECT_EQ(GetAeDate(event, QStringLiteral("----")), std::nullopt);  // text is no date
    EXPECT_TRUE(AEHasParameter(event, QStringLiteral("Cont")));
    EXPECT_TRUE(AEHasParameter(event, QStringLiteral("----")));
    EXPECT_FALSE(AEHasParameter(event, QStringLiteral("SavF")));
    EXPECT_EQ(UTF8StringParam(event, QStringLiteral("----")), QStringLiteral("Kitchen"));

    // Without a descriptor the reply stays as it was, and the line says so.
    event.ReplyInteger(1);
    // A copy by value, so later changes to the reply cannot alter what it is compared with.
    const AERecord before = *event.ReplyRecord();
    AEPutDescIntoReply(event, nullptr);
    // A default-constructed block counts as nil just as a null pointer does, hence two log lines
    // below.
    AEPutDescIntoReply(event, std::make_shared<AEDesc>());
    EXPECT_EQ(*event.ReplyRecord(), before);
    EXPECT_EQ(log.countPart(QStringLiteral("a nil AEDecs was passed to AEPutDescIntoReply.")), 2);
    EXPECT_EQ(log.lines.front().colour, QStringLiteral("kwBl"));

    // A descriptor replaces the direct object and is disposed of.
    const DescBlock value = MakeAEDoubleDesc(2.5);
    AEPutDescIntoReply(event, value);
    // The put leaves the caller's block empty, so the extra KillAEDesc that follows has nothing
    // left to release.
    EXPECT_EQ(*value, AEDesc());
    KillAEDesc(value);
    // The integer 1 set earlier sat under the same key, so the record still has one entry, not
    // two.
    ASSERT_EQ(event.ReplyRecord()->params.size(), 1u);
    const AEDesc* reply = event.ReplyRecord()->find(keyDirectObject);
    double v = 0;
    std::memcpy(&v, reply->data.constData(), 8);
    EXPECT_EQ(v, 2.5);

    AEPutDateIntoReply(event, DateValue(-1.9));
    EXPECT_EQ(event.ReplyRecord()->find(keyDirectObject)->data, leCount(-1));
    // Unlike a nil descriptor, which is only logged, a missing date throws.
    EXPECT_THROW(AEPutDateIntoReply(event, std::nullopt), NilObjectException);
}
