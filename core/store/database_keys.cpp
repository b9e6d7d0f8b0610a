// The key hierarchy of a database, signing in and out, its users, and creating a new database.
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/store/database.h"

#include "core/records/calendartime.h"
#include "core/app/global.h"

namespace {

// Shreds before freeing, so the bytes of a key never reach the heap unwiped; null is ignored.
void DeleteSecret(ByteArray* bytes)
{
    if (bytes != nullptr) {
        CryptoHelper::ShredByteArray(bytes);
        delete bytes;
    }
}

// Lets Secret shred its key on every way out of a function, including early returns and
// exceptions.
struct SecretDeleter {
    void operator()(ByteArray* bytes) const { DeleteSecret(bytes); }
};
using Secret = std::unique_ptr<ByteArray, SecretDeleter>;

// E = the database key array encrypted twice with the master key, and the verification sequence
// (E in 512 zero bytes, encrypted once more), from one keyed cascade of the candidate master key.
void DeriveVerification(KeyedCascade& master, ByteArray* databaseKeyArray, ByteArray* encryptedKey,
                        ByteArray* verification)
{
    // The previous contents of both outputs are released first, because a trial reuses these
    // arrays. The two passes over the copy match GenerateEncryptedDatabaseKey exactly.
    encryptedKey->ReleaseResources();
    encryptedKey->data = new unsigned char[databaseKeyArray->length];
    encryptedKey->length = databaseKeyArray->length;
    std::memcpy(encryptedKey->data, databaseKeyArray->data, static_cast<size_t>(databaseKeyArray->length));
    master.SimpleEncrypt(encryptedKey->data, static_cast<size_t>(encryptedKey->length));
    master.SimpleEncrypt(encryptedKey->data, static_cast<size_t>(encryptedKey->length));
    verification->ReleaseResources();
    // The buffer is zero-filled and E is copied to its front, as in GenerateVerificationSequence,
    // so a right candidate reproduces the stored sequence byte for byte.
    verification->data = new unsigned char[Database::KeyLength]();
    verification->length = Database::KeyLength;
    ByteArray::Copy(encryptedKey, verification, 0, 0, encryptedKey->length);
    master.SimpleEncrypt(verification->data, static_cast<size_t>(verification->length));
}

// The cascade of the application key, keyed once for the process: the key never changes, and every
// sign-in and new user key would otherwise key its 69 ciphers again.
CascadePool& ApplicationCascades()
{
    // The pool and the once_flag are function statics. When the two key threads of SignIn first
    // arrive together, only one of them keys the pool.
    static CascadePool pool;
    static std::once_flag keyed;
    std::call_once(keyed, [] { pool.Reset(ApplicationKey); });
    return pool;
}

bool UsableKey(ByteArray* key)
{
    // A key must have data and at least 32 bytes before any cascade is keyed from it.
    return key != nullptr && key->data != nullptr && key->length >= 32;
}

bool WholeBlocks(ByteArray* bytes)
{
    // Null fails; an empty array passes, because 0 is a multiple of 16.
    return bytes != nullptr && bytes->length % 16 == 0;
}

}  // namespace

// ---- the cascade ----

void Database::SimpleEncrypt(ByteArray* key, ByteArray* in, ByteArray* out, bool consume)
{
    // When any check fails, out is left as it was. The input is still consumed when asked, so
    // callers may always hand over ownership.
    if (UsableKey(key) && WholeBlocks(in) && out != nullptr && in != out) {
        KeyedCascade cascade(key);
        cascade.SimpleEncrypt(in, out);
    }
    if (consume && in != nullptr)
        DeleteSecret(in);
}

// Same as the keyed form, but under the signed-in master key. With no session the lease is empty
// and out stays untouched.
void Database::SimpleEncrypt(ByteArray* in, ByteArray* out, bool consume)
{
    if (in != nullptr && out != nullptr) {
        CascadePool::Lease cascade(masterCascades);
        if (cascade)
            cascade->SimpleEncrypt(in, out);
    }
    if (consume && in != nullptr) {
        CryptoHelper::ShredByteArray(in);
        delete in;
    }
}

