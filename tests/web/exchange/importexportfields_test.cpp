// Field tables, rows into records and records into rows, without a window: the round trip of every
// record set through a file, the import's defaults and refusals, and the export's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/passwords/common.h"
#include "core/app/global.h"
#include "tests/core/store/database_fixture.h"
#include "web/exchange/importexportfields.h"
#include "web/exchange/importexportfile.h"

namespace {

// Makes a database the open one (the generated passwords of the export use its key) for a test.
struct OpenDatabase {
    explicit OpenDatabase(Database* database) : previous(Global::DatabaseInstance) { Global::DatabaseInstance = database; }
    ~OpenDatabase() { Global::DatabaseInstance = previous; }
    Database* previous;
};

template <class R>
struct Lists;
template <>
struct Lists<Account> {
    static AccountList* Get(Database& d) { return d.GetAccountList(); }
    static void Add(Database& d, Account* r) { d.AddAccount(r); }
};
template <>
struct Lists<Financial> {
    static FinancialList* Get(Database& d) { return d.GetFinancialList(); }
    static void Add(Database& d, Financial* r) { d.AddFinancial(r); }
};
template <>
struct Lists<Contact> {
    static ContactList* Get(Database& d) { return d.GetContactList(); }
    static void Add(Database& d, Contact* r) { d.AddContact(r); }
};
template <>
struct Lists<Product> {
    static ProductList* Get(Database& d) { return d.GetProductList(); }
    static void Add(Database& d, Product* r) { d.AddProduct(r); }
};

template <class R>
std::vector<std::vector<wxString>> FieldsOf(Database& database)
{
    std::vector<std::vector<wxString>> records;
    auto* list = Lists<R>::Get(database);
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext()) {
        records.emplace_back();
        for (auto field : R::Fields)
            records.back().push_back(node->GetData()->*field);
    }
    DeleteRecords(list);
    return records;
}

// Texts that break a naive file: the separators, quotes, line ends, text outside the BMP and
// formula-like beginnings, which must come back as they were.
const wchar_t* const trickyTexts[] = {
    L"a,b;c", L"say \"hi\"", L"two\r\nlines\nand\rmore", L"tab\there", L"\U0001F600 smile \u00E9",
    L"=1+2", L"+1-101-1234567", L"-starts with minus", L"@home", L"\"quoted\"",
};

// Record r of a set with a tricky text in each field the set's table imports, cut to what it keeps.
template <class R>
std::unique_ptr<R> TrickyRecord(const ColumnTable& table, size_t r)
{
    auto record = std::make_unique<R>();
    for (const ColumnDefinition& entry : table) {
        if (entry.IsGap())
            continue;
        const wxString text(trickyTexts[(static_cast<size_t>(entry.field) + r) % WXSIZEOF(trickyTexts)]);
        record.get()->*R::Fields[static_cast<size_t>(entry.field)] = text.Left(static_cast<size_t>(entry.maxLength));
    }
    return record;
}

struct RoundTrip {
    DataSet set;
    wchar_t separator;
    bool byHeader;  // map by the exported header, else by hand (each field to the column of its record field)
};

// Exports source's records of the set, writes and reads the file, imports it into target.
ImportOutcome ExportAndImport(Database& source, Database& target, const RoundTrip& trip, int& nextContactId)
{
    CellTable exported;
    {
        OpenDatabase open(&source);
        ImportExportFields::ExportRows(&source, trip.set, exported);
    }
    WipingBytes bytes;
    ImportExportFile::Format(exported, 0, trip.separator, bytes);
    CellTable read;
    EXPECT_EQ(ImportExportFile::ReadBytes(bytes.data(), bytes.size(), trip.separator, false, read).result,
              ImportExportFile::Read);
    EXPECT_EQ(read.GetRowCount(), exported.GetRowCount());
    ColumnTable columns = ImportExportFields::BuildColumns(trip.set);
    if (trip.byHeader) {
        ImportExportFields::MatchHeader(columns, read);
    } else {
        const ColumnTable written = ImportExportFields::BuildColumns(ImportExportFields::ExportSet(trip.set));
        for (ColumnDefinition& entry : columns)
            for (size_t c = 0; c < written.size(); ++c)
                if (!entry.IsGap() && written[c].field == entry.field)
                    entry.column = static_cast<int>(c);
    }
    for (const ColumnDefinition& entry : columns)
        EXPECT_TRUE(entry.IsGap() || entry.column >= 0) << entry.name;
    return ImportExportFields::ImportRows(target, trip.set, columns, read, 1, nextContactId);
}

