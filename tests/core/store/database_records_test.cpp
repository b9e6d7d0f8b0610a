// Record operations of the database: bounds, texts that do not fit, and listing (in parallel, and
// decrypting only the front of a slot, or step by step) giving exactly what whole, sequential
// decryption gives.
#include <gtest/gtest.h>

#include "database_fixture.h"

namespace {

Account Named(const wxString& provider)
{
    Account account;
    account.provider = provider;
    return account;
}

std::vector<wxString> Providers(Database* db)
{
    std::vector<wxString> providers;
    AccountList* list = db->GetAccountList();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        providers.push_back(node->GetData()->provider);
    DeleteRecords(list);
    return providers;
}

// Every slot decrypted whole with the static cascade under the record key: the reference.
std::vector<wxString> DecryptedWhole(Database* db, const Bytes& image, size_t tableOffset, int count)
{
    std::unique_ptr<ByteArray> recordKey(db->GenerateAccountEncryptionKey());
    std::vector<wxString> texts;
    for (int i = 0; i < count; ++i) {
        ByteArray slot(Table::RecordSize);
        std::copy_n(image.begin() + tableOffset + 4 + static_cast<size_t>(i) * Table::RecordSize, Table::RecordSize,
                    slot.data);
        ByteArray plain;
        Database::DecryptData(recordKey.get(), &slot, &plain);
        bool upgraded = false;
        std::unique_ptr<Account> account(Account::GetObjectFromCombinedString(ByteArray::ConvertByteArrayToString(&plain), upgraded));
        texts.push_back(account->GetCombinedString());
    }
    return texts;
}

class DatabaseRecords : public ::testing::Test {
protected:
    void TearDown() override
    {
        Database::SetWorkerThreads(0);
        Database::SetListingDecryption(ListingDecryption::Stepwise);
        Database::SetFileLengthLimit(0);
    }
    std::unique_ptr<Database> db = NewDatabase();
};

TEST_F(DatabaseRecords, AddGivesIndexesAndRefusals)
{
    Account account = Named(wxT("a"));
    EXPECT_EQ(DatabaseChange_Refused, db->AddAccount(nullptr));
    EXPECT_EQ(0, db->AddAccount(&account));
    EXPECT_EQ(1, db->AddAccount(&account));
    Database bare;
    EXPECT_EQ(DatabaseChange_Refused, bare.AddAccount(nullptr));
    EXPECT_EQ(DatabaseChange_NoTable, bare.AddAccount(&account));
    EXPECT_EQ(DatabaseChange_NoTable, bare.UpdateAccount(&account, 0));

    // Without the record key nothing can be encrypted.
    db->SignOut();
    EXPECT_EQ(DatabaseChange_NotSignedIn, db->AddAccount(&account));
    EXPECT_EQ(2, db->GetNumberOfAccounts());
}

TEST_F(DatabaseRecords, UpdateRemoveAndLoadRespectTheirBounds)
{
    for (const wxChar* name : {wxT("zero"), wxT("one"), wxT("two")}) {
        Account account = Named(name);
        db->AddAccount(&account);
    }
    Account changed = Named(wxT("ONE"));
    EXPECT_EQ(1, db->UpdateAccount(&changed, 1));
    EXPECT_EQ(DatabaseChange_Refused, db->UpdateAccount(&changed, 3));
    EXPECT_EQ(DatabaseChange_Refused, db->UpdateAccount(&changed, -1));
    EXPECT_EQ(DatabaseChange_Refused, db->UpdateAccount(nullptr, 0));
    db->RemoveAccount(3);
    db->RemoveAccount(-1);
    EXPECT_EQ((std::vector<wxString>{wxT("zero"), wxT("ONE"), wxT("two")}), Providers(db.get()));

    db->RemoveAccount(0);
    EXPECT_EQ((std::vector<wxString>{wxT("ONE"), wxT("two")}), Providers(db.get()));

    Account target = Named(wxT("untouched"));
    db->LoadAccount(2, &target);
    db->LoadAccount(-1, &target);
    EXPECT_EQ(wxT("untouched"), target.provider);
    db->LoadAccount(1, nullptr);
    db->LoadAccount(1, &target);
    EXPECT_EQ(wxT("two"), target.provider);
}

TEST_F(DatabaseRecords, TextThatDoesNotFitItsSlotIsRefusedNotCut)
{
    // An account whose only field holds n bytes in c characters has the combined string
    // "c;" + text + sixteen times "0;": 4059 ASCII bytes fill the 4096-byte slot exactly.
    const struct {
        const char* name;
        wxString provider;
        int result;
    } cases[] = {
        {"exactly the slot", wxString(4059, 'x'), 0},
        {"one byte over", wxString(4060, 'x'), DatabaseChange_TooLong},
        {"a two-byte character ending at the slot's end", wxString(4057, 'x') + wxString(wxT("\u00e9")), 0},
        {"a four-byte character across the slot's end", wxString(4056, 'x') + wxString(wxT("\U0001F600")),
         DatabaseChange_TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Account account = Named(c.provider);
        const int before = db->GetNumberOfAccounts();
        const int added = db->AddAccount(&account);
        if (c.result < 0) {
            EXPECT_EQ(c.result, added);
            EXPECT_EQ(before, db->GetNumberOfAccounts());
            Account small = Named(wxT("small"));
            ASSERT_EQ(0, db->UpdateAccount(&small, 0));
            EXPECT_EQ(c.result, db->UpdateAccount(&account, 0));
            Account read;
            db->LoadAccount(0, &read);
            EXPECT_EQ(wxT("small"), read.provider);
        } else {
            ASSERT_EQ(before, added);
            Account read;
            db->LoadAccount(added, &read);
            EXPECT_EQ(c.provider, read.provider);
        }
    }
}

TEST_F(DatabaseRecords, NoChangeMakesTheFileLongerThanTheLoaderReads)
{
    // The loader and the changes share one limit; a lower one stands in for the 2 GiB that two large
    // tables reach together.
    TempFolder folder;
    db->SetDatabasePath(wxString::FromUTF8(folder.File("full.edb").c_str()));
    Database::SetFileLengthLimit(db->GetFileLength() + 3 * Table::RecordSize);
    Account account = Named(wxT("a"));
    Financial financial;
    Contact contact;
    Product product;
    ASSERT_EQ(0, db->AddAccount(&account));
    ASSERT_EQ(0, db->AddContact(&contact));
    ASSERT_EQ(0, db->AddProduct(&product));
    EXPECT_EQ(DatabaseChange_TooLong, db->AddFinancial(&financial));
    EXPECT_EQ(DatabaseChange_TooLong, db->AddAccount(&account));
    EXPECT_EQ(DatabaseChange_TooLong, db->AddUserAccount(wxT("bob"), wxT("pw"), wxString()));
    EXPECT_EQ(1, db->GetNumberOfCredentials());
    EXPECT_EQ(0, db->UpdateAccount(&account, 0));  // same length
    db->RemoveContact(0);
    EXPECT_EQ(0, db->AddFinancial(&financial));

    ASSERT_TRUE(db->Save(true, false));
    Bytes image = ReadFile(folder.File("full.edb"));
    EXPECT_EQ(static_cast<size_t>(Database::GetFileLengthLimit()), image.size());
    EXPECT_EQ(3, LoadFile(folder.File("full.edb"))->GetNumberOfRecords());
    db.reset();
    image.push_back(0);  // one byte more than the loader reads
    WriteFile(folder.File("full.edb"), image);
    int result = -1;
    EXPECT_EQ(nullptr, LoadFile(folder.File("full.edb"), &result));
    EXPECT_EQ(DatabaseLoadResult_ShortRead, result);
}

TEST_F(DatabaseRecords, ListingInParallelEqualsListingOnOneThread)
{
    for (int i = 0; i < 37; ++i) {
        Account account = Named(wxString::Format(wxT("site %d"), i));
        db->AddAccount(&account);
    }
    Database::SetWorkerThreads(1);
    const std::vector<wxString> sequential = Providers(db.get());
    ASSERT_EQ(37u, sequential.size());
    EXPECT_EQ(wxT("site 36"), sequential[36]);
    for (int threads : {2, 5, 64}) {
        Database::SetWorkerThreads(threads);
        EXPECT_EQ(sequential, Providers(db.get())) << threads << " threads";
    }
}

// Decrypting only the front, or step by step, must give exactly the record whole decryption gives,
// for texts ending anywhere: inside a cipher block, on a block boundary, at and around the ends of
// the 64-byte steps and of the 512-byte front, filling the slot, and with multi-byte characters
// straddling those places. More records than the 64 lanes of a stepwise run, so lanes take new
// slots and the last ones run in wider groups; on one thread and on several.
TEST_F(DatabaseRecords, ListingEqualsWholeDecryptionForEveryLengthClass)
{
    TempFolder folder;
    const std::string path = folder.File("lengths.edb");
    std::vector<wxString> providers;
    // Lengths in bytes of the provider field: the whole text (n + its length's digits + 33 bytes)
    // ends inside a 16-byte block, on one (29: 64 bytes, a step's end; 93: 128; 156: 192; 220:
    // 256; 476: 512, the front's end), around them, and up to filling the 4096-byte slot (4059).
    for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 28, 29, 30, 92, 93, 94, 155, 156, 157, 220, 400, 470, 473, 474, 475,
                  476, 477, 478, 479, 480, 481, 490, 500, 600, 1000, 2000, 4040, 4055, 4056, 4059})
        providers.push_back(wxString(static_cast<size_t>(n), 'a'));
    // A wide character near the end of the text, and one straddling a step's or the front's last byte.
    for (const wxChar* wide : {wxT("\u00e9"), wxT("\u20ac"), wxT("\U0001F600")}) {
        for (int n = 24; n <= 31; ++n)
            providers.push_back(wxString(static_cast<size_t>(n), 'b') + wxString(wide) + wxT("c"));
        for (int n = 466; n <= 480; ++n)
            providers.push_back(wxString(static_cast<size_t>(n), 'b') + wxString(wide) + wxT("c"));
        for (int n = 500; n <= 512; ++n)
            providers.push_back(wxString(static_cast<size_t>(n), 'b') + wxString(wide) + wxT("c"));
    }
    providers.push_back(wxString(L"\0x\0", 3));  // a field holding zero characters
    // A zero character as the first step's last byte ("81;" and 60 letters before it).
    providers.push_back(wxString(60, 'z') + wxString(L"\0", 1) + wxString(20, 'y'));
    for (const wxString& provider : providers) {
        Account account = Named(provider);
        ASSERT_GE(db->AddAccount(&account), 0) << provider.length();
    }
    db->SetDatabasePath(wxString::FromUTF8(path.c_str()));
    ASSERT_TRUE(db->Save(true, true));
    const Bytes image = ReadFile(path);
    const std::vector<wxString> reference =
        DecryptedWhole(db.get(), image, Database::HeaderLength + 2 * Database::EncryptedKeyLength,
                       static_cast<int>(providers.size()));

