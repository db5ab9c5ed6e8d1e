#pragma once
// What a unit's files are to it, kept as one state with named changes
// rather than flags set and read apart:
//   Closed       no stream open; the next need opens them
//   Writing      open for reading and writing
//   ReadingOnly  the system refused writing them (a folder gone read-only
//                after a disk error, files this program may not write):
//                open for reading, or closed, and the values that arrive
//                are refused until the catalogue finds them writable again
//   FailedUntil  they could not be opened at all: the unit is tried again
//                once the catalogue's retry period has passed
// The streams themselves stay with the unit (cDatabase::DataStream and
// IndexStream): whether they are open tells Closed from the others.

#include <QtGlobal>
#include <optional>

class UnitFileState {
public:
    // A stream was opened for reading only, the system having refused
    // writing: true when that refusal is new (the catalogue is told once).
    bool openedForReadingOnly()
    {
        mOpenReadOnly = true;
        const bool fresh = !mRefused;
        mRefused = true;
        return fresh;
    }
    // The unit's streams are closed; a refusal of writing stands.
    void closed() { mOpenReadOnly = false; }
    // A stream open now was opened for reading only: an append once the
    // files can be written again opens them anew.
    bool streamsReadOnly() const { return mOpenReadOnly; }
    // Values are refused: the files could be opened for reading only.
    bool writesRefused() const { return mRefused; }
    // The catalogue found the files writable again.
    void writableAgain() { mRefused = false; }

    // Loading the unit failed at `nowMs`; true when it had not failed
    // since it last loaded (the failure is told then).
    bool loadFailed(qint64 nowMs)
    {
        const bool fresh = !mFailedAtMs.has_value();
        mFailedAtMs = nowMs;
        return fresh;
    }
    // Whether a load may be tried at `nowMs`: at once while none failed,
    // else once `periodMs` have passed since the failure.
    bool loadDue(qint64 nowMs, qint64 periodMs) const { return !mFailedAtMs || nowMs - *mFailedAtMs >= periodMs; }
    bool loadFailing() const { return mFailedAtMs.has_value(); }
    // A load went through; true when loads had failed before it.
    bool loaded()
    {
        const bool after = mFailedAtMs.has_value();
        mFailedAtMs.reset();
        return after;
    }

private:
    bool mOpenReadOnly = false;
    bool mRefused = false;
    std::optional<qint64> mFailedAtMs;
};
