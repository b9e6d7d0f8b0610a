// The database file: parsing byte images into load results, saving, time stamps and versions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "database_fixture.h"

namespace {

// Short names for the slot and record lengths that the byte images below are measured in.
const int Slot = Database::EncryptedKeyLength;
const int Record = Table::RecordSize;

// Builds a bare header of HeaderLength bytes filled with 0xA5, where bytes 0 to 2 hold the major,
// minor and build version and byte 3 holds the user count; the default 1.3.6 matches the version
// the saving tests expect after a save.
Bytes Header(unsigned char users, unsigned char major = 1, unsigned char minor = 3)
{
    Bytes image(Database::HeaderLength, 0xA5);
    image[0] = major;
    image[1] = minor;
    image[2] = 6;
    image[3] = users;
    return image;
}

// Returns the same image so that calls can be chained, as WithTables does with Count.
Bytes& Add(Bytes& image, size_t n, unsigned char value = 0x3C)
{
    image.insert(image.end(), n, value);
    return image;
}

// Appends the count as four bytes with the most significant byte first, so 2 becomes 00 00 00 02
// and 0x80000000 starts with 0x80.
Bytes& Count(Bytes& image, uint32_t count)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        image.push_back(static_cast<unsigned char>(count >> shift));
    return image;
}

// A header with users user slots and key slots, then the given tables (count, slots actually present).
Bytes WithTables(unsigned char users, std::initializer_list<std::pair<uint32_t, int>> tables)
{
    // Each user takes two slots: the credential slots come first, then the key slots, as the cases
    // ending after one or three slots show.
    Bytes image = Header(users);
    Add(image, 2 * Slot * users);
    // The second number may be smaller than the count, which gives a table that claims more slots
    // than the file holds.
    for (const auto& table : tables)
        Add(Count(image, table.first), static_cast<size_t>(table.second) * Record);
    return image;
}

// The four counts are accounts, financials, contacts and products, in that order. They are checked
// only when result is 0.
struct LoadCase {
    const char* name;
    std::function<Bytes()> image;
    int result;
    int counts[4];
};

// The codes run 101 for a short header, 102 for short credential slots and 103 for short key
// slots. Codes 104 to 107 mark a fault in the accounts, financials, contacts and products tables.
// A file that ends cleanly at a table boundary loads with the later tables empty, while one to
// three stray bytes are a cut count and fail the table they would begin. A count with its high bit
// set fails like a negative one. Version 1.0 has no account count, so everything after the key
// slots must be whole account records.
const LoadCase loadCases[] = {
    {"one byte short of the header", [] { Bytes b = Header(0); b.pop_back(); return b; }, 101, {}},
    {"empty file", [] { return Bytes(); }, 101, {}},
    {"header only, no users", [] { return Header(0); }, 0, {0, 0, 0, 0}},
    {"two users, one credential slot", [] { Bytes b = Header(2); return Add(b, Slot); }, 102, {}},
    {"two users, credential slots and one key slot", [] { Bytes b = Header(2); return Add(b, 3 * Slot); }, 103, {}},
    {"ends after the key slots", [] { return WithTables(2, {}); }, 0, {0, 0, 0, 0}},
    {"ends after the accounts table", [] { return WithTables(1, {{2, 2}}); }, 0, {2, 0, 0, 0}},
    {"all four tables", [] { return WithTables(1, {{1, 1}, {0, 0}, {3, 3}, {2, 2}}); }, 0, {1, 0, 3, 2}},
    {"bytes after the products table are ignored", [] { Bytes b = WithTables(0, {{0, 0}, {0, 0}, {0, 0}, {1, 1}}); return Add(b, 7); }, 0, {0, 0, 0, 1}},
    {"one stray byte after the key slots", [] { Bytes b = WithTables(1, {}); return Add(b, 1); }, 104, {}},
    {"three stray bytes after the key slots", [] { Bytes b = WithTables(1, {}); return Add(b, 3); }, 104, {}},
    {"two stray bytes after the accounts", [] { Bytes b = WithTables(1, {{1, 1}}); return Add(b, 2); }, 105, {}},
    {"stray byte after the financials", [] { Bytes b = WithTables(1, {{0, 0}, {1, 1}}); return Add(b, 1); }, 106, {}},
    {"stray bytes after the contacts", [] { Bytes b = WithTables(1, {{0, 0}, {0, 0}, {0, 0}}); return Add(b, 3); }, 107, {}},
    {"negative account count", [] { return WithTables(0, {{0x80000000u, 0}}); }, 104, {}},
    {"account count beyond the file", [] { return WithTables(0, {{2, 1}}); }, 104, {}},
    {"count whose slots overflow 32 bits", [] { return WithTables(0, {{0x7fffffffu, 1}}); }, 104, {}},
    // 1032459 * 4160 wraps a 32-bit product to 4160: exactly the one slot that is present.
    {"count whose 32-bit product wraps to the slots present", [] { return WithTables(0, {{1032459u, 1}}); }, 104, {}},
    {"products count beyond the file", [] { return WithTables(0, {{0, 0}, {0, 0}, {0, 0}, {5, 4}}); }, 107, {}},
    {"version 1.0 with two account slots", [] { Bytes b = Header(1, 1, 0); Add(b, 2 * Slot); return Add(b, 2 * Record); }, 0, {2, 0, 0, 0}},
    {"version 1.0 with one stray byte", [] { Bytes b = Header(1, 1, 0); Add(b, 2 * Slot); return Add(b, 2 * Record + 1); }, 104, {}},
    {"version 1.0 ending after the key slots", [] { Bytes b = Header(1, 1, 0); return Add(b, 2 * Slot); }, 0, {0, 0, 0, 0}},
};