    const struct {
        ListingDecryption how;
        int threads;
    } ways[] = {{ListingDecryption::Stepwise, 1}, {ListingDecryption::Stepwise, 3}, {ListingDecryption::FrontFirst, 0},
                {ListingDecryption::Whole, 0}};
    for (const auto& way : ways) {
        Database::SetListingDecryption(way.how);
        Database::SetWorkerThreads(way.threads);
        AccountList* list = db->GetAccountList();
        ASSERT_EQ(providers.size(), list->GetCount());
        size_t i = 0;
        for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext(), ++i) {
            const auto slot = ::testing::Message() << "slot " << i << ", way " << static_cast<int>(way.how) << ", "
                                                   << way.threads << " threads";
            EXPECT_EQ(reference[i], node->GetData()->GetCombinedString()) << slot;
            EXPECT_EQ(providers[i], node->GetData()->provider) << slot;
        }
        DeleteRecords(list);
    }
}

// A slot damaged only after its text: decrypting the front still yields the record, and decrypting
// it whole reads it by the same rule. A slot damaged inside its text reads as whole decryption reads
// it. The listing pass over all tables reads both alike.
TEST_F(DatabaseRecords, SlotDamagedAfterItsTextStillYieldsItsRecordFromTheFront)
{
    TempFolder folder;
    const std::string path = folder.File("damaged.edb");
    Account account = Named(wxT("survivor"));
    db->AddAccount(&account);
    Account broken = Named(wxT("broken"));
    db->AddAccount(&broken);
    db->SetDatabasePath(wxString::FromUTF8(path.c_str()));
    ASSERT_TRUE(db->Save(true, true));
    Bytes image = ReadFile(path);
    const size_t slots = Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4;
    image[slots + Table::RecordSize - 1] ^= 0x55;
    image[slots + Table::RecordSize + KeyedCascade::IvBlockLength + 10] ^= 0x55;  // inside its text
    WriteFile(path, image);
    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
    const std::vector<wxString> stepwise = Providers(loaded.get());
    ASSERT_EQ(2u, stepwise.size());
    EXPECT_EQ(wxT("survivor"), stepwise[0]);
    EXPECT_NE(wxT("broken"), stepwise[1]);
    {
        Database::ListingPass pass(loaded.get());
        EXPECT_EQ(stepwise, Providers(loaded.get()));
    }
    Database::SetListingDecryption(ListingDecryption::Whole);
    EXPECT_EQ(stepwise, Providers(loaded.get()));
}

