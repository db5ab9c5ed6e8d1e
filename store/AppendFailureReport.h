#pragma once
// How a home reports appends that fail. On a full or read-only disk every
// value the host sends, of every unit, fails the same way; a line (and a
// stack) for each would flood the host's log with tens of thousands of
// lines a second and hold the link while they go out, and a line for each
// unit's first would still make thousands. So the first failure of each
// kind, whichever unit, gets one line naming that unit, the failures after
// it are counted in one line at most every kCountEveryMs while they last,
// and the first append that goes through again says so, with the number of
// appends that failed before it. Those two lines say how many units failed
// and name the first few (UnitsMet), as the refusals' count lines do: the
// unit whose failure fell at the minute, named alone, read as if it had
// failed thousands of times.
//
// The catalogue tells the units it cannot make (their files cannot be
// created) the same way, with texts of its own. Values a unit refuses are
// no failures: store/RepeatReport.h tells those.

#include "store/UnitsMet.h"

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <utility>

class AppendFailureReport {
public:
    static constexpr qint64 kCountEveryMs = 60'000;

    // What the lines call the operation and its failures; the defaults are
    // an append's.
    struct Texts {
        // Names the operation: "<operation> (<unit>)".
        QString operation = QStringLiteral("AddDatapoint");
        // Ends the first line of a kind, as the value came out of it.
        QString valueStored = QStringLiteral("the value was stored");
        QString valueLost = QStringLiteral("the value is lost");
        // Ends the first line of a run of failures.
        QString countedFrom = QStringLiteral("further failed appends are counted, one line a minute at most");
        // "<n> more <failed> since the last line".
        QString failed = QStringLiteral("appends failed");
        // "(<n> since <lastWentThrough>)".
        QString lastWentThrough = QStringLiteral("appends last went through");
        // "<wentThrough> after <n> failed".
        QString wentThrough = QStringLiteral("appends go through again");
    };

    AppendFailureReport() = default;
    explicit AppendFailureReport(Texts texts) : mTexts(std::move(texts)) {}

    // An append of unit `unitName` failed in step `step` with an exception
    // of type `errorType` saying `errorText`, before its record was in the
    // file or (`valueStored`) after, at `nowMs` of a monotonic clock. The
    // line to log, or an empty text when the failure is only counted.
    QString Failed(const QString& unitName, const QString& step, const QString& errorType, const QString& errorText,
                   bool valueStored, qint64 nowMs);
    // An append of the unit went through: the line to log when appends had
    // failed before it, or an empty text.
    QString Succeeded(const QString& unitName);
    // Whether appends have failed since the last one that went through.
    bool Failing() const { return mFailures > 0; }

private:
    Texts mTexts;
    // The kinds already told in this run of failures: step and error type.
    QSet<QString> mKindsTold;
    // The units that failed since the last append that went through.
    UnitsMet mUnits;
    qint64 mFailures = 0;   // since the last append that went through
    qint64 mUncounted = 0;  // since the last line
    qint64 mLastLineMs = 0;
};
