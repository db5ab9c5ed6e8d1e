#include "store/IndexNodeSearch.h"

#include "platform/Baton.h"

namespace IndexNodeSearch {

namespace {
// Below this many nodes a walk reads no more nodes than a bisection would.
constexpr qsizetype kFewestNodesForBisection = 12;
}  // namespace

Method preferredMethod(qsizetype nodeCount, bool binarySearchAllowed)
{
    return binarySearchAllowed && nodeCount >= kFewestNodesForBisection ? Method::Binary : Method::Linear;
}

qint64 lastNode(const QVector<double>& nodes, double date, Bound bound, Method method)
{
    // A node fits while it lies on the wanted side of the date; on an
    // ascending index the fitting nodes are a prefix, and the answer is its
    // last member.
    const auto fits = [&](double node) { return bound == Bound::AtOrBefore ? node <= date : node < date; };
    const qint64 count = nodes.size();
    if (method == Method::Binary) {
        qint64 low = 0;       // nodes before low fit
        qint64 high = count;  // nodes from high on do not
        while (low < high) {
            const qint64 mid = low + (high - low) / 2;
            if (fits(nodes.at(mid)))
                low = mid + 1;
            else
                high = mid;
        }
        return low - 1;
    }
    qint64 n = -1;
    while (n + 1 < count && fits(nodes.at(n + 1))) {
        ++n;
        YieldToNextThread();
    }
    return n;
}

}  // namespace IndexNodeSearch