// One damaged byte in a record's encrypted text, at a place named after the plain text it garbles
// (the damage garbles its cipher block and every block after it, never one before).
struct SlotDamage {
    const char* name;
    size_t (*at)(size_t textLength);  // the damaged byte of the slot's text, after its IvBlock
    bool readable;                    // the record still reads whole
};

size_t StepEnd(size_t length)
{
    return (length + 63) / 64 * 64;
}

const SlotDamage slotDamages[] = {
    {"InsideTheText", [](size_t length) { return length / 2; }, false},
    {"AfterTheTextInItsStep", [](size_t length) { return StepEnd(length) - 1; }, false},
    {"TheNextStep", [](size_t length) { return StepEnd(length) + 10; }, true},
    {"Byte511", [](size_t) { return size_t(511); }, true},
    {"Byte512", [](size_t) { return size_t(512); }, true},
    {"Byte2048", [](size_t) { return size_t(2048); }, true},
    {"TheLastByte", [](size_t) { return size_t(Database::RecordTextLength - 1); }, true},
};

void PrintTo(const SlotDamage& d, std::ostream* out)
{
    *out << d.name;
}

class DamagedSlot : public ::testing::TestWithParam<SlotDamage> {
protected:
    void TearDown() override
    {
        Database::SetWorkerThreads(0);
        Database::SetListingDecryption(ListingDecryption::Stepwise);
    }
};