template <class R>
void CheckRoundTrip(const RoundTrip& trip, const std::function<void(R&, size_t)>& adjustSource,
                    const std::function<void(R&, size_t)>& expectedChange)
{
    SCOPED_TRACE(ImportExportFields::DataSetName(trip.set).ToStdString() + " separator " +
                 std::to_string(int(trip.separator)));
    std::unique_ptr<Database> source = NewDatabase();
    std::unique_ptr<Database> target = NewDatabase();
    const ColumnTable table = ImportExportFields::BuildColumns(trip.set);
    std::vector<std::unique_ptr<R>> expected;
    for (size_t r = 0; r < 3; ++r) {
        std::unique_ptr<R> record = TrickyRecord<R>(table, r);
        adjustSource(*record, r);
        Lists<R>::Add(*source, record.get());
        expected.push_back(std::move(record));
    }
    int nextContactId = 41;
    const ImportOutcome outcome = ExportAndImport(*source, *target, trip, nextContactId);
    ASSERT_EQ(outcome.problem, ImportDone) << outcome.line;
    EXPECT_EQ(outcome.added, 3u);
    const auto imported = FieldsOf<R>(*target);
    ASSERT_EQ(imported.size(), 3u);
    for (size_t r = 0; r < 3; ++r) {
        OpenDatabase open(source.get());
        expectedChange(*expected[r], r);
        for (size_t f = 0; f < R::Fields.size(); ++f)
            EXPECT_EQ(imported[r][f], expected[r].get()->*R::Fields[f]) << "record " << r << " field " << f;
    }
}

TEST(ImportExportFields, EverySetComesBackFieldForFieldThroughAFile)
{
    const RoundTrip accounts[] = {{DataSetOnlineAccounts, L',', true}, {DataSetOnlineAccounts, L'\t', true}};
    for (const RoundTrip& trip : accounts) {
        CheckRoundTrip<Account>(
            trip,
            [](Account& a, size_t r) {
                if (r == 1) {  // nothing stored that the export fills in
                    for (wxString Account::*f : {&Account::password, &Account::punctuation, &Account::automaticSignIn,
                                                 &Account::browserDelay, &Account::signInSequence,
                                                 &Account::securityTokenType})
                        (a.*f).clear();
                    a.passwordLength = wxT("7");
                }
            },
            [](Account& a, size_t r) {
                if (r != 1)
                    return;
                a.punctuation = wxT("1");
                a.password = Common::AccountPassword(a);
                EXPECT_EQ(a.password.length(), 7u);
                a.automaticSignIn = wxT("1");
                a.browserDelay = wxT("5");
                a.signInSequence = wxT("0");
                a.securityTokenType = wxT("0");
            });
    }
    // The kind is exported with its word and cut back to "0" or "1".
    CheckRoundTrip<Financial>(
        {DataSetAllFinancials, L';', true},
        [](Financial& f, size_t r) {
            f.accountType = r % 2 == 0 ? wxT("0") : wxT("1");
            f.date = wxT("12/2014");
        },
        [](Financial&, size_t) {});
    // Bank accounts and cards are exported with every instrument and mapped by hand.
    CheckRoundTrip<Financial>(
        {DataSetBankAccounts, L',', false},
        [](Financial& f, size_t) {
            f.accountType = wxT("0");
            f.date = wxT("2014-12-31");
        },
        [](Financial&, size_t) {});
    CheckRoundTrip<Financial>(
        {DataSetPaymentCards, L'\t', false},
        [](Financial& f, size_t) {
            f.accountType = wxT("1");
            f.date = wxT("12/2014");
            f.routingNumber = wxT("1234");  // a four-digit card security code stays whole
        },
        [](Financial&, size_t) {});
    // Contacts get new numbers after the highest in use.
    CheckRoundTrip<Contact>(
        {DataSetContacts, L',', true}, [](Contact& c, size_t r) { c.contactId = wxString::Format("%06d", int(r) + 7); },
        [](Contact& c, size_t r) { c.contactId = wxString::Format("%06d", 42 + int(r)); });
    CheckRoundTrip<Product>({DataSetProducts, L'|', true}, [](Product&, size_t) {}, [](Product&, size_t) {});
}

