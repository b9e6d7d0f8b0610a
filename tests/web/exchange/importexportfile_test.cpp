// Reading, splitting and writing import and export files, without a window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "core/store/atomicfilewriter.h"
#include "tests/core/store/database_fixture.h"
#include "tests/web/exchange/cell_rows.h"
#include "web/exchange/importexportfile.h"

namespace {

using celltest::Rows;
using celltest::RowsOf;

Rows Split(const std::wstring& text, wchar_t separator, bool detectTab = false, bool* tab = nullptr)
{
    CellTable cells;
    const auto outcome = ImportExportFile::Split(text.data(), text.size(), separator, detectTab, cells);
    EXPECT_EQ(outcome.result, ImportExportFile::Read);
    if (tab != nullptr)
        *tab = outcome.tabDetected;
    return RowsOf(cells);
}

std::string Utf8(const CellTable& cells, wchar_t separator, size_t firstRow = 0)
{
    WipingBytes bytes;
    ImportExportFile::Format(cells, firstRow, separator, bytes);
    return std::string(bytes.begin(), bytes.end());
}

struct SplitCase {
    const char* what;
    std::wstring text;
    wchar_t separator;
    Rows rows;
};

TEST(ImportExportFile, SplitsLinesAndCellsByTheReadingRules)
{
    const SplitCase cases[] = {
        {"empty middle cell", L"a,,b", L',', {{L"a", L"", L"b"}}},
        {"separator at the end opens an empty cell", L"a,b,\n", L',', {{L"a", L"b", L""}}},
        {"quoted cell holds the separator", L"\"x,y\",z", L',', {{L"x,y", L"z"}}},
        {"doubled quote inside is one", L"\"say \"\"hi\"\"\",2", L',', {{L"say \"hi\"", L"2"}}},
        {"quoted cell spans lines", L"\"a\r\nb\",c\nd", L',', {{L"a\r\nb", L"c"}, {L"d"}}},
        {"quote inside a cell is literal", L"x\"y,z", L',', {{L"x\"y", L"z"}}},
        {"text after the closing quote makes it literal", L"\"a\"b,c", L',', {{L"\"a\"b", L"c"}}},
        {"unclosed quote swallows nothing", L"\"abc,d\ne,f\n", L',', {{L"\"abc", L"d"}, {L"e", L"f"}}},
        {"empty quoted cell", L"\"\",x", L',', {{L"", L"x"}}},
        {"empty lines take no row", L"a\n\n\r\n\rb", L',', {{L"a"}, {L"b"}}},
        {"a line of blanks is a row", L"  \nx", L',', {{L"  "}, {L"x"}}},
        {"CR alone ends a line", L"a,b\rc,d", L',', {{L"a", L"b"}, {L"c", L"d"}}},
        {"no final line end", L"a\nb", L',', {{L"a"}, {L"b"}}},
        {"empty text", L"", L',', {}},
        {"no separator keeps the line whole", L"a,b;c\nd", 0, {{L"a,b;c"}, {L"d"}}},
        {"a line end as separator is none", L"a,b", L'\n', {{L"a,b"}}},
        {"semicolon file read with commas", L"a;b;c", L',', {{L"a;b;c"}}},
        {"a quote as separator splits at every quote", L"a\"b\"\"c", L'"', {{L"a", L"b", L"", L"c"}}},
        {"cells starting with = + - @ stay", L"=1+2,+1-101,-x,@a", L',', {{L"=1+2", L"+1-101", L"-x", L"@a"}}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Split(c.text, c.separator), c.rows) << c.what;
}

TEST(ImportExportFile, GridGrowsToTheLongestLineAndRowsKnowTheirFileLines)
{
    CellTable cells;
    const std::wstring text = L"a,b\n\n1,2,3,4,5\n\"x\ny\",z,w\nlast";
    ImportExportFile::Split(text.data(), text.size(), L',', false, cells);
    ASSERT_EQ(cells.GetRowCount(), 4u);
    EXPECT_EQ(cells.GetColumnCount(), 5u);
    EXPECT_EQ(cells.GetCellCount(0), 2u);
    EXPECT_TRUE(cells.IsCellEmpty(0, 4));
    const size_t lines[] = {1, 3, 4, 6};
    for (size_t r = 0; r < 4; ++r)
        EXPECT_EQ(cells.GetLine(r), lines[r]) << r;
}

TEST(ImportExportFile, TabInTheFirstLineIsDetectedOnlyWhenAsked)
{
    bool tab = false;
    EXPECT_EQ(Split(L"a\tb,c\nd\te", L',', true, &tab), (Rows{{L"a", L"b,c"}, {L"d", L"e"}}));
    EXPECT_TRUE(tab);
    EXPECT_EQ(Split(L"a\tb,c", L',', false, &tab), (Rows{{L"a\tb", L"c"}}));
    EXPECT_FALSE(tab);
    EXPECT_EQ(Split(L"a,b\nc\td", L',', true, &tab), (Rows{{L"a", L"b"}, {L"c\td"}}));
    EXPECT_FALSE(tab);
}

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::wstring text;
    size_t brokenLine = 0;  // the line Decode names as broken; 0 when every byte decoded
};

TEST(ImportExportFile, DecodesByByteOrderMarkElseUtf8ElseLatin1)
{
    const DecodeCase cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBFP,\xC3\xA9", L"P,\u00E9"},
        {"UTF-16 LE mark", std::string("\xFF\xFEP\0,\0\xE9\0", 8), L"P,\u00E9"},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0P\0,\0\xE9", 8), L"P,\u00E9"},
        {"UTF-32 LE mark", std::string("\xFF\xFE\0\0P\0\0\0\x00\xF6\x01\0", 12), L"P\U0001F600"},
        {"UTF-32 BE mark", std::string("\0\0\xFE\xFF\0\0\0P", 8), L"P"},
        {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), L"\U0001F600"},
        {"UTF-16 lone surrogate", std::string("\xFF\xFE\x3D\xD8P\0", 6), L"\uFFFDP", 1},
        {"UTF-16 of odd length", std::string("\xFF\xFEP\0Q", 5), L"P\uFFFD", 1},
        {"UTF-8 without mark", "caf\xC3\xA9 \xF0\x9F\x98\x80", L"caf\u00E9 \U0001F600"},
        {"invalid UTF-8 is ISO-8859-1", "caf\xE9;\xA3", L"caf\u00E9;\u00A3"},
        {"overlong UTF-8 is ISO-8859-1", "\xC0\xAF", L"\u00C0\u00AF"},
        {"damaged UTF-8 after a mark", "\xEF\xBB\xBF" "a\xFF" "b", L"a\uFFFDb", 1},
        {"a mark alone", "\xEF\xBB\xBF", L""},
    };
    for (const DecodeCase& c : cases) {
        WipingText text;
        EXPECT_EQ(ImportExportFile::Decode(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                           text),
                  c.brokenLine)
            << c.what;
        EXPECT_EQ(std::wstring(text.begin(), text.end()), c.text) << c.what;
    }
}