// Each record's combined string, with "unreadable:" in front of one marked so.
std::vector<wxString> CombinedStrings(AccountList* list)
{
    std::vector<wxString> texts;
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        texts.push_back((node->GetData()->unreadable ? wxT("unreadable:") : wxT("")) +
                        node->GetData()->GetCombinedString());
    DeleteRecords(list);
    return texts;
}

wxString Marked(const Account& account)
{
    return (account.unreadable ? wxT("unreadable:") : wxT("")) + account.GetCombinedString();
}

// Every reader of a slot (the list in each way, the listing pass, the form's single record, the
// record rebuilt for an edit and written back, the merge's decryption) reads a damaged slot alike:
// the form never shows an empty record where the list shows one, and an edit keeps what the list read.
TEST_P(DamagedSlot, ReadsAlikeInTheListTheFormAnEditAndAMerge)
{
    const SlotDamage& d = GetParam();
    TempFolder folder;
    const std::string path = folder.File("damaged.edb");
    std::unique_ptr<Database> db = NewDatabase(path);
    Account first = Named(wxT("first"));
    Account damaged = Named(wxT("survivor"));
    damaged.signInId = wxT("someone@example.com");
    damaged.accountInfo = wxT("kept");
    Account last = Named(wxT("last"));
    db->AddAccount(&first);
    db->AddAccount(&damaged);
    db->AddAccount(&last);
    ASSERT_TRUE(db->Save(true, true));
    const size_t textLength = damaged.GetCombinedString().utf8_str().length();
    ASSERT_LE(textLength % 64, 48u) << "the damage after the text must stay after it";
    ASSERT_GT(textLength % 64, 0u);
    db.reset();  // closed, as by the copy of the program that wrote it

    Bytes image = ReadFile(path);
    const size_t slot1 = Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4 + Table::RecordSize;
    image[slot1 + KeyedCascade::IvBlockLength + d.at(textLength)] ^= 0x5a;
    WriteFile(path, image);
    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_NE(nullptr, loaded);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));

    const std::vector<wxString> listed = CombinedStrings(loaded->GetAccountList());
    ASSERT_EQ(3u, listed.size());
    EXPECT_EQ(first.GetCombinedString(), listed[0]);
    EXPECT_EQ(last.GetCombinedString(), listed[2]);
    EXPECT_EQ(d.readable, listed[1] == damaged.GetCombinedString()) << listed[1];
    // A record that did not read whole is marked unreadable (its fields are stand-ins), never shown
    // as a record with empty fields.
    EXPECT_EQ(!d.readable, listed[1].StartsWith(wxT("unreadable:"))) << listed[1];
    {
        Database::ListingPass pass(loaded.get());
        EXPECT_EQ(listed, CombinedStrings(loaded->GetAccountList())) << "the listing pass";
    }
    for (ListingDecryption how : {ListingDecryption::FrontFirst, ListingDecryption::Whole}) {
        Database::SetListingDecryption(how);
        EXPECT_EQ(listed, CombinedStrings(loaded->GetAccountList())) << "way " << static_cast<int>(how);
        Account form;
        loaded->LoadAccount(1, &form);
        EXPECT_EQ(listed[1], Marked(form)) << "the form, way " << static_cast<int>(how);
    }
    Database::SetListingDecryption(ListingDecryption::Stepwise);
    Account form;
    loaded->LoadAccount(1, &form);
    EXPECT_EQ(listed[1], Marked(form)) << "the form";
    {
        // What the merge decrypts to read a record's time.
        ByteArray entry(Table::RecordSize);
        std::copy_n(image.begin() + static_cast<long>(slot1), Table::RecordSize, entry.data);
        bool upgraded = false;
        std::unique_ptr<Account> merged(loaded->DecryptRecord<Account>(&entry, upgraded));
        EXPECT_EQ(listed[1], Marked(*merged)) << "the merge";
    }

    // An edit of one field rebuilds the record from the slot and writes it back: the file then holds
    // what the list showed with that field changed, and the other slots as they were.
    Account edited;
    loaded->LoadAccount(1, &edited);
    edited.unreadable = false;  // an edit's new text (the pages refuse to edit an unreadable record)
    edited.variation = wxT("2");
    ASSERT_EQ(1, loaded->UpdateAccount(&edited, 1));
    ASSERT_TRUE(loaded->Save(true, false));
    std::unique_ptr<Database> disk = LoadFile(path);
    ASSERT_TRUE(disk->SignIn(wxT("alice"), wxT("secret")));
    const std::vector<wxString> after = CombinedStrings(disk->GetAccountList());
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ(listed[0], after[0]);
    EXPECT_EQ(listed[2], after[2]);
    Account expected;
    loaded->LoadAccount(1, &expected);
    EXPECT_FALSE(expected.unreadable) << "a written text reads whole";
    EXPECT_EQ(expected.GetCombinedString(), after[1]);
    EXPECT_EQ(wxT("2"), expected.variation);
    if (d.readable) {
        EXPECT_EQ(wxT("survivor"), expected.provider);
        EXPECT_EQ(wxT("kept"), expected.accountInfo);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, DamagedSlot, ::testing::ValuesIn(slotDamages),
                         [](const ::testing::TestParamInfo<SlotDamage>& info) { return info.param.name; });

