/*
 * Describes the columns of the import and export files for each data set (online accounts,
 * financial records, contacts, products) and moves rows between a cell table and the database.
 * BuildColumns turns a data set's static field table into ColumnDefinitions, and MatchHeader binds
 * each definition to a file column by its header text. ImportRows then uses those bindings to fill
 * records: it first checks on worker threads that every record fits its slot, then stores the rows
 * that fit as one RecordBatch and commits it at the end. ExportRows writes a header row, then one
 * row per record taken from the database after the kind's PrepareExport fills in defaults. The
 * per-kind steps live in the Kind specializations, and contact numbers come from ContactNumbers,
 * which advances the caller's nextContactId.
 */
#include "web/exchange/importexportfields.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <set>

#include "core/crypto/bytearray.h"
#include "core/records/account.h"
#include "core/passwords/common.h"
#include "core/records/contact.h"
#include "core/records/contactnumber.h"
#include "core/store/database.h"
#include "core/records/financial.h"
#include "core/records/product.h"
#include "core/store/cascadepool.h"
#include "core/records/accountsettings.h"

// Copies the table row's values; the file column the definition is bound to is not set here and is
// filled in later by MatchHeader.
ColumnDefinition::ColumnDefinition(const wxString& name, const wxString& example, int maxLength, bool required,
                                   int field, bool cut)
    : name(name), example(example), maxLength(maxLength), required(required), cut(cut), field(field)
{
}