void Database::SimpleEncryptWithApplicationKey(ByteArray* in, ByteArray* out)
{
    // Whether or not anything is encrypted, in is always shredded and deleted: the caller gives up
    // the input on every path.
    if (WholeBlocks(in) && out != nullptr && in != out) {
        CascadePool::Lease cascade(ApplicationCascades());
        if (cascade)
            cascade->SimpleEncrypt(in, out);
    }
    DeleteSecret(in);
}

void Database::EncryptData(ByteArray* key, ByteArray* in, ByteArray* out)
{
    // Unlike SimpleEncrypt, this output carries an IV block ahead of the data; DecryptData
    // therefore needs input longer than one IV block.
    if (!UsableKey(key) || !WholeBlocks(in) || out == nullptr || in == out)
        return;
    KeyedCascade cascade(key);
    cascade.EncryptData(in, out);
}

void Database::DecryptData(ByteArray* key, ByteArray* in, ByteArray* out)
{
    if (!UsableKey(key) || in == nullptr || in->length <= KeyedCascade::IvBlockLength || !WholeBlocks(in) ||
        out == nullptr || in == out)
        return;
    KeyedCascade cascade(key);
    cascade.DecryptData(in, out);
}

// ---- keys ----

ByteArray* Database::GenerateUserEncryptionKey(ByteArray* databaseKeyArray, const wxString& userId,
                                               const wxString& password, const wxString& computerId)
{
    if (!UsableKey(databaseKeyArray))
        return nullptr;
    // The user id and the password are woven into one text. Passing a computer id weaves it in
    // too, which gives the key bound to that computer; an empty id gives the key for all
    // computers.
    wxString text = CryptoHelper::InterlaceStrings(userId, password);
    if (!computerId.empty()) {
        wxString bound = CryptoHelper::InterlaceStrings(text, computerId);
        CryptoHelper::ShredString(text);
        text.swap(bound);
    }
    // The text is sized to KeyLength bytes before it is encrypted.
    ByteArray* bytes = ByteArray::ConvertStringToByteArray(text, KeyLength);
    CryptoHelper::ShredString(text);
    ByteArray* inner = new ByteArray();
    // Passing true consumes bytes, so the plain user text is shredded here, even if encryption is
    // skipped.
    SimpleEncrypt(databaseKeyArray, bytes, inner, true);
    ByteArray* key = new ByteArray();
    // The application key wraps the result. SimpleEncryptWithApplicationKey consumes inner.
    SimpleEncryptWithApplicationKey(inner, key);
    return key;
}

ByteArray* Database::GenerateRandomEncryptionKey(ByteArray* key)
{
    // The key must be exactly KeyLength bytes, because each of the three parts below is read at
    // every index up to KeyLength.
    if (!UsableKey(key) || key->length != KeyLength)
        return nullptr;
    KeyedCascade cascade(key);
    // Three parts are each encrypted under the key: the key itself, the CPU id and fresh random
    // bytes.
    Secret a(key->Clone());
    cascade.SimpleEncrypt(a->data, KeyLength);
    wxString cpu = Global::GetCpuId();
    Secret b(ByteArray::ConvertStringToByteArray(cpu, KeyLength));
    CryptoHelper::ShredString(cpu);
    cascade.SimpleEncrypt(b->data, KeyLength);
    Secret c(Global::GenerateRandomByteArray(KeyLength));
    // If the random bytes cannot be made, no key is made; the Secret wrappers shred a and b.
    if (c == nullptr || c->length != KeyLength)
        return nullptr;
    cascade.SimpleEncrypt(c->data, KeyLength);
    ByteArray* result = new ByteArray(KeyLength);
    for (int i = 0; i < KeyLength; ++i)
        result->data[i] = i % 3 == 0 ? a->data[i] : (i % 3 == 1 ? b->data[i] : c->data[i]);
    return result;
}

ByteArray* Database::GenerateEncryptedDatabaseKey(ByteArray* masterKey, ByteArray* databaseKeyArray)
{
    if (!UsableKey(masterKey) || !WholeBlocks(databaseKeyArray))
        return nullptr;
    KeyedCascade cascade(masterKey);
    ByteArray* result = databaseKeyArray->Clone();
    // Two passes, the same as DeriveVerification, so the stored key and the one a sign-in rebuilds
    // agree.
    cascade.SimpleEncrypt(result->data, static_cast<size_t>(result->length));
    cascade.SimpleEncrypt(result->data, static_cast<size_t>(result->length));
    return result;
}

