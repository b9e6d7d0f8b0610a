/*
 * Gathers shared helpers, starting with mapping random bytes to password characters. It converts
 * between byte arrays and Crypto++ RSA integers and generates RSA keys and signatures. It derives
 * an account's password from its provider, sign-in id and variation through two chained SHA
 * digests and the database's cascade. It reads whole numbers from stored settings with clamping
 * and builds encrypted security tokens. Texts holding secrets are wiped with CryptoHelper before
 * their memory is let go, which shapes how strings are built, cut and returned here.
 */
#include "core/common.h"

#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <wx/datetime.h>

#include <climits>
#include <cstring>
#include <memory>

#include "core/records/account.h"
#include "core/crypto/crypto.h"
#include "core/store/database.h"
#include "core/global.h"

// ---- password alphabets ----

const char* const Global::PasswordAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The letters appear twice, so with punctuation a byte lands on a letter more often than on a
// digit or sign.
const char* const Global::PasswordSpecCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()_-+={}[]|:;,.?/"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

wxString Global::ConvertByteArrayIntoValidPassword(ByteArray* bytes, bool punctuation)
{
    wxString password;
    if (bytes == nullptr || bytes->data == nullptr || bytes->length <= 0)
        return password;
    const char* alphabet = punctuation ? PasswordSpecCharacters : PasswordAlphanumeric;
    const size_t n = std::strlen(alphabet);
    password.reserve(bytes->length);
    // One character per byte, picked as alphabet[byte % n]; with the 62-character alphabet, byte
    // 200 gives index 200 % 62 = 14, the letter 'O'.
    for (int i = 0; i < bytes->length; ++i)
        password += static_cast<wxChar>(alphabet[bytes->data[i] % n]);
    return password;
}

// ---- RSA ----

void CryptoRSA::ConvertIntegerToByteArray(const CryptoPP::Integer& value, ByteArray* bytes)
{
    if (bytes == nullptr)
        return;
    // Emptied first, so a zero integer (ByteCount 0) leaves bytes empty.
    bytes->ReleaseResources();
    const size_t n = value.ByteCount();
    if (n == 0)
        return;
    ByteArray filled(static_cast<int>(n));
    // GetByte(0) is the least significant byte, so the array is little-endian, the order
    // ConvertByteArrayToInteger reads back.
    for (size_t i = 0; i < n; ++i)
        filled.data[i] = value.GetByte(i);
    // Swapping hands the filled buffer to bytes without copying; filled takes bytes' emptied
    // fields, and its destructor disposes of them.
    std::swap(bytes->data, filled.data);
    std::swap(bytes->length, filled.length);
}

void CryptoRSA::ConvertByteArrayToInteger(ByteArray* bytes, CryptoPP::Integer& value)
{
    if (bytes == nullptr)
        return;
    // A null or empty array reads as zero.
    if (bytes->data == nullptr || bytes->length <= 0)
        value = CryptoPP::Integer::Zero();
    else
        value = CryptoPP::Integer(bytes->data, static_cast<size_t>(bytes->length), CryptoPP::Integer::UNSIGNED,
                                  CryptoPP::LITTLE_ENDIAN_ORDER);
}

void CryptoRSA::GenerateKeys(ByteArray* modulus, ByteArray* prime1, ByteArray* prime2, ByteArray* privateExponent,
                             ByteArray* publicExponent, int keySize)
{
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::InvertibleRSAFunction key;
    // The public exponent is fixed at 17.
    key.Initialize(rng, static_cast<unsigned>(keySize), CryptoPP::Integer(17));
    ConvertIntegerToByteArray(key.GetModulus(), modulus);
    ConvertIntegerToByteArray(key.GetPrime1(), prime1);
    ConvertIntegerToByteArray(key.GetPrime2(), prime2);
    ConvertIntegerToByteArray(key.GetPrivateExponent(), privateExponent);
    ConvertIntegerToByteArray(key.GetPublicExponent(), publicExponent);
}

CryptoPP::InvertibleRSAFunction CryptoRSA::LoadPrivateKey(ByteArray* modulus, ByteArray* privateExponent,
                                                          ByteArray* publicExponent, bool wipe)
{
    // Shredding in a destructor wipes the three buffers even when Initialize throws, but only when
    // wipe is true.
    struct Wipe {
        bool wipe;
        ByteArray* buffers[3];
        ~Wipe()
        {
            for (ByteArray* b : buffers)
                if (wipe)
                    CryptoHelper::ShredByteArray(b);
        }
    } wiper{wipe, {modulus, privateExponent, publicExponent}};

    CryptoPP::Integer n, d, e;
    ConvertByteArrayToInteger(modulus, n);
    ConvertByteArrayToInteger(privateExponent, d);
    ConvertByteArrayToInteger(publicExponent, e);
    CryptoPP::InvertibleRSAFunction key;
    key.Initialize(n, e, d);  // factors n; throws when the numbers are no RSA key
    return key;
}

