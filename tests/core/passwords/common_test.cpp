/*
 * Checks the password and security-token code against results rebuilt independently in the tests.
 * A byte-to-character table is checked first. A fixture installs a freshly created, signed-in
 * database as the global open database, because generation reads its key from there. Single,
 * account-driven and batched generation must then agree. Type 1 and type 2 tokens are decrypted
 * with their own certificate, and type 2 signatures are verified with the public key. A second
 * fixture saves a real file, flips bytes in it and reopens it, so that unreadable records never
 * yield a password.
 */
#include <gtest/gtest.h>

#include <cryptopp/nbtheory.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/local_zone.h"
#include "core/records/account.h"
#include "core/passwords/common.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/records/accountsettings.h"
#include "core/crypto/cryptorsa.h"

namespace {

// Builds a ByteArray of exactly the given values, each cut to one byte, so a test can name the
// input bytes directly.
std::unique_ptr<ByteArray> Bytes(std::initializer_list<int> values)
{
    auto b = std::make_unique<ByteArray>(static_cast<int>(values.size()));
    int i = 0;
    for (int v : values)
        b->data[i++] = static_cast<unsigned char>(v);
    return b;
}

TEST(PasswordAlphabet, BytesMapToCharactersModuloTheAlphabet)
{
    // These lengths are the moduli the cases below rely on: 62 for letters and digits, 139 once
    // punctuation is allowed.
    EXPECT_EQ(std::strlen(Global::PasswordAlphanumeric), 62u);
    EXPECT_EQ(std::strlen(Global::PasswordSpecCharacters), 139u);
    // Each byte is expected to pick the character at its value modulo the alphabet's length. In
    // the plain alphabet 62 wraps to "A" like 0, and 255 mod 62 = 7 gives "H". In the punctuation
    // alphabet 139 wraps to "A" and 255 mod 139 = 116 gives "d".
    const struct {
        int byte;
        bool punctuation;
        const char* character;
    } cases[] = {{0, false, "A"},  {61, false, "9"}, {62, false, "A"},  {255, false, "H"}, {62, true, "!"},
                 {86, true, "/"},  {87, true, "A"},  {138, true, "z"},  {139, true, "A"},  {255, true, "d"}};
    for (const auto& c : cases) {
        auto b = Bytes({c.byte});
        EXPECT_EQ(Global::ConvertByteArrayIntoValidPassword(b.get(), c.punctuation), c.character)
            << c.byte << (c.punctuation ? " with" : " without") << " punctuation";
    }
    // One character per byte in order. 0, 26 and 52 each start a new run of the plain alphabet,
    // giving "Aa0".
    auto three = Bytes({0, 26, 52});
    EXPECT_EQ(Global::ConvertByteArrayIntoValidPassword(three.get(), false), "Aa0");
    // A ByteArray with no bytes and a null pointer must both give an empty text rather than fail.
    ByteArray empty;
    EXPECT_EQ(Global::ConvertByteArrayIntoValidPassword(&empty, true), "");
    EXPECT_EQ(Global::ConvertByteArrayIntoValidPassword(nullptr, true), "");
}

// A signed-in database of its own, installed as the open database for the test.
class GeneratedPassword : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 512-byte key array gives the database its own key, so another database made the same
        // way yields other passwords. The path is never written in these tests.
        std::unique_ptr<ByteArray> keyArray(Global::GenerateRandomByteArray(512));
        database.reset(Database::CreateDatabase(wxT("/nonexistent/test.edb"), keyArray.get(), wxT("alice"),
                                                wxT("correct horse")));
        ASSERT_NE(database, nullptr);
        ASSERT_TRUE(database->IsSignedIn());
        // GeneratePassword and AccountPassword find the database through this global.
        Global::DatabaseInstance = database.get();
    }
    // Clearing the global here runs before the fixture is destroyed, so it never points at a
    // deleted database.
    void TearDown() override { Global::DatabaseInstance = nullptr; }

    // The password computed step by step from the interlaced text, independently of the generator:
    // SHA-512 twice, the padded 512-byte block, one from-scratch cascade under the master key.
    wxString Expected(const std::string& interlaced, bool punctuation)
    {
        // Layout of the 512-byte block: the first digest fills bytes 0 to 63, and the digest of
        // that digest fills 64 to 127. The remaining 384 bytes stay zero.
        unsigned char block[512] = {};
        CryptoPP::SHA512().CalculateDigest(block, reinterpret_cast<const unsigned char*>(interlaced.data()),
                                           interlaced.size());
        CryptoPP::SHA512().CalculateDigest(block + 64, block, 64);
        auto* in = new ByteArray(512);
        std::memcpy(in->data, block, 512);
        ByteArray out;
        // Encrypting under the database's key is what makes the result depend on the open
        // database.
        Database::SimpleEncrypt(database->GetEncryptionKey(), in, &out, true);
        return Global::ConvertByteArrayIntoValidPassword(&out, punctuation);
    }

    std::unique_ptr<Database> database;
};

