#ifndef BRIMLOCK_WEB_CELLTABLE_H
#define BRIMLOCK_WEB_CELLTABLE_H

// The cells of an import or export grid, kept in storage of our own: all texts one after the other
// in one wiping buffer, with the start of each cell and of each row. A grid of 10,000 rows takes two
// allocations instead of hundreds of thousands of strings, a virtual list draws straight from it, and
// clearing or destroying it wipes every text (an export grid holds passwords in the clear).

#include <cstddef>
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
    // Appends a cell to the last row.
    void AddCell(const wchar_t* text, size_t length);
    void AddCell(std::wstring_view text) { AddCell(text.data(), text.size()); }
    void AddCell(const std::wstring& text) { AddCell(text.data(), text.size()); }
    void AddCell(const wxString& text) { AddCell(text.wc_str(), text.length()); }

    size_t GetRowCount() const { return rowStart.size(); }
    // The most cells any row has.
    size_t GetColumnCount() const { return columnCount; }
    size_t GetCellCount(size_t row) const;
    size_t GetCellTotal() const { return cellEnd.size(); }
    // The file line a row began on.
    size_t GetLine(size_t row) const { return row < rowLine.size() ? rowLine[row] : 0; }
    // The text of a cell; empty beyond the row's cells or the table. Valid until the table changes.
    std::wstring_view GetCell(size_t row, size_t column) const;
    // The same as a new string, which the caller shreds when it held a secret.
    wxString GetCellString(size_t row, size_t column) const;

private:
    WipingText text;
    std::vector<size_t> cellEnd;   // end offset of each cell in text; a cell starts where the last ended
    std::vector<size_t> rowStart;  // index of each row's first cell
    std::vector<size_t> rowLine;
    size_t columnCount = 0;
};

#endif