// Every value the program stores and exports comes back whole: each of the twelve sign-in sequences,
// every token type, both financial kinds, and texts far longer than the forms let a user type.
TEST(ImportExportFields, EveryValueTheProgramStoresComesBackWhole)
{
    const wxString longPassword(wxT("Qx7!pL2#") + wxString(120, 'z'));  // 128 characters
    const wxString longNote = wxString(L"\u00e9\U0001F600 note, \"quoted\"\n") + wxString(600, 'n');
    // First values as short as the forms make them, then long ones.
    for (const bool longValues : {false, true}) {
        SCOPED_TRACE(longValues ? "long values" : "short values");
        std::unique_ptr<Database> source = NewDatabase();
        std::vector<std::unique_ptr<Account>> accounts;
        for (int s = 0; s < 12; ++s) {
            auto a = std::make_unique<Account>();
            a->provider = wxString::Format(wxT("site%d.example.com"), s);
            a->signInId = longValues ? wxString(150, 'i') : wxString(wxT("milo"));
            a->accountInfo = longValues ? longNote : wxString(wxT("info"));
            a->loginUrl = wxT("https://example.com/") + wxString(longValues ? 600 : 5, 'u');
            a->variation = longValues ? wxString(120, 'v') : wxString(wxT("v1"));
            a->passwordLength = longValues ? wxT("100") : wxT("12");
            a->punctuation = s % 2 == 0 ? wxT("1") : wxT("0");
            a->password = longValues ? longPassword : wxString(wxT("pw-") + wxString::Format(wxT("%d"), s));
            a->oldPassword = longValues ? wxString(130, 'o') : wxString(wxT("old"));
            a->automaticSignIn = s % 2 == 0 ? wxT("0") : wxT("1");
            a->browserDelay = wxT("30");
            a->signInSequence = wxString::Format(wxT("%d"), s);
            a->securityTokenType = wxString::Format(wxT("%d"), s % 3);
            a->certificate = longValues ? wxString(1100, 'C') : wxString(wxT("3F8A91C2"));
            a->privateKey = longValues ? wxString(250, 'K') : wxString(wxT("A07B4E19"));
            a->lastPasswordChange = wxT("2024-01-31T17:51");
            a->lastUpdate = wxT("2024-02-28T23:59");
            source->AddAccount(a.get());
            accounts.push_back(std::move(a));
        }
        std::unique_ptr<Database> target = NewDatabase();
        int next = 0;
        const ImportOutcome outcome = ExportAndImport(*source, *target, {DataSetOnlineAccounts, L',', true}, next);
        EXPECT_EQ(outcome.problem, ImportDone) << outcome.line;
        const auto imported = FieldsOf<Account>(*target);
        ASSERT_EQ(imported.size(), 12u);
        for (size_t r = 0; r < 12; ++r)
            for (size_t f = 0; f < Account::Fields.size(); ++f)
                EXPECT_EQ(imported[r][f], accounts[r].get()->*Account::Fields[f]) << "account " << r << " field " << f;
    }

    // Both kinds of financial instrument, contacts and products with texts longer than their forms'.
    CheckRoundTrip<Financial>(
        {DataSetAllFinancials, L',', true},
        [&](Financial& f, size_t r) {
            f.accountType = r % 2 == 0 ? wxT("0") : wxT("1");
            f.note = longNote;
            f.title = wxString(80, 't');
            f.routingNumber = wxT("1234");
            f.date = r % 2 == 0 ? wxT("2014-12-31") : wxT("12/2014");
        },
        [](Financial&, size_t) {});
    CheckRoundTrip<Contact>(
        {DataSetContacts, L'\t', true},
        [&](Contact& c, size_t r) {
            c.contactId = wxString::Format("%06d", int(r) + 7);
            c.firstName = wxString(70, 'f');
            c.photoUrl = wxT("https://example.com/") + wxString(400, 'p');
        },
        [](Contact& c, size_t r) { c.contactId = wxString::Format("%06d", 42 + int(r)); });
    CheckRoundTrip<Product>(
        {DataSetProducts, L';', true},
        [&](Product& p, size_t) {
            p.note = longNote;
            p.registrationCode = wxString(300, 'R');
        },
        [](Product&, size_t) {});
}