TEST_F(GeneratedPassword, FollowsTheDerivationForTheWorkedInputs)
{
    // The expected texts show how the inputs are interleaved character by character: "ab" and "12"
    // give "a1b2", and adding "xy" gives "ax1yb2".
    EXPECT_EQ(Common::GeneratePassword("ab", "12", "", true, 0), Expected("a1b2", true));
    EXPECT_EQ(Common::GeneratePassword("ab", "12", "xy", true, 0), Expected("ax1yb2", true));
    EXPECT_EQ(Common::GeneratePassword("ab", "12", "xy", false, 0), Expected("ax1yb2", false));
    // A non-ASCII character enters as its UTF-8 bytes: "ü" becomes C3 BC between "m" and "e". The
    // rest of the longer input follows once "me" runs out.
    EXPECT_EQ(Common::GeneratePassword(wxT("b\u00fccher.de"), "me", "", false, 0),
              Expected("bm\xc3\xbc" "echer.de", false));
}

TEST_F(GeneratedPassword, IsStableForOneDatabaseAndChangesWithTheVariation)
{
    const wxString first = Common::GeneratePassword("example.com", "alice@example.com", "", true, 16);
    EXPECT_EQ(Common::GeneratePassword("example.com", "alice@example.com", "", true, 16), first);
    // Any change of the variation must change the password, even with the same provider and
    // sign-in id.
    EXPECT_NE(Common::GeneratePassword("example.com", "alice@example.com", "2", true, 16), first);

    // Same user name and master password but different random key bytes: the result differs, so
    // the key array rather than the password decides it.
    std::unique_ptr<ByteArray> otherKeys(Global::GenerateRandomByteArray(512));
    std::unique_ptr<Database> other(
        Database::CreateDatabase(wxT("/nonexistent/other.edb"), otherKeys.get(), wxT("alice"), wxT("correct horse")));
    Global::DatabaseInstance = other.get();
    EXPECT_NE(Common::GeneratePassword("example.com", "alice@example.com", "", true, 16), first);
}

TEST_F(GeneratedPassword, LengthRule)
{
    // Length 0 yields the whole 512-character result, one character per encrypted byte.
    const wxString full = Common::GeneratePassword("p", "s", "v", true, 0);
    ASSERT_EQ(full.length(), 512u);
    // Zero, negatives and anything from 512 up all mean the full password. Every other length is a
    // prefix of it, so shortening never changes the leading characters.
    for (int length : {-5, 0, 512, 600})
        EXPECT_EQ(Common::GeneratePassword("p", "s", "v", true, length), full) << length;
    EXPECT_EQ(Common::GeneratePassword("p", "s", "v", true, 12), full.Left(12));
    EXPECT_EQ(Common::GeneratePassword("p", "s", "v", true, 1), full.Left(1));
}

