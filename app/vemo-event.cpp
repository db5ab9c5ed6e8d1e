// vemo-event: sends one Apple event of the class "Vemo" to the running
// program through its local socket and prints the reply.
//
//   vemo-event [--socket PATH] [--timeout SECONDS] [--out FILE] EVENT-ID [KEY[:TYPE]=VALUE ...]
//
// KEY is a four-character parameter keyword ("----" is the direct object;
// shorter keys are padded with spaces). TYPE is one of
//   text    a text (the default)
//   int     a whole number
//   double  a number
//   date    local time "YYYY-MM-DD[ HH:MM[:SS]]" (a "T" may stand for the
//           space), "now", or "@SECONDS" since 1904-01-01 00:00
//   file    a path; a relative path is taken from the current folder
//   bool    true or false
//   list    a JSON array: strings, numbers, booleans and arrays
// A parameter that its event takes as a date or a file is one unless a type
// is given; any other is a text. Numbers given as text are read as numbers
// where the event expects one.
//
// --help lists every event with its parameters, their kinds, which are
// needed and the values answered; --help EVENT-ID the one event. Both come
// from the table the program checks requests with (store/ScriptEventTable.h).
//
// Output: the reply's direct object; a list prints one item per line, an
// item that is itself a list on one line with ", " between its items; dates
// print as "YYYY-MM-DD HH:MM:SS" local time. Raw data (a graph picture)
// prints its size, or with --out goes byte for byte into FILE.
//
// Exit status: 0 handled, 1 not handled, 2 the event failed in Vemo,
// 3 Vemo could not be reached, 64 a usage error.

#include "platform/DateValue.h"
#include "platform/FileLayer.h"
#include "platform/FolderItem.h"
#include "platform/NumberFormat.h"
#include "platform/SafeReplace.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventClient.h"
#include "platform/appleevents/AppleEventServer.h"
#include "store/ScriptEventCodes.h"
#include "store/ScriptEventTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kExitHandled = 0;
constexpr int kExitNotHandled = 1;
constexpr int kExitFailed = 2;
constexpr int kExitUnreachable = 3;
constexpr int kExitUsage = 64;

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

void printLine(FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fputc('\n', to);
}

QString usage()
{
    return QStringLiteral(
               "usage: vemo-event [--socket PATH] [--timeout SECONDS] [--out FILE] EVENT-ID [KEY[:TYPE]=VALUE ...]\n"
               "       vemo-event --help [EVENT-ID]\n"
               "  EVENT-ID: ") +
           ScriptEventTable::EventIds() +
           QStringLiteral("\n"
                          "  TYPE:     text (default), int, double, date, file, bool, list (a JSON array)\n"
                          "  dates:    \"YYYY-MM-DD[ HH:MM[:SS]]\" local time, \"now\" or \"@SECONDS\" since 1904\n"
                          "examples:\n"
                          "  vemo-event AdDt ----=Kitchen Valu=21.5\n"
                          "  vemo-event AdDt '----:list=[\"Kitchen\", 21.5, \"Porch\", 1]'\n"
                          "  vemo-event Qury ----=Kitchen Strt='2024-05-01' EndD='2024-05-02' SavF=kitchen.txt\n"
                          "  vemo-event --out kitchen.png GGDa ----=Kitchen MWdt=600\n");
}

// One event's entry of the help: what it asks and answers, then a line per
// parameter: keyword, TYPE, needed or optional, what it is, its values.
QString eventHelp(const ScriptEventTable::Event& event)
{
    QString text = event.id + QStringLiteral(": ") + QLatin1String(event.asks) + QStringLiteral("\n  answers: ") +
                   QLatin1String(event.answers) + QLatin1Char('\n');
    if (event.params.size() == 0)
        text += QStringLiteral("  no parameters\n");
    for (const ScriptEventTable::Param& p : event.params) {
        QString line = QStringLiteral("  %1  %2 %3 %4")
                           .arg(p.keyword)
                           .arg(QLatin1String(ScriptEventTable::TypeName(p.kind)), -9)
                           .arg(p.needed ? QStringLiteral("needed  ") : QStringLiteral("optional"))
                           .arg(QLatin1String(p.what));
        if (p.bounded())
            line += QStringLiteral(", ") + ScriptEventTable::RangeText(p);
        if (p.note)
            line += QStringLiteral("; ") + QLatin1String(p.note);
        text += line + QLatin1Char('\n');
    }
    return text;
}