TEST_F(DatabaseRecords, AddingManyRecordsKeepsEverySlotInPlace)
{
    // Appending grows the table's allocation in steps; removing and adding again reuse it.
    for (int i = 0; i < 100; ++i) {
        Account account = Named(wxString::Format(wxT("%d"), i));
        ASSERT_EQ(i, db->AddAccount(&account));
    }
    for (int i = 0; i < 50; ++i)
        db->RemoveAccount(0);
    Account tail = Named(wxT("tail"));
    EXPECT_EQ(50, db->AddAccount(&tail));
    const std::vector<wxString> providers = Providers(db.get());
    ASSERT_EQ(51u, providers.size());
    EXPECT_EQ(wxT("50"), providers[0]);
    EXPECT_EQ(wxT("99"), providers[49]);
    EXPECT_EQ(wxT("tail"), providers[50]);
}

TEST_F(DatabaseRecords, EveryKindHasItsOwnTable)
{
    Contact contact;
    contact.firstName = wxT("Ada");
    Financial financial;
    financial.title = wxT("Card");
    Product product;
    product.productName = wxT("Tool");
    EXPECT_EQ(0, db->AddContact(&contact));
    EXPECT_EQ(0, db->AddFinancial(&financial));
    EXPECT_EQ(0, db->AddProduct(&product));
    EXPECT_EQ(3, db->GetNumberOfRecords());
    EXPECT_EQ(0, db->GetNumberOfAccounts());
    ContactList* contacts = db->GetContactList();
    FinancialList* financials = db->GetFinancialList();
    ProductList* products = db->GetProductList();
    EXPECT_EQ(wxT("Ada"), contacts->GetFirst()->GetData()->firstName);
    EXPECT_EQ(wxT("Card"), financials->GetFirst()->GetData()->title);
    EXPECT_EQ(wxT("Tool"), products->GetFirst()->GetData()->productName);
    DeleteRecords(contacts);
    DeleteRecords(financials);
    DeleteRecords(products);
    product.productName = wxT("Other");
    EXPECT_EQ(0, db->UpdateProduct(&product, 0));
    db->RemoveContact(0);
    db->RemoveFinancial(0);
    Product read;
    db->LoadProduct(0, &read);
    EXPECT_EQ(wxT("Other"), read.productName);
    EXPECT_EQ(1, db->GetNumberOfRecords());
}