// Each case is checked twice, once through a file and once through a memory buffer, and both must
// give the same code. The -1 start shows that LoadFile really set the result.
TEST(DatabaseLoad, ResultCodesForByteImages)
{
    TempFolder folder;
    for (const LoadCase& c : loadCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("case.edb");
        WriteFile(path, c.image());
        int result = -1;
        std::unique_ptr<Database> db = LoadFile(path, &result);
        EXPECT_EQ(c.result, result);
        // The file is read piece by piece into the blocks and tables; an image in memory reads alike.
        const Bytes image = c.image();
        wxMemoryBuffer buffer;
        // An empty image leaves the buffer with no data, so the empty-file case reaches the reader
        // as a zero-length buffer.
        if (!image.empty())
            buffer.AppendData(image.data(), image.size());
        Database fromMemory;
        EXPECT_EQ(c.result, fromMemory.ReadFromMemoryBuffer(&buffer));
        // A database comes back exactly when the code is 0. The failing cases stop here, before
        // the counts are read.
        ASSERT_EQ(c.result == 0, db != nullptr);
        if (db == nullptr)
            continue;
        EXPECT_EQ(wxString::FromUTF8(path.c_str()), db->GetDatabasePath());
        EXPECT_FALSE(db->IsSignedIn());
        EXPECT_EQ(c.counts[0], db->GetNumberOfAccounts());
        EXPECT_EQ(c.counts[1], db->GetNumberOfFinancials());
        EXPECT_EQ(c.counts[2], db->GetNumberOfContacts());
        EXPECT_EQ(c.counts[3], db->GetNumberOfProducts());
        // The slots in these images hold only filler bytes, so signing in must fail even when the
        // file parses.
        EXPECT_FALSE(db->SignIn(wxT("alice"), wxT("secret")));
    }
}