ImportExportFile::Outcome ReadText(const std::string& bytes, CellTable& cells,
                                   const ImportFileLimits& limits = ImportFileLimits())
{
    return ImportExportFile::ReadBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), L',',
                                       false, cells, limits);
}

// A file whose byte-order mark names an encoding its bytes break is refused whole, naming the line of
// the first broken bytes: no row of it may arrive with replaced characters.
TEST(ImportExportFile, BrokenEncodingIsRefusedNamingItsLine)
{
    const struct {
        const char* what;
        std::string bytes;
        size_t line;
    } cases[] = {
        {"UTF-16 LE of odd length", std::string("\xFF\xFEP\0,\0q\0\n\0x\0,\0y\0\n\0Z", 19), 3},
        {"UTF-16 BE lone surrogate", std::string("\xFE\xFF\0a\0\r\0\n\0b\0\r\xD8\x3D\0c", 16), 3},
        {"UTF-32 beyond U+10FFFF", std::string("\xFF\xFE\0\0a\0\0\0\n\0\0\0\0\0\x11\0", 16), 2},
        {"UTF-8 after a mark", "\xEF\xBB\xBF" "a,b\r\n\"c\nd\",\xC3(", 3},
    };
    for (const auto& c : cases) {
        CellTable cells;
        const ImportExportFile::Outcome outcome = ImportExportFile::ReadBytes(
            reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), L',', false, cells);
        EXPECT_EQ(outcome.result, ImportExportFile::BadEncoding) << c.what;
        EXPECT_EQ(outcome.line, c.line) << c.what;
        EXPECT_EQ(cells.GetRowCount(), 0u) << c.what;
    }
}

