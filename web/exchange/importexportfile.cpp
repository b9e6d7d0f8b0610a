#include "web/exchange/importexportfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/store/atomicfilewriter.h"

namespace {

using Outcome = ImportExportFile::Outcome;
using Encoding = ImportExportFile::Encoding;

const wchar_t Replacement = 0xFFFD;
// How much of a file without byte-order mark is looked at to tell UTF-16 from other text.
const size_t Utf16Sample = 1u << 16;
// How many bytes of a piece are decoded and split at a time when nothing in them can fail to decode.
const size_t DecodeSlice = 1u << 16;

bool IsLineEnd(wchar_t c)
{
    return c == L'\r' || c == L'\n';
}

// The line ends in text from begin to end: each CR, and each LF that does not follow a CR (CR LF is
// one); afterCr: the character before begin was a CR.
size_t CountLineEnds(const wchar_t* begin, const wchar_t* end, bool afterCr = false)
{
    size_t ends = 0;
    for (const wchar_t* c = begin; c < end; ++c) {
        ends += (*c == L'\r') + (*c == L'\n' && !afterCr);
        afterCr = *c == L'\r';
    }
    return ends;
}

bool IsValidCodePoint(unsigned long c)
{
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// ---- decoding ----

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

// Decodes a byte stream piece by piece. Each call decodes what it can of the bytes given and says
// how many it took; the caller hands the rest again with the next bytes. It counts the lines of the
// text it gave, to name the line of the first sequence that did not decode.
//
// Each call makes room for the most characters its bytes can give and writes them in place, then
// gives back what it did not use: no character goes through a push_back of its own.
class Decoder {
public:
    Decoder(Encoding encoding, bool strict)
        : encoding(encoding),
          strict(strict),
          // Strict UTF-8 stops at the first sequence that is none and ISO-8859-1 decodes every byte:
          // neither meets a fault, so neither needs the lines counted.
          countLines(!(encoding == ImportExportFile::Latin1 || (encoding == ImportExportFile::Utf8 && strict)))
    {
    }

    // Appends the text of bytes to out (a WipingText or WipingBuffer); all of them when eof (nothing
    // follows). Gives the number of bytes taken. invalid is set (and the call stops) when strict UTF-8
    // meets bytes that are none.
    template <class Text>
    size_t Decode(const unsigned char* bytes, size_t n, bool eof, Text& out, bool& invalid)
    {
        invalid = false;
        const size_t start = out.size();
        counted = start;
        size_t room = n;  // UTF-8 and ISO-8859-1: at most a character per byte
        if (encoding == ImportExportFile::Utf16LE || encoding == ImportExportFile::Utf16BE)
            room = n / 2 + 1;
        else if (encoding == ImportExportFile::Utf32LE || encoding == ImportExportFile::Utf32BE)
            room = n / 4 + 1;
        out.resize(start + room);
        wchar_t* const begin = out.data();
        wchar_t* w = begin + start;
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
        out.resize(static_cast<size_t>(w - begin));
        CountLines(begin, out.size());
        return i;
    }

    // The line of the first sequence that did not decode; 0 while there was none.
    size_t FaultLine() const { return faultLine; }

private:
    // Writes U+FFFD at w for a sequence that did not decode, noting its line when it is the first.
    void Fault(const wchar_t* begin, wchar_t*& w)
    {
        CountLines(begin, static_cast<size_t>(w - begin));
        if (faultLine == 0)
            faultLine = line;
        *w++ = Replacement;
        counted = static_cast<size_t>(w - begin);
    }

    // Counts the line ends of text from counted up to end (CR LF is one, also across two calls).
    void CountLines(const wchar_t* text, size_t end)
    {
        if (!countLines || counted >= end)
            return;
        line += CountLineEnds(text + counted, text + end, afterCr);
        afterCr = text[end - 1] == L'\r';
        counted = end;
    }

    size_t DecodeUtf8(const unsigned char* bytes, size_t n, bool eof, const wchar_t* begin, wchar_t*& w,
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

    size_t DecodeUtf16(const unsigned char* bytes, size_t n, bool eof, bool bigEndian, const wchar_t* begin,
                       wchar_t*& w)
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

    size_t DecodeUtf32(const unsigned char* bytes, size_t n, bool eof, bool bigEndian, const wchar_t* begin,
                       wchar_t*& w)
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

    Encoding encoding;
    bool strict;
    bool countLines;
    size_t counted = 0;
    size_t line = 1;
    bool afterCr = false;
    size_t faultLine = 0;
};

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
    const size_t pairs = std::min(length, Utf16Sample) / 2;
    const bool cut = length > Utf16Sample;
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

// ---- splitting ----

// How many lines the choice of a separator looks at, and in how many characters at most.
const size_t SeparatorLines = 20;
const size_t SeparatorSample = 1u << 16;

// The separator the start of a file chooses (see the header): a TAB in its first line; else comma or
// semicolon, the one that stands outside quotes the same number of times on each of the first lines
// (a header "Provider;Id (user name, email)" holds a comma too), the more frequent on the first line
// when both or neither do; else the given separator when the first line holds it; else comma.
// complete tells whether the lines looked at all ended within the text.
wchar_t ChooseSeparator(const wchar_t* text, size_t length, wchar_t given, bool& tab, bool& complete)
{
    length = std::min(length, SeparatorSample);
    tab = false;
    complete = false;
    size_t firstEnd = 0;
    while (firstEnd < length && !IsLineEnd(text[firstEnd]))
        ++firstEnd;
    if (std::find(text, text + firstEnd, L'\t') != text + firstEnd) {
        tab = true;
        complete = firstEnd < length;
        return L'\t';
    }
    const wchar_t candidates[2] = {L',', L';'};
    size_t first[2] = {0, 0};
    bool same[2] = {true, true};
    size_t current[2] = {0, 0};
    size_t lines = 0;
    bool quoted = false, cut = false;
    for (size_t i = 0; i <= length && lines < SeparatorLines; ++i) {
        // The end of the text ends the last line, which may go on in text not given yet.
        cut = i == length;
        const wchar_t c = i < length ? text[i] : L'\n';
        if (c == L'"')
            quoted = !quoted;
        if (IsLineEnd(c) && !quoted) {
            if (i > 0 && !IsLineEnd(text[i - 1])) {  // empty lines do not count
                for (int k = 0; k < 2; ++k) {
                    if (lines == 0)
                        first[k] = current[k];
                    else if (current[k] != first[k])
                        same[k] = false;
                    current[k] = 0;
                }
                ++lines;
            }
            continue;
        }
        for (int k = 0; k < 2; ++k)
            if (!quoted && c == candidates[k])
                ++current[k];
    }
    complete = lines == SeparatorLines && !cut;
    const bool steady[2] = {same[0] && first[0] > 0, same[1] && first[1] > 0};
    if (steady[0] != steady[1])
        return steady[0] ? L',' : L';';
    if (first[0] > 0 || first[1] > 0)
        return first[0] >= first[1] ? L',' : L';';
    const bool givenSeen = given != 0 && std::find(text, text + firstEnd, given) != text + firstEnd;
    return givenSeen && given != L'"' ? given : L',';
}

// Splits text into rows as it comes: each call takes the rows that end within the text it is given
// (every row at the end of the file) and leaves the start of an unfinished row for the next call,
// which gives it again with more text after it.
class Splitter {
public:
    Splitter(wchar_t separator, CellTable& cells, const ImportFileLimits& limits, Outcome& outcome)
        : separator(IsLineEnd(separator) ? 0 : separator),
          // With a quote as the separator every quote splits: there is no quoting.
          quoting(separator != L'"'),
          cells(cells),
          limits(limits),
          outcome(outcome)
    {
    }

    ~Splitter()
    {
        WipeAndClear(rowText);
    }

    // Takes the rows of text from pos on; pos ends where the first row not taken starts. False when
    // a limit stopped it (the outcome says which).
    bool Feed(const wchar_t* text, size_t length, bool eof, size_t& pos)
    {
        while (pos < length) {
            if (IsLineEnd(text[pos])) {  // an empty line takes no row
                if (text[pos] == L'\r' && pos + 1 == length && !eof)
                    return true;  // an LF may follow
                pos = SkipLineEnd(text, length, pos);
                ++line;
                continue;
            }
            const Step step = Row(text, length, eof, pos);
            if (step == More)
                return true;
            if (step == Stop)
                return false;
        }
        return true;
    }

private:
    enum Step { Done, More, Stop };
    enum Quote { Closed, NotClosed, NeedText };

    // Position after the line end at pos (CR LF counts as one).
    static size_t SkipLineEnd(const wchar_t* text, size_t length, size_t pos)
    {
        if (text[pos] == L'\r' && pos + 1 < length && text[pos + 1] == L'\n')
            return pos + 2;
        return pos + 1;
    }

    // The closing quote of a quoted cell whose opening quote is just before from: a quote not paired
    // with the next one, followed by the separator, a line end or the end of the text. Looks no
    // further than end. nextLine tells whether a line ended before the quote that decided.
    Quote FindClosingQuote(const wchar_t* text, size_t length, size_t from, bool eof, size_t end, size_t& close,
                           bool& nextLine) const
    {
        nextLine = false;
        for (size_t i = from;; ++i) {
            if (i >= end)
                return nextLine = true, NotClosed;
            if (i >= length)
                return eof ? (nextLine = true, NotClosed) : NeedText;
            if (text[i] != L'"') {
                nextLine = nextLine || IsLineEnd(text[i]);
                continue;
            }
            if (i + 1 >= length && !eof)
                return NeedText;
            if (i + 1 < length && text[i + 1] == L'"') {
                ++i;
                continue;
            }
            const size_t next = i + 1;
            if (next == length || IsLineEnd(text[next]) || (separator != 0 && text[next] == separator)) {
                close = i;
                return Closed;
            }
            return NotClosed;
        }
    }

    // One row from pos (which does not stand on a line end). Nothing is taken unless it is Done.
    Step Row(const wchar_t* text, size_t length, bool eof, size_t& pos)
    {
        const size_t rowLine = line;
        size_t at = pos, lineAt = line;
        const size_t end = pos + std::min(limits.maxRowLength, static_cast<size_t>(-1) - pos - 1) + 1;
        size_t unclosed = 0, unclosedLine = 0;
        WipeAndClear(rowText);
        spans.clear();
        for (;;) {
            if (spans.size() >= limits.maxCellsPerLine) {
                outcome.result = ImportExportFile::TooManyCellsInLine;
                outcome.line = rowLine;
                return Stop;
            }
            bool taken = false;
            if (quoting && at < length && text[at] == L'"') {
                size_t close = 0;
                bool nextLine = false;
                const Quote quote = FindClosingQuote(text, length, at + 1, eof, end, close, nextLine);
                if (quote == NeedText)
                    return More;
                if (quote == Closed) {
                    // The text between the quotes, each "" made one quote, into rowText; a cell
                    // without "" is taken from text where it stands.
                    const wchar_t* const from = text + at + 1;
                    const wchar_t* const to = text + close;
                    lineAt += CountLineEnds(from, to);
                    const wchar_t* quote = std::find(from, to, L'"');
                    if (quote == to) {
                        spans.push_back(Span{from, static_cast<size_t>(to - from)});
                    } else {
                        const size_t begin = rowText.size();
                        for (const wchar_t* run = from;;) {
                            rowText.insert(rowText.end(), run, quote == to ? to : quote + 1);
                            if (quote == to)
                                break;
                            run = quote + 2;  // "" is one quote
                            quote = std::find(run, to, L'"');
                        }
                        spans.push_back(Span{nullptr, rowText.size() - begin, begin});
                    }
                    at = close + 1;
                    taken = true;
                    if (at >= end) {
                        outcome.result = ImportExportFile::RowTooLong;
                        outcome.line = rowLine;
                        return Stop;
                    }
                } else if (nextLine) {
                    // A quote that opens a cell and is not closed on its line, nor later: the cell
                    // is taken literally, and the user is told.
                    if (unclosed++ == 0)
                        unclosedLine = lineAt;
                }
            }
            if (!taken) {
                size_t stop = at;
                while (stop < length && stop < end && !IsLineEnd(text[stop]) &&
                       !(separator != 0 && text[stop] == separator))
                    ++stop;
                if (stop >= end) {
                    outcome.result = ImportExportFile::RowTooLong;
                    outcome.line = rowLine;
                    return Stop;
                }
                if (stop == length && !eof)
                    return More;
                spans.push_back(Span{text + at, stop - at});
                at = stop;
            }
            if (at < length && separator != 0 && text[at] == separator) {
                ++at;  // a separator at the very end still opens an empty last cell
                continue;
            }
            if (at < length) {
                if (text[at] == L'\r' && at + 1 == length && !eof)
                    return More;
                at = SkipLineEnd(text, length, at);
                ++lineAt;
            }
            break;
        }
        cells.BeginRow(rowLine);
        for (const Span& span : spans)
            cells.AddCell(span.text != nullptr ? span.text : rowText.data() + span.offset, span.length);
        if (unclosed > 0 && outcome.unclosedQuotes == 0)
            outcome.unclosedQuoteLine = unclosedLine;
        outcome.unclosedQuotes += unclosed;
        pos = at;
        line = lineAt;
        return Done;
    }

    const wchar_t separator;
    const bool quoting;
    CellTable& cells;
    const ImportFileLimits& limits;
    Outcome& outcome;
    size_t line = 1;  // the line at the position the next call starts from
    // The cells of the row being split: where each stands in the text, or (text null) in rowText,
    // which holds the quoted cells whose "" had to become one quote.
    struct Span {
        const wchar_t* text;
        size_t length;
        size_t offset = 0;
    };
    WipingText rowText;
    std::vector<Span> spans;
};

// ---- reading ----

// Where the bytes come from: a file or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read into to (at most n); 0 at the end; -1 on an error (error tells which).
    virtual long long Read(unsigned char* to, size_t n) = 0;
    // Starts again from the first byte; false when that fails.
    virtual bool Rewind() = 0;
    int error = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const unsigned char* bytes, size_t length) : bytes(bytes), length(length) {}
    long long Read(unsigned char* to, size_t n) override
    {
        n = std::min(n, length - at);
        if (n > 0)
            std::memcpy(to, bytes + at, n);
        at += n;
        return static_cast<long long>(n);
    }
    bool Rewind() override
    {
        at = 0;
        return true;
    }

private:
    const unsigned char* bytes;
    size_t length;
    size_t at = 0;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(int fd) : fd(fd) {}
    ~FileSource() override { ::close(fd); }
    long long Read(unsigned char* to, size_t n) override
    {
        for (;;) {
            const ssize_t got = ::read(fd, to, n);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error = errno;
            return got;
        }
    }
    bool Rewind() override
    {
        if (::lseek(fd, 0, SEEK_SET) == 0)
            return true;
        error = errno;
        return false;
    }

private:
    int fd;
};

// Reads, decodes and splits the bytes of source (total of them, for the progress) into cells.
Outcome ReadStream(ByteSource& source, unsigned long long total, wchar_t separator, bool detectSeparator,
                   CellTable& cells, const ImportFileLimits& limits, const ImportExportFile::Progress& progress)
{
    cells.Clear();
    Outcome outcome;
    const size_t chunk = std::max<size_t>(limits.chunkBytes, 1);
    // The first piece is large enough to tell UTF-16 from other text; raw has room for it and the
    // start of a character left from the piece before. Only the pages the file's bytes fill are touched.
    const size_t first = std::max(chunk, Utf16Sample);
    WipingBuffer<unsigned char> raw;
    raw.reserve(first + 4);
    WipingBuffer<wchar_t> window;
    unsigned long long read = 0;
    bool end = false;
    auto fail = [&](ImportExportFile::Result result, size_t line = 0) {
        outcome.result = result;
        outcome.line = line;
        raw.Release();
        window.Release();
        cells.Clear();
        return outcome;
    };
    // Reads until raw holds size bytes or the source ends; false on an error.
    auto fill = [&](size_t size) -> bool {
        while (raw.size() < size && !end) {
            const size_t had = raw.size();
            raw.reserve(size);  // read into the room, so that only what the file fills is used
            const unsigned long long left = total > read ? total - read : 0;
            PreparePages(raw.data() + had, static_cast<size_t>(std::min<unsigned long long>(size - had, left)));
            const long long got = source.Read(raw.data() + had, size - had);
            raw.resize(had + static_cast<size_t>(got > 0 ? got : 0));
            if (got < 0)
                return false;
            end = got == 0;
            read += static_cast<unsigned long long>(got);
        }
        return true;
    };

    if (!fill(first))
        return outcome.error = source.error, fail(ImportExportFile::CannotOpen);
    size_t skip = 0;
    outcome.encoding = DetectEncoding(raw.data(), raw.size(), skip, outcome.byteOrderMark);
    for (;;) {  // once more as ISO-8859-1 when a file without mark turns out to be no UTF-8
        if (read > limits.maxBytes)
            return fail(ImportExportFile::TooLarge);
        const bool strict = outcome.encoding == ImportExportFile::Utf8 && !outcome.byteOrderMark;
        Decoder decoder(outcome.encoding, strict);
        bool chosen = !detectSeparator;
        outcome.separator = IsLineEnd(separator) ? 0 : separator;
        Splitter* splitter = nullptr;
        std::unique_ptr<Splitter> owner;
        size_t pos = 0;
        bool restart = false;
        raw.DropFront(skip);
        size_t pending = 0;  // bytes the decoder left for the next piece (the start of a character)
        for (;;) {
            // A piece at a time, so that the window stays a piece long whatever was read ahead.
            const size_t piece = std::min(raw.size(), pending + chunk);
            const bool pieceEnd = end && piece == raw.size();
            // UTF-8 without mark and ISO-8859-1 decode a slice at a time, so that the text in hand
            // stays small enough for the processor's cache and the pages it needs are few. What
            // refuses a piece (bytes that are no UTF-8, a NUL) is found in its bytes first, so the
            // outcome is the one of the piece decoded whole. Other encodings can meet a broken
            // sequence only while decoding: their pieces are decoded whole.
            size_t slice = piece;
            if (strict || outcome.encoding == ImportExportFile::Latin1) {
                if (strict && !IsStrictUtf8(raw.data(), piece, pieceEnd)) {
                    restart = true;
                    break;
                }
                if (piece > 0 && std::memchr(raw.data(), 0, piece) != nullptr)
                    return fail(ImportExportFile::NotText);
                slice = DecodeSlice;
            }
            size_t at = 0;
            bool last = false;
            for (;;) {
                const size_t n = std::min(piece - at, slice);
                const bool sliceEnd = at + n == piece;
                const size_t before = window.size();
                bool invalid = false;
                at += decoder.Decode(raw.data() + at, n, pieceEnd && sliceEnd, window, invalid);
                if (invalid) {
                    restart = true;
                    break;
                }
                if (decoder.FaultLine() != 0)
                    return fail(ImportExportFile::BadEncoding, decoder.FaultLine());
                if (slice == piece &&
                    std::find(window.data() + before, window.data() + window.size(), L'\0') !=
                        window.data() + window.size())
                    return fail(ImportExportFile::NotText);
                last = pieceEnd && sliceEnd;
                if (!chosen) {
                    // Chosen once the lines looked at have ended (or the text has, or the sample is
                    // full): the choice is the one the whole text would give.
                    bool tab = false, complete = false;
                    const wchar_t chosenSeparator =
                        ChooseSeparator(window.data(), window.size(), separator, tab, complete);
                    if (complete || last || window.size() >= SeparatorSample) {
                        outcome.separator = chosenSeparator;
                        outcome.tabDetected = tab;
                        chosen = true;
                    }
                }
                if (chosen) {
                    if (splitter == nullptr) {
                        owner = std::make_unique<Splitter>(outcome.separator, cells, limits, outcome);
                        splitter = owner.get();
                    }
                    if (!splitter->Feed(window.data(), window.size(), last, pos))
                        return fail(outcome.result, outcome.line);
                    window.DropFront(pos);
                    pos = 0;
                }
                if (sliceEnd)
                    break;
            }
            if (restart)
                break;
            pending = piece - at;
            raw.DropFront(at);
            if (last)
                break;
            if (progress && !progress(read, total))
                return fail(ImportExportFile::Cancelled);
            if (!fill(pending + chunk))
                return outcome.error = source.error, fail(ImportExportFile::CannotOpen);
            if (read > limits.maxBytes)
                return fail(ImportExportFile::TooLarge);
        }
        if (!restart)
            break;
        // Not UTF-8: every byte is its ISO-8859-1 character, from the first one on.
        owner.reset();
        cells.Clear();
        outcome = Outcome();
        window.Release();
        raw.Release();
        raw.reserve(first + 4);
        read = 0;
        end = false;
        if (!source.Rewind() || !fill(first))
            return outcome.error = source.error, fail(ImportExportFile::CannotOpen);
        outcome.encoding = ImportExportFile::Latin1;
        skip = 0;
    }
    raw.Release();
    window.Release();
    if (progress && !progress(read, total))
        return fail(ImportExportFile::Cancelled);
    return outcome;
}

// ---- writing ----

size_t EncodeUtf8(wchar_t ch, unsigned char (&out)[4])
{
    unsigned long c = static_cast<unsigned long>(ch);
    if (!IsValidCodePoint(c))
        c = Replacement;
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

bool NeedsQuotes(std::string_view cell, std::string_view separator)
{
    if (cell.find_first_of("\"\r\n") != std::string_view::npos)
        return true;
    // UTF-8 never finds a character inside another one.
    return !separator.empty() && cell.find(separator) != std::string_view::npos;
}

}  // namespace

size_t ImportExportFile::Decode(const unsigned char* bytes, size_t length, WipingText& text)
{
    const size_t start = text.size();
    size_t skip = 0;
    bool mark = false;
    Encoding encoding = DetectEncoding(bytes, length, skip, mark);
    Decoder decoder(encoding, encoding == Utf8 && !mark);
    bool invalid = false;
    decoder.Decode(bytes + skip, length - skip, true, text, invalid);
    if (invalid) {
        // Not UTF-8: every byte is its ISO-8859-1 character.
        CryptoHelper::SecureZero(text.data() + start, (text.size() - start) * sizeof(wchar_t));
        text.resize(start);
        Decoder latin(Latin1, false);
        latin.Decode(bytes, length, true, text, invalid);
        return 0;
    }
    return decoder.FaultLine();
}

ImportExportFile::Outcome ImportExportFile::Split(const wchar_t* text, size_t length, wchar_t separator,
                                                  bool detectSeparator, CellTable& cells, const Limits& limits)
{
    Outcome outcome;
    outcome.separator = IsLineEnd(separator) ? 0 : separator;
    if (detectSeparator) {
        bool complete = false;
        outcome.separator = ChooseSeparator(text, length, separator, outcome.tabDetected, complete);
    }
    Splitter splitter(outcome.separator, cells, limits, outcome);
    size_t pos = 0;
    splitter.Feed(text, length, true, pos);
    return outcome;
}

ImportExportFile::Outcome ImportExportFile::ReadBytes(const unsigned char* bytes, size_t length, wchar_t separator,
                                                      bool detectSeparator, CellTable& cells, const Limits& limits)
{
    if (length > limits.maxBytes) {
        cells.Clear();
        Outcome outcome;
        outcome.result = TooLarge;
        return outcome;
    }
    MemorySource source(bytes, length);
    return ReadStream(source, length, separator, detectSeparator, cells, limits, Progress());
}

ImportExportFile::Outcome ImportExportFile::ReadFile(const wxString& path, wchar_t separator, bool detectSeparator,
                                                     CellTable& cells, const Limits& limits, const Progress& progress)
{
    cells.Clear();
    Outcome outcome;
    // Not blocking: opening a pipe for reading would wait for a writer inside the modal loop.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        outcome.error = errno;
        outcome.result = errno == ENOENT || errno == ENOTDIR ? NotFound : CannotOpen;
        return outcome;
    }
    FileSource source(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        outcome.error = errno;
        outcome.result = CannotOpen;
        return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
        outcome.result = NotRegularFile;
        return outcome;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limits.maxBytes) {
        outcome.result = TooLarge;
        return outcome;
    }
    // The file is read from start to end once (twice when it turns out to be no UTF-8).
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return ReadStream(source, static_cast<unsigned long long>(st.st_size), separator, detectSeparator, cells,
                      limits, progress);
}