// A table of several megabytes is read in pieces side by side: every byte lands where it belongs.
TEST(DatabaseLoad, LargeTableIsReadWhole)
{
    TempFolder folder;
    // The large image has one user, 1100 accounts, no financials, one contact and no products.
    Bytes image = Header(1);
    Add(image, 2 * Slot);
    // Slot bytes that differ from place to place, so a piece read to the wrong place shows.
    auto slots = [&image](int count) {
        for (size_t n = static_cast<size_t>(count) * Record; n > 0; --n)
            image.push_back(static_cast<unsigned char>(image.size() * 131 + (image.size() >> 12)));
    };
    Count(image, 1100);
    slots(1100);
    Count(image, 0);
    Count(image, 1);
    slots(1);
    Count(image, 0);
    const std::string path = folder.File("large.edb");
    WriteFile(path, image);
    std::unique_ptr<Database> db = LoadFile(path);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(1100, db->GetNumberOfAccounts());
    EXPECT_EQ(1, db->GetNumberOfContacts());
    // Writing the loaded database back must reproduce the image byte for byte, which checks every
    // piece of the parallel read at once.
    std::unique_ptr<wxMemoryBuffer> written(db->WriteToMemoryBuffer());
    ASSERT_EQ(image.size(), written->GetDataLen());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), static_cast<const unsigned char*>(written->GetData())));
}

// A missing path, a folder and a FIFO all fail with CannotOpen. The FIFO shows that a path that is
// not a regular file is refused rather than read.
TEST(DatabaseLoad, FilesThatCannotBeRead)
{
    TempFolder folder;
    int result = -1;
    EXPECT_EQ(nullptr, LoadFile(folder.File("missing.edb"), &result));
    EXPECT_EQ(DatabaseLoadResult_CannotOpen, result);
    EXPECT_EQ(nullptr, LoadFile(folder.path, &result));
    EXPECT_EQ(DatabaseLoadResult_CannotOpen, result);
    const std::string fifo = folder.File("pipe.edb");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(nullptr, LoadFile(fifo, &result));
    EXPECT_EQ(DatabaseLoadResult_CannotOpen, result);

    // A sparse file larger than any image the format can describe is refused without reading it.
    const std::string huge = folder.File("huge.edb");
    WriteFile(huge, Header(0));
    // 0x80000000 is 2^31 bytes, one more than the largest signed 32-bit value. Past the header the
    // file is a hole, so it takes almost no space on disk.
    ASSERT_EQ(0, truncate(huge.c_str(), 0x80000000LL));
    EXPECT_EQ(nullptr, LoadFile(huge, &result));
    EXPECT_EQ(DatabaseLoadResult_ShortRead, result);
}

// ---- saving ----

class DatabaseSave : public ::testing::Test {
protected:
    // Every test gets a fresh temporary folder and a database path inside it.
    TempFolder folder;
    std::string path = folder.File("brimlock.edb");

    // Saves with a new stamp, reloads the file from path and signs in with the credentials the
    // tests use. It returns null if the load fails. EXPECT is used instead of ASSERT because
    // gtest's ASSERT macros only work in functions that return void.
    std::unique_ptr<Database> SavedAndSignedIn(Database* db)
    {
        EXPECT_TRUE(db->Save(true, false));
        std::unique_ptr<Database> loaded = LoadFile(path);
        EXPECT_NE(nullptr, loaded);
        if (loaded != nullptr) {
            EXPECT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
        }
        return loaded;
    }
};

TEST_F(DatabaseSave, RoundTripKeepsRecordsOfEveryKindAndTheFileIsPrivate)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    ASSERT_NE(nullptr, db);
    Account account;
    account.provider = wxT("example.org");
    // The password mixes semicolons, a character outside ASCII and one outside the Basic
    // Multilingual Plane, so the round trip must keep all of them.
    account.password = wxT("p\u00e4ss;3;w\U0001F600rd");
    Financial financial;
    financial.iban = wxT("DE00 1234");
    Contact contact;
    contact.lastName = wxT("\u00d8ster");
    Product product;
    product.productCode = wxT("ABC-123");
    ASSERT_EQ(0, db->AddAccount(&account));
    ASSERT_EQ(0, db->AddFinancial(&financial));
    ASSERT_EQ(0, db->AddContact(&contact));
    ASSERT_EQ(0, db->AddProduct(&product));
    ASSERT_TRUE(db->Save(true, true));

    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // Only the owner may read or write the saved file.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // One user gives two slots, and each of the four tables holds a 4-byte count and one record.
    EXPECT_EQ(static_cast<off_t>(Database::HeaderLength + 2 * Slot + 4 * (4 + Record)), st.st_size);

    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_NE(nullptr, loaded);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
    Account a;
    Financial f;
    Contact c;
    Product p;
    loaded->LoadAccount(0, &a);
    loaded->LoadFinancial(0, &f);
    loaded->LoadContact(0, &c);
    loaded->LoadProduct(0, &p);
    EXPECT_EQ(account.GetCombinedString(), a.GetCombinedString());
    EXPECT_EQ(financial.GetCombinedString(), f.GetCombinedString());
    EXPECT_EQ(contact.GetCombinedString(), c.GetCombinedString());
    EXPECT_EQ(product.GetCombinedString(), p.GetCombinedString());
    // Start dates are compared by day only.
    EXPECT_EQ(db->GetStartDate().Format(wxT("%Y-%m-%d")), loaded->GetStartDate().Format(wxT("%Y-%m-%d")));
    EXPECT_EQ(db->GetDatabaseKey(), loaded->GetDatabaseKey());
}