TEST(ImportExportFile, RefusesWhatIsNoTextOrTooBigBeforeAGridFills)
{
    CellTable cells;
    // A NUL byte in text is no UTF-8 or ISO-8859-1, and too little to tell UTF-16: the file is doubtful.
    ImportExportFile::Outcome outcome = ReadText(std::string("a,b\0c", 5), cells);
    EXPECT_EQ(outcome.result, ImportExportFile::DoubtfulEncoding);
    EXPECT_EQ(outcome.line, 1u);
    // A PNG picture chosen by mistake.
    EXPECT_EQ(ReadText(std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), cells).result, ImportExportFile::NotText);
    EXPECT_EQ(cells.GetRowCount(), 0u);

    ImportFileLimits limits;
    limits.maxBytes = 8;
    EXPECT_EQ(ReadText("123456789", cells, limits).result, ImportExportFile::TooLarge);
    limits = ImportFileLimits();
    limits.maxCellsPerLine = 3;
    outcome = ReadText("a,b,c\n\nd,e,f,g\n", cells, limits);
    EXPECT_EQ(outcome.result, ImportExportFile::TooManyCellsInLine);
    EXPECT_EQ(outcome.line, 3u);
    EXPECT_EQ(cells.GetRowCount(), 0u);
    // A row longer than the limit, also when a quoted cell joins its lines; a row of exactly the
    // limit is read.
    limits = ImportFileLimits();
    limits.maxRowLength = 8;
    outcome = ReadText("a,b\n12345678\nc,\"d\ne\nf\"\n", cells, limits);
    EXPECT_EQ(outcome.result, ImportExportFile::RowTooLong);
    EXPECT_EQ(outcome.line, 3u);
    EXPECT_EQ(ReadText("a,b\n12345678\n", cells, limits).result, ImportExportFile::Read);
    EXPECT_EQ(ReadText("a,b\n123456789\n", cells, limits).result, ImportExportFile::RowTooLong);
    // A NUL far into the file still refuses it, naming its line, also when a line before it passes a
    // limit.
    limits = ImportFileLimits();
    limits.maxCellsPerLine = 3;
    const std::string lateNul = "a,b,c,d\n" + std::string(200000, 'x') + std::string("\0\n", 2);
    outcome = ReadText(lateNul, cells, limits);
    EXPECT_EQ(outcome.result, ImportExportFile::DoubtfulEncoding);
    EXPECT_EQ(outcome.line, 2u);
}

// The limits of a whole-file reader are gone: a file of more than four million cells reads, and a
// table of the program's own export rows keeps them in little more than the file's size.
TEST(ImportExportFile, ReadsMillionsOfCellsInAboutTheFilesSize)
{
    std::string file;
    const size_t rows = 250000;
    for (size_t r = 0; r < rows; ++r)
        file += "s" + std::to_string(r) + ",u,i,,,12,1,pw" + std::to_string(r) + ",,1,5,1,0,,,,\r\n";
    CellTable cells;
    ImportExportFile::Outcome outcome = ReadText(file, cells);
    ASSERT_EQ(outcome.result, ImportExportFile::Read);
    EXPECT_EQ(cells.GetRowCount(), rows);
    EXPECT_EQ(cells.GetCellTotal(), rows * 17);
    EXPECT_EQ(cells.GetCellString(rows - 1, 7), wxT("pw249999"));
    EXPECT_EQ(cells.GetLine(rows - 1), rows);

    file.clear();
    for (size_t r = 0; r < 20000; ++r) {
        const std::string n = std::to_string(r);
        file += "shop" + n + ".example.com,customer" + n + "@mail.example.org,Member " + n + ",https://shop" + n +
                ".example.com/sign-in,a1b2c3,16,1,kT7mQ2x!9" + n + ",Rb4zW8n?q,1,5,1,0,,,2013-01-31T17:51,"
                "2013-02-28T23:59\r\n";
    }
    outcome = ReadText(file, cells);
    ASSERT_EQ(outcome.result, ImportExportFile::Read);
    EXPECT_EQ(cells.GetRowCount(), 20000u);
    // Texts, cell ends and rows together: under one and a half times the file, plus the last block.
    EXPECT_LE(cells.GetMemoryBytes(), file.size() * 3 / 2 + CellTable::BlockSize);
}

