#pragma once
// How one unit tells the values it refuses for one reason (a date too far
// ahead, a date before its last record). A host whose clock went wrong, or
// a clock put back, makes every unit refuse value after value, for an hour
// or a day; a line for each would flood the host's log, and no line at all
// leaves the user wondering why nothing is stored. So the first refusal is
// told in full (the unit, the dates, why) and the refusals after it are
// counted: one line a minute at most, the wait doubling after each count
// line up to an hour, so that a unit refusing a value a minute for an hour
// makes a handful of lines and not sixty. Values stored in between start
// the telling anew only once a minute has passed since the last line: a
// host that mixes such values into good ones makes no line per value, and
// an episode days later is told in full again.

#include <QString>
#include <QtGlobal>
#include <utility>

class RefusalReport {
public:
    // The shortest and the longest wait between two lines.
    static constexpr qint64 kCountEveryMs = 60'000;
    static constexpr qint64 kCountAtLeastEveryMs = 3'600'000;

    // `reason` ends each count line: "AddDatapoint (<unit>): 3 more values
    // refused since the last line (4 in all), <reason>".
    explicit RefusalReport(QString reason) : mReason(std::move(reason)) {}

    // Unit `unitName` refused a value at `nowMs` of a monotonic clock;
    // `line` tells it in full. The line to log, or an empty text when the
    // refusal is only counted.
    QString Refused(const QString& unitName, const QString& line, qint64 nowMs);
    // A value of the unit was stored.
    void Stored() { mStoredSince = true; }

private:
    QString mReason;
    qint64 mRefusals = 0;   // all of them
    qint64 mUncounted = 0;  // since the last line
    qint64 mLineMs = 0;     // when the last line was given
    qint64 mWaitMs = kCountEveryMs;  // before the next count line
    bool mStoredSince = false;  // a value was stored since the last refusal
};