// Save(true, true) sets the last and previous stamps to the same new time. Save(true, false) moves
// the last stamp into previous and then stamps again. Save(false, false) leaves both pairs as they
// were.
TEST_F(DatabaseSave, TimeStampPairsFollowTheFlags)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    EXPECT_FALSE(db->GetLastUpdate().IsValid());
    ASSERT_TRUE(db->Save(true, true));
    EXPECT_TRUE(db->GetLastUpdate().IsValid());
    EXPECT_EQ(db->GetLastUpdate(), db->GetPreviousUpdate());
    // Each signature is 32 characters long.
    EXPECT_EQ(32u, db->GetLastUpdateSignature().length());
    EXPECT_EQ(db->GetLastUpdateSignature(), db->GetPreviousUpdateSignature());
    // Stamps carry whole seconds only, so they read back equal after a reload.
    EXPECT_EQ(0, db->GetLastUpdate().GetMillisecond());

    const wxString first = db->GetLastUpdateSignature();
    ASSERT_TRUE(db->Save(true, false));
    EXPECT_NE(first, db->GetLastUpdateSignature());
    EXPECT_EQ(first, db->GetPreviousUpdateSignature());

    // Save(false, false) keeps both pairs, yet rewrites the configuration block (fresh IvBlock).
    const Bytes before = ReadFile(path);
    const wxString last = db->GetLastUpdateSignature();
    ASSERT_TRUE(db->Save(false, false));
    const Bytes after = ReadFile(path);
    EXPECT_EQ(last, db->GetLastUpdateSignature());
    EXPECT_EQ(first, db->GetPreviousUpdateSignature());
    ASSERT_EQ(before.size(), after.size());
    EXPECT_FALSE(std::equal(before.begin() + 1604, before.begin() + 5764, after.begin() + 1604));

    // Signing in reads the pairs back from the configuration.
    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
    EXPECT_EQ(db->GetLastUpdate(), loaded->GetLastUpdate());
    EXPECT_EQ(db->GetPreviousUpdate(), loaded->GetPreviousUpdate());
    EXPECT_EQ(last, loaded->GetLastUpdateSignature());
    EXPECT_EQ(first, loaded->GetPreviousUpdateSignature());
}

// Reading an empty time text falls back to the start date for both the last and the previous
// stamp.
TEST_F(DatabaseSave, UnreadableTimeStampsFallBackToTheCreationDate)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    // A new database has never been stamped: its configuration holds empty time texts.
    ASSERT_TRUE(db->Save(false, false));
    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
    EXPECT_EQ(db->GetStartDate().Format(wxT("%Y-%m-%d")), loaded->GetStartDate().Format(wxT("%Y-%m-%d")));
    EXPECT_EQ(loaded->GetStartDate(), loaded->GetLastUpdate());
    EXPECT_EQ(loaded->GetStartDate(), loaded->GetPreviousUpdate());
}