// --help, with the event it names or every event.
QString help(const QString& eventID)
{
    if (!eventID.isEmpty()) {
        const ScriptEventTable::Event* event = ScriptEventTable::Find(eventID);
        if (!event)
            throw UsageError(
                QStringLiteral("no event \"%1\"; the events are %2").arg(eventID, ScriptEventTable::EventIds()));
        return eventHelp(*event);
    }
    QString text = usage() + QStringLiteral("events (KEY TYPE, needed or optional, what it is):\n");
    for (const ScriptEventTable::Event& event : ScriptEventTable::kEvents)
        text += eventHelp(event);
    return text;
}

AEDesc dateDesc(const QString& text)
{
    double seconds = 0;
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("now"), Qt::CaseInsensitive) == 0) {
        seconds = DateValue::Now().TotalSeconds();
    } else if (t.startsWith(QLatin1Char('@'))) {
        bool ok = false;
        seconds = t.mid(1).toDouble(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("not a number of seconds: ") + text);
    } else {
        static const QRegularExpression form(
            QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
        const QRegularExpressionMatch m = form.match(t);
        if (!m.hasMatch())
            throw UsageError(QStringLiteral("not a date (YYYY-MM-DD[ HH:MM[:SS]]): ") + text);
        const auto field = [&](int i) { return m.captured(i).isEmpty() ? 0 : m.captured(i).toInt(); };
        if (!QDate::isValid(field(1), field(2), field(3)) || field(4) > 23 || field(5) > 59 || field(6) > 59)
            throw UsageError(QStringLiteral("no such date: ") + text);
        seconds = DateValue::SecondsFromFields(field(1), field(2), field(3), field(4), field(5), field(6));
    }
    const qint64 count = qint64(std::trunc(seconds));
    char bytes[8];
    qToLittleEndian(count, bytes);
    AEDesc d;
    AECreateDesc(typeLongDateTime, bytes, 8, &d);
    return d;
}

AEDesc boolDesc(bool value)
{
    const quint8 byte = value ? 1 : 0;
    AEDesc d;
    AECreateDesc(typeBoolean, &byte, 1, &d);
    return d;
}

AEDesc jsonDesc(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return AppleEvent::TextDesc(value.toString());
    case QJsonValue::Double: {
        const double v = value.toDouble();
        if (std::trunc(v) == v && std::fabs(v) < 9.0e15)
            return AppleEvent::IntegerDesc(qint64(v));
        return AppleEvent::DoubleDesc(v);
    }
    case QJsonValue::Bool:
        return boolDesc(value.toBool());
    case QJsonValue::Array: {
        AppleEventDescList list;
        for (const QJsonValue item : value.toArray())
            list.AppendDesc(jsonDesc(item));
        return list.ToDesc();
    }
    default:
        throw UsageError(QStringLiteral("a list item must be a string, a number, a boolean or a list"));
    }
}

// The value, blanks around it aside, as the number `read` makes of the whole
// text; a usage error starting with `refusal` when it is not one.
template <typename Read>
auto numberArgument(const QString& value, const char* refusal, Read read)
{
    bool ok = false;
    const auto number = read(value.trimmed(), &ok);
    if (!ok)
        throw UsageError(QLatin1String(refusal) + value);
    return number;
}

// The type of a parameter given without one: a date or a file where its
// event takes one, else a text (which the program reads as a number where
// the event takes a number, and refuses by name when it is none).
QString defaultType(const QString& eventID, const QString& key)
{
    const ScriptEventTable::Event* event = ScriptEventTable::Find(eventID);
    const ScriptEventTable::Param* p = event ? ScriptEventTable::FindParam(*event, key) : nullptr;
    if (p && p->kind == ScriptEventTable::Kind::Date)
        return QStringLiteral("date");
    if (p && p->kind == ScriptEventTable::Kind::File)
        return QStringLiteral("file");
    return QStringLiteral("text");
}

