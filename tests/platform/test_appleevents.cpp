// The event layer: coercions and lists of the Apple Event Manager stand-in,
// the typed parameter reads of the event object, the socket byte form, and
// the socket server (permissions, stale sockets, answers, refusals).

#include "platform/Baton.h"
#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventClient.h"
#include "platform/appleevents/AppleEventManager.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/appleevents/ScriptArgumentError.h"
#include "platform/cThread.h"
#include "tests/support/ScriptClientFlood.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Copies the raw bytes of value into a new descriptor, in the byte order of the machine. The
// length is sizeof(T), so T must fit the type code: qint32 for typeSInt32, double for
// typeIEEE64BitFloatingPoint. EXPECT is used because an ASSERT returns void and cannot stand in a
// function that gives back a value.
template <typename T>
AEDesc hostDesc(DescType type, T value)
{
    AEDesc d;
    EXPECT_EQ(AECreateDesc(type, &value, sizeof(T), &d), noErr);
    return d;
}

// Takes the bytes as they are, with no check against the type code. The tests use that to build
// descriptors hostDesc cannot make, such as one with no bytes under typeTrue, or two bytes under
// typeSInt32 where four belong.
AEDesc textDesc(DescType type, const QByteArray& bytes)
{
    AEDesc d;
    EXPECT_EQ(AECreateDesc(type, bytes.constData(), bytes.size(), &d), noErr);
    return d;
}

// The reverse of hostDesc. The copy is bounded by the smaller of the two sizes and v starts at
// zero, so a descriptor of the wrong size fails the expectation without a read past its data.
// Copying instead of casting the pointer also keeps the read free of alignment demands.
template <typename T>
T valueOf(const AEDesc& d)
{
    T v{};
    EXPECT_EQ(d.data.size(), qsizetype(sizeof(T)));
    std::memcpy(&v, d.data.constData(), qMin<size_t>(sizeof(T), size_t(d.data.size())));
    return v;
}

// The data is UTF-16 in the byte order of the machine, two bytes to a code unit, so the length
// handed on is half the byte count.
QString utxtOf(const AEDesc& d)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.data.constData()), d.data.size() / 2);
}

}  // namespace

TEST(AppleEventManager, FourCharCodesRoundTripWithPaddingAndHighBytes)
{
    // Codes shorter than four characters are padded with spaces on the right and longer ones are
    // cut after the fourth, so "ab" and "ab  " name the same code.
    EXPECT_EQ(FourCharCode(QStringLiteral("ldt ")), FourCC("ldt "));
    EXPECT_EQ(FourCharCode(QStringLiteral("ab")), FourCC("ab  "));
    EXPECT_EQ(FourCharCode(QStringLiteral("abcdef")), FourCC("abcd"));
    EXPECT_EQ(FourCharText(FourCC("----")), QStringLiteral("----"));
    // A code byte above 127 becomes the character of that code, and back.
    const DescType high = 0xC7656E64;
    EXPECT_EQ(FourCharCode(FourCharText(high)), high);
}

