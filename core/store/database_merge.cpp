// Keeping two copies of one database in step: the local copy and a copy kept in a cloud folder.
//
// Two copies of one database hold identical entries for everything neither side touched since they
// parted: a credential slot or a record slot is rewritten only when its user or record changes, and
// every slot written starts with a fresh random IvBlock. So an entry is found unchanged in the other
// copy by its bytes, and only the entries that differ are decrypted; those that read alike (each copy
// wrote the same record on its own) are one entry.
//
// Of an entry that one copy has and the other lacks, what the local copy knows of its last
// synchronisation (LastSynchronisation: the entries both copies held then) tells which copy changed:
// one held then was removed (or replaced) by the copy that lacks it, and goes; one not held then was
// added (or is a change) by the copy that has it, and stays or arrives. No entry's time is read: a
// copy passes on changes made long before the other copy's last synchronisation as soon as it
// synchronises itself, and many saves and synchronisations fall in one second.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/records/account.h"
#include "core/records/clouddataobject.h"
#include "core/records/contact.h"
#include "core/store/database.h"
#include "core/records/financial.h"
#include "core/app/global.h"
#include "core/records/product.h"
#include "core/records/recordfields.h"
#include "core/app/shellservices.h"

namespace {

// Statuses of the cloud worker that the merge reports (the shell's CloudStatusEnum).
const int StatusMismatch = -1;
const int StatusSyncStarted = 9;

bool SameInstant(const wxDateTime& a, const wxDateTime& b)
{
    if (!a.IsValid() || !b.IsValid())
        return a.IsValid() == b.IsValid();
    return a.IsEqualTo(b);
}

// True when a decrypted text is the text of a record: its first field reads. A slot that does not
// decrypt with the key gives no text or bytes that are no combined string.
bool Decrypts(const wxString& text)
{
    size_t pos = 0;
    wxString field;
    const bool read = CombinedString::ExtractAt(text, pos, field);
    CryptoHelper::ShredString(field);
    return read;
}

// A hash of a decrypted text, read in place (no copy of the text is made).
size_t MergeTextHash(const wxString& text)
{
    const wchar_t* chars = text.wc_str();
    size_t hash = 1469598103934665603ull;
    for (size_t i = 0, n = text.length(); i < n; ++i) {
        hash ^= static_cast<size_t>(chars[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Pairs the entries of two lists whose decrypted texts are equal (each at most once): the same
// record written by each copy on its own. Only entries new since the last synchronisation pair (those
// held then were removed by the other copy, whatever it wrote since); empty texts (entries that do
// not decrypt) pair with nothing. Gives, for each source text, the target position paired with it or -1.
std::vector<int> PairEqualTexts(const std::vector<wxString>& targetTexts, const std::vector<char>& targetHeld,
                                const std::vector<wxString>& sourceTexts, const std::vector<char>& sourceHeld,
                                std::vector<char>& targetPaired)
{
    std::vector<int> sourceMate(sourceTexts.size(), -1);
    targetPaired.assign(targetTexts.size(), 0);
    if (targetTexts.empty() || sourceTexts.empty())
        return sourceMate;
    std::unordered_multimap<size_t, size_t> targetByHash;
    targetByHash.reserve(targetTexts.size());
    for (size_t k = 0; k < targetTexts.size(); ++k)
        if (!targetTexts[k].empty() && !targetHeld[k])
            targetByHash.emplace(MergeTextHash(targetTexts[k]), k);
    for (size_t k = 0; k < sourceTexts.size(); ++k) {
        if (sourceTexts[k].empty() || sourceHeld[k])
            continue;
        const auto range = targetByHash.equal_range(MergeTextHash(sourceTexts[k]));
        for (auto it = range.first; it != range.second; ++it) {
            if (!targetPaired[it->second] && targetTexts[it->second] == sourceTexts[k]) {
                targetPaired[it->second] = 1;
                sourceMate[k] = static_cast<int>(it->second);
                break;
            }
        }
    }
    return sourceMate;
}

std::string FrontOf(const unsigned char* slot)
{
    return std::string(reinterpret_cast<const char*>(slot), KeyedCascade::IvBlockLength);
}

// The list of LastSynchronisation a table's entries are in.
LastSynchronisation::List ListOf(CloudDataTypeEnum type)
{
    return static_cast<LastSynchronisation::List>(static_cast<int>(type) - 1);
}

}  // namespace

// ---- record tables ----

void Database::DecryptRecordSlots(const std::vector<SlotToDecrypt>& slots, size_t fieldCount)
{
    if (slots.empty())
        return;
    std::atomic<size_t> next{0};
    const int threads = std::min<int>(WorkerThreadCount(0), static_cast<int>(slots.size()));
    RunOnThreads(threads, [&]() {
        // A thread keeps one leased cascade per database it meets (the two copies share a key, but
        // each has its own pool).
        std::vector<std::pair<Database*, std::unique_ptr<CascadePool::Lease>>> leases;
        try {
            std::vector<unsigned char> buffer(Table::RecordSize);
            for (size_t k = next++; k < slots.size(); k = next++) {
                const SlotToDecrypt& job = slots[k];
                CascadePool::Lease* lease = nullptr;
                for (auto& held : leases)
                    if (held.first == job.database)
                        lease = held.second.get();
                if (lease == nullptr) {
                    leases.emplace_back(job.database, std::make_unique<CascadePool::Lease>(job.database->recordCascades));
                    lease = leases.back().second.get();
                }
                const unsigned char* slot = job.table->ReadSlot(job.slot, buffer.data());
                if (*lease && slot != nullptr)
                    *job.text = job.database->DecryptRecordText(*lease->get(), slot, fieldCount);
            }
        } catch (...) {
            // Out of memory on a worker: the slots it did not reach read as entries that do not decrypt.
        }
    });
}

template <class R>
CloudDataList* Database::SyncRecords(Database* source, Database* target, Table* sourceTable, Table* targetTable,
                                     CloudDataTypeEnum type, const LastSynchronisation& last)
{
    if (source == nullptr || target == nullptr || sourceTable == nullptr || targetTable == nullptr)
        return nullptr;
    std::unique_ptr<CloudDataList> changes(new CloudDataList());
    const int sourceCount = TableSlots(sourceTable);
    const int targetCount = TableSlots(targetTable);

    // Match byte-identical entries: an entry's front (its random IvBlock) finds the candidates, all
    // bytes confirm. Each source entry matches one target entry at most, the first in slot order.
    // A slot that cannot be read from its file ends the merge of the table with nothing changed: its
    // entry could otherwise be taken for one the other copy no longer has.
    std::vector<unsigned char> sourceBuffer(Table::RecordSize), targetBuffer(Table::RecordSize);
    std::unordered_multimap<std::string, int> sourceByFront;
    sourceByFront.reserve(static_cast<size_t>(sourceCount));
    for (int i = 0; i < sourceCount; ++i) {
        const unsigned char* slot = sourceTable->ReadSlot(i, sourceBuffer.data());
        if (slot == nullptr)
            return nullptr;
        sourceByFront.emplace(FrontOf(slot), i);
    }
    const LastSynchronisation::List list = ListOf(type);
    std::vector<char> sourceMatched(static_cast<size_t>(sourceCount), 0);
    std::vector<int> targetLeft;
    std::vector<char> targetHeld;
    for (int j = 0; j < targetCount; ++j) {
        const unsigned char* slot = targetTable->ReadSlot(j, targetBuffer.data());
        if (slot == nullptr)
            return nullptr;
        int match = -1;
        const auto range = sourceByFront.equal_range(FrontOf(slot));
        for (auto it = range.first; it != range.second; ++it) {
            const int i = it->second;
            if (sourceMatched[static_cast<size_t>(i)] || (match >= 0 && i >= match))
                continue;
            const unsigned char* candidate = sourceTable->ReadSlot(i, sourceBuffer.data());
            if (candidate == nullptr)
                return nullptr;
            if (std::memcmp(candidate, slot, Table::RecordSize) == 0)
                match = i;
        }
        if (match >= 0) {
            sourceMatched[static_cast<size_t>(match)] = 1;
        } else {
            targetLeft.push_back(j);
            targetHeld.push_back(last.Held(list, true, slot, Table::RecordSize) ? 1 : 0);
        }
    }
    std::vector<int> sourceLeft;
    std::vector<char> sourceHeld;
    for (int i = 0; i < sourceCount; ++i) {
        if (sourceMatched[static_cast<size_t>(i)])
            continue;
        const unsigned char* slot = sourceTable->ReadSlot(i, sourceBuffer.data());
        if (slot == nullptr)
            return nullptr;
        sourceLeft.push_back(i);
        sourceHeld.push_back(last.Held(list, false, slot, Table::RecordSize) ? 1 : 0);
    }

    // Only the entries that differ are decrypted, those of both copies together on every core.
    std::vector<wxString> targetTexts(targetLeft.size()), sourceTexts(sourceLeft.size());
    std::vector<SlotToDecrypt> jobs;
    jobs.reserve(targetLeft.size() + sourceLeft.size());
    for (size_t k = 0; k < targetLeft.size(); ++k)
        jobs.push_back({target, targetTable, targetLeft[k], &targetTexts[k]});
    for (size_t k = 0; k < sourceLeft.size(); ++k)
        jobs.push_back({source, sourceTable, sourceLeft[k], &sourceTexts[k]});
    DecryptRecordSlots(jobs, R::Fields.size());
    // Entries new on both sides that read alike are one record: the target keeps its entry, the
    // source's is not added.
    std::vector<char> targetPaired;
    const std::vector<int> sourceMate = PairEqualTexts(targetTexts, targetHeld, sourceTexts, sourceHeld, targetPaired);

    // Target entries the source no longer has: those held at the last synchronisation, which the
    // source removed or replaced since, and those that do not decrypt. The index of each removal is
    // the slot it had when it was removed (after the removals before it).
    std::vector<char> keep(static_cast<size_t>(targetCount), 1);
    int removed = 0;
    for (size_t k = 0; k < targetLeft.size(); ++k) {
        const bool decrypts = Decrypts(targetTexts[k]);
        if (targetPaired[k] || (decrypts && !targetHeld[k])) {
            CryptoHelper::ShredString(targetTexts[k]);
            continue;
        }
        bool upgraded = false;
        std::unique_ptr<R> record(R::GetObjectFromCombinedString(targetTexts[k], upgraded));
        CryptoHelper::ShredString(targetTexts[k]);
        const int j = targetLeft[k];
        keep[static_cast<size_t>(j)] = 0;
        changes->Add(new CloudDataObject(CloudDataObject::Removed, type, j - removed, record.release()));
        ++removed;
    }
    if (removed > 0)
        targetTable->KeepOnly(keep);

    // Source entries the target lacks that were not held at the last synchronisation: the source
    // added or changed them since. They are appended byte for byte, so the two copies hold identical
    // entries again. One that does not fit ends the merge: merged without it, the upload would take
    // it from the cloud copy too.
    for (size_t k = 0; k < sourceLeft.size(); ++k) {
        const bool decrypts = Decrypts(sourceTexts[k]);
        if (sourceMate[k] >= 0 || sourceHeld[k] || !decrypts) {
            CryptoHelper::ShredString(sourceTexts[k]);
            continue;
        }
        bool upgraded = false;
        std::unique_ptr<R> record(R::GetObjectFromCombinedString(sourceTexts[k], upgraded));
        CryptoHelper::ShredString(sourceTexts[k]);
        if (!target->HasRoomFor(Table::RecordSize))
            return nullptr;
        std::unique_ptr<ByteArray> entry(sourceTable->LoadRecord(sourceLeft[k]));
        const int index = targetTable->AddRecord(entry.get());
        if (index < 0)
            return nullptr;
        changes->Add(new CloudDataObject(CloudDataObject::Added, type, index, record.release()));
    }
    return changes.release();
}

template CloudDataList* Database::SyncRecords<Account>(Database*, Database*, Table*, Table*, CloudDataTypeEnum,
                                                       const LastSynchronisation&);
template CloudDataList* Database::SyncRecords<Financial>(Database*, Database*, Table*, Table*, CloudDataTypeEnum,
                                                         const LastSynchronisation&);
template CloudDataList* Database::SyncRecords<Contact>(Database*, Database*, Table*, Table*, CloudDataTypeEnum,
                                                       const LastSynchronisation&);
template CloudDataList* Database::SyncRecords<Product>(Database*, Database*, Table*, Table*, CloudDataTypeEnum,
                                                       const LastSynchronisation&);

// ---- users ----

CloudDataList* Database::SyncCredentials(Database* source, Database* target, const LastSynchronisation& last)
{
    if (source == nullptr || target == nullptr)
        return nullptr;
    std::unique_ptr<CloudDataList> changes(new CloudDataList());
    std::vector<std::unique_ptr<ByteArray>> sourceSlots;
    for (int i = 0; i < source->numberOfCredentials; ++i) {
        std::unique_ptr<ByteArray> slot(source->GetEncryptedCredential(i));
        if (slot == nullptr)
            break;
        sourceSlots.push_back(std::move(slot));
    }
    std::vector<char> matched(sourceSlots.size(), 0);
    // Whether a credential slot decrypts with a database's master key.
    auto decrypts = [](Database* database, ByteArray* slot) {
        wxString text = DecryptText(database->masterCascades, slot);
        const bool read = Decrypts(text);
        CryptoHelper::ShredString(text);
        return read;
    };
    auto held = [&last](ByteArray* slot, bool inTarget) {
        return last.Held(LastSynchronisation::Users, inTarget, slot->data, static_cast<size_t>(slot->length));
    };

    bool changed = false;
    for (int j = 0; j < target->numberOfCredentials; ++j) {
        std::unique_ptr<ByteArray> slot(target->GetEncryptedCredential(j));
        if (slot == nullptr)
            break;
        bool found = false;
        for (size_t i = 0; i < sourceSlots.size() && !found; ++i) {
            if (!matched[i] && ByteArray::Equals(sourceSlots[i].get(), slot.get())) {
                matched[i] = 1;
                found = true;
            }
        }
        if (found || (!held(slot.get(), true) && decrypts(target, slot.get())))
            continue;
        // User 0 is never removed here, nor the signed-in user (the database refuses that): such a
        // user stays, and the walk goes on with the next slot.
        if (j == 0 || target->RemoveCredential(j) != DatabaseChange_Done)
            continue;
        changed = true;
        --j;  // the next user moved into slot j
    }
    for (size_t i = 0; i < sourceSlots.size(); ++i) {
        if (matched[i] || held(sourceSlots[i].get(), false) || !decrypts(source, sourceSlots[i].get()))
            continue;
        std::unique_ptr<ByteArray> key(source->GetEncryptedEncryptionKey(static_cast<int>(i)));
        // A 256th user is refused by the database (the count is one byte): it does not arrive.
        const int result = i == 0 ? target->UpdateCredential(sourceSlots[i].get(), key.get(), 0)
                                  : target->AddCredential(sourceSlots[i].get(), key.get());
        if (result == DatabaseChange_Done)
            changed = true;
    }
    if (changed)
        changes->Add(new CloudDataObject(CloudDataObject::Changed, CloudDataTypeCredentials, -1, nullptr));
    return changes.release();
}

LastSynchronisation Database::HeldEntries()
{
    LastSynchronisation held;
    for (int j = 0; j < numberOfCredentials; ++j) {
        std::unique_ptr<ByteArray> slot(GetEncryptedCredential(j));
        if (slot == nullptr)
            return LastSynchronisation();
        held.Add(LastSynchronisation::Users, slot->data, static_cast<size_t>(slot->length));
    }
    // The record slots are read and fingerprinted on every core: a database of 10,000 records holds
    // 40 MB of them.
    const std::pair<Table*, LastSynchronisation::List> tables[] = {{accountTable, LastSynchronisation::Accounts},
                                                                   {financialTable, LastSynchronisation::Financials},
                                                                   {contactTable, LastSynchronisation::Contacts},
                                                                   {productTable, LastSynchronisation::Products}};
    struct Job {
        const Table* table;
        int slot;
    };
    std::vector<Job> jobs;
    for (const auto& table : tables)
        for (int i = 0, n = TableSlots(table.first); i < n; ++i)
            jobs.push_back({table.first, i});
    std::vector<LastSynchronisation::Fingerprint> fingerprints(jobs.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> unreadable{false};
    RunOnThreads(std::min<int>(WorkerThreadCount(0), static_cast<int>(jobs.size() / 256 + 1)), [&]() {
        std::vector<unsigned char> buffer(Table::RecordSize);
        for (size_t k = next++; k < jobs.size() && !unreadable; k = next++) {
            const unsigned char* slot = jobs[k].table->ReadSlot(jobs[k].slot, buffer.data());
            if (slot == nullptr)
                unreadable = true;
            else
                fingerprints[k] = LastSynchronisation::FingerprintOf(slot, Table::RecordSize);
        }
    });
    if (unreadable)
        return LastSynchronisation();
    size_t k = 0;
    for (const auto& table : tables)
        for (int i = 0, n = TableSlots(table.first); i < n; ++i)
            held.Add(table.second, fingerprints[k++]);
    held.Seal();
    return held;
}

// ---- the whole database ----

void Database::TakeHeaderBlocks(Database* source)
{
    // Both copies come from one database: the same master key gives the same verification sequence
    // and the same creation date. A block of source that says otherwise is damaged (or not of this
    // database); taking it would make this copy unreadable, so only blocks that read are taken.
    if (HasLength(source->verificationSequence, KeyLength) && encryptionKey != nullptr &&
        encryptedDatabaseKey != nullptr) {
        std::unique_ptr<ByteArray> expected(GenerateVerificationSequence(encryptionKey, encryptedDatabaseKey));
        if (expected != nullptr && ByteArray::Equals(expected.get(), source->verificationSequence)) {
            delete verificationSequence;
            verificationSequence = source->verificationSequence->Clone();
        }
    }
    if (HasLength(source->startDateBlock, EncryptedKeyLength)) {
        wxString text = DecryptText(masterCascades, source->startDateBlock);
        wxString mine = DecryptText(masterCascades, startDateBlock);
        if (!text.empty() && text == mine) {
            delete startDateBlock;
            startDateBlock = source->startDateBlock->Clone();
        }
        CryptoHelper::ShredString(text);
        CryptoHelper::ShredString(mine);
    }
    if (HasLength(source->configurationBlock, ConfigurationBlockLength)) {
        wxString text = DecryptBlockText(masterCascades, source->configurationBlock, Configuration::Fields.size());
        // Every field of a configuration reads: the block is one.
        size_t pos = 0;
        wxString field;
        bool whole = !text.empty();
        for (size_t k = 0; k < Configuration::Fields.size() && whole; ++k)
            whole = CombinedString::ExtractAt(text, pos, field);
        CryptoHelper::ShredString(field);
        CryptoHelper::ShredString(text);
        if (whole) {
            delete configurationBlock;
            configurationBlock = source->configurationBlock->Clone();
            ExtractDatesFromConfiguration();
        }
    }
}

CloudDataList* Database::Sync(Database* source, Database* target, const LastSynchronisation& last)
{
    std::unique_ptr<CloudDataList> result(new CloudDataList());
    if (source == nullptr || target == nullptr)
        return result.release();
    const unsigned char theirs[3] = {source->majorVersion, source->minorVersion, source->buildVersion};
    const unsigned char mine[3] = {target->majorVersion, target->minorVersion, target->buildVersion};
    if (std::memcmp(theirs, mine, 3) > 0) {
        target->majorVersion = theirs[0];
        target->minorVersion = theirs[1];
        target->buildVersion = theirs[2];
    }
    target->TakeHeaderBlocks(source);

    std::unique_ptr<CloudDataList> parts[] = {
        std::unique_ptr<CloudDataList>(SyncCredentials(source, target, last)),
        std::unique_ptr<CloudDataList>(SyncRecords<Account>(source, target, source->accountTable, target->accountTable,
                                                            CloudDataTypeAccounts, last)),
        std::unique_ptr<CloudDataList>(SyncRecords<Financial>(source, target, source->financialTable,
                                                              target->financialTable, CloudDataTypeFinancials, last)),
        std::unique_ptr<CloudDataList>(SyncRecords<Contact>(source, target, source->contactTable, target->contactTable,
                                                            CloudDataTypeContacts, last)),
        std::unique_ptr<CloudDataList>(SyncRecords<Product>(source, target, source->productTable, target->productTable,
                                                            CloudDataTypeProducts, last)),
    };

    // A record table of either copy that could not be read (its file cut short or failing on the disk)
    // ends the merge: taken as it is, its records would read as ones the other copy no longer has. So
    // does an entry that must arrive and does not fit.
    Table* sourceTables[] = {source->accountTable, source->financialTable, source->contactTable, source->productTable};
    Table* targetTables[] = {target->accountTable, target->financialTable, target->contactTable, target->productTable};
    for (int t = 0; t < 4; ++t)
        if (parts[t + 1] == nullptr && sourceTables[t] != nullptr && targetTables[t] != nullptr)
            return nullptr;

    // A contact changed on one side shows as the removal of its old entry and the addition of its new
    // one; the contacts page keeps the id of a changed contact and deletes the photo of a removed one
    // by id. So an addition whose contact id a removal also has is a change, and when the photo stayed
    // the same the removal forgets the id, so the shared photo survives. An empty id names nobody.
    if (parts[3] != nullptr) {
        for (auto a = parts[3]->GetFirst(); a; a = a->GetNext()) {
            CloudDataObject* added = CloudDataList::ObjectOf(a);
            if (added == nullptr || added->operation != CloudDataObject::Added || added->record == nullptr)
                continue;
            Contact* addedContact = static_cast<Contact*>(added->record);
            if (addedContact->contactId.empty())
                continue;
            for (auto r = parts[3]->GetFirst(); r; r = r->GetNext()) {
                CloudDataObject* removal = CloudDataList::ObjectOf(r);
                if (removal == nullptr || removal->operation != CloudDataObject::Removed || removal->record == nullptr)
                    continue;
                Contact* removedContact = static_cast<Contact*>(removal->record);
                if (removedContact->contactId != addedContact->contactId)
                    continue;
                added->operation = CloudDataObject::Changed;
                if (removedContact->photoUrl == addedContact->photoUrl)
                    CryptoHelper::ShredString(removedContact->contactId);
            }
        }
    }
    for (auto& part : parts) {
        if (part != nullptr)
            part->MoveTo(*result);
    }
    return result.release();
}

Database* Database::CloneOnto(Database* other)
{
    Database* copy = Clone();
    if (other != nullptr) {
        copy->databasePath = other->databasePath;
        copy->file = other->file;
    }
    return copy;
}

// ---- the merge the cloud worker calls ----

int Global::SynchronizeCloudDatabase(bool force)
{
    Database* local = DatabaseInstance;
    Database* cloud = CloudDatabaseInstance;
    if (local == nullptr || cloud == nullptr || !local->IsSignedIn())
        return CloudSync_NothingToDo;
    ShellServices& shell = ShellServices::Get();
    if (cloud->GetDatabaseKey() != local->GetDatabaseKey()) {
        delete cloud;
        CloudDatabaseInstance = nullptr;
        shell.SendCloudStatus(StatusMismatch);
        return CloudSync_Mismatch;
    }
    if (!cloud->IsSignedIn() && local->GetEncryptionKey() != nullptr)
        cloud->SetEncryptionKey(local->GetEncryptionKey()->Clone());

    const wxDateTime lu = local->GetLastUpdate(), lp = local->GetPreviousUpdate();
    const wxString ls = local->GetLastUpdateSignature(), lps = local->GetPreviousUpdateSignature();
    const wxDateTime cu = cloud->GetLastUpdate(), cp = cloud->GetPreviousUpdate();
    const wxString cs = cloud->GetLastUpdateSignature(), cps = cloud->GetPreviousUpdateSignature();
    const wxString localPath = local->GetDatabasePath();

    // The local copy's previous pair is the state of its last synchronisation (a save renews only the
    // last pair), and after a synchronisation the cloud copy's last pair is that state too. So the
    // cloud copy is unchanged since exactly when its last pair is the local copy's previous pair.

    // The open local copy claiming its present state as both its last and its previous one: what the
    // cloud file receives, and, once it has, what the local copy records as its last synchronisation.
    auto synchronisedCopy = [&]() {
        Database* open = DatabaseInstance;
        std::unique_ptr<Database> copy(open->Clone());
        copy->SetDates(open->GetLastUpdate(), open->GetLastUpdate(), open->GetLastUpdateSignature(),
                       open->GetLastUpdateSignature());
        return copy;
    };
    // Records in the local copy that its present state is the last synchronisation's: its previous
    // pair becomes its last (synchronised: that copy, made before). Only after the cloud file holds
    // that state: claimed before, a failed upload would leave the local copy's own changes looking
    // older than a synchronisation that never happened. When this save fails, the next merge takes an
    // older synchronisation for the last, which keeps more, never less.
    auto recordSynchronisation = [&](std::unique_ptr<Database> synchronised) {
        Database* open = DatabaseInstance;
        if (SameInstant(open->GetPreviousUpdate(), open->GetLastUpdate()) &&
            open->GetPreviousUpdateSignature() == open->GetLastUpdateSignature())
            return;
        if (synchronised == nullptr)
            synchronised = synchronisedCopy();
        if (!synchronised->Save(false, false))
            return;
        DatabaseInstance = synchronised.release();
        shell.ReleaseReplacedDatabase(open);
    };
    // Writes the open local copy over the cloud file as its synchronised copy, and records the
    // synchronisation. On success the written copy becomes the cloud copy. It is written from what
    // this session holds (its own scratch copy and what it changed), never from either file as it is
    // now. False when it could not be written.
    auto upload = [&]() {
        std::unique_ptr<Database> synchronised = synchronisedCopy();
        std::unique_ptr<Database> copy(synchronised->CloneOnto(CloudDatabaseInstance));
        if (!copy->Save(false, false))
            return false;
        delete CloudDatabaseInstance;
        CloudDatabaseInstance = copy.release();
        recordSynchronisation(std::move(synchronised));
        return true;
    };
    // Keeps beside the local file the entries of the state its previous pair names (its last
    // synchronisation), taken from the copy that holds that state now: the local copy once it recorded
    // the synchronisation, or the cloud copy when a merge was saved but not uploaded. Written last:
    // should it not be written, the next merge of changes on both sides knows nothing and removes
    // nothing, which keeps more, never less.
    auto rememberSynchronisation = [&]() {
        Database* open = DatabaseInstance;
        const wxDateTime stamp = open->GetPreviousUpdate();
        const wxString signature = open->GetPreviousUpdateSignature();
        Database* holder = nullptr;
        if (SameInstant(open->GetLastUpdate(), stamp) && open->GetLastUpdateSignature() == signature)
            holder = open;
        else if (CloudDatabaseInstance != nullptr && SameInstant(CloudDatabaseInstance->GetLastUpdate(), stamp) &&
                 CloudDatabaseInstance->GetLastUpdateSignature() == signature)
            holder = CloudDatabaseInstance;
        if (holder == nullptr || LastSynchronisation::Describes(localPath, stamp, signature))
            return;
        holder->HeldEntries().Write(localPath, stamp, signature);
    };

    if (SameInstant(cu, lu) && cs == ls) {
        // In step; an earlier synchronisation may have left the local previous pair older.
        recordSynchronisation(nullptr);
        rememberSynchronisation();
        return CloudSync_InStep;
    }
    // Only the local copy changed. (Whether the cloud copy is older than the local one says nothing
    // of whether it changed since the last synchronisation: anything else is merged.)
    if (SameInstant(cu, lp) && cs == lps) {
        if (!upload())
            return CloudSync_UploadFailed;
        rememberSynchronisation();
        return CloudSync_Uploaded;
    }

    shell.SendCloudStatus(StatusSyncStarted);
    // Only the cloud copy changed when it was last synchronised with the local copy as it is now, or
    // the local copy is unchanged since its own last synchronisation: the local copy then held every
    // entry it has, and none it lacks. Otherwise both changed, and what the local copy knows of its
    // last synchronisation tells which.
    const bool onlyCloudChanged = (SameInstant(cp, lu) && cps == ls) || (SameInstant(lp, lu) && lps == ls);
    const int result = onlyCloudChanged ? CloudSync_MergedFromCloud : CloudSync_MergedBothWays;
    const bool stampAndUpload = !onlyCloudChanged || force;
    const LastSynchronisation last = onlyCloudChanged ? LastSynchronisation::TargetUnchangedSince()
                                                      : LastSynchronisation::Read(localPath, lp, lps);

    CloudUpdateInProgress = true;
    std::unique_ptr<Database> merged(local->Clone());
    std::unique_ptr<CloudDataList> changes(Database::Sync(cloud, merged.get(), last));
    merged->SetDates(cu, cu, cs, cs);
    if (changes == nullptr || !merged->Save(stampAndUpload, false)) {
        // Nothing changed anywhere: the cloud's changes stay in the cloud copy for the next call, and
        // uploading the unmerged local copy now would drop them. (Without changes a table could not be
        // read, or an entry did not fit, and the merged copy is half done.)
        CloudUpdateInProgress = false;
        return CloudSync_LocalSaveFailed;
    }

    // The swap happens under the synchronisation lock, which the caller holds. The main thread reads
    // the open database without it (an export, showing a record), so the old copy is freed by the
    // shell on the main thread, never under a reader. (An automatic web sign-in works on copies it
    // made when it started, so it need not be waited for.)
    changes->generation = OpenDatabaseGeneration.load();
    Database* replaced = DatabaseInstance;
    DatabaseInstance = merged.release();
    shell.ReleaseReplacedDatabase(replaced);
    shell.SendCloudDataUpdate(changes.release());

    // Stamped, the local copy's previous pair is the cloud copy it merged: should the upload fail,
    // the next call finds the cloud copy unchanged since and uploads.
    int outcome = result;
    if (stampAndUpload && !upload())
        outcome = CloudSync_UploadFailed;
    rememberSynchronisation();
    return outcome;
}

// What the merge reports goes nowhere until the shell installs services that deliver it: the changes
// and the replaced local copy are dropped here.
void ShellServices::SendCloudDataUpdate(CloudDataList* changes)
{
    delete changes;
    Global::CloudUpdateInProgress = false;
}

void ShellServices::ReleaseReplacedDatabase(Database* database)
{
    delete database;
}