ByteArray* Database::GenerateVerificationSequence(ByteArray* masterKey, ByteArray* encryptedDatabaseKey)
{
    if (!UsableKey(masterKey) || encryptedDatabaseKey == nullptr)
        return nullptr;
    // KeyLength zero bytes with the encrypted key copied to the front, then one more pass under
    // the master key.
    ByteArray* result = new ByteArray(KeyLength, 0);
    ByteArray::Copy(encryptedDatabaseKey, result, 0, 0, encryptedDatabaseKey->length);
    KeyedCascade cascade(masterKey);
    cascade.SimpleEncrypt(result->data, KeyLength);
    return result;
}

ByteArray* Database::GenerateAccountEncryptionKey()
{
    if (encryptionKey == nullptr || encryptedDatabaseKey == nullptr || !WholeBlocks(encryptedDatabaseKey))
        return nullptr;
    CascadePool::Lease master(masterCascades);
    if (!master)
        return nullptr;
    // The record key depends on the creation date: a database whose date block does not decrypt
    // signs in, but every record then reads back with empty fields.
    Secret key(encryptedDatabaseKey->Clone());
    // The ten-character creation date overwrites the first ten bytes of the copy of the encrypted
    // database key. A different date therefore gives a different record key.
    std::unique_ptr<ByteArray> date(ByteArray::ConvertStringToByteArray(CalendarTime::Format(startDate, false)));
    ByteArray::Copy(date.get(), key.get(), 0, 0, 10);
    master->SimpleEncrypt(key->data, static_cast<size_t>(key->length));
    ByteArray* result = new ByteArray();
    // The key is released here because SimpleEncryptWithApplicationKey shreds and deletes what it
    // is given.
    SimpleEncryptWithApplicationKey(key.release(), result);
    return result;
}

// ---- signing in and out ----

bool Database::SignIn(const wxString& userId, const wxString& password)
{
    // Any earlier session ends first, so a failed sign-in leaves the database signed out.
    SignOut();
    const int users = numberOfCredentials;
    if (users <= 0 || encryptedEncryptionKeys == nullptr || !HasLength(verificationSequence, KeyLength) ||
        !UsableKey(databaseKeyArray) || !WholeBlocks(databaseKeyArray))
        return false;
    // Only slots that lie wholly inside the array can be tried.
    const int slots = encryptedEncryptionKeys->length / EncryptedKeyLength < users
                          ? encryptedEncryptionKeys->length / EncryptedKeyLength
                          : users;
    if (slots <= 0)
        return false;
    // The key bound to this computer and the key for all computers, one on each of two threads.
    Secret here, anywhere;
    {
        // The computer id is read once, before the threads start, and both threads share it.
        const wxString computer = Global::GetComputerId();
        std::atomic<int> nextKey{0};
        std::atomic<bool> keysFailed{false};
        // Each of the two threads takes the next index. Index 0 builds the key bound to this
        // computer and index 1 the key for all computers; a thread that finds no index left does
        // nothing.
        RunOnThreads(2, [&]() {
            try {
                for (int k = nextKey++; k < 2; k = nextKey++)
                    (k == 0 ? here : anywhere)
                        .reset(GenerateUserEncryptionKey(databaseKeyArray, userId, password, k == 0 ? computer : wxString()));
            } catch (...) {
                keysFailed = true;  // out of memory: no sign-in
            }
        });
        if (keysFailed)
            return false;
    }

    // Trial k opens slot k / 2, first with the key bound to this computer, then with the key for
    // all computers. Trials run on every core; the lowest matching trial wins, exactly as if they
    // ran one after the other, so the earliest slot whose key opens is the user signed in.
    const int trials = 2 * slots;
    std::atomic<int> next{0};
    // INT_MAX stands for "no match yet", so no trial is cut short until a match is found.
    std::atomic<int> bestTrial{INT_MAX};
    std::mutex matchLock;
    std::atomic<bool> failed{false};
    Secret matchedKey;
    Secret matchedEncryptedKey;
    int threads = WorkerThreadCount(0);
    // There are never more threads than trials; a database with one user runs two threads.
    if (threads > trials)
        threads = trials;
    RunOnThreads(threads, [&]() {
        try {
            // Each thread keys both user cascades once and reuses them for all its trials.
            KeyedCascade hereCascade(here.get());
            KeyedCascade anywhereCascade(anywhere.get());
            // A trial at or above the best match so far cannot win, so the threads stop taking
            // trials once one below it has matched.
            for (int k = next++; k < trials && k < bestTrial.load(); k = next++) {
                const unsigned char* slot = encryptedEncryptionKeys->data + static_cast<size_t>(k / 2) * EncryptedKeyLength;
                Secret candidate(new ByteArray(KeyLength));
                (k % 2 == 0 ? hereCascade : anywhereCascade).DecryptData(slot, EncryptedKeyLength, candidate->data);
                KeyedCascade master(candidate.get());
                Secret encryptedKey(new ByteArray());
                std::unique_ptr<ByteArray> verification(new ByteArray());
                DeriveVerification(master, databaseKeyArray, encryptedKey.get(), verification.get());
                // A wrong candidate is shredded when its Secret leaves scope at continue.
                if (!ByteArray::Equals(verification.get(), verificationSequence))
                    continue;
                std::lock_guard<std::mutex> guard(matchLock);
                // The best trial is checked again under the lock: another thread may have recorded
                // a lower match since the test outside it.
                if (k < bestTrial.load()) {
                    bestTrial = k;
                    matchedKey = std::move(candidate);
                    matchedEncryptedKey = std::move(encryptedKey);
                }
            }
        } catch (...) {
            // Out of memory: a trial may be left undone, so no match can be trusted to be the lowest.
            failed = true;
        }
    });
    if (matchedKey == nullptr || failed)
        return false;

    // The matched keys are handed to SetSessionKeys, and the Secrets give them up.
    SetSessionKeys(matchedKey.release(), matchedEncryptedKey.release(), nullptr);
    TakeStartDate();
    // Two trials per slot, so for example trial 5 (slot 2, the key for all computers) signs in
    // user 2.
    userSignedIn = bestTrial.load() / 2;
    return true;
}

