#include "store/AppleScriptSupport.h"

#include "core/App.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/NumberFormat.h"
#include "platform/SafeReplace.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventServer.h"
#include "store/IndexSupport.h"
#include "store/MotionReports.h"
#include "store/OSAComponent.h"
#include "store/RequestLimitException.h"
#include "store/ScriptArguments.h"
#include "store/ScriptEventCodes.h"
#include "store/ScriptEventTable.h"
#include "store/StoreLinks.h"
#include "store/UnitQueries.h"
#include "store/UnitStatistics.h"
#include "store/UnitUnreadableException.h"
#include "store/cDatabase.h"
#include "store/cVemoQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTextStream>
#include <QtEndian>

#include <cstring>

namespace AppleScriptSupport {

namespace {

using namespace OSAComponent;
using namespace ScriptEventCodes;

const QString kOrdinary = QStringLiteral("kwBl");

QString noUnitNamed(const QString& name)
{
    return QStringLiteral("no unit is named \"%1\"").arg(name);
}

// Logged as it always was, and told to the script.
bool unknownUnit(AppleEvent& event, const QString& name, const QString& why)
{
    Globals::WriteLog(QStringLiteral("unable to find a unit named \"") + name, kOrdinary);
    event.SetNotHandledReason(why);
    return false;
}

// The number an "AdDt" value stands for, by the value's own type.
double numberOf(const Variant& value, const QString& name)
{
    struct Visitor {
        const QString& name;
        double operator()(std::monostate) const { return 0; }
        double operator()(qint64 v) const { return double(v); }
        double operator()(double v) const { return v; }
        double operator()(const DateValue& v) const { return v.TotalSeconds(); }
        double operator()(bool v) const { return v ? 1 : 0; }
        double operator()(const QString& v) const { return Val(v); }
        double operator()(const std::shared_ptr<AppleEventDescList>&) const { return refuse("a list"); }
        double operator()(const FolderItem&) const { return refuse("a file"); }
        double operator()(const std::shared_ptr<AppleEventObjectSpecifier>&) const { return refuse("an object"); }
        double refuse(const char* what) const
        {
            ScriptArguments::RefuseValue(kAddData, QStringLiteral("the value given for \"") + name + QLatin1Char('"'),
                                         QStringLiteral("is ") + QLatin1String(what) +
                                             QStringLiteral(", not a number"));
        }
    };
    return std::visit(Visitor{name}, value);
}

// A reply of `n` records that the script's server has no room for now,
// while other scripts' answers wait to be read, is refused before it is
// made.
void checkReplyRoom(qint64 n, const cDatabase& unit, const AppleEvent& event)
{
    if (n * kReplyBytesPerRecord > event.ReplyRoom())
        throw RequestLimitException(QStringLiteral("%1 records of unit \"%2\" do not fit in the %3 bytes left while "
                                                   "other scripts' answers wait to be read; ask again shortly")
                                        .arg(n)
                                        .arg(unit.name)
                                        .arg(event.ReplyRoom()));
}

// Refuses a result too long for one reply before any descriptor is made:
// longer than a reply may be, or than the room left (above).
void checkReplySize(const cVemoQuery& result, const cDatabase& unit, const AppleEvent& event)
{
    const qint64 n = qint64(result.dateCache.size());
    if (n > kMaxReplyRecords)
        throw RequestLimitException(QStringLiteral("%1 records of unit \"%2\" do not fit in one reply (at most %3); "
                                                   "give a shorter range, or a file with \"SavF\"")
                                        .arg(n)
                                        .arg(unit.name)
                                        .arg(kMaxReplyRecords));
    checkReplyRoom(n, unit, event);
}

// The reply of records made in one go, as putRecordListReply makes it,
// from arrays of its own: it touches nothing shared, so the socket server
// makes it off the main thread.
AEDesc recordListDesc(const std::vector<double>& dates, const std::vector<double>& values)
{
    AEDesc reply;
    AECreateList(nullptr, 0, false, &reply);
    reply.items.reserve(qsizetype(dates.size()));
    for (size_t i = 0; i < dates.size(); ++i) {
        AEDesc pair;
        AECreateList(nullptr, 0, false, &pair);
        char count[8];
        qToLittleEndian(DateCount(dates[i]), count);
        AEDesc date;
        AECreateDesc(typeLongDateTime, count, sizeof(count), &date);
        AEDesc value;
        AECreateDesc(typeIEEE64BitFloatingPoint, &values[i], sizeof(double), &value);
        AEPutDesc(&pair, 0, &date);
        AEPutDesc(&pair, 0, &value);
        AEPutDesc(&reply, 0, &pair);
    }
    return reply;
}

// The reply of records: a list of (date, double) pairs in the result's
// order. Each descriptor goes as soon as it has been appended. A reply
// that a socket carries is made after the handler returns, off the main
// thread: a long one held the loop for most of a second.
void putRecordListReply(AppleEvent& event, const cVemoQuery& result)
{
    if (event.RepliesMadeLater()) {
        event.ReplyDescLater(
            keyDirectObject,
            [dates = result.dateCache, values = result.valueCache] { return recordListDesc(dates, values); },
            qint64(result.dateCache.size()) * kReplyBytesPerRecord);
        return;
    }
    const DescBlock reply = MakeDescList();
    for (size_t i = 0; i < result.dateCache.size(); ++i) {
        const DescBlock pair = MakeDescList();
        const DescBlock date = MakeDateDesc(result.dateCache[i]);
        const DescBlock value = MakeAEDoubleDesc(result.valueCache[i]);
        AppendDescToList(pair, date);
        AppendDescToList(pair, value);
        AppendDescToList(reply, pair);
        KillAEDesc(date);
        KillAEDesc(value);
        KillAEDesc(pair);
        YieldToNextThread();
    }
    AEPutDescIntoReply(event, reply);
    KillAEDesc(reply);
}

void writeQueryTextFile(FileLayer& files, const FolderItem& file, const cVemoQuery& result)
{
    // The lines go to a temporary file beside the file and replace it once
    // they are all on disk: a query that fails half-way leaves the previous
    // file whole.
    static const SafeReplace::TempNamePattern kTempName{QStringLiteral(".query-"), QStringLiteral("0"),
                                                        QStringLiteral(".tmp")};
    const SafeReplace::Result written =
        SafeReplace::ReplaceFile(files, file, SafeReplace::TempName(kTempName), [&](BinaryStream& out) {
            DateValue date;  // one date object serves every line
            for (size_t i = 0; i < result.dateCache.size(); ++i) {
                date.setTotalSeconds(result.dateCache[i]);
                out.WriteBytes((QueryTextLine(date, result.valueCache[i]) + QLatin1Char('\n')).toUtf8());
                YieldToNextThread();
            }
        });
    // The file is the script's choice (a folder it may not write to, a
    // full disk): told to it, with the reason.
    if (!written.ok())
        ScriptArguments::Refuse(kQuery, QStringLiteral("unable to write the query file: ") + written.Describe());
}

// Why the query's "SavF" names no file that can be written, in words for
// the script: `problem` is what the event's reading of it found
// (AppleEvent::FolderItemParam).
QString saveFileProblem(const AppleEvent& event, AppleEvent::FileProblem problem)
{
    const QString kind = ScriptArguments::Problem(kQuery, kSaveFile, event);
    if (!kind.isEmpty())
        return kind;
    AEDesc desc;
    AEGetParamDesc(event.EventRecord(), FourCharCode(kSaveFile), typeWildCard, &desc);
    const QString path = QString::fromUtf8(desc.data);
    const QString named = ScriptEventTable::Named(kQuery, kSaveFile);
    const QString folder = QFileInfo(path).absolutePath();
    switch (problem) {
    case AppleEvent::FileProblem::NotWholePath:
        return named + QStringLiteral(" must be a whole path; \"%1\" is not one").arg(path);
    case AppleEvent::FileProblem::NoFolder:
        return QStringLiteral("the folder \"%1\" of %2 does not exist").arg(folder, named);
    case AppleEvent::FileProblem::FolderNotAFolder:
        return QStringLiteral("\"%1\", the folder of %2, is not a folder").arg(folder, named);
    default:
        return named + QStringLiteral(" cannot be used: \"%1\"").arg(path);
    }
}

void storeValues(IndexSupport& catalogue, AppleEvent& event)
{
    const std::shared_ptr<AppleEventDescList> list = event.DescListParam(kDirectObject);
    if (!list || list->Count() < 2) {
        const QString name = UTF8StringParam(event, kDirectObject);
        AddDatapoint(catalogue, name, event.DoubleParam(kValue), std::nullopt);
        return;
    }
    const DescBlock raw = DescListToAEDesc(*list);
    const qint64 n = list->Count();
    for (qint64 i = 1; i <= n; i += 2) {
        const QString name = list->StringItem(i);
        // A list of odd length leaves the last name without its value: 0.
        const DescBlock item = AEGetDescByIndex(raw, i + 1);
        const Variant data = GetAEDescData(item);
        KillAEDesc(item);
        AddDatapoint(catalogue, name, numberOf(data, name), std::nullopt);
        YieldToNextThread();
    }
    KillAEDesc(raw);
}

// New names are saved together, once per event, and before the reply: a
// script told its values were stored finds their units in the catalogue
// after a crash, and a failing list keeps the units it made.
bool addData(IndexSupport& catalogue, AppleEvent& event)
{
    try {
        storeValues(catalogue, event);
    } catch (...) {
        catalogue.FlushPendingSaves();
        throw;
    }
    catalogue.FlushPendingSaves();
    return true;
}

bool motionReport(IndexSupport& catalogue, AppleEvent& event)
{
    const QString name = UTF8StringParam(event, kDirectObject);
    const std::optional<DateValue> start = GetDate(event, kStart);
    const qint64 seconds = event.IntegerParam(kResolution);
    const qint64 count = event.IntegerParam(kCount);
    QString whyNone;
    const auto counts = catalogue.DoMotionReport(name, start, seconds, count, &whyNone);
    if (!counts) {
        event.SetNotHandledReason(whyNone);
        return false;
    }
    AppleEventDescList reply;
    for (const qint64 c : *counts)
        reply.AppendInteger(c);
    event.ReplyDescList(reply);
    return true;
}

bool lastRecordDate(IndexSupport& catalogue, AppleEvent& event)
{
    const QString text = UTF8StringParam(event, kDirectObject);
    IndexSupport::UnitRef unit = catalogue.GetDatabaseByName(text);
    if (!unit)
        unit = catalogue.GetDatabaseByID(Val(text));
    if (!unit)
        return unknownUnit(event, text, QStringLiteral("no unit has the name or id \"%1\"").arg(text));
    // A date of 0 seconds means no date throughout the program: a unit
    // restored from the start-up cache without records holds one.
    if (!unit->LastRecordDate || unit->LastRecordDate->TotalSeconds() == 0)
        return true;
    SetDateReply(event, unit->LastRecordDate);
    return true;
}

bool mostRecentRecords(IndexSupport& catalogue, AppleEvent& event)
{
    const QString name = UTF8StringParam(event, kFor);
    const IndexSupport::UnitRef unit = catalogue.GetDatabaseByName(name);
    if (!unit)
        return unknownUnit(event, name, noUnitNamed(name));
    return AEMostRecent(*unit, event);
}

bool query(IndexSupport& catalogue, AppleEvent& event)
{
    const QString name = UTF8StringParam(event, kDirectObject);
    const IndexSupport::UnitRef unit = catalogue.GetDatabaseByName(name);
    if (!unit)
        return unknownUnit(event, name, noUnitNamed(name));
    return AERunQuery(*unit, event, catalogue.files());
}

// The graph model answers the graph events; a program without one (a
// store alone, in tests and tools) has no graphs to answer with.
bool withGraphs(IndexSupport& catalogue, AppleEvent& event, bool (StoreLinks::GraphRegistry::*answer)(AppleEvent&))
{
    StoreLinks::GraphRegistry* graphs = catalogue.graphRegistry();
    if (!graphs) {
        event.SetNotHandledReason(QStringLiteral("no graphs are loaded"));
        return false;
    }
    return (graphs->*answer)(event);
}

// The picture's sides were checked against kMaxPictureSide with the other
// parameters (ScriptArguments).
bool graphPicture(IndexSupport& catalogue, AppleEvent& event)
{
    return withGraphs(catalogue, event, &StoreLinks::GraphRegistry::GetGraphAE);
}

bool graphList(IndexSupport& catalogue, AppleEvent& event)
{
    return withGraphs(catalogue, event, &StoreLinks::GraphRegistry::GetGraphListAE);
}

bool dutyCycle(IndexSupport& catalogue, AppleEvent& event)
{
    const QString name = UTF8StringParam(event, kDirectObject);
    const IndexSupport::UnitRef unit = catalogue.GetDatabaseByName(name);
    if (!unit) {
        // Not logged: it never was.
        event.SetNotHandledReason(noUnitNamed(name));
        return false;
    }
    // A window needs a record in force at its start.
    if (unit->wholeRecordBytes() == 0)
        ScriptArguments::Refuse(kDutyCycle, QStringLiteral("unit \"%1\" has no records").arg(unit->name));
    const qint64 minutes = event.IntegerParam(kFor);
    event.ReplyDouble(UnitStatistics::DutyCycle(*unit, minutes));
    return true;
}

// The suite's events by id.
struct SuiteEvent {
    QLatin1StringView id;
    bool (*handle)(IndexSupport& catalogue, AppleEvent& event);
};

constexpr SuiteEvent kSuiteEvents[] = {
    {kAddData, addData},
    {kMotionReport, motionReport},
    {kLastRecordDate, lastRecordDate},
    {kMostRecent, mostRecentRecords},
    {kQuery, query},
    {kGraphPicture, graphPicture},
    {kGraphList, graphList},
    {kDutyCycle, dutyCycle},
};

}  // namespace

bool HandleDatabaseSuiteEvent(IndexSupport& catalogue, const QString& eventClass, const QString& eventID,
                              AppleEvent& event)
{
    Q_UNUSED(eventClass);
    for (const SuiteEvent& entry : kSuiteEvents) {
        if (eventID.compare(entry.id, Qt::CaseInsensitive) != 0)
            continue;
        ScriptArguments::Check(entry.id, event);
        try {
            return entry.handle(catalogue, event);
        } catch (const RequestLimitException& e) {
            // Raised before anything is made or read: the request asks more
            // than is answered, which is the script's to change.
            ScriptArguments::Refuse(entry.id, QString::fromStdString(e.what()));
        } catch (const UnitUnreadableException& e) {
            // The store has logged why, with what it could not read.
            ScriptArguments::Refuse(entry.id, QStringLiteral("the records of unit \"%1\" cannot be read now; "
                                                             "Vemo's log says why")
                                                  .arg(e.UnitName()));
        }
    }
    // Named from the table the client's help lists.
    event.SetNotHandledReason(
        QStringLiteral("Vemo has no event \"%1\"; its events are %2").arg(eventID, ScriptEventTable::EventIds()));
    return false;
}

bool AEMostRecent(cDatabase& unit, AppleEvent& event)
{
    const qint64 count = event.IntegerParam(kDirectObject);
    // The unit's record count bounds the reply before anything is read.
    checkReplyRoom(std::min<qint64>(std::max<qint64>(count, 0), unit.RecordCount), unit, event);
    const cVemoQuery result = UnitQueries::mostRecent(unit, count, 0);
    checkReplySize(result, unit, event);
    putRecordListReply(event, result);
    return true;
}

bool AERunQuery(cDatabase& unit, AppleEvent& event, FileLayer& files)
{
    const std::optional<DateValue> start = GetAeDate(event, kStart);
    const std::optional<DateValue> end = GetAeDate(event, kEnd);
    if (!start || !end) {
        Globals::WriteLog(QStringLiteral("both starting and ending dates are required for running a query"), kOrdinary);
        QString why = ScriptArguments::Problem(kQuery, !start ? kStart : kEnd, event);
        if (why.isEmpty())
            why = ScriptEventTable::Named(kQuery, !start ? kStart : kEnd) + QStringLiteral(" cannot be read");
        event.SetNotHandledReason(why + QStringLiteral("; a query needs both dates"));
        return false;
    }
    // The file is looked at before the records are read: a request that
    // cannot be answered costs no reading.
    const bool toFile = AEHasParameter(event, kSaveFile);
    AppleEvent::FileProblem fileProblem = AppleEvent::FileProblem::None;
    const FolderItem file = toFile ? event.FolderItemParam(kSaveFile, &fileProblem) : FolderItem();
    if (toFile && file.IsNull()) {
        Globals::WriteLog(QStringLiteral("unable to create a file reference based on the passed info"), kOrdinary);
        event.SetNotHandledReason(saveFileProblem(event, fileProblem));
        return false;
    }
    const cVemoQuery result = UnitQueries::runQuery(unit, start, end);
    if (!toFile) {
        checkReplySize(result, unit, event);
        putRecordListReply(event, result);
        return true;
    }
    writeQueryTextFile(files, file, result);
    // Scripts read the last line index here, not the number of lines: -1
    // for an empty result.
    event.ReplyInteger(qint64(result.dateCache.size()) - 1);
    return true;
}

std::optional<DateValue> GetDate(const AppleEvent& event, const QString& keyword)
{
    return GetAeDate(event, keyword);
}

void SetDateReply(AppleEvent& event, const std::optional<DateValue>& date)
{
    AEPutDateIntoReply(event, date);
}

void AddDatapoint(IndexSupport& catalogue, const QString& name, double value, const std::optional<DateValue>& date)
{
    IndexSupport::UnitRef unit = catalogue.GetDatabaseByName(name);
    if (!unit) {
        Globals::WriteLog(QStringLiteral("creating new entry for ") + name, kOrdinary);
        try {
            unit = catalogue.MakeNewDatabaseWithName(name, 0);
            catalogue.KeepNameOnDisk(unit);
        } catch (const UnitNotMadeException&) {
            // As when the append fails: the catalogue has told it (once per
            // kind, then counted), the value is lost and the script's other
            // values go on.
            return;
        }
    }
    const double seconds = date ? date->TotalSeconds() : DateValue::Now().TotalSeconds();
    // Dated by this machine's clock (or the script's word), not the host's:
    // the reap must not take it for the host's now.
    catalogue.ScriptValueFor(*unit);
    unit->AppendDatapoint(seconds, value, false);
}

QString QueryTextLine(const DateValue& date, double value)
{
    // A point decimal whatever the region, so the comma stays the one
    // field separator; and never a bare point: "5" rather than "5.", "0"
    // and "0.5" rather than "." and ".5", which readers of the file choke on.
    QString number = Format(value, QStringLiteral("#.##########"), QLocale::c());
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    if (number.startsWith(QLatin1String("-.")))
        number.insert(1, QLatin1Char('0'));
    else if (number.startsWith(QLatin1Char('.')))
        number.prepend(QLatin1Char('0'));
    if (number.isEmpty() || number == QLatin1String("-"))
        number = QStringLiteral("0");
    return date.ShortDate() + QLatin1Char(' ') + date.LongTime() + QLatin1Char(',') + number;
}

namespace {
class ScriptsPart : public AppScripts {
public:
    explicit ScriptsPart(IndexSupport& catalogue) : mCatalogue(catalogue) {}
    bool handleDatabaseSuiteEvent(const QString& eventClass, const QString& eventID, AppleEvent& event) override
    {
        return HandleDatabaseSuiteEvent(mCatalogue, eventClass, eventID, event);
    }

private:
    IndexSupport& mCatalogue;
};
}  // namespace

std::unique_ptr<AppScripts> Install(IndexSupport& catalogue)
{
    return std::make_unique<ScriptsPart>(catalogue);
}

std::unique_ptr<AppleEventServer> StartScriptAccess(App& app, const QString& socketPath)
{
    QString why;
    const QString path = socketPath.isEmpty() ? AppleEventServer::DefaultSocketPath(&why) : socketPath;
    auto server = std::make_unique<AppleEventServer>(
        [&app](AppleEvent& event) { return app.Event_HandleAppleEvent(event, event.EventClass(), event.EventID()); });
    server->SetLog([](const QString& line) { Globals::WriteLog(line, kOrdinary); });
    if (!path.isEmpty())
        why = server->Listen(path);
    if (!why.isEmpty()) {
        Globals::WriteLog(QStringLiteral("scripts cannot reach Vemo: ") + why, kOrdinary);
        return nullptr;
    }
    return server;
}

}  // namespace AppleScriptSupport
