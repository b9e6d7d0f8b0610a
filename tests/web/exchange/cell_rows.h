#ifndef BRIMLOCK_TESTS_WEB_EXCHANGE_CELL_ROWS_H
#define BRIMLOCK_TESTS_WEB_EXCHANGE_CELL_ROWS_H

// The cells a file was split into as rows of texts, to compare with the rows a table of cases gives.
#include <string>
#include <vector>

#include "web/exchange/celltable.h"

namespace celltest {

using Rows = std::vector<std::vector<std::wstring>>;

inline Rows RowsOf(const CellTable& cells)
{
    Rows rows;
    for (size_t r = 0; r < cells.GetRowCount(); ++r) {
        rows.emplace_back();
        for (size_t c = 0; c < cells.GetCellCount(r); ++c)
            rows.back().emplace_back(cells.GetCellString(r, c).ToStdWstring());
    }
    return rows;
}

}  // namespace celltest

#endif
