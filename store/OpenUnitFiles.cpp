#include "store/OpenUnitFiles.h"

#include "platform/DescriptorLimit.h"
#include "platform/FolderItem.h"
#include "store/cDatabase.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <list>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace OpenUnitFiles {

namespace {

// Process-wide like the descriptor limit it shares out; 0: follow the limit.
int boundOverride = 0;

// The cap of the limit's share, and the share of a limit of 2,048 or more.
constexpr int kShareCap = 256;
// Descriptors left to everything else the program opens beside the read
// set: the host's and the scripts' sockets, the display, pictures and graph
// image files, a maintenance job's files, Qt's own.
constexpr qint64 kReservedDescriptors = 1024;

// The descriptor limit, asked once: every cold read, every pass of the read
// set's closing loop and, once the unit set is full, every append of a unit
// it does not hold needs it. The program's limit changes only as it starts,
// before any unit is read; tests that change it ask again through
// ScopedBound. 0: not asked yet.
qint64 cachedLimit = 0;

qint64 descriptorLimit()
{
    if (cachedLimit == 0)
        cachedLimit = DescriptorLimit::Current();
    return cachedLimit;
}

// min(256, limit / 8): what a limit that was not raised allows each set.
int descriptorShare()
{
    if (boundOverride > 0)
        return boundOverride;
    const qint64 limit = descriptorLimit();
    if (limit <= 0 || limit == std::numeric_limits<qint64>::max())
        return kShareCap;
    return int(std::clamp<qint64>(limit / 8, 1, kShareCap));
}

// Least recently used first. A lookup finds the entry through the hash; a
// use moves it to the back; the front is closed when the set is full.
template <class Key, class Value>
class RecencySet {
public:
    struct Entry {
        Key key;
        Value value;
    };
    Entry* find(Key key)
    {
        const auto it = m_where.constFind(key);
        if (it == m_where.cend())
            return nullptr;
        m_order.splice(m_order.end(), m_order, *it);
        return &m_order.back();
    }
    bool contains(Key key) const { return m_where.contains(key); }
    Entry& add(Key key, Value value)
    {
        m_where.insert(key, m_order.insert(m_order.end(), Entry{key, value}));
        return m_order.back();
    }
    bool remove(Key key, Value* removed = nullptr)
    {
        const auto it = m_where.find(key);
        if (it == m_where.end())
            return false;
        if (removed)
            *removed = (*it)->value;
        m_order.erase(*it);
        m_where.erase(it);
        return true;
    }
    bool takeOldest(Entry& out)
    {
        if (m_order.empty())
            return false;
        out = m_order.front();
        m_where.remove(out.key);
        m_order.pop_front();
        return true;
    }
    int size() const { return int(m_order.size()); }
    std::list<Entry>& entries() { return m_order; }
    void clear()
    {
        m_order.clear();
        m_where.clear();
    }

private:
    std::list<Entry> m_order;
    QHash<Key, typename std::list<Entry>::iterator> m_where;
};

struct ReadFile {
    int fd = -1;
    // Keeps the reference object, and with it its address, alive while the
    // descriptor is keyed by it.
    std::shared_ptr<FolderItem> file;
};

RecencySet<const FolderItem*, ReadFile>& reads()
{
    static auto* set = new RecencySet<const FolderItem*, ReadFile>;
    return *set;
}

// Units whose streams an append left open, least recently appended first.
// Linked through each unit's own OpenFilesLink, so joining, moving and
// leaving cost a few pointer moves and no allocation: every append does
// both.
//
// A full set takes a unit in only when it was asked for more often lately
// than the least recently appended unit, which it then closes; otherwise the
// unit's files are opened beside the set for its value and closed after it.
// Closing the least recently used unit for every newcomer would, in a home
// of more units than the bound that the host updates in turn, close at each
// value the very unit asked for next, and no value would find its files
// open. So a newcomer asked for as often is refused, and the set stays as
// it is in that pattern: the bound's share of the units keeps appending with
// no open or close. Where both counts decayed to 0 they no longer tell the
// two apart (a unit that took a value and went quiet, and a unit asked for
// once a round of at least the halving's asks, both count 0), and the last
// asks do: the newcomer takes the place when it was asked for before, after
// the least recently appended unit was last asked for. In turn every unit of
// the set was asked for since the newcomer's last value, so the set still
// stays; units gone quiet give their places to the units asked for again
// instead of holding them for good. A unit the host updates more often than
// others still wins its place. The counts are
// halved every `bound` asks (every 64 at least, so that a small set
// remembers a few rounds), so a place follows what the host sends now, not
// what it sent an hour ago.
struct KeptUnits {
    static constexpr int kLeastAsksPerHalving = 64;
    cDatabase* oldest = nullptr;
    cDatabase* newest = nullptr;
    int count = 0;
    // Halvings of every unit's count so far, and asks since the last one.
    quint32 age = 0;
    int asksThisAge = 0;
    // Asks so far; each unit keeps the count at its last one.
    quint64 asks = 0;

