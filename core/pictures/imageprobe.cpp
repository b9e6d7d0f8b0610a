/*
 * Reads an encoded picture's format and declared size from its header bytes, without decoding it.
 * Probe picks a format from the leading signature and hands the bytes to a reader for that format.
 * The reader walks the headers and passes each frame's or icon entry's width and height to one
 * shared Frames accumulator, which stops at the first empty or over-limit size. Only after the
 * reader succeeds are format, width, height and pixels copied out; on failure only oversize is
 * kept.
 */
#include "core/pictures/imageprobe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/pictures/byteorder.h"
#include "core/pictures/gifblocks.h"

namespace {

using PictureBytes::Be16;
using PictureBytes::Be32;
using PictureBytes::Le16;
using PictureBytes::Le32Signed;
using PictureBytes::PngSignature;

// Collects frames; false once one is empty or beyond the limits.
struct Frames {
    // Probe overwrites both limits before any reader runs, so these defaults apply only to a
    // Frames built elsewhere.
    int maxSide = ImageProbe::MaxSide;
    long long maxPixels = ImageProbe::MaxPixels;
    int width = 0, height = 0;
    long long pixels = 0;
    // Set only by the side and pixel limits; a zero or negative size fails without setting it.
    bool oversize = false;
    bool Add(long long w, long long h)
    {
        if (w <= 0 || h <= 0)
            return false;
        if (w > maxSide || h > maxSide) {
            oversize = true;
            return false;
        }
        // After the side check, w and h are each at most maxSide (16384), so w*h fits easily;
        // summing across frames makes every GIF frame and icon entry count against maxPixels.
        pixels += w * h;
        if (pixels > maxPixels) {
            oversize = true;
            return false;
        }
        // Keeps the largest frame by area, and a tie goes to the later frame: 10x10 followed by
        // 5x20 (also 100) leaves 5x20.
        if (w * h >= static_cast<long long>(width) * height) {
            width = static_cast<int>(w);
            height = static_cast<int>(h);
        }
        return true;
    }
};

bool ProbePng(const unsigned char* d, size_t n, Frames& frames)
{
    // Signature, then the IHDR chunk: length, type, width, height.
    if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return false;
    // IHDR follows the 8-byte signature and the chunk's 4-byte length, so its type sits at 12, the
    // width at 16 and the height at 20.
    return frames.Add(Be32(d + 16), Be32(d + 20));
}

// Every frame counts: a decoder that keeps them all must not be able to run out of memory.
bool ProbeGif(const unsigned char* d, size_t n, Frames& frames)
{
    if (n < 13)
        return false;
    // The logical screen is held only to the side limit; its area is not added to pixels.
    if (Le16(d + 6) > static_cast<unsigned>(frames.maxSide) || Le16(d + 8) > static_cast<unsigned>(frames.maxSide)) {
        frames.oversize = true;  // the logical screen
        return false;
    }
    size_t pos = 13;
    // The table holds 2^(k+1) three-byte entries, so low bits 7 skip 3 << 8 = 768 bytes; if pos
    // then passes n, the loop never runs and any stays false.
    if (d[10] & 0x80)
        pos += 3u << ((d[10] & 7) + 1);  // global colour table
    bool any = false;
    while (pos < n) {
        const unsigned char block = d[pos++];
        if (block == 0x3B)  // trailer
            break;
        if (block == 0x21) {  // extension: label, then sub-blocks
            if (pos >= n)
                return false;
            // Skips the extension's label byte.
            ++pos;
            if (!gifblocks::SkipSubBlocks(d, n, pos))
                return false;
        } else if (block == 0x2C) {  // image descriptor
            if (pos + 9 > n)
                return false;
            // The 9-byte descriptor holds left and top first, then the width at 4 and the height
            // at 6.
            if (!frames.Add(Le16(d + pos + 4), Le16(d + pos + 6)))
                return false;
            const unsigned char flags = d[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += 3u << ((flags & 7) + 1);  // local colour table
            // The LZW minimum code size: the format allows 2 to 8.
            if (pos >= n || d[pos] < 2 || d[pos] > 8)
                return false;
            ++pos;
            if (!gifblocks::SkipSubBlocks(d, n, pos))
                return false;
            any = true;
        } else {
            break;  // the decoder stops here too
        }
    }
    // A file that reaches its trailer without any image descriptor is refused.
    return any;
}

bool ProbeJpeg(const unsigned char* d, size_t n, Frames& frames)
{
    // Starts after FF D8, the start-of-image marker Probe matched.
    size_t pos = 2;
    while (pos + 1 < n) {
        if (d[pos] != 0xFF)
            return false;
        // Fill bytes of 0xFF before a marker are skipped.
        while (pos < n && d[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const unsigned char marker = d[pos++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;  // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            return false;  // end of image or scan data before any frame header
        if (pos + 2 > n)
            return false;
        const size_t length = Be16(d + pos);
        if (length < 2)
            return false;
        // C4, C8 and CC share the frame-header range, but the check excludes them.
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (length < 7 || pos + 7 > n)
                return false;
            // After the 2-byte length comes a precision byte, then the height at 3 and the width
            // at 5; only the first frame header is read.
            return frames.Add(Be16(d + pos + 5), Be16(d + pos + 3));
        }
        // The length counts its own two bytes, so pos lands on the next marker; if that passes n,
        // the loop ends with false.
        pos += length;
    }
    return false;
}

// A device-independent bitmap header: the size it declares (an icon's holds twice its height).
bool ProbeDib(const unsigned char* d, size_t n, bool halfHeight, Frames& frames)
{
    if (n < 4)
        return false;
    const long headerSize = Le32Signed(d);
    long long w, h;
    if (headerSize == 12) {
        if (n < 12)
            return false;
        w = Le16(d + 4);
        h = Le16(d + 6);
    } else if (headerSize >= 40) {
        if (n < 12)
            return false;
        w = Le32Signed(d + 4);
        h = Le32Signed(d + 8);
        if (h < 0)
            h = -h;  // top-down rows
    } else {
        return false;
    }
    if (halfHeight)
        h /= 2;
    return frames.Add(w, h);
}

bool ProbeBmp(const unsigned char* d, size_t n, Frames& frames)
{
    // Skips the 14-byte file header.
    return n >= 14 && ProbeDib(d + 14, n - 14, false, frames);
}

// Icons and cursors: every entry is checked, since the decoder chooses among them.
bool ProbeIco(const unsigned char* d, size_t n, Frames& frames)
{
    if (n < 6)
        return false;
    const unsigned count = Le16(d + 4);
    // 6 header bytes plus 16 per directory entry; the size_t cast keeps the product from
    // overflowing.
    if (count == 0 || 6 + 16 * static_cast<size_t>(count) > n)
        return false;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = d + 6 + 16 * i;
        const unsigned long size = static_cast<unsigned long>(Le32Signed(entry + 8));
        const unsigned long offset = static_cast<unsigned long>(Le32Signed(entry + 12));
        // Written as size > n - offset, so offset + size cannot overflow.
        if (offset >= n || size > n - offset)
            return false;
        const unsigned char* image = d + offset;
        const bool ok = size >= 8 && std::memcmp(image, PngSignature, 8) == 0 ? ProbePng(image, size, frames)
                                                                             : ProbeDib(image, size, true, frames);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

bool ImageProbe::Probe(const unsigned char* d, size_t n) { return Probe(d, n, MaxSide, MaxPixels); }

bool ImageProbe::Probe(const unsigned char* d, size_t n, int maxSide, long long maxPixels)
{
    // Results are reset first, so a failed probe leaves none from an earlier call.
    format = Unknown;
    width = height = 0;
    pixels = 0;
    oversize = false;
    // The signature tests below read d[0] to d[3] without checking n again.
    if (d == nullptr || n < 4)
        return false;

    Format f = Unknown;
    if (n >= 8 && std::memcmp(d, PngSignature, 8) == 0)
        f = Png;
    else if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        f = Gif;
    else if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        f = Jpeg;
    else if (d[0] == 'B' && d[1] == 'M')
        f = Bmp;
    else if (d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0)
        f = d[2] == 1 ? Ico : Cur;

    Frames frames;
    // A caller's limits can only tighten: a maxSide of 100000 still becomes 16384.
    frames.maxSide = std::min(maxSide, static_cast<int>(MaxSide));
    frames.maxPixels = std::min(maxPixels, MaxPixels);
    bool ok = false;
    switch (f) {
    case Png: ok = ProbePng(d, n, frames); break;
    case Gif: ok = ProbeGif(d, n, frames); break;
    case Jpeg: ok = ProbeJpeg(d, n, frames); break;
    case Bmp: ok = ProbeBmp(d, n, frames); break;
    case Ico:
    case Cur: ok = ProbeIco(d, n, frames); break;
    case Unknown: break;
    }
    if (!ok) {
        oversize = frames.oversize;
        return false;
    }
    format = f;
    width = frames.width;
    height = frames.height;
    pixels = frames.pixels;
    return true;
}
