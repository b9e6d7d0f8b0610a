// Writing an export file: UTF-8 without byte-order mark, CR LF after every line, a cell put in quotes
// only where it would not read back as itself.
#include <string_view>

#include "core/store/atomicfilewriter.h"
#include "web/exchange/importexportfile_internal.h"

using namespace ImportExportFileInternal;

namespace {

// Encodes one character as 1 to 4 UTF-8 bytes in out and returns the count; for example, U+00E9
// takes the two-byte branch and gives 0xC3 0xA9.
size_t EncodeUtf8(wchar_t ch, unsigned char (&out)[4])
{
    unsigned long c = static_cast<unsigned long>(ch);
    // A value that IsValidCodePoint rejects is written as Replacement, so every encoded character
    // is a valid one.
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

// True when a cell holds a quote, CR or LF, or the separator's bytes; such a cell would otherwise
// split or end differently when read back.
bool NeedsQuotes(std::string_view cell, std::string_view separator)
{
    if (cell.find_first_of("\"\r\n") != std::string_view::npos)
        return true;
    // UTF-8 never finds a character inside another one.
    return !separator.empty() && cell.find(separator) != std::string_view::npos;
}

}  // namespace

bool ImportExportFile::Format(const CellTable& cells, size_t firstRow, wchar_t separator, WipingBytes& out,
                              const RowProgress& progress)
{
    unsigned char separatorBytes[4] = {0, 0, 0, 0};
    // A separator of 0 gives zero bytes: columns are joined with nothing, and only quotes and line
    // breaks force quoting.
    const size_t separatorLength = separator != 0 ? EncodeUtf8(separator, separatorBytes) : 0;
    const std::string_view separatorText(reinterpret_cast<const char*>(separatorBytes), separatorLength);
    const size_t columns = cells.GetColumnCount();
    const size_t rows = cells.GetRowCount();
    // A firstRow at or past the row count gives total 0 and no rows; only the final progress call
    // is made.
    const size_t total = rows > firstRow ? rows - firstRow : 0;
    for (size_t row = firstRow; row < rows; ++row) {
        // Progress is asked at rows 0, 1024, 2048 and so on after firstRow; a false answer stops
        // with out holding a partial text.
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
            // Inside quotes each quote is doubled, so a"b is written as "a""b".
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
    // The last call reports total of total, and its answer is the result too.
    return !progress || progress(total, total);
}

bool ImportExportFile::WriteFile(const wxString& path, const CellTable& cells, size_t firstRow, wchar_t separator,
                                 const RowProgress& progress)
{
    WipingBytes bytes;
    if (!Format(cells, firstRow, separator, bytes, progress)) {
        // A cancelled format wipes the partial bytes and writes nothing.
        WipeAndClear(bytes);
        return false;
    }
    // An empty table still passes a non-null pointer, with size 0, to the writer.
    static const unsigned char nothing = 0;
    const bool written = AtomicFileWriter::Write(path, bytes.empty() ? &nothing : bytes.data(), bytes.size());
    WipeAndClear(bytes);
    return written;
}
