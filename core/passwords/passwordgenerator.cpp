// Generated passwords: the alphabets, the derivation under the database's key, and the password an
// account signs in with.
#include "core/passwords/common.h"

#include <cryptopp/sha.h>

#include <cstring>
#include <memory>

#include "core/app/global.h"
#include "core/crypto/crypto.h"
#include "core/records/account.h"
#include "core/records/accountsettings.h"
#include "core/store/database.h"

// ---- password alphabets ----

const char* const Global::PasswordAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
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
    for (int i = 0; i < bytes->length; ++i)
        password += static_cast<wxChar>(alphabet[bytes->data[i] % n]);
    return password;
}

// ---- generated passwords ----

wxString Common::GeneratePassword(const wxString& provider, const wxString& signInId, const wxString& variation,
                                  bool punctuation, int length)
{
    // One text returned on every path: wxString has no move, so returning another object would
    // copy the password and free the original unwiped.
    wxString password;
    Database* database = Global::DatabaseInstance;
    if (database == nullptr || !database->IsSignedIn())
        return password;

    wxString text = CryptoHelper::InterlaceStrings(provider, signInId);
    if (!variation.empty()) {
        wxString both = CryptoHelper::InterlaceStrings(text, variation);
        CryptoHelper::ShredString(text);
        text = both;
        CryptoHelper::ShredString(both);
    }
    std::unique_ptr<ByteArray> bytes(ByteArray::ConvertStringToByteArray(text));
    CryptoHelper::ShredString(text);

    ByteArray h1, h2;
    CryptoSHA::GenerateHash(bytes.get(), &h1);
    CryptoSHA::GenerateHash(&h1, &h2);
    bytes.reset();

    // 64 bytes of each digest, then zeros up to the 512 bytes of one cascade block.
    auto* block = new ByteArray(512, 0);
    ByteArray::Copy(&h1, block, 0, 0, 64);
    ByteArray::Copy(&h2, block, 0, 64, 64);
    ByteArray encrypted;
    database->SimpleEncrypt(block, &encrypted, true);  // consumes block

    wxString made = Global::ConvertByteArrayIntoValidPassword(&encrypted, punctuation);
    password.swap(made);
    if (length > 0 && static_cast<size_t>(length) < password.length()) {
        // Cut in place, wiping what is cut off: returning a shorter copy would leave the whole
        // password behind in freed memory (wxString has no move).
        wchar_t* storage = const_cast<wchar_t*>(password.wc_str());
        CryptoHelper::SecureZero(storage + length, (password.length() - static_cast<size_t>(length)) * sizeof(wchar_t));
        password.Truncate(static_cast<size_t>(length));
    }
    return password;
}

wxString Common::AccountPassword(const Account& account)
{
    if (!account.password.empty() || AccountSettings::HasNoPassword(account))
        return account.password;
    return GeneratePassword(account.provider, account.signInId, account.variation, account.punctuation != wxT("0"),
                            AccountSettings::ReadPasswordLength(account.passwordLength));
}
