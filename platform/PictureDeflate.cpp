#include "platform/PictureDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The zlib header: deflate with a 32 KB window (CMF 0x78), no preset
// dictionary, the "fastest" level flag; the two bytes are a multiple of 31
// as RFC 1950 asks.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
// Deflate's limits (RFC 1951): match lengths 3..258, distances 1..32768,
// code lengths up to 15 bits (7 for the code-length code).
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxDistance = 32768;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxLengthCodeBits = 7;
// Block types in the 2 bits after BFINAL.
constexpr std::uint32_t kBlockFixed = 1;
constexpr std::uint32_t kBlockDynamic = 2;
// Symbols of the literal/length alphabet: bytes, end of block, lengths.
constexpr int kEndOfBlock = 256;
constexpr int kLitCodes = 286;
constexpr int kFixedLitCodes = 288;
constexpr int kDistCodes = 30;
constexpr int kLengthCodes = 19;
// The order in which a dynamic block sends the code-length code's lengths.
constexpr int kLengthOrder[kLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// A block closes after this many symbols, so its codes follow the part of
// the picture it covers and the symbol buffer stays small.
constexpr std::size_t kBlockTokens = 1 << 16;
// Token form: a literal byte, or kMatchFlag | (length - 3) << 16 | (distance - 1).
constexpr std::uint32_t kMatchFlag = 0x80000000u;
// Output capacity kept between pictures; a larger buffer is let go.
constexpr std::size_t kKeptOutputBytes = std::size_t(4) << 20;
// Where neither neighbour repeats, the latest stream position of the same
// 4 bytes (by a hash of them) is tried: repeated glyphs, tick marks and the
// steps of a sloping line.
constexpr int kHashBits = 14;
// Shortest matches worth their distance's extra bits (measured on charts
// and gauges: shorter ones coded as literals make smaller files).
constexpr int kMinUpMatch = 4;
constexpr int kMinHashMatch = 5;

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The length code (0..28, symbol 257 + code) of each length 3..258.
const std::array<std::uint8_t, 256> kLengthCode = [] {
    std::array<std::uint8_t, 256> table{};
    for (int code = 0; code < 29; ++code) {
        const int end = code + 1 < 29 ? kLengthBase[code + 1] : kMaxMatch + 1;
        for (int length = kLengthBase[code]; length < end && length <= kMaxMatch; ++length)
            table[size_t(length - kMinMatch)] = std::uint8_t(code);
    }
    // 258 has a code of its own, not the last one of 227..257.
    table[kMaxMatch - kMinMatch] = 28;
    return table;
}();

int distanceCode(int distance)
{
    const unsigned d = unsigned(distance - 1);
    if (d < 4)
        return int(d);
    const int top = 31 - std::countl_zero(d);
    return 2 * top + int((d >> (top - 1)) & 1);
}

// Bytes equal at a and b, up to `limit`.
inline int matchLength(const std::uint8_t* a, const std::uint8_t* b, int limit)
{
    int k = 0;
    while (k + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (const std::uint64_t diff = x ^ y)
            return k + std::countr_zero(diff) / 8;
        k += 8;
    }
    while (k < limit && a[k] == b[k])
        ++k;
    return k;
}

// Code lengths of at most `maxBits` for the symbols' counts: a Huffman
// code, its too-long codes then shortened by moving codes down the tree
// until the lengths fit (they stay a complete prefix code). Unused symbols
// get length 0; at least two symbols get a code, which every decoder takes.
void buildLengths(const std::uint32_t* counts, int n, int maxBits, std::uint8_t* lengths)
{
    struct Leaf {
        std::uint32_t count;
        int symbol;
    };
    Leaf leaves[kLitCodes];
    int m = 0;
    for (int s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (counts[s])
            leaves[m++] = {counts[s], s};
    }
    for (int s = 0; m < 2 && s < n; ++s) {
        if (!counts[s])
            leaves[m++] = {1, s};
    }
    std::sort(leaves, leaves + m, [](const Leaf& a, const Leaf& b) {
        return a.count != b.count ? a.count < b.count : a.symbol < b.symbol;
    });
    // Two queues: the sorted leaves and the internal nodes, which are made
    // in order of weight; node k < m is leaf k.
    std::uint64_t weight[2 * kLitCodes];
    int parent[2 * kLitCodes];
    for (int k = 0; k < m; ++k)
        weight[k] = leaves[k].count;
    int nextLeaf = 0, nextInner = m;
    for (int made = m; made < 2 * m - 1; ++made) {
        int pick[2];
        for (int& p : pick) {
            if (nextLeaf < m && (nextInner >= made || weight[nextLeaf] <= weight[nextInner]))
                p = nextLeaf++;
            else
                p = nextInner++;
        }
        weight[made] = weight[pick[0]] + weight[pick[1]];
        parent[pick[0]] = parent[pick[1]] = made;
    }
    int depth[2 * kLitCodes];
    const int root = 2 * m - 2;
    depth[root] = 0;
    int lengthCount[kMaxCodeBits + 2] = {};
    for (int k = root - 1; k >= 0; --k) {
        depth[k] = depth[parent[k]] + 1;
        if (k < m)
            ++lengthCount[std::min(depth[k], maxBits)];
    }
    // Codes cut back to maxBits overfill the tree; each round takes one
    // code off the deepest level and splits a shorter one into two, which
    // frees exactly one deepest slot.
    std::uint32_t total = 0;
    for (int len = 1; len <= maxBits; ++len)
        total += std::uint32_t(lengthCount[len]) << (maxBits - len);
    while (total > (1u << maxBits)) {
        --lengthCount[maxBits];
        for (int len = maxBits - 1; len > 0; --len) {
            if (lengthCount[len]) {
                --lengthCount[len];
                lengthCount[len + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The rarest symbols take the longest codes.
    int k = 0;
    for (int len = maxBits; len >= 1; --len)
        for (int c = 0; c < lengthCount[len]; ++c)
            lengths[leaves[k++].symbol] = std::uint8_t(len);
}

// Canonical codes for the lengths, bit-reversed: deflate sends Huffman codes
// from their first bit while the bit writer fills from the low end.
void buildCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes)
{
    int count[kMaxCodeBits + 1] = {};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    int next[kMaxCodeBits + 1] = {};
    int code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (!len) {
            codes[s] = 0;
            continue;
        }
        const unsigned c = unsigned(next[len]++);
        unsigned reversed = 0;
        for (int b = 0; b < len; ++b)
            reversed |= ((c >> b) & 1u) << (len - 1 - b);
        codes[s] = std::uint16_t(reversed);
    }
}

// Adler-32 (RFC 1950) of the stream, 16 bytes at a step where SSE2 is
// there: zlib's byte loop took a fifth of a picture's encoding. Within one
// run of at most 5552 bytes no sum can overflow before the modulo.
std::uint32_t adlerOf(std::uint32_t adler, const std::uint8_t* p, std::size_t n)
{
    constexpr std::uint32_t kBase = 65521;
    constexpr std::size_t kRun = 5552;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i weightsHigh = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    auto sum32 = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        return std::uint64_t(std::uint32_t(_mm_cvtsi128_si32(v)));
    };
    while (n >= 16) {
        const std::size_t blocks = std::min(n, kRun) / 16;
        // Per 16 bytes: b gains 16 a (a as the block starts) plus the bytes
        // weighted 16 down to 1, and a gains their sum. `before` adds up
        // the byte sums of the blocks before each block.
        __m128i sums = zero, before = zero, weighted = zero;
        for (std::size_t k = 0; k < blocks; ++k, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
        }
        const std::uint64_t b64 = b + std::uint64_t(a) * 16 * blocks + 16 * sum32(before) + sum32(weighted);
        a = std::uint32_t((a + sum32(sums)) % kBase);
        b = std::uint32_t(b64 % kBase);
        n -= blocks * 16;
    }
#endif
    while (n > 0) {
        const std::size_t run = std::min(n, kRun);
        for (std::size_t k = 0; k < run; ++k) {
            a += p[k];
            b += a;
        }
        a %= kBase;
        b %= kBase;
        p += run;
        n -= run;
    }
    return b << 16 | a;
}

}  // namespace

void PictureDeflater::begin(int rowBytes, int pixelBytes)
{
    m_rowBytes = rowBytes;
    m_pixelBytes = pixelBytes;
    m_rowsAdded = 0;
    m_adler = 1;
    // Room for the window kept behind a row, the row, and as much again so
    // that the window moves down only every few rows.
    const size_t keep = size_t(kMaxDistance) + size_t(rowBytes);
    m_window.resize(2 * keep + size_t(kMaxDistance));
    if (m_hash.empty())
        m_hash.assign(size_t(1) << kHashBits, 0);
    // The hash keeps positions of earlier pictures; a position from before
    // this picture's start is never taken as a match.
    m_pictureStart = m_position;
    m_windowStart = m_position;
    m_rowAt = 0;
    m_tokens.clear();
    std::fill(std::begin(m_litCounts), std::end(m_litCounts), 0u);
    std::fill(std::begin(m_distCounts), std::end(m_distCounts), 0u);
    // A thread that once encoded a huge picture does not keep its bytes.
    if (m_out.capacity() > kKeptOutputBytes)
        std::vector<std::uint8_t>().swap(m_out);
    m_out.clear();
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_out.insert(m_out.end(), std::begin(kZlibHeader), std::end(kZlibHeader));
}

std::uint8_t* PictureDeflater::nextRow()
{
    if (m_rowAt + size_t(m_rowBytes) + kRowSlack > m_window.size()) {
        // Move the last 32 KB down to the front; older bytes are out of reach.
        const size_t keep = std::min(m_rowAt, size_t(kMaxDistance));
        std::memmove(m_window.data(), m_window.data() + m_rowAt - keep, keep);
        m_windowStart += std::uint32_t(m_rowAt - keep);
        m_rowAt = keep;
    }
    return m_window.data() + m_rowAt;
}

void PictureDeflater::addRow()
{
    const std::uint8_t* row = m_window.data() + m_rowAt;
    // The row above is a match source only while its distance fits in the
    // window: rows up to 32 KB, 8192 pixels with alpha stay just over.
    const bool aboveInReach = m_rowsAdded > 0 && m_rowBytes <= kMaxDistance;
    m_position = m_windowStart + std::uint32_t(m_rowAt);
    tokenizeRow(row, aboveInReach ? row - m_rowBytes : nullptr);
    m_adler = adlerOf(m_adler, row, std::size_t(m_rowBytes));
    ++m_rowsAdded;
    m_rowAt += size_t(m_rowBytes);
    m_position += std::uint32_t(m_rowBytes);
    if (m_tokens.size() >= kBlockTokens)
        writeBlock(false);
}

void PictureDeflater::tokenizeRow(const std::uint8_t* row, const std::uint8_t* above)
{
    const int n = m_rowBytes;
    const int step = m_pixelBytes;
    // Stream position of the row's first byte, and how far back this
    // picture's stream reaches.
    const std::uint32_t rowAt = m_position;
    int i = 0;
    while (i < n) {
        const int limit = std::min(kMaxMatch, n - i);
        int best = 0, distance = 0;
        if (limit >= kMinMatch) {
            // The pixel to the left first: its distance costs no extra bits.
            if (i >= step) {
                best = matchLength(row + i, row + i - step, limit);
                distance = step;
                if (best < kMinMatch)
                    best = 0;
            }
            if (above && best < limit) {
                const int up = matchLength(row + i, above + i, limit);
                if (up > best && up >= kMinUpMatch) {
                    best = up;
                    distance = n;
                }
            }
            if (best < kMinMatch && limit >= 4) {
                std::uint32_t word;
                std::memcpy(&word, row + i, 4);
                const std::uint32_t h = (word * 2654435761u) >> (32 - kHashBits);
                const std::uint32_t here = rowAt + std::uint32_t(i);
                const std::uint32_t candidate = m_hash[h];
                m_hash[h] = here;
                const std::uint32_t back = here - candidate;
                if (back >= 1 && back <= std::uint32_t(kMaxDistance) && back <= here - m_pictureStart) {
                    const int found = matchLength(row + i, row + i - std::ptrdiff_t(back), limit);
                    if (found >= kMinHashMatch) {
                        best = found;
                        distance = int(back);
                    }
                }
            }
        }
        if (best >= kMinMatch) {
            match(best, distance);
            i += best;
        } else {
            literal(row[i]);
            ++i;
        }
    }
}

inline void PictureDeflater::literal(std::uint8_t byte)
{
    m_tokens.push_back(byte);
    ++m_litCounts[byte];
}

inline void PictureDeflater::match(int length, int distance)
{
    m_tokens.push_back(kMatchFlag | std::uint32_t(length - kMinMatch) << 16 | std::uint32_t(distance - 1));
    ++m_litCounts[257 + kLengthCode[size_t(length - kMinMatch)]];
    ++m_distCounts[distanceCode(distance)];
}

inline void PictureDeflater::putBits(std::uint32_t bits, int count)
{
    m_bitBuffer |= std::uint64_t(bits) << m_bitCount;
    m_bitCount += count;
    if (m_bitCount >= 32) {
        const std::uint32_t word = std::uint32_t(m_bitBuffer);
        const std::uint8_t bytes[4] = {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                                       std::uint8_t(word >> 24)};
        std::memcpy(m_out.data() + m_outAt, bytes, 4);
        m_outAt += 4;
        m_bitBuffer >>= 32;
        m_bitCount -= 32;
    }
}

void PictureDeflater::flushBits()
{
    while (m_bitCount > 0) {
        m_out[m_outAt++] = std::uint8_t(m_bitBuffer);
        m_bitBuffer >>= 8;
        m_bitCount = std::max(0, m_bitCount - 8);
    }
    m_bitBuffer = 0;
    m_bitCount = 0;
}

void PictureDeflater::writeBlock(bool last)
{
    m_litCounts[kEndOfBlock] = 1;
    // The fixed code spans 288 symbols; the two past 285 are never sent but
    // place the 9-bit codes.
    std::uint8_t litLengths[kFixedLitCodes] = {}, distLengths[kDistCodes];
    buildLengths(m_litCounts, kLitCodes, kMaxCodeBits, litLengths);
    buildLengths(m_distCounts, kDistCodes, kMaxCodeBits, distLengths);
    int litUsed = kLitCodes, distUsed = kDistCodes;
    while (litUsed > 257 && !litLengths[litUsed - 1])
        --litUsed;
    while (distUsed > 1 && !distLengths[distUsed - 1])
        --distUsed;

    // The code lengths as one sequence, runs written with the repeat
    // symbols: 16 repeats the previous length 3-6 times, 17 and 18 give 3-10
    // and 11-138 zeros.
    std::uint8_t sequence[kLitCodes + kDistCodes];
    std::copy(litLengths, litLengths + litUsed, sequence);
    std::copy(distLengths, distLengths + distUsed, sequence + litUsed);
    const int total = litUsed + distUsed;
    struct Run {
        std::uint8_t symbol, extra;
    };
    Run runs[kLitCodes + kDistCodes];
    int runCount = 0;
    std::uint32_t lengthCounts[kLengthCodes] = {};
    for (int i = 0; i < total;) {
        const std::uint8_t len = sequence[i];
        int j = i + 1;
        while (j < total && sequence[j] == len)
            ++j;
        int left = j - i;
        if (len == 0) {
            while (left >= 11) {
                const int take = std::min(left, 138);
                runs[runCount++] = {18, std::uint8_t(take - 11)};
                left -= take;
            }
            if (left >= 3) {
                runs[runCount++] = {17, std::uint8_t(left - 3)};
                left = 0;
            }
        } else {
            runs[runCount++] = {len, 0};
            --left;
            while (left >= 3) {
                const int take = std::min(left, 6);
                runs[runCount++] = {16, std::uint8_t(take - 3)};
                left -= take;
            }
        }
        while (left-- > 0)
            runs[runCount++] = {len, 0};
        i = j;
    }
    for (int r = 0; r < runCount; ++r)
        ++lengthCounts[runs[r].symbol];
    std::uint8_t codeLengths[kLengthCodes];
    buildLengths(lengthCounts, kLengthCodes, kMaxLengthCodeBits, codeLengths);
    int orderUsed = kLengthCodes;
    while (orderUsed > 4 && !codeLengths[kLengthOrder[orderUsed - 1]])
        --orderUsed;

    // Bits either way, to keep the shorter.
    auto extraOfRun = [](int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; };
    std::uint64_t dynamicBits = 5 + 5 + 4 + 3 * std::uint64_t(orderUsed);
    for (int s = 0; s < kLengthCodes; ++s)
        dynamicBits += std::uint64_t(lengthCounts[s]) * (codeLengths[s] + extraOfRun(s));
    std::uint64_t fixedBits = 0;
    for (int s = 0; s < kLitCodes; ++s) {
        const int extra = s > 256 ? kLengthExtra[s - 257] : 0;
        const int fixedLen = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        dynamicBits += std::uint64_t(m_litCounts[s]) * (litLengths[s] + extra);
        fixedBits += std::uint64_t(m_litCounts[s]) * (fixedLen + extra);
    }
    for (int s = 0; s < kDistCodes; ++s) {
        dynamicBits += std::uint64_t(m_distCounts[s]) * (distLengths[s] + kDistExtra[s]);
        fixedBits += std::uint64_t(m_distCounts[s]) * (5 + kDistExtra[s]);
    }
    const bool fixed = fixedBits <= dynamicBits;
    if (fixed) {
        for (int s = 0; s < kFixedLitCodes; ++s)
            litLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        std::fill(std::begin(distLengths), std::end(distLengths), std::uint8_t(5));
    }
    std::uint16_t litCodes[kFixedLitCodes], distCodes[kDistCodes];
    buildCodes(litLengths, kFixedLitCodes, litCodes);
    buildCodes(distLengths, kDistCodes, distCodes);

    // Room for the block: its header, at most 48 bits a symbol, the end of
    // block and the last bits of the stream; what is left over is cut off.
    m_outAt = m_out.size();
    m_out.resize(m_outAt + m_tokens.size() * 6 + 1024);
    putBits((last ? 1u : 0u) | (fixed ? kBlockFixed : kBlockDynamic) << 1, 3);
    if (!fixed) {
        std::uint16_t lengthCodes[kLengthCodes];
        buildCodes(codeLengths, kLengthCodes, lengthCodes);
        putBits(std::uint32_t(litUsed - 257), 5);
        putBits(std::uint32_t(distUsed - 1), 5);
        putBits(std::uint32_t(orderUsed - 4), 4);
        for (int k = 0; k < orderUsed; ++k)
            putBits(codeLengths[kLengthOrder[k]], 3);
        for (int r = 0; r < runCount; ++r) {
            putBits(lengthCodes[runs[r].symbol], codeLengths[runs[r].symbol]);
            if (const int extra = extraOfRun(runs[r].symbol))
                putBits(runs[r].extra, extra);
        }
    }
    for (const std::uint32_t token : m_tokens) {
        if (!(token & kMatchFlag)) {
            putBits(litCodes[token], litLengths[token]);
            continue;
        }
        const int length = int((token >> 16) & 0xFF) + kMinMatch;
        const int distance = int(token & 0xFFFF) + 1;
        const int lc = kLengthCode[size_t(length - kMinMatch)];
        const int dc = distanceCode(distance);
        putBits(litCodes[257 + lc], litLengths[257 + lc]);
        putBits(std::uint32_t(length - kLengthBase[lc]), kLengthExtra[lc]);
        putBits(distCodes[dc], distLengths[dc]);
        putBits(std::uint32_t(distance - kDistBase[dc]), kDistExtra[dc]);
    }
    putBits(litCodes[kEndOfBlock], litLengths[kEndOfBlock]);
    if (last)
        flushBits();
    m_out.resize(m_outAt);

    m_tokens.clear();
    std::fill(std::begin(m_litCounts), std::end(m_litCounts), 0u);
    std::fill(std::begin(m_distCounts), std::end(m_distCounts), 0u);
}

const std::vector<std::uint8_t>& PictureDeflater::finish()
{
    writeBlock(true);
    const std::uint8_t trailer[4] = {std::uint8_t(m_adler >> 24), std::uint8_t(m_adler >> 16),
                                     std::uint8_t(m_adler >> 8), std::uint8_t(m_adler)};
    m_out.insert(m_out.end(), trailer, trailer + 4);
    return m_out;
}
