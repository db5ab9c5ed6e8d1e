/*
 * Recycles pixel buffers between pictures through one list guarded by a mutex. picture() takes a
 * kept block of exactly the needed size or allocates one, and hands it to a QImage with giveBack
 * as its cleanup function. When the last copy of that image goes, giveBack puts the block back on
 * the list and trims the list to its limits.
 */
#include "chart/PictureMemory.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace chart {

namespace {

struct Block {
    void* data;
    size_t bytes;
};

struct Kept {
    std::mutex lock;
    std::vector<Block> blocks;
};

// Never destroyed: a picture may outlive the program's static objects.
Kept& kept() {
    static Kept* k = new Kept;
    return *k;
}

void giveBack(void* info) {
    auto* block = static_cast<Block*>(info);
    std::vector<void*> dropped;
    {
        Kept& k = kept();
        std::lock_guard<std::mutex> guard(k.lock);
        // A block over the whole limit is not kept; its data pointer stays set and is freed at the
        // end.
        if (block->bytes <= PictureMemory::kKeptBytes) {
            k.blocks.push_back(*block);
            // The list owns the memory now; the null makes the later free do nothing.
            block->data = nullptr;
            // The newest sizes are the likeliest to come again: the oldest
            // blocks go first.
            size_t bytes = 0;
            for (const Block& b : k.blocks)
                bytes += b.bytes;
            // Four blocks of 10 MB make 40 MB, over the 32 MB limit, so the oldest goes and 30 MB
            // stay. The block just added fits alone, so it is never dropped here.
            while (int(k.blocks.size()) > PictureMemory::kKept || bytes > PictureMemory::kKeptBytes) {
                bytes -= k.blocks.front().bytes;
                dropped.push_back(k.blocks.front().data);
                k.blocks.erase(k.blocks.begin());
            }
        }
    }
    // Freed after the lock is released, so other threads need not wait for it.
    for (void* data : dropped)
        std::free(data);
    std::free(block->data);
    delete block;
}

} // namespace

QImage PictureMemory::picture(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0 || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return QImage();
    const size_t bytes = size_t(width) * size_t(height) * 4;
    void* data = nullptr;
    {
        Kept& k = kept();
        std::lock_guard<std::mutex> guard(k.lock);
        // The newest first: its pages are the likeliest still in cache.
        for (size_t i = k.blocks.size(); i-- > 0;) {
            if (k.blocks[i].bytes == bytes) {
                data = k.blocks[i].data;
                k.blocks.erase(k.blocks.begin() + qsizetype(i));
                break;
            }
        }
    }
    if (!data)
        data = std::malloc(bytes);
    // Without an exception, a failure here reaches the cleanup below, which frees the pixels too;
    // freeing or deleting null is harmless.
    auto* block = new (std::nothrow) Block{data, bytes};
    if (!data || !block) {
        std::free(data);
        delete block;
        return QImage();
    }
    return QImage(static_cast<uchar*>(data), width, height, qsizetype(width) * 4, format, giveBack, block);
}

int PictureMemory::keptCount() {
    Kept& k = kept();
    std::lock_guard<std::mutex> guard(k.lock);
    return int(k.blocks.size());
}

} // namespace chart