namespace {

// One row of a field table: name, example, maximum length, required, the record field it fills (-1:
// a gap), cut to the maximum length on import.
struct FieldRow {
    const char* name;
    const char* example;
    int maxLength;
    bool required;
    // An index into the record kind's Fields table; FillRecord and ExportRecords skip it when it
    // lies past that table's end.
    int field;
    // Only the financial kind column sets this, so an exported '0 - Bank Account' is read back as
    // '0'.
    bool cut;
};

// Fields 0 to 16 run in column order; FillRecord finds the password by field 7 and its length by
// field 5.
const FieldRow accountFields[] = {
    {"Provider", "example.com", 100, true, 0, false},
    {"Id (user name, email)", "Milo123", 100, true, 1, false},
    {"Account info", "Membership Id: 1234", 100, false, 2, false},
    {"Login web page (url)", "http://www.example.com/login", 1000, false, 3, false},
    {"Variation", "a1b2c3", 100, false, 4, false},
    {"Password length", "12", 3, false, 5, false},
    {"Punctuation", "Valid values: 0, 1", 1, false, 6, false},
    {"Password", "kT7mQ2x!9", 100, false, 7, false},
    {"Old password", "Rb4zW8n?q", 100, false, 8, false},
    {"Automatic sign in", "Valid values: 0, 1", 1, false, 9, false},
    {"Browser delay (seconds)", "5", 2, false, 10, false},
    {"Sign in sequence", "Valid values: 0, 1, 2, 3, 4, 5, 6", 1, false, 11, false},
    {"Use security token", "Valid values: 0, 1", 1, false, 12, false},
    {"Certificate", "3F8A91C2...", 1026, false, 13, false},
    {"Private key", "A07B4E19...", 200, false, 14, false},
    {"Last password change (YYYY-MM-DDTHH:MM)", "2013-01-31T17:51", 20, false, 15, false},
    {"Last update (YYYY-MM-DDTHH:MM)", "2013-02-28T23:59", 20, false, 16, false},
};

// The first column holds the kind ('0' bank account, '1' card) and is the only one cut on import,
// to one character.
const FieldRow allFinancialHead[] = {
    {"Financial Resource", "Bank Account or Credit/Debit card", 1, true, 0, true},
    {"Title/Description", "Bank of America - Checking account", 50, true, 1, false},
    {"Bank Account or Credit/Debit card number", "1234567890", 50, true, 2, false},
    {"Routing number or CSC (card security code)", "100000123", 50, true, 3, false},
    {"SWIFT/BIC or PIN (ATM access code)", "BOFAUS3N", 50, false, 4, false},
    {"IBAN", "", 50, false, 5, false},
    {"Date or Expiration date (YYYY-MM-DD, MM/YYYY, YYYY-MM)", "2014-12-31", 10, false, 6, false},
};

// There is no kind column here, because SetDefaults sets the kind from the data set; fields 1 to 6
// match allFinancialHead without its first row.
const FieldRow bankAccountHead[] = {
    {"Title/Description", "Bank of America - Checking account", 50, true, 1, false},
    {"Account number", "1234567890", 50, true, 2, false},
    {"Routing number", "100000123", 50, true, 3, false},
    {"SWIFT/BIC", "BOFAUS3N", 50, false, 4, false},
    {"IBAN", "", 50, false, 5, false},
    {"Date (YYYY-MM-DD)", "2014-12-31", 10, false, 6, false},
};

// A card has no IBAN: its gap keeps the positions of the other two financial tables. A card security
// code has three or four digits.
const FieldRow paymentCardHead[] = {
    {"Title/Description", "Mastercard - personal", 50, true, 1, false},
    {"Credit/Debit card number", "1234567890123456", 50, true, 2, false},
    {"CSC (card security code)", "123", 4, false, 3, false},
    {"PIN (ATM access code)", "1234", 20, false, 4, false},
    {"", "", 0, false, -1, false},
    {"Expiration date (MM/YYYY or YYYY-MM)", "2014-12", 10, false, 6, false},
};

// Appended after each of the three heads, so fields 7 to 18 follow in the same order for every
// financial set.
const FieldRow financialTail[] = {
    {"Note", "Daily limit: $5000", 100, false, 7, false},
    {"Name/Company", "", 100, false, 8, false},
    {"Address 1", "", 100, false, 9, false},
    {"Address 2", "", 100, false, 10, false},
    {"City", "", 100, false, 11, false},
    {"State/Region", "", 100, false, 12, false},
    {"Postal code", "", 20, false, 13, false},
    {"Country", "", 100, false, 14, false},
    {"Phone", "+1-101-1234567", 20, false, 15, false},
    {"Email", "service@example.com", 100, false, 16, false},
    {"Web site", "https://www.example.com", 100, false, 17, false},
    {"Last update (YYYY-MM-DDTHH:MM)", "2013-02-28T23:59", 20, false, 18, false},
};

// No column fills field 0, and the field numbers jump around (birth date 12, job title 27): a
// column's place in the file is its place in this table, not its field number.
const FieldRow contactFields[] = {
    {"Contact group", "Friend", 30, false, 1, false},
    {"First name", "Milo", 50, true, 2, false},
    {"Middle name", "", 50, false, 3, false},
    {"Last name", "Ferrant", 50, true, 4, false},
    {"Birth date (YYYY-MM-DD)", "2012-12-31", 10, false, 12, false},
    {"Job title/Position or Class/Course/Degree", "Software engineer", 100, false, 27, false},
    {"Company/Organization/School", "Brim Lock", 100, false, 5, false},
    {"Address 1", "", 100, false, 6, false},
    {"Address 2", "", 100, false, 7, false},
    {"City", "", 100, false, 8, false},
    {"State/Region", "", 100, false, 9, false},
    {"Postal code", "", 20, false, 10, false},
    {"Country", "", 100, false, 11, false},
    {"Cell phone", "+1-101-1234567", 20, false, 13, false},
    {"Home phone", "+1-101-1234567", 20, false, 14, false},
    {"Work phone", "+1-101-1234567", 20, false, 15, false},
    {"Skype id", "SkypeUsername1234", 50, false, 26, false},
    {"Personal email", "milo@example.com", 100, false, 16, false},
    {"Work email", "support@example.com", 100, false, 17, false},
    {"Photo url", "http://www.example.com/milo.jpg", 200, false, 18, false},
    {"Web site", "http://www.example.com", 100, false, 19, false},
    {"Online presence (url 1)", "http://social.example.com/milo", 100, false, 20, false},
    {"Online presence (url 2)", "http://network.example.com/milo", 100, false, 21, false},
    {"Online presence (url 3)", "", 100, false, 22, false},
    {"Online presence (url 4)", "", 100, false, 23, false},
    {"Online presence (url 5)", "", 100, false, 24, false},
    {"Online presence (url 6)", "", 100, false, 25, false},
    {"Last update (YYYY-MM-DDTHH:MM)", "2013-02-28T23:59", 20, false, 28, false},
};

// Fields 0 to 19 run in column order; only the product name and company/provider are required.
const FieldRow productFields[] = {
    {"Category", "Security", 30, false, 0, false},
    {"Product name", "Brim Lock", 100, true, 1, false},
    {"Version", "1.3.0", 50, false, 2, false},
    {"Company/Provider", "Brim Lock", 100, true, 3, false},
    {"Note", "", 100, false, 4, false},
    {"User name/Email address", "", 100, false, 5, false},
    {"Company", "", 100, false, 6, false},
    {"Product code/Serial number", "", 100, false, 7, false},
    {"Registration/Activation code", "", 100, false, 8, false},
    {"Expiration date (YYYY-MM-DD)", "2012-12-31", 10, false, 9, false},
    {"Phone", "+1-101-1234567", 20, false, 10, false},
    {"Email", "support@example.com", 100, false, 11, false},
    {"Web site", "http://www.example.com", 100, false, 12, false},
    {"Online presence (url 1)", "http://social.example.com/brimlock", 100, false, 13, false},
    {"Online presence (url 2)", "http://network.example.com/brimlock", 100, false, 14, false},
    {"Online presence (url 3)", "", 100, false, 15, false},
    {"Online presence (url 4)", "", 100, false, 16, false},
    {"Online presence (url 5)", "", 100, false, 17, false},
    {"Online presence (url 6)", "", 100, false, 18, false},
    {"Last update (YYYY-MM-DDTHH:MM)", "2013-02-28T23:59", 20, false, 19, false},
};

// Converts each static row from UTF-8 and appends it in array order, so a definition's index in
// the table follows the arrays in the order they are appended.
template <size_t N>
void Append(ColumnTable& table, const FieldRow (&rows)[N])
{
    for (const FieldRow& r : rows)
        table.emplace_back(wxString::FromUTF8(r.name), wxString::FromUTF8(r.example), r.maxLength, r.required,
                           r.field, r.cut);
}

// Takes a record list's records out of it (the list is deleted; the records are the caller's).
template <class R, class L>
std::vector<std::unique_ptr<R>> TakeRecords(L* list)
{
    std::vector<std::unique_ptr<R>> records;
    // A null list yields an empty vector.
    if (list == nullptr)
        return records;
    records.reserve(list->GetCount());
    // Null data nodes are skipped; each non-null record pointer is adopted by a unique_ptr.
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        if (node->GetData() != nullptr)
            records.emplace_back(node->GetData());
    // The list is emptied and then deleted; the records now belong to the returned vector.
    list->Clear();
    delete list;
    return records;
}

// The kind-specific steps of the import and the export.
template <class R>
struct Kind;

template <>
struct Kind<Account> {
    // These are the starting values a row's cells then overwrite; a mapped column overwrites them
    // even when its cell is empty, so only absent columns keep these values.
    static void SetDefaults(Account& r, DataSet)
    {
        r.passwordLength = wxT("12");
        r.punctuation = wxT("1");
        r.automaticSignIn = wxT("1");
        r.browserDelay = wxT("5");
        r.signInSequence = wxT("1");
        r.securityTokenType = wxT("0");
    }
    // The returned list is handed to TakeRecords, which empties and deletes it.
    static AccountList* List(Database& d) { return d.GetAccountList(); }
    // The exported copy's defaults; the password is the one the account signs in with (the stored one,
    // or the generated one, made side by side with the others on every core). The passwords are made
    // some thousands at a time, telling progress after each; false when it said stop.
    static bool PrepareExport(std::vector<std::unique_ptr<Account>>& records,
                              const ImportExportFields::Progress& progress)
    {
        // Raw pointers for FillGeneratedPasswords; records keeps the ownership.
        std::vector<Account*> accounts;
        for (auto& r : records) {
            // Punctuation is filled in before the passwords are generated and the other defaults
            // after, so punctuation is the only default in place when FillGeneratedPasswords reads
            // the accounts.
            if (r->punctuation.empty())
                r->punctuation = wxT("1");
            accounts.push_back(r.get());
        }
        // A full group side by side for every core at a time (see RecordBatch::FullPart).
        const size_t count = records.size();
        // With FullPart at 1024 the step is 2048, so 5000 accounts go in slices 0–2048, 2048–4096
        // and 4096–5000, with progress asked before each slice.
        const size_t step = std::max<size_t>(2048, RecordBatch<Account>::FullPart());
        for (size_t from = 0; from < count; from += step) {
            // A false answer stops before the next slice; accounts in earlier slices already hold
            // their generated passwords.
            if (progress && !progress(from, count))
                return false;
            const size_t to = std::min(count, from + step);
            Common::FillGeneratedPasswords(std::vector<Account*>(accounts.begin() + static_cast<long>(from),
                                                                 accounts.begin() + static_cast<long>(to)));
        }
        for (auto& r : records) {
            if (r->automaticSignIn.empty())
                r->automaticSignIn = wxT("1");
            if (r->browserDelay.empty())
                r->browserDelay = wxT("5");
            if (r->signInSequence.empty())
                r->signInSequence = wxT("0");
            if (r->securityTokenType.empty())
                r->securityTokenType = wxT("0");
        }
        // The last report is count of count; with no callback the export simply goes on.
        return !progress || progress(count, count);
    }
};

template <>
struct Kind<Financial> {
    // All-financials rows take their kind from their first column; the bank and card sets have no
    // such column, so the set decides the kind.
    static void SetDefaults(Financial& r, DataSet set)
    {
        if (set == DataSetBankAccounts)
            r.accountType = wxT("0");
        else if (set == DataSetPaymentCards)
            r.accountType = wxT("1");
    }
    static FinancialList* List(Database& d) { return d.GetFinancialList(); }
    static bool PrepareExport(std::vector<std::unique_ptr<Financial>>& records, const ImportExportFields::Progress&)
    {
        // The kind is written with its word; the one-character limit of the column cuts it back on import.
        for (auto& r : records) {
            if (r->accountType == wxT("0"))
                r->accountType = wxT("0 - Bank Account");
            else if (r->accountType == wxT("1"))
                r->accountType = wxT("1 - Credit/Debit Card");
        }
        return true;
    }
};

template <>
struct Kind<Contact> {
    // Group 'Other' stays only if no group column is mapped.
    static void SetDefaults(Contact& r, DataSet) { r.group = wxT("Other"); }
    static ContactList* List(Database& d) { return d.GetContactList(); }
    static bool PrepareExport(std::vector<std::unique_ptr<Contact>>&, const ImportExportFields::Progress&)
    {
        return true;
    }
};

template <>
struct Kind<Product> {
    static void SetDefaults(Product& r, DataSet) { r.category = wxT("Other"); }
    static ProductList* List(Database& d) { return d.GetProductList(); }
    static bool PrepareExport(std::vector<std::unique_ptr<Product>>&, const ImportExportFields::Progress&)
    {
        return true;
    }
};

// A card's date given as YYYY-MM... is stored as MM/YYYY (a day part is dropped).
void RewriteCardDate(wxString& text)
{
    // Example: '2014-12-31' and '2014-12' both become '12/2014'; '12/2014' fails the '-' test and
    // '2014-1' is too short, so both stay as they are.
    if (text.length() > 6 && text[4] == '-') {
        wxString rewritten = text.Mid(5, 2) + wxT("/") + text.Left(4);
        // Both the old text and the spare string are shredded, so only the rewritten date remains.
        CryptoHelper::ShredString(text);
        text.swap(rewritten);
        CryptoHelper::ShredString(rewritten);
    }
}

// Hands out the contact numbers of an import: the next above the highest in use while there is one,
// then the lowest numbers no contact of the database has.
class ContactNumbers {
public:
    // highest is the caller's counter, advanced in place. The database's numbers are read only
    // when highest plus needed would pass INT_MAX, that is, when Next could run past the top; with
    // highest 100 and needed 50 nothing is read.
    ContactNumbers(Database& database, int& highest, size_t needed) : highest(highest)
    {
        // A negative start counts as 0, so the first number handed out is 1.
        if (highest < 0)
            highest = 0;
        if (static_cast<long long>(highest) + static_cast<long long>(needed) <= INT_MAX)
            return;
        // Every stored contact's number goes into used; the taken records are freed when the
        // vector leaves scope.
        auto records = TakeRecords<Contact>(database.GetContactList());
        for (auto& r : records)
            used.insert(ReadContactNumber(r->contactId));
    }

