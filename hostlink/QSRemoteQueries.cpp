/*
 * Answers one request about a unit's stored history by preparing a reply packet from the request
 * and filling it according to the kind of question. A result travels as the packet's data, while
 * the echoed fields, the time of an extreme and the info answer go into its keyed document. The
 * reply leaves through the link's QSSendCommand as the last step, so each early return ends the
 * request unanswered.
 */
#include "hostlink/QSRemoteQueries.h"

#include "core/Log.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/cTargetCommand.h"
#include "store/IndexSupport.h"
#include "store/UnitHostCommands.h"
#include "store/UnitQueries.h"
#include "store/UnitStatistics.h"

namespace QSSupport {

namespace {

void log(const QString& line)
{
    Globals::WriteLog(line, Globals::kOrdinary);
}

bool is(const QString& type, const char* kind)
{
    return type.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Multiplies only after the range check, so the product cannot overflow: 24 hours give 1440
// minutes, while a huge count gives one minute past the limit. The division rounds down, and the
// first whole hour above limitHours already exceeds the limit in minutes.
qint64 QueryWindowMinutes(qint64 hours)
{
    constexpr qint64 limitHours = UnitStatistics::kMaxWindowMinutes / 60;
    if (hours > limitHours)
        return UnitStatistics::kMaxWindowMinutes + 1;
    if (hours < -limitHours)
        return -UnitStatistics::kMaxWindowMinutes - 1;
    return hours * 60;
}

void HandleRunQueryCommand(QuenstarLink& link, cTargetCommand& command)
{
    const IndexSupport::UnitRef unit = link.catalogue.GetDatabaseByID(command.TargetClassID);
    if (!unit) {
        log(QStringLiteral("unit requested in run query command cannot be found"));
        return;
    }
    if (!command.keyedData) {
        log(QStringLiteral("there is no keyed data in the query request so it cannot be run"));
        return;
    }
    const CXML& request = *command.keyedData;

    auto reply = command.MakeResponseCommand();
    reply->Command = HostCommandCodes::kQueryReply;
    reply->keyedData = std::make_shared<CXML>();
    CXML& answer = *reply->keyedData;
    const QString type = request.GetStringValue(QStringLiteral("type"), QStringLiteral("query"));
    answer.SetDoubleValue(QStringLiteral("tag"), request.GetDoubleValue(QStringLiteral("tag"), 0));
    // Echoed as the host spelled it, or as "query" when the request named no type.
    answer.SetStringValue(QStringLiteral("type"), type);

    // Evaluated only in the statistic branches; a request without "hours" asks for 24, hence 1440
    // minutes.
    const auto window = [&request] { return QueryWindowMinutes(request.GetIntegerValue(QStringLiteral("hours"), 24)); };

    if (is(type, "query")) {
        cVemoQuery result;
        // The presence of "recent" decides, even with a value of 0, and any dates in the request
        // are then ignored.
        if (request.ObjectExists(QStringLiteral("recent"))) {
            const qint64 offset = request.GetIntegerValue(QStringLiteral("offset"), 0);
            const qint64 recent = request.GetIntegerValue(QStringLiteral("recent"), 0);
            result = UnitQueries::mostRecent(*unit, recent, offset);
        } else {
            const std::optional<DateValue> start = request.getDate(QStringLiteral("startDate"));
            const std::optional<DateValue> end = request.getDate(QStringLiteral("endDate"));
            if (!start || !end) {
                log(QStringLiteral("a valid start and end date were not included in the query request"));
                return;
            }
            result = UnitQueries::runQuery(*unit, start, end);
        }
        reply->SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(result.saveToMemoryBlock()));
    } else if (is(type, "duty")) {
        reply->SetDataFromDouble(UnitStatistics::DutyCycle(*unit, window()));
    } else if (is(type, "runtime")) {
        reply->SetDataFromInteger(UnitStatistics::Runtime(*unit, window()));
    } else if (is(type, "count")) {
        reply->SetDataFromDouble(double(UnitStatistics::hitCount(*unit, window())));
    } else if (is(type, "average")) {
        reply->SetDataFromDouble(UnitStatistics::Average(*unit, window()));
    } else if (is(type, "min")) {
        reply->SetDataFromDouble(UnitStatistics::minValue(*unit, window()));
        // Read from the unit after minValue has returned; keep this order, as the call itself
        // yields only the value.
        answer.SetDoubleValue(QStringLiteral("when"), unit->minMaxTimestamp);
    } else if (is(type, "max")) {
        reply->SetDataFromDouble(UnitStatistics::maxValue(*unit, window()));
        answer.SetDoubleValue(QStringLiteral("when"), unit->minMaxTimestamp);
    } else if (is(type, "info")) {
        // Passes the reply's own keyed document, so "tag" and "type" are already in it.
        UnitHostCommands::sendInfo(*unit, reply->keyedData);
    } else {
        log("unknown query type specified (" + type + ")");
        return;
    }
    link.QSSendCommand(*reply);
}

}  // namespace QSSupport