TEST_F(GeneratedPassword, AlphabetFollowsThePunctuationSetting)
{
    // Without punctuation every character must come from the 62-character alphabet.
    const std::string plain(Common::GeneratePassword("p", "s", "v", false, 0).utf8_str());
    EXPECT_EQ(plain.find_first_not_of(Global::PasswordAlphanumeric), std::string::npos);
    const std::string mixed(Common::GeneratePassword("p", "s", "v", true, 0).utf8_str());
    // With punctuation a 512-character result is expected to contain letters, digits and at least
    // one of these symbols.
    EXPECT_NE(mixed.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_NE(mixed.find_first_of("0123456789"), std::string::npos);
    EXPECT_NE(mixed.find_first_of("!@#$%^&*()_-+={}[]|:;,.?/"), std::string::npos);
}

TEST_F(GeneratedPassword, NothingWithoutASignedInDatabase)
{
    // Signed out, the key is not available and nothing is generated. The same holds with no
    // database at all.
    database->SignOut();
    EXPECT_EQ(Common::GeneratePassword("p", "s", "v", true, 0), "");
    Global::DatabaseInstance = nullptr;
    EXPECT_EQ(Common::GeneratePassword("p", "s", "v", true, 0), "");
}

TEST_F(GeneratedPassword, AnAccountSignsInWithItsCustomPasswordOrTheDerivedOneAsStored)
{
    Account account;
    account.provider = wxT(" example.com ");
    account.signInId = wxT("alice ");
    account.variation = wxT("v");
    // Only the exact text "0" turns punctuation off.
    account.punctuation = wxT("0");
    account.passwordLength = wxT("500");
    // Texts are used as stored, blanks included, and the length as ReadPasswordLength reads it.
    EXPECT_EQ(Common::AccountPassword(account), Common::GeneratePassword(wxT(" example.com "), wxT("alice "), "v",
                                                                         false, 100));
    EXPECT_NE(Common::AccountPassword(account), Common::GeneratePassword("example.com", "alice", "v", false, 100));
    account.passwordLength = wxT("abc");
    account.punctuation = wxT("");  // anything but "0" is on
    EXPECT_EQ(Common::AccountPassword(account),
              Common::GeneratePassword(wxT(" example.com "), wxT("alice "), "v", true, 12));

    // A custom password is returned as stored, blanks included, even after signing out. Once it is
    // cleared, nothing can be generated while signed out.
    account.password = wxT(" custom secret ");
    EXPECT_EQ(Common::AccountPassword(account), wxT(" custom secret "));
    database->SignOut();
    EXPECT_EQ(Common::AccountPassword(account), wxT(" custom secret "));
    account.password.clear();
    EXPECT_EQ(Common::AccountPassword(account), "");
}

// Many accounts' passwords made side by side are each what AccountPassword makes on its own: odd
// counts below and above where the bitsliced triple DES starts to pay and the 512 lanes of a group;
// every length rule, both alphabets, texts outside ASCII; custom passwords and accounts marked as
// having none are left as they are.
TEST_F(GeneratedPassword, ManyAtOnceAreEachTheAccountsOwn)
{
    // The cycle covers a plain length, text that is no number, a very short length, an over-long
    // one, a number with a leading blank and an empty text.
    const wxString lengths[] = {wxT("12"), wxT("abc"), wxT("2"), wxT("250"), wxT(" 40"), wxT("")};
    // The counts are odd on purpose, falling below and above the thresholds of the batched path
    // described above.
    for (size_t count : {1u, 5u, 63u, 700u}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<Account>> owned;
        std::vector<Account*> accounts;
        for (size_t i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<Account>());
            Account& a = *owned.back();
            a.provider = wxString::Format(wxT("site%zu.example"), i);
            // Every seventh account has a sign-in id outside ASCII, and variations are empty for
            // every third.
            a.signInId = i % 7 == 3 ? wxString(wxT("änne")) : wxString::Format(wxT("user%zu"), i % 13);
            a.variation = i % 3 == 0 ? wxString() : wxString::Format(wxT("v%zu"), i);
            a.punctuation = i % 2 == 0 ? wxT("1") : wxT("0");
            a.passwordLength = lengths[i % 6];
            // Accounts 5, 16, 27 and so on keep a custom password. Accounts 9, 26, 43 and so on
            // are marked as having none. The batch must leave both exactly as AccountPassword sees
            // them.
            if (i % 11 == 5)
                a.password = wxT("kept as it is");
            if (i % 17 == 9)
                a.passwordLength = AccountSettings::NoPasswordLength;
            accounts.push_back(&a);
        }
        // The expected values are taken one account at a time before the batch runs, so each is
        // independent of FillGeneratedPasswords.
        std::vector<wxString> expected;
        for (Account* a : accounts)
            expected.push_back(Common::AccountPassword(*a));
        // A null entry in the middle must be skipped without shifting the results of the accounts
        // after it.
        accounts.insert(accounts.begin() + static_cast<long>(count / 2), nullptr);  // a gap is passed over
        Common::FillGeneratedPasswords(accounts);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(owned[i]->password, expected[i]) << "account " << i;
    }

    Account signedOut;
    signedOut.provider = wxT("p");
    database->SignOut();
    // When signed out the batch writes nothing, and the password stays empty.
    Common::FillGeneratedPasswords({&signedOut});
    EXPECT_EQ(signedOut.password, "");
}

