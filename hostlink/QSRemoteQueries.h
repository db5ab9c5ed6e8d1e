#pragma once
// Remote queries ("Vemo"/"QSQr", answered by "QSRq"): a client of the host
// asks about one unit's stored history. The request's keyed document says
// what: "type" (query, duty, runtime, count, average, min, max, info; letter
// case ignored), "tag" (echoed), "recent"/"offset" or "startDate"/"endDate"
// for a query, "hours" for a statistic. A failed request is logged and gets
// no reply. Main thread only; errors of the statistics pass to the caller.

#include <QtGlobal>

class IndexSupport;
class cTargetCommand;
class QuenstarLink;

namespace QSSupport {

// The answer goes out through `link`.
void HandleRunQueryCommand(QuenstarLink& link, cTargetCommand& command);

// The statistics take their window in minutes; a request names hours.
// Beyond what the statistics accept the result stays out of range (so the
// request is refused there) rather than wrapping around.
qint64 QueryWindowMinutes(qint64 hours);

}  // namespace QSSupport