// Imports rows of text (cells split at ';') into a new database with the given columns mapped.
struct Import {
    std::unique_ptr<Database> database = NewDatabase();
    CellTable cells;
    ColumnTable columns;
    int nextContactId = 0;

    Import(DataSet set, const std::wstring& text, std::initializer_list<std::pair<const char*, int>> mapping)
        : columns(ImportExportFields::BuildColumns(set))
    {
        ImportExportFile::Split(text.data(), text.size(), L';', false, cells);
        for (const auto& m : mapping)
            for (ColumnDefinition& entry : columns)
                if (entry.name == m.first)
                    entry.column = m.second;
    }
    ImportOutcome Run(DataSet set, size_t firstRow = 0)
    {
        return ImportExportFields::ImportRows(*database, set, columns, cells, firstRow, nextContactId);
    }
};

TEST(ImportExportFields, ImportSetsTheKindsDefaultsAndKeepsCellsWhole)
{
    Import accounts(DataSetOnlineAccounts, L"Acme;x", {{"Provider", 0}, {"Id (user name, email)", 1}});
    ASSERT_EQ(accounts.Run(DataSetOnlineAccounts).added, 1u);
    const std::vector<wxString> first = {"Acme", "x", "", "", "", "12", "1", "", "", "1", "5", "1", "0", "", "", "", ""};
    EXPECT_EQ(FieldsOf<Account>(*accounts.database)[0], first);

    // A mapped column that a shorter line lacks is an empty cell: it empties the default too. Cells
    // longer than the forms let a user type are kept whole.
    Import cuts(DataSetOnlineAccounts, std::wstring(150, L'p') + L";y;1234\nq;z",
                {{"Provider", 0}, {"Id (user name, email)", 1}, {"Password length", 2}, {"Variation", 9}});
    ASSERT_EQ(cuts.Run(DataSetOnlineAccounts).added, 2u);
    const auto stored = FieldsOf<Account>(*cuts.database);
    EXPECT_EQ(stored[0][0], wxString(150, 'p'));
    EXPECT_EQ(stored[0][5], wxT("1234"));
    EXPECT_EQ(stored[1][5], wxT(""));
    EXPECT_EQ(stored[1][4], wxT(""));  // column 9 lies outside the grid: the field is left alone

    Import products(DataSetProducts, L"a;b\n;\n", {{"Product name", 0}, {"Company/Provider", 1}});
    ASSERT_EQ(products.Run(DataSetProducts).added, 2u);
    const auto items = FieldsOf<Product>(*products.database);
    EXPECT_EQ(items[0][0], wxT("Other"));
    EXPECT_EQ(items[1][1], wxT(""));  // a row of empty cells is a record too
}

TEST(ImportExportFields, CardDatesBecomeMonthAndYear)
{
    const struct {
        DataSet set;
        const wchar_t* kind;
        const wchar_t* date;
        const char* stored;
    } cases[] = {
        {DataSetPaymentCards, L"", L"2015-07", "07/2015"},
        {DataSetPaymentCards, L"", L"2015-07-31", "07/2015"},
        {DataSetPaymentCards, L"", L"07/2015", "07/2015"},
        {DataSetPaymentCards, L"", L"2015/07", "2015/07"},
        {DataSetBankAccounts, L"", L"2015-07-31", "2015-07-31"},
        {DataSetAllFinancials, L"1 - Credit/Debit Card", L"2015-07-31", "07/2015"},
        {DataSetAllFinancials, L"0 - Bank Account", L"2015-07-31", "2015-07-31"},
    };
    for (const auto& c : cases) {
        const bool all = c.set == DataSetAllFinancials;
        Import financials(c.set, std::wstring(c.kind) + L";T;N;R;" + c.date,
                          {{"Financial Resource", 0}, {"Title/Description", 1}, {"Date (YYYY-MM-DD)", 4},
                           {"Expiration date (MM/YYYY or YYYY-MM)", 4},
                           {"Date or Expiration date (YYYY-MM-DD, MM/YYYY, YYYY-MM)", 4}});
        if (!all)
            financials.columns[0].column = 1;  // title
        ASSERT_EQ(financials.Run(c.set).added, 1u);
        const auto stored = FieldsOf<Financial>(*financials.database);
        EXPECT_EQ(stored[0][6], wxString(c.stored)) << c.date << " set " << c.set;
        EXPECT_EQ(stored[0][0], c.set == DataSetBankAccounts ? wxT("0")
                                : c.set == DataSetPaymentCards ? wxT("1")
                                                               : wxString(c.kind).Left(1));
    }
}