// An account's certificate and private key as the accounts page makes them.
struct Certificate {
    wxString certificate, privateKey;
    CryptoPP::Integer modulus, publicExponent;
};

Certificate MakeType2Certificate()
{
    ByteArray n, d, e;
    // A 384-bit key, so the modulus is 48 bytes and the signature is 48 bytes too.
    CryptoRSA::GenerateKeys(&n, nullptr, nullptr, &d, &e, 384);
    Certificate c;
    // The certificate reads modulus, dash, public exponent, dash, filling.
    c.certificate = ByteArray::ConvertByteArrayToHexString(&n) + "-" + ByteArray::ConvertByteArrayToHexString(&e) + "-";
    // At this point the text holds two dashes, so (length − 2) / 2 is the byte count of modulus
    // and exponent. The filling tops this up to 512 bytes. For example, a 48-byte modulus and a
    // 3-byte exponent leave 461 filling bytes.
    std::unique_ptr<ByteArray> filling(
        Global::GenerateRandomByteArray(512 - (static_cast<int>(c.certificate.length()) - 2) / 2));
    c.certificate += ByteArray::ConvertByteArrayToHexString(filling.get());
    // Private exponent and public exponent, joined by a dash as in the certificate.
    c.privateKey = ByteArray::ConvertByteArrayToHexString(&d) + "-" + ByteArray::ConvertByteArrayToHexString(&e);
    // The public half is kept as integers so the test can verify a signature itself.
    CryptoRSA::ConvertByteArrayToInteger(&n, c.modulus);
    CryptoRSA::ConvertByteArrayToInteger(&e, c.publicExponent);
    return c;
}

wxString MakeType1Certificate()
{
    // A type 1 certificate is only key material: 512 random bytes as 1024 hex digits.
    std::unique_ptr<ByteArray> bytes(Global::GenerateRandomByteArray(512));
    return ByteArray::ConvertByteArrayToHexString(bytes.get());
}

// The token's plain text, decrypted with the certificate's key; trailing zero padding is kept.
std::string Decrypt(const wxString& token, wxString certificate)
{
    // Without the dashes, a type 2 certificate's hex becomes its modulus, exponent and filling
    // read as one key.
    certificate.Replace("-", "");
    std::unique_ptr<ByteArray> key(ByteArray::ConvertHexStringToByteArray(certificate));
    std::unique_ptr<ByteArray> in(ByteArray::ConvertHexStringToByteArray(token));
    ByteArray out;
    Database::DecryptData(key.get(), in.get(), &out);
    return std::string(reinterpret_cast<const char*>(out.data), out.length);
}

// If the text is all zeros, find_last_not_of returns npos, and npos + 1 wraps to 0, giving an
// empty string.
std::string Unpadded(const std::string& plain) { return plain.substr(0, plain.find_last_not_of('\0') + 1); }

// The time stamp of a token is the current UTC time (checked with the C library, whatever the zone).
void ExpectRecentUtcTimeStamp(const std::string& timeStamp)
{
    std::tm parts = {};
    char tee = 0;
    // A stamp like 2024-01-02T03:04:05 has exactly 19 characters and 7 fields. The separator is
    // read into tee so a space instead of "T" fails.
    ASSERT_EQ(std::sscanf(timeStamp.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &parts.tm_year, &parts.tm_mon,
                          &parts.tm_mday, &tee, &parts.tm_hour, &parts.tm_min, &parts.tm_sec),
              7)
        << timeStamp;
    EXPECT_EQ(tee, 'T');
    // struct tm counts years from 1900 and months from 0.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm treats the fields as UTC. Inside a zone five hours off, a local time would miss this
    // 5-second window by hours.
    EXPECT_LE(std::abs(static_cast<long>(std::time(nullptr) - timegm(&parts))), 5L) << timeStamp;
}

// Runs a test in a time zone far from UTC, so a local time passed off as UTC shows.
class ZoneAwayFromUtc : public LocalZone {
public:
    // In the POSIX TZ form "XYZ+5" names a zone five hours behind UTC.
    ZoneAwayFromUtc() : LocalZone("XYZ+5") {}
};