bool ImportExportFile::Format(const CellTable& cells, size_t firstRow, wchar_t separator, WipingBytes& out,
                              const RowProgress& progress)
{
    unsigned char separatorBytes[4] = {0, 0, 0, 0};
    const size_t separatorLength = separator != 0 ? EncodeUtf8(separator, separatorBytes) : 0;
    const std::string_view separatorText(reinterpret_cast<const char*>(separatorBytes), separatorLength);
    const size_t columns = cells.GetColumnCount();
    const size_t rows = cells.GetRowCount();
    const size_t total = rows > firstRow ? rows - firstRow : 0;
    for (size_t row = firstRow; row < rows; ++row) {
        if (progress && (row - firstRow) % 1024 == 0 && !progress(row - firstRow, total))
            return false;
        for (size_t column = 0; column < columns; ++column) {
            if (column > 0)
                out.insert(out.end(), separatorBytes, separatorBytes + separatorLength);
            const std::string_view cell = cells.GetCellUtf8(row, column);
            // A file that began with U+FEFF would read it back as a byte-order mark and drop it.
            const bool looksLikeMark = out.empty() && cell.substr(0, 3) == "\xEF\xBB\xBF";
            if (!looksLikeMark && !NeedsQuotes(cell, separatorText)) {
                out.insert(out.end(), cell.begin(), cell.end());
                continue;
            }
            out.push_back('"');
            for (char c : cell) {
                if (c == '"')
                    out.push_back('"');
                out.push_back(static_cast<unsigned char>(c));
            }
            out.push_back('"');
        }
        out.push_back('\r');
        out.push_back('\n');
    }
    return !progress || progress(total, total);
}

bool ImportExportFile::WriteFile(const wxString& path, const CellTable& cells, size_t firstRow, wchar_t separator,
                                 const RowProgress& progress)
{
    WipingBytes bytes;
    if (!Format(cells, firstRow, separator, bytes, progress)) {
        WipeAndClear(bytes);
        return false;
    }
    static const unsigned char nothing = 0;
    const bool written = AtomicFileWriter::Write(path, bytes.empty() ? &nothing : bytes.data(), bytes.size());
    WipeAndClear(bytes);
    return written;
}