// Read a piece at a time (characters, CR LF, quoted cells and rows falling across the pieces), every
// file gives the cells it gives read whole.
TEST(ImportExportFile, ReadingInPiecesGivesTheCellsOfTheWholeFile)
{
    const std::string files[] = {
        "Provider,\"Id (user name, email)\"\r\nexample.com,\"a\r\nb,\"\"c\"\"\"\r\n\r\n\r\nx,y\r\n",
        "caf\xC3\xA9,\xF0\x9F\x94\x91,\xE2\x9C\x93\r\r\n\n\"q\"\"\",z",
        "caf\xE9;\xA3\n\"\xE9,x\",y\n",  // ISO-8859-1
        std::string("\xFF\xFEP\0,\0\x3D\xD8\x00\xDE\r\0\n\0\"\0x\0\n\0y\0\"\0", 24),
        "a,\"never closed\nb,c\nd,\"e\"f\n",
    };
    for (const std::string& file : files) {
        CellTable whole;
        const ImportExportFile::Outcome expected = ReadText(file, whole);
        for (size_t piece = 1; piece <= 7; ++piece) {
            ImportFileLimits limits;
            limits.chunkBytes = piece;
            CellTable cells;
            const ImportExportFile::Outcome outcome = ReadText(file, cells, limits);
            EXPECT_EQ(outcome.result, expected.result) << piece << " " << file;
            EXPECT_EQ(outcome.unclosedQuotes, expected.unclosedQuotes) << piece << " " << file;
            EXPECT_EQ(RowsOf(cells), RowsOf(whole)) << piece << " " << file;
            for (size_t r = 0; r < cells.GetRowCount(); ++r)
                EXPECT_EQ(cells.GetLine(r), whole.GetLine(r)) << piece << " " << file;
        }
    }
}

// Files longer than the stretch the reader decodes and splits at a time, and than a piece it reads:
// wherever a stretch or a piece ends (within a character of several bytes, between CR and LF, inside
// a quoted cell or its "", inside a row), the cells, their lines and the unclosed quotes are those of
// the file's text split whole. The ISO-8859-1 file is valid UTF-8 up to its last rows, so it is found
// to be none only after rows of it were taken.
TEST(ImportExportFile, LongFilesGiveTheCellsOfTheirTextSplitWhole)
{
    std::wstring utf8Text, latinText;
    for (size_t r = 0; utf8Text.size() < 150000; ++r) {
        const std::wstring n = std::to_wstring(r), pad(r % 5, L'x');
        utf8Text += L"k" + n + L",caf\u00e9 \U0001F511," + pad + L"\"q\"\"\r\nx\",\u2713\r\n";
        latinText += L"k" + n + L";" + pad + L"\"q\"\"\r\nx\",z\r\n";
        if (r % 97 == 0) {
            utf8Text += L"\"open," + n + L"\n\r\n";
            latinText += L"\"open," + n + L"\r\r\n";
        }
    }
    latinText += L"\u00e9,\u00a3\n";
    for (size_t shift = 0; shift < 8; ++shift) {
        const std::wstring texts[] = {std::wstring(shift, L'p') + utf8Text, std::wstring(shift, L'p') + latinText};
        for (const std::wstring& text : texts) {
            const bool latin = &text == &texts[1];
            std::string file;
            if (latin) {
                for (wchar_t c : text)
                    file += static_cast<char>(c);
            } else {
                file = std::string(wxString(text).ToUTF8().data());
            }
            CellTable whole;
            const ImportExportFile::Outcome expected =
                ImportExportFile::Split(text.data(), text.size(), L',', false, whole);
            ASSERT_EQ(expected.result, ImportExportFile::Read);
            for (size_t chunk : {size_t(1) << 20, size_t(40009)}) {
                ImportFileLimits limits;
                limits.chunkBytes = chunk;
                CellTable cells;
                const ImportExportFile::Outcome outcome = ReadText(file, cells, limits);
                const std::string what = (latin ? "ISO-8859-1" : "UTF-8") + std::string(" shifted by ") +
                                         std::to_string(shift) + ", pieces of " + std::to_string(chunk);
                ASSERT_EQ(outcome.result, ImportExportFile::Read) << what;
                EXPECT_EQ(outcome.encoding, latin ? ImportExportFile::Latin1 : ImportExportFile::Utf8) << what;
                EXPECT_EQ(outcome.unclosedQuotes, expected.unclosedQuotes) << what;
                EXPECT_EQ(outcome.unclosedQuoteLine, expected.unclosedQuoteLine) << what;
                ASSERT_EQ(cells.GetRowCount(), whole.GetRowCount()) << what;
                EXPECT_TRUE(RowsOf(cells) == RowsOf(whole)) << what;
                size_t lines = 0;
                for (size_t r = 0; r < cells.GetRowCount(); ++r)
                    lines += cells.GetLine(r) == whole.GetLine(r) ? 1 : 0;
                EXPECT_EQ(lines, cells.GetRowCount()) << what;
            }
        }
    }
}

