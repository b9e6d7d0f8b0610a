// Telling an import file's encoding: a byte-order mark, else UTF-16 told by its content, else UTF-8
// (read again as ISO-8859-1 when it turns out to be none).
#include <algorithm>
#include <initializer_list>

#include "web/exchange/importexportfile_internal.h"

namespace ImportExportFileInternal {

namespace {

bool StartsWith(const unsigned char* bytes, size_t length, std::initializer_list<unsigned char> mark)
{
    if (length < mark.size())
        return false;
    size_t i = 0;
    for (unsigned char m : mark)
        if (bytes[i++] != m)
            return false;
    return true;
}

// How plausible a UTF-16 code unit is as a character of a text file: letters, digits and punctuation
// of the alphabets, the CJK ideographs, kana and Hangul, the full-width forms, and either half of a
// surrogate pair count; control characters, private use and the unassigned ends do not.
bool PlausibleUtf16Unit(unsigned unit)
{
    return unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0x7E) ||
           (unit >= 0xA0 && unit <= 0x9FFF) || (unit >= 0xAC00 && unit <= 0xDFFF) ||
           (unit >= 0xF900 && unit <= 0xFAFF) || (unit >= 0xFE30 && unit <= 0xFFEF);
}

// Reads the sample's pairs as UTF-16 of one byte order: false when they do not decode (a lone
// surrogate, U+FFFE or U+FFFF; a high surrogate may end a sample cut from a longer file), else how many
// units are plausible text and how many are line ends or separators.
bool ReadsAsUtf16(const unsigned char* bytes, size_t pairs, bool cut, bool bigEndian, size_t& plausible,
                  size_t& markers)
{
    plausible = markers = 0;
    for (size_t k = 0; k < pairs; ++k) {
        const unsigned unit = bigEndian ? (bytes[2 * k] << 8u) | bytes[2 * k + 1] : (bytes[2 * k + 1] << 8u) | bytes[2 * k];
        if (unit == 0xFFFE || unit == 0xFFFF || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (k + 1 == pairs)
                return cut;
            const unsigned next =
                bigEndian ? (bytes[2 * k + 2] << 8u) | bytes[2 * k + 3] : (bytes[2 * k + 3] << 8u) | bytes[2 * k + 2];
            if (next < 0xDC00 || next > 0xDFFF)
                return false;
            plausible += 2;
            ++k;
            continue;
        }
        plausible += PlausibleUtf16Unit(unit) ? 1 : 0;
        markers += (unit == 0x0A || unit == 0x0D || unit == 0x09 || unit == ',' || unit == ';') ? 1 : 0;
    }
    return true;
}

// UTF-16 without a byte-order mark, told by its content: its first bytes hold NUL bytes (which no
// UTF-8 or ISO-8859-1 text holds, so it is not text of those), no pair is NUL on both sides (a NUL
// character: a binary file), and in one byte order they decode as UTF-16, hold a line end or a
// separator, and are at least half plausible text characters. Text of Latin letters has its NUL
// bytes on one side; mostly Chinese or Japanese text has them only in its line ends and separators,
// and reads as private-use or control characters in the other byte order. Where both orders would
// do, the more plausible reading wins.
bool LooksLikeUtf16(const unsigned char* bytes, size_t length, bool& bigEndian)
{
    const size_t pairs = std::min(length, EncodingSample) / 2;
    const bool cut = length > EncodingSample;
    bool anyZero = false;
    for (size_t k = 0; k < pairs; ++k) {
        const bool first = bytes[2 * k] == 0, second = bytes[2 * k + 1] == 0;
        if (first && second)
            return false;
        anyZero = anyZero || first || second;
    }
    if (!anyZero)
        return false;
    size_t bestPlausible = 0, bestMarkers = 0;
    bool found = false;
    for (bool order : {false, true}) {
        size_t plausible = 0, markers = 0;
        if (!ReadsAsUtf16(bytes, pairs, cut, order, plausible, markers) || markers == 0 || plausible * 2 < pairs)
            continue;
        if (!found || plausible > bestPlausible || (plausible == bestPlausible && markers > bestMarkers)) {
            bestPlausible = plausible;
            bestMarkers = markers;
            bigEndian = order;
            found = true;
        }
    }
    return found;
}


}  // namespace

// The encoding of a file from its first bytes, and how many bytes its byte-order mark takes.
Encoding DetectEncoding(const unsigned char* bytes, size_t length, size_t& skip, bool& mark)
{
    mark = true;
    if (StartsWith(bytes, length, {0xEF, 0xBB, 0xBF}))
        return skip = 3, ImportExportFile::Utf8;
    if (StartsWith(bytes, length, {0xFF, 0xFE, 0x00, 0x00}))
        return skip = 4, ImportExportFile::Utf32LE;
    if (StartsWith(bytes, length, {0x00, 0x00, 0xFE, 0xFF}))
        return skip = 4, ImportExportFile::Utf32BE;
    if (StartsWith(bytes, length, {0xFF, 0xFE}))
        return skip = 2, ImportExportFile::Utf16LE;
    if (StartsWith(bytes, length, {0xFE, 0xFF}))
        return skip = 2, ImportExportFile::Utf16BE;
    mark = false;
    skip = 0;
    bool bigEndian = false;
    if (LooksLikeUtf16(bytes, length, bigEndian))
        return bigEndian ? ImportExportFile::Utf16BE : ImportExportFile::Utf16LE;
    return ImportExportFile::Utf8;
}

}  // namespace ImportExportFileInternal
