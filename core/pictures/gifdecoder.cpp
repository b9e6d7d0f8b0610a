#include "core/pictures/gifdecoder.h"

#include <cstring>

#include "core/pictures/byteorder.h"
#include "core/pictures/imageprobe.h"

namespace {

using PictureBytes::Le16;

// Reads the LZW data sub-blocks one code at a time, least significant bit first.
class CodeReader {
public:
    CodeReader(const unsigned char* d, size_t n, size_t pos) : d(d), n(n), pos(pos) {}
    // -1 at the end of the data.
    int Next(int bits)
    {
        while (count < bits) {
            if (blockLeft == 0) {
                if (pos >= n || d[pos] == 0)
                    return -1;
                blockLeft = d[pos++];
            }
            if (pos >= n)
                return -1;
            buffer |= static_cast<unsigned long>(d[pos++]) << count;
            count += 8;
            --blockLeft;
        }
        const int code = static_cast<int>(buffer & ((1ul << bits) - 1));
        buffer >>= bits;
        count -= bits;
        return code;
    }

private:
    const unsigned char* d;
    size_t n, pos;
    size_t blockLeft = 0;
    unsigned long buffer = 0;
    int count = 0;
};

// Decodes the LZW stream into pixels colour indexes (at most pixels.size() of them); false when a
// code is impossible or the stream ends before every pixel has its colour (a file cut short).
bool DecodeLzw(CodeReader& reader, int minimumCodeSize, std::vector<unsigned char>& pixels, DecodeBudget* budget)
{
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    int codeBits = minimumCodeSize + 1, nextFree = clear + 2, previous = -1;
    std::vector<int> prefix(4096, -1);
    std::vector<unsigned char> suffix(4096, 0), stack(4097);
    for (int i = 0; i < clear; ++i)
        suffix[i] = static_cast<unsigned char>(i);
    unsigned char firstOfPrevious = 0;
    size_t written = 0;
    size_t counted = 0;  // pixels already spent from the budget

    while (written < pixels.size()) {
        if (budget != nullptr && written - counted >= 4096) {
            if (!budget->Spend(static_cast<long long>(written - counted)))
                return false;
            counted = written;
        }
        const int code = reader.Next(codeBits);
        if (code < 0 || code == end)
            return false;
        if (code == clear) {
            codeBits = minimumCodeSize + 1;
            nextFree = clear + 2;
            previous = -1;
            continue;
        }
        if (code > nextFree || (code == nextFree && previous < 0))
            return false;

        // The code's string, last character first.
        size_t depth = 0;
        int walk = code;
        if (code == nextFree) {  // the string of the previous code plus its own first character
            stack[depth++] = firstOfPrevious;
            walk = previous;
        }
        while (walk >= clear) {
            if (depth >= 4096)
                return false;
            stack[depth++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[depth++] = static_cast<unsigned char>(walk);
        const unsigned char first = static_cast<unsigned char>(walk);

        // A full table simply stops growing until the next clear code.
        if (previous >= 0 && nextFree < 4096) {
            prefix[nextFree] = previous;
            suffix[nextFree] = first;
            ++nextFree;
            if (nextFree == (1 << codeBits) && codeBits < 12)
                ++codeBits;
        }
        while (depth > 0 && written < pixels.size())
            pixels[written++] = stack[--depth];
        previous = code;
        firstOfPrevious = first;
    }
    return budget == nullptr || budget->Spend(static_cast<long long>(written - counted));
}

// The most pixels that the LZW data sub-blocks starting at pos can give: each code adds at most one
// more pixel than the code before it, up to the longest string the table can hold. A picture that
// declares more than this is cut short (or forged), and is refused before its pixels are allocated.
long long MostPixelsOfData(const unsigned char* d, size_t n, size_t pos, int minimumCodeSize)
{
    long long bytes = 0;
    while (pos < n && d[pos] != 0) {
        bytes += d[pos];
        pos += d[pos] + 1;
    }
    const long long codes = bytes * 8 / (minimumCodeSize + 1);
    const long long longest = 4096;
    if (codes <= longest)
        return codes * (codes + 1) / 2;
    return longest * (longest + 1) / 2 + (codes - longest) * longest;
}

// The order in which an interlaced picture's rows arrive.
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            rows.push_back(y);
    return rows;
}

}  // namespace

bool GifDecoder::Decode(const unsigned char* d, size_t n, DecodeBudget* budget)
{
    width = height = 0;
    rgb.clear();
    alpha.clear();
    ImageProbe probe;
    if (!probe.Probe(d, n) || probe.format != ImageProbe::Gif)
        return false;

    const unsigned char* palette = nullptr;
    size_t paletteSize = 0;
    size_t pos = 13;
    if (d[10] & 0x80) {
        palette = d + pos;
        paletteSize = size_t(2) << (d[10] & 7);
        pos += 3 * paletteSize;
    }
    int transparent = -1;
    while (pos < n) {
        const unsigned char block = d[pos++];
        if (block == 0x21) {  // extension; a graphic control extension may name a transparent colour
            if (pos + 1 >= n)
                return false;
            const unsigned char label = d[pos++];
            if (label == 0xF9 && pos + 5 <= n && d[pos] >= 4)
                transparent = (d[pos + 1] & 1) ? d[pos + 4] : -1;
            while (pos < n && d[pos] != 0)
                pos += d[pos] + 1;
            ++pos;
            continue;
        }
        if (block != 0x2C || pos + 9 > n)
            return false;
        const int w = static_cast<int>(Le16(d + pos + 4)), h = static_cast<int>(Le16(d + pos + 6));
        const unsigned char flags = d[pos + 8];
        pos += 9;
        if (flags & 0x80) {
            palette = d + pos;
            paletteSize = size_t(2) << (flags & 7);
            pos += 3 * paletteSize;
        }
        if (palette == nullptr || pos >= n)
            return false;
        const int minimumCodeSize = d[pos++];
        if (minimumCodeSize < 2 || minimumCodeSize > 8)
            return false;

        if (static_cast<long long>(w) * h > MostPixelsOfData(d, n, pos, minimumCodeSize))
            return false;
        std::vector<unsigned char> indexes(static_cast<size_t>(w) * h, 0);
        CodeReader reader(d, n, pos);
        if (!DecodeLzw(reader, minimumCodeSize, indexes, budget))
            return false;

        width = w;
        height = h;
        rgb.assign(indexes.size() * 3, 0);
        alpha.assign(indexes.size(), 0);
        const std::vector<int> rows = RowOrder(h, (flags & 0x40) != 0);
        for (int i = 0; i < h; ++i) {
            for (int x = 0; x < w; ++x) {
                const int index = indexes[static_cast<size_t>(i) * w + x];
                if (index == transparent || static_cast<size_t>(index) >= paletteSize)
                    continue;
                const size_t pixel = static_cast<size_t>(rows[i]) * w + x;
                std::memcpy(&rgb[3 * pixel], palette + 3 * index, 3);
                alpha[pixel] = 255;
            }
        }
        return true;
    }
    return false;
}