TEST(AppleEventManager, CoercionsBetweenNumbersBooleansAndTexts)
{
    // One row of the table. Rows that expect an error leave check null; the loop calls check
    // whenever err is noErr, so a row that expects success must supply one.
    struct Case {
        const char* name;
        AEDesc from;
        DescType to;
        OSErr err;
        std::function<void(const AEDesc&)> check;
    };
    // The values sit where a wrong rule would show. 2.5 must give 3, while rounding halves to the
    // even number would give 2. 5e9 is above 2147483647 and 40000 above 32767, and both must fail
    // instead of wrapping. " 42 " may have spaces around it, but "21.5 degrees" must not be read
    // as 21.5 by stopping at the first character that does not fit.
    const Case cases[] = {
        {"long to doub", hostDesc<qint32>(typeSInt32, -7), typeIEEE64BitFloatingPoint, noErr,
         [](const AEDesc& d) { EXPECT_EQ(valueOf<double>(d), -7.0); }},
        {"shor to comp keeps the sign", hostDesc<qint16>(typeSInt16, -2), typeSInt64, noErr,
         [](const AEDesc& d) { EXPECT_EQ(valueOf<qint64>(d), -2); }},
        {"doub to long rounds", hostDesc<double>(typeIEEE64BitFloatingPoint, 2.5), typeSInt32, noErr,
         [](const AEDesc& d) { EXPECT_EQ(valueOf<qint32>(d), 3); }},
        {"doub beyond 32 bits to long fails", hostDesc<double>(typeIEEE64BitFloatingPoint, 5e9), typeSInt32,
         errAECoercionFail, nullptr},
        {"comp beyond 16 bits to shor fails", hostDesc<qint64>(typeSInt64, 40000), typeSInt16, errAECoercionFail,
         nullptr},
        {"NaN to comp fails", hostDesc<double>(typeIEEE64BitFloatingPoint, std::nan("")), typeSInt64, errAECoercionFail,
         nullptr},
        {"utxt number to comp", AppleEvent::TextDesc(QStringLiteral(" 42 ")), typeSInt64, noErr,
         [](const AEDesc& d) { EXPECT_EQ(valueOf<qint64>(d), 42); }},
        {"utf8 decimal to doub", textDesc(typeUTF8Text, "21.5"), typeIEEE64BitFloatingPoint, noErr,
         [](const AEDesc& d) { EXPECT_EQ(valueOf<double>(d), 21.5); }},
        {"text that is no number fails", AppleEvent::TextDesc(QStringLiteral("21.5 degrees")),
         typeIEEE64BitFloatingPoint, errAECoercionFail, nullptr},
        {"doub to utxt, shortest form", hostDesc<double>(typeIEEE64BitFloatingPoint, 0.1), typeUnicodeText, noErr,
         [](const AEDesc& d) { EXPECT_EQ(utxtOf(d), QStringLiteral("0.1")); }},
        {"utf8 to utxt",
         textDesc(typeUTF8Text, "K\xC3\xBC"
                                "che"),
         typeUnicodeText, noErr, [](const AEDesc& d) { EXPECT_EQ(utxtOf(d), QStringLiteral("K\u00FCche")); }},
        {"TEXT that is not UTF-8 is read byte by byte", textDesc(typeChar, "K\xFC"), typeUnicodeText, noErr,
         [](const AEDesc& d) { EXPECT_EQ(utxtOf(d), QStringLiteral("K\u00FC")); }},
        {"true to bool", textDesc(typeTrue, QByteArray()), typeBoolean, noErr,
         [](const AEDesc& d) { EXPECT_EQ(valueOf<quint8>(d), 1); }},
        {"text false to bool", AppleEvent::TextDesc(QStringLiteral("FALSE")), typeBoolean, noErr,
         [](const AEDesc& d) { EXPECT_EQ(valueOf<quint8>(d), 0); }},
        {"a date coerces to nothing else", hostDesc<qint64>(typeLongDateTime, 5), typeIEEE64BitFloatingPoint,
         errAECoercionFail, nullptr},
        {"a number does not become a date", hostDesc<qint64>(typeSInt64, 5), typeLongDateTime, errAECoercionFail,
         nullptr},
        {"a short long is no number", textDesc(typeSInt32, QByteArray(2, '\1')), typeIEEE64BitFloatingPoint,
         errAECoercionFail, nullptr},
        {"anything to list wraps it", hostDesc<qint32>(typeSInt32, 9), typeAEList, noErr,
         [](const AEDesc& d) {
             // This ASSERT leaves only the lambda, not the test, but that is enough to keep the
             // next line from reading an item that is not there.
             ASSERT_EQ(d.items.size(), 1);
             EXPECT_EQ(valueOf<qint32>(d.items[0]), 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh result for each row, so that nothing left by an earlier coercion can satisfy a
        // later check.
        AEDesc out;
        EXPECT_EQ(AECoerceDesc(&c.from, c.to, &out), c.err);
        if (c.err == noErr) {
            EXPECT_EQ(out.descriptorType, c.to);
            c.check(out);
        }
    }
}

TEST(AppleEventManager, ListsHoldCopiesAndRefuseIndexesOutsideThem)
{
    AEDescList list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    AEDesc item = hostDesc<qint32>(typeSInt32, 1);
    // Index 0 means "append": the second put at 0 further down leaves the first item in place, and
    // the count becomes 2.
    ASSERT_EQ(AEPutDesc(&list, 0, &item), noErr);
    AEDisposeDesc(&item);  // the list keeps its own copy
    AEDesc second = AppleEvent::TextDesc(QStringLiteral("two"));
    ASSERT_EQ(AEPutDesc(&list, 0, &second), noErr);

    // Starts at a value no list can have, so a call that reports success without writing the count
    // is noticed.
    qint64 count = -1;
    ASSERT_EQ(AECountItems(&list, &count), noErr);
    EXPECT_EQ(count, 2);
    AEDesc got;
    AEKeyword keyword = 0;
    ASSERT_EQ(AEGetNthDesc(&list, 1, typeWildCard, &keyword, &got), noErr);
    EXPECT_EQ(valueOf<qint32>(got), 1);
    // Reads the same item as before but asks for text: the coercion is done on the way out, and
    // the number 1 arrives as "1".
    ASSERT_EQ(AEGetNthDesc(&list, 1, typeUnicodeText, &keyword, &got), noErr);
    EXPECT_EQ(utxtOf(got), QStringLiteral("1"));
    // Indexes count from 1, so with two items 0 and 3 are the nearest wrong values on either side.
    for (const qint64 bad : {qint64(0), qint64(3), qint64(-1)})
        EXPECT_EQ(AEGetNthDesc(&list, bad, typeWildCard, &keyword, &got), errAEIllegalIndex) << bad;
    AEDesc notList = hostDesc<qint32>(typeSInt32, 1);
    EXPECT_EQ(AEGetNthDesc(&notList, 1, typeWildCard, &keyword, &got), errAEWrongDataType);
    // A list cannot be made from raw bytes, even though AECreateDesc takes them for other types;
    // AECreateList is the way to get one.
    EXPECT_EQ(AECreateDesc(typeAEList, "x", 1, &got), errAEWrongDataType);

    // Disposing leaves the null descriptor, and disposing that does nothing.
    EXPECT_EQ(AEDisposeDesc(&list), noErr);
    EXPECT_EQ(list, AEDesc());
    EXPECT_EQ(AEDisposeDesc(&list), noErr);
    EXPECT_EQ(list, AEDesc());
}

TEST(AppleEventManager, ParametersAreFoundByKeywordReplacedAndCoerced)
{
    AERecord record;
    AEDesc v1 = hostDesc<qint32>(typeSInt32, 1);
    AEDesc v2 = hostDesc<qint32>(typeSInt32, 2);
    // The second put under the same keyword replaces the first. The count of 1 and the value 2.0
    // read below together show that the newer value is the one kept.
    AEPutParamDesc(&record, FourCC("Valu"), &v1);
    AEPutParamDesc(&record, FourCC("Valu"), &v2);
    EXPECT_EQ(record.params.size(), 1u);
    AEDesc got;
    ASSERT_EQ(AEGetParamDesc(&record, FourCC("Valu"), typeIEEE64BitFloatingPoint, &got), noErr);
    EXPECT_EQ(valueOf<double>(got), 2.0);
    // A keyword that is absent and a value that will not coerce give different errors, so a caller
    // can tell a missing parameter from one of the wrong type.
    EXPECT_EQ(AEGetParamDesc(&record, FourCC("Strt"), typeWildCard, &got), errAEDescNotFound);
    EXPECT_EQ(AEGetParamDesc(&record, FourCC("Valu"), typeLongDateTime, &got), errAECoercionFail);
}

TEST(AppleEventObject, TypedReadsCoerceAndGiveDefaultsForMissingParameters)
{
    AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("Qury"));
    EXPECT_EQ(event.EventClass(), QStringLiteral("Vemo"));
    EXPECT_EQ(event.EventID(), QStringLiteral("Qury"));
    event.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    // Stored as text on purpose: IntegerParam below has to coerce "12" to the number 12.
    event.SetStringParam(QStringLiteral("Cont"), QStringLiteral("12"));
    // 2 to the power 40 does not fit in 32 bits, so reading it back shows that the whole path is
    // 64 bits wide. The keyword has its trailing space here and lacks it in the read below;
    // padding to four characters makes the two the same.
    event.SetIntegerParam(QStringLiteral("Big "), qint64(1) << 40);
    event.SetDoubleParam(QStringLiteral("Valu"), 21.5);

    EXPECT_EQ(event.StringParam(QStringLiteral("----")), QStringLiteral("Kitchen"));
    EXPECT_EQ(event.StringParam(QStringLiteral("Valu")), QStringLiteral("21.5"));
    EXPECT_EQ(event.StringParam(QStringLiteral("none")), QString());
    EXPECT_EQ(event.IntegerParam(QStringLiteral("Cont")), 12);
    EXPECT_EQ(event.IntegerParam(QStringLiteral("Big")), qint64(1) << 40);
    EXPECT_EQ(event.IntegerParam(QStringLiteral("----")), 0);  // not a number
    EXPECT_EQ(event.IntegerParam(QStringLiteral("none")), 0);
    EXPECT_EQ(event.DoubleParam(QStringLiteral("Valu")), 21.5);
    EXPECT_EQ(event.DoubleParam(QStringLiteral("none")), 0.0);
    // AECoerceDesc would wrap a text in a list of one item, but this read does not: a parameter
    // that is not a list gives a null pointer, which callers must test for.
    EXPECT_EQ(event.DescListParam(QStringLiteral("----")), nullptr);
    EXPECT_EQ(event.ObjectSpecifierParam(QStringLiteral("----")), nullptr);

    AppleEventDescList list;
    list.AppendString(QStringLiteral("Porch"));
    list.AppendDouble(1.5);
    event.SetDescListParam(QStringLiteral("List"), list);
    // The items keep the types they were appended with and are coerced as they are read, so the
    // double 1.5 comes back as "1.5". Items count from 1, and the read at 3, one past the end,
    // gives the default instead of an error.
    const auto read = event.DescListParam(QStringLiteral("List"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Count(), 2);
    EXPECT_EQ(read->StringItem(1), QStringLiteral("Porch"));
    EXPECT_EQ(read->StringItem(2), QStringLiteral("1.5"));
    EXPECT_EQ(read->StringItem(3), QString());

    // Both replies are put under keyDirectObject. If they were appended instead, the record would
    // hold two parameters and the count below would be 2.
    event.ReplyInteger(4);
    event.ReplyDouble(2.5);  // replaces the direct object
    ASSERT_EQ(event.ReplyRecord()->params.size(), 1u);
    EXPECT_EQ(valueOf<double>(*event.ReplyRecord()->find(keyDirectObject)), 2.5);
}

TEST(AppleEventObject, AFileParameterNamesAPlaceInAFolderThatExists)
{
    // The folder and what is in it are removed when this object goes out of scope, so the test
    // leaves nothing behind.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using Problem = AppleEvent::FileProblem;
    struct Case {
        const char* name;
        AEDesc desc;
        Problem problem;  // None: the file is found
    };
    const QString inside = dir.filePath(QStringLiteral("out.txt"));
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    {
        // Opening for writing creates the empty file, and the inner scope closes it before the
        // cases are built. It has to exist by then, because one case uses it as if it were a
        // folder.
        QFile plain(plainFile);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // Nothing creates out.txt, so the rows that expect None show that only the folder has to
    // exist. The path is accepted both as a file descriptor and as UTF-8 bytes under typeFSS,
    // while a plain text with the very same path is refused.
    const Case cases[] = {
        {"new file in an existing folder", AppleEvent::FileDesc(FolderItem(inside)), Problem::None},
        {"as an fss descriptor", textDesc(typeFSS, inside.toUtf8()), Problem::None},
        {"folder missing", AppleEvent::FileDesc(FolderItem(dir.filePath(QStringLiteral("no/out.txt")))),
         Problem::NoFolder},
        {"its folder is a file", AppleEvent::FileDesc(FolderItem(plainFile + QStringLiteral("/out.txt"))),
         Problem::FolderNotAFolder},
        {"relative path", textDesc(typeFileURL, "out.txt"), Problem::NotWholePath},
        {"a text is not a file", AppleEvent::TextDesc(inside), Problem::NotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("Qury"));
        event.SetDescParam(QStringLiteral("SavF"), c.desc);
        // Starts at a value that no row expects, so a read that never sets the problem fails the
        // comparison. The event without the parameter, below, starts from None for the same
        // reason.
        Problem problem = Problem::Absent;
        const FolderItem file = event.FolderItemParam(QStringLiteral("SavF"), &problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(file.IsNull(), c.problem != Problem::None);
        if (c.problem == Problem::None) {
            EXPECT_EQ(file.NativePath(), inside);
        }
    }
    AppleEvent none(QStringLiteral("Vemo"), QStringLiteral("Qury"));
    Problem problem = Problem::None;
    EXPECT_TRUE(none.FolderItemParam(QStringLiteral("SavF"), &problem).IsNull());
    EXPECT_EQ(problem, Problem::Absent);
}

// ---- byte form ----

TEST(AEWireFormat, RequestsAndAnswersRoundTrip)
{
    AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("AdDt"));
    // A list inside a list, with a character outside ASCII and a negative number, so that the
    // round trip covers nesting, text encoding and sign at once.
    AppleEventDescList pair;
    pair.AppendString(QStringLiteral("K\u00FCche"));
    pair.AppendInteger(-3);
    AppleEventDescList outer;
    outer.AppendDesc(pair.ToDesc());
    outer.AppendDouble(2.5);
    event.SetDescListParam(QStringLiteral("----"), outer);
    // A descriptor with no data at all, beside one whose data is three zero bytes. The byte form
    // must keep them apart: the first comes back without a data handle, the second with its zeros
    // neither dropped nor taken for the end of a string.
    AEDesc noData;
    AECreateDesc(FourCC("enum"), nullptr, 0, &noData);
    event.SetDescParam(QStringLiteral("None"), noData);
    event.SetDescParam(QStringLiteral("Zero"), textDesc(typeData, QByteArray(3, '\0')));

    const AppleEvent back = AEWireFormat::DecodeRequest(AEWireFormat::EncodeRequest(event));
    EXPECT_EQ(back.EventClass(), QStringLiteral("Vemo"));
    EXPECT_EQ(back.EventID(), QStringLiteral("AdDt"));
    // Compares whole records, nested items included, so a part lost anywhere in the encoding shows
    // up here.
    EXPECT_EQ(*back.EventRecord(), *event.EventRecord());
    EXPECT_FALSE(back.EventRecord()->find(FourCC("None"))->hasDataHandle);
    EXPECT_EQ(back.EventRecord()->find(FourCC("Zero"))->data, QByteArray(3, '\0'));

    AEWireFormat::Answer handled;
    handled.status = AEWireFormat::Status::Handled;
    // A reply has the same record type as the parameters of a request, so the event built above
    // serves again as a reply with nested content.
    handled.reply = *event.EventRecord();
    const AEWireFormat::Answer a = AEWireFormat::DecodeAnswer(AEWireFormat::EncodeAnswer(handled));
    EXPECT_EQ(a.status, AEWireFormat::Status::Handled);
    EXPECT_EQ(a.reply, handled.reply);

    AEWireFormat::Answer failed;
    // The status is not set here and comes back as Failed: an Answer that nobody fills in counts
    // as a failure, not as a success.
    failed.message = QStringLiteral("RequestLimitException: too many");
    const AEWireFormat::Answer f = AEWireFormat::DecodeAnswer(AEWireFormat::EncodeAnswer(failed));
    EXPECT_EQ(f.status, AEWireFormat::Status::Failed);
    EXPECT_EQ(f.message, failed.message);

    // Not handled: the status alone, as clients have always read it, or
    // with the reason after it.
    AEWireFormat::Answer notHandled;
    notHandled.status = AEWireFormat::Status::NotHandled;
    // Without a message the body is exactly five bytes: the four of the magic and the status byte
    // 1. No zero length may follow, or the bytes would differ from this form.
    EXPECT_EQ(AEWireFormat::EncodeAnswer(notHandled), QByteArray("VAEr\x01"));
    EXPECT_EQ(AEWireFormat::DecodeAnswer(QByteArray("VAEr\x01")).message, QString());
    notHandled.message = QStringLiteral("no unit is named \"K\u00fcche\"");
    const AEWireFormat::Answer n = AEWireFormat::DecodeAnswer(AEWireFormat::EncodeAnswer(notHandled));
    EXPECT_EQ(n.status, AEWireFormat::Status::NotHandled);
    EXPECT_EQ(n.message, notHandled.message);
    // A reason cut short.
    EXPECT_THROW(AEWireFormat::DecodeAnswer(QByteArray("VAEr\x01\x00\x00", 7)), AEWireFormat::FormatError);
}

TEST(AEWireFormat, DamagedOrHostileBodiesAreRefusedBeforeAllocating)
{
    AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("MRnt"));
    event.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    const QByteArray good = AEWireFormat::EncodeRequest(event);

    // Counts and lengths in the byte form are 32-bit and big-endian, whatever the byte order of
    // the machine.
    const auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    // The start of a valid request: magic, event class and event ID. What follows is the number of
    // parameters, then for each its keyword, type, kind byte and a length or item count. The cases
    // below build on this so that the decoder gets as far as the part that is wrong.
    const QByteArray head = QByteArray("VAEq") + "Vemo" + "MRnt";
    // Opens one parameter whose value is a list holding one list, and so on. The loop runs from 0
    // to kMaxNesting + 1 inclusive, which makes kMaxNesting + 2 levels.
    QByteArray deep = head + u32(1) + "----";
    for (int i = 0; i <= AEWireFormat::kMaxNesting + 1; ++i)
        deep += QByteArray("list") + char(AEWireFormat::kItems) + u32(1);

    struct Case {
        const char* name;
        QByteArray body;
    };
    // The large counts come with no bytes behind them: 0x7FFFFFFF announces 2147483647 bytes of
    // data and 1u << 30 announces 1073741824 items. A decoder that reserved memory by the
    // announced number would ask for gigabytes on the word of a body a few dozen bytes long, so
    // counts must be held against the bytes that are left.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"wrong magic", QByteArray("XXXX") + good.mid(4)},
        {"cut inside the data", good.left(good.size() - 3)},
        {"bytes after the end", good + "x"},
        {"data longer than the body", head + u32(1) + "----" + "utxt" + char(AEWireFormat::kData) + u32(0x7FFFFFFF)},
        {"a list of a billion items", head + u32(1) + "----" + "list" + char(AEWireFormat::kItems) + u32(1u << 30)},
        {"a record of a billion parameters", head + u32(1u << 30)},
        {"items on a type that is no list", head + u32(1) + "----" + "long" + char(AEWireFormat::kItems) + u32(0)},
        {"a list given as data", head + u32(1) + "----" + "list" + char(AEWireFormat::kData) + u32(0)},
        {"unknown kind", head + u32(1) + "----" + "long" + char(7)},
        {"lists nested too deep", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DecodeRequest reports damage only by throwing FormatError; there is no partly filled
        // event for a caller to look at.
        EXPECT_THROW(AEWireFormat::DecodeRequest(c.body), AEWireFormat::FormatError);
    }
    EXPECT_THROW(AEWireFormat::DecodeAnswer(QByteArray("VAEr") + char(9)), AEWireFormat::FormatError);
}

// ---- the socket server ----

namespace {

// A connection that does not wait for the server: -1 when the kernel's
// queue of connections to be taken is full.
int nonBlockingConnect(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was cleared when it was made, so the zero byte that ends the path is already
    // there. The path has to be short enough for sun_path, which a name in a temporary folder is
    // expected to be.
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // On failure the descriptor is closed here, so a caller owns one, and has to close it, only
    // when the result is not -1.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The server under test works in the event loop of the test's own thread. Blocking calls to it
// therefore have to come from another thread while this one spins the loop; if both were on one
// thread, the client would wait for an answer that the loop never gets to make. Each test has its
// own folder and socket path, and collects in trapped the type names of errors that reach the
// program's handler.
class EventServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("events"));
        // The handler is global and captures this fixture, so TearDown must take it away before
        // the fixture is destroyed.
        cThread::SetTrappedExceptionHandler(
            [this](std::exception_ptr, const std::string& type) { trapped.push_back(type); });
    }
    void TearDown() override { cThread::SetTrappedExceptionHandler(nullptr); }

    // Sends from a thread of its own, as a separate client program would,
    // while this thread runs the loop that serves the socket.
    AppleEventClient::Result send(const AppleEvent& event, int timeoutMs = 10000)
    {
        // Written by the client thread and read here only after join, so it needs no lock. The
        // flag done is atomic because the loop polls it while the client is still at work.
        AppleEventClient::Result result;
        std::atomic<bool> done{false};
        std::thread client([&] {
            result = AppleEventClient::Send(path, event, timeoutMs);
            done = true;
        });
        spinUntil([&] { return done.load(); });
        client.join();
        return result;
    }

    // Sends raw bytes and reads until the server closes the connection.
    QByteArray sendRaw(const QByteArray& bytes)
    {
        QByteArray answer;
        std::atomic<bool> done{false};
        std::thread client([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(5000)) {
                socket.write(bytes);
                socket.waitForBytesWritten(5000);
                // waitForReadyRead turns false when the server closes or stays silent for five
                // seconds. The second condition picks up bytes that arrived together with the
                // close, which would otherwise be lost.
                while (socket.waitForReadyRead(5000) || socket.bytesAvailable() > 0)
                    answer += socket.readAll();
            }
            done = true;
        });
        spinUntil([&] { return done.load(); });
        client.join();
        return answer;
    }

    // Runs short event loops of about 5 ms and looks at the condition between them. It gives up
    // after 20 seconds without reporting a failure, so a caller that depends on the condition has
    // to check it again afterwards. Conditions should be cheap and are evaluated on the test's
    // thread.
    void spinUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 20000) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // The thread takes the baton again before the test goes on. The hand-written loops in the
        // tests below end with the same call.
        Baton::Acquire();
    }

    QTemporaryDir dir;
    QString path;
    std::vector<std::string> trapped;
};

