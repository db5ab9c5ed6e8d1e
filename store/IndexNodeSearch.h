#pragma once
// Finding, in a unit's index, the node from which a search of the data file
// starts (index layout in store/UnitFileFormat.h).
//
// The answer is a starting point only. An index may be stale, short or out
// of order after a crash, so every caller checks the block it names against
// the data and moves from there; on an ascending index the answer is exact
// and those checks cost one read.

#include <QVector>
#include <QtGlobal>

namespace IndexNodeSearch {

// Which node a search wants: the last one dated at or before the date (the
// block holding the record in force then), or the last one dated strictly
// before it (so a forward scan meets the first record at the date itself).
enum class Bound { AtOrBefore, Before };

// Bisection, or a walk from the first node. Both give the same node on an
// ascending index; the walk is kept for short indexes and as a preference.
enum class Method { Binary, Linear };

// The method the program's state asks for: bisection while
// `binarySearchAllowed` (its useBinaryIndexSearch), and never on an index of
// fewer than a dozen nodes, where a walk is as quick.
Method preferredMethod(qsizetype nodeCount, bool binarySearchAllowed);

// The position of that node in `nodes`, or -1 when no node fits `bound`.
// Yields to other threads while it walks.
qint64 lastNode(const QVector<double>& nodes, double date, Bound bound, Method method);

}  // namespace IndexNodeSearch