    // False when every number is taken.
    bool Next(int& number)
    {
        // Numbers above highest come first, each call raising highest by one.
        if (highest < INT_MAX) {
            number = ++highest;
        } else {
            // After that, the lowest free number from 1 upward is used; lowest never moves back,
            // so no number is handed out twice.
            while (lowest < INT_MAX && used.count(lowest) != 0)
                ++lowest;
            // lowest stopped at INT_MAX, and if that number is taken too, none is left.
            if (used.count(lowest) != 0)
                return false;
            number = lowest;
            // Recorded so that a later call skips it.
            used.insert(number);
        }
        return true;
    }
    // A contact number as the record holds it.
    static wxString Text(int number) { return wxString::Format(wxT("%06d"), number); }

private:
    // Refers to the caller's counter, so the numbers taken stay counted after this object is gone.
    int& highest;
    // Filled only when the numbers above highest could run out.
    std::set<int> used;
    int lowest = 1;
};

// Fills a new record (its contact number already set) from one row: the kind's defaults, then every
// mapped cell whole (only a field marked cut is cut to its length). text is room for a cell's text,
// wiped after each.
template <class R>
void FillRecord(R& record, DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                WipingText& text)
{
    const int columnCount = static_cast<int>(cells.GetColumnCount());
    Kind<R>::SetDefaults(record, set);
    for (const ColumnDefinition& entry : columns) {
        // Skipped: gaps, definitions bound to no column of this table (negative, or past the
        // file's column count) and field numbers beyond the kind's Fields table.
        if (entry.IsGap() || entry.column < 0 || entry.column >= columnCount ||
            static_cast<size_t>(entry.field) >= R::Fields.size())
            continue;
        cells.GetCellText(row, static_cast<size_t>(entry.column), text);
        size_t length = text.size();
        // Only cut entries are shortened, so a kind cell '1 - Credit/Debit Card' with maxLength 1
        // becomes '1'; other cells keep their whole text, and FitsSlot decides later whether the
        // record fits.
        if (entry.cut && length > static_cast<size_t>(entry.maxLength))
            length = static_cast<size_t>(entry.maxLength);
        // Fields maps a field number to a pointer-to-member of R.
        wxString& target = record.*R::Fields[static_cast<size_t>(entry.field)];
        // The value being replaced is shredded first, because the defaults or an earlier column
        // may have written it.
        CryptoHelper::ShredString(target);
        target.assign(text.data(), length);
        // Wiped after each cell, so no cell's text outlives its copy into the record.
        WipeAndClear(text);
        if constexpr (std::is_same<R, Financial>::value) {
            // Field 6 is the date, rewritten only for cards. The card set gets its kind from
            // SetDefaults, and in the all-financials table the kind column comes before the date,
            // so accountType is already set when the date is reached.
            if (entry.field == 6 && record.accountType == wxT("1"))
                RewriteCardDate(target);
        }
    }
    if constexpr (std::is_same<R, Account>::value) {
        // An entry whose password cell is empty had no password: it stays without one, instead of
        // getting an automatic password the user never had (unless the row asks for one by its length).
        const ColumnDefinition* password = nullptr;
        const ColumnDefinition* length = nullptr;
        // Looks up the definitions for the password (field 7) and its length (field 5), whatever
        // their column positions.
        for (const ColumnDefinition& entry : columns) {
            if (entry.field == 7)
                password = &entry;
            else if (entry.field == 5)
                length = &entry;
        }
        auto mapped = [columnCount](const ColumnDefinition* entry) {
            return entry != nullptr && entry->column >= 0 && entry->column < columnCount;
        };
        // Example: a mapped, empty password cell with an empty length cell gives NoPasswordLength;
        // if the length cell says 12, the account keeps 12.
        const bool lengthGiven = mapped(length) && !cells.IsCellEmpty(row, static_cast<size_t>(length->column));
        // When the password column is not mapped at all, the length stays as SetDefaults or the
        // row left it.
        if (mapped(password) && record.password.empty() && !lengthGiven)
            record.passwordLength = AccountSettings::NoPasswordLength;
    }
}

// Whether a record's text fits its slot; bytes is the length of its text in UTF-8.
template <class R>
bool FitsSlot(const R& record, size_t& bytes)
{
    wxString text = record.GetCombinedString();
    std::unique_ptr<ByteArray> utf8(ByteArray::ConvertStringToByteArray(text));
    // A failed conversion, or an empty result from non-empty text, counts as not encodable, and
    // the row is refused either way.
    const bool encodable = utf8 != nullptr && !(utf8->length == 0 && !text.empty());
    // bytes is 0 when the conversion failed, and that is what a refusal then reports.
    bytes = utf8 != nullptr ? static_cast<size_t>(utf8->length) : 0;
    CryptoHelper::ShredString(text);
    if (utf8 != nullptr)
        CryptoHelper::ShredByteArray(utf8.get());
    // The limit is counted in UTF-8 bytes, not characters, so a character such as 'é' counts as
    // two.
    return encodable && bytes <= static_cast<size_t>(Database::RecordTextLength);
}

// How often the rows' checks tell progress (and look for a cancel) while they run on the workers.
const std::chrono::milliseconds CheckProgressInterval(50);

// Imports the rows from firstRow onward in two passes: a parallel check that every record fits,
// then one batch that stores the rows kept and is committed at the end.
template <class R>
ImportOutcome ImportRecords(Database& database, DataSet set, const ColumnTable& columns, const CellTable& cells,
                            size_t firstRow, int& nextContactId, bool leaveOutRefused,
                            const ImportExportFields::Progress& progress, bool keepForListing)
{
    ImportOutcome outcome;
    const size_t rows = cells.GetRowCount();
    // An empty table, or one holding only a header, adds nothing and reports no problem.
    if (firstRow >= rows)
        return outcome;
    const size_t count = rows - firstRow;
    const int threads = RecordBatch<R>::Workers();

    // Contacts are numbered as they will be stored, since the number is part of the record's text;
    // the numbers are drawn in row order first (cheap), so the checks below can run in any order.
    std::vector<int> probed;
    if constexpr (std::is_same<R, Contact>::value) {
        // probe is a copy, so this trial numbering does not move nextContactId; the real numbers
        // are drawn again once the refused rows are known.
        int probe = nextContactId;
        ContactNumbers numbers(database, probe, count);
        probed.resize(count);
        for (size_t i = 0; i < count; ++i) {
            // Stops at the first row that cannot get a number and reports that row's file line.
            if (!numbers.Next(probed[i])) {
                outcome.problem = ImportNoContactNumber;
                outcome.line = cells.GetLine(firstRow + i);
                return outcome;
            }
        }
    }

    // Every row whose record cannot fit its slot is found before anything is stored: the rows are
    // made into records and measured on every core, a run of rows at a time.
    std::vector<char> fits(count, 1);
    std::vector<size_t> lengths(count, 0);
    // Counted only for rows that fit, summed from each worker's own totals.
    std::atomic<size_t> bankAccounts{0}, paymentCards{0};
    {
        // Workers claim 256 rows at a time, so the runs spread by demand; 1000 rows make 4 runs,
        // and at most 4 workers start.
        const size_t run = 256;
        std::atomic<size_t> nextRun{0};
        std::atomic<bool> stop{false};
        std::mutex failing;
        std::exception_ptr failure;  // what a worker threw (out of memory), thrown again here
        auto check = [&]() {
            WipingText text;
            size_t banks = 0, cards = 0;
            try {
                // fetch_add hands each run to exactly one worker; stop ends every worker before
                // its next run.
                for (size_t first = nextRun.fetch_add(run); first < count && !stop; first = nextRun.fetch_add(run)) {
                    for (size_t i = first; i < std::min(count, first + run); ++i) {
                        R record;
                        FillRecord(record, set, columns, cells, firstRow + i, text);
                        if constexpr (std::is_same<R, Contact>::value)
                            record.contactId = ContactNumbers::Text(probed[i]);
                        // Each index belongs to one run, so only one worker ever writes fits[i]
                        // and lengths[i].
                        if (!FitsSlot(record, lengths[i])) {
                            fits[i] = 0;
                            continue;
                        }
                        if constexpr (std::is_same<R, Financial>::value) {
                            banks += record.accountType == wxT("0");
                            cards += record.accountType == wxT("1");
                        }
                    }
                }
            } catch (...) {
                // Only the first exception is kept; stop makes the other workers quit.
                stop = true;
                std::lock_guard<std::mutex> guard(failing);
                if (!failure)
                    failure = std::current_exception();
            }
            // Added even after a failure; the rethrow below then discards the counts.
            bankAccounts += banks;
            paymentCards += cards;
        };
        const size_t runs = (count + run - 1) / run;
        // No more workers than there are runs.
        const int checkers = static_cast<int>(std::min(static_cast<size_t>(threads), runs));
        if (progress) {
            bool cancelled = false;
            // The watcher callback asks progress with 0 done; after its first false answer it sets
            // stop and asks no more.
            RunOnThreadsWatched(checkers, check, [&]() {
                if (!cancelled && !progress(0, count))
                    cancelled = stop = true;
            }, CheckProgressInterval);
            // A worker's exception takes precedence over a cancel.
            if (failure)
                std::rethrow_exception(failure);
            if (cancelled) {
                outcome.problem = ImportCancelled;
                return outcome;
            }
        } else {
            RunOnThreads(checkers, check);
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    std::vector<size_t> rowOf;  // the rows stored, in order
    rowOf.reserve(count);
    // Refused rows stay in file order, each carrying its line and its UTF-8 size.
    for (size_t i = 0; i < count; ++i) {
        if (fits[i]) {
            rowOf.push_back(firstRow + i);
        } else {
            RowRefusal refusal;
            refusal.line = cells.GetLine(firstRow + i);
            refusal.bytes = lengths[i];
            outcome.refused.push_back(refusal);
        }
    }
    // Released early, since the storing pass no longer needs them.
    std::vector<size_t>().swap(lengths);
    std::vector<char>().swap(fits);
    std::vector<int>().swap(probed);
    // Without leaveOutRefused, any refused row stops the whole import before anything is stored,
    // naming the first such row.
    if (!outcome.refused.empty() && !leaveOutRefused) {
        outcome.problem = ImportRecordTooLong;
        outcome.line = outcome.refused.front().line;
        return outcome;
    }
    const size_t storing = rowOf.size();
    // Every row was refused and left out: nothing is stored, and the refused list is returned.
    if (storing == 0)
        return outcome;
    if (progress && !progress(0, storing)) {
        outcome.problem = ImportCancelled;
        return outcome;
    }

    // The rows left are stored as one change, made into records by the workers that encrypt them;
    // contacts left are numbered without gaps for the rows left out. The database tells its progress
    // while it encrypts, and a false answer stops it within a moment.
    std::vector<int> numbers;
    if constexpr (std::is_same<R, Contact>::value) {
        // This time nextContactId itself advances by one per stored contact: starting from 40 with
        // 3 rows, the numbers are 41, 42 and 43, and nextContactId ends at 43.
        ContactNumbers taken(database, nextContactId, storing);
        numbers.resize(storing);
        for (size_t i = 0; i < storing; ++i) {
            if (!taken.Next(numbers[i])) {
                outcome.problem = ImportNoContactNumber;
                outcome.line = cells.GetLine(rowOf[i]);
                return outcome;
            }
        }
    }
    RecordBatch<R> batch(database, storing);
    if (keepForListing)
        batch.KeepTexts();
    // Passes the batch's progress on to the caller, out of storing; with no callback it never
    // stops.
    const BatchProgress told = [&](size_t done, size_t) { return !progress || progress(done, storing); };
    {
        size_t refused = 0;
        // The callback rebuilds each record from its row just as the check pass did, so the stored
        // text is the text that was measured; refused then serves as the index of the failing row.
        const int result = batch.Add(storing, [&](size_t i, R& record) {
            WipingText text;
            FillRecord(record, set, columns, cells, rowOf[i], text);
            if constexpr (std::is_same<R, Contact>::value)
                record.contactId = ContactNumbers::Text(numbers[i]);
        }, refused, told);
        if (result == DatabaseChange_Cancelled) {
            outcome.problem = ImportCancelled;
            return outcome;
        }
        if (result < 0) {
            outcome.problem = result == DatabaseChange_TooLong ? ImportRecordTooLong
                              : result == DatabaseChange_Full  ? ImportTableFull
                                                               : ImportRefused;
            // A refused index beyond the stored rows falls back to the first stored row.
            outcome.line = cells.GetLine(rowOf[refused < rowOf.size() ? refused : 0]);
            return outcome;
        }
    }
    // The last chance to cancel comes before Commit.
    if (progress && !progress(storing, storing)) {
        outcome.problem = ImportCancelled;
        return outcome;
    }
    // A negative result means the change failed, and nothing is counted as added.
    const int first = batch.Commit();
    if (first < 0) {
        outcome.problem = first == DatabaseChange_TooLong ? ImportRecordTooLong
                          : first == DatabaseChange_Full  ? ImportTableFull
                                                          : ImportRefused;
        return outcome;
    }
    outcome.added = storing;
    outcome.bankAccounts = bankAccounts;
    outcome.paymentCards = paymentCards;
    return outcome;
}

// Appends one row per record of kind R below the header. With no database, or one not signed in,
// it adds no rows and still returns true.
template <class R>
bool ExportRecords(Database* database, const ColumnTable& columns, CellTable& cells,
                   const ImportExportFields::Progress& progress)
{
    if (database == nullptr || !database->IsSignedIn())
        return true;
    auto records = TakeRecords<R>(Kind<R>::List(*database));
    // A record that did not read would be written as empty fields (an account with a password
    // generated from them): the export is refused whole, so no file passes for a complete one.
    for (const auto& record : records)
        if (record->unreadable)
            return false;
    if (!Kind<R>::PrepareExport(records, progress))
        return false;  // the records shred themselves as they go
    for (auto& record : records) {
        cells.BeginRow();
        for (const ColumnDefinition& entry : columns) {
            // Gaps and field numbers past the table write an empty cell, so every row has one cell
            // per column and stays lined up with the header.
            if (entry.IsGap() || static_cast<size_t>(entry.field) >= R::Fields.size())
                cells.AddCell(wxString());
            else
                cells.AddCell(record.get()->*R::Fields[static_cast<size_t>(entry.field)]);
        }
        record.reset();  // the destructor shreds it
    }
    return true;
}

}  // namespace

namespace {

// Fills one record from one row and checks that it fits. On failure it reports the row as the
// problem and in refused, and leaves the record filled; contact numbers are not set here.
template <class R>
bool RowToRecordOf(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row, R& record,
                   ImportOutcome& outcome)
{
    WipingText text;
    FillRecord(record, set, columns, cells, row, text);
    size_t bytes = 0;
    if (FitsSlot(record, bytes))
        return true;
    outcome.problem = ImportRecordTooLong;
    outcome.line = cells.GetLine(row);
    RowRefusal refusal;
    refusal.line = outcome.line;
    refusal.bytes = bytes;
    outcome.refused.push_back(refusal);
    return false;
}

}  // namespace

// An unknown value gives an empty string.
wxString ImportExportFields::DataSetName(DataSet set)
{
    switch (set) {
    case DataSetOnlineAccounts:
        return wxT("Online Accounts");
    case DataSetAllFinancials:
        return wxT("All Financial Instruments");
    case DataSetBankAccounts:
        return wxT("Bank Accounts");
    case DataSetPaymentCards:
        return wxT("Credit/Debit Cards");
    case DataSetContacts:
        return wxT("Contacts");
    case DataSetProducts:
        return wxT("Products");
    }
    return wxString();
}

// Column order is the order the file is expected to have; each financial set is one of three heads
// followed by the shared tail, and an unknown set gives an empty table.
ColumnTable ImportExportFields::BuildColumns(DataSet set)
{
    ColumnTable table;
    switch (set) {
    case DataSetOnlineAccounts:
        Append(table, accountFields);
        break;
    case DataSetAllFinancials:
        Append(table, allFinancialHead);
        Append(table, financialTail);
        break;
    case DataSetBankAccounts:
        Append(table, bankAccountHead);
        Append(table, financialTail);
        break;
    case DataSetPaymentCards:
        Append(table, paymentCardHead);
        Append(table, financialTail);
        break;
    case DataSetContacts:
        Append(table, contactFields);
        break;
    case DataSetProducts:
        Append(table, productFields);
        break;
    }
    return table;
}

// Bank and card sets are exported as all financials, so the file carries the kind column and can
// hold both kinds.
DataSet ImportExportFields::ExportSet(DataSet set)
{
    return set == DataSetBankAccounts || set == DataSetPaymentCards ? DataSetAllFinancials : set;
}

// Binds each header cell to the first unbound definition with the same name, ignoring case, and
// returns the matched file columns in file order. For accounts, headers 'PROVIDER' and 'Note' bind
// Provider to column 0 and leave Note unmatched; a repeated header binds nothing the second time,
// because the definition is already bound.
std::vector<int> ImportExportFields::MatchHeader(ColumnTable& columns, const CellTable& cells, size_t headerRow)
{
    std::vector<int> matched;
    const size_t count = cells.GetCellCount(headerRow);
    for (size_t c = 0; c < count; ++c) {
        const wxString cell = cells.GetCellString(headerRow, c);
        for (ColumnDefinition& entry : columns) {
            // The length test rejects most names before CmpNoCase runs.
            if (entry.IsGap() || entry.column >= 0 || entry.name.length() != cell.length() ||
                entry.name.CmpNoCase(cell) != 0)
                continue;
            entry.column = static_cast<int>(c);
            matched.push_back(static_cast<int>(c));
            break;
        }
    }
    return matched;
}

ImportOutcome ImportExportFields::ImportRows(Database& database, DataSet set, const ColumnTable& columns,
                                             const CellTable& cells, size_t firstRow, int& nextContactId,
                                             bool leaveOutRefused, const Progress& progress, bool keepForListing)
{
    // All three financial sets share the Financial kind; the set only chooses their defaults.
    switch (set) {
    case DataSetOnlineAccounts:
        return ImportRecords<Account>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused,
                                         progress, keepForListing);
    case DataSetAllFinancials:
    case DataSetBankAccounts:
    case DataSetPaymentCards:
        return ImportRecords<Financial>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused,
                                         progress, keepForListing);
    case DataSetContacts:
        return ImportRecords<Contact>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused,
                                         progress, keepForListing);
    case DataSetProducts:
        return ImportRecords<Product>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused,
                                         progress, keepForListing);
    }
    return ImportOutcome();
}

