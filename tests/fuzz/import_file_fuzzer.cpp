// Reads arbitrary bytes as an import file and turns every row into a record of a record set. The
// first byte picks the separator, the set and whether the first line chooses the separator; the rest
// is the file. Any crash, hang, sanitizer report or broken rule below is a finding:
// - every row has at most as many cells as the grid has columns, each within the limits;
// - the bytes read as a stream a few at a time (so that characters, line ends, quoted cells and rows
//   fall across the pieces) give the same cells as the same bytes decoded and split as one text;
// - the grid written as a file reads back cell for cell (unless a quote is the separator, which
//   leaves no way to quote);
// - a record's fields are within their lengths, and its text form reads back as the same record.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/records/account.h"
#include "core/records/contact.h"
#include "core/records/financial.h"
#include "core/records/product.h"
#include "web/exchange/importexportfields.h"
#include "web/exchange/importexportfile.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const wchar_t separators[] = {L',', L';', L'\t', L'"', 0, L'|', L'\r', L'x'};

void CheckRoundTrip(const CellTable& cells, wchar_t separator)
{
    if (separator == L'"' || separator == L'\r')
        return;
    WipingBytes bytes;
    ImportExportFile::Format(cells, 0, separator, bytes);
    CellTable again;
    const auto outcome = ImportExportFile::ReadBytes(bytes.data(), bytes.size(), separator, false, again);
    Check(outcome.result == ImportExportFile::Read);
    // A row of one empty cell in a one-column grid is written as an empty line, which takes no row.
    size_t r2 = 0;
    for (size_t r = 0; r < cells.GetRowCount(); ++r) {
        if (cells.GetColumnCount() == 1 && cells.IsCellEmpty(r, 0))
            continue;
        Check(r2 < again.GetRowCount());
        for (size_t c = 0; c < cells.GetColumnCount(); ++c)
            Check(cells.GetCellUtf8(r, c) == again.GetCellUtf8(r2, c));
        ++r2;
    }
    Check(r2 == again.GetRowCount());
}

template <class R>
void CheckRecords(DataSet set, const ColumnTable& columns, const CellTable& cells)
{
    for (size_t row = 0; row < cells.GetRowCount(); ++row) {
        R record;
        ImportOutcome outcome;
        if (!ImportExportFields::RowToRecord(set, columns, cells, row, record, outcome)) {
            Check(outcome.problem == ImportRecordTooLong && outcome.line >= 1);
            continue;
        }
        for (const ColumnDefinition& entry : columns)
            if (!entry.IsGap() && entry.cut)
                Check((record.*R::Fields[static_cast<size_t>(entry.field)]).length() <=
                      static_cast<size_t>(entry.maxLength));
        bool upgraded = false;
        std::unique_ptr<R> back(R::GetObjectFromCombinedString(record.GetCombinedString(), upgraded));
        for (auto field : R::Fields)
            Check(back.get()->*field == record.*field);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned char control = data[0];
    const wchar_t separator = separators[control & 7];
    const DataSet set = static_cast<DataSet>(1 + ((control >> 3) % 6));
    const bool detectTab = (control & 0x80) != 0;

    ImportFileLimits limits;
    limits.maxCellsPerLine = 64;
    limits.maxRowLength = 4096;
    // The size of the stream's pieces: 1 to 16 bytes, from the last byte.
    limits.chunkBytes = size > 1 ? 1 + (data[size - 1] & 15) : 1;
    CellTable cells;
    const auto outcome = ImportExportFile::ReadBytes(data + 1, size - 1, separator, detectTab, cells, limits);
    if (outcome.result != ImportExportFile::Read) {
        Check(outcome.result == ImportExportFile::NotText || outcome.result == ImportExportFile::DoubtfulEncoding ||
              outcome.result == ImportExportFile::TooManyCellsInLine ||
              outcome.result == ImportExportFile::RowTooLong || outcome.result == ImportExportFile::BadEncoding);
        Check(cells.GetRowCount() == 0);
        return 0;
    }
    Check(cells.GetColumnCount() <= limits.maxCellsPerLine);
    Check(outcome.unclosedQuotes == 0 || outcome.unclosedQuoteLine >= 1);
    for (size_t r = 0; r < cells.GetRowCount(); ++r) {
        Check(cells.GetCellCount(r) >= 1 && cells.GetCellCount(r) <= cells.GetColumnCount());
        Check(r == 0 || cells.GetLine(r) > cells.GetLine(r - 1));
    }
    // The same bytes split as one text give the same cells: the stream's pieces change nothing.
    WipingText text;
    if (ImportExportFile::Decode(data + 1, size - 1, text) == 0) {
        CellTable whole;
        const auto split = ImportExportFile::Split(text.data(), text.size(), separator, detectTab, whole, limits);
        Check(split.result == ImportExportFile::Read && split.separator == outcome.separator);
        Check(whole.GetRowCount() == cells.GetRowCount());
        for (size_t r = 0; r < cells.GetRowCount(); ++r) {
            Check(whole.GetCellCount(r) == cells.GetCellCount(r) && whole.GetLine(r) == cells.GetLine(r));
            for (size_t c = 0; c < cells.GetCellCount(r); ++c)
                Check(whole.GetCellUtf8(r, c) == cells.GetCellUtf8(r, c));
        }
    }
    CheckRoundTrip(cells, outcome.separator);

    // Fields mapped by the header row, the others to the columns in table order.
    ColumnTable columns = ImportExportFields::BuildColumns(set);
    ImportExportFields::MatchHeader(columns, cells);
    int next = 0;
    for (ColumnDefinition& entry : columns)
        if (entry.column < 0)
            entry.column = next++;
    switch (set) {
    case DataSetOnlineAccounts:
        CheckRecords<Account>(set, columns, cells);
        break;
    case DataSetContacts:
        CheckRecords<Contact>(set, columns, cells);
        break;
    case DataSetProducts:
        CheckRecords<Product>(set, columns, cells);
        break;
    default:
        CheckRecords<Financial>(set, columns, cells);
        break;
    }
    return 0;
}