// Versions are compared as a whole triple: 1.2.9 is raised to 1.3.6 even though its build number
// is higher, while 1.3.7, 1.4.0 and 2.0.0 are kept as found.
TEST_F(DatabaseSave, VersionIsRaisedToTheCurrentOneButNeverLowered)
{
    // The file is changed behind the program's back below, so the copy that wrote it is closed.
    ASSERT_TRUE(NewDatabase(path)->Save(true, true));
    const struct {
        unsigned char version[3];
        unsigned char saved[3];
    } cases[] = {{{1, 2, 9}, {1, 3, 6}}, {{1, 3, 5}, {1, 3, 6}}, {{1, 3, 6}, {1, 3, 6}},
                 {{1, 4, 0}, {1, 4, 0}}, {{2, 0, 0}, {2, 0, 0}}, {{1, 3, 7}, {1, 3, 7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version[0]) << "." << int(c.version[1]) << "." << int(c.version[2]));
        Bytes image = ReadFile(path);
        std::copy(c.version, c.version + 3, image.begin());
        WriteFile(path, image);
        // The temporary unique_ptr from LoadFile lives until the end of this statement, so the
        // database it saves is destroyed only after SavedAndSignedIn returns.
        std::unique_ptr<Database> loaded = SavedAndSignedIn(LoadFile(path).get());
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(c.saved[0], loaded->GetMajorVersion());
        EXPECT_EQ(c.saved[1], loaded->GetMinorVersion());
        EXPECT_EQ(c.saved[2], loaded->GetBuildVersion());
    }
}

TEST_F(DatabaseSave, LegacyFileIsRewrittenWithCountedTables)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    Account first, second;
    first.provider = wxT("one");
    second.provider = wxT("two");
    db->AddAccount(&first);
    db->AddAccount(&second);
    ASSERT_TRUE(db->Save(true, true));
    db.reset();

    // The same database as a 1.0 file: version 1.0, the account slots without any count.
    const Bytes current = ReadFile(path);
    // The offset where the tables begin for one user: the header plus one credential slot and one
    // key slot.
    const size_t tables = Database::HeaderLength + 2 * Slot;
    Bytes legacy(current.begin(), current.begin() + tables);
    legacy[0] = 1;
    legacy[1] = 0;
    legacy[2] = 2;
    // The copy skips the 4-byte account count and keeps the two account records. The other tables
    // are dropped because a 1.0 image holds accounts only.
    legacy.insert(legacy.end(), current.begin() + tables + 4, current.begin() + tables + 4 + 2 * Record);
    WriteFile(path, legacy);

    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_NE(nullptr, loaded);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
    ASSERT_EQ(2, loaded->GetNumberOfAccounts());
    Account read;
    loaded->LoadAccount(1, &read);
    EXPECT_EQ(wxT("two"), read.provider);
    ASSERT_TRUE(loaded->Save(true, false));
    const Bytes rewritten = ReadFile(path);
    EXPECT_EQ(current.size(), rewritten.size());
    EXPECT_EQ(3, rewritten[1]);
    // After the save, the bytes from the table offset onward match the current-format file
    // exactly: the account count and the three empty tables are written again, and the records are
    // unchanged.
    EXPECT_EQ(Bytes(current.begin() + tables, current.end()), Bytes(rewritten.begin() + tables, rewritten.end()));
}

// The 9 trailing bytes are ignored when loading, so the save writes the file back at its former
// length.
TEST_F(DatabaseSave, BytesAfterTheProductsTableVanishAtTheNextSave)
{
    ASSERT_TRUE(NewDatabase(path)->Save(true, true));
    Bytes image = ReadFile(path);
    const size_t length = image.size();
    Add(image, 9, 0xEE);
    WriteFile(path, image);
    std::unique_ptr<Database> loaded = SavedAndSignedIn(LoadFile(path).get());
    EXPECT_EQ(length, ReadFile(path).size());
}

// A default-constructed Database has no blocks, so Save refuses it and no file, not even a
// temporary one, appears in the folder.
TEST_F(DatabaseSave, DatabaseWithoutBlocksIsNeverWritten)
{
    Database empty;
    empty.SetDatabasePath(wxString::FromUTF8(path.c_str()));
    EXPECT_FALSE(empty.Save(true, false));
    EXPECT_TRUE(folder.Names().empty());
}