// Accepts exactly one frame: a body of 5 bytes must come as the header plus 5, no more and no
// less. A second answer or a truncated one throws, which gtest reports as a failure of the test.
AEWireFormat::Answer decodeFramed(const QByteArray& bytes)
{
    const auto length = AEWireFormat::FrameLength(bytes);
    if (!length || bytes.size() != AEWireFormat::kFrameHeaderSize + qsizetype(*length))
        throw std::runtime_error("not one whole frame");
    return AEWireFormat::DecodeAnswer(bytes.mid(AEWireFormat::kFrameHeaderSize));
}

}  // namespace

TEST_F(EventServerTest, SocketIsTheUsersAloneAndAStaleOneIsReplaced)
{
    // A socket file left by a program that is gone.
    {
        AppleEventServer gone([](AppleEvent&) { return false; });
        ASSERT_EQ(gone.Listen(path), QString());
        const QByteArray native = QFile::encodeName(path);
        // A second name for the socket file. Close may remove the first name, but the file lives
        // on under this one, and the rename then puts it back with nobody listening on it. The
        // link has to be made before Close, while the first name still exists.
        const QByteArray keep = native + ".keep";
        ASSERT_EQ(::link(native.constData(), keep.constData()), 0);
        gone.Close();
        ASSERT_EQ(::rename(keep.constData(), native.constData()), 0);
    }
    ASSERT_TRUE(QFileInfo::exists(path));

    AppleEventServer server([](AppleEvent&) { return true; });
    // Listen returns an empty string on success and the reason on failure, which is why the second
    // server's attempt below is checked for a string that is not empty.
    ASSERT_EQ(server.Listen(path), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may read or write, which on Linux also decides who may connect. The mask
    // drops the file type bits that stat puts in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second program does not take the socket from a running one.
    AppleEventServer second([](AppleEvent&) { return true; });
    EXPECT_NE(second.Listen(path), QString());
    EXPECT_TRUE(server.IsListening());
    // IsListening alone would not show whether the path still leads to the first server. A request
    // sent over the path does.
    const auto result = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs")));
    EXPECT_TRUE(result.delivered) << result.error.toStdString();

    server.Close();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(EventServerTest, AnswersCarryTheReplyTheRefusalOrTheError)
{
    QString seenClass, seenID;
    bool handlerHadBaton = false;
    // The event ID picks the outcome: a reply, an ordinary exception, a ScriptArgumentError, a
    // refusal with a reason, or for any other ID a refusal without one. The handler runs inside
    // the loop that send spins, so it can write to the plain locals above.
    AppleEventServer server([&](AppleEvent& event) -> bool {
        handlerHadBaton = Baton::IsHeld();
        seenClass = event.EventClass();
        seenID = event.EventID();
        const QString id = event.EventID();
        if (id == QLatin1String("Dtcy")) {
            // Divides by 2.0 and not 2, so the parameter 5 comes back as 2.5; the fraction shows
            // that the reply crossed the socket as a double.
            event.ReplyDouble(event.IntegerParam(QStringLiteral("kFor")) / 2.0);
            return true;
        }
        if (id == QLatin1String("Qury"))
            throw std::invalid_argument("the query cannot run");
        if (id == QLatin1String("MRpt"))
            throw ScriptArgumentError(QStringLiteral("MRpt: the number of buckets (\"Cont\") must be from -1 to 9"));
        if (id == QLatin1String("MRnt"))
            event.SetNotHandledReason(QStringLiteral("no unit is named \"Attic\""));
        return false;
    });
    ASSERT_EQ(server.Listen(path), QString());

    AppleEvent duty(QStringLiteral("Vemo"), QStringLiteral("Dtcy"));
    duty.SetIntegerParam(QStringLiteral("kFor"), 5);
    auto r = send(duty);
    ASSERT_TRUE(r.delivered) << r.error.toStdString();
    EXPECT_TRUE(handlerHadBaton);
    EXPECT_EQ(seenClass, QStringLiteral("Vemo"));
    EXPECT_EQ(seenID, QStringLiteral("Dtcy"));
    ASSERT_EQ(r.answer.status, AEWireFormat::Status::Handled);
    const AEDesc* reply = r.answer.reply.find(keyDirectObject);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(valueOf<double>(*reply), 2.5);

    r = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("Zzzz")));
    ASSERT_TRUE(r.delivered);
    // Returning false is still a delivered answer: delivered tells whether the exchange took
    // place, and status tells what the handler made of it.
    EXPECT_EQ(r.answer.status, AEWireFormat::Status::NotHandled);
    EXPECT_TRUE(r.answer.reply.params.empty());
    EXPECT_EQ(r.answer.message, QString());

    // Not handled, saying why; and refused for the script's mistake: the
    // text alone, with nothing trapped.
    r = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("MRnt")));
    ASSERT_TRUE(r.delivered);
    EXPECT_EQ(r.answer.status, AEWireFormat::Status::NotHandled);
    EXPECT_EQ(r.answer.message, QStringLiteral("no unit is named \"Attic\""));
    r = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("MRpt")));
    ASSERT_TRUE(r.delivered);
    EXPECT_EQ(r.answer.status, AEWireFormat::Status::Failed);
    // Compared for equality: a ScriptArgumentError reaches the script with no exception type in
    // front. The invalid_argument below has its type name in the message as well, so that one is
    // checked with contains.
    EXPECT_EQ(r.answer.message, QStringLiteral("MRpt: the number of buckets (\"Cont\") must be from -1 to 9"));
    // Has to stand before the "Qury" request, which adds the one entry expected further down.
    EXPECT_TRUE(trapped.empty());

    r = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("Qury")));
    ASSERT_TRUE(r.delivered);
    EXPECT_EQ(r.answer.status, AEWireFormat::Status::Failed);
    EXPECT_TRUE(r.answer.message.contains(QLatin1String("std::invalid_argument"))) << r.answer.message.toStdString();
    EXPECT_TRUE(r.answer.message.contains(QLatin1String("the query cannot run")));
    // The error went to the program's handler of trapped errors, and the
    // server serves the next script.
    ASSERT_EQ(trapped.size(), 1u);
    r = send(duty);
    EXPECT_EQ(r.answer.status, AEWireFormat::Status::Handled);
}