TEST(SecurityToken, Type1CarriesTheTimeAndThePassword)
{
    ZoneAwayFromUtc zone;
    const wxString certificate = MakeType1Certificate();
    const struct {
        wxString password;
        size_t tokenLength;
    } cases[] = {{"12characters", 192}, {"13 characters", 256}, {wxT("p\u00e4ss\u20ac\u00f6rd-12"), 256}};
    for (const auto& c : cases) {
        const wxString token = Common::GenerateSecurityToken(c.password, certificate, "", "1");
        EXPECT_EQ(token.length(), c.tokenLength) << c.password;
        EXPECT_FALSE(Common::IsSecurityTokenError(token));
        const std::string plain = Decrypt(token, certificate);
        // The plain text comes back with its zero padding, a whole number of 32-byte blocks.
        EXPECT_EQ(plain.size() % 32, 0u);
        const std::string text = Unpadded(plain);
        ASSERT_GE(text.size(), 20u);
        EXPECT_EQ(text.substr(19), ";" + std::string(c.password.utf8_str()));
        ExpectRecentUtcTimeStamp(text.substr(0, 19));
    }
}

TEST(SecurityToken, TwoTokensDifferButCarryTheSameText)
{
    const wxString certificate = MakeType1Certificate();
    // Equal texts are only expected within one second, so a pair that straddles a second boundary
    // is retried up to three times.
    for (int attempt = 0; attempt < 3; ++attempt) {  // both must fall into one second
        const wxString a = Common::GenerateSecurityToken("secret", certificate, "", "1");
        const wxString b = Common::GenerateSecurityToken("secret", certificate, "", "1");
        // The hex of the two tokens must differ even when their plain texts are equal.
        EXPECT_NE(a, b);
        if (Decrypt(a, certificate) == Decrypt(b, certificate))
            return;
    }
    FAIL() << "tokens made together decrypt to different texts";
}

TEST(SecurityToken, Type2CarriesAVerifiableSignatureOfTheTime)
{
    ZoneAwayFromUtc zone;
    const Certificate c = MakeType2Certificate();
    // For type 2 the password is not part of the token. Only the time and its signature are.
    const wxString token = Common::GenerateSecurityToken("ignored", c.certificate, c.privateKey, "2");
    // 384 hex digits are 192 bytes: 128 of plain text plus 64.
    EXPECT_EQ(token.length(), 384u);
    const std::string plain = Decrypt(token, c.certificate);
    ASSERT_EQ(plain.size(), 128u);
    const std::string text = Unpadded(plain);
    // 116 = 19-character stamp + ";" + 96 hex digits of the 48-byte signature, padded with zeros
    // to 128.
    ASSERT_EQ(text.size(), 116u);
    const std::string timeStamp = text.substr(0, 19);
    ExpectRecentUtcTimeStamp(timeStamp);
    EXPECT_EQ(text[19], ';');

    std::unique_ptr<ByteArray> signature(ByteArray::ConvertHexStringToByteArray(wxString(text.substr(20))));
    ASSERT_EQ(signature->length, 48);
    // The round trip through the hex converter must give back the same digits, so the token writes
    // hex in the converter's case.
    EXPECT_EQ(ByteArray::ConvertByteArrayToHexString(signature.get()), wxString(text.substr(20)));  // upper case
    CryptoPP::RSA::PublicKey publicKey;
    publicKey.Initialize(c.modulus, c.publicExponent);
    // PKCS#1 v1.5 with SHA-1 over the stamp's bytes, under the certificate's public key.
    CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Verifier verifier(publicKey);
    EXPECT_TRUE(verifier.VerifyMessage(reinterpret_cast<const unsigned char*>(timeStamp.data()), timeStamp.size(),
                                       signature->data, signature->length));
}

