#include "web/exchange/importexportfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/store/atomicfilewriter.h"

namespace {

const wchar_t Replacement = 0xFFFD;

bool IsLineEnd(wchar_t c)
{
    return c == L'\r' || c == L'\n';
}

// Position after the line end at pos (CR LF counts as one).
size_t SkipLineEnd(const wchar_t* text, size_t length, size_t pos)
{
    if (text[pos] == L'\r' && pos + 1 < length && text[pos + 1] == L'\n')
        return pos + 2;
    return pos + 1;
}

bool IsValidCodePoint(unsigned long c)
{
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// One strict UTF-8 character (no overlong form, no surrogate, nothing above U+10FFFF) at the front
// of bytes: the number of bytes it takes, or 0 when they are not one.
size_t DecodeUtf8Character(const unsigned char* bytes, size_t available, unsigned long& c)
{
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
    if (available <= more)
        return 0;
    for (size_t k = 1; k <= more; ++k) {
        if ((bytes[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (bytes[k] & 0x3F);
    }
    return c >= minimum && IsValidCodePoint(c) ? more + 1 : 0;
}

// Where the first sequence that did not decode went in the text; npos while none.
using FaultAt = size_t;
const size_t NoFault = static_cast<size_t>(-1);

void Replace(WipingText& text, FaultAt& fault)
{
    if (fault == NoFault)
        fault = text.size();
    text.push_back(Replacement);
}

// Appends the text of UTF-8 bytes. Strict: false at the first fault (what was appended stays);
// otherwise each faulty byte becomes U+FFFD.
bool DecodeUtf8(const unsigned char* bytes, size_t length, WipingText& text, bool strict, FaultAt& fault)
{
    text.reserve(text.size() + length);
    for (size_t i = 0; i < length;) {
        unsigned long c = 0;
        const size_t n = DecodeUtf8Character(bytes + i, length - i, c);
        if (n == 0) {
            if (strict)
                return false;
            Replace(text, fault);
            ++i;
            continue;
        }
        text.push_back(static_cast<wchar_t>(c));
        i += n;
    }
    return true;
}

void DecodeUtf16(const unsigned char* bytes, size_t length, bool bigEndian, WipingText& text, FaultAt& fault)
{
    text.reserve(text.size() + length / 2 + 1);
    auto unit = [&](size_t at) -> unsigned {
        return bigEndian ? (unsigned(bytes[at]) << 8) | bytes[at + 1] : (unsigned(bytes[at + 1]) << 8) | bytes[at];
    };
    size_t i = 0;
    while (i + 1 < length) {
        const unsigned u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length) {
            const unsigned low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            Replace(text, fault);
        else
            text.push_back(static_cast<wchar_t>(u));
    }
    if (i < length)  // an odd last byte: half a character
        Replace(text, fault);
}

void DecodeUtf32(const unsigned char* bytes, size_t length, bool bigEndian, WipingText& text, FaultAt& fault)
{
    text.reserve(text.size() + length / 4 + 1);
    size_t i = 0;
    for (; i + 3 < length; i += 4) {
        const unsigned long c =
            bigEndian ? (static_cast<unsigned long>(bytes[i]) << 24) | (static_cast<unsigned long>(bytes[i + 1]) << 16) |
                            (static_cast<unsigned long>(bytes[i + 2]) << 8) | bytes[i + 3]
                      : (static_cast<unsigned long>(bytes[i + 3]) << 24) |
                            (static_cast<unsigned long>(bytes[i + 2]) << 16) |
                            (static_cast<unsigned long>(bytes[i + 1]) << 8) | bytes[i];
        if (IsValidCodePoint(c))
            text.push_back(static_cast<wchar_t>(c));
        else
            Replace(text, fault);
    }
    if (i < length)
        Replace(text, fault);
}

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

// The closing quote of a quoted cell whose opening quote is just before from: a quote not paired with
// the next one, followed by the separator, a line end or the end of the text. npos when there is none
// (the cell is then literal).
size_t FindClosingQuote(const wchar_t* text, size_t length, size_t from, wchar_t separator)
{
    for (size_t i = from; i < length; ++i) {
        if (text[i] != L'"')
            continue;
        if (i + 1 < length && text[i + 1] == L'"') {
            ++i;
            continue;
        }
        const size_t next = i + 1;
        if (next == length || IsLineEnd(text[next]) || (separator != 0 && text[next] == separator))
            return i;
        return std::wstring_view::npos;
    }
    return std::wstring_view::npos;
}

void AppendUtf8(wchar_t ch, WipingBytes& out)
{
    unsigned long c = static_cast<unsigned long>(ch);
    if (!IsValidCodePoint(c))
        c = Replacement;
    if (c < 0x80) {
        out.push_back(static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<unsigned char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<unsigned char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<unsigned char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    }
}

bool NeedsQuotes(std::wstring_view cell, wchar_t separator)
{
    for (wchar_t c : cell)
        if (c == L'"' || IsLineEnd(c) || (separator != 0 && c == separator))
            return true;
    return false;
}

}  // namespace

size_t ImportExportFile::Decode(const unsigned char* bytes, size_t length, WipingText& text)
{
    const size_t start = text.size();
    FaultAt fault = NoFault;
    if (StartsWith(bytes, length, {0xEF, 0xBB, 0xBF})) {
        DecodeUtf8(bytes + 3, length - 3, text, false, fault);
    } else if (StartsWith(bytes, length, {0xFF, 0xFE, 0x00, 0x00})) {
        DecodeUtf32(bytes + 4, length - 4, false, text, fault);
    } else if (StartsWith(bytes, length, {0x00, 0x00, 0xFE, 0xFF})) {
        DecodeUtf32(bytes + 4, length - 4, true, text, fault);
    } else if (StartsWith(bytes, length, {0xFF, 0xFE})) {
        DecodeUtf16(bytes + 2, length - 2, false, text, fault);
    } else if (StartsWith(bytes, length, {0xFE, 0xFF})) {
        DecodeUtf16(bytes + 2, length - 2, true, text, fault);
    } else {
        if (!DecodeUtf8(bytes, length, text, true, fault)) {
            // Not UTF-8: every byte is its ISO-8859-1 character.
            CryptoHelper::SecureZero(text.data() + start, (text.size() - start) * sizeof(wchar_t));
            text.resize(start);
            text.reserve(start + length);
            for (size_t i = 0; i < length; ++i)
                text.push_back(static_cast<wchar_t>(bytes[i]));
        }
        return 0;
    }
    if (fault == NoFault)
        return 0;
    // The line the fault stands on, counted as the split counts lines (CR LF is one line end).
    size_t line = 1;
    for (size_t i = start; i < fault; ++i) {
        if (text[i] == L'\n' || (text[i] == L'\r' && !(i + 1 < text.size() && text[i + 1] == L'\n')))
            ++line;
    }
    return line;
}

ImportExportFile::Outcome ImportExportFile::Split(const wchar_t* text, size_t length, wchar_t separator,
                                                  bool detectTab, CellTable& cells, const Limits& limits)
{
    Outcome outcome;
    if (IsLineEnd(separator))
        separator = 0;
    if (detectTab) {
        for (size_t i = 0; i < length && !IsLineEnd(text[i]); ++i) {
            if (text[i] == L'\t') {
                separator = L'\t';
                outcome.tabDetected = true;
                break;
            }
        }
    }
    // With a quote as the separator every quote splits: there is no quoting.
    const bool quoting = separator != L'"';
    WipingText unquoted;
    size_t pos = 0;
    size_t line = 1;
    while (pos < length) {
        if (IsLineEnd(text[pos])) {  // an empty line takes no row
            pos = SkipLineEnd(text, length, pos);
            ++line;
            continue;
        }
        const size_t rowLine = line;
        cells.BeginRow(rowLine);
        size_t cellsInLine = 0;
        for (;;) {
            if (++cellsInLine > limits.maxCellsPerLine) {
                outcome.result = TooManyCellsInLine;
                outcome.line = rowLine;
                return outcome;
            }
            if (cells.GetCellTotal() >= limits.maxCells) {
                outcome.result = TooManyCells;
                outcome.line = rowLine;
                return outcome;
            }
            size_t close = std::wstring_view::npos;
            if (quoting && pos < length && text[pos] == L'"')
                close = FindClosingQuote(text, length, pos + 1, separator);
            if (close != std::wstring_view::npos) {
                WipeAndClear(unquoted);
                for (size_t i = pos + 1; i < close; ++i) {
                    unquoted.push_back(text[i]);
                    if (text[i] == L'"')
                        ++i;  // "" is one quote
                    else if (text[i] == L'\n' || (text[i] == L'\r' && !(i + 1 < close && text[i + 1] == L'\n')))
                        ++line;
                }
                cells.AddCell(unquoted.data(), unquoted.size());
                pos = close + 1;
            } else {
                size_t end = pos;
                while (end < length && !IsLineEnd(text[end]) && !(separator != 0 && text[end] == separator))
                    ++end;
                cells.AddCell(text + pos, end - pos);
                pos = end;
            }
            if (pos < length && separator != 0 && text[pos] == separator) {
                ++pos;  // a separator at the very end still opens an empty last cell
                continue;
            }
            if (pos < length) {
                pos = SkipLineEnd(text, length, pos);
                ++line;
            }
            break;
        }
    }
    WipeAndClear(unquoted);
    return outcome;
}

ImportExportFile::Outcome ImportExportFile::ReadBytes(const unsigned char* bytes, size_t length, wchar_t separator,
                                                      bool detectTab, CellTable& cells, const Limits& limits)
{
    cells.Clear();
    Outcome outcome;
    if (length > limits.maxBytes) {
        outcome.result = TooLarge;
        return outcome;
    }
    WipingText text;
    const size_t broken = Decode(bytes, length, text);
    if (broken != 0) {
        // A file that says what its encoding is but breaks it is damaged or not what it claims: its
        // rows would arrive with replaced characters, so it is refused whole.
        outcome.result = BadEncoding;
        outcome.line = broken;
        WipeAndClear(text);
        return outcome;
    }
    for (wchar_t c : text) {
        if (c == 0) {
            outcome.result = NotText;
            WipeAndClear(text);
            return outcome;
        }
    }
    outcome = Split(text.data(), text.size(), separator, detectTab, cells, limits);
    WipeAndClear(text);
    if (outcome.result != Read)
        cells.Clear();
    return outcome;
}

ImportExportFile::Outcome ImportExportFile::ReadFile(const wxString& path, wchar_t separator, bool detectTab,
                                                     CellTable& cells, const Limits& limits)
{
    Outcome outcome;
    // Not blocking: opening a pipe for reading would wait for a writer inside the modal loop.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        outcome.error = errno;
        outcome.result = errno == ENOENT || errno == ENOTDIR ? NotFound : CannotOpen;
        return outcome;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        outcome.error = errno;
        ::close(fd);
        outcome.result = CannotOpen;
        return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        outcome.result = NotRegularFile;
        return outcome;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limits.maxBytes) {
        ::close(fd);
        outcome.result = TooLarge;
        return outcome;
    }
    WipingBytes bytes;
    // One byte more than the size, so a file that grew while it was read is noticed.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limits.maxBytes)
                break;
            bytes.resize(bytes.size() * 2 > limits.maxBytes + 1 ? limits.maxBytes + 1 : bytes.size() * 2);
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            outcome.error = errno;
            ::close(fd);
            WipeAndClear(bytes);
            outcome.result = CannotOpen;
            return outcome;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    outcome = ReadBytes(bytes.data(), bytes.size(), separator, detectTab, cells, limits);
    WipeAndClear(bytes);
    return outcome;
}

void ImportExportFile::Format(const CellTable& cells, size_t firstRow, wchar_t separator, WipingBytes& out)
{
    const size_t columns = cells.GetColumnCount();
    for (size_t row = firstRow; row < cells.GetRowCount(); ++row) {
        for (size_t column = 0; column < columns; ++column) {
            if (column > 0 && separator != 0)
                AppendUtf8(separator, out);
            const std::wstring_view cell = cells.GetCell(row, column);
            // A file that began with U+FEFF would read it back as a byte-order mark and drop it.
            const bool looksLikeMark = out.empty() && !cell.empty() && cell[0] == 0xFEFF;
            if (!looksLikeMark && !NeedsQuotes(cell, separator)) {
                for (wchar_t c : cell)
                    AppendUtf8(c, out);
                continue;
            }
            out.push_back('"');
            for (wchar_t c : cell) {
                if (c == L'"')
                    out.push_back('"');
                AppendUtf8(c, out);
            }
            out.push_back('"');
        }
        out.push_back('\r');
        out.push_back('\n');
    }
}

bool ImportExportFile::WriteFile(const wxString& path, const CellTable& cells, size_t firstRow, wchar_t separator)
{
    WipingBytes bytes;
    Format(cells, firstRow, separator, bytes);
    static const unsigned char nothing = 0;
    const bool written = AtomicFileWriter::Write(path, bytes.empty() ? &nothing : bytes.data(), bytes.size());
    WipeAndClear(bytes);
    return written;
}
