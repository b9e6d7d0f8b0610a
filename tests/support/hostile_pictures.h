#ifndef BRIMLOCK_TESTS_SUPPORT_HOSTILE_PICTURES_H
#define BRIMLOCK_TESTS_SUPPORT_HOSTILE_PICTURES_H

// Pictures made to cost a decoder as much as possible within every size limit, and pictures cut
// short with an end mark put after them: written here from a few lines each (none is stored as a
// file), the way a hostile site would send them.
//
//   ManyScanJpeg(4096, 4096, 13)  a progressive grey JPEG of about 60 KB with 883 scans, each of which
//                                 walks all 262,144 blocks (end-of-band runs cost a few bits per
//                                 scan): a decoder without a bound spends seconds to minutes on it
//   RepeatedScanJpeg(1024, 1024, n)  the same scan n times: a progression no encoder writes
//   ZeroPng(w, h, 16, true)       a PNG of zeros whose rows inflate to exactly what it declares, made
//                                 without compressing them (a 4096 x 4096 one inflates to 134 MB)
//   InflatingPng(1, 1, n)         a 1 x 1 PNG whose data inflates to n bytes
//   CutWithEnd(jpeg, 0.7)         a JPEG cut at 70 % with its end-of-image marker put after it
//   ShortRle8Bmp(64, 64)          a run-length BMP whose header names no file size and whose data
//                                 stops after a few rows, without its end mark
#include <zlib.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace hostile {

inline void Be16(std::string& out, unsigned v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
inline void Be32(std::string& out, unsigned long v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}
inline void Le16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Le32(std::string& out, unsigned long v)
{
    Le16(out, v & 0xFFFF);
    Le16(out, (v >> 16) & 0xFFFF);
}

// Bits written most significant first, as JPEG entropy-coded data is; a 0xFF byte is followed by a
// stuffed zero, and the last byte is padded with ones.
class BitWriter {
public:
    void Put(unsigned long value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            current = static_cast<unsigned char>((current << 1) | ((value >> i) & 1));
            if (++count == 8)
                Flush();
        }
    }
    std::string Finish()
    {
        while (count != 0)
            Put(1, 1);
        return bytes;
    }

private:
    void Flush()
    {
        bytes += static_cast<char>(current);
        if (current == 0xFF)
            bytes += '\0';
        current = 0;
        count = 0;
    }
    std::string bytes;
    unsigned char current = 0;
    int count = 0;
};

inline void Segment(std::string& jpeg, unsigned char marker, const std::string& body)
{
    jpeg += '\xFF';
    jpeg += static_cast<char>(marker);
    Be16(jpeg, static_cast<unsigned>(body.size() + 2));
    jpeg += body;
}