TEST(SecurityToken, SettingsErrorsComeInOrderAndAreRecognisable)
{
    const Certificate c = MakeType2Certificate();
    const wxString type1 = MakeType1Certificate();
    // The modulus alone and the private exponent alone are used to build certificates and keys
    // that lack their second part.
    const wxString modulus = c.certificate.BeforeFirst('-');
    const wxString privateExponent = c.privateKey.BeforeFirst('-');
    const struct {
        const char* why;
        wxString certificate, privateKey, type;
        const char* error;
    } cases[] = {
        {"no certificate", "", c.privateKey, "2", "Certificate not defined"},
        {"no certificate, no type", "", "", "0", "Certificate not defined"},
        {"no private key", c.certificate, "", "2", "Signature not defined"},
        {"no private key before bad certificate", "ABCD", "", "2", "Signature not defined"},
        {"certificate without dash", type1, c.privateKey, "2", "Certificate not defined correctly"},
        {"certificate beginning with dash", "-" + c.certificate, c.privateKey, "2", "Certificate not defined correctly"},
        {"certificate before private key", "ABCD", "XYZ", "2", "Certificate not defined correctly"},
        {"private key without dash", c.certificate, privateExponent, "2", "Signature Key not defined correctly"},
        {"private key beginning with dash", c.certificate, "-" + privateExponent, "2",
         "Signature Key not defined correctly"},
        {"nothing after the dash", c.certificate, privateExponent + "-", "2", "Private Key not defined correctly"},
        {"numbers that are no key", c.certificate, "0102-11", "2", "Private Key not defined correctly"},
        {"type 0 with certificate", type1, "", "0", "Security Token settings not defined correctly"},
        {"unknown type", type1, "", "3", "Security Token settings not defined correctly"},
        {"type with blank", type1, "", " 1", "Security Token settings not defined correctly"},
        // A certificate of fewer than 32 key bytes would leave the token unencrypted.
        {"short type 1 certificate", type1.Left(62), "", "1", "Certificate not defined correctly"},
        {"short type 2 certificate", modulus.Left(40) + "-11", c.privateKey, "2", "Certificate not defined correctly"},
    };
    for (const auto& t : cases) {
        const wxString result = Common::GenerateSecurityToken("password", t.certificate, t.privateKey, t.type);
        EXPECT_EQ(result, t.error) << t.why;
        // Every one of these texts must be recognised as an error, so callers can tell it apart
        // from a token.
        EXPECT_TRUE(Common::IsSecurityTokenError(result)) << t.why;
    }
    // 64 hex digits are 32 key bytes, the smallest certificate accepted. The token then has the
    // 192-digit length of a one-block text.
    EXPECT_EQ(Common::GenerateSecurityToken("password", type1.Left(64), "", "1").length(), 192u);  // 32 bytes do
}

// A damaged file never yields a password. Three accounts are saved (the second with its own password,
// the others automatic), then the file is damaged and opened again: a slot whose text no longer decrypts
// to a record (bytes inside the text changed), or the start-date block (from whose date the records' key
// is made). What did not read is marked unreadable, and neither AccountPassword nor the export's
// FillGeneratedPasswords nor the generator makes anything of it.
class PasswordOfDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the Xs in place and creates a folder only this test uses.
        char pattern[] = "/tmp/brimlock-damage-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/damaged.edb";
        std::unique_ptr<ByteArray> keyArray(Global::GenerateRandomByteArray(512));
        std::unique_ptr<Database> database(
            Database::CreateDatabase(wxString::FromUTF8(path.c_str()), keyArray.get(), wxT("alice"), wxT("pw")));
        ASSERT_NE(database, nullptr);
        // The second account has its own password. The others rely on generation.
        const char* const providers[] = {"intact.example", "mine.example", "automatic.example"};
        for (const char* provider : providers) {
            Account account;
            account.provider = provider;
            account.signInId = wxT("me");
            if (std::strcmp(provider, "mine.example") == 0)
                account.password = wxT("mine-pw-003");
            ASSERT_GE(database->AddAccount(&account), 0);
        }
        // The whole saved file is kept in image, so each test damages a fresh copy of the same
        // bytes.
        ASSERT_TRUE(database->Save(true, true));
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        int c;
        while ((c = std::fgetc(in)) != EOF)
            image.push_back(static_cast<char>(c));
        std::fclose(in);
    }
    void TearDown() override
    {
        Global::DatabaseInstance = nullptr;
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }

    // The saved file with one byte at each offset changed, opened and signed in as the open database.
    std::unique_ptr<Database> OpenDamaged(std::initializer_list<size_t> offsets)
    {
        std::string bytes = image;
        // XOR with 0x10 flips one bit, so each given byte is certain to differ from the saved one.
        for (size_t at : offsets)
            bytes[at] ^= 0x10;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        Database* loaded = nullptr;
        // Null comes back if the damaged file fails to load or to sign in, and the callers assert
        // on it.
        if (Database::Load(loaded, wxString::FromUTF8(path.c_str())) != 0)
            return nullptr;
        std::unique_ptr<Database> database(loaded);
        if (!database->SignIn(wxT("alice"), wxT("pw")))
            return nullptr;
        Global::DatabaseInstance = database.get();
        return database;
    }

    // Byte `at` of slot i's text (after its IvBlock): the accounts' slots follow the header, one user's
    // two slots and the table's count.
    static size_t SlotText(int i, size_t at)
    {
        // Slot i begins after the header, the two encrypted key slots of the one user and the
        // 4-byte record count. It lies i records further on, and at counts from the end of the
        // slot's IV block, so only the encrypted text is touched.
        return static_cast<size_t>(Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4) +
               static_cast<size_t>(i) * Table::RecordSize + KeyedCascade::IvBlockLength + at;
    }

    std::string folder, path, image;
};