void Database::SignOut()
{
    DropKeptSlotTexts();
    SetSessionKeys(nullptr, nullptr, nullptr);
    // -1 means no user is signed in.
    userSignedIn = -1;
}

void Database::SetEncryptionKey(ByteArray* key)
{
    SignOut();
    if (key == nullptr)
        return;
    // With an unusable key or key array, no encrypted key or verification sequence can be made:
    // the key is set alone and the old sequence is dropped.
    if (!UsableKey(key) || !UsableKey(databaseKeyArray) || !WholeBlocks(databaseKeyArray)) {
        SetSessionKeys(key, nullptr, nullptr);
        delete verificationSequence;
        verificationSequence = nullptr;
    } else {
        ByteArray* encryptedKey = GenerateEncryptedDatabaseKey(key, databaseKeyArray);
        delete verificationSequence;
        verificationSequence = GenerateVerificationSequence(key, encryptedKey);
        SetSessionKeys(key, encryptedKey, nullptr);
    }
    TakeStartDate();
    // A key set directly counts as user 0.
    userSignedIn = 0;
}

void Database::TakeStartDate()
{
    // The record key is made from the creation date. A start-date block that does not decrypt leaves
    // the date unknown: a key made from any other date reads every record empty and would store what
    // the user adds under a key nobody can make again. So there is no record key then, and the
    // database is damaged: open for reading only.
    damaged = !DecryptStartDateBlock();
    // Runs after the start date is read, because stamps that do not parse fall back to startDate.
    ExtractDatesFromConfiguration();
    accountEncryptionKey = damaged ? nullptr : GenerateAccountEncryptionKey();
    recordCascades.Reset(accountEncryptionKey);
}

// ---- users ----

bool Database::HasCredentialSlots(int index)
{
    // The index must name a user, and both arrays must hold a whole slot for it. The sums are
    // taken in long long so that the product cannot overflow int.
    return encryptedCredentials != nullptr && encryptedEncryptionKeys != nullptr && index >= 0 &&
           index < numberOfCredentials &&
           (static_cast<long long>(index) + 1) * EncryptedKeyLength <= encryptedCredentials->length &&
           (static_cast<long long>(index) + 1) * EncryptedKeyLength <= encryptedEncryptionKeys->length;
}

ByteArray* Database::EncryptCredential(const wxString& userId, const wxString& computerId)
{
    Credential credential;
    credential.userId = userId;
    credential.computerId = computerId;
    // Each credential records the moment it was written, to the second.
    credential.time = FormatTimeStamp(CurrentTime());
    wxString text = credential.GetCombinedString();
    ByteArray* block = nullptr;
    EncryptText(masterCascades, text, CredentialTextLength, block);
    return block;
}