    void unlink(cDatabase* unit)
    {
        cDatabase::OpenFilesLink& link = unit->openFilesLink;
        (link.older ? link.older->openFilesLink.newer : oldest) = link.newer;
        (link.newer ? link.newer->openFilesLink.older : newest) = link.older;
        // The count stays with the unit: it is what the set knows of how
        // often the unit is asked for while it is out.
        link.older = link.newer = nullptr;
        link.kept = false;
        --count;
    }
    void linkNewest(cDatabase* unit)
    {
        cDatabase::OpenFilesLink& link = unit->openFilesLink;
        link.older = newest;
        link.newer = nullptr;
        link.kept = true;
        (newest ? newest->openFilesLink.newer : oldest) = unit;
        newest = unit;
        ++count;
    }
    // The unit's count halved for every halving since it was last asked for,
    // each applied as the unit is next looked at rather than to every unit
    // at once.
    quint32 usesNow(const cDatabase* unit) const
    {
        const cDatabase::OpenFilesLink& link = unit->openFilesLink;
        const quint32 halvings = age - link.usesAge;
        return halvings >= 32 ? 0 : link.uses >> halvings;
    }
    // Whether a unit the set does not hold joins it now (closing the least
    // recently appended unit where the set is full).
    bool admits(const cDatabase* unit, int bound) const
    {
        if (count < bound || !oldest)
            return true;
        const quint32 uses = usesNow(unit);
        const quint32 oldestUses = usesNow(oldest);
        return uses > oldestUses ||
               (uses == 0 && oldestUses == 0 && unit->openFilesLink.lastAsk > oldest->openFilesLink.lastAsk);
    }
    // Counts an ask of the unit, and halves every count each `bound` asks.
    void countAsk(cDatabase* unit, int bound)
    {
        cDatabase::OpenFilesLink& link = unit->openFilesLink;
        link.uses = std::min<quint32>(usesNow(unit), std::numeric_limits<quint32>::max() - 1) + 1;
        link.usesAge = age;
        link.lastAsk = ++asks;
        if (++asksThisAge >= std::max(bound, kLeastAsksPerHalving)) {
            asksThisAge = 0;
            ++age;
        }
    }
};

KeptUnits& units()
{
    static KeptUnits set;
    return set;
}

}  // namespace

ScopedBound::ScopedBound(int bound) : mPrevious(boundOverride)
{
    boundOverride = bound;
    cachedLimit = 0;
    // A test counts its asks from its own first one.
    units().asksThisAge = 0;
}

ScopedBound::~ScopedBound()
{
    boundOverride = mPrevious;
    cachedLimit = 0;
    units().asksThisAge = 0;
}

int unitBound()
{
    if (boundOverride > 0)
        return boundOverride;
    const qint64 limit = descriptorLimit();
    // The read set's bound (readBound) and the unit set's least, worked out
    // once: every append asks.
    const int share = descriptorShare();
    const qint64 reads = share;
    // Two descriptors a unit, in what the reserve and the read set leave.
    // The set never holds more units than there are, so the catalogue's size
    // needs no part in it.
    const qint64 room = limit > kReservedDescriptors + reads ? (limit - kReservedDescriptors - reads) / 2 : 0;
    return int(std::clamp<qint64>(room, share, std::numeric_limits<int>::max()));
}