TEST(ImportExportFields, ContactsAreNumberedAfterTheHighestWithoutEverOverflowing)
{
    Import contacts(DataSetContacts, L"First name;Last name\nA;B\nC;D\nE;F", {{"First name", 0}, {"Last name", 1}});
    contacts.nextContactId = 41;
    ASSERT_EQ(contacts.Run(DataSetContacts, 1).added, 3u);
    auto stored = FieldsOf<Contact>(*contacts.database);
    EXPECT_EQ(stored[0][0], wxT("000042"));
    EXPECT_EQ(stored[2][0], wxT("000044"));
    EXPECT_EQ(stored[0][1], wxT("Other"));
    EXPECT_EQ(contacts.nextContactId, 44);

    Import wide(DataSetContacts, L"A;B", {{"First name", 0}, {"Last name", 1}});
    wide.nextContactId = 999999;
    wide.Run(DataSetContacts);
    EXPECT_EQ(FieldsOf<Contact>(*wide.database)[0][0], wxT("1000000"));

    // At the top of the range the lowest numbers no contact has are taken.
    Import top(DataSetContacts, L"A;B\nC;D\nE;F", {{"First name", 0}, {"Last name", 1}});
    Contact taken;
    taken.contactId = wxT("000001");
    top.database->AddContact(&taken);
    top.nextContactId = INT_MAX - 1;
    ASSERT_EQ(top.Run(DataSetContacts).added, 3u);
    stored = FieldsOf<Contact>(*top.database);
    EXPECT_EQ(stored[1][0], wxString::Format("%06d", INT_MAX));
    EXPECT_EQ(stored[2][0], wxT("000002"));
    EXPECT_EQ(stored[3][0], wxT("000003"));
}

TEST(ImportExportFields, RowsThatDoNotFitTheirSlotsAreAllNamedAndTheOthersImportedOnlyWhenAsked)
{
    // A 128-character password is no reason to refuse anything.
    Import secret(DataSetOnlineAccounts, L"a;b;pw\n\nc;d;" + std::wstring(128, L'x'),
                  {{"Provider", 0}, {"Id (user name, email)", 1}, {"Password", 2}});
    ImportOutcome outcome = secret.Run(DataSetOnlineAccounts);
    EXPECT_EQ(outcome.problem, ImportDone);
    EXPECT_EQ(outcome.added, 2u);
    EXPECT_EQ(FieldsOf<Account>(*secret.database)[1][7], wxString(128, 'x'));

    // Lines 2 and 4 hold records too long for a slot (4-byte characters): both are named, and nothing
    // is added unless the others are asked for.
    const std::wstring wide(1100, L'\U0001F600');
    const std::wstring text = L"A;B\nC;" + wide + L"\nE;F\nG;" + wide + L"\nI;J";
    Import mixed(DataSetContacts, text, {{"First name", 0}, {"Last name", 1}});
    mixed.nextContactId = 41;
    outcome = mixed.Run(DataSetContacts);
    EXPECT_EQ(outcome.problem, ImportRecordTooLong);
    EXPECT_EQ(outcome.line, 2u);
    ASSERT_EQ(outcome.refused.size(), 2u);
    EXPECT_EQ(outcome.refused[0].line, 2u);
    EXPECT_EQ(outcome.refused[1].line, 4u);
    EXPECT_GT(outcome.refused[1].bytes, size_t(Database::RecordTextLength));
    EXPECT_EQ(mixed.database->GetNumberOfContacts(), 0);

    mixed.nextContactId = 41;
    outcome = ImportExportFields::ImportRows(*mixed.database, DataSetContacts, mixed.columns, mixed.cells, 0,
                                             mixed.nextContactId, true);
    EXPECT_EQ(outcome.problem, ImportDone);
    EXPECT_EQ(outcome.added, 3u);
    EXPECT_EQ(outcome.refused.size(), 2u);
    const auto contacts = FieldsOf<Contact>(*mixed.database);
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[1][2], wxT("E"));
    EXPECT_EQ(contacts[2][0], wxT("000044"));  // numbered without gaps for the rows left out
    EXPECT_EQ(mixed.nextContactId, 44);

    // A database that would grow past what can be loaded again.
    Import many(DataSetProducts, L"a;b\nc;d\ne;f", {{"Product name", 0}, {"Company/Provider", 1}});
    Database::SetFileLengthLimit(many.database->GetFileLength() + Table::RecordSize);
    outcome = many.Run(DataSetProducts);
    Database::SetFileLengthLimit(0);
    EXPECT_EQ(outcome.problem, ImportRecordTooLong);
    EXPECT_EQ(outcome.line, 2u);
    EXPECT_EQ(many.database->GetNumberOfProducts(), 0);
}

