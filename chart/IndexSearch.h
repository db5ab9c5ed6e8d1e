#pragma once

#include <algorithm>
#include <QtGlobal>

namespace chart {

// The first index in [from, end) at which `reached` holds, for a test that
// is false and then true along the indices (points whose device x passes a
// column edge, on ascending data); `end` when it never holds. It gallops
// from `from` before bisecting, since the answer is usually a few dozen
// points on: a day of points is crossed column by column in a few tests
// per column.
template <typename Reached>
int firstIndexWhere(int from, int end, Reached&& reached) {
    int lo = from, hi = end;
    for (qint64 step = 1; lo < hi; step *= 2) {
        const int probe = int(std::min<qint64>(qint64(lo) + step - 1, hi - 1));
        if (reached(probe)) {
            hi = probe;
            break;
        }
        lo = probe + 1;
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (reached(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace chart
