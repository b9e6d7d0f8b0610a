// Telling an import file's encoding: a byte-order mark; else, in a file whose start holds NUL bytes,
// UTF-16 or UTF-32 told by the rows its text makes; else UTF-8 (read again as ISO-8859-1 when it turns
// out to be none).
//
// Without a mark the guess must not be fooled by a stray byte. A NUL byte beside a comma or a line end
// reads, in UTF-16, as that comma or line end, and the rest of an ASCII file as CJK-looking characters:
// taken so, a file of forty rows became one row of garbage. So the start of a file is read as UTF-16
// (or UTF-32) of one byte order only when it shows what a table in that encoding shows and a stray NUL
// cannot give: rows whose line ends and separators are characters of that encoding, most rows with the
// same number of one separator (at least two rows, so at least three such characters); or, for text
// mostly of Latin letters, a NUL byte in most characters. A file with NUL bytes that shows neither is
// refused: a NUL byte is in no UTF-8 or ISO-8859-1 text, and reading it in an encoding it may not be
// in would import garbage without a word.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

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

// Whether a character is plausible in a text file: letters, digits and punctuation of the alphabets,
// the CJK ideographs, kana and Hangul, the full-width forms, and the planes above (emoji, rarer
// ideographs); control characters, private use and the unassigned ends are not.
bool PlausibleCharacter(unsigned long c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFFEF) ||
           (c >= 0x10000 && c <= 0x2FFFF);
}

// The separators whose places in the rows tell a table.
const wchar_t RowSeparators[] = {L'\t', L',', L';', L'|'};
const size_t SeparatorKinds = sizeof RowSeparators / sizeof RowSeparators[0];

// What one reading of a file's start (UTF-16 or UTF-32 of one byte order) finds.
struct Reading {
    Encoding encoding = ImportExportFile::Utf16LE;
    bool decodes = true;     // no NUL character, no lone surrogate, nothing beyond U+10FFFF, no U+FFFE
    size_t units = 0;        // the code units read
    size_t plausible = 0;    // the units of plausible text characters
    size_t narrow = 0;       // the characters U+0001 to U+00FF, each of which holds NUL bytes
    size_t markers = 0;      // the line ends and separators
    bool rowsAlike = false;  // see RowsAlike
};

// Counts the separators of each row outside quotes, as the rows end.
class RowCounter {
public:
    void Add(unsigned long c)
    {
        if (c == L'"')
            quoted = !quoted;
        const bool lineEnd = c == L'\r' || c == L'\n';
        if (lineEnd && !quoted) {
            if (!(c == L'\n' && afterCr))
                EndRow();
        } else {
            filled = true;
            if (!quoted)
                for (size_t k = 0; k < SeparatorKinds; ++k)
                    current[k] += c == static_cast<unsigned long>(RowSeparators[k]);
        }
        afterCr = c == L'\r';
    }

    // A row that has not ended by the end of the whole file is a row too.
    void EndRow()
    {
        if (filled)
            for (size_t k = 0; k < SeparatorKinds; ++k)
                counts[k].push_back(current[k]);
        std::fill(current, current + SeparatorKinds, 0);
        filled = false;
    }

    // Whether at least two rows, and at least half of the rows, hold the same number (not 0) of one
    // separator: the rows of a table.
    bool RowsAlike()
    {
        for (std::vector<size_t>& perRow : counts) {
            const size_t rows = perRow.size();
            std::sort(perRow.begin(), perRow.end());
            size_t best = 0;
            for (size_t i = 0; i < rows;) {
                size_t j = i;
                while (j < rows && perRow[j] == perRow[i])
                    ++j;
                if (perRow[i] != 0)
                    best = std::max(best, j - i);
                i = j;
            }
            if (best >= 2 && best * 2 >= rows)
                return true;
        }
        return false;
    }

private:
    std::vector<size_t> counts[SeparatorKinds];
    size_t current[SeparatorKinds] = {};
    bool filled = false;
    bool quoted = false;
    bool afterCr = false;
};