// An import of many rows tells its progress in rows stored of rows, in parts, and a stop leaves the
// database as it was; so does an export's, whose stop leaves no cells.
TEST(ImportExportFields, ProgressIsToldAndAStopLeavesTheDatabaseAsItWas)
{
    std::wstring text;
    for (int i = 0; i < 600; ++i)
        text += L"p" + std::to_wstring(i) + L";id\n";
    Import import(DataSetOnlineAccounts, text, {{"Provider", 0}, {"Id (user name, email)", 1}});
    std::vector<size_t> told;
    ImportOutcome outcome = ImportExportFields::ImportRows(
        *import.database, DataSetOnlineAccounts, import.columns, import.cells, 0, import.nextContactId, false,
        [&](size_t done, size_t total) {
            EXPECT_EQ(total, 600u);
            told.push_back(done);
            return true;
        });
    EXPECT_EQ(outcome.problem, ImportDone);
    EXPECT_EQ(outcome.added, 600u);
    ASSERT_GE(told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), 600u);

    // Stopped once the first rows are stored: nothing of the import stays.
    const long long length = import.database->GetFileLength();
    outcome = ImportExportFields::ImportRows(*import.database, DataSetOnlineAccounts, import.columns, import.cells, 0,
                                             import.nextContactId, false,
                                             [&](size_t done, size_t) { return done == 0; });
    EXPECT_EQ(outcome.problem, ImportCancelled);
    EXPECT_EQ(outcome.added, 0u);
    EXPECT_EQ(import.database->GetNumberOfAccounts(), 600);
    EXPECT_EQ(import.database->GetFileLength(), length);

    OpenDatabase open(import.database.get());
    CellTable cells;
    EXPECT_FALSE(ImportExportFields::ExportRows(import.database.get(), DataSetOnlineAccounts, cells,
                                                [](size_t, size_t) { return false; }));
    EXPECT_EQ(cells.GetRowCount(), 0u);
    EXPECT_TRUE(ImportExportFields::ExportRows(import.database.get(), DataSetOnlineAccounts, cells));
    EXPECT_EQ(cells.GetRowCount(), 601u);
}

// A record whose slot did not decrypt would be written as empty fields, an account with a password
// generated from them: the export of its set is refused whole (nothing to write), the other sets go on.
TEST(ImportExportFields, ExportIsRefusedWhileARecordOfItsSetDoesNotRead)
{
    TempFolder folder;
    const std::string path = folder.File("damaged.edb");
    {
        std::unique_ptr<Database> database = NewDatabase(path);
        for (const wchar_t* provider : {L"intact.example", L"damaged.example"}) {
            Account account;
            account.provider = provider;
            account.signInId = wxT("me");
            ASSERT_GE(database->AddAccount(&account), 0);
        }
        Product product;
        product.productName = wxT("kept");
        ASSERT_GE(database->AddProduct(&product), 0);
        ASSERT_TRUE(database->Save(true, true));
    }
    Bytes image = ReadFile(path);
    const size_t secondSlot = Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4 + Table::RecordSize;
    image[secondSlot + KeyedCascade::IvBlockLength + 5] ^= 0x10;
    WriteFile(path, image);
    std::unique_ptr<Database> database = LoadFile(path);
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->SignIn(wxT("alice"), wxT("secret")));
    OpenDatabase open(database.get());
    CellTable cells;
    EXPECT_FALSE(ImportExportFields::ExportRows(database.get(), DataSetOnlineAccounts, cells));
    EXPECT_EQ(cells.GetRowCount(), 0u);
    EXPECT_TRUE(ImportExportFields::ExportRows(database.get(), DataSetProducts, cells));
    ASSERT_EQ(cells.GetRowCount(), 2u);
}