Credential* Database::DecryptCredential(ByteArray* encryptedCredential)
{
    wxString text = DecryptText(masterCascades, encryptedCredential);
    Credential* credential = Credential::GetObjectFromCombinedString(text);
    CryptoHelper::ShredString(text);
    return credential;
}

int Database::AddCredential(ByteArray* encryptedCredential, ByteArray* encryptedKey)
{
    if (encryptedCredential == nullptr || encryptedKey == nullptr || encryptedCredentials == nullptr ||
        encryptedEncryptionKeys == nullptr)
        return DatabaseChange_Refused;
    // The user count is one byte in the file: it must never wrap to 0.
    if (numberOfCredentials >= MaximumNumberOfCredentials)
        return DatabaseChange_Full;
    // Both arrays grow by one slot each, so the file limit must allow two slots' worth of bytes.
    if (!HasRoomFor(2 * EncryptedKeyLength))
        return DatabaseChange_TooLong;
    ByteArray::AddItemIntoByteArray(encryptedCredentials, encryptedCredential, EncryptedKeyLength);
    ByteArray::AddItemIntoByteArray(encryptedEncryptionKeys, encryptedKey, EncryptedKeyLength);
    ++numberOfCredentials;
    return DatabaseChange_Done;
}

int Database::UpdateCredential(ByteArray* encryptedCredential, ByteArray* encryptedKey, int index)
{
    if (encryptedCredential == nullptr || encryptedKey == nullptr || !HasCredentialSlots(index))
        return DatabaseChange_Refused;
    ByteArray::UpdateItemInByteArray(encryptedCredentials, encryptedCredential, EncryptedKeyLength, index);
    ByteArray::UpdateItemInByteArray(encryptedEncryptionKeys, encryptedKey, EncryptedKeyLength, index);
    return DatabaseChange_Done;
}

int Database::RemoveCredential(int index)
{
    if (!HasCredentialSlots(index))
        return DatabaseChange_Refused;
    // Removing the signed-in user's own slot would leave the session standing for another user
    // (the one that moves into the slot); it is refused instead.
    if (index == userSignedIn)
        return DatabaseChange_SignedInUser;
    ByteArray::RemoveItemFromByteArray(encryptedCredentials, EncryptedKeyLength, index);
    ByteArray::RemoveItemFromByteArray(encryptedEncryptionKeys, EncryptedKeyLength, index);
    --numberOfCredentials;
    // Users after the removed one move down one slot. For example, a session as user 3 becomes
    // user 2 when user 1 is removed.
    if (index < userSignedIn)
        --userSignedIn;
    return DatabaseChange_Done;
}

ByteArray* Database::GetEncryptedCredential(int index)
{
    if (!HasCredentialSlots(index))
        return nullptr;
    return CopyBlockAt(encryptedCredentials, index);
}

ByteArray* Database::GetEncryptedEncryptionKey(int index)
{
    if (!HasCredentialSlots(index))
        return nullptr;
    return CopyBlockAt(encryptedEncryptionKeys, index);
}

int Database::WriteUserAccount(const wxString& userId, const wxString& password, const wxString& computerId,
                               int index)
{
    if (!IsSignedIn() || encryptionKey == nullptr)
        return DatabaseChange_NotSignedIn;
    const bool append = index < 0;
    // Appending needs both arrays present; updating needs the slot to exist.
    if (!UsableKey(databaseKeyArray) || (append ? encryptedCredentials == nullptr || encryptedEncryptionKeys == nullptr
                                                : !HasCredentialSlots(index)))
        return DatabaseChange_Refused;
    if (append && numberOfCredentials >= MaximumNumberOfCredentials)
        return DatabaseChange_Full;
    std::unique_ptr<ByteArray> credential(EncryptCredential(userId, computerId));
    // Any failure to encrypt the credential, including text too long for its slot, is reported as
    // TooLong.
    if (credential == nullptr)
        return DatabaseChange_TooLong;
    Secret userKey(GenerateUserEncryptionKey(databaseKeyArray, userId, password, computerId));
    std::unique_ptr<ByteArray> wrapped(new ByteArray());
    // The current master key is wrapped under the new user key, so this user's password opens the
    // same database.
    EncryptData(userKey.get(), encryptionKey, wrapped.get());
    return append ? AddCredential(credential.get(), wrapped.get())
                  : UpdateCredential(credential.get(), wrapped.get(), index);
}

