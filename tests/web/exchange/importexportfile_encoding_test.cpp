// Telling an import file's encoding: UTF-16 and UTF-32 files read in their encoding with or without a
// byte-order mark; a stray NUL byte wherever it stands, binary files and text too short to tell are
// refused, never read as garbage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/web/exchange/cell_rows.h"
#include "web/exchange/importexportfile.h"

// Named, not anonymous: a unity build puts this file in one unit with the reader's other tests.
namespace encodingtest {

using celltest::Rows;
using celltest::RowsOf;

// Reads bytes as the dialog does (the separator told by the file), a piece of chunkBytes at a time.
ImportExportFile::Outcome ReadAll(const std::string& bytes, CellTable& cells,
                                  size_t chunkBytes = ImportFileLimits().chunkBytes)
{
    ImportFileLimits limits;
    limits.chunkBytes = chunkBytes;
    return ImportExportFile::ReadBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), L',',
                                       true, cells, limits);
}

// The bytes of a literal, NUL bytes and all (not its closing NUL).
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

// text in UTF-16 or UTF-32 of a byte order, after its byte-order mark when mark is set.
std::string Encode(const std::wstring& text, ImportExportFile::Encoding encoding, bool mark)
{
    const bool wide = encoding == ImportExportFile::Utf32LE || encoding == ImportExportFile::Utf32BE;
    const bool bigEndian = encoding == ImportExportFile::Utf16BE || encoding == ImportExportFile::Utf32BE;
    std::vector<unsigned long> units;
    if (mark)
        units.push_back(0xFEFF);
    for (wchar_t c : text) {
        const unsigned long v = static_cast<unsigned long>(c);
        if (!wide && v > 0xFFFF) {
            units.push_back(0xD800 + ((v - 0x10000) >> 10));
            units.push_back(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            units.push_back(v);
        }
    }
    const size_t width = wide ? 4 : 2;
    std::string bytes;
    for (unsigned long u : units)
        for (size_t b = 0; b < width; ++b)
            bytes += static_cast<char>((u >> (8 * (bigEndian ? width - 1 - b : b))) & 0xFF);
    return bytes;
}

std::wstring Joined(const Rows& rows, wchar_t separator, const std::wstring& lineEnd, bool lastLineEnd)
{
    std::wstring text;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c)
            text += (c > 0 ? std::wstring(1, separator) : std::wstring()) + rows[r][c];
        if (r + 1 < rows.size() || lastLineEnd)
            text += lineEnd;
    }
    return text;
}

// The line the byte at p stands on, the bytes read as lines of text.
size_t LineOf(const std::string& bytes, size_t p)
{
    size_t line = 1;
    for (size_t i = 0; i < p; ++i)
        line += bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n');
    return line;
}

// A 41-row export in ASCII with CR LF line ends, as the one a user met; the same kind of file in
// UTF-8 with LF line ends, accents and Japanese.
std::string AsciiExport()
{
    std::string file = "Provider,Id (user name, email),Password\r\n";
    for (int r = 1; r <= 40; ++r)
        file += "site" + std::to_string(r) + ".example,user" + std::to_string(r) + "@mail.example,pw" +
                std::to_string(r * 7919) + "\r\n";
    return file;
}

std::string Utf8Export()
{
    std::string file = "Provider;Notes\n";
    for (int r = 1; r <= 20; ++r)
        file += "Caf\xC3\xA9 " + std::to_string(r) + ";\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E " +
                std::to_string(r) + "\n";
    return file;
}