// Both failed saves leave the folder holding only the plain file, with no partial or temporary
// file beside it.
TEST_F(DatabaseSave, FailsWhenTheFolderIsMissingOrIsAFile)
{
    std::unique_ptr<Database> db = NewDatabase(folder.File("missing/brimlock.edb"));
    EXPECT_FALSE(db->Save(true, true));
    WriteFile(folder.File("plain"), Bytes(3, 1));
    db->SetDatabasePath(wxString::FromUTF8(folder.File("plain/brimlock.edb").c_str()));
    EXPECT_FALSE(db->Save(true, true));
    EXPECT_EQ(std::vector<std::string>{"plain"}, folder.Names());
}

// The copy shares the signed-in user and an equal key. Changes to the copy, an add that returns
// index 1 and a removal of index 0, leave the original's single account untouched.
TEST_F(DatabaseSave, CloneIsDeepAndKeepsTheSession)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    Account account;
    account.provider = wxT("kept");
    db->AddAccount(&account);
    std::unique_ptr<Database> copy(db->Clone());
    ASSERT_TRUE(copy->IsSignedIn());
    EXPECT_EQ(db->GetUserSignedIn(), copy->GetUserSignedIn());
    EXPECT_TRUE(ByteArray::Equals(db->GetEncryptionKey(), copy->GetEncryptionKey()));
    account.provider = wxT("added to the copy");
    EXPECT_EQ(1, copy->AddAccount(&account));
    copy->RemoveAccount(0);
    EXPECT_EQ(1, db->GetNumberOfAccounts());
    Account read;
    db->LoadAccount(0, &read);
    EXPECT_EQ(wxT("kept"), read.provider);
    copy->LoadAccount(0, &read);
    EXPECT_EQ(wxT("added to the copy"), read.provider);

    db->SignOut();
    std::unique_ptr<Database> signedOut(db->Clone());
    EXPECT_FALSE(signedOut->IsSignedIn());
    // A copy made after signing out is signed out too and holds no key.
    EXPECT_EQ(nullptr, signedOut->GetEncryptionKey());
}

// GetConfiguration returns a new object that the caller owns, which is why it is held in a
// unique_ptr and replaced with reset. An update refused for length keeps the previous
// configuration whole.
TEST(DatabaseConfiguration, NewDatabaseNamesTheDefaultCloudServiceAndRefusesTextTooLong)
{
    std::unique_ptr<Database> db = NewDatabase();
    std::unique_ptr<Configuration> configuration(db->GetConfiguration());
    ASSERT_NE(nullptr, configuration);
    EXPECT_EQ(Global::CloudServiceName_Default, configuration->cloudServiceName);
    EXPECT_TRUE(configuration->cloudUserId.empty());

    EXPECT_TRUE(db->UpdateConfiguration(Global::CloudServiceName_Dropbox, wxT("me"), wxT("pw")));
    configuration.reset(db->GetConfiguration());
    EXPECT_EQ(Global::CloudServiceName_Dropbox, configuration->cloudServiceName);
    EXPECT_EQ(wxT("pw"), configuration->cloudPassword);

    EXPECT_FALSE(db->UpdateConfiguration(Global::CloudServiceName_Apple, wxT("me"), wxString(4096, 'x')));
    configuration.reset(db->GetConfiguration());
    EXPECT_EQ(wxT("pw"), configuration->cloudPassword);
    // A configuration longer than the front that is decrypted first reads back whole.
    const wxString longPassword(1000, 'p');
    EXPECT_TRUE(db->UpdateConfiguration(Global::CloudServiceName_Apple, wxT("me"), longPassword));
    configuration.reset(db->GetConfiguration());
    EXPECT_EQ(longPassword, configuration->cloudPassword);

    db->SignOut();
    // Once signed out, there is no configuration to read and updates are refused.
    EXPECT_EQ(nullptr, db->GetConfiguration());
    EXPECT_FALSE(db->UpdateConfiguration(wxT("a"), wxT("b"), wxT("c")));
}

}  // namespace
