#ifndef BRIMLOCK_WEB_IMPORTEXPORTFILE_INTERNAL_H
#define BRIMLOCK_WEB_IMPORTEXPORTFILE_INTERNAL_H

// What the parts of the import file's reader (importexportfile*.cpp) share and nothing else uses:
// telling a file's encoding, decoding its bytes piece by piece, and splitting its text into rows.
// importexportfile.cpp streams a file through them; the writer needs none of them.

#include <cstddef>
#include <vector>

#include "web/exchange/importexportfile.h"

namespace ImportExportFileInternal {

using Outcome = ImportExportFile::Outcome;
using Encoding = ImportExportFile::Encoding;

const wchar_t Replacement = 0xFFFD;
// How much of a file's start is looked at to tell its encoding when it has no byte-order mark.
const size_t EncodingSample = 1u << 16;
// How many lines the choice of a separator looks at, and in how many characters at most.
const size_t SeparatorLines = 20;
const size_t SeparatorSample = 1u << 16;

inline bool IsLineEnd(wchar_t c)
{
    return c == L'\r' || c == L'\n';
}

// The line ends in text from begin to end: each CR, and each LF that does not follow a CR (CR LF is
// one); afterCr: the character before begin was a CR.
inline size_t CountLineEnds(const wchar_t* begin, const wchar_t* end, bool afterCr = false)
{
    size_t ends = 0;
    for (const wchar_t* c = begin; c < end; ++c) {
        ends += (*c == L'\r') + (*c == L'\n' && !afterCr);
        afterCr = *c == L'\r';
    }
    return ends;
}

inline bool IsValidCodePoint(unsigned long c)
{
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// ---- the encoding (importexportfile_encoding.cpp) ----

// What a file's first bytes tell of its encoding.
struct EncodingGuess {
    Encoding encoding = ImportExportFile::Utf8;
    size_t skip = 0;             // the bytes of its byte-order mark
    bool byteOrderMark = false;  // the encoding was given by a byte-order mark
    // Read unless the bytes hold NUL bytes and read neither as UTF-16 nor as UTF-32 (see
    // importexportfile_encoding.cpp): NotText where they decode as text in no reading, else
    // DoubtfulEncoding. firstNul is then where the first NUL byte stands.
    ImportExportFile::Result refused = ImportExportFile::Read;
    size_t firstNul = 0;
};

// The encoding of a file from its first length bytes (at most EncodingSample of them are looked at);
// whole: they are the whole file.
EncodingGuess GuessEncoding(const unsigned char* bytes, size_t length, bool whole);

// ---- decoding (importexportfile_decoding.cpp) ----

// Whether bytes are strict UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF); a
// character cut off at their end is not judged unless eof (nothing follows).
bool IsStrictUtf8(const unsigned char* bytes, size_t n, bool eof);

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
        const size_t taken = DecodeInto(bytes, n, eof, begin, w, invalid);
        out.resize(static_cast<size_t>(w - begin));
        CountLines(begin, out.size());
        return taken;
    }

    // The line of the first sequence that did not decode; 0 while there was none.
    size_t FaultLine() const { return faultLine; }

private:
    // Writes the characters of bytes from w on (begin: the text's start, for the line count).
    size_t DecodeInto(const unsigned char* bytes, size_t n, bool eof, const wchar_t* begin, wchar_t*& w,
                      bool& invalid);
    // Writes U+FFFD at w for a sequence that did not decode, noting its line when it is the first.
    void Fault(const wchar_t* begin, wchar_t*& w);
    // Counts the line ends of text from counted up to end (CR LF is one, also across two calls).
    void CountLines(const wchar_t* text, size_t end);
    size_t DecodeUtf8(const unsigned char* bytes, size_t n, bool eof, const wchar_t* begin, wchar_t*& w,
                      bool& invalid);
    size_t DecodeUtf16(const unsigned char* bytes, size_t n, bool eof, bool bigEndian, const wchar_t* begin,
                       wchar_t*& w);
    size_t DecodeUtf32(const unsigned char* bytes, size_t n, bool eof, bool bigEndian, const wchar_t* begin,
                       wchar_t*& w);

    Encoding encoding;
    bool strict;
    bool countLines;
    size_t counted = 0;
    size_t line = 1;
    bool afterCr = false;
    size_t faultLine = 0;
};

// ---- splitting (importexportfile_splitting.cpp) ----

// The separator the start of a file chooses (see the reader's header); complete tells whether the
// lines looked at all ended within the text.
wchar_t ChooseSeparator(const wchar_t* text, size_t length, wchar_t given, bool& tab, bool& complete);

// Splits text into rows as it comes: each call takes the rows that end within the text it is given
// (every row at the end of the file) and leaves the start of an unfinished row for the next call,
// which gives it again with more text after it.
class Splitter {
public:
    Splitter(wchar_t separator, CellTable& cells, const ImportFileLimits& limits, Outcome& outcome);
    ~Splitter();
    Splitter(const Splitter&) = delete;
    Splitter& operator=(const Splitter&) = delete;

    // Takes the rows of text from pos on; pos ends where the first row not taken starts. False when
    // a limit stopped it (the outcome says which).
    bool Feed(const wchar_t* text, size_t length, bool eof, size_t& pos);

private:
    enum Step { Done, More, Stop };
    enum Quote { Closed, NotClosed, NeedText };

    // Position after the line end at pos (CR LF counts as one).
    static size_t SkipLineEnd(const wchar_t* text, size_t length, size_t pos);
    // The closing quote of a quoted cell whose opening quote is just before from: a quote not paired
    // with the next one, followed by the separator, a line end or the end of the text. Looks no
    // further than end. nextLine tells whether a line ended before the quote that decided.
    Quote FindClosingQuote(const wchar_t* text, size_t length, size_t from, bool eof, size_t end, size_t& close,
                           bool& nextLine) const;
    // One row from pos (which does not stand on a line end). Nothing is taken unless it is Done.
    Step Row(const wchar_t* text, size_t length, bool eof, size_t& pos);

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

}  // namespace ImportExportFileInternal

#endif
