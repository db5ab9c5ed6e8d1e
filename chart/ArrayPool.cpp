#include "chart/ArrayPool.h"

#include <algorithm>
#include <mutex>

namespace chart::ArrayPool {

namespace {

struct Pool {
    std::mutex mutex;
    // Ordered by capacity, smallest first: take finds the best fit with a
    // binary search, and the smallest arrays are the first to go.
    std::vector<std::vector<double>> kept;
    std::size_t bytes = 0;
};

// Never destroyed: charts may outlive static destruction at exit.
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

std::size_t bytesOf(const std::vector<double>& v)
{
    return v.capacity() * sizeof(double);
}

bool byCapacity(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.capacity() < b.capacity();
}

}  // namespace

std::vector<double> take(std::size_t count)
{
    std::vector<double> found;
    if (count >= kMinKeptValues) {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        const auto it = std::lower_bound(p.kept.begin(), p.kept.end(), count,
                                         [](const std::vector<double>& v, std::size_t n) { return v.capacity() < n; });
        // An array more than twice the size asked for is left for a larger
        // copy: taking it would make that one allocate afresh.
        if (it != p.kept.end() && it->capacity() / 2 <= count) {
            found = std::move(*it);
            p.kept.erase(it);
            p.bytes -= bytesOf(found);
        }
    }
    // A kept array still holds its last size: shrinking it writes nothing,
    // growing it within its capacity zeroes only the added part.
    found.resize(count);
    return found;
}

void give(std::vector<double>& values)
{
    std::vector<double> v = std::move(values);
    values.clear();
    if (v.capacity() < kMinKeptValues || bytesOf(v) > kMaxKeptBytes)
        return;  // freed here, outside the lock
    std::vector<std::vector<double>> dropped;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        // Room is made from the smallest arrays: a large array saves more
        // page faults than a small one.
        while (!p.kept.empty() && p.bytes + bytesOf(v) > kMaxKeptBytes &&
               p.kept.front().capacity() < v.capacity()) {
            p.bytes -= bytesOf(p.kept.front());
            dropped.push_back(std::move(p.kept.front()));
            p.kept.erase(p.kept.begin());
        }
        if (p.bytes + bytesOf(v) <= kMaxKeptBytes) {
            p.bytes += bytesOf(v);
            p.kept.insert(std::upper_bound(p.kept.begin(), p.kept.end(), v, byCapacity), std::move(v));
        }
    }
    // Whatever did not fit (v, when not moved) and the dropped arrays are
    // freed here, after the lock is given back.
}

std::size_t keptBytes()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.bytes;
}

void clear()
{
    std::vector<std::vector<double>> dropped;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    dropped.swap(p.kept);
    p.bytes = 0;
}

}  // namespace chart::ArrayPool