AEDesc parameterDesc(const QString& eventID, const QString& key, QString type, const QString& value)
{
    if (type.isEmpty())
        type = defaultType(eventID, key);
    type = type.toLower();
    if (type == QLatin1String("text"))
        return AppleEvent::TextDesc(value);
    if (type == QLatin1String("int")) {
        const auto wholeNumber = [](const QString& text, bool* ok) { return text.toLongLong(ok); };
        return AppleEvent::IntegerDesc(numberArgument(value, "not a whole number: ", wholeNumber));
    }
    if (type == QLatin1String("double")) {
        const auto number = [](const QString& text, bool* ok) { return text.toDouble(ok); };
        return AppleEvent::DoubleDesc(numberArgument(value, "not a number: ", number));
    }
    if (type == QLatin1String("date"))
        return dateDesc(value);
    if (type == QLatin1String("file"))
        return AppleEvent::FileDesc(FolderItem(QDir::current().absoluteFilePath(value)));
    if (type == QLatin1String("bool")) {
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return boolDesc(true);
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return boolDesc(false);
        throw UsageError(QStringLiteral("not true or false: ") + value);
    }
    if (type == QLatin1String("list")) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            throw UsageError(QStringLiteral("not a JSON array: ") + value);
        return jsonDesc(doc.array());
    }
    throw UsageError(QStringLiteral("unknown type \"%1\"").arg(type));
}

QString inlineText(const AEDesc& d, int depth);

QString listText(const AEDesc& d, int depth)
{
    QStringList parts;
    for (const AEDesc& item : d.items)
        parts << inlineText(item, depth + 1);
    const QString joined = parts.join(QStringLiteral(", "));
    return depth > 1 ? QLatin1Char('[') + joined + QLatin1Char(']') : joined;
}

// A descriptor shown by its type and size, for data that has no text form.
QString rawText(const AEDesc& d)
{
    return QStringLiteral("\u00AB%1\u00BB %2 bytes").arg(FourCharText(d.descriptorType)).arg(d.data.size());
}

// A fixed-width value printed by `print`; data too short for it as raw.
template <typename T, typename Print>
QString fixedText(const AEDesc& d, Print print)
{
    if (auto v = HostValueOf<T>(d))
        return print(*v);
    return rawText(d);
}

QString inlineText(const AEDesc& d, int depth)
{
    const auto number = [](auto v) { return QString::number(v); };
    switch (d.descriptorType) {
    case typeAEList:
        return listText(d, depth);
    case typeLongDateTime:
        return fixedText<qint64>(d, [](qint64 v) { return DateValue(double(qFromLittleEndian(v))).SQLDateTime(); });
    case typeIEEE64BitFloatingPoint:
        return fixedText<double>(d, [](double v) { return Str(v); });
    case typeSInt16:
        return fixedText<qint16>(d, number);
    case typeSInt32:
        return fixedText<qint32>(d, number);
    case typeSInt64:
        return fixedText<qint64>(d, number);
    case typeBoolean:
        return fixedText<quint8>(d, [](quint8 v) { return v ? QStringLiteral("true") : QStringLiteral("false"); });
    case typeTrue:
        return QStringLiteral("true");
    case typeFalse:
        return QStringLiteral("false");
    case typeUnicodeText:
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.data.constData()), d.data.size() / 2);
    case typeUTF8Text:
    case typeChar:
    case typeFileURL:
        return QString::fromUtf8(d.data);
    default:
        return rawText(d);
    }
}

