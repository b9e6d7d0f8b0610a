// Keys, sign-in, users and database creation.
#include <gtest/gtest.h>

#include "core/crypto/crypto.h"
#include "database_fixture.h"

namespace {

// Copies (userId, computerId) from every credential slot in list order, so entry i describes slot
// i. A null list, which a signed-out database returns, gives an empty vector. The list is freed
// once it has been copied.
std::vector<std::pair<wxString, wxString>> Users(Database* db)
{
    std::vector<std::pair<wxString, wxString>> users;
    CredentialList* list = db->GetUserAccountList();
    if (list == nullptr)
        return users;
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        users.emplace_back(node->GetData()->userId, node->GetData()->computerId);
    DeleteRecords(list);
    return users;
}

// A saved and reloaded copy, signed out: what the sign-in dialog sees.
std::unique_ptr<Database> Reloaded(Database* db, const TempFolder& folder)
{
    // Every call saves to the same users.edb, so each call replaces what an earlier call wrote.
    // The reload then reads exactly what this database just saved, and it comes back signed out.
    db->SetDatabasePath(wxString::FromUTF8(folder.File("users.edb").c_str()));
    EXPECT_TRUE(db->Save(true, false));
    return LoadFile(folder.File("users.edb"));
}

TEST(DatabaseCreate, NewDatabaseIsSignedInAsItsFirstUserOnAnyComputer)
{
    std::unique_ptr<Database> db = NewDatabase();
    ASSERT_NE(nullptr, db);
    EXPECT_TRUE(db->IsSignedIn());
    // A new database is signed in at slot 0, its one credential. The stored computer id is empty,
    // so that user is bound to no computer.
    EXPECT_EQ(0, db->GetUserSignedIn());
    EXPECT_EQ(1, db->GetNumberOfCredentials());
    EXPECT_EQ(0, db->GetNumberOfRecords());
    EXPECT_EQ(1, db->GetMajorVersion());
    EXPECT_EQ(3, db->GetMinorVersion());
    EXPECT_EQ(6, db->GetBuildVersion());
    EXPECT_EQ(Database::KeyLength, db->GetEncryptionKey()->length);
    // The database key is the fixture's fixed key written as hex, so the key passed at creation is
    // the one stored.
    EXPECT_EQ(ByteArray::ConvertByteArrayToHexString(FixedKeyArray().get()), db->GetDatabaseKey());
    EXPECT_EQ((std::vector<std::pair<wxString, wxString>>{{wxT("alice"), wxString()}}), Users(db.get()));

    // CreateDatabase returns null both for this 64-byte key and for a null key.
    std::unique_ptr<ByteArray> shortKey(new ByteArray(64, 1));
    EXPECT_EQ(nullptr, Database::CreateDatabase(wxT("x"), shortKey.get(), wxT("a"), wxT("b")));
    EXPECT_EQ(nullptr, Database::CreateDatabase(wxT("x"), nullptr, wxT("a"), wxT("b")));
}

TEST(DatabaseSignIn, RightAndWrongCredentials)
{
    TempFolder folder;
    // The NewDatabase temporary is destroyed once Reloaded returns. Only the loaded copy, signed
    // out, remains.
    std::unique_ptr<Database> db = Reloaded(NewDatabase().get(), folder);
    ASSERT_NE(nullptr, db);
    const struct {
        const wxChar* user;
        const wxChar* password;
        bool opens;
    } cases[] = {{wxT("alice"), wxT("secret"), true},   {wxT("alice"), wxT("Secret"), false},
                 {wxT("Alice"), wxT("secret"), false},  {wxT("alic"), wxT("esecret"), false},
                 {wxT(""), wxT(""), false},             {wxT("alice"), wxT("secret "), false}};
    // Names and passwords are compared exactly: case matters and a trailing space is not trimmed.
    // "alic"/"esecret" has the same concatenation as "alice"/"secret" and still fails, so the two
    // fields are not checked as one string.
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString(c.user) + wxT("/") + c.password);
        // A failed attempt leaves the database signed out even when it was signed in before.
        ASSERT_TRUE(db->SignIn(wxT("alice"), wxT("secret")));
        EXPECT_EQ(c.opens, db->SignIn(c.user, c.password));
        EXPECT_EQ(c.opens, db->IsSignedIn());
        // GetUserSignedIn is the slot index when signed in and -1 when not. The encryption key is
        // present only while signed in.
        EXPECT_EQ(c.opens ? 0 : -1, db->GetUserSignedIn());
        EXPECT_EQ(c.opens, db->GetEncryptionKey() != nullptr);
    }
    db->SignOut();
    EXPECT_FALSE(db->IsSignedIn());
    EXPECT_EQ(nullptr, db->GetEncryptionKey());
    EXPECT_EQ(nullptr, db->GetUserAccountList());
}

