#pragma once

#include <QtGlobal>
#include <algorithm>

namespace chart {

// The first index in [lo, hi) at which `reached` holds, hi when none does,
// by halving.
template <typename Reached>
int bisect(int lo, int hi, Reached& reached)
{
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (reached(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The first index in [from, end) at which `reached` holds, for a test that
// is false and then true along the indices (points whose device x passes a
// column edge, on ascending data); `end` when it never holds. It gallops
// from `from` before bisecting, since the answer is usually a few dozen
// points on: a day of points is crossed column by column in a few tests
// per column.
template <typename Reached>
int firstIndexWhere(int from, int end, Reached&& reached)
{
    int lo = from, hi = end;
    for (qint64 step = 1; lo < hi; step *= 2) {
        const int probe = int(std::min<qint64>(qint64(lo) + step - 1, hi - 1));
        if (reached(probe)) {
            hi = probe;
            break;
        }
        lo = probe + 1;
    }
    return bisect(lo, hi, reached);
}

// As firstIndexWhere, for an answer likely `guess` points on from `from`:
// a column of evenly spaced points holds about as many as the one before,
// so the search tests there first and gallops from there, back or on, and
// usually ends within two or three tests.
template <typename Reached>
int firstIndexNear(int from, int end, int guess, Reached&& reached)
{
    if (guess <= 1 || from >= end)
        return firstIndexWhere(from, end, reached);
    int hi = int(std::min<qint64>(qint64(from) + guess - 1, end - 1));
    if (!reached(hi))
        return firstIndexWhere(hi + 1, end, reached);
    int lo = from;
    for (int step = 1; lo < hi; step = step < (1 << 29) ? step * 2 : step) {
        const int probe = std::max(hi - step, lo);
        if (!reached(probe)) {
            lo = probe + 1;
            break;
        }
        hi = probe;
    }
    return bisect(lo, hi, reached);
}

}  // namespace chart
