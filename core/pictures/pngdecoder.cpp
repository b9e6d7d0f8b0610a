/*
 * Decodes a PNG from memory through libpng into an RGB plane plus an optional alpha plane, and
 * encodes such a picture back into a minimal PNG. Decode gives libpng a reader over the caller's
 * bytes. DecodeWith reads the header and every row into a four-byte-per-pixel buffer, spending
 * from the budget, and Decode then splits that buffer into the picture's planes. libpng reports
 * errors by jumping back to the setjmp in DecodeWith, so every failure comes out there as false.
 * Encode writes unfiltered rows, deflates them with zlib and wraps them in IHDR, IDAT and IEND
 * chunks.
 */
#include "core/pictures/pngdecoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {

struct Source {
    const unsigned char* data;
    size_t length;
    size_t position;
};

// This is libpng's read callback. position never passes length, so the subtraction cannot wrap; a
// request beyond the remaining bytes, as a truncated file makes, raises a libpng error instead of
// copying.
void ReadBytes(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->length - source->position)
        png_error(png, "read past the end");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// Every libpng error, including the one ReadBytes raises, jumps back to the setjmp in DecodeWith;
// the message is dropped.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Chunks that cost inflating (compressed text, colour profiles) or that nothing here shows: skipped
// unread.
const png_byte IgnoredChunks[] = {'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0', 't', 'E', 'X', 't', '\0',
                                  'i', 'C', 'C', 'P', '\0', 's', 'P', 'L', 'T', '\0', 'e', 'X', 'I', 'f', '\0'};

struct Rows {
    // The whole picture at four bytes per pixel, kept by the caller so that it can be split after
    // the libpng structures are destroyed.
    std::vector<unsigned char> rgba;
    std::vector<png_bytep> pointers;
};

bool DecodeWith(png_structp png, png_infop info, DecodeBudget& budget, RawPicture& picture, Rows& rows,
                bool& hasAlpha)
{
    // Returns a second time, with a non-zero value, when OnError jumps back; the caller then
    // destroys the structures and clears the picture.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    // IgnoredChunks holds six names, each ended by a zero byte; the second call applies the same
    // discarding to every other unknown chunk.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IgnoredChunks, 6);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    // Taken before the transforms, because png_set_expand turns a tRNS chunk into an alpha
    // channel.
    hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // With the transforms above every pixel should be four bytes; any other row size would not fit
    // the buffer laid out below, so the picture is refused.
    if (width == 0 || height == 0 || png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        return false;
    rows.rgba.resize(static_cast<size_t>(width) * height * 4);
    // An interlaced PNG is read once per pass over the same rows, so it is charged once per pass:
    // 100 by 50 pixels with seven passes spends 7 × 50 × 100 = 35000.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!budget.Spend(width))
                return false;
            png_read_row(png, rows.rgba.data() + static_cast<size_t>(y) * width * 4, nullptr);
        }
    }
    // The end of the file is not read: what follows the rows costs inflating and shows nothing.
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    return true;
}

// Writes the low 32 bits, most significant byte first, as PNG stores numbers: 266 gives 00 00 01
// 0A.
void Be32(std::string& out, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk is its data length, its four-letter type, the data, then a CRC-32 taken over the type
// and the data but not the length.
void Chunk(std::string& png, const char* type, const std::string& data)
{
    Be32(png, data.size());
    const size_t start = png.size();
    png.append(type, 4);
    png += data;
    Be32(png, crc32(0, reinterpret_cast<const Bytef*>(png.data() + start), static_cast<uInt>(png.size() - start)));
}

}  // namespace

bool PngDecoder::Decode(const unsigned char* data, size_t length, DecodeBudget& budget, RawPicture& picture)
{
    picture.Clear();
    if (data == nullptr || length < 8 || png_sig_cmp(data, 0, 8) != 0 || !budget.Check())
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    Source source{data, length, 0};
    png_set_read_fn(png, &source, ReadBytes);
    Rows rows;
    bool hasAlpha = false;
    const bool decoded = DecodeWith(png, info, budget, picture, rows, hasAlpha);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        picture.Clear();
        return false;
    }
    const size_t width = static_cast<size_t>(picture.width), pixels = width * picture.height;
    picture.rgb.resize(pixels * 3);
    if (hasAlpha)
        picture.alpha.resize(pixels);
    for (size_t row = 0; row < static_cast<size_t>(picture.height); ++row) {
        if (!budget.Check()) {
            picture.Clear();
            return false;
        }
        for (size_t i = row * width; i < (row + 1) * width; ++i) {
            std::memcpy(&picture.rgb[3 * i], &rows.rgba[4 * i], 3);
            if (hasAlpha)
                picture.alpha[i] = rows.rgba[4 * i + 3];
        }
    }
    return true;
}

std::string PngDecoder::Encode(const RawPicture& picture)
{
    const size_t width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
    if (width == 0 || height == 0 || picture.rgb.size() != width * height * 3 ||
        (!picture.alpha.empty() && picture.alpha.size() != width * height))
        return std::string();
    const bool alpha = !picture.alpha.empty();
    const size_t channels = alpha ? 4 : 3;
    std::string rows;
    rows.reserve(height * (1 + width * channels));
    for (size_t y = 0; y < height; ++y) {
        // Each row starts with its filter type byte, so a 2 by 1 picture without alpha gives 1 + 2
        // × 3 = 7 bytes.
        rows += '\0';  // no filter
        for (size_t x = 0; x < width; ++x) {
            const size_t i = y * width + x;
            rows.append(reinterpret_cast<const char*>(&picture.rgb[3 * i]), 3);
            if (alpha)
                rows += static_cast<char>(picture.alpha[i]);
        }
    }
    // compressBound is zlib's worst-case output size, so compress2 has room for any input; it then
    // sets packedSize to the bytes actually written.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        return std::string();
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Be32(header, width);
    Be32(header, height);
    // Bit depth 8, then colour type 6 (RGBA) or 2 (RGB), then zero compression, filter and
    // interlace methods.
    header += static_cast<char>(8);
    header += static_cast<char>(alpha ? 6 : 2);
    header.append(3, '\0');
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", std::string());
    return png;
}