int Database::AddUserAccount(const wxString& userId, const wxString& password, const wxString& computerId)
{
    return WriteUserAccount(userId, password, computerId, -1);
}

int Database::UpdateUserAccount(const wxString& userId, const wxString& password, const wxString& computerId)
{
    // A user may change only their own slot.
    return IsSignedIn() ? WriteUserAccount(userId, password, computerId, userSignedIn) : DatabaseChange_NotSignedIn;
}

int Database::RemoveUserAccount(int index)
{
    if (!IsSignedIn())
        return DatabaseChange_NotSignedIn;
    // User 0 created the database and is never removed.
    if (index < 1 || index >= numberOfCredentials)
        return DatabaseChange_Refused;
    return RemoveCredential(index);
}

CredentialList* Database::GetUserAccountList()
{
    if (!IsSignedIn() || encryptionKey == nullptr || encryptedCredentials == nullptr)
        return nullptr;
    int count = encryptedCredentials->length / EncryptedKeyLength;
    // Only users that have a whole slot in the array are listed.
    if (numberOfCredentials < count)
        count = numberOfCredentials;
    Slots slots;
    slots.base = encryptedCredentials->data;
    slots.slotSize = EncryptedKeyLength;
    // Each slot is read by the same field-count rule as record slots.
    std::vector<wxString> texts = DecryptSlots(masterCascades, slots, count, Credential::Fields.size());
    CredentialList* list = new CredentialList();
    for (wxString& text : texts) {
        list->Append(Credential::GetObjectFromCombinedString(text));
        CryptoHelper::ShredString(text);
    }
    return list;
}

// ---- a new database ----

Database* Database::CreateDatabase(const wxString& path, ByteArray* keyArray, const wxString& userId,
                                   const wxString& password)
{
    // The key array must be exactly KeyLength bytes.
    if (!UsableKey(keyArray) || keyArray->length != KeyLength)
        return nullptr;
    std::unique_ptr<Database> database(new Database());
    database->databasePath = path;
    database->majorVersion = Global::DatabaseVersionMajor;
    database->minorVersion = Global::DatabaseVersionMinor;
    database->buildVersion = Global::DatabaseVersionBuild;
    database->databaseKeyArray = keyArray->Clone();

    // The first user may sign in on any computer.
    Secret userKey(GenerateUserEncryptionKey(database->databaseKeyArray, userId, password, wxString()));
    // The master key mixes the first user's key, the CPU id and random bytes.
    ByteArray* master = GenerateRandomEncryptionKey(userKey.get());
    if (master == nullptr)
        return nullptr;
    ByteArray* encryptedKey = GenerateEncryptedDatabaseKey(master, database->databaseKeyArray);
    database->verificationSequence = GenerateVerificationSequence(master, encryptedKey);
    // The session keys must be set before EncryptStartDateBlock, EncryptConfiguration and
    // GenerateAccountEncryptionKey, all of which lease the master cascade.
    database->SetSessionKeys(master, encryptedKey, nullptr);

    database->startDate = CurrentTime();
    database->EncryptStartDateBlock();
    Configuration configuration;
    configuration.cloudServiceName = Global::CloudServiceName_Default;
    database->configurationBlock = database->EncryptConfiguration(&configuration);
    // The record key is built from the start date set above.
    database->accountEncryptionKey = database->GenerateAccountEncryptionKey();
    database->recordCascades.Reset(database->accountEncryptionKey);

    std::unique_ptr<ByteArray> credential(database->EncryptCredential(userId, wxString()));
    if (credential == nullptr)
        return nullptr;
    database->encryptedCredentials = credential.release();
    database->encryptedEncryptionKeys = new ByteArray();
    // The master key is wrapped under the first user's key as slot 0.
    EncryptData(userKey.get(), master, database->encryptedEncryptionKeys);
    database->numberOfCredentials = 1;
    database->accountTable = new Table();
    database->financialTable = new Table();
    database->contactTable = new Table();
    database->productTable = new Table();
    // The new database opens signed in as its first user.
    database->userSignedIn = 0;
    return database.release();
}
