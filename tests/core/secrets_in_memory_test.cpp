// No decrypted secret stays readable in freed memory: after a whole session (create, save, load,
// sign in, list on several threads, load one record, change and save a copy, read the configuration
// and the users, generate a password and a security token, sign out, delete everything) the
// process's heap holds no copy of a record's password, the sign-in password, the configuration's
// cloud password, a generated password, a certificate or a token.
#include <gtest/gtest.h>

#include "core/passwords/common.h"
#include "tests/core/store/database_fixture.h"
#include "tests/support/heap_scan.h"

namespace {

struct Secrets {
    HeapScan::Secret record, signIn, cloud;
    HeapScan::Secret certificateFront{HeapScan::Secret::HexDigits}, certificateBack{HeapScan::Secret::HexDigits};
    HeapScan::Secret generated, token;  // what the program makes, filled in by the session
};

// The generated password and a security token for it, as the automatic sign-in makes them.
void GenerateCredentials(Database* db, Secrets& secrets)
{
    Global::DatabaseInstance = db;
    wxString password = Common::GeneratePassword(wxT("site.example"), wxT("someone"), wxT("v1"), true, 24);
    secrets.generated = HeapScan::Secret::Of(password);
    wxString certificate = secrets.certificateFront.Text();
    certificate << wxT('-') << secrets.certificateBack.Text();
    wxString token = Common::GenerateSecurityToken(password, certificate, wxString(), wxT("1"));
    secrets.token = HeapScan::Secret::Of(token);
    Global::DatabaseInstance = nullptr;
    for (wxString* text : {&password, &certificate, &token})
        CryptoHelper::ShredString(*text);
}

void Session(Secrets& secrets)
{
    const HeapScan::Secret& recordSecret = secrets.record;
    const HeapScan::Secret& signInSecret = secrets.signIn;
    const HeapScan::Secret& cloudSecret = secrets.cloud;
    TempFolder folder;
    const std::string path = folder.File("secrets.edb");
    wxString signIn = signInSecret.Text();
    {
        std::unique_ptr<ByteArray> key = FixedKeyArray();
        std::unique_ptr<Database> db(
            Database::CreateDatabase(wxString::FromUTF8(path.c_str()), key.get(), wxT("alice"), signIn));
        ASSERT_NE(nullptr, db);
        for (int i = 0; i < 6; ++i) {
            Account account;
            account.provider = wxString::Format(wxT("site%d.example"), i);
            account.password = recordSecret.Text();
            account.accountInfo = wxT("notes beside ") + recordSecret.Text();
            ASSERT_GE(db->AddAccount(&account), 0);
        }
        wxString cloud = cloudSecret.Text();
        ASSERT_TRUE(db->UpdateConfiguration(wxT("None"), wxT("someone"), cloud));
        CryptoHelper::ShredString(cloud);
        ASSERT_TRUE(db->Save(true, true));
    }

    std::unique_ptr<Database> db = LoadFile(path);
    ASSERT_NE(nullptr, db);
    ASSERT_TRUE(db->SignIn(wxT("alice"), signIn));
    DeleteRecords(db->GetAccountList());
    {
        // Listing all tables in one pass: once taking the accounts, once leaving them to the pass.
        Database::ListingPass pass(db.get());
        DeleteRecords(db->GetAccountList());
    }
    {
        Database::ListingPass pass(db.get());
        DeleteRecords(db->GetProductList());
    }
    {
        Account shown;
        db->LoadAccount(3, &shown);
        EXPECT_EQ(32u, shown.password.length());
        std::unique_ptr<Database> copy(db->Clone());
        shown.provider = wxT("changed");
        ASSERT_EQ(3, copy->UpdateAccount(&shown, 3));
        ASSERT_TRUE(copy->Save(true, false));
        db = std::move(copy);
    }
    delete db->GetConfiguration();
    DeleteRecords(db->GetUserAccountList());
    GenerateCredentials(db.get(), secrets);
    db->SignOut();
    db.reset();
    CryptoHelper::ShredString(signIn);
}

TEST(SecretsInMemory, NoDecryptedSecretStaysInTheHeapAfterSignOut)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    Database::SetWorkerThreads(4);  // every worker thread decrypts into its own arena
    Secrets secrets;
    Session(secrets);
    Database::SetWorkerThreads(0);

    const struct {
        const char* name;
        const HeapScan::Secret& secret;
    } checks[] = {{"a record's password", secrets.record},
                  {"the sign-in password", secrets.signIn},
                  {"the cloud password", secrets.cloud},
                  {"a generated password", secrets.generated},
                  {"a certificate (before its dash)", secrets.certificateFront},
                  {"a certificate (after its dash)", secrets.certificateBack},
                  {"a security token", secrets.token}};
    for (const auto& check : checks)
        EXPECT_EQ("", HeapScan::Describe(HeapScan::Find(check.secret))) << check.name;
}

// A text cut shorter in place (Truncate, Trim, erase) keeps the cut characters beyond its end: shredding
// it wipes them too, before its storage is handed back.
TEST(SecretsInMemory, ShreddingACutTextWipesWhatWasCutOff)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    const HeapScan::Secret secret;
    wxString text = secret.Text();
    text.Truncate(4);
    CryptoHelper::ShredString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ("", HeapScan::Describe(HeapScan::Find(secret)));
}

// The scan itself finds what is left: a copy freed without a wipe.
TEST(SecretsInMemory, TheScanFindsACopyFreedWithoutAWipe)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    const HeapScan::Secret secret;
    {
        wxString unwiped = secret.Text() + wxString(wxT(" and something after it, to leave the block's end"));
        EXPECT_FALSE(HeapScan::Find(secret).empty());
    }
    EXPECT_FALSE(HeapScan::Find(secret).empty());
}

}  // namespace
