// Listing the records: the Get...List of each kind, decrypting many slots on the worker threads
// (whole, front first, or stepwise through the cascade pool's step keys), and the listing pass that
// decrypts the four tables together.
#include "core/store/database.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/store/database_internal.h"

using DatabaseSettings::listingDecryption;
using DatabaseSettings::workerThreadSetting;

AccountList* Database::GetAccountList()
{
    return GetRecords<Account, AccountList>(accountTable);
}

FinancialList* Database::GetFinancialList()
{
    return GetRecords<Financial, FinancialList>(financialTable);
}

ContactList* Database::GetContactList()
{
    return GetRecords<Contact, ContactList>(contactTable);
}

ProductList* Database::GetProductList()
{
    return GetRecords<Product, ProductList>(productTable);
}

const unsigned char* Database::Slots::Get(int i, unsigned char* buffer) const
{
    if (table != nullptr)
        return table->ReadSlot(i, buffer);
    return base + static_cast<size_t>(i) * static_cast<size_t>(slotSize);
}

std::vector<wxString> Database::DecryptSlots(CascadePool& pool, const Slots& slots, int count, size_t fieldCount)
{
    std::vector<wxString> texts(count > 0 ? static_cast<size_t>(count) : 0);
    DecryptSlots(pool, slots, count, fieldCount, [&](int i, wxString& text) { texts[i].swap(text); });
    return texts;
}

void Database::DecryptSlots(CascadePool& pool, const Slots& slots, int count, size_t fieldCount,
                            const SlotText& consume)
{
    if (count <= 0 || (slots.base == nullptr && slots.table == nullptr) || !pool.HasKey())
        return;
    int threads = WorkerThreadCount(workerThreadSetting);
    if (threads > count)
        threads = count;
    const bool record = slots.slotSize == Table::RecordSize;
    if (record && slots.table != nullptr && listingDecryption == static_cast<int>(ListingDecryption::Stepwise)) {
        DecryptSlotsStepwise(pool, slots.table, count, fieldCount, threads, consume);
        return;
    }
    std::atomic<int> next{0};
    RunOnThreads(threads, [&]() {
        try {
            CascadePool::Lease cascade(pool);
            if (!cascade)
                return;
            std::vector<unsigned char> buffer(static_cast<size_t>(slots.slotSize));
            for (int i = next++; i < count; i = next++) {
                // A slot that cannot be read from its file is handed nowhere, like a damaged one.
                const unsigned char* slot = slots.Get(i, buffer.data());
                if (slot == nullptr)
                    continue;
                wxString text = record ? DecryptRecordText(*cascade.get(), slot, fieldCount)
                                       : DecryptText(*cascade.get(), slot, slots.slotSize);
                consume(i, text);
                CryptoHelper::ShredString(text);
            }
        } catch (...) {
            // Out of memory on a worker: the slots it did not reach stay empty, like damaged ones.
        }
    });
}

void Database::DecryptSlotsStepwise(CascadePool& pool, const Table* table, int count, size_t fieldCount,
                                    int threads, const SlotText& consume)
{
    std::shared_ptr<const CascadeStepKeys> keys = pool.StepKeys();
    if (keys == nullptr || !keys->IsUsable())
        return;
    const std::vector<SlotRun> runs{{table, count, fieldCount, consume}};
    std::atomic<long long> next{0};
    RunOnThreads(threads, [&]() { DecryptRunsStepwise(*keys, runs, next); });
}