CryptoPP::InvertibleRSAFunction CryptoRSA::LoadPrivateKey(ByteArray* modulus, ByteArray* privateExponent,
                                                          ByteArray* publicExponent)
{
    return LoadPrivateKey(modulus, privateExponent, publicExponent, false);
}

void CryptoRSA::GenerateSignature(ByteArray* message, ByteArray* signature, CryptoPP::InvertibleRSAFunction key)
{
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Signer signer(key);
    // The buffer is sized for the longest possible signature, and only the length SignMessage
    // reports is kept.
    ByteArray result(static_cast<int>(signer.MaxSignatureLength()));
    const size_t length = signer.SignMessage(rng, message->data, static_cast<size_t>(message->length), result.data);
    signature->ReleaseResources();
    // The buffer passes to signature; clearing result stops its destructor from freeing it.
    signature->data = result.data;
    signature->length = static_cast<int>(length);
    result.data = nullptr;
    result.length = 0;
}

// ---- generated passwords ----

wxString Common::GeneratePassword(const wxString& provider, const wxString& signInId, const wxString& variation,
                                  bool punctuation, int length)
{
    // One text returned on every path: wxString has no move, so returning another object would
    // copy the password and free the original unwiped.
    wxString password;
    // Without a signed-in database there is no cascade to encrypt with, and the empty password is
    // returned.
    Database* database = Global::DatabaseInstance;
    if (database == nullptr || !database->IsSignedIn())
        return password;

    wxString text = CryptoHelper::InterlaceStrings(provider, signInId);
    if (!variation.empty()) {
        wxString both = CryptoHelper::InterlaceStrings(text, variation);
        CryptoHelper::ShredString(text);
        // text takes a copy of the combined string, so both is shredded right after and only text
        // holds it.
        text = both;
        CryptoHelper::ShredString(both);
    }
    std::unique_ptr<ByteArray> bytes(ByteArray::ConvertStringToByteArray(text));
    CryptoHelper::ShredString(text);

    ByteArray h1, h2;
    CryptoSHA::GenerateHash(bytes.get(), &h1);
    // The second digest is taken over the first, giving the block two different runs of bytes.
    CryptoSHA::GenerateHash(&h1, &h2);
    bytes.reset();

    // 64 bytes of each digest, then zeros up to the 512 bytes of one cascade block.
    auto* block = new ByteArray(512, 0);
    ByteArray::Copy(&h1, block, 0, 0, 64);
    ByteArray::Copy(&h2, block, 0, 64, 64);
    ByteArray encrypted;
    database->SimpleEncrypt(block, &encrypted, true);  // consumes block

    // One character per encrypted byte, so the full password is as long as the encrypted block
    // before any cut.
    wxString made = Global::ConvertByteArrayIntoValidPassword(&encrypted, punctuation);
    password.swap(made);
    // Only a positive length shorter than the password cuts it; 0 or a longer length keeps all of
    // it. Length 16 on a 100-character password wipes the other 84.
    if (length > 0 && static_cast<size_t>(length) < password.length()) {
        // Cut in place, wiping what is cut off: returning a shorter copy would leave the whole
        // password behind in freed memory (wxString has no move).
        wchar_t* storage = const_cast<wchar_t*>(password.wc_str());
        // Zeroes the characters from position length on, measured in wchar_t, before Truncate
        // shortens the text.
        CryptoHelper::SecureZero(storage + length, (password.length() - static_cast<size_t>(length)) * sizeof(wchar_t));
        password.Truncate(static_cast<size_t>(length));
    }
    return password;
}

bool Common::ReadWholeNumber(const wxString& stored, long& value)
{
    wxString text = stored;
    text.Trim(true).Trim(false);
    const bool negative = text.StartsWith(wxT("-"));
    size_t i = negative || text.StartsWith(wxT("+")) ? 1 : 0;
    // A lone sign, or a text of blanks only, is not a number.
    if (i == text.length())
        return false;
    // Digits only; the value saturates, so a very long number is simply large.
    const long limit = 1000000000L;
    // Digits are still checked once the limit is passed but no longer added: "12345678901234"
    // stops at 1234567890, the first value reaching 10^9.
    value = 0;
    for (; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c < wxT('0') || c > wxT('9'))
            return false;
        if (value < limit)
            value = value * 10 + (c - wxT('0'));
    }
    if (negative)
        value = -value;
    return true;
}