TEST_F(EventServerTest, OversizedAndMalformedRequestsGetAFailureAnswer)
{
    // Stays at 0 to the end: both requests are turned down before the handler is called.
    int calls = 0;
    AppleEventServer server([&](AppleEvent&) {
        ++calls;
        return true;
    });
    ASSERT_EQ(server.Listen(path), QString());

    // Only the length header is sent, announcing one byte more than is allowed, with no body after
    // it. The server must answer from the header alone; if it waited for the body, no frame would
    // come back for decodeFramed.
    QByteArray huge(4, '\0');
    qToBigEndian<quint32>(AEWireFormat::kMaxRequestBytes + 1, huge.data());
    AEWireFormat::Answer a = decodeFramed(sendRaw(huge));
    EXPECT_EQ(a.status, AEWireFormat::Status::Failed);
    EXPECT_TRUE(a.message.contains(QLatin1String("larger than"))) << a.message.toStdString();

    // The frame is right but the body is not: after magic, class and ID the parameter count reads
    // 0xFFFFFFFF, or 4294967295, with nothing behind it. This gets past the size check and fails
    // in the decoder.
    a = decodeFramed(sendRaw(AEWireFormat::Frame(QByteArray("VAEqVemoMRnt") + QByteArray(4, '\xFF'))));
    EXPECT_EQ(a.status, AEWireFormat::Status::Failed);
    EXPECT_TRUE(a.message.startsWith(QLatin1String("malformed request"))) << a.message.toStdString();
    EXPECT_EQ(calls, 0);
}