void Database::DecryptRunsStepwise(const CascadeStepKeys& keys, const std::vector<SlotRun>& runs,
                                   std::atomic<long long>& next)
{
    // Slot number k is slot k - first[r] of the run r it falls in.
    std::vector<long long> first;
    long long total = 0;
    for (const SlotRun& run : runs) {
        first.push_back(total);
        total += run.count > 0 ? run.count : 0;
    }
    auto runOf = [&](long long k) {
        size_t r = 0;
        while (r + 1 < runs.size() && k >= first[r + 1])
            ++r;
        return r;
    };
    try {
        // The blocks being decrypted: a slot read from its file goes into a buffer of its own until
        // its text is done (at most one block a lane at a time).
        std::vector<std::unique_ptr<unsigned char[]>> buffers;
        std::vector<unsigned char*> free;
        std::unordered_map<int, unsigned char*> held;
        StepwiseDecryption steps(keys, Table::RecordSize);
        steps.Run(
            [&](int& id) -> const unsigned char* {
                for (;;) {
                    const long long k = next++;
                    if (k >= total)
                        return nullptr;
                    if (free.empty()) {
                        buffers.emplace_back(new unsigned char[Table::RecordSize]);
                        free.push_back(buffers.back().get());
                    }
                    const size_t r = runOf(k);
                    const unsigned char* slot = runs[r].table->ReadSlot(static_cast<int>(k - first[r]), free.back());
                    // A slot that cannot be read from its file is handed nowhere, like a damaged one.
                    if (slot == nullptr)
                        continue;
                    id = static_cast<int>(k);
                    if (slot == free.back()) {
                        held[id] = free.back();
                        free.pop_back();
                    }
                    return slot;
                }
            },
            [&](int id, const unsigned char* plain, size_t length, bool whole) {
                const size_t r = runOf(id);
                // The text so far is the record's whole text when it holds every field and zero
                // padding follows it: the rest of a slot the program writes is zeros.
                wxString text;
                const bool done = TakeRecordText(plain, length, whole, runs[r].fieldCount, text);
                if (done)
                    runs[r].consume(static_cast<int>(id - first[r]), text);
                CryptoHelper::ShredString(text);
                if (done || whole) {
                    const auto buffer = held.find(id);
                    if (buffer != held.end()) {
                        free.push_back(buffer->second);
                        held.erase(buffer);
                    }
                }
                return done;
            });
    } catch (...) {
        // Out of memory on a worker: the slots it did not reach stay empty, like damaged ones.
    }
}

// ---- the listing pass ----

struct Database::ListingPass::Part {
    Table* table = nullptr;
    int count = 0;
    unsigned changes = 0;        // the table's change count when decrypted
    std::vector<void*> records;  // made on the workers, slot i at i
    std::vector<char> upgraded;
    bool taken = false;
    void (*destroy)(void*) = nullptr;
};

template <class R>
void Database::ListingPass::AddPart(Table* table, std::vector<SlotRun>& runs)
{
    const int count = TableSlots(table);
    if (count <= 0)
        return;
    auto part = std::make_unique<Part>();
    Part* p = part.get();
    p->table = table;
    p->count = count;
    p->changes = table->GetChangeCount();
    p->records.assign(static_cast<size_t>(count), nullptr);
    p->upgraded.assign(static_cast<size_t>(count), 0);
    p->destroy = [](void* record) { delete static_cast<R*>(record); };
    runs.push_back({table, count, R::Fields.size(), [p](int i, wxString& text) {
                        bool older = false;
                        p->records[static_cast<size_t>(i)] = R::GetObjectFromCombinedString(text, older);
                        p->upgraded[static_cast<size_t>(i)] = older ? 1 : 0;
                    }});
    parts.push_back(std::move(part));
}

Database::ListingPass::ListingPass(Database* owner) : database(nullptr)
{
    if (owner != nullptr && owner->listingPass == nullptr) {
        database = owner;
        owner->listingPass = this;
    }
}

Database::ListingPass::~ListingPass()
{
    if (database != nullptr && database->listingPass == this)
        database->listingPass = nullptr;
    Discard();
}

void Database::ListingPass::Discard()
{
    for (const std::unique_ptr<Part>& part : parts)
        if (!part->taken)
            for (void* record : part->records)
                if (record != nullptr)
                    part->destroy(record);
    parts.clear();
}