namespace {

int ReadInRange(const wxString& stored, int min, int max, int fallback)
{
    long value = 0;
    if (!Common::ReadWholeNumber(stored, value))
        return fallback;
    // No number gives fallback; a number below min gives min and one above max gives max.
    return value < min ? min : value > max ? max : static_cast<int>(value);
}

}  // namespace

int Common::ReadPasswordLength(const wxString& stored)
{
    return ReadInRange(stored, PasswordLengthMin, PasswordLengthMax, PasswordLengthDefault);
}

int Common::ReadDecimalValue(const wxString& stored)
{
    // Unlike ReadWholeNumber, this skips only leading blanks and stops at the first non-digit, so
    // "42abc" reads 42 and "abc" reads 0 instead of failing.
    size_t i = 0;
    while (i < stored.length() && (stored[i] == ' ' || stored[i] == '\t'))
        ++i;
    const bool negative = i < stored.length() && stored[i] == '-';
    if (i < stored.length() && (stored[i] == '-' || stored[i] == '+'))
        ++i;
    long long value = 0;
    for (; i < stored.length() && stored[i] >= '0' && stored[i] <= '9'; ++i) {
        value = value * 10 + (stored[i] - '0');
        // Saturating keeps the value within int, so a long negative number reads as -INT_MAX.
        if (value > INT_MAX)
            value = INT_MAX;  // saturates: a long number is just large
    }
    return static_cast<int>(negative ? -value : value);
}

int Common::ReadBrowserDelay(const wxString& stored)
{
    const int seconds = ReadDecimalValue(stored);
    // Zero, negative and unreadable texts (which read as 0) all mean unset; larger values are
    // capped at BrowserDelayMax.
    return seconds <= 0 ? BrowserDelayUnset : seconds > BrowserDelayMax ? BrowserDelayMax : seconds;
}

int Common::ReadSignInSequence(const wxString& stored)
{
    const int sequence = ReadDecimalValue(stored);
    // Anything outside 0 to SignInSequenceCount - 1, negatives included, maps to
    // SignInSequenceBeyondList.
    return sequence >= 0 && sequence < SignInSequenceCount ? sequence : SignInSequenceBeyondList;
}

bool Common::HasNoPassword(const Account& account)
{
    // A stored password is never taken as having none; both conditions must hold.
    return account.password.empty() && account.passwordLength == NoPasswordLength;
}

wxString Common::AccountPassword(const Account& account)
{
    // A stored password wins, and so does the empty one of an account marked as having none.
    // Otherwise the password is regenerated from the account's fields.
    if (!account.password.empty() || HasNoPassword(account))
        return account.password;
    // Any punctuation value other than "0" turns punctuation on.
    return GeneratePassword(account.provider, account.signInId, account.variation, account.punctuation != wxT("0"),
                            ReadPasswordLength(account.passwordLength));
}

// ---- security tokens ----

const char* const Common::SecurityTokenErrors[6] = {
    "Certificate not defined",
    "Signature not defined",
    "Certificate not defined correctly",
    "Signature Key not defined correctly",
    "Private Key not defined correctly",
    "Security Token settings not defined correctly",
};

namespace {

// Indexes into SecurityTokenErrors, so the order here must match that array's.
enum TokenError {
    CertificateMissing = 0,
    SignatureMissing,
    CertificateMalformed,
    SignatureKeyMalformed,
    PrivateKeyMalformed,
    SettingsMalformed
};

wxString Error(TokenError e)
{
    return wxString::FromUTF8(Common::SecurityTokenErrors[e]);
}

// The token's encryption key: the certificate's hexadecimal digits with every "-" removed. Null when
// it gives fewer than 32 bytes: no cipher of the cascade could run and the plain text would come out
// unencrypted.
ByteArray* CertificateKey(const wxString& certificate)
{
    // Built character by character into room made up front: replacing in a copy would leave the
    // certificate behind in freed memory.
    wxString digits;
    digits.reserve(certificate.length());
    for (wxString::const_iterator c = certificate.begin(); c != certificate.end(); ++c) {
        if (*c != wxT('-'))
            digits += *c;
    }
    ByteArray* key = ByteArray::ConvertHexStringToByteArray(digits);
    CryptoHelper::ShredString(digits);
    // Hexadecimal gives one byte per two digits: 64 digits give 32 bytes and are accepted, while
    // 62 give 31 and are refused.
    if (key->length < 32) {
        delete key;
        return nullptr;
    }
    return key;
}

// The RSA signature of the time stamp as upper-case hexadecimal; "" when the key is no RSA key or
// too short to sign with.
wxString SignTimeStamp(const wxString& timeStamp, wxString modulusHex, wxString privateHex, wxString publicHex)
{
    // The hex texts arrive as copies so they can be shredded here; LoadPrivateKey shreds the byte
    // arrays, as wipe is true.
    std::unique_ptr<ByteArray> modulus(ByteArray::ConvertHexStringToByteArray(modulusHex));
    std::unique_ptr<ByteArray> privateExponent(ByteArray::ConvertHexStringToByteArray(privateHex));
    std::unique_ptr<ByteArray> publicExponent(ByteArray::ConvertHexStringToByteArray(publicHex));
    CryptoHelper::ShredString(modulusHex);
    CryptoHelper::ShredString(privateHex);
    CryptoHelper::ShredString(publicHex);
    // Any exception from loading the key or signing becomes an empty signature, which the caller
    // reports as a malformed private key.
    try {
        CryptoPP::InvertibleRSAFunction key =
            CryptoRSA::LoadPrivateKey(modulus.get(), privateExponent.get(), publicExponent.get(), true);
        std::unique_ptr<ByteArray> message(ByteArray::ConvertStringToByteArray(timeStamp));
        ByteArray signature;
        CryptoRSA::GenerateSignature(message.get(), &signature, key);
        return ByteArray::ConvertByteArrayToHexString(&signature);
    } catch (...) {
        return wxString();
    }
}

// The token's plain text "<time stamp>;<value>", appended into room made up front: joining with +
// would leave copies of the value (a password) in freed temporaries.
void AppendTokenText(wxString& plain, const wxString& timeStamp, const wxString& value)
{
    plain.reserve(timeStamp.length() + 1 + value.length());
    plain << timeStamp << wxT(';') << value;
}

}  // namespace