// A grey progressive JPEG's start: quantisation table, frame header, and one Huffman table each for
// DC and AC, each with a single code ("0") of one bit: DC difference 0, and end-of-band runs of
// 16384 blocks plus a 14-bit count.
inline std::string ProgressiveGreyStart(unsigned width, unsigned height)
{
    std::string jpeg("\xFF\xD8", 2);
    Segment(jpeg, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    std::string frame;
    frame += '\x08';
    Be16(frame, height);
    Be16(frame, width);
    frame += std::string("\x01\x01\x11\x00", 4);
    Segment(jpeg, 0xC2, frame);
    std::string lengths(16, '\0');
    lengths[0] = 1;
    Segment(jpeg, 0xC4, std::string(1, '\x00') + lengths + std::string(1, '\x00'));  // DC: 0
    Segment(jpeg, 0xC4, std::string(1, '\x10') + lengths + std::string(1, '\xE0'));  // AC: EOB14
    return jpeg;
}

inline void Scan(std::string& jpeg, int ss, int se, int ah, int al, const std::string& data)
{
    std::string header("\x01\x01\x00", 3);
    header += static_cast<char>(ss);
    header += static_cast<char>(se);
    header += static_cast<char>((ah << 4) | al);
    Segment(jpeg, 0xDA, header);
    jpeg += data;
}

// The DC scan: every block's difference is 0, one bit each.
inline std::string DcData(unsigned long blocks)
{
    BitWriter bits;
    for (unsigned long i = 0; i < blocks; ++i)
        bits.Put(0, 1);
    return bits.Finish();
}

// An AC scan over all blocks in end-of-band runs of 16384 to 32767 blocks (the only runs this table
// codes); fewer blocks than that end in one run longer than the band, which the decoder drops at the
// band's end.
inline std::string EndOfBandData(unsigned long blocks)
{
    BitWriter bits;
    while (blocks > 32767) {
        const unsigned long run = blocks - 32767 < 16384 ? blocks - 16384 : 32767;
        bits.Put(0, 1);
        bits.Put(run - 16384, 14);
        blocks -= run;
    }
    bits.Put(0, 1);
    bits.Put(blocks > 16384 ? blocks - 16384 : 0, 14);
    return bits.Finish();
}

// A valid progression: the DC scan, then every AC coefficient in a band of its own, first at the
// point transform `bits`, then refined one bit at a time: 1 + 63 x (bits + 1) scans.
inline std::string ManyScanJpeg(unsigned width, unsigned height, int bits)
{
    const unsigned long blocks = static_cast<unsigned long>((width + 7) / 8) * ((height + 7) / 8);
    std::string jpeg = ProgressiveGreyStart(width, height);
    Scan(jpeg, 0, 0, 0, 0, DcData(blocks));
    const std::string band = EndOfBandData(blocks);
    for (int k = 1; k <= 63; ++k) {
        Scan(jpeg, k, k, 0, bits, band);
        for (int al = bits - 1; al >= 0; --al)
            Scan(jpeg, k, k, al + 1, al, band);
    }
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

// The DC scan, then the same AC scan again and again.
inline std::string RepeatedScanJpeg(unsigned width, unsigned height, int scans)
{
    const unsigned long blocks = static_cast<unsigned long>((width + 7) / 8) * ((height + 7) / 8);
    std::string jpeg = ProgressiveGreyStart(width, height);
    Scan(jpeg, 0, 0, 0, 0, DcData(blocks));
    const std::string band = EndOfBandData(blocks);
    for (int i = 0; i < scans; ++i)
        Scan(jpeg, 1, 63, 0, 0, band);
    jpeg += std::string("\xFF\xD9", 2);
    return jpeg;
}

inline void PngChunk(std::string& png, const char* type, const std::string& data)
{
    Be32(png, data.size());
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    Be32(png, crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
}

// A zlib stream of `length` zero bytes, made of one compressed megabyte of zeros repeated (each
// piece ends on a full flush, so pieces follow each other), then the rest, without compressing it all.
inline std::string ZeroStream(unsigned long long length)
{
    const unsigned long piece = 1UL << 20;
    const auto deflateZeros = [](unsigned long count, int flush, bool header) {
        z_stream z{};
        deflateInit(&z, Z_BEST_COMPRESSION);
        const std::string zeros(count, '\0');
        std::string out(compressBound(static_cast<uLong>(count)) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(&out[0]);
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return header ? out : out.substr(2);  // without the zlib header
    };
    std::string stream = deflateZeros(0, Z_FULL_FLUSH, true);  // the zlib header and an empty block
    const std::string middle = deflateZeros(piece, Z_FULL_FLUSH, false);
    for (unsigned long long done = 0; done + piece <= length; done += piece)
        stream += middle;
    std::string last = deflateZeros(static_cast<unsigned long>(length % piece), Z_FINISH, false);
    last.resize(last.size() - 4);  // the checksum of that piece alone
    stream += last;
    // Adler-32 of the zeros: the first sum stays 1, the second grows by 1 per byte.
    Be32(stream, static_cast<unsigned long>((length % 65521ULL) << 16 | 1));
    return stream;
}

// A PNG of zeros (transparent black) of the given depth, non-interlaced.
inline std::string ZeroPng(unsigned long width, unsigned long height, int depth = 8, bool alpha = true)
{
    const unsigned long long rowBytes = 1 + width * (alpha ? 4 : 3) * static_cast<unsigned>(depth) / 8;
    std::string png("\x89PNG\r\n\x1a\n", 8), header;
    Be32(header, width);
    Be32(header, height);
    header += static_cast<char>(depth);
    header += static_cast<char>(alpha ? 6 : 2);
    header += std::string(3, '\0');
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", ZeroStream(rowBytes * height));
    PngChunk(png, "IEND", std::string());
    return png;
}

// A PNG of width x height whose compressed data inflates to `inflated` bytes of zeros, however few
// its rows are.
inline std::string InflatingPng(unsigned long width, unsigned long height, unsigned long long inflated)
{
    std::string png("\x89PNG\r\n\x1a\n", 8), header;
    Be32(header, width);
    Be32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", ZeroStream(inflated));
    PngChunk(png, "IEND", std::string());
    return png;
}

// An ordinary JPEG of a colour gradient (baseline, or progressive as libjpeg writes it), for what a
// site sends when nothing is wrong.
inline std::string OrdinaryJpeg(unsigned width, unsigned height, bool progressive = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(width * 3);
    while (info.next_scanline < height) {
        for (unsigned x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
            row[3 * x + 1] = static_cast<unsigned char>(info.next_scanline * 255 / (height > 1 ? height - 1 : 1));
            row[3 * x + 2] = static_cast<unsigned char>((x ^ info.next_scanline) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return jpeg;
}

// A picture cut at a part of its length, with the JPEG end-of-image marker put after it.
inline std::string CutWithEnd(const std::string& jpeg, double part)
{
    return jpeg.substr(0, static_cast<size_t>(jpeg.size() * part)) + std::string("\xFF\xD9", 2);
}

// A run-length 8-bit BMP whose header says file size 0 and whose data stops after a few rows
// (with or without the end-of-bitmap mark, `ended`).
inline std::string ShortRle8Bmp(unsigned width, unsigned height, bool ended = false)
{
    std::string data;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned x = 0; x < width; x += 255) {
            data += static_cast<char>(width - x > 255 ? 255 : width - x);
            data += '\x01';  // colour 1
        }
        data += std::string("\x00\x00", 2);  // end of line
    }
    if (ended)
        data += std::string("\x00\x01", 2);  // end of bitmap, rows still missing
    std::string bmp("BM");
    Le32(bmp, 0);  // no file size
    Le32(bmp, 0);
    Le32(bmp, 14 + 40 + 8);
    Le32(bmp, 40);
    Le32(bmp, width);
    Le32(bmp, height);
    Le16(bmp, 1);
    Le16(bmp, 8);
    Le32(bmp, 1);  // RLE8
    Le32(bmp, static_cast<unsigned long>(data.size()));
    Le32(bmp, 2835);
    Le32(bmp, 2835);
    Le32(bmp, 2);
    Le32(bmp, 2);
    bmp += std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);  // palette: black, white
    return bmp + data;
}

}  // namespace hostile

#endif