TEST(DatabaseSignIn, ComputerBindingAndLowestSlotWins)
{
    TempFolder folder;
    std::unique_ptr<Database> db = NewDatabase();
    const wxString here = Global::GetComputerId();
    // The slots become 0 alice (unbound), 1 bob (this computer), 2 carol (another computer), 3
    // dave (unbound), 4 dave (this computer) and 5 bob (unbound). Every add returns 0.
    EXPECT_EQ(0, db->AddUserAccount(wxT("bob"), wxT("pw"), here));
    EXPECT_EQ(0, db->AddUserAccount(wxT("carol"), wxT("pw"), wxT("elsewhere;0123456789ABCDEF01234567")));
    EXPECT_EQ(0, db->AddUserAccount(wxT("dave"), wxT("pw"), wxString()));
    EXPECT_EQ(0, db->AddUserAccount(wxT("dave"), wxT("pw"), here));
    EXPECT_EQ(0, db->AddUserAccount(wxT("bob"), wxT("pw"), wxString()));
    std::unique_ptr<Database> loaded = Reloaded(db.get(), folder);
    const struct {
        const wxChar* user;
        int slot;
    } cases[] = {{wxT("alice"), 0}, {wxT("bob"), 1}, {wxT("carol"), -1}, {wxT("dave"), 3}};
    // Each case runs with one worker thread and again with zero, and the results must not change.
    for (int threads : {1, 0}) {
        Database::SetWorkerThreads(threads);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.user);
            const wxString password = c.slot == 0 ? wxT("secret") : wxT("pw");
            EXPECT_EQ(c.slot >= 0, loaded->SignIn(c.user, password));
            EXPECT_EQ(c.slot, loaded->GetUserSignedIn());
        }
    }
    // Zero worker threads is restored before further checks and later tests.
    Database::SetWorkerThreads(0);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
    // The list keeps insertion order, repeated names and each computer id exactly as given.
    EXPECT_EQ((std::vector<std::pair<wxString, wxString>>{{wxT("alice"), wxString()},
                                                          {wxT("bob"), here},
                                                          {wxT("carol"), wxT("elsewhere;0123456789ABCDEF01234567")},
                                                          {wxT("dave"), wxString()},
                                                          {wxT("dave"), here},
                                                          {wxT("bob"), wxString()}}),
              Users(loaded.get()));
}