// Reads the first length bytes as encoding (UTF-16 or UTF-32 of a byte order); whole: they are the
// whole file (else the last row may go on, and a surrogate pair may be cut).
Reading Read(const unsigned char* bytes, size_t length, bool whole, Encoding encoding)
{
    Reading reading;
    reading.encoding = encoding;
    const bool wide = encoding == ImportExportFile::Utf32LE || encoding == ImportExportFile::Utf32BE;
    const bool bigEndian = encoding == ImportExportFile::Utf16BE || encoding == ImportExportFile::Utf32BE;
    const size_t width = wide ? 4 : 2;
    const size_t units = length / width;
    auto unit = [&](size_t k) -> unsigned long {
        const unsigned char* u = bytes + k * width;
        unsigned long value = 0;
        for (size_t b = 0; b < width; ++b)
            value |= static_cast<unsigned long>(u[bigEndian ? width - 1 - b : b]) << (8 * b);
        return value;
    };
    RowCounter rows;
    for (size_t k = 0; k < units; ++k) {
        unsigned long c = unit(k);
        size_t taken = 1;
        if (!wide && c >= 0xD800 && c <= 0xDBFF) {
            if (k + 1 == units) {
                reading.decodes = !whole;  // its low half may follow beyond what was read
                break;
            }
            const unsigned long low = unit(k + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return reading.decodes = false, reading;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            taken = 2;
            ++k;
        }
        if (c == 0 || !IsValidCodePoint(c) || c == 0xFFFE || c == 0xFFFF)
            return reading.decodes = false, reading;
        reading.units += taken;
        reading.plausible += PlausibleCharacter(c) ? taken : 0;
        reading.narrow += c <= 0xFF ? 1 : 0;
        reading.markers += c == L'\r' || c == L'\n' ||
                           std::find(RowSeparators, RowSeparators + SeparatorKinds, static_cast<wchar_t>(c)) !=
                               RowSeparators + SeparatorKinds;
        rows.Add(c);
    }
    if (whole)
        rows.EndRow();
    reading.rowsAlike = rows.RowsAlike();
    return reading;
}

// Whether a reading decodes as mostly characters of real text.
bool Plausible(const Reading& reading)
{
    return reading.decodes && reading.units > 0 && reading.plausible * 2 >= reading.units;
}

// Whether a reading shows what only text of its encoding shows (see the top of this file).
bool Convincing(const Reading& reading)
{
    if (!Plausible(reading))
        return false;
    if (reading.rowsAlike)
        return true;
    return reading.narrow >= 8 && reading.narrow * 2 >= reading.units && reading.markers > 0;
}

}  // namespace

EncodingGuess GuessEncoding(const unsigned char* bytes, size_t length, bool whole)
{
    EncodingGuess guess;
    guess.byteOrderMark = true;
    if (StartsWith(bytes, length, {0xEF, 0xBB, 0xBF}))
        return guess.skip = 3, guess.encoding = ImportExportFile::Utf8, guess;
    if (StartsWith(bytes, length, {0xFF, 0xFE, 0x00, 0x00}))
        return guess.skip = 4, guess.encoding = ImportExportFile::Utf32LE, guess;
    if (StartsWith(bytes, length, {0x00, 0x00, 0xFE, 0xFF}))
        return guess.skip = 4, guess.encoding = ImportExportFile::Utf32BE, guess;
    if (StartsWith(bytes, length, {0xFF, 0xFE}))
        return guess.skip = 2, guess.encoding = ImportExportFile::Utf16LE, guess;
    if (StartsWith(bytes, length, {0xFE, 0xFF}))
        return guess.skip = 2, guess.encoding = ImportExportFile::Utf16BE, guess;
    guess.byteOrderMark = false;
    const size_t sample = std::min(length, EncodingSample);
    whole = whole && length <= EncodingSample;
    const void* nul = sample > 0 ? std::memchr(bytes, 0, sample) : nullptr;
    if (nul == nullptr)
        return guess;  // UTF-8, or ISO-8859-1 when it is none
    bool found = false, text = false;
    Reading best;
    for (Encoding encoding : {ImportExportFile::Utf16LE, ImportExportFile::Utf16BE, ImportExportFile::Utf32LE,
                              ImportExportFile::Utf32BE}) {
        const Reading reading = Read(bytes, sample, whole, encoding);
        text = text || Plausible(reading);
        if (!Convincing(reading))
            continue;
        // Where two readings would do, the more plausible one wins, then the one of more line ends
        // and separators.
        const unsigned long long mine = reading.plausible * static_cast<unsigned long long>(best.units);
        const unsigned long long theirs = best.plausible * static_cast<unsigned long long>(reading.units);
        if (!found || mine > theirs || (mine == theirs && reading.markers > best.markers)) {
            best = reading;
            found = true;
        }
    }
    if (found) {
        guess.encoding = best.encoding;
        return guess;
    }
    guess.firstNul = static_cast<size_t>(static_cast<const unsigned char*>(nul) - bytes);
    // Bytes that decode as text in no reading (two NUL bytes where one UTF-16 character would stand,
    // lone surrogates, control characters) are a picture's or another binary file's; bytes that do are
    // text with a stray NUL byte, or UTF-16 or UTF-32 text of too little to tell it by.
    guess.refused = text ? ImportExportFile::DoubtfulEncoding : ImportExportFile::NotText;
    return guess;
}

}  // namespace ImportExportFileInternal
