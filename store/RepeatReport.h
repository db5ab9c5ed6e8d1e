#pragma once
// How a thing that goes wrong over and over is told: the first time in
// full, the times after it counted. A host whose clock went wrong, or a
// clock put back, makes every unit refuse value after value for an hour or
// a day; a folder gone read-only or a full disk fails the catalogue's save
// every minute while it lasts. A line for each would flood the host's log,
// and no line at all leaves the user wondering why nothing is stored. So
// the first time is told in full and the ones after it are counted in a
// line a minute later at the earliest, the wait doubling after each count
// line up to an hour: a unit refusing a value a minute for an hour makes a
// handful of lines and not sixty, and a save failing for a day some thirty.
// An episode ends when the thing goes right again (Ended), when it goes
// wrong in another way, or after an hour without it; the next one is told in
// full again. Going right tells what was only counted since the last line:
// an episode that ended within its first minute told nothing of the ones
// after its first. Values stored between refused ones end nothing: a host
// that mixes old-dated values into good ones is counted on, not told in full
// once a minute.

#include "store/UnitsMet.h"

#include <QString>
#include <QtGlobal>
#include <type_traits>

class RepeatReport {
public:
    // The shortest and the longest wait between two lines.
    static constexpr qint64 kCountEveryMs = 60'000;
    static constexpr qint64 kCountAtLeastEveryMs = 3'600'000;
    // This long without a repeat ends an episode.
    static constexpr qint64 kQuietSpellMs = 3'600'000;

    struct Texts {
        // What a count line counts, for one and for more than one: "<n> more
        // <one|many> since the last line (<m> in all), <reason>".
        QString one;
        QString many;
        QString reason;
        // Ends the line that tells the first of an episode, after "; ".
        QString countedFrom;
        // Ends the line that tells, as the episode ends, those counted since
        // the last line: "<n> more <many> since the last line (<m> in all)
        // <ended>" ("before the save went through"); ", <reason>" when empty.
        QString ended = {};
    };

    // The texts are static ones, shared by every report of their kind.
    explicit RepeatReport(const Texts& texts) : mTexts(&texts) {}
    RepeatReport(Texts&&) = delete;

    // It happened again at `nowMs` of a monotonic clock; `line` tells it in
    // full and `subject` begins a count line ("AddDatapoint (<unit>)"). Each
    // is a text or a callable that makes it, called only when its line is
    // given: after the first of an episode nearly every one is only counted,
    // and a clock put back refuses every value of every unit for up to an
    // hour. A `kind` other than the last one's is told in full as well. The
    // line to log, or an empty text when it is only counted.
    template <typename Subject, typename Line>
    QString Happened(const Subject& subject, const Line& line, qint64 nowMs, int kind = 0)
    {
        switch (happen(nowMs, kind)) {
        case Telling::InFull:
            return fullLine(textOf(line));
        case Telling::Counts:
            return countLine(textOf(subject));
        case Telling::Nothing:
            break;
        }
        return {};
    }
    // It went right again: the episode ends, and the totals with it. The
    // line to log, begun with `subject` as a count line (a text or a
    // callable), when some were counted since the last line; else empty.
    template <typename Subject>
    QString Ended(const Subject& subject)
    {
        QString line = mTotal > 0 && mUncounted > 0 ? endLine(textOf(subject)) : QString();
        Reset();
        return line;
    }
    // The episode is dropped untold: what it was about is gone (a catalogue
    // read anew).
    void Reset();

    // A text, or what a callable that makes one returns.
    template <typename Text>
    static QString textOf(const Text& text)
    {
        if constexpr (std::is_invocable_v<const Text&>)
            return text();
        else
            return text;
    }

private:
    enum class Telling { Nothing, InFull, Counts };
    Telling happen(qint64 nowMs, int kind);
    QString fullLine(const QString& line) const;
    QString countLine(const QString& subject) const;
    QString endLine(const QString& subject) const;
    QString counted(qint64 n) const { return n == 1 ? mTexts->one : mTexts->many; }

    const Texts* mTexts;
    qint64 mTotal = 0;      // all of them
    qint64 mUncounted = 0;  // since the last line
    qint64 mCountedNow = 0; // in the count line being given
    qint64 mLineMs = 0;     // when the last line was given
    qint64 mLastMs = 0;     // when it last happened
    qint64 mWaitMs = kCountEveryMs;  // before the next count line
    int mKind = 0;
};

// The same for a whole home, where one cause makes many units go wrong at
// once: a clock put back refuses the next value of every unit, and a home of
// a thousand units gave a thousand lines in full at once and a thousand count
// lines a minute later. Here the first of an episode, whichever unit, is told
// in full, naming its unit; every later one, of any unit, is counted, and
// each count line says how many units the episode has met and names the
// first few of them, so that the lines do not grow with the units.
class UnitsRepeatReport {
public:
    // The units a count line names; the others are counted.
    static constexpr int kUnitsNamed = UnitsMet::kUnitsNamed;

    explicit UnitsRepeatReport(const RepeatReport::Texts& texts) : mReport(texts) {}
    UnitsRepeatReport(RepeatReport::Texts&&) = delete;

    // It happened again to `unit`; `subjectOf` makes the beginning of a count
    // line from the text naming the units (the one unit's name alone while
    // it is the only one), `line` tells it in full, as RepeatReport's.
    template <typename SubjectOf, typename Line>
    QString Happened(const QString& unit, const SubjectOf& subjectOf, const Line& line, qint64 nowMs, int kind = 0)
    {
        // Counted before the episode may begin anew: a full line starts the
        // units afresh with this one.
        mUnits.Meet(unit);
        return mReport.Happened([&] { return subjectOf(mUnits.Text()); },
                                [&] {
                                    mUnits.Restart(unit);
                                    return RepeatReport::textOf(line);
                                },
                                nowMs, kind);
    }
    // As RepeatReport's, the subject made as for a count line.
    template <typename SubjectOf>
    QString Ended(const SubjectOf& subjectOf)
    {
        QString line = mReport.Ended([&] { return subjectOf(mUnits.Text()); });
        mUnits.Clear();
        return line;
    }
    void Reset()
    {
        mReport.Reset();
        mUnits.Clear();
    }

private:
    RepeatReport mReport;
    UnitsMet mUnits;
};