TEST(DatabaseSignIn, UpdateUserAccountChangesTheSignedInUsersSlotOnly)
{
    TempFolder folder;
    std::unique_ptr<Database> db = NewDatabase();
    db->AddUserAccount(wxT("bob"), wxT("old"), wxString());
    std::unique_ptr<Database> loaded = Reloaded(db.get(), folder);
    db.reset();  // only one open copy of a database saves it
    ASSERT_TRUE(loaded->SignIn(wxT("bob"), wxT("old")));
    // The update rewrites only bob's slot 1, giving it a new name and password. The count stays at
    // 2 and the session stays on slot 1.
    EXPECT_EQ(0, loaded->UpdateUserAccount(wxT("robert"), wxT("new"), wxString()));
    EXPECT_EQ(2, loaded->GetNumberOfCredentials());
    EXPECT_EQ(1, loaded->GetUserSignedIn());
    std::unique_ptr<Database> again = Reloaded(loaded.get(), folder);
    // After the reload, neither the old name nor the old password opens the slot.
    EXPECT_FALSE(again->SignIn(wxT("bob"), wxT("old")));
    EXPECT_FALSE(again->SignIn(wxT("robert"), wxT("old")));
    ASSERT_TRUE(again->SignIn(wxT("robert"), wxT("new")));
    EXPECT_EQ(1, again->GetUserSignedIn());
    ASSERT_TRUE(again->SignIn(wxT("alice"), wxT("secret")));
    // Signing in as alice is needed here, because Users returns nothing while signed out.
    EXPECT_EQ(wxT("robert"), Users(again.get())[1].first);

    again->SignOut();
    // While signed out, both updating and adding a user return DatabaseChange_NotSignedIn.
    EXPECT_EQ(DatabaseChange_NotSignedIn, again->UpdateUserAccount(wxT("x"), wxT("y"), wxString()));
    EXPECT_EQ(DatabaseChange_NotSignedIn, again->AddUserAccount(wxT("x"), wxT("y"), wxString()));
}

TEST(DatabaseUsers, RemovingUsersMovesTheSessionWithItsSlotButNeverOntoAnotherUser)
{
    std::unique_ptr<Database> db = NewDatabase();
    for (const wxChar* user : {wxT("u1"), wxT("u2"), wxT("u3")})
        db->AddUserAccount(user, wxT("pw"), wxString());
    // Users u1 to u3 take slots 1 to 3, so u3 signs in at slot 3.
    ASSERT_TRUE(db->SignIn(wxT("u3"), wxT("pw")));
    ASSERT_EQ(3, db->GetUserSignedIn());

    // Slot 0 and slot 4 are both refused. With four credentials the slots are 0 to 3, so 4 is out
    // of range.
    EXPECT_EQ(DatabaseChange_Refused, db->RemoveUserAccount(0));
    EXPECT_EQ(DatabaseChange_Refused, db->RemoveUserAccount(4));
    // The signed-in user's own slot cannot be removed, whether by RemoveUserAccount or
    // RemoveCredential. The count stays at 4.
    EXPECT_EQ(DatabaseChange_SignedInUser, db->RemoveUserAccount(3));
    EXPECT_EQ(DatabaseChange_SignedInUser, db->RemoveCredential(3));
    EXPECT_EQ(4, db->GetNumberOfCredentials());

    // Removing u2 at slot 2 moves u3 down from slot 3 to slot 2, and the session index follows it.
    // Removing u1 next moves u3 to slot 1.
    EXPECT_EQ(0, db->RemoveUserAccount(2));
    EXPECT_EQ(3, db->GetNumberOfCredentials());
    EXPECT_EQ(2, db->GetUserSignedIn());
    EXPECT_EQ(0, db->RemoveUserAccount(1));
    EXPECT_EQ(1, db->GetUserSignedIn());
    db->SignOut();
    ASSERT_TRUE(db->SignIn(wxT("alice"), wxT("secret")));
    EXPECT_EQ((std::vector<std::pair<wxString, wxString>>{{wxT("alice"), wxString()}, {wxT("u3"), wxString()}}),
              Users(db.get()));
    // The session stays the user's own: u3 still opens its slot.
    ASSERT_TRUE(db->SignIn(wxT("u3"), wxT("pw")));
    EXPECT_EQ(1, db->GetUserSignedIn());
    db->SignOut();
    // Once signed out, removing a user returns NotSignedIn.
    EXPECT_EQ(DatabaseChange_NotSignedIn, db->RemoveUserAccount(1));
}

