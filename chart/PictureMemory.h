#pragma once

#include <QImage>
#include <cstddef>

namespace chart {

// Memory for chart pictures, handed on from a picture that is gone to the
// next one of the same size. A picture of a day graph is a few megabytes
// that a redraw fills once and the encoder reads once; fresh from the
// system, every page of it is first faulted in, which costs more than the
// drawing's fill. Pictures are 32 bits a pixel, rows packed.
class PictureMemory {
public:
    // A picture `width` x `height` in `format` (a 32-bit one), its pixels
    // undefined; null when there is no memory for it. Its memory returns
    // here when the picture and every copy sharing it are gone, from
    // whatever thread that happens on.
    static QImage picture(int width, int height, QImage::Format format);

    // How many blocks wait for a picture: at most kKept, of at most
    // kKeptBytes in all (a day graph at scale 2 takes under 3 MB; a rare
    // giant picture's memory goes back to the system).
    static int keptCount();
    static constexpr int kKept = 4;
    static constexpr size_t kKeptBytes = size_t(32) << 20;
};

} // namespace chart
