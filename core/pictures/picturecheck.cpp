#include "core/pictures/picturecheck.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/pictures/byteorder.h"
#include "core/pictures/gifblocks.h"

namespace {

using Verdict = PictureCheck::Verdict;

using PictureBytes::Be16;
using PictureBytes::Be32;
using PictureBytes::Le16;
using PictureBytes::Le32;
using PictureBytes::PngSignature;

// ---- PNG ----

// The bytes of filtered rows a PNG's compressed data must give: a filter byte and the packed pixels
// per row, over the seven passes of an interlaced picture.
unsigned long long PngRowBytes(unsigned long width, unsigned long height, unsigned bitsPerPixel, bool interlaced)
{
    const auto rows = [bitsPerPixel](unsigned long long w, unsigned long long h) {
        return w == 0 || h == 0 ? 0ULL : h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    if (!interlaced)
        return rows(width, height);
    const unsigned x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
    const unsigned dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    unsigned long long total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const unsigned long long w = width > x0[pass] ? (width - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
        const unsigned long long h = height > y0[pass] ? (height - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
        total += rows(w, h);
    }
    return total;
}

// Bits per pixel of a colour type and depth the format allows; 0 for any other combination.
unsigned PngBitsPerPixel(unsigned colour, unsigned depth)
{
    const auto depthIn = [depth](std::initializer_list<unsigned> allowed) {
        return std::find(allowed.begin(), allowed.end(), depth) != allowed.end();
    };
    switch (colour) {
    case 0: return depthIn({1, 2, 4, 8, 16}) ? depth : 0;
    case 2: return depthIn({8, 16}) ? 3 * depth : 0;
    case 3: return depthIn({1, 2, 4, 8}) ? depth : 0;
    case 4: return depthIn({8, 16}) ? 2 * depth : 0;
    case 6: return depthIn({8, 16}) ? 4 * depth : 0;
    default: return 0;
    }
}

// Chunks up to IEND, and compressed data that ends as a stream after giving exactly the declared
// rows. Inflating stops as soon as the data gives more than the rows: a few bytes that inflate to
// gigabytes are refused after the first block past the rows, not inflated to their end.
Verdict CheckPng(const unsigned char* d, size_t n, DecodeBudget& budget, long long& work)
{
    if (n < 33 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return Verdict::NotAPicture;
    const unsigned long width = Be32(d + 16), height = Be32(d + 20);
    const unsigned bits = PngBitsPerPixel(d[25], d[24]);
    if (bits == 0 || d[26] != 0 || d[27] != 0 || d[28] > 1)
        return Verdict::NotAPicture;
    const unsigned long long expected = PngRowBytes(width, height, bits, d[28] != 0);

    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return Verdict::NotAPicture;
    unsigned char out[32768];
    unsigned long long produced = 0;
    bool streamEnded = false, ended = false, damaged = false, anyData = false;
    size_t pos = 8;
    while (!damaged && pos + 12 <= n) {
        const unsigned long length = Be32(d + pos);
        if (length > 0x7FFFFFFFul || length > n - pos - 12) {
            damaged = true;
            break;
        }
        const unsigned char* type = d + pos + 4;
        if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
        if (std::memcmp(type, "IDAT", 4) == 0 && length > 0) {
            anyData = true;
            if (streamEnded) {
                damaged = true;  // data after the end of the compressed stream
                break;
            }
            z.next_in = const_cast<unsigned char*>(d + pos + 8);
            z.avail_in = static_cast<uInt>(length);
            while (z.avail_in > 0 && !streamEnded) {
                z.next_out = out;
                z.avail_out = sizeof out;
                const int result = inflate(&z, Z_NO_FLUSH);
                produced += sizeof out - z.avail_out;
                if (produced > expected || !budget.Check()) {
                    damaged = true;  // more rows than declared, or a stop
                    break;
                }
                if (result == Z_STREAM_END)
                    streamEnded = true;
                else if (result != Z_OK && result != Z_BUF_ERROR) {
                    damaged = true;
                    break;
                }
                if (result == Z_BUF_ERROR && z.avail_out != 0)
                    break;
            }
        }
        pos += 12 + length;
    }
    inflateEnd(&z);
    if (!(ended && anyData && streamEnded && !damaged && produced == expected))
        return Verdict::CutShort;
    // Inflating the rows once more, unfiltering and converting every pixel.
    work = static_cast<long long>(expected / 2) + static_cast<long long>(width) * static_cast<long long>(height);
    return Verdict::Sound;
}

// ---- JPEG ----

struct JpegComponent {
    int id;
    int h, v;
    std::vector<int> al;  // progressive: the point transform each coefficient has reached, -1 for none
    bool scanned = false;
};

bool IsFrameHeader(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Segments up to the end-of-image marker: one frame, each scan's data ending in a marker, every
// component in a scan (a progressive frame: every coefficient refined to its last bit, in an order
// the format allows). The work counts every scan's blocks: a scan walks them all whatever its size.
Verdict CheckJpeg(const unsigned char* d, size_t n, long long& work)
{
    std::vector<JpegComponent> components;
    bool progressive = false;
    long long width = 0, height = 0;
    int hmax = 1, vmax = 1, scans = 0;
    long long scanWork = 0;
    bool ended = false;
    size_t pos = 2;
    while (pos < n) {
        if (d[pos] != 0xFF)
            return Verdict::CutShort;
        while (pos < n && d[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return Verdict::CutShort;
        const unsigned char marker = d[pos++];
        if (marker == 0xD9) {
            ended = true;
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (pos + 2 > n)
            return Verdict::CutShort;
        const size_t length = Be16(d + pos);
        if (length < 2 || length > n - pos)
            return Verdict::CutShort;
        const unsigned char* segment = d + pos + 2;
        const size_t size = length - 2;
        pos += length;
        if (IsFrameHeader(marker)) {
            if (!components.empty() || size < 6)
                return Verdict::NotAPicture;  // a second frame (hierarchical files), or no room
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            height = Be16(segment + 1);
            width = Be16(segment + 3);
            const int count = segment[5];
            if (count < 1 || count > 4 || size < 6 + 3 * static_cast<size_t>(count))
                return Verdict::NotAPicture;
            for (int i = 0; i < count; ++i) {
                const unsigned char* c = segment + 6 + 3 * i;
                JpegComponent component{c[0], c[1] >> 4, c[1] & 15, std::vector<int>(64, -1)};
                if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
                    return Verdict::NotAPicture;
                hmax = std::max(hmax, component.h);
                vmax = std::max(vmax, component.v);
                components.push_back(component);
            }
            continue;
        }
        if (marker != 0xDA)
            continue;
        // A scan: its header, then entropy-coded data up to the first marker that is neither a stuffed
        // zero nor a restart.
        if (components.empty() || size < 1 || ++scans > PictureCheck::MaxJpegScans)
            return scans > PictureCheck::MaxJpegScans ? Verdict::TooCostly : Verdict::NotAPicture;
        const int count = segment[0];
        if (count < 1 || count > 4 || size != 4 + 2 * static_cast<size_t>(count))
            return Verdict::NotAPicture;
        const int ss = segment[1 + 2 * count], se = segment[2 + 2 * count];
        const int ah = segment[3 + 2 * count] >> 4, al = segment[3 + 2 * count] & 15;
        long long blocks = 0;
        long long mcuUnits = 0;
        for (int i = 0; i < count; ++i) {
            auto it = std::find_if(components.begin(), components.end(),
                                   [&](const JpegComponent& c) { return c.id == segment[1 + 2 * i]; });
            if (it == components.end())
                return Verdict::NotAPicture;
            it->scanned = true;
            mcuUnits += it->h * it->v;
            if (count == 1) {
                const long long w = (width * it->h + hmax - 1) / hmax, h = (height * it->v + vmax - 1) / vmax;
                blocks = ((w + 7) / 8) * ((h + 7) / 8);
            }
            if (!progressive)
                continue;
            // Spectral selection within one band, DC alone, AC of one component only; each
            // coefficient first at some point transform, then refined one bit at a time.
            if (ss > se || se > 63 || (ss == 0 && se != 0) || (ss > 0 && count != 1) || al > 13)
                return Verdict::CutShort;
            for (int k = ss; k <= se; ++k) {
                int& reached = it->al[static_cast<size_t>(k)];
                if (k > 0 && it->al[0] < 0)
                    return Verdict::CutShort;  // AC before DC
                if (ah == 0 ? reached != -1 : (reached != ah || al != ah - 1))
                    return Verdict::CutShort;
                reached = al;
            }
        }
        if (count > 1)
            blocks = ((width + 8 * hmax - 1) / (8 * hmax)) * ((height + 8 * vmax - 1) / (8 * vmax)) * mcuUnits;
        scanWork += 8 * std::max(blocks, 256LL);
        for (;;) {
            const void* found = std::memchr(d + pos, 0xFF, n - pos);
            if (found == nullptr)
                return Verdict::CutShort;
            pos = static_cast<size_t>(static_cast<const unsigned char*>(found) - d);
            if (pos + 1 >= n)
                return Verdict::CutShort;
            const unsigned char next = d[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                pos += 2;
            else if (next == 0xFF)
                ++pos;
            else
                break;
        }
    }
    if (!ended || scans == 0)
        return Verdict::CutShort;
    for (const JpegComponent& c : components) {
        if (!c.scanned)
            return Verdict::CutShort;  // a component whose scan never came
        if (progressive && std::any_of(c.al.begin(), c.al.end(), [](int reached) { return reached != 0; }))
            return Verdict::CutShort;  // a coefficient whose last scans never came
    }
    work = scanWork + width * height;
    return Verdict::Sound;
}

// ---- GIF ----

// Blocks up to the trailer, each picture's data sub-blocks ending with their terminator. That the
// pixel data fills the picture is the decoder's test.
Verdict CheckGif(const unsigned char* d, size_t n)
{
    if (n < 13)
        return Verdict::NotAPicture;
    size_t pos = 13;
    if (d[10] & 0x80)
        pos += 3u << ((d[10] & 7) + 1);
    bool any = false;
    while (pos < n) {
        const unsigned char block = d[pos++];
        if (block == 0x3B)
            return any ? Verdict::Sound : Verdict::CutShort;
        if (block == 0x21) {
            if (pos >= n)
                return Verdict::CutShort;
            ++pos;
            if (!gifblocks::SkipSubBlocks(d, n, pos))
                return Verdict::CutShort;
        } else if (block == 0x2C) {
            if (pos + 9 > n)
                return Verdict::CutShort;
            const unsigned char flags = d[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += 3u << ((flags & 7) + 1);
            if (pos >= n)
                return Verdict::CutShort;
            ++pos;  // LZW minimum code size
            if (!gifblocks::SkipSubBlocks(d, n, pos))
                return Verdict::CutShort;
            any = true;
        } else {
            return Verdict::CutShort;
        }
    }
    return Verdict::CutShort;
}

// ---- BMP and icon entries ----

// Run-length data from pos: runs, row ends and jumps up to the end-of-bitmap mark, which must come
// inside the file after the last row was reached. Data that stops early is a file cut short, even
// when the header names no file size.
Verdict CheckRunLengths(const unsigned char* d, size_t n, size_t pos, long long height, bool fourBits)
{
    long long y = 0;
    while (pos + 2 <= n) {
        const unsigned count = d[pos], value = d[pos + 1];
        pos += 2;
        if (count > 0)
            continue;  // a run of count pixels
        if (value == 0) {
            if (++y > height)
                return Verdict::CutShort;  // rows beyond the picture
        } else if (value == 1) {
            return y >= height - 1 ? Verdict::Sound : Verdict::CutShort;
        } else if (value == 2) {
            if (pos + 2 > n)
                return Verdict::CutShort;
            y += d[pos + 1];
            pos += 2;
            if (y > height)
                return Verdict::CutShort;
        } else {
            size_t bytes = fourBits ? (value + 1) / 2 : value;
            bytes += bytes & 1;
            if (bytes > n - pos)
                return Verdict::CutShort;
            pos += bytes;
        }
    }
    return Verdict::CutShort;
}

// A bitmap file: its rows (uncompressed) or its run-length data inside the file.
Verdict CheckBmp(const unsigned char* d, size_t n, long long pixels, long long& work)
{
    if (n < 14 + 16)
        return Verdict::NotAPicture;
    const unsigned long offset = Le32(d + 10), header = Le32(d + 14);
    long long width, height;
    unsigned bits;
    unsigned long compression = 0;
    if (header == 12) {
        width = Le16(d + 18);
        height = Le16(d + 20);
        bits = Le16(d + 24);
    } else if (header >= 40 && n >= 14 + 40) {
        width = static_cast<int32_t>(Le32(d + 18));
        height = static_cast<int32_t>(Le32(d + 22));
        bits = Le16(d + 28);
        compression = Le32(d + 30);
    } else {
        return Verdict::NotAPicture;
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || offset < 14 + header || offset > n)
        return Verdict::CutShort;
    work = 2 * pixels;
    if (compression == 0 || compression == 3 || compression == 6) {
        if (bits == 0 || bits > 32)
            return Verdict::NotAPicture;
        const unsigned long long stride = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
        return offset + stride * static_cast<unsigned long long>(height) <= n ? Verdict::Sound : Verdict::CutShort;
    }
    if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4))
        return CheckRunLengths(d, n, offset, height, compression == 2);
    return Verdict::NotAPicture;  // JPEG or PNG inside a bitmap, or what no decoder here reads
}

Verdict Check(const unsigned char* d, size_t n, ImageProbe::Format format, long long pixels, DecodeBudget& budget,
              long long& work);

// Every entry inside the file: a PNG entry whole itself, a bitmap entry with its palette, its colour
// rows and its mask rows.
Verdict CheckIco(const unsigned char* d, size_t n, DecodeBudget& budget, long long& work)
{
    const unsigned count = Le16(d + 4);
    work = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = d + 6 + 16 * i;
        const unsigned long size = Le32(entry + 8), offset = Le32(entry + 12);
        if (offset >= n || size > n - offset)
            return Verdict::CutShort;
        const unsigned char* image = d + offset;
        if (size >= 8 && std::memcmp(image, PngSignature, 8) == 0) {
            long long entryWork = 0;
            const Verdict verdict = Check(image, size, ImageProbe::Png, 0, budget, entryWork);
            if (verdict != Verdict::Sound)
                return verdict;
            work += entryWork;
            continue;
        }
        if (size < 12)
            return Verdict::CutShort;
        const unsigned long header = Le32(image);
        unsigned long long width, height, bits, colours = 0, paletteEntrySize = 4;
        if (header == 12) {
            width = Le16(image + 4);
            height = Le16(image + 6) / 2;
            bits = Le16(image + 10);
            paletteEntrySize = 3;
        } else if (header >= 40 && size >= 40) {
            width = static_cast<uint32_t>(Le32(image + 4));
            height = static_cast<uint32_t>(std::abs(static_cast<int32_t>(Le32(image + 8)))) / 2;
            bits = Le16(image + 14);
            colours = Le32(image + 32);
        } else {
            return Verdict::NotAPicture;
        }
        if (bits == 0 || bits > 32)
            return Verdict::NotAPicture;
        if (bits <= 8 && (colours == 0 || colours > (1ULL << bits)))
            colours = 1ULL << bits;
        if (bits > 8)
            colours = 0;
        const unsigned long long colourStride = ((width * bits + 31) / 32) * 4;
        const unsigned long long maskStride = ((width + 31) / 32) * 4;
        const unsigned long long needed = header + colours * paletteEntrySize + (colourStride + maskStride) * height;
        if (needed > size)
            return Verdict::CutShort;
        work += 2 * static_cast<long long>(width * height);
    }
    return Verdict::Sound;
}

Verdict Check(const unsigned char* d, size_t n, ImageProbe::Format format, long long pixels, DecodeBudget& budget,
              long long& work)
{
    switch (format) {
    case ImageProbe::Png: return CheckPng(d, n, budget, work);
    case ImageProbe::Jpeg: return CheckJpeg(d, n, work);
    case ImageProbe::Gif:
        work = pixels;
        return CheckGif(d, n);
    case ImageProbe::Bmp: return CheckBmp(d, n, pixels, work);
    case ImageProbe::Ico:
    case ImageProbe::Cur: return CheckIco(d, n, budget, work);
    case ImageProbe::Unknown: break;
    }
    return Verdict::NotAPicture;
}

}  // namespace

PictureCheck::Verdict PictureCheck::Inspect(const unsigned char* data, size_t length, int maxSide,
                                            long long maxPixels, ImageProbe& probe, long long& work,
                                            long long maxWork)
{
    work = 0;
    if (data == nullptr || length > static_cast<size_t>(ImageProbe::MaxFileSize))
        return data == nullptr ? NotAPicture : TooLarge;
    if (!probe.Probe(data, length, maxSide, maxPixels))
        return probe.oversize ? TooLarge : NotAPicture;
    // The check walks the bytes once; only a PNG's rows are inflated, and that a stop ends.
    DecodeBudget budget(maxWork);
    long long estimate = 0;
    const Verdict verdict = Check(data, length, probe.format, probe.pixels, budget, estimate);
    if (verdict != Sound)
        return verdict;
    if (estimate > maxWork)
        return TooCostly;
    work = estimate;
    return Sound;
}