TEST(DatabaseUsers, RawSlotOperationsCheckTheirBounds)
{
    std::unique_ptr<Database> db = NewDatabase();
    db->AddUserAccount(wxT("bob"), wxT("pw"), wxString());
    // Slot 1 is bob. Only slots 0 and 1 exist, so index 2 and index -1 both return null.
    std::unique_ptr<ByteArray> credential(db->GetEncryptedCredential(1));
    std::unique_ptr<ByteArray> key(db->GetEncryptedEncryptionKey(1));
    ASSERT_NE(nullptr, credential);
    EXPECT_EQ(Database::EncryptedKeyLength, credential->length);
    EXPECT_EQ(nullptr, db->GetEncryptedCredential(2));
    EXPECT_EQ(nullptr, db->GetEncryptedEncryptionKey(-1));
    EXPECT_EQ(DatabaseChange_Refused, db->UpdateCredential(credential.get(), key.get(), 2));
    // A null credential is refused even when the key is given.
    EXPECT_EQ(DatabaseChange_Refused, db->AddCredential(nullptr, key.get()));
    EXPECT_EQ(DatabaseChange_Refused, db->RemoveCredential(2));

    // A copied slot pair is a working user: the merge moves users between copies this way.
    EXPECT_EQ(0, db->AddCredential(credential.get(), key.get()));
    // The copied pair makes slot 2, a second bob.
    EXPECT_EQ(3, db->GetNumberOfCredentials());
    // Slot 0 (alice) is overwritten with bob's pair. Since the lowest slot wins, bob now signs in
    // at 0.
    EXPECT_EQ(0, db->UpdateCredential(credential.get(), key.get(), 0));
    ASSERT_TRUE(db->SignIn(wxT("bob"), wxT("pw")));
    EXPECT_EQ(0, db->GetUserSignedIn());
    // The encrypted credential decrypts back to bob's user id.
    std::unique_ptr<Credential> decrypted(db->DecryptCredential(credential.get()));
    EXPECT_EQ(wxT("bob"), decrypted->userId);
    EXPECT_EQ(19u, decrypted->time.length());
}

TEST(DatabaseUsers, UserCountNeverWrapsAndLongIdsAreRefused)
{
    TempFolder folder;
    std::unique_ptr<Database> db = NewDatabase();
    // A user id of 600 characters is refused as DatabaseChange_TooLong.
    EXPECT_EQ(DatabaseChange_TooLong, db->AddUserAccount(wxString(600, 'u'), wxT("pw"), wxString()));
    // The loop adds MaximumNumberOfCredentials - 1 users on top of alice, which gives a count of
    // 255.
    for (int i = 1; i < Database::MaximumNumberOfCredentials; ++i)
        ASSERT_EQ(0, db->AddUserAccount(wxString::Format(wxT("user%d"), i), wxT("pw"), wxString())) << i;
    EXPECT_EQ(255, db->GetNumberOfCredentials());
    // When full, both the user-level add and the raw slot add return DatabaseChange_Full, and the
    // count stays at 255.
    EXPECT_EQ(DatabaseChange_Full, db->AddUserAccount(wxT("one too many"), wxT("pw"), wxString()));
    std::unique_ptr<ByteArray> credential(db->GetEncryptedCredential(1));
    std::unique_ptr<ByteArray> key(db->GetEncryptedEncryptionKey(1));
    EXPECT_EQ(DatabaseChange_Full, db->AddCredential(credential.get(), key.get()));
    EXPECT_EQ(255, db->GetNumberOfCredentials());

    std::unique_ptr<Database> loaded = Reloaded(db.get(), folder);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(255, loaded->GetNumberOfCredentials());
    // Slot i holds user i, so user254 signs in at slot 254, the last one.
    ASSERT_TRUE(loaded->SignIn(wxT("user254"), wxT("pw")));
    EXPECT_EQ(254, loaded->GetUserSignedIn());
    EXPECT_EQ(255u, Users(loaded.get()).size());
}

