#pragma once
// A zlib stream (RFC 1950 around RFC 1951 deflate) of a picture's rows, for
// the PNG writer.
//
// zlib's general matcher spent most of a chart's or gauge's encoding in
// keeping its hash tables: every 32 KB of input it rewrites both tables
// (about 100 KB at any useful size), and between two pictures they fall out
// of the cache, so a 400 x 450 gauge took longer to encode than to draw.
// Our pictures repeat themselves mostly in two ways: a pixel repeating the
// one to its left (flat fills, gradients that change along one axis) and a
// row repeating the row above (backgrounds, frames, anything vertical).
// Those two are tried first, against bytes already in the cache; only where
// neither holds does one small table give the last place the same four
// bytes stood (repeated glyphs, tick marks, the steps of a sloping line).
// That table is never slid or cleared: it holds stream positions counted
// across pictures, and one from before the current picture is never used.
// Each block gets Huffman codes built from its own symbol counts (or the
// fixed codes when they come out shorter).
//
// One object per thread, reused: it keeps its buffers between pictures and
// shares nothing, so it may run with the baton released.

#include <cstddef>
#include <cstdint>
#include <vector>

class PictureDeflater {
public:
    // A new stream for rows of `rowBytes` bytes each (the PNG filter byte
    // included) of pixels `pixelBytes` wide.
    void begin(int rowBytes, int pixelBytes);
    // Where the caller lays out the next row (rowBytes bytes, and up to
    // kRowSlack bytes past them may be written over), then hands it over
    // with addRow().
    static constexpr int kRowSlack = 8;
    std::uint8_t* nextRow();
    void addRow();
    // Ends the stream; the bytes stay valid until the next begin().
    const std::vector<std::uint8_t>& finish();

private:
    void tokenizeRow(const std::uint8_t* row, const std::uint8_t* above);
    void literal(std::uint8_t byte);
    void match(int length, int distance);
    void writeBlock(bool last);
    void putBits(std::uint32_t bits, int count);
    void flushBits();

    int m_rowBytes = 0;
    int m_pixelBytes = 3;
    int m_rowsAdded = 0;
    std::uint32_t m_adler = 1;
    // The stream's last 32 KB and the row being added, and where in the
    // stream (counted over all pictures, modulo 2^32) things are.
    std::vector<std::uint8_t> m_window;
    std::size_t m_rowAt = 0;
    std::uint32_t m_windowStart = 0;
    std::uint32_t m_position = 0;
    std::uint32_t m_pictureStart = 0;
    std::vector<std::uint32_t> m_hash;
    // A block's symbols: a literal byte, or 0x80000000 | (length - 3) << 16
    // | (distance - 1); and their counts per Huffman symbol.
    std::vector<std::uint32_t> m_tokens;
    std::uint32_t m_litCounts[286] = {};
    std::uint32_t m_distCounts[30] = {};
    std::vector<std::uint8_t> m_out;
    std::size_t m_outAt = 0;  // bytes written into m_out while a block is written
    std::uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
};
