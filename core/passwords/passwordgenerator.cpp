// Generated passwords: the alphabets, the derivation under the database's key, and the password an
// account signs in with.
#include "core/passwords/common.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app/global.h"
#include "core/crypto/cascadelanes.h"
#include "core/crypto/crypto.h"
#include "core/records/account.h"
#include "core/records/accountsettings.h"
#include "core/store/cascadepool.h"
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

namespace {

const size_t PasswordBlockLength = 512;

// The block a generated password is encrypted from: the SHA-512 of the interlaced texts, the SHA-512
// of that, then zeros up to the 512 bytes of one cascade block.
void MakePasswordBlock(const wxString& provider, const wxString& signInId, const wxString& variation,
                       unsigned char* block)
{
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
    CryptoHelper::ShredByteArray(bytes.get());
    std::memset(block, 0, PasswordBlockLength);
    std::memcpy(block, h1.data, 64);
    std::memcpy(block + 64, h2.data, 64);
    CryptoHelper::ShredByteArray(&h1);
    CryptoHelper::ShredByteArray(&h2);
}

// The password of an encrypted block: one character a byte, the first length of them when 0 < length
// < 512, into password (which held nothing).
void TakePassword(ByteArray* encrypted, bool punctuation, int length, wxString& password)
{
    wxString made = Global::ConvertByteArrayIntoValidPassword(encrypted, punctuation);
    password.swap(made);
    if (length > 0 && static_cast<size_t>(length) < password.length()) {
        // Cut in place, wiping what is cut off: returning a shorter copy would leave the whole
        // password behind in freed memory (wxString has no move).
        wchar_t* storage = const_cast<wchar_t*>(password.wc_str());
        CryptoHelper::SecureZero(storage + length, (password.length() - static_cast<size_t>(length)) * sizeof(wchar_t));
        password.Truncate(static_cast<size_t>(length));
    }
}

// A ByteArray over bytes it does not own, for the conversion that takes one; it never frees them.
struct BorrowedBlock : ByteArray {
    explicit BorrowedBlock(unsigned char* bytes)
    {
        data = bytes;
        length = static_cast<int>(PasswordBlockLength);
    }
    ~BorrowedBlock() override
    {
        data = nullptr;
        length = 0;
    }
};

// Whether an account signs in with a generated password: no custom one, and not marked as having none.
// An unreadable record's empty fields are stand-ins: a password made of them is nobody's.
bool Generates(const Account& account)
{
    return !account.unreadable && account.password.empty() && !AccountSettings::HasNoPassword(account);
}

// Whether the open database may derive passwords: signed in, and not damaged (a damaged database's
// key and dates did not all read, and what it makes is not what the user's sites know).
bool CanGenerate(Database* database)
{
    return database != nullptr && database->IsSignedIn() && !database->IsDamaged();
}

}  // namespace

wxString Common::GeneratePassword(const wxString& provider, const wxString& signInId, const wxString& variation,
                                  bool punctuation, int length)
{
    // One text returned on every path: wxString has no move, so returning another object would
    // copy the password and free the original unwiped.
    wxString password;
    Database* database = Global::DatabaseInstance;
    if (!CanGenerate(database))
        return password;

    auto* block = new ByteArray(static_cast<int>(PasswordBlockLength), 0);
    MakePasswordBlock(provider, signInId, variation, block->data);
    ByteArray encrypted;
    database->SimpleEncrypt(block, &encrypted, true);  // consumes block
    TakePassword(&encrypted, punctuation, length, password);
    CryptoHelper::ShredByteArray(&encrypted);
    return password;
}

wxString Common::AccountPassword(const Account& account)
{
    if (account.unreadable)
        return wxString();
    if (!Generates(account))
        return account.password;
    return GeneratePassword(account.provider, account.signInId, account.variation, account.punctuation != wxT("0"),
                            AccountSettings::ReadPasswordLength(account.passwordLength));
}

void Common::FillGeneratedPasswords(const std::vector<Account*>& accounts)
{
    Database* database = Global::DatabaseInstance;
    if (!CanGenerate(database))
        return;
    std::vector<Account*> generating;
    for (Account* account : accounts)
        if (account != nullptr && Generates(*account))
            generating.push_back(account);
    const size_t count = generating.size();
    if (count == 0)
        return;
    // Groups of blocks side by side, spread evenly over the threads (a group shares one bitsliced
    // triple DES batch of up to 512 lanes, whatever its size).
    const size_t threads = static_cast<size_t>(WorkerThreadCount(0));
    const size_t lanes = LaneEncryption::MaxLanes;
    const size_t perThread = (count + threads - 1) / threads;
    const size_t groupsPerThread = (perThread + lanes - 1) / lanes;
    const size_t group = std::max((perThread + groupsPerThread - 1) / groupsPerThread, std::min<size_t>(count, 64));
    std::atomic<size_t> next{0};
    RunOnThreads(static_cast<int>(std::min(threads, (count + group - 1) / group)), [&]() {
        std::vector<unsigned char> blocks;
        std::vector<unsigned char*> pointers;
        try {
            blocks.resize(group * PasswordBlockLength);
            for (size_t first = next.fetch_add(group); first < count; first = next.fetch_add(group)) {
                const size_t last = std::min(count, first + group);
                pointers.clear();
                for (size_t i = first; i < last; ++i) {
                    const Account& a = *generating[i];
                    unsigned char* block = &blocks[(i - first) * PasswordBlockLength];
                    MakePasswordBlock(a.provider, a.signInId, a.variation, block);
                    pointers.push_back(block);
                }
                if (!database->SimpleEncryptSideBySide(pointers.data(), pointers.size(), PasswordBlockLength))
                    continue;  // signed out meanwhile: the blocks are wiped, the passwords stay empty
                for (size_t i = first; i < last; ++i) {
                    Account& a = *generating[i];
                    BorrowedBlock encrypted(&blocks[(i - first) * PasswordBlockLength]);
                    wxString password;
                    TakePassword(&encrypted, a.punctuation != wxT("0"),
                                 AccountSettings::ReadPasswordLength(a.passwordLength), password);
                    a.password.swap(password);  // no copy of the password is left behind
                }
                CryptoHelper::SecureZero(blocks.data(), blocks.size());
            }
        } catch (...) {
            // Out of memory on a worker: the accounts it did not reach keep their empty passwords.
        }
        CryptoHelper::SecureZero(blocks.data(), blocks.size());
    });
}
