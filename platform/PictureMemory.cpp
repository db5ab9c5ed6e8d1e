#include "platform/PictureMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <new>

namespace PictureMemory {

namespace {

struct Block
{
    void* pixels = nullptr;
    std::size_t bytes = 0;  // what was mapped, whole pages
};

class Keeper
{
public:
    // A kept mapping of exactly `bytes`, or a new one; null when none can
    // be had.
    Block* take(std::size_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The most recently freed first: the likeliest still in the
            // processor's caches.
            for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
                if ((*it)->bytes == bytes) {
                    Block* block = *it;
                    m_kept.erase(std::next(it).base());
                    m_keptBytes -= bytes;
                    m_inUseBytes += bytes;
                    ++m_reused;
                    return block;
                }
            }
        }
        void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pixels == MAP_FAILED)
            return nullptr;
        Block* block = new (std::nothrow) Block{pixels, bytes};
        if (!block) {
            munmap(pixels, bytes);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inUseBytes += bytes;
        ++m_mapped;
        return block;
    }

    void give(Block* block)
    {
        std::deque<Block*> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inUseBytes -= block->bytes;
            // A picture larger than the bound goes at once: kept, it would
            // push out every other one and then go itself.
            if (block->bytes > kKeepBytes) {
                dropped.push_back(block);
            } else {
                m_kept.push_back(block);
                m_keptBytes += block->bytes;
                while (m_keptBytes > kKeepBytes) {
                    dropped.push_back(m_kept.front());
                    m_keptBytes -= m_kept.front()->bytes;
                    m_kept.pop_front();
                }
            }
        }
        for (Block* b : dropped)
            destroy(b);
    }

    void releaseAll()
    {
        std::deque<Block*> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dropped.swap(m_kept);
            m_keptBytes = 0;
        }
        for (Block* b : dropped)
            destroy(b);
    }

    Counts counts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_inUseBytes, m_keptBytes, m_kept.size(), m_mapped, m_reused};
    }

private:
    static void destroy(Block* block)
    {
        munmap(block->pixels, block->bytes);
        delete block;
    }

    std::mutex m_mutex;
    std::deque<Block*> m_kept;  // the least recently freed first
    std::size_t m_keptBytes = 0;
    std::size_t m_inUseBytes = 0;
    std::size_t m_mapped = 0;
    std::size_t m_reused = 0;
};

// Never destroyed: pictures held by objects that outlive the program's
// static objects still give their memory back here.
Keeper& keeper()
{
    static Keeper* const k = new Keeper;
    return *k;
}

void giveBack(void* info)
{
    keeper().give(static_cast<Block*>(info));
}

std::size_t wholePages(std::size_t bytes)
{
    static const std::size_t page = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? std::size_t(p) : std::size_t(4096);
    }();
    return (bytes + page - 1) / page * page;
}

}  // namespace

QImage NewPicture(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
    if (bytes < kOwnMappingFrom || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage(width, height, format);
    Block* block = keeper().take(wholePages(bytes));
    if (!block)
        return {};
    QImage picture(static_cast<uchar*>(block->pixels), width, height, bytesPerLine, format, giveBack, block);
    if (picture.isNull())
        giveBack(block);
    return picture;
}

Counts CurrentCounts()
{
    return keeper().counts();
}

void ReleaseKept()
{
    keeper().releaseAll();
}

}  // namespace PictureMemory
