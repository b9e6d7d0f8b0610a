#ifndef BRIMLOCK_WEB_CELLTABLE_H
#define BRIMLOCK_WEB_CELLTABLE_H

// The cells of an import or export grid, kept in storage of our own: the texts in UTF-8, one row
// after the other in blocks of a megabyte that never move, with the end of each cell (4 bytes) and the
// start of each row. An import of 300,000 rows takes about the file's own size and a few thousand
// allocations instead of millions of strings; no block is copied when the table grows, so it never
// needs twice its size on the way; a virtual list draws straight from it; and clearing or destroying
// it wipes every text (an export grid holds passwords in the clear).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "web/exchange/wipingstorage.h"

class CellTable {
public:
    CellTable() = default;
    ~CellTable() { Clear(); }
    CellTable(const CellTable&) = delete;
    CellTable& operator=(const CellTable&) = delete;

    // Wipes every text and forgets every row.
    void Clear();
    // Exchanges the contents of two tables (no text is copied).
    void Swap(CellTable& other);

    // Starts a new row that came from the given file line (1-based; 0 when it came from no file).
    void BeginRow(size_t line = 0);
    // Appends a cell to the last row. Characters that are no Unicode character (a lone surrogate)
    // are kept as U+FFFD.
    void AddCell(const wchar_t* text, size_t length);
    void AddCell(std::wstring_view text) { AddCell(text.data(), text.size()); }
    void AddCell(const std::wstring& text) { AddCell(text.data(), text.size()); }
    void AddCell(const wxString& text) { AddCell(text.wc_str(), text.length()); }

    size_t GetRowCount() const { return rows.size(); }
    // The most cells any row has.
    size_t GetColumnCount() const { return columnCount; }
    size_t GetCellCount(size_t row) const;
    size_t GetCellTotal() const { return cellEnd.size(); }
    // The file line a row began on.
    size_t GetLine(size_t row) const { return row < rows.size() ? rows[row].line : 0; }
    // The UTF-8 bytes of a cell; empty beyond the row's cells or the table. Valid until the table
    // changes.
    std::string_view GetCellUtf8(size_t row, size_t column) const;
    bool IsCellEmpty(size_t row, size_t column) const { return GetCellUtf8(row, column).empty(); }
    // The text of a cell as a new string, which the caller shreds when it held a secret.
    wxString GetCellString(size_t row, size_t column) const;
    // The same into text (emptied and wiped first), without a string in between.
    void GetCellText(size_t row, size_t column, WipingText& text) const;

    // The bytes the table holds in memory (texts, cell ends, rows), for the measurements.
    size_t GetMemoryBytes() const;

    // The size of the blocks the texts are kept in.
    static constexpr size_t BlockSize = 1u << 20;

private:
    // A block of texts. Its bytes never move, so rows can point into it; they are wiped when it goes.
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
        size_t prepared = 0;  // the bytes from the start whose pages were asked for
        explicit Block(size_t capacity);
        // Asks for the pages up to end (and a stretch beyond) before they are written.
        void Prepare(size_t end);
        Block(Block&&) = default;
        Block& operator=(Block&&) = default;
        ~Block();
    };
    struct Row {
        const unsigned char* text;  // the row's first byte (in the last block while it is the last row)
        size_t firstCell;           // index of the row's first cell in cellEnd
        size_t line;
    };
    // Room for more bytes of the last row; moves it into a new block when the last block is full.
    unsigned char* MakeRoom(size_t bytes);

    std::vector<Block> blocks;
    std::vector<Row> rows;
    // The end of each cell, counted from its row's first byte.
    std::deque<uint32_t> cellEnd;
    size_t columnCount = 0;
};

#endif
