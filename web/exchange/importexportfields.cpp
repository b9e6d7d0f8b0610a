#include "web/exchange/importexportfields.h"

#include <climits>
#include <memory>
#include <set>

#include "core/crypto/bytearray.h"
#include "core/records/account.h"
#include "core/passwords/common.h"
#include "core/records/contact.h"
#include "core/records/contactnumber.h"
#include "core/store/database.h"
#include "core/records/financial.h"
#include "core/records/product.h"
#include "core/records/accountsettings.h"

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
    int field;
    bool cut;
};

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

const FieldRow allFinancialHead[] = {
    {"Financial Resource", "Bank Account or Credit/Debit card", 1, true, 0, true},
    {"Title/Description", "Bank of America - Checking account", 50, true, 1, false},
    {"Bank Account or Credit/Debit card number", "1234567890", 50, true, 2, false},
    {"Routing number or CSC (card security code)", "100000123", 50, true, 3, false},
    {"SWIFT/BIC or PIN (ATM access code)", "BOFAUS3N", 50, false, 4, false},
    {"IBAN", "", 50, false, 5, false},
    {"Date or Expiration date (YYYY-MM-DD, MM/YYYY, YYYY-MM)", "2014-12-31", 10, false, 6, false},
};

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
    if (list == nullptr)
        return records;
    records.reserve(list->GetCount());
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        if (node->GetData() != nullptr)
            records.emplace_back(node->GetData());
    list->Clear();
    delete list;
    return records;
}

// The kind-specific steps of the import and the export.
template <class R>
struct Kind;

template <>
struct Kind<Account> {
    static void SetDefaults(Account& r, DataSet)
    {
        r.passwordLength = wxT("12");
        r.punctuation = wxT("1");
        r.automaticSignIn = wxT("1");
        r.browserDelay = wxT("5");
        r.signInSequence = wxT("1");
        r.securityTokenType = wxT("0");
    }
    static int Add(Database& d, const std::vector<Account*>& r, size_t& refused) { return d.AddAccounts(r, refused); }
    static AccountList* List(Database& d) { return d.GetAccountList(); }
    // The exported copy's defaults; the password is the one the account signs in with (the stored one,
    // or the generated one, made side by side with the others on every core).
    static void PrepareExport(std::vector<std::unique_ptr<Account>>& records)
    {
        std::vector<Account*> accounts;
        for (auto& r : records) {
            if (r->punctuation.empty())
                r->punctuation = wxT("1");
            accounts.push_back(r.get());
        }
        Common::FillGeneratedPasswords(accounts);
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
    }
};

template <>
struct Kind<Financial> {
    static void SetDefaults(Financial& r, DataSet set)
    {
        if (set == DataSetBankAccounts)
            r.accountType = wxT("0");
        else if (set == DataSetPaymentCards)
            r.accountType = wxT("1");
    }
    static int Add(Database& d, const std::vector<Financial*>& r, size_t& refused)
    {
        return d.AddFinancials(r, refused);
    }
    static FinancialList* List(Database& d) { return d.GetFinancialList(); }
    static void PrepareExport(std::vector<std::unique_ptr<Financial>>& records)
    {
        // The kind is written with its word; the one-character limit of the column cuts it back on import.
        for (auto& r : records) {
            if (r->accountType == wxT("0"))
                r->accountType = wxT("0 - Bank Account");
            else if (r->accountType == wxT("1"))
                r->accountType = wxT("1 - Credit/Debit Card");
        }
    }
};

template <>
struct Kind<Contact> {
    static void SetDefaults(Contact& r, DataSet) { r.group = wxT("Other"); }
    static int Add(Database& d, const std::vector<Contact*>& r, size_t& refused) { return d.AddContacts(r, refused); }
    static ContactList* List(Database& d) { return d.GetContactList(); }
    static void PrepareExport(std::vector<std::unique_ptr<Contact>>&) {}
};

template <>
struct Kind<Product> {
    static void SetDefaults(Product& r, DataSet) { r.category = wxT("Other"); }
    static int Add(Database& d, const std::vector<Product*>& r, size_t& refused) { return d.AddProducts(r, refused); }
    static ProductList* List(Database& d) { return d.GetProductList(); }
    static void PrepareExport(std::vector<std::unique_ptr<Product>>&) {}
};

// A card's date given as YYYY-MM... is stored as MM/YYYY (a day part is dropped).
void RewriteCardDate(wxString& text)
{
    if (text.length() > 6 && text[4] == '-') {
        wxString rewritten = text.Mid(5, 2) + wxT("/") + text.Left(4);
        CryptoHelper::ShredString(text);
        text.swap(rewritten);
        CryptoHelper::ShredString(rewritten);
    }
}