std::vector<std::unique_ptr<Account>> Listed(Database& database)
{
    std::vector<std::unique_ptr<Account>> accounts;
    // The returned vector takes ownership of each account, and only the list itself is deleted
    // here.
    AccountList* list = database.GetAccountList();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        accounts.emplace_back(node->GetData());
    delete list;
    return accounts;
}

TEST_F(PasswordOfDamage, NoneFromASlotThatDidNotDecrypt)
{
    // Byte 5 of the text of slots 1 and 2 is changed. Slot 0 and the start-date block are left as
    // saved.
    std::unique_ptr<Database> database = OpenDamaged({SlotText(1, 5), SlotText(2, 5)});
    ASSERT_NE(database, nullptr);
    // A damaged record alone does not mark the whole database damaged.
    EXPECT_FALSE(database->IsDamaged());
    std::vector<std::unique_ptr<Account>> accounts = Listed(*database);
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_FALSE(accounts[0]->unreadable);
    EXPECT_EQ(accounts[0]->provider, wxT("intact.example"));
    const wxString intact = Common::AccountPassword(*accounts[0]);
    // An account saved with no settings is expected to get punctuation and length 12.
    EXPECT_EQ(intact, Common::GeneratePassword(wxT("intact.example"), wxT("me"), wxT(""), true, 12));
    EXPECT_FALSE(intact.empty());
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(accounts[i]->unreadable) << i;
        EXPECT_EQ(Common::AccountPassword(*accounts[i]), wxT("")) << i;
        Account form;
        // The single-account load used by the form must flag the record too, not only the list.
        database->LoadAccount(static_cast<int>(i), &form);
        EXPECT_TRUE(form.unreadable) << i;
        EXPECT_EQ(Common::AccountPassword(form), wxT("")) << i;
    }
    // The export's way: every automatic password at once; the unreadable ones stay empty.
    Common::FillGeneratedPasswords({accounts[0].get(), accounts[1].get(), accounts[2].get()});
    EXPECT_EQ(accounts[0]->password, intact);
    EXPECT_EQ(accounts[1]->password, wxT(""));
    EXPECT_EQ(accounts[2]->password, wxT(""));
}

TEST_F(PasswordOfDamage, NoneUnderADatabaseWhoseStartDateDidNotDecrypt)
{
    // The start-date block follows the version bytes, the key array and the verification sequence.
    std::unique_ptr<Database> database = OpenDamaged({4 + 2 * Database::KeyLength + 64 + 5});
    ASSERT_NE(database, nullptr);
    // Without the start date the records' key cannot be made, so the database reports damage and
    // every account is unreadable.
    ASSERT_TRUE(database->IsDamaged());
    std::vector<std::unique_ptr<Account>> accounts = Listed(*database);
    ASSERT_EQ(accounts.size(), 3u);
    for (size_t i = 0; i < accounts.size(); ++i) {
        EXPECT_TRUE(accounts[i]->unreadable) << i;
        EXPECT_EQ(Common::AccountPassword(*accounts[i]), wxT("")) << i;
        Account form;
        database->LoadAccount(static_cast<int>(i), &form);
        EXPECT_TRUE(form.unreadable) << i;
    }
    // Nor from texts given outright (the form of a new account): the database's dates did not read.
    EXPECT_EQ(Common::GeneratePassword(wxT("intact.example"), wxT("me"), wxT(""), true, 12), wxT(""));
    Account typed;
    typed.provider = wxT("intact.example");
    typed.signInId = wxT("me");
    EXPECT_EQ(Common::AccountPassword(typed), wxT(""));
    Common::FillGeneratedPasswords({&typed});
    EXPECT_EQ(typed.password, wxT(""));
}

}  // namespace