// The texts of the four lists, in slot order, as the database lists them now.
std::vector<wxString> AllLists(Database* db)
{
    std::vector<wxString> texts;
    auto take = [&texts](auto* list) {
        for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
            texts.push_back(node->GetData()->GetCombinedString());
        texts.push_back(wxT("--"));
        DeleteRecords(list);
    };
    take(db->GetAccountList());
    take(db->GetFinancialList());
    take(db->GetContactList());
    take(db->GetProductList());
    return texts;
}

// One pass over the four tables gives every list exactly as listing it alone does: on one thread and
// on several, with more slots than the lanes of a stepwise run, an empty table, and texts of every
// length; a list asked for again, or of a table changed since the pass, is listed afresh.
TEST_F(DatabaseRecords, ListingPassGivesTheListsThatListingAloneGives)
{
    for (int i = 0; i < 70; ++i) {
        Account account = Named(wxString(static_cast<size_t>(i * 37 % 700), 'a') + wxString::Format(wxT("%d"), i));
        ASSERT_GE(db->AddAccount(&account), 0);
    }
    for (int i = 0; i < 3; ++i) {
        Contact contact;
        contact.firstName = wxString::Format(wxT("Ada %d \u00e9"), i);
        contact.address1 = wxString(static_cast<size_t>(1000 * i), 'n');
        ASSERT_GE(db->AddContact(&contact), 0);
    }
    Product product;
    product.productName = wxT("Tool");
    ASSERT_GE(db->AddProduct(&product), 0);
    const std::vector<wxString> alone = AllLists(db.get());
    ASSERT_EQ(70u + 3u + 1u + 4u, alone.size());

    for (int threads : {1, 3}) {
        Database::SetWorkerThreads(threads);
        Database::ListingPass pass(db.get());
        EXPECT_EQ(alone, AllLists(db.get())) << threads << " threads";
        EXPECT_EQ(alone, AllLists(db.get())) << threads << " threads, asked again";
    }

    {
        Database::ListingPass pass(db.get());
        AccountList* accounts = db->GetAccountList();  // the pass runs now
        DeleteRecords(accounts);
        product.productName = wxT("Changed");
        ASSERT_EQ(0, db->UpdateProduct(&product, 0));
        Contact added;
        added.firstName = wxT("Added");
        ASSERT_EQ(3, db->AddContact(&added));
        ContactList* contacts = db->GetContactList();
        ProductList* products = db->GetProductList();
        EXPECT_EQ(4u, contacts->GetCount());
        EXPECT_EQ(wxT("Changed"), products->GetFirst()->GetData()->productName);
        DeleteRecords(contacts);
        DeleteRecords(products);
    }

    // A pass whose lists are not all taken, and one that outlives its database, free what they hold.
    {
        Database::ListingPass pass(db.get());
        DeleteRecords(db->GetContactList());
    }
    auto outliving = std::make_unique<Database::ListingPass>(db.get());
    DeleteRecords(db->GetFinancialList());
    db.reset();
    outliving.reset();
}

}  // namespace