void Database::ListingPass::Run()
{
    ran = true;
    Database& db = *database;
    if (!db.recordCascades.HasKey() || listingDecryption != static_cast<int>(ListingDecryption::Stepwise))
        return;
    std::shared_ptr<const CascadeStepKeys> keys = db.recordCascades.StepKeys();
    if (keys == nullptr || !keys->IsUsable())
        return;
    std::vector<SlotRun> runs;
    AddPart<Account>(db.accountTable, runs);
    AddPart<Financial>(db.financialTable, runs);
    AddPart<Contact>(db.contactTable, runs);
    AddPart<Product>(db.productTable, runs);
    long long total = 0;
    for (const SlotRun& run : runs)
        total += run.count;
    if (total == 0)
        return;
    int threads = WorkerThreadCount(workerThreadSetting);
    if (threads > total)
        threads = static_cast<int>(total);
    std::atomic<long long> next{0};
    RunOnThreads(threads, [&]() { DecryptRunsStepwise(*keys, runs, next); });
}

bool Database::ListingPass::Take(Table* table, std::vector<void*>& records, std::vector<char>& upgraded)
{
    if (database == nullptr || table == nullptr)
        return false;
    if (!ran) {
        try {
            Run();
        } catch (...) {
            // Out of memory before the pass could run: every list decrypts on its own.
            Discard();
        }
    }
    for (const std::unique_ptr<Part>& part : parts) {
        if (part->table != table)
            continue;
        // A table changed since the pass read it lists afresh.
        if (part->taken || TableSlots(table) != part->count || table->GetChangeCount() != part->changes)
            return false;
        part->taken = true;
        records.swap(part->records);
        upgraded.swap(part->upgraded);
        return true;
    }
    return false;
}

void Database::DropKeptSlotTexts()
{
    // Each block wipes itself as it goes.
    std::vector<CryptoPP::SecByteBlock>().swap(keptSlotTexts.texts);
    keptSlotTexts.table = nullptr;
}

bool Database::TakeKeptSlotTexts(Table* table, int count, int& first, std::vector<CryptoPP::SecByteBlock>& texts)
{
    KeptSlotTexts& kept = keptSlotTexts;
    if (kept.table == nullptr || kept.table != table)
        return false;
    const bool current = table->GetChangeCount() == kept.changes && TableSlots(table) == count &&
                         kept.first >= 0 && static_cast<size_t>(count - kept.first) == kept.texts.size();
    if (current) {
        first = kept.first;
        texts.swap(kept.texts);
    }
    DropKeptSlotTexts();
    return current;
}

void Database::ReadKeptSlotTexts(const std::vector<CryptoPP::SecByteBlock>& texts, int first, size_t fieldCount,
                                 const SlotText& consume)
{
    const int count = static_cast<int>(texts.size());
    int threads = WorkerThreadCount(workerThreadSetting);
    if (threads > count)
        threads = count;
    if (threads <= 0)
        return;
    std::atomic<int> next{0};
    RunOnThreads(threads, [&]() {
        try {
            // A slot's plain bytes as its decryption would leave them: the text, then zeros.
            CryptoPP::SecByteBlock plain(static_cast<size_t>(Table::RecordSize - KeyedCascade::IvBlockLength));
            std::memset(plain.data(), 0, plain.size());
            for (int i = next++; i < count; i = next++) {
                const CryptoPP::SecByteBlock& bytes = texts[static_cast<size_t>(i)];
                const size_t used = std::min(bytes.size(), plain.size());
                if (used > 0)
                    std::memcpy(plain.data(), bytes.data(), used);
                wxString text = RecordTextOfPlain(plain.data(), fieldCount);
                CryptoHelper::SecureZero(plain.data(), used);
                consume(first + i, text);
                CryptoHelper::ShredString(text);
            }
        } catch (...) {
            // Out of memory on a worker: the slots it did not reach stay empty, like damaged ones.
        }
    });
}

int Database::TableSlots(Table* table)
{
    return table != nullptr ? table->Count() : 0;
}