// Hands out the contact numbers of an import: the next above the highest in use while there is one,
// then the lowest numbers no contact of the database has.
class ContactNumbers {
public:
    ContactNumbers(Database& database, int& highest, size_t needed) : highest(highest)
    {
        if (highest < 0)
            highest = 0;
        if (static_cast<long long>(highest) + static_cast<long long>(needed) <= INT_MAX)
            return;
        auto records = TakeRecords<Contact>(database.GetContactList());
        for (auto& r : records)
            used.insert(ReadContactNumber(r->contactId));
    }

    // False when every number is taken.
    bool Next(wxString& id)
    {
        int number;
        if (highest < INT_MAX) {
            number = ++highest;
        } else {
            while (lowest < INT_MAX && used.count(lowest) != 0)
                ++lowest;
            if (used.count(lowest) != 0)
                return false;
            number = lowest;
            used.insert(number);
        }
        id = wxString::Format(wxT("%06d"), number);
        return true;
    }

private:
    int& highest;
    std::set<int> used;
    int lowest = 1;
};

// Fills a new record (its contact number already set) from one row: the kind's defaults, then every
// mapped cell whole (only a field marked cut is cut to its length).
template <class R>
void FillRecord(R& record, DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row)
{
    const int columnCount = static_cast<int>(cells.GetColumnCount());
    Kind<R>::SetDefaults(record, set);
    for (const ColumnDefinition& entry : columns) {
        if (entry.IsGap() || entry.column < 0 || entry.column >= columnCount ||
            static_cast<size_t>(entry.field) >= R::Fields.size())
            continue;
        std::wstring_view cell = cells.GetCell(row, static_cast<size_t>(entry.column));
        if (entry.cut && cell.size() > static_cast<size_t>(entry.maxLength))
            cell = cell.substr(0, static_cast<size_t>(entry.maxLength));
        wxString& target = record.*R::Fields[static_cast<size_t>(entry.field)];
        CryptoHelper::ShredString(target);
        target.assign(cell.data(), cell.size());
        if constexpr (std::is_same<R, Financial>::value) {
            if (entry.field == 6 && record.accountType == wxT("1"))
                RewriteCardDate(target);
        }
    }
    if constexpr (std::is_same<R, Account>::value) {
        // An entry whose password cell is empty had no password: it stays without one, instead of
        // getting an automatic password the user never had (unless the row asks for one by its length).
        const ColumnDefinition* password = nullptr;
        const ColumnDefinition* length = nullptr;
        for (const ColumnDefinition& entry : columns) {
            if (entry.field == 7)
                password = &entry;
            else if (entry.field == 5)
                length = &entry;
        }
        auto mapped = [columnCount](const ColumnDefinition* entry) {
            return entry != nullptr && entry->column >= 0 && entry->column < columnCount;
        };
        const bool lengthGiven =
            mapped(length) && !cells.GetCell(row, static_cast<size_t>(length->column)).empty();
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
    const bool encodable = utf8 != nullptr && !(utf8->length == 0 && !text.empty());
    bytes = utf8 != nullptr ? static_cast<size_t>(utf8->length) : 0;
    CryptoHelper::ShredString(text);
    if (utf8 != nullptr)
        CryptoHelper::ShredByteArray(utf8.get());
    return encodable && bytes <= static_cast<size_t>(Database::RecordTextLength);
}

template <class R>
ImportOutcome ImportRecords(Database& database, DataSet set, const ColumnTable& columns, const CellTable& cells,
                            size_t firstRow, int& nextContactId, bool leaveOutRefused)
{
    ImportOutcome outcome;
    const size_t rows = cells.GetRowCount();
    if (firstRow >= rows)
        return outcome;
    const int firstContactId = nextContactId;
    (void)firstContactId;
    // Hands each contact its number; false (the outcome says so) when none is left.
    auto number = [&](std::vector<std::unique_ptr<R>>& records, std::vector<size_t>& rowOf) -> bool {
        (void)records;
        (void)rowOf;
        if constexpr (std::is_same<R, Contact>::value) {
            ContactNumbers numbers(database, nextContactId, records.size());
            for (size_t i = 0; i < records.size(); ++i) {
                if (!numbers.Next(records[i]->contactId)) {
                    outcome.problem = ImportNoContactNumber;
                    outcome.line = cells.GetLine(rowOf[i]);
                    return false;
                }
            }
        }
        return true;
    };

    std::vector<std::unique_ptr<R>> records;
    std::vector<size_t> rowOf;
    records.reserve(rows - firstRow);
    rowOf.reserve(rows - firstRow);
    for (size_t row = firstRow; row < rows; ++row) {
        records.push_back(std::make_unique<R>());
        rowOf.push_back(row);
        FillRecord(*records.back(), set, columns, cells, row);
    }
    if (!number(records, rowOf))
        return outcome;

    // Every row whose record cannot fit its slot is found before anything is stored.
    std::vector<char> fits(records.size(), 1);
    for (size_t i = 0; i < records.size(); ++i) {
        size_t bytes = 0;
        if (!FitsSlot(*records[i], bytes)) {
            fits[i] = 0;
            RowRefusal refusal;
            refusal.line = cells.GetLine(rowOf[i]);
            refusal.bytes = bytes;
            outcome.refused.push_back(refusal);
        }
    }
    if (!outcome.refused.empty()) {
        if (!leaveOutRefused) {
            outcome.problem = ImportRecordTooLong;
            outcome.line = outcome.refused.front().line;
            return outcome;
        }
        size_t kept = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            if (fits[i]) {
                records[kept] = std::move(records[i]);
                rowOf[kept] = rowOf[i];
                ++kept;
            }
        }
        records.resize(kept);
        rowOf.resize(kept);
        // The contacts left are numbered again, without gaps for the rows left out.
        if constexpr (std::is_same<R, Contact>::value) {
            nextContactId = firstContactId;
            for (auto& r : records)
                CryptoHelper::ShredString(r->contactId);
            if (!number(records, rowOf))
                return outcome;
        }
    }
    if (records.empty())
        return outcome;

    std::vector<R*> pointers;
    pointers.reserve(records.size());
    for (auto& r : records)
        pointers.push_back(r.get());
    size_t refused = 0;
    const int result = Kind<R>::Add(database, pointers, refused);
    if (result < 0) {
        outcome.problem = result == DatabaseChange_TooLong ? ImportRecordTooLong
                          : result == DatabaseChange_Full  ? ImportTableFull
                                                           : ImportRefused;
        outcome.line = cells.GetLine(rowOf[refused < rowOf.size() ? refused : 0]);
        return outcome;
    }
    outcome.added = records.size();
    if constexpr (std::is_same<R, Financial>::value) {
        for (auto& r : records) {
            if (r->accountType == wxT("0"))
                ++outcome.bankAccounts;
            else if (r->accountType == wxT("1"))
                ++outcome.paymentCards;
        }
    }
    return outcome;
}