bool ImportExportFields::ExportRows(Database* database, DataSet set, CellTable& cells, const Progress& progress)
{
    // Clearing first lets a refusal clear the table again below, leaving no partial file, not even
    // a header.
    cells.Clear();
    set = ExportSet(set);
    const ColumnTable columns = BuildColumns(set);
    cells.BeginRow();
    for (const ColumnDefinition& entry : columns)
        cells.AddCell(entry.name);
    bool done = true;
    switch (set) {
    case DataSetOnlineAccounts:
        done = ExportRecords<Account>(database, columns, cells, progress);
        break;
    case DataSetContacts:
        done = ExportRecords<Contact>(database, columns, cells, progress);
        break;
    case DataSetProducts:
        done = ExportRecords<Product>(database, columns, cells, progress);
        break;
    // Covers every financial set, since ExportSet has already turned bank and card into all
    // financials.
    default:
        done = ExportRecords<Financial>(database, columns, cells, progress);
        break;
    }
    if (!done)
        cells.Clear();
    return done;
}

// The public per-kind entry points, each handing the row to RowToRecordOf.
bool ImportExportFields::RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                                     Account& record, ImportOutcome& outcome)
{
    return RowToRecordOf(set, columns, cells, row, record, outcome);
}

bool ImportExportFields::RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                                     Financial& record, ImportOutcome& outcome)
{
    return RowToRecordOf(set, columns, cells, row, record, outcome);
}