TEST(ImportExportFields, ExportFillsAnEmptyPasswordWithTheGeneratedOne)
{
    std::unique_ptr<Database> database = NewDatabase();
    OpenDatabase open(database.get());
    const struct {
        const char* length;
        size_t generated;
    } cases[] = {{"abc", 12}, {"2", 4}, {"250", 100}, {" 9", 9}};
    for (const auto& c : cases) {
        Account account;
        account.provider = wxT("example.com");
        account.signInId = wxT("milo");
        account.passwordLength = c.length;
        database->AddAccount(&account);
    }
    CellTable cells;
    ImportExportFields::ExportRows(database.get(), DataSetOnlineAccounts, cells);
    ASSERT_EQ(cells.GetRowCount(), 5u);
    EXPECT_EQ(cells.GetCellString(0, 7), wxT("Password"));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cells.GetCellString(i + 1, 7).length(), cases[i].generated) << cases[i].length;
        EXPECT_EQ(cells.GetCellString(i + 1, 6), wxT("1"));
        EXPECT_EQ(cells.GetCellString(i + 1, 5), wxString(cases[i].length));  // the length stays as stored
        EXPECT_EQ(cells.GetCellString(i + 1, 11), wxT("0"));
    }
    // An empty set exports its header only; the financial sets all export every instrument.
    ImportExportFields::ExportRows(database.get(), DataSetPaymentCards, cells);
    EXPECT_EQ(cells.GetRowCount(), 1u);
    EXPECT_EQ(cells.GetColumnCount(), 19u);
    EXPECT_EQ(cells.GetCellString(0, 0), wxT("Financial Resource"));
}

TEST(ImportExportFields, HeaderCellsMatchFieldNamesIgnoringCaseOnly)
{
    CellTable cells;
    const std::wstring text = L"provider;Provider ;ID (USER NAME, EMAIL);Password;Password";
    ImportExportFile::Split(text.data(), text.size(), L';', false, cells);
    ColumnTable columns = ImportExportFields::BuildColumns(DataSetOnlineAccounts);
    EXPECT_EQ(ImportExportFields::MatchHeader(columns, cells), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(columns[0].column, 0);
    EXPECT_EQ(columns[1].column, 2);
    EXPECT_EQ(columns[7].column, 3);  // a field takes its first match only
}

TEST(ImportExportFields, TablesKeepTheirPositionsAndGaps)
{
    const struct {
        DataSet set;
        size_t entries;
        int firstField;
    } sets[] = {{DataSetOnlineAccounts, 17, 0}, {DataSetAllFinancials, 19, 0}, {DataSetBankAccounts, 18, 1},
                {DataSetPaymentCards, 18, 1}, {DataSetContacts, 28, 1}, {DataSetProducts, 20, 0}};
    for (const auto& s : sets) {
        const ColumnTable table = ImportExportFields::BuildColumns(s.set);
        EXPECT_EQ(table.size(), s.entries) << s.set;
        EXPECT_EQ(table[0].field, s.firstField) << s.set;
        EXPECT_EQ(table.back().name, wxT("Last update (YYYY-MM-DDTHH:MM)")) << s.set;
        for (const ColumnDefinition& entry : table)
            EXPECT_EQ(entry.column, -1);
    }
    const ColumnTable cards = ImportExportFields::BuildColumns(DataSetPaymentCards);
    EXPECT_TRUE(cards[4].IsGap());
    EXPECT_EQ(cards[2].maxLength, 4);
    EXPECT_EQ(cards[6].name, wxT("Note"));
    EXPECT_EQ(cards[6].field, 7);
}

}  // namespace