// A quote that opens a cell and is never closed is named by its line; a quote pair followed by text
// on its line, or a quoted cell closed on a later line, is not.
TEST(ImportExportFile, CountsQuotesThatAreNeverClosed)
{
    const struct {
        const char* what;
        std::string file;
        size_t count;
        size_t line;
        Rows rows;
    } cases[] = {
        {"a note missing its closing quote",
         "P,I,N\na,b,\"line one\nline two\nc,d,\"note\"\n", 1, 2,
         {{L"P", L"I", L"N"}, {L"a", L"b", L"\"line one"}, {L"line two"}, {L"c", L"d", L"note"}}},
        {"at the end of the file", "a,b\n\nc,\"d", 1, 3, {{L"a", L"b"}, {L"c", L"\"d"}}},
        {"two of them", "\"a\n\"b\n", 2, 1, {{L"\"a"}, {L"\"b"}}},
        {"text after the closing quote", "\"a\"b,c\n", 0, 0, {{L"\"a\"b", L"c"}}},
        {"closed on a later line", "\"a\nb\",c\n", 0, 0, {{L"a\nb", L"c"}}},
        {"a quote inside a cell", "a\"b,c\n", 0, 0, {{L"a\"b", L"c"}}},
    };
    for (const auto& c : cases) {
        CellTable cells;
        const ImportExportFile::Outcome outcome = ReadText(c.file, cells);
        EXPECT_EQ(outcome.result, ImportExportFile::Read) << c.what;
        EXPECT_EQ(outcome.unclosedQuotes, c.count) << c.what;
        EXPECT_EQ(outcome.unclosedQuoteLine, c.line) << c.what;
        EXPECT_EQ(RowsOf(cells), c.rows) << c.what;
    }
}