TEST(DatabaseKeys, RecordKeyDependsOnTheCreationDate)
{
    std::unique_ptr<Database> db = NewDatabase();
    // The record key is KeyLength bytes long.
    std::unique_ptr<ByteArray> recordKey(db->GenerateAccountEncryptionKey());
    ASSERT_NE(nullptr, recordKey);
    EXPECT_EQ(Database::KeyLength, recordKey->length);
    std::unique_ptr<Database> copy(db->Clone());
    std::unique_ptr<ByteArray> same(copy->GenerateAccountEncryptionKey());
    // A clone produces the same key bytes, so the key is derived from data the clone shares rather
    // than drawn at random on each call.
    EXPECT_TRUE(ByteArray::Equals(recordKey.get(), same.get()));
    db->SignOut();
    // No record key can be made while signed out.
    EXPECT_EQ(nullptr, db->GenerateAccountEncryptionKey());
}

// One flipped bit in the start-date block: the user still signs in (the key slots are whole), but the
// record key cannot be made, so the database is damaged: nothing is added, changed or saved under a key
// made from another date. The same file with the block intact is not.
TEST(DatabaseKeys, AStartDateBlockThatDoesNotDecryptLeavesTheDatabaseDamagedAndReadOnly)
{
    TempFolder folder;
    const std::string path = folder.File("damaged.edb");
    {
        std::unique_ptr<Database> db = NewDatabase(path);
        Account account;
        account.provider = wxT("kept");
        ASSERT_EQ(0, db->AddAccount(&account));
        ASSERT_TRUE(db->Save(true, true));
    }
    const Bytes intact = ReadFile(path);
    Bytes flipped = intact;
    // The block's offset is 4 bytes plus two KeyLength keys. XOR with 0x01 flips one bit a fixed
    // distance into that block, and the test relies on that bit landing inside it.
    const size_t startDateBlock = 4 + 2 * Database::KeyLength;
    flipped[startDateBlock + 64 + 3] ^= 0x01;
    WriteFile(path, flipped);

    std::unique_ptr<Database> db = LoadFile(path);
    ASSERT_NE(nullptr, db);
    ASSERT_TRUE(db->SignIn(wxT("alice"), wxT("secret")));
    EXPECT_TRUE(db->IsDamaged());
    Account typed;
    typed.provider = wxT("typed again");
    // Adding and updating both return a negative value, and the stored account count stays at 1.
    EXPECT_LT(db->AddAccount(&typed), 0);
    EXPECT_LT(db->UpdateAccount(&typed, 0), 0);
    EXPECT_EQ(1, db->GetNumberOfAccounts());
    std::unique_ptr<Database> copy(db->Clone());
    // A clone inherits the damaged state. Both saves fail with DatabaseSave_Damaged, and the file
    // keeps the flipped bytes.
    for (Database* each : {db.get(), copy.get()}) {
        EXPECT_FALSE(each->Save(true, false));
        EXPECT_EQ(DatabaseSave_Damaged, each->GetLastSaveResult());
    }
    EXPECT_EQ(flipped, ReadFile(path));
    // SaveResultText gives the user a non-empty message for the damaged state.
    EXPECT_NE(wxString(), Database::SaveResultText(DatabaseSave_Damaged, wxT("folder")));

    // With the intact bytes written back, the same sign-in is no longer damaged and the record
    // reads as it was saved.
    WriteFile(path, intact);
    db = LoadFile(path);
    ASSERT_TRUE(db->SignIn(wxT("alice"), wxT("secret")));
    EXPECT_FALSE(db->IsDamaged());
    Account read;
    db->LoadAccount(0, &read);
    EXPECT_EQ(wxT("kept"), read.provider);
}