// One NUL byte put into a text file, before each of its bytes and in place of each: the file is
// refused as doubtful, naming the NUL's line, and not one row arrives. Before, 165 of the 3,621
// placements in the export of 41 rows (and 62 of 875 in the UTF-8 file) read as a few rows of
// CJK-looking UTF-16.
TEST(ImportFileEncoding, AStrayNulByteIsRefusedWhereverItStands)
{
    for (const std::string& file : {AsciiExport(), Utf8Export()}) {
        std::vector<std::string> wrong;
        for (size_t p = 0; p <= file.size(); ++p) {
            for (bool insert : {true, false}) {
                if (!insert && p == file.size())
                    continue;
                std::string bytes = file;
                if (insert)
                    bytes.insert(p, 1, '\0');
                else
                    bytes[p] = '\0';
                CellTable cells;
                const ImportExportFile::Outcome outcome = ReadAll(bytes, cells, 4096);
                if (outcome.result != ImportExportFile::DoubtfulEncoding || outcome.line != LineOf(bytes, p) ||
                    cells.GetRowCount() != 0)
                    wrong.push_back((insert ? "before byte " : "in place of byte ") + std::to_string(p) +
                                    ": result " + std::to_string(outcome.result) + ", line " +
                                    std::to_string(outcome.line) + ", " + std::to_string(cells.GetRowCount()) +
                                    " rows");
            }
        }
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " placements, the first: " << wrong.front();
    }

    // Two stray NUL bytes: still refused (as no text where they stand side by side as one UTF-16
    // character would, a NUL character in every reading).
    const std::string file = AsciiExport();
    for (size_t p = 0; p + 40 < file.size(); p += 7) {
        std::string bytes = file;
        bytes[p] = '\0';
        bytes[p + 1 + p % 37] = '\0';
        CellTable cells;
        const ImportExportFile::Result result = ReadAll(bytes, cells).result;
        EXPECT_TRUE(result == ImportExportFile::DoubtfulEncoding || result == ImportExportFile::NotText) << p;
        EXPECT_EQ(cells.GetRowCount(), 0u) << p;
    }

    // Far into a long file, beyond the start the encoding is told by: found while reading, in small
    // pieces as in large ones, and named by its line.
    std::string longFile;
    while (longFile.size() < 150000)
        longFile += file;
    for (size_t p : {size_t(70000), size_t(100001), longFile.size() - 1}) {
        std::string bytes = longFile;
        bytes[p] = '\0';
        for (size_t chunk : {size_t(4096), ImportFileLimits().chunkBytes}) {
            CellTable cells;
            const ImportExportFile::Outcome outcome = ReadAll(bytes, cells, chunk);
            EXPECT_EQ(outcome.result, ImportExportFile::DoubtfulEncoding) << p << " " << chunk;
            EXPECT_EQ(outcome.line, LineOf(bytes, p)) << p << " " << chunk;
            EXPECT_EQ(cells.GetRowCount(), 0u);
        }
    }
}

// UTF-16 and UTF-32 files of either byte order, as other programs write them, read row for row in
// their encoding with their byte-order mark and without one.
TEST(ImportFileEncoding, Utf16AndUtf32FilesReadInTheirEncodingWithOrWithoutAMark)
{
    const std::wstring often = L"\u6BCF\u6708\u4E00\u53F7\u66F4\u6362\u5BC6\u7801\u5E76\u4E14\u4FDD\u5B58";
    Rows many;
    for (int r = 0; r < 3000; ++r)
        many.push_back({L"site" + std::to_wstring(r), L"\u5C71\u7530" + std::to_wstring(r), often});
    const struct {
        const char* what;
        Rows rows;
        wchar_t separator;
        std::wstring lineEnd;
        bool lastLineEnd;
    } cases[] = {
        {"a Latin export", {{L"Provider", L"Password"}, {L"example.com", L"p\u00E9"}}, L',', L"\r\n", true},
        {"Cyrillic and ideographs",
         {{L"\u041F\u043E\u0447\u0442\u0430", L"\u4E00\u4E01"}, {L"\u0430\u0431\u0432", L"\u4E02"}},
         L';', L"\r\n", true},
        {"Japanese", {{L"\u30B5\u30A4\u30C8", L"\u30E6\u30FC\u30B6\u30FC", L"\u30E1\u30E2"},
                      {L"\u697D\u5929\u5E02\u5834", L"\u5C71\u7530\u592A\u90CE", often + often},
                      {L"\u4E09\u4E95\u4F4F\u53CB\u9280\u884C", L"\u4F50\u85E4\u82B1\u5B50", often}},
         L'\t', L"\r\n", true},
        {"Chinese with an emoji, LF, no line end at the end",
         {{L"\u4E2D\u56FD\u5DE5\u5546\u94F6\u884C", L"\u738B\u5C0F\u660E", often},
          {L"\u4EAC\u4E1C\u5546\u57CE", L"\u674E\u56DB", L"\U0001F600" + often}},
         L',', L"\n", false},
        {"one Latin line without a line end", {{L"Provider", L"Password", L"Web site"}}, L',', L"\r\n", false},
        {"rows of 2, 5 and 3 cells", {{L"a", L"b"}, {L"c", L"d", L"e", L"f", L"g"}, {L"h", L"i", L"j"}}, L',', L"\n",
         true},
        {"3,000 rows, longer than the start the encoding is told by", many, L',', L"\r\n", true},
    };
    for (const auto& c : cases) {
        const std::wstring text = Joined(c.rows, c.separator, c.lineEnd, c.lastLineEnd);
        for (ImportExportFile::Encoding encoding : {ImportExportFile::Utf16LE, ImportExportFile::Utf16BE,
                                                    ImportExportFile::Utf32LE, ImportExportFile::Utf32BE}) {
            for (bool mark : {false, true}) {
                CellTable cells;
                const ImportExportFile::Outcome outcome = ReadAll(Encode(text, encoding, mark), cells);
                const std::string what = std::string(c.what) + ", encoding " + std::to_string(encoding) +
                                         (mark ? ", mark" : ", no mark");
                ASSERT_EQ(outcome.result, ImportExportFile::Read) << what;
                EXPECT_EQ(outcome.encoding, encoding) << what;
                EXPECT_EQ(outcome.byteOrderMark, mark) << what;
                EXPECT_EQ(outcome.separator, c.separator) << what;
                EXPECT_TRUE(RowsOf(cells) == c.rows) << what;
            }
        }
    }
}