template <class R>
void ExportRecords(Database* database, const ColumnTable& columns, CellTable& cells)
{
    if (database == nullptr || !database->IsSignedIn())
        return;
    auto records = TakeRecords<R>(Kind<R>::List(*database));
    Kind<R>::PrepareExport(records);
    for (auto& record : records) {
        cells.BeginRow();
        for (const ColumnDefinition& entry : columns) {
            if (entry.IsGap() || static_cast<size_t>(entry.field) >= R::Fields.size())
                cells.AddCell(wxString());
            else
                cells.AddCell(record.get()->*R::Fields[static_cast<size_t>(entry.field)]);
        }
        record.reset();  // the destructor shreds it
    }
}

}  // namespace

namespace {

template <class R>
bool RowToRecordOf(DataSet set, const ColumnTable& columns, const CellTable& cells, size_t row, R& record,
                   ImportOutcome& outcome)
{
    FillRecord(record, set, columns, cells, row);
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

DataSet ImportExportFields::ExportSet(DataSet set)
{
    return set == DataSetBankAccounts || set == DataSetPaymentCards ? DataSetAllFinancials : set;
}

std::vector<int> ImportExportFields::MatchHeader(ColumnTable& columns, const CellTable& cells, size_t headerRow)
{
    std::vector<int> matched;
    const size_t count = cells.GetCellCount(headerRow);
    for (size_t c = 0; c < count; ++c) {
        const wxString cell = cells.GetCellString(headerRow, c);
        for (ColumnDefinition& entry : columns) {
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
                                             bool leaveOutRefused)
{
    switch (set) {
    case DataSetOnlineAccounts:
        return ImportRecords<Account>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused);
    case DataSetAllFinancials:
    case DataSetBankAccounts:
    case DataSetPaymentCards:
        return ImportRecords<Financial>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused);
    case DataSetContacts:
        return ImportRecords<Contact>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused);
    case DataSetProducts:
        return ImportRecords<Product>(database, set, columns, cells, firstRow, nextContactId, leaveOutRefused);
    }
    return ImportOutcome();
}

void ImportExportFields::ExportRows(Database* database, DataSet set, CellTable& cells)
{
    cells.Clear();
    set = ExportSet(set);
    const ColumnTable columns = BuildColumns(set);
    cells.BeginRow();
    for (const ColumnDefinition& entry : columns)
        cells.AddCell(entry.name);
    switch (set) {
    case DataSetOnlineAccounts:
        ExportRecords<Account>(database, columns, cells);
        break;
    case DataSetContacts:
        ExportRecords<Contact>(database, columns, cells);
        break;
    case DataSetProducts:
        ExportRecords<Product>(database, columns, cells);
        break;
    default:
        ExportRecords<Financial>(database, columns, cells);
        break;
    }
}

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
            if (!cells.GetCell(row, c).empty()) {
                unmapped.push_back(static_cast<int>(c));
                break;
            }
        }
    }
    return unmapped;
}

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