std::string Utf16(const std::wstring& text, bool bigEndian)
{
    std::string bytes;
    std::u16string units;
    for (wchar_t c : text) {
        if (static_cast<unsigned long>(c) > 0xFFFF) {
            const unsigned long v = static_cast<unsigned long>(c) - 0x10000;
            units += static_cast<char16_t>(0xD800 + (v >> 10));
            units += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    for (char16_t c : units) {
        const char high = static_cast<char>((c >> 8) & 0xFF), low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// UTF-16 without a byte-order mark is read as UTF-16 (also mostly non-Latin text); binary files and
// text with a stray NUL stay what they are.
TEST(ImportExportFile, ReadsUtf16WithoutByteOrderMark)
{
    const std::wstring latin = L"Provider,Password\r\nexample.com,p\u00E9\r\n";
    const std::wstring cyrillic = L"\u041F\u043E\u0447\u0442\u0430;\u4E00\u4E01\r\n\u0430\u0431\u0432;\u4E02\r\n";
    for (bool bigEndian : {false, true}) {
        CellTable cells;
        ImportExportFile::Outcome outcome = ReadText(Utf16(latin, bigEndian), cells);
        ASSERT_EQ(outcome.result, ImportExportFile::Read) << bigEndian;
        EXPECT_EQ(outcome.encoding, bigEndian ? ImportExportFile::Utf16BE : ImportExportFile::Utf16LE);
        EXPECT_FALSE(outcome.byteOrderMark);
        EXPECT_EQ(RowsOf(cells), (Rows{{L"Provider", L"Password"}, {L"example.com", L"p\u00E9"}}));
        outcome = ImportExportFile::ReadBytes(reinterpret_cast<const unsigned char*>(Utf16(cyrillic, bigEndian).data()),
                                              cyrillic.size() * 2, L',', true, cells);
        ASSERT_EQ(outcome.result, ImportExportFile::Read) << bigEndian;
        EXPECT_EQ(outcome.separator, L';');
        EXPECT_EQ(RowsOf(cells), (Rows{{L"\u041F\u043E\u0447\u0442\u0430", L"\u4E00\u4E01"},
                                       {L"\u0430\u0431\u0432", L"\u4E02"}}));
        // Cut after an odd byte: half a character, named by its line.
        std::string odd = Utf16(latin, bigEndian) + "x";
        outcome = ReadText(odd, cells);
        EXPECT_EQ(outcome.result, ImportExportFile::BadEncoding);
        EXPECT_EQ(outcome.line, 3u);
        EXPECT_FALSE(outcome.byteOrderMark);
    }
    CellTable cells;
    EXPECT_EQ(ReadText(std::string("abc\0", 4), cells).result, ImportExportFile::DoubtfulEncoding);
    EXPECT_EQ(ReadText(std::string("a\0b\0\0\0c\0", 8), cells).result, ImportExportFile::NotText);
}

// Mostly Chinese or Japanese text in UTF-16 without a byte-order mark has NUL bytes only in its line
// ends and separators (and in the few ideographs such as U+4E00 whose low half is 0): it is read as
// UTF-16 of its byte order all the same, not refused as no text.
TEST(ImportExportFile, ReadsChineseAndJapaneseUtf16WithoutByteOrderMark)
{
    // The notes are long, as a user's are: a few Latin separators among many ideographs.
    const std::wstring tokyo = L"\u6771\u4EAC\u90FD\u6E0B\u8C37\u533A\u795E\u5BAE\u524D\u4E00\u4E01\u76EE\u4E8C"
                               L"\u756A\u4E09\u53F7\u306E\u4E00\u968E\u3067\u3059";
    const std::wstring often = L"\u6BCF\u6708\u4E00\u53F7\u66F4\u6362\u5BC6\u7801\u5E76\u4E14\u4FDD\u5B58\u5728"
                               L"\u5B89\u5168\u7684\u5730\u65B9\u4E0D\u8981\u544A\u8BC9\u522B\u4EBA";
    struct Case {
        const char* what;
        Rows rows;
    } cases[] = {
        {"Japanese", {{L"\u30B5\u30A4\u30C8", L"\u30E6\u30FC\u30B6\u30FC", L"\u30E1\u30E2"},
                      {L"\u697D\u5929\u5E02\u5834", L"\u5C71\u7530\u592A\u90CE", tokyo + tokyo},
                      {L"\u4E09\u4E95\u4F4F\u53CB\u9280\u884C", L"\u4F50\u85E4\u82B1\u5B50", tokyo + tokyo}}},
        {"Chinese", {{L"\u4E2D\u56FD\u5DE5\u5546\u94F6\u884C", L"\u738B\u5C0F\u660E", often + often},
                     {L"\u4EAC\u4E1C\u5546\u57CE", L"\u674E\u56DB", L"\U0001F600" + often + often}}},
    };
    for (const Case& c : cases) {
        std::wstring text;
        for (const auto& row : c.rows) {
            for (size_t i = 0; i < row.size(); ++i)
                text += (i > 0 ? L"," : L"") + row[i];
            text += L"\r\n";
        }
        for (bool bigEndian : {false, true}) {
            CellTable cells;
            const ImportExportFile::Outcome outcome = ReadText(Utf16(text, bigEndian), cells);
            ASSERT_EQ(outcome.result, ImportExportFile::Read) << c.what << " " << bigEndian;
            EXPECT_EQ(outcome.encoding, bigEndian ? ImportExportFile::Utf16BE : ImportExportFile::Utf16LE) << c.what;
            EXPECT_FALSE(outcome.byteOrderMark);
            EXPECT_EQ(outcome.separator, L',') << c.what;
            EXPECT_EQ(RowsOf(cells), c.rows) << c.what << " " << bigEndian;
        }
    }
    // Text of another encoding, also what pairs up as ideographs, stays that text: it holds no NUL.
    CellTable cells;
    ImportExportFile::Outcome outcome = ReadText("Name,Stra\xDF" "e\r\nM\xFCller,Hauptstra\xDF" "e\r\n", cells);
    ASSERT_EQ(outcome.result, ImportExportFile::Read);
    EXPECT_EQ(outcome.encoding, ImportExportFile::Latin1);
    outcome = ReadText("\xE5\xB1\xB1\xE7\x94\xB0,\xE5\xA4\xAA\xE9\x83\x8E\r\n", cells);
    ASSERT_EQ(outcome.result, ImportExportFile::Read);
    EXPECT_EQ(outcome.encoding, ImportExportFile::Utf8);
    EXPECT_EQ(RowsOf(cells), (Rows{{L"\u5C71\u7530", L"\u592A\u90CE"}}));
}

// The first line chooses the separator when asked: a TAB, else the more frequent of comma and
// semicolon outside quotes, else the given one when it occurs, else comma.
TEST(ImportExportFile, TheFirstLineChoosesTheSeparator)
{
    const struct {
        const wchar_t* text;
        wchar_t given;
        wchar_t chosen;
    } cases[] = {
        {L"a\tb;c,d\n", L',', L'\t'},      {L"a,b,c\n", L'\t', L','},
        {L"a;b;c,d\n", L',', L';'},         {L"\"x;y;z\",b\n", L';', L','},
        {L"a|b\n", L'|', L'|'},             {L"a|b\n", L'\t', L','},
        {L"single\nx;y\n", L';', L','},    {L"a,b\n", 0, L','},
    };
    for (const auto& c : cases) {
        CellTable cells;
        const ImportExportFile::Outcome outcome =
            ImportExportFile::Split(c.text, std::wcslen(c.text), c.given, true, cells);
        EXPECT_EQ(outcome.separator, c.chosen) << c.text;
        EXPECT_EQ(outcome.tabDetected, c.chosen == L'\t') << c.text;
    }
}

// The progress is told as the file is read, and a false answer stops the read with nothing kept.
TEST(ImportExportFile, ProgressIsToldAndCanStopTheRead)
{
    TempFolder folder;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "row" + std::to_string(i) + ",x\n";
    WriteFile(folder.File("big.csv"), Bytes(text.begin(), text.end()));
    ImportFileLimits limits;
    limits.chunkBytes = 4096;
    CellTable cells;
    std::vector<unsigned long long> told;
    ImportExportFile::Outcome outcome = ImportExportFile::ReadFile(
        folder.File("big.csv"), L',', false, cells, limits, [&](unsigned long long done, unsigned long long total) {
            EXPECT_EQ(total, text.size());
            told.push_back(done);
            return true;
        });
    EXPECT_EQ(outcome.result, ImportExportFile::Read);
    EXPECT_EQ(cells.GetRowCount(), 20000u);
    ASSERT_GT(told.size(), 10u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), text.size());

    int calls = 0;
    outcome = ImportExportFile::ReadFile(folder.File("big.csv"), L',', false, cells, limits,
                                         [&](unsigned long long, unsigned long long) { return ++calls < 5; });
    EXPECT_EQ(outcome.result, ImportExportFile::Cancelled);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(cells.GetRowCount(), 0u);
}

TEST(ImportExportFile, OpensOnlyRegularFiles)
{
    TempFolder folder;
    CellTable cells;
    EXPECT_EQ(ImportExportFile::ReadFile(folder.File("missing.csv"), L',', false, cells).result,
              ImportExportFile::NotFound);
    EXPECT_EQ(ImportExportFile::ReadFile(folder.path, L',', false, cells).result, ImportExportFile::NotRegularFile);
    // A pipe without a writer would block an ordinary open for good.
    ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
    EXPECT_EQ(ImportExportFile::ReadFile(folder.File("pipe"), L',', false, cells).result,
              ImportExportFile::NotRegularFile);

    WriteFile(folder.File("a.csv"), {'P', ',', 'I', '\r', '\n', 'x', ',', 'y'});
    ASSERT_EQ(::symlink("a.csv", folder.File("link.csv").c_str()), 0);
    for (const char* name : {"a.csv", "link.csv"}) {
        EXPECT_EQ(ImportExportFile::ReadFile(folder.File(name), L',', false, cells).result, ImportExportFile::Read);
        EXPECT_EQ(RowsOf(cells), (Rows{{L"P", L"I"}, {L"x", L"y"}})) << name;
    }
    ImportFileLimits limits;
    limits.maxBytes = 4;
    EXPECT_EQ(ImportExportFile::ReadFile(folder.File("a.csv"), L',', false, cells, limits).result,
              ImportExportFile::TooLarge);
}

CellTable& Table(CellTable& cells, const Rows& rows)
{
    cells.Clear();
    for (const auto& row : rows) {
        cells.BeginRow();
        for (const auto& cell : row)
            cells.AddCell(cell);
    }
    return cells;
}

TEST(ImportExportFile, QuotesOnlyCellsThatWouldNotReadBackAndEndsLinesWithCrLf)
{
    CellTable cells;
    Table(cells, {{L"plain", L"a,b", L"say \"hi\"", L"two\nlines", L"cr\rx", L"tab\there"},
                  {L"=1+2", L"+1-101-1234567", L"-pw", L"@x", L"\U0001F600", L""},
                  {L"short"}});
    EXPECT_EQ(Utf8(cells, L','),
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rx\",tab\there\r\n"
              "=1+2,+1-101-1234567,-pw,@x,\xF0\x9F\x98\x80,\r\n"
              "short,,,,,\r\n");
    EXPECT_EQ(Utf8(cells, L'\t', 2), "short\t\t\t\t\t\r\n");
    EXPECT_EQ(Utf8(Table(cells, {{L"a,b", L"c\td"}}), L'\t'), "a,b\t\"c\td\"\r\n");
}

TEST(ImportExportFile, WrittenRowsReadBackCellForCellWithEverySeparator)
{
    const Rows rows = {{L"\uFEFFProvider", L"Note", L"Last"},
                       {L"a,b;c\td", L"quote \" and \"\"", L"\r\n\n\r"},
                       {L"", L"\"starts quoted\"", L"ends quote\""},
                       {L"\U0001F600\u00E9", L"=SUM(A1)", L" blank "}};
    for (wchar_t separator : {L',', L';', L'\t', L'|'}) {
        CellTable written;
        const std::string bytes = Utf8(Table(written, rows), separator);
        CellTable read;
        ImportExportFile::ReadBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), separator,
                                    false, read);
        EXPECT_EQ(RowsOf(read), rows) << int(separator);
    }
}

// Fails the rename of every save, so the old file must stay.
struct FailingRename : AtomicFileWriter::FileOperations {
    int Rename(const char*, const char*) override { return -1; }
};

TEST(ImportExportFile, WritesReadableByItsOwnerOnlyAndLeavesTheOldFileOnFailure)
{
    TempFolder folder;
    CellTable cells;
    Table(cells, {{L"Provider", L"Password"}, {L"example.com", L"secret"}});
    const std::string fresh = folder.File("fresh.csv");
    ASSERT_TRUE(ImportExportFile::WriteFile(fresh, cells, 0, L','));
    const std::string old = folder.File("old.csv");
    WriteFile(old, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
    ASSERT_TRUE(ImportExportFile::WriteFile(old, cells, 1, L','));
    for (const std::string& path : {fresh, old}) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    const Bytes expected = {'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm', ',', 's', 'e', 'c', 'r', 'e', 't', '\r', '\n'};
    EXPECT_EQ(ReadFile(old), expected);

    FailingRename failing;
    AtomicFileWriter::FileOperations* previous = AtomicFileWriter::SetFileOperations(&failing);
    EXPECT_FALSE(ImportExportFile::WriteFile(old, cells, 0, L','));
    AtomicFileWriter::SetFileOperations(previous);
    EXPECT_EQ(ReadFile(old), expected);
    // A folder that cannot exist: its parent is a regular file.
    EXPECT_FALSE(ImportExportFile::WriteFile(old + "/x.csv", cells, 0, L','));
}

}  // namespace
