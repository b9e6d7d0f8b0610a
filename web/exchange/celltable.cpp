#include "web/exchange/celltable.h"

#include <utility>

void CellTable::Clear()
{
    WipeAndClear(text);
    text.shrink_to_fit();
    cellEnd.clear();
    rowStart.clear();
    rowLine.clear();
    columnCount = 0;
}

void CellTable::BeginRow(size_t line)
{
    rowStart.push_back(cellEnd.size());
    rowLine.push_back(line);
}

void CellTable::AddCell(const wchar_t* cell, size_t length)
{
    if (rowStart.empty())
        BeginRow();
    if (length > 0)
        text.insert(text.end(), cell, cell + length);
    cellEnd.push_back(text.size());
    const size_t cells = cellEnd.size() - rowStart.back();
    if (cells > columnCount)
        columnCount = cells;
}

size_t CellTable::GetCellCount(size_t row) const
{
    if (row >= rowStart.size())
        return 0;
    const size_t end = row + 1 < rowStart.size() ? rowStart[row + 1] : cellEnd.size();
    return end - rowStart[row];
}

std::wstring_view CellTable::GetCell(size_t row, size_t column) const
{
    if (column >= GetCellCount(row))
        return std::wstring_view();
    const size_t index = rowStart[row] + column;
    const size_t begin = index > 0 ? cellEnd[index - 1] : 0;
    return std::wstring_view(text.data() + begin, cellEnd[index] - begin);
}

wxString CellTable::GetCellString(size_t row, size_t column) const
{
    const std::wstring_view cell = GetCell(row, column);
    return wxString(cell.data(), cell.size());
}

void CellTable::Swap(CellTable& other)
{
    text.swap(other.text);
    cellEnd.swap(other.cellEnd);
    rowStart.swap(other.rowStart);
    rowLine.swap(other.rowLine);
    std::swap(columnCount, other.columnCount);
}
