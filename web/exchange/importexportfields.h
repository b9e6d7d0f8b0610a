#ifndef BRIMLOCK_WEB_IMPORTEXPORTFIELDS_H
#define BRIMLOCK_WEB_IMPORTEXPORTFIELDS_H

// What the import and the export map: for each record set the table of its fields, how a row of
// cells becomes a record (with the kind's defaults and cuts) and how a record becomes a row (with
// the export's defaults and generated passwords). No window is needed.

#include <cstddef>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "web/exchange/celltable.h"

class Account;
class Contact;
class Database;
class Financial;
class Product;

enum DataOperation { DataOperationImport = 0, DataOperationExport = 1 };

enum DataSet {
    DataSetOnlineAccounts = 1,
    DataSetAllFinancials = 2,
    DataSetBankAccounts = 3,
    DataSetPaymentCards = 4,
    DataSetContacts = 5,
    DataSetProducts = 6
};

// One importable and exportable field of a record set.
struct ColumnDefinition {
    wxString name;     // label in the field list, grid header, exported header, matched against file headers
    wxString example;  // shown in the field list
    // The longest text the forms let a user type. An import keeps every cell whole (a record is
    // refused only when it does not fit its slot), except where cut is set.
    int maxLength = 0;
    bool required = false;
    // Cut to maxLength on import: only a financial instrument's kind, which the export writes with its
    // word ("0 - Bank Account") and which reads back as its digit.
    bool cut = false;
    int column = -1;   // the grid column mapped to this field; -1 when unmapped
    int field = -1;    // position of the record field it fills; -1 for a gap (no field)

    ColumnDefinition() = default;
    ColumnDefinition(const wxString& name, const wxString& example, int maxLength, bool required, int field,
                     bool cut = false);
    bool IsGap() const { return field < 0; }
};

using ColumnTable = std::vector<ColumnDefinition>;

// Why an import, or one row of it, was refused.
enum ImportProblem {
    ImportDone = 0,
    ImportRecordTooLong,   // a row's record does not fit its slot, or the file would grow too long
    ImportTableFull,       // the database has no room for so many records
    ImportNoContactNumber, // no contact number is left for the row
    ImportRefused,         // the database refused the record for another reason
    ImportCancelled        // the progress callback said stop: nothing was added
};

// A row that cannot be stored: its file line and why.
struct RowRefusal {
    size_t line = 0;
    ImportProblem problem = ImportRecordTooLong;
    size_t bytes = 0;  // the record's text in UTF-8, for a record too long for its slot
};

struct ImportOutcome {
    ImportProblem problem = ImportDone;
    size_t line = 0;   // the file line of the row that stopped it
    size_t added = 0;  // records added
    // Rows whose records do not fit their slots, every one of them: they stopped the import, or were
    // left out when the import was told to leave them out.
    std::vector<RowRefusal> refused;
    // For the financial sets: how many of the records added were bank accounts and cards.
    size_t bankAccounts = 0;
    size_t paymentCards = 0;
};

class ImportExportFields {
public:
    ImportExportFields() = delete;

    // Told how many rows (or records) are done and how many there are in all; false stops the work.
    // Called on the thread that does the work, between its steps.
    using Progress = std::function<bool(size_t done, size_t total)>;

    // The name of a set as titles show it ("Online Accounts", ...).
    static wxString DataSetName(DataSet set);
    // The field table of a set, every field unmapped.
    static ColumnTable BuildColumns(DataSet set);
    // The set an export of set writes: the financial sets all export every instrument.
    static DataSet ExportSet(DataSet set);

    // Maps fields to the columns whose cell of the header row equals their name, ignoring case (the
    // whole cell: a blank makes it another text); a field or a column takes only its first match.
    // Gives the columns that matched.
    static std::vector<int> MatchHeader(ColumnTable& columns, const CellTable& cells, size_t headerRow = 0);

    // Adds one record per row of cells (from firstRow on) to database. Rows whose records do not fit
    // their slots are all listed in the outcome's refused before anything is stored; unless
    // leaveOutRefused is set they stop the import and nothing is added, otherwise every other row is
    // added. The records are made some thousands at a time (so the rows' records never all stand in
    // memory at once) and stored as one change: a refusal of the database (full, or a file too long)
    // or a stop by progress (told while the database encrypts, on this thread) leaves it as it was. nextContactId is the highest contact
    // number in use; each imported contact takes the next one (and it grows with them, also when the
    // import is refused later). With keepForListing the database keeps the added records' plain texts
    // for the next list of their table (the page refilled after the import), which then need not
    // decrypt them again (see Database::KeptSlotTexts).
    static ImportOutcome ImportRows(Database& database, DataSet set, const ColumnTable& columns,
                                    const CellTable& cells, size_t firstRow, int& nextContactId,
                                    bool leaveOutRefused = false, const Progress& progress = Progress(),
                                    bool keepForListing = false);

    // The grid columns that hold text in some row from firstRow on but carry no field: their cells
    // would not be imported.
    static std::vector<int> UnmappedColumnsWithData(const ColumnTable& columns, const CellTable& cells,
                                                    size_t firstRow);

    // "1 online account", "2 contacts", ...: a count of the set's records in words.
    static wxString CountOf(DataSet set, size_t count);

    // One row of cells into a new record of the set's kind (the import's step before the database):
    // the kind's defaults, then every mapped cell as it stands. A contact's number is left alone.
    // False, and outcome tells why, for a record that does not fit its slot.
    static bool RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                            Account& record, ImportOutcome& outcome);
    static bool RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                            Financial& record, ImportOutcome& outcome);
    static bool RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                            Contact& record, ImportOutcome& outcome);
    static bool RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                            Product& record, ImportOutcome& outcome);

    // Fills cells (cleared first) with the header row of the set's export table and one row per record
    // of the set in database (none for null); every record is shredded once its row is written.
    // progress is told of the records prepared (the generated passwords made); false when it stopped
    // the export, or when a record of the set is unreadable (cells are then empty).
    static bool ExportRows(Database* database, DataSet set, CellTable& cells, const Progress& progress = Progress());
};

#endif