// Files of other kinds: text without NUL bytes keeps its encoding; binary files, and UTF-16 or UTF-32
// text too short to tell without a mark, are refused rather than read in an encoding they may not be in.
TEST(ImportFileEncoding, OtherFilesKeepTheirEncodingOrAreRefused)
{
    std::mt19937 generator(59);
    std::string noise(1 << 16, '\0');
    for (char& b : noise)
        b = static_cast<char>(generator() & 0xFF);
    const std::wstring ideographs = L"\u4E2D\u56FD\u5DE5\u5546\u94F6\u884C,\u738B\u5C0F\u660E,\u674E\u56DB";
    const struct {
        const char* what;
        std::string bytes;
        ImportExportFile::Result result;
        ImportExportFile::Encoding encoding;  // when read
        size_t line;                          // when refused
    } cases[] = {
        {"ISO-8859-1", "Name,Stra\xDF" "e\r\nM\xFCller,Hauptstra\xDF" "e\r\n", ImportExportFile::Read,
         ImportExportFile::Latin1, 0},
        {"UTF-8", "Name,Stra\xC3\x9F" "e\r\n\xE5\xB1\xB1\xE7\x94\xB0,x\r\n", ImportExportFile::Read,
         ImportExportFile::Utf8, 0},
        {"UTF-8 after a mark", "\xEF\xBB\xBFName,x\r\n", ImportExportFile::Read, ImportExportFile::Utf8, 0},
        {"a picture", Bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10"), ImportExportFile::NotText,
         ImportExportFile::Utf8, 3},
        {"a spreadsheet (a zip file)", Bytes("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0[Content_Types].xml"),
         ImportExportFile::NotText, ImportExportFile::Utf8, 1},
        {"a program", Bytes("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0\x01\0\0\0"),
         ImportExportFile::NotText, ImportExportFile::Utf8, 1},
        {"random bytes", noise, ImportExportFile::NotText, ImportExportFile::Utf8, 0},
        {"one line of ideographs in UTF-16 without a mark", Encode(ideographs, ImportExportFile::Utf16LE, false),
         ImportExportFile::DoubtfulEncoding, ImportExportFile::Utf8, 1},
        {"one short line in UTF-32 without a mark", Encode(L"a,b", ImportExportFile::Utf32BE, false),
         ImportExportFile::DoubtfulEncoding, ImportExportFile::Utf8, 1},
    };
    for (const auto& c : cases) {
        CellTable cells;
        const ImportExportFile::Outcome outcome = ReadAll(c.bytes, cells);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        if (c.result == ImportExportFile::Read) {
            EXPECT_EQ(outcome.encoding, c.encoding) << c.what;
            EXPECT_GT(cells.GetRowCount(), 0u) << c.what;
        } else {
            if (c.line > 0) {
                EXPECT_EQ(outcome.line, c.line) << c.what;
            }
            EXPECT_EQ(cells.GetRowCount(), 0u) << c.what;
        }
    }
}

}  // namespace encodingtest
