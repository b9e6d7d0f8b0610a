// Decoding an import file's bytes: strict UTF-8 (a file without byte-order mark that is no UTF-8 is
// read again as ISO-8859-1), ISO-8859-1, UTF-16 and UTF-32 of either byte order, a piece at a time,
// with the line of the first sequence that does not decode.
#include <cstdint>
#include <cstring>

#include "web/exchange/importexportfile_internal.h"

namespace ImportExportFileInternal {

namespace {

// One strict UTF-8 character (no overlong form, no surrogate, nothing above U+10FFFF) at the front
// of bytes: the number of bytes it takes, or 0 when they are not one. needMore is set instead when
// the available bytes are the valid start of a character that goes on past them.
size_t DecodeUtf8Character(const unsigned char* bytes, size_t available, unsigned long& c, bool& needMore)
{
    needMore = false;
    const unsigned char b = bytes[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    size_t more;
    unsigned long minimum;
    if ((b & 0xE0) == 0xC0) {
        more = 1, c = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2, c = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3, c = b & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= more; ++k) {
        if (k >= available) {
            needMore = true;
            return 0;
        }
        if ((bytes[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (bytes[k] & 0x3F);
    }
    return c >= minimum && IsValidCodePoint(c) ? more + 1 : 0;
}

// Whether the eight bytes at p are all ASCII: the bulk of most files goes eight bytes at a time.
bool EightAscii(const unsigned char* p)
{
    uint64_t eight;
    std::memcpy(&eight, p, 8);
    return (eight & 0x8080808080808080ULL) == 0;
}

}  // namespace

// Whether bytes are strict UTF-8 (see DecodeUtf8Character); a character cut off at their end is
// not judged unless eof (nothing follows).
bool IsStrictUtf8(const unsigned char* bytes, size_t n, bool eof)
{
    size_t i = 0;
    while (i < n) {
        while (i + 8 <= n && EightAscii(bytes + i))
            i += 8;
        if (i >= n)
            break;
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        unsigned long c = 0;
        bool needMore = false;
        const size_t length = DecodeUtf8Character(bytes + i, n - i, c, needMore);
        if (needMore && !eof)
            return true;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

size_t Decoder::DecodeInto(const unsigned char* bytes, size_t n, bool eof, const wchar_t* begin, wchar_t*& w,
                           bool& invalid)
{
    size_t i = 0;
    switch (encoding) {
    case ImportExportFile::Utf8:
        i = DecodeUtf8(bytes, n, eof, begin, w, invalid);
        break;
    case ImportExportFile::Latin1:
        for (; i < n; ++i)
            *w++ = static_cast<wchar_t>(bytes[i]);
        break;
    case ImportExportFile::Utf16LE:
    case ImportExportFile::Utf16BE:
        i = DecodeUtf16(bytes, n, eof, encoding == ImportExportFile::Utf16BE, begin, w);
        break;
    case ImportExportFile::Utf32LE:
    case ImportExportFile::Utf32BE:
        i = DecodeUtf32(bytes, n, eof, encoding == ImportExportFile::Utf32BE, begin, w);
        break;
    }
    return i;
}

void Decoder::Fault(const wchar_t* begin, wchar_t*& w)
{
    CountLines(begin, static_cast<size_t>(w - begin));
    if (faultLine == 0)
        faultLine = line;
    *w++ = Replacement;
    counted = static_cast<size_t>(w - begin);
}

void Decoder::CountLines(const wchar_t* text, size_t end)
{
    if (!countLines || counted >= end)
        return;
    line += CountLineEnds(text + counted, text + end, afterCr);
    afterCr = text[end - 1] == L'\r';
    counted = end;
}

size_t Decoder::DecodeUtf8(const unsigned char* bytes, size_t n, bool eof, const wchar_t* begin, wchar_t*& w,
                           bool& invalid)
{
    size_t i = 0;
    while (i < n) {
        while (i + 8 <= n && EightAscii(bytes + i)) {
            for (size_t k = 0; k < 8; ++k)
                w[k] = static_cast<wchar_t>(bytes[i + k]);
            w += 8;
            i += 8;
        }
        if (i >= n)
            break;
        if (bytes[i] < 0x80) {
            *w++ = static_cast<wchar_t>(bytes[i++]);
            continue;
        }
        unsigned long c = 0;
        bool needMore = false;
        const size_t length = DecodeUtf8Character(bytes + i, n - i, c, needMore);
        if (needMore && !eof)
            break;
        if (length == 0) {
            if (strict) {
                invalid = true;
                return i;
            }
            Fault(begin, w);
            ++i;
            continue;
        }
        *w++ = static_cast<wchar_t>(c);
        i += length;
    }
    return i;
}

size_t Decoder::DecodeUtf16(const unsigned char* bytes, size_t n, bool eof, bool bigEndian,
                            const wchar_t* begin, wchar_t*& w)
{
    auto unit = [&](size_t at) -> unsigned {
        return bigEndian ? (unsigned(bytes[at]) << 8) | bytes[at + 1] : (unsigned(bytes[at + 1]) << 8) | bytes[at];
    };
    size_t i = 0;
    while (i + 1 < n) {
        const unsigned u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= n && !eof)
                break;  // its low half may follow
            if (i + 3 < n) {
                const unsigned low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    *w++ = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    i += 4;
                    continue;
                }
            }
        }
        i += 2;
        if (u >= 0xD800 && u <= 0xDFFF)
            Fault(begin, w);
        else
            *w++ = static_cast<wchar_t>(u);
    }
    if (i < n && eof) {  // an odd last byte: half a character
        Fault(begin, w);
        i = n;
    }
    return i;
}

size_t Decoder::DecodeUtf32(const unsigned char* bytes, size_t n, bool eof, bool bigEndian,
                            const wchar_t* begin, wchar_t*& w)
{
    size_t i = 0;
    for (; i + 3 < n; i += 4) {
        const unsigned long c =
            bigEndian ? (static_cast<unsigned long>(bytes[i]) << 24) | (static_cast<unsigned long>(bytes[i + 1]) << 16) |
                            (static_cast<unsigned long>(bytes[i + 2]) << 8) | bytes[i + 3]
                      : (static_cast<unsigned long>(bytes[i + 3]) << 24) |
                            (static_cast<unsigned long>(bytes[i + 2]) << 16) |
                            (static_cast<unsigned long>(bytes[i + 1]) << 8) | bytes[i];
        if (IsValidCodePoint(c))
            *w++ = static_cast<wchar_t>(c);
        else
            Fault(begin, w);
    }
    if (i < n && eof) {
        Fault(begin, w);
        i = n;
    }
    return i;
}

}  // namespace ImportExportFileInternal
