#include "web/cache/webpicture.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/app/global.h"
#include "core/pictures/imageprobe.h"

namespace {

unsigned Be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned Le16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
unsigned long Be32(const unsigned char* p)
{
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}
unsigned long Le32(const unsigned char* p)
{
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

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

// Chunks up to IEND, and compressed data that ends as a stream and gives every row. The inflated
// rows are counted, not kept.
bool PngIsWhole(const unsigned char* d, size_t n)
{
    if (n < 33 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return false;
    const unsigned depth = d[24], colour = d[25];
    unsigned channels = 0;
    switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return false;
    }
    const unsigned long long expected = PngRowBytes(Be32(d + 16), Be32(d + 20), depth * channels, d[28] != 0);

    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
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
    return ended && anyData && streamEnded && !damaged && produced >= expected;
}

// Segments up to the end-of-image marker, with at least one scan whose entropy-coded data ends in a
// marker.
bool JpegIsWhole(const unsigned char* d, size_t n)
{
    size_t pos = 2;
    bool scanned = false;
    while (pos < n) {
        if (d[pos] != 0xFF)
            return false;
        while (pos < n && d[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const unsigned char marker = d[pos++];
        if (marker == 0xD9)
            return scanned;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (pos + 2 > n)
            return false;
        const size_t length = Be16(d + pos);
        if (length < 2 || length > n - pos)
            return false;
        pos += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: runs to the first marker that is neither a stuffed zero nor a restart.
        scanned = true;
        for (;;) {
            const void* found = std::memchr(d + pos, 0xFF, n - pos);
            if (found == nullptr)
                return false;
            pos = static_cast<size_t>(static_cast<const unsigned char*>(found) - d);
            if (pos + 1 >= n)
                return false;
            const unsigned char next = d[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                pos += 2;
            else if (next == 0xFF)
                ++pos;
            else
                break;
        }
    }
    return false;
}

bool SkipSubBlocks(const unsigned char* d, size_t n, size_t& pos)
{
    while (pos < n) {
        const size_t size = d[pos++];
        if (size == 0)
            return true;
        pos += size;
    }
    return false;
}

// Blocks up to the trailer, each picture's data sub-blocks ending with their terminator. That the
// pixel data fills the picture is the decoder's test.
bool GifIsWhole(const unsigned char* d, size_t n)
{
    if (n < 13)
        return false;
    size_t pos = 13;
    if (d[10] & 0x80)
        pos += 3u << ((d[10] & 7) + 1);
    bool any = false;
    while (pos < n) {
        const unsigned char block = d[pos++];
        if (block == 0x3B)
            return any;
        if (block == 0x21) {
            if (pos >= n)
                return false;
            ++pos;
            if (!SkipSubBlocks(d, n, pos))
                return false;
        } else if (block == 0x2C) {
            if (pos + 9 > n)
                return false;
            const unsigned char flags = d[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += 3u << ((flags & 7) + 1);
            if (pos >= n)
                return false;
            ++pos;  // LZW minimum code size
            if (!SkipSubBlocks(d, n, pos))
                return false;
            any = true;
        } else {
            return false;
        }
    }
    return false;
}

// Uncompressed rows must lie inside the file; otherwise the size the file header declares.
bool BmpIsWhole(const unsigned char* d, size_t n)
{
    if (n < 14 + 16)
        return false;
    const unsigned long fileSize = Le32(d + 2), offset = Le32(d + 10), header = Le32(d + 14);
    if (header >= 40 && n >= 14 + 20) {
        const long long width = static_cast<int32_t>(Le32(d + 18));
        long long height = static_cast<int32_t>(Le32(d + 22));
        const unsigned bits = Le16(d + 28);
        const unsigned long compression = Le32(d + 30);
        if (height < 0)
            height = -height;
        if (compression == 0 && width > 0) {
            const unsigned long long stride = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
            return offset + stride * static_cast<unsigned long long>(height) <= n;
        }
    }
    return fileSize <= n;
}

// Every entry lies inside the file (the probe checks that); an entry that is a PNG is whole itself.
bool IcoIsWhole(const unsigned char* d, size_t n)
{
    const unsigned count = Le16(d + 4);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = d + 6 + 16 * i;
        const unsigned long size = Le32(entry + 8), offset = Le32(entry + 12);
        if (offset >= n || size > n - offset)
            return false;
        if (size >= 8 && std::memcmp(d + offset, "\x89PNG\r\n\x1a\n", 8) == 0 && !PngIsWhole(d + offset, size))
            return false;
    }
    return true;
}

bool Measure(const unsigned char* d, size_t n, WebPicture::Role role, ImageProbe& probe)
{
    const bool icon = role == WebPicture::Icon;
    return d != nullptr && probe.Probe(d, n, icon ? WebPicture::IconMaxSide : WebPicture::PhotoMaxSide,
                                       icon ? WebPicture::IconMaxPixels : WebPicture::PhotoMaxPixels);
}

bool IsWhole(const unsigned char* d, size_t n, ImageProbe::Format format)
{
    switch (format) {
    case ImageProbe::Png: return PngIsWhole(d, n);
    case ImageProbe::Jpeg: return JpegIsWhole(d, n);
    case ImageProbe::Gif: return GifIsWhole(d, n);
    case ImageProbe::Bmp: return BmpIsWhole(d, n);
    case ImageProbe::Ico:
    case ImageProbe::Cur: return IcoIsWhole(d, n);
    case ImageProbe::Unknown: break;
    }
    return false;
}

std::mutex budgetMutex;
std::condition_variable budgetFreed;
long long budgetInUse = 0;
long long budgetPeak = 0;

// A share of the decode budget, held while one picture is decoded.
class BudgetShare {
public:
    explicit BudgetShare(long long bytes) : bytes(bytes)
    {
        std::unique_lock<std::mutex> lock(budgetMutex);
        budgetFreed.wait(lock, [bytes] {
            return budgetInUse == 0 || budgetInUse + bytes <= WebPicture::DecodeBudgetBytes;
        });
        budgetInUse += bytes;
        budgetPeak = std::max(budgetPeak, budgetInUse);
    }
    ~BudgetShare()
    {
        {
            std::lock_guard<std::mutex> lock(budgetMutex);
            budgetInUse -= bytes;
        }
        budgetFreed.notify_all();
    }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    const long long bytes;
};

}  // namespace

bool WebPicture::IsAcceptable(const unsigned char* data, size_t length, Role role)
{
    ImageProbe probe;
    return Measure(data, length, role, probe) && IsWhole(data, length, probe.format);
}

bool WebPicture::Decode(const unsigned char* data, size_t length, Role role, wxImage& image)
{
    image = wxImage();
    ImageProbe probe;
    if (length > static_cast<size_t>(ImageProbe::MaxFileSize) || !Measure(data, length, role, probe) ||
        !IsWhole(data, length, probe.format))
        return false;
    BudgetShare share(probe.pixels * BytesPerPixel);
    if (Global::LoadImageW(data, static_cast<int>(length), image))
        return true;
    image = wxImage();
    return false;
}

long long WebPicture::PeakBudgetInUse()
{
    std::lock_guard<std::mutex> lock(budgetMutex);
    return budgetPeak;
}

void WebPicture::ResetPeakBudget()
{
    std::lock_guard<std::mutex> lock(budgetMutex);
    budgetPeak = budgetInUse;
}