TEST(DatabaseKeys, SetEncryptionKeySignsACopyInWithoutAPassword)
{
    TempFolder folder;
    std::unique_ptr<Database> db = NewDatabase();
    Account account;
    account.provider = wxT("shared");
    db->AddAccount(&account);
    std::unique_ptr<Database> copy = Reloaded(db.get(), folder);
    ASSERT_FALSE(copy->IsSignedIn());
    // Handing the copy a clone of the signed-in key signs it in with no password check, and the
    // copy can read records.
    copy->SetEncryptionKey(db->GetEncryptionKey()->Clone());
    ASSERT_TRUE(copy->IsSignedIn());
    Account read;
    copy->LoadAccount(0, &read);
    EXPECT_EQ(wxT("shared"), read.provider);
    // A null key signs the copy out again.
    copy->SetEncryptionKey(nullptr);
    EXPECT_FALSE(copy->IsSignedIn());
}

TEST(DatabaseCascade, StaticOperationsMatchTheCipherChain)
{
    std::unique_ptr<ByteArray> key = FixedKeyArray(3);
    ByteArray plain(512, 0x42);
    // SimpleEncrypt is Blowfish, Twofish, AES, then triple DES, each over every slice of the key.
    ByteArray a, b, c, expected;
    CryptoFactory::Run<CryptoBlowFish>(CryptoFactory::OperationEncrypt, key.get(), nullptr, &plain, &a);
    CryptoFactory::Run<CryptoTwoFish>(CryptoFactory::OperationEncrypt, key.get(), nullptr, &a, &b);
    CryptoFactory::Run<CryptoAES>(CryptoFactory::OperationEncrypt, key.get(), nullptr, &b, &c);
    CryptoFactory::Run<CryptoDES>(CryptoFactory::OperationEncrypt, key.get(), nullptr, &c, &expected);
    ByteArray simple;
    Database::SimpleEncrypt(key.get(), &plain, &simple, false);
    EXPECT_TRUE(ByteArray::Equals(&expected, &simple));
    // When the fourth argument is false, the input buffer is left as it was.
    EXPECT_EQ(0x42, plain.data[0]);

    ByteArray* consumed = plain.Clone();
    ByteArray again;
    // When the fourth argument is true, the call is given a heap clone, and the output is
    // byte-for-byte the same.
    Database::SimpleEncrypt(key.get(), consumed, &again, true);
    EXPECT_TRUE(ByteArray::Equals(&expected, &again));

    ByteArray encrypted, decrypted;
    Database::EncryptData(key.get(), &plain, &encrypted);
    // The encrypted output is 64 bytes longer than the plain text. The first 64 bytes are the
    // IvBlock and the 512-byte body follows it.
    ASSERT_EQ(512 + 64, encrypted.length);
    Database::DecryptData(key.get(), &encrypted, &decrypted);
    EXPECT_TRUE(ByteArray::Equals(&plain, &decrypted));
    // The cipher text behind the IvBlock is the chain run twice: without and then with the IvBlock.
    ByteArray iv(64);
    std::copy_n(encrypted.data, 64, iv.data);
    ByteArray d, e, f, twice;
    CryptoFactory::Run<CryptoBlowFish>(CryptoFactory::OperationEncrypt, key.get(), &iv, &expected, &d);
    CryptoFactory::Run<CryptoTwoFish>(CryptoFactory::OperationEncrypt, key.get(), &iv, &d, &e);
    CryptoFactory::Run<CryptoAES>(CryptoFactory::OperationEncrypt, key.get(), &iv, &e, &f);
    CryptoFactory::Run<CryptoDES>(CryptoFactory::OperationEncrypt, key.get(), &iv, &f, &twice);
    // Only the bytes after the IvBlock are compared with the second chain's output.
    EXPECT_TRUE(std::equal(twice.data, twice.data + 512, encrypted.data + 64));

    ByteArray shortBlock(64, 9), untouched(3, 7);
    // An input of 64 bytes holds an IvBlock and no body. DecryptData leaves the 3-byte output
    // buffer at its length.
    Database::DecryptData(key.get(), &shortBlock, &untouched);
    EXPECT_EQ(3, untouched.length);
}

}  // namespace