int readBound()
{
    return descriptorShare();
}

namespace {

// The read descriptor of `file`, opened (and added to the set) when there
// is none; -1 when the file cannot be opened, with `missing` set when it
// does not exist.
int readDescriptor(const std::shared_ptr<FolderItem>& file, bool& missing)
{
    missing = false;
    if (auto* entry = reads().find(file.get()))
        return entry->value.fd;
    const int fd = ::open(file->NativePath().toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return -1;
    }
    RecencySet<const FolderItem*, ReadFile>::Entry dropped;
    while (reads().size() >= readBound() && reads().takeOldest(dropped))
        ::close(dropped.value.fd);
    reads().add(file.get(), ReadFile{fd, file});
    return fd;
}

}  // namespace

bool readAt(const std::shared_ptr<FolderItem>& file, qint64 offset, qint64 count, QByteArray& out, bool& missing)
{
    out.clear();
    const int fd = readDescriptor(file, missing);
    if (fd < 0)
        return missing;
    out.resize(count);
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, out.data() + got, size_t(count - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return false;
        }
        got += n;
        // A regular file reads short only at its end: no second call to
        // learn that.
        if (n == 0 || n < count - (got - n))
            break;
    }
    out.resize(got);
    return true;
}

qint64 readScattered(const std::shared_ptr<FolderItem>& file, qint64 offset, std::span<const std::span<char>> parts,
                     bool& missing)
{
    const int fd = readDescriptor(file, missing);
    if (fd < 0)
        return missing ? 0 : -1;
    std::vector<iovec> vec;
    vec.reserve(parts.size());
    qint64 count = 0;
    for (const std::span<char> part : parts) {
        vec.push_back(iovec{part.data(), part.size()});
        count += qint64(part.size());
    }
    qint64 got = 0;
    size_t first = 0;  // the part the next byte goes to
    while (got < count && first < vec.size()) {
        const int batch = int(std::min<size_t>(vec.size() - first, IOV_MAX));
        const ssize_t n = ::preadv(fd, vec.data() + first, batch, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        got += n;
        qint64 asked = 0;
        for (int i = 0; i < batch; ++i)
            asked += qint64(vec[first + size_t(i)].iov_len);
        // Short before the end of what was asked: the end of the file.
        if (n == 0 || n < asked)
            break;
        first += size_t(batch);
    }
    return got;
}

void dropRead(const FolderItem* file)
{
    if (!file) {
        for (auto& entry : reads().entries())
            ::close(entry.value.fd);
        reads().clear();
        return;
    }
    ReadFile removed;
    if (reads().remove(file, &removed))
        ::close(removed.fd);
}

int openReadCount()
{
    return reads().size();
}

void keepOpen(cDatabase* unit)
{
    KeptUnits& set = units();
    // The bound is the cached descriptor limit's share: no system call.
    const int bound = unitBound();
    const bool admitted = unit->openFilesLink.kept || set.admits(unit, bound);
    set.countAsk(unit, bound);
    if (unit->openFilesLink.kept) {
        if (set.newest != unit) {
            set.unlink(unit);
            set.linkNewest(unit);
        }
        return;
    }
    if (!admitted) {
        // Opened beside the full set for this value only.
        unit->CloseFiles();
        return;
    }
    while (set.count >= bound && set.oldest) {
        cDatabase* oldest = set.oldest;
        set.unlink(oldest);
        oldest->CloseFiles();
    }
    set.linkNewest(unit);
}

bool wouldKeep(const cDatabase* unit)
{
    return unit->openFilesLink.kept || units().admits(unit, unitBound());
}

void forget(cDatabase* unit)
{
    if (unit->openFilesLink.kept)
        units().unlink(unit);
}

bool isKept(const cDatabase* unit)
{
    return unit->openFilesLink.kept;
}

int keptCount()
{
    return units().count;
}

}  // namespace OpenUnitFiles