bool Common::IsSecurityTokenError(const wxString& result)
{
    // A result is an error when it equals one of the fixed messages exactly.
    for (const char* error : SecurityTokenErrors)
        if (result == wxString::FromUTF8(error))
            return true;
    return false;
}

wxString Common::GenerateSecurityToken(const wxString& value, const wxString& certificate,
                                       const wxString& privateKey, const wxString& tokenType)
{
    if (certificate.empty())
        return Error(CertificateMissing);

    // UTC to the second; it leads the plain text, and for type "2" it is also the text that gets
    // signed.
    const wxString timeStamp = wxDateTime::Now().Format(wxT("%Y-%m-%dT%H:%M:%S"), wxDateTime::UTC);
    wxString plain;
    std::unique_ptr<ByteArray> key;
    // Type "1" encrypts the value itself; type "2" encrypts an RSA signature of the time stamp
    // instead; any other type is a settings error.
    if (tokenType == wxT("1")) {
        key.reset(CertificateKey(certificate));
        if (key == nullptr)
            return Error(CertificateMalformed);
        AppendTokenText(plain, timeStamp, value);
    } else if (tokenType == wxT("2")) {
        if (privateKey.empty())
            return Error(SignatureMissing);
        // The modulus is the certificate's text before its first dash, which must not be empty;
        // the encryption key still takes all of the certificate's digits.
        const int certificateDash = certificate.Find(wxT('-'));
        if (certificateDash <= 0)
            return Error(CertificateMalformed);
        key.reset(CertificateKey(certificate));
        if (key == nullptr)
            return Error(CertificateMalformed);
        // The private key is the private exponent, a dash and the public exponent. A dash at the
        // start fails as a bad signature key, and a dash at the end as a bad private key.
        const int keyDash = privateKey.Find(wxT('-'));
        if (keyDash <= 0)
            return Error(SignatureKeyMalformed);
        if (static_cast<size_t>(keyDash) + 1 == privateKey.length())
            return Error(PrivateKeyMalformed);
        const wxString signature = SignTimeStamp(timeStamp, certificate.Left(certificateDash),
                                                 privateKey.Left(keyDash), privateKey.Mid(keyDash + 1));
        if (signature.empty())
            return Error(PrivateKeyMalformed);
        AppendTokenText(plain, timeStamp, signature);
    } else {
        return Error(SettingsMalformed);
    }

    // UTF-8, padded with zeros to a whole number of 32-byte blocks.
    std::unique_ptr<ByteArray> text(ByteArray::ConvertStringToByteArray(plain));
    CryptoHelper::ShredString(plain);
    // 45 bytes pad to 64, 32 stay 32, and an empty text gives 0.
    const int padded = (text->length + 31) / 32 * 32;
    ByteArray block(padded, 0);
    ByteArray::Copy(text.get(), &block, 0, 0, text->length);
    text.reset();

    ByteArray encrypted;
    // Encrypted with the certificate's key, not the database's, and returned as hexadecimal; the
    // padded plain block is shredded first.
    Database::EncryptData(key.get(), &block, &encrypted);
    CryptoHelper::ShredByteArray(&block);
    return ByteArray::ConvertByteArrayToHexString(&encrypted);
}