bool ImportExportFields::RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                                     Contact& record, ImportOutcome& outcome)
{
    return RowToRecordOf(set, columns, cells, row, record, outcome);
}

bool ImportExportFields::RowToRecord(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row,
                                     Product& record, ImportOutcome& outcome)
{
    return RowToRecordOf(set, columns, cells, row, record, outcome);
}


// Lists, in column order, the file columns that no definition is bound to and that hold at least
// one non-empty cell from firstRow downward.
std::vector<int> ImportExportFields::UnmappedColumnsWithData(const ColumnTable& columns, const CellTable& cells,
                                                            size_t firstRow)
{
    std::vector<int> unmapped;
    for (size_t c = 0; c < cells.GetColumnCount(); ++c) {
        bool mapped = false;
        for (const ColumnDefinition& entry : columns)
            mapped = mapped || (!entry.IsGap() && entry.column == static_cast<int>(c));
        if (mapped)
            continue;
        for (size_t row = firstRow; row < cells.GetRowCount(); ++row) {
            if (!cells.IsCellEmpty(row, c)) {
                unmapped.push_back(static_cast<int>(c));
                break;
            }
        }
    }
    return unmapped;
}

// Example: 1 with contacts gives '1 contact' and 0 gives '0 contacts'; an unknown set gives the
// count followed by a space.
wxString ImportExportFields::CountOf(DataSet set, size_t count)
{
    const bool one = count == 1;
    const wxChar* word = wxT("");
    switch (set) {
    case DataSetOnlineAccounts:
        word = one ? wxT("online account") : wxT("online accounts");
        break;
    case DataSetAllFinancials:
        word = one ? wxT("financial instrument") : wxT("financial instruments");
        break;
    case DataSetBankAccounts:
        word = one ? wxT("bank account") : wxT("bank accounts");
        break;
    case DataSetPaymentCards:
        word = one ? wxT("credit/debit card") : wxT("credit/debit cards");
        break;
    case DataSetContacts:
        word = one ? wxT("contact") : wxT("contacts");
        break;
    case DataSetProducts:
        word = one ? wxT("product") : wxT("products");
        break;
    }
    return wxString::Format(wxT("%zu %s"), count, word);
}