// Clients that never read their answers and clients that never send come
// and go by the hundred; a script that behaves is answered all the while,
// and the server holds no more clients than its table.
TEST_F(EventServerTest, ClientsThatNeverReadOrNeverSendDoNotLockScriptsOut)
{
    QStringList lines;
    AppleEventServer server(ScriptClientFlood::Handler());
    server.SetLog([&](const QString& line) { lines << line; });
    ASSERT_EQ(server.Listen(path), QString());

    const QByteArray stalled = ScriptClientFlood::StalledRequest();
    std::atomic<bool> stop{false}, floodDone{false}, scriptDone{false};
    // Filled in by the flood thread and read only after it has been joined.
    ScriptClientFlood::Counts counts;
    std::thread flood([&] {
        ScriptClientFlood::Run(path, 400, 3 * AppleEventServer::kMaxConnections, stalled, stop, counts);
        floodDone = true;
    });
    std::vector<AppleEventClient::Result> answers;
    std::thread script([&] {
        // Goes on while the flood lasts and, should that end quickly, until there are three
        // answers. The check for at least three below relies on this.
        while (!floodDone.load() || answers.size() < 3) {
            answers.push_back(
                AppleEventClient::Send(path, AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs")), 10000));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        scriptDone = true;
    });
    int mostClients = 0;
    qint64 mostHeld = 0;
    // The flood ends by itself; the deadline only keeps a hung server from
    // hanging the run, and is far beyond what a slow machine takes.
    QElapsedTimer clock;
    clock.start();
    while (!scriptDone.load() && clock.elapsed() < 240000) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        // Sampled between turns of the loop, on the thread the server works on, so the counts are
        // read while the server is not in the middle of changing them.
        mostClients = std::max(mostClients, server.ClientCount());
        mostHeld = std::max(mostHeld, server.HeldBytes());
    }
    // Set before the joins so that a flood still running when the deadline passes is told to end.
    // With a normal finish it changes nothing.
    stop = true;
    Baton::Acquire();
    flood.join();
    script.join();

    EXPECT_EQ(counts.stalled + counts.idle, 400);
    ASSERT_GE(answers.size(), 3u);
    for (const auto& r : answers) {
        ASSERT_TRUE(r.delivered) << r.error.toStdString();
        EXPECT_EQ(r.answer.status, AEWireFormat::Status::Handled);
    }
    EXPECT_LE(mostClients, AppleEventServer::kMaxConnections);
    EXPECT_LE(mostHeld, AppleEventServer::kMaxHeldBytes);
    // Idle clients give up their places when newcomers need them; whether
    // the flood closes them first depends on its pace (the burst below
    // shows the drop on clients that never close).
}

// A burst of connections far beyond the client table waits in the kernel's
// queue, none refused, and is taken in turn: a script that connects behind
// the burst, all of whose connections never send, is answered, and the
// server never holds more than its table.
TEST_F(EventServerTest, ABurstOfConnectionsWaitsInTheQueueAndAScriptBehindItIsAnswered)
{
    QStringList lines;
    AppleEventServer server(ScriptClientFlood::Handler());
    server.SetLog([&](const QString& line) { lines << line; });
    ASSERT_EQ(server.Listen(path), QString());

    // The loop does not run while the burst connects: nothing is taken yet.
    constexpr int kBurst = 200;
    // The connections are kept open until the script has its answer. If they were closed earlier,
    // the server could free their places without having to drop anyone.
    std::vector<int> idle;
    int refused = 0;
    for (int i = 0; i < kBurst; ++i) {
        const int fd = nonBlockingConnect(path);
        if (fd < 0)
            ++refused;
        else
            idle.push_back(fd);
    }
    // Holds only if the listen queue has room for the whole burst, so the queue length that Listen
    // asks for matters here, and so does the system's own cap on it (somaxconn on Linux).
    EXPECT_EQ(refused, 0);

    std::atomic<bool> done{false};
    int mostClients = 0;
    AppleEventClient::Result result;
    std::thread client([&] {
        // The client gives up after 60 seconds, before the 90 seconds of the loop below, so the
        // join is not left waiting on a client that still has time to run.
        result = AppleEventClient::Send(path, AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs")), 60000);
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done.load() && clock.elapsed() < 90000) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        mostClients = std::max(mostClients, server.ClientCount());
    }
    Baton::Acquire();
    client.join();
    for (int fd : idle)
        ::close(fd);
    ASSERT_TRUE(result.delivered) << result.error.toStdString();
    EXPECT_EQ(result.answer.status, AEWireFormat::Status::Handled);
    EXPECT_LE(mostClients, AppleEventServer::kMaxConnections);
    // The log text is matched word for word, with the table size written in as 32. A change of
    // that size or of the wording has to be made here as well.
    EXPECT_FALSE(lines
                     .filter(QStringLiteral(
                         "dropped a script client: the 32 script clients were all taken and it had been idle"))
                     .isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
}

// Whole requests that wait for their turn are worked on newest first: a
// script that asks behind requests whose clients never read is answered
// before their answers are made, not after all of them.
TEST_F(EventServerTest, TheNewestWholeRequestIsWorkedOnFirst)
{
    QStringList order;
    AppleEventServer server([&](AppleEvent& event) {
        order << event.EventID();
        // A reply of 65536 characters, or 131072 bytes as UTF-16, against a single integer for the
        // script.
        if (event.EventID() == QLatin1String("Big "))
            event.ReplyString(QString(64 << 10, QLatin1Char('x')));
        else
            event.ReplyInteger(7);
        return true;
    });
    ASSERT_EQ(server.Listen(path), QString());

    // Within the table and the smallest listen queue: all are in before
    // the loop runs.
    constexpr int kStalled = 20;
    const QByteArray stalled = ScriptClientFlood::StalledRequest();
    std::vector<int> fds;
    for (int i = 0; i < kStalled; ++i) {
        // The loop is not running, so the connections wait in the kernel's queue and the requests
        // in the socket buffers. With the script that makes 21, fewer than the 32 places of the
        // table, so no client has to be dropped and only the order of work is tested.
        const int fd = ScriptClientFlood::Connect(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, stalled.constData(), size_t(stalled.size()), MSG_NOSIGNAL), stalled.size());
        fds.push_back(fd);
    }
    // Connects last, which makes its request the newest.
    const int script = ScriptClientFlood::Connect(path);
    ASSERT_GE(script, 0);
    const QByteArray request =
        AEWireFormat::Frame(AEWireFormat::EncodeRequest(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs"))));
    ASSERT_EQ(::send(script, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());

    spinUntil([&] { return order.contains(QStringLiteral("GGLs")); });
    const qsizetype at = order.indexOf(QStringLiteral("GGLs"));
    // The wait above may have run out, and indexOf then gives -1, which would pass the upper bound
    // below.
    ASSERT_GE(at, 0);
    // A request or two may have been worked on before the script's came in.
    EXPECT_LE(at, 2) << order.join(QLatin1Char(',')).toStdString();
    for (int fd : fds)
        ::close(fd);
    ::close(script);
}

// A client that sent its request and closed before its turn can take no
// answer: its request is not worked on, and it holds no place.
TEST_F(EventServerTest, RequestsOfClientsThatHaveClosedAreNotWorkedOn)
{
    QStringList handled;
    AppleEventServer server([&](AppleEvent& event) {
        handled << event.EventID();
        event.ReplyInteger(7);
        return true;
    });
    ASSERT_EQ(server.Listen(path), QString());

    const QByteArray stalled = ScriptClientFlood::StalledRequest();
    // Ten clients connect, send a whole request and close before the loop has run once, so the
    // server finds the requests and the closed ends together.
    for (int i = 0; i < 10; ++i) {
        const int fd = ScriptClientFlood::Connect(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, stalled.constData(), size_t(stalled.size()), MSG_NOSIGNAL), stalled.size());
        ::close(fd);
    }
    const auto r = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs")));
    ASSERT_TRUE(r.delivered) << r.error.toStdString();
    // The whole list is compared: one stalled request worked on, before or after the script's,
    // would make it longer.
    EXPECT_EQ(handled, QStringList{QStringLiteral("GGLs")});
    spinUntil([&] { return server.ClientCount() == 0; });
    // Checked again because spinUntil ends quietly when its time is up.
    EXPECT_EQ(server.ClientCount(), 0);
}

// Reply parts that take long to make are made off the main thread, a few
// at once: the loop answers other scripts meanwhile, and each part reaches
// its script in the reply as if the handler had put it.
TEST_F(EventServerTest, LongRepliesAreMadeOffTheMainThreadAFewAtOnce)
{
    // making counts the parts being made at this moment, mostAtOnce the highest such count.
    // Several threads change them at once, hence the atomics.
    std::atomic<int> making{0}, mostAtOnce{0};
    std::atomic<bool> finish{false};
    QStringList lines;
    AppleEventServer server([&](AppleEvent& event) {
        const QString id = event.EventID();
        if (id == QLatin1String("GGLs")) {
            event.ReplyInteger(7);
            return true;
        }
        // The function runs after the handler has returned, on another thread. It therefore
        // captures id by value, since the handler's copy is gone by then; what it takes by
        // reference belongs to the test and is declared before the server.
        event.ReplyLater(keyDirectObject, typeData, [&, id] {
            int now = ++making;
            // Raises the maximum without a lock. If another thread changed it in between, the
            // exchange fails and loads the new value into most, and the condition is tested again:
            // with now at 3 and a maximum that has meanwhile become 4, the loop ends and the 4
            // stays.
            for (int most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);)
                ;
            const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            // Qt spreads a large picture's scaling over its shared pool
            // unless asked from a thread of that pool.
            const bool spreadsPictures = !QThreadPool::globalInstance()->contains(QThread::currentThread());
            // Holds the part in the making until the test allows it to end. That is what lets the
            // test see how many run at once and send a quick request in the meantime.
            while (!finish.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --making;
            // An empty result stands for a part that could not be made. The check at the end
            // expects no direct object for it and one line in the log.
            if (id == QLatin1String("None"))
                return QByteArray();
            // The thread cannot report through gtest's flow here, so the finding goes into the
            // data: a part made on the main thread, or with the baton held, starts with "main "
            // and fails the comparison with "made by " at the end.
            if (onMainThread || Baton::IsHeld())
                return "main " + id.toLatin1();
            return QByteArray(spreadsPictures ? "spread " : "made by ") + id.toLatin1();
        });
        return true;
    });
    server.SetLog([&](const QString& line) { lines << line; });
    ASSERT_EQ(server.Listen(path), QString());

    const QStringList ids = {QStringLiteral("P1  "), QStringLiteral("P2  "), QStringLiteral("P3  "),
                             QStringLiteral("P4  "), QStringLiteral("None")};
    // Sized before the threads start, so each one writes to its own element and the vector never
    // moves under them.
    std::vector<AppleEventClient::Result> results(size_t(ids.size()));
    std::vector<std::thread> clients;
    for (int i = 0; i < ids.size(); ++i)
        clients.emplace_back([&, i] {
            results[size_t(i)] = AppleEventClient::Send(path, AppleEvent(QStringLiteral("Vemo"), ids[i]), 60000);
        });
    // Five parts are in work, but only RepliesMadeAtOnce of them are running; the others wait for
    // a thread. The condition can come true only while that limit is no higher than the five
    // requests sent.
    spinUntil([&] {
        return server.RepliesInWork() == int(ids.size()) && making.load() == AppleEventServer::RepliesMadeAtOnce();
    });
    ASSERT_EQ(server.RepliesInWork(), int(ids.size()));

    // Every part is still being made, and the loop answers a script.
    const auto quick = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs")));
    ASSERT_TRUE(quick.delivered) << quick.error.toStdString();
    EXPECT_EQ(quick.answer.status, AEWireFormat::Status::Handled);
    // Still five: the quick script was answered between the others, not after one of them had
    // finished.
    EXPECT_EQ(server.RepliesInWork(), int(ids.size()));

    // Must come before the joins: the clients wait for their answers, and no answer is made until
    // this is set.
    finish = true;
    spinUntil([&] { return server.RepliesInWork() == 0 && server.ClientCount() == 0; });
    for (std::thread& t : clients)
        t.join();
    // Equality checks both sides: the limit is reached, so parts do run side by side, and it is
    // not passed when the waiting ones follow.
    EXPECT_EQ(mostAtOnce.load(), AppleEventServer::RepliesMadeAtOnce());
    for (int i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        const auto& r = results[size_t(i)];
        ASSERT_TRUE(r.delivered) << r.error.toStdString();
        EXPECT_EQ(r.answer.status, AEWireFormat::Status::Handled);
        const AEDesc* made = r.answer.reply.find(keyDirectObject);
        if (ids[i] == QLatin1String("None")) {
            // The answer as a whole still counts as handled, as checked just above; only the part
            // that came out empty is left out of the reply.
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->descriptorType, typeData);
        EXPECT_EQ(made->data, "made by " + ids[i].toLatin1());
    }
    EXPECT_EQ(lines.filter(QStringLiteral("could not be made")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
}

// Clients that stop half-way through long requests, or never read long
// answers, hold no more than the bound all together: the ones longest
// without progress make room. A script that behaves is answered all the
// while, and a handler is told how much room its reply has.
TEST_F(EventServerTest, StalledClientsHoldNoMoreThanTheBoundAllTogether)
{
    // Starts below zero so that the later check for at least 0 also shows that the handler ran for
    // the script.
    qint64 roomSeen = -1;
    QStringList lines;
    AppleEventServer server([&](AppleEvent& event) {
        if (event.EventID() == QLatin1String("Long")) {
            event.ReplyString(QString(3 << 20, QLatin1Char('x')));  // 6 MB of UTF-16
        } else {
            roomSeen = event.ReplyRoom();
            event.ReplyInteger(7);
        }
        return true;
    });
    server.SetLog([&](const QString& line) { lines << line; });
    ASSERT_EQ(server.Listen(path), QString());

    constexpr int kStalled = 8;
    const QByteArray longRequest =
        AEWireFormat::Frame(AEWireFormat::EncodeRequest(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("Long"))));
    // Half announce a request of the most bytes allowed and send 8 MB of it.
    QByteArray unfinished(4 + (8 << 20), 'r');
    qToBigEndian<quint32>(AEWireFormat::kMaxRequestBytes, unfinished.data());
    // Counts the clients that are through with sending, whether they got everything out, were
    // dropped, or never connected. Counting the failures too is what lets the main loop come to an
    // end.
    std::atomic<int> sent{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kStalled; ++i)
        clients.emplace_back([&, i] {
            const int fd = ScriptClientFlood::Connect(path);
            if (fd >= 0) {
                const QByteArray& bytes = i % 2 == 0 ? longRequest : unfinished;
                // A send blocks once the socket buffer is full and the server reads no more. The
                // limit of 60 seconds turns that into an error, which ends the sending.
                timeval limit{60, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
                for (qsizetype at = 0; at < bytes.size();) {
                    const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;  // dropped by the server
                    at += n;
                }
            }
            ++sent;
            // Keeps the connection open and idle. Closing it would release what the server holds
            // for this client, and there would be nothing left to bound.
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (fd >= 0)
                ::close(fd);
        });
    qint64 mostHeld = 0;
    QElapsedTimer clock;
    clock.start();
    while (sent.load() < kStalled && clock.elapsed() < 120000) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        mostHeld = std::max(mostHeld, server.HeldBytes());
    }
    Baton::Acquire();
    EXPECT_EQ(sent.load(), kStalled);
    // The lower bound keeps the next check from passing for lack of load: the clients must really
    // have pushed the server past half of what it may hold.
    EXPECT_GT(mostHeld, AppleEventServer::kMaxHeldBytes / 2);
    EXPECT_LE(mostHeld, AppleEventServer::kMaxHeldBytes);
    EXPECT_FALSE(lines.filter(QStringLiteral("waiting with no progress")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();

    // Sent while the stalled clients are still connected, since stop is not set until after the
    // checks.
    const auto r = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("GGLs")));
    ASSERT_TRUE(r.delivered) << r.error.toStdString();
    EXPECT_EQ(r.answer.status, AEWireFormat::Status::Handled);
    EXPECT_GE(roomSeen, 0);
    EXPECT_LE(roomSeen, AppleEventServer::kMaxHeldBytes - server.HeldBytes());
    stop = true;
    for (std::thread& t : clients)
        t.join();
}

// A long answer is handed to the socket a slice at a time as the client
// reads, not copied into it whole on the main thread; it arrives whole and
// unchanged, and what the system has not taken counts as held until it is
// read. Also when the system takes whole slices at once, so that the socket
// signals no more progress while it is being handed the next.
TEST_F(EventServerTest, ALongAnswerGoesIntoTheSocketASliceAtATime)
{
    const QString text(3 << 20, QLatin1Char('x'));  // 6 MB of UTF-16
    // Zero leaves the system's own buffer size alone. Otherwise the handler sets this size on the
    // server's sockets before it replies, so it is in force when the answer is written.
    int sendBuffer = 0;
    // The handler needs the server, which does not exist yet when the lambda is written. The
    // pointer is set right after construction, before Listen can bring in a first event.
    AppleEventServer* serving = nullptr;
    AppleEventServer server([&](AppleEvent& event) {
        if (sendBuffer > 0) {
            for (const QLocalSocket* socket : serving->findChildren<QLocalSocket*>())
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
        }
        event.ReplyString(text);
        return true;
    });
    serving = &server;
    ASSERT_EQ(server.Listen(path), QString());
    // The system may take whole slices, not the whole answer.
    for (const int buffer : {0, 1 << 20}) {
        SCOPED_TRACE(buffer);
        sendBuffer = buffer;
        const int fd = ScriptClientFlood::Connect(path);
        ASSERT_GE(fd, 0);
        const QByteArray request = AEWireFormat::Frame(
            AEWireFormat::EncodeRequest(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("Long"))));
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));

        // Not read yet: the socket holds less than two slices of it.
        spinUntil([&] { return server.HeldBytes() > 0; });
        // Only with the system's own buffer is it certain enough that most of the answer is still
        // waiting. text.size() counts characters, so 3145728 is half of the 6291456 bytes; with a
        // buffer of 1 << 20 the system may have taken much more by now.
        if (buffer == 0) {
            EXPECT_GT(server.HeldBytes(), qint64(text.size()));
        }
        // If the answer were written to the socket whole, its 6 MB would show up here as bytes
        // still to write.
        for (const QLocalSocket* socket : server.findChildren<QLocalSocket*>())
            EXPECT_LT(socket->bytesToWrite(), 2 * AppleEventServer::kWriteSliceBytes);

        QByteArray received;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            timeval limit{30, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            char chunk[65536];
            // recv gives 0 when the server has closed and a negative number on an error or after
            // 30 seconds of silence; either ends the loop. A cut answer is then caught by
            // decodeFramed, which wants the whole frame.
            for (ssize_t n; (n = ::recv(fd, chunk, sizeof(chunk), 0)) > 0;)
                received.append(chunk, n);
            done = true;
        });
        spinUntil([&] { return done.load(); });
        reader.join();
        ::close(fd);
        const AEWireFormat::Answer answer = decodeFramed(received);
        ASSERT_EQ(answer.status, AEWireFormat::Status::Handled);
        const AEDesc* reply = answer.reply.find(keyDirectObject);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->data, AppleEvent::TextDesc(text).data);
        // The next round must start without this client: what the server still held for it would
        // satisfy the wait for HeldBytes above zero too early.
        spinUntil([&] { return server.ClientCount() == 0; });
        EXPECT_EQ(server.ClientCount(), 0);
    }
}

TEST_F(EventServerTest, AnAnswerNotReadInTimeOrTooLargeEndsTheClient)
{
    QStringList lines;
    // The handler reads this through its reference, so the test sets the size of the next answer
    // by assigning to it before it sends.
    qsizetype replyChars = 0;
    AppleEventServer server([&](AppleEvent& event) {
        event.ReplyString(QString(replyChars, QLatin1Char('x')));
        return true;
    });
    server.SetLog([&](const QString& line) { lines << line; });
    ASSERT_EQ(server.Listen(path), QString());

    // An answer larger than one client may have waiting: a short refusal.
    replyChars = AppleEventServer::kMaxReplyBytes;
    auto r = send(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("Qury")));
    ASSERT_TRUE(r.delivered) << r.error.toStdString();
    EXPECT_EQ(r.answer.status, AEWireFormat::Status::Failed);
    EXPECT_TRUE(r.answer.message.contains(QLatin1String("larger than"))) << r.answer.message.toStdString();
    // Fixes the position of the line checked at the end: the refusal logs one line, so the drop
    // has to be the second.
    ASSERT_EQ(lines.size(), 1);

    // A client that reads none of a long answer is dropped after a while.
    replyChars = 4 << 20;
    const int fd = ScriptClientFlood::Connect(path);
    ASSERT_GE(fd, 0);
    const QByteArray request =
        AEWireFormat::Frame(AEWireFormat::EncodeRequest(AppleEvent(QStringLiteral("Vemo"), QStringLiteral("Qury"))));
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
    // Waits first for the client to be taken in. The count is also 0 before that, and the wait for
    // 0 on the next line would otherwise end at once.
    spinUntil([&] { return server.ClientCount() == 1; });
    // The drop comes after the 5 seconds named in the log line, well within the 20 that spinUntil
    // allows. Were that time raised above 20, this wait would run out first.
    spinUntil([&] { return server.ClientCount() == 0; });
    ::close(fd);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("dropped a script client: its answer went unread for 5 seconds")))
        << lines[1].toStdString();
}

TEST(EventServerFolder, RuntimeFolderIsPrivateToTheUser)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv gives an empty value both for a variable that is not set and for one set to nothing,
    // so this flag is needed to restore the right one of the two.
    const bool hadSaved = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray native = QFile::encodeName(dir.path());

    // The mode is set outright instead of relying on the one the folder was created with, because
    // the mode alone decides which of the two folders is chosen.
    ASSERT_EQ(::chmod(native.constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", native);
    EXPECT_EQ(AppleEventServer::RuntimeFolder(), dir.path());
    EXPECT_EQ(AppleEventServer::DefaultSocketPath(), dir.path() + QStringLiteral("/vemo-events"));

    // A runtime folder others may enter is not used: the private folder
    // under /tmp named for the user id is.
    ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    const QString fallback = QStringLiteral("/tmp/vemo-%1").arg(::getuid());
    QString why;
    EXPECT_EQ(AppleEventServer::RuntimeFolder(&why), fallback) << why.toStdString();
    struct stat st {};
    // lstat looks at the name itself and does not follow it, so a symbolic link in that place
    // would be seen with its own mode and not with that of the folder it points to.
    ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The environment belongs to the whole process, so the tests that run after this one in the
    // same program would otherwise see the changed folder.
    if (hadSaved)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}