int run(const QStringList& args)
{
    QString socketPath;
    QString outPath;
    int timeoutMs = 120000;
    int at = 1;
    for (; at < args.size() && args[at].startsWith(QLatin1String("--")); ++at) {
        const QString& opt = args[at];
        if (opt == QLatin1String("--help")) {
            const QString eventID = at + 1 < args.size() ? args[at + 1] : QString();
            if (at + 2 < args.size())
                throw UsageError(QStringLiteral("--help takes one event id at most"));
            const QByteArray text = help(eventID).toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            return kExitHandled;
        }
        if (at + 1 >= args.size())
            throw UsageError(opt + QStringLiteral(" needs a value"));
        const QString& value = args[++at];
        if (opt == QLatin1String("--socket")) {
            socketPath = value;
        } else if (opt == QLatin1String("--out")) {
            outPath = value;
        } else if (opt == QLatin1String("--timeout")) {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            if (!ok || seconds <= 0 || seconds > 86400)
                throw UsageError(QStringLiteral("--timeout takes seconds from 0 to 86400"));
            timeoutMs = int(seconds * 1000);
        } else {
            throw UsageError(QStringLiteral("unknown option ") + opt);
        }
    }
    if (at >= args.size())
        throw UsageError(QStringLiteral("no event id"));
    const QString& eventID = args[at++];
    if (eventID.isEmpty() || eventID.size() > 4)
        throw UsageError(QStringLiteral("an event id has four characters: ") + eventID);

    AppleEvent event(ScriptEventCodes::kSuiteClass, eventID);
    for (; at < args.size(); ++at) {
        const QString& arg = args[at];
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw UsageError(QStringLiteral("a parameter is KEY[:TYPE]=VALUE: ") + arg);
        const QString head = arg.left(eq);
        const qsizetype colon = head.indexOf(QLatin1Char(':'));
        const QString key = colon < 0 ? head : head.left(colon);
        const QString type = colon < 0 ? QString() : head.mid(colon + 1);
        if (key.isEmpty() || key.size() > 4)
            throw UsageError(QStringLiteral("a keyword has one to four characters: ") + key);
        event.SetDescParam(key, parameterDesc(eventID, key, type, arg.mid(eq + 1)));
    }

    if (socketPath.isEmpty()) {
        QString why;
        socketPath = AppleEventServer::DefaultSocketPath(&why);
        if (socketPath.isEmpty()) {
            printLine(stderr, QStringLiteral("vemo-event: no runtime folder: ") + why);
            return kExitUnreachable;
        }
    }
    if (!QFileInfo::exists(socketPath)) {
        printLine(stderr, QStringLiteral("vemo-event: Vemo is not running (no socket at %1)").arg(socketPath));
        return kExitUnreachable;
    }
    const AppleEventClient::Result result = AppleEventClient::Send(socketPath, event, timeoutMs);
    if (!result.delivered) {
        printLine(stderr, QStringLiteral("vemo-event: ") + result.error);
        return kExitUnreachable;
    }
    switch (result.answer.status) {
    case AEWireFormat::Status::NotHandled:
        printLine(stderr,
                  QStringLiteral("vemo-event: Vemo did not handle the event ") + eventID +
                      (result.answer.message.isEmpty() ? QString() : QStringLiteral(": ") + result.answer.message));
        return kExitNotHandled;
    case AEWireFormat::Status::Failed:
        printLine(stderr, QStringLiteral("vemo-event: the event failed in Vemo: ") + result.answer.message);
        return kExitFailed;
    case AEWireFormat::Status::Handled:
        break;
    }
    const AEDesc* reply = result.answer.reply.find(keyDirectObject);
    if (!outPath.isEmpty()) {
        if (!reply || reply->isList()) {
            printLine(stderr, QStringLiteral("vemo-event: the reply holds no data for --out"));
            return kExitFailed;
        }
        // An existing file stays whole until the new bytes are on disk.
        const SafeReplace::TempNamePattern tempName{QStringLiteral(".vemo-event-"), QStringLiteral("0"),
                                                    QStringLiteral(".tmp")};
        SystemFileLayer files;  // the tool writes nothing else
        const SafeReplace::Result written = SafeReplace::ReplaceFile(
            files, FolderItem(QDir::current().absoluteFilePath(outPath)), SafeReplace::TempName(tempName), reply->data);
        if (!written.ok()) {
            printLine(stderr, QStringLiteral("vemo-event: ") + written.Describe());
            return kExitFailed;
        }
        return kExitHandled;
    }
    if (!reply)
        return kExitHandled;
    if (reply->isList()) {
        for (const AEDesc& item : reply->items)
            printLine(stdout, inlineText(item, 1));
    } else {
        printLine(stdout, inlineText(*reply, 0));
    }
    return kExitHandled;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vemo-event: %s\n%s", e.what(), usage().toUtf8().constData());
        return kExitUsage;
    }
}
