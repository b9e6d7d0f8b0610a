// Record changes: adding (one record, or many as one change), updating, removing and loading by
// index the records of each kind.
#include "core/store/database.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

#include "core/app/global.h"
#include "core/store/database_internal.h"

using DatabaseSettings::fileLengthLimit;
using DatabaseSettings::workerThreadSetting;

// ---- records ----

template <>
Table* Database::TableOf<Account>()
{
    return accountTable;
}

template <>
Table* Database::TableOf<Financial>()
{
    return financialTable;
}

template <>
Table* Database::TableOf<Contact>()
{
    return contactTable;
}

template <>
Table* Database::TableOf<Product>()
{
    return productTable;
}

namespace {

// How often a batch's progress is told while its workers encrypt.
const std::chrono::milliseconds ProgressInterval(50);
// Fewer records than this are not split between workers: side by side they share one triple DES
// batch (which costs the same for 1 or 256 lanes), apart they would each need one.
const size_t SmallestGroup = 64;

// The groups of records the workers encrypt side by side, as the first record of each (and count
// at the end): each thread's even share in groups of LaneEncryption::MaxLanes and one rest, the
// full groups first so that the rests even out the ends. A triple DES batch costs the same for any
// number of lanes up to its width (512, or 256 in half rows at about two thirds of the cost), so
// full groups waste none of it and a rest of up to 256 wastes little.
std::vector<size_t> Groups(size_t count, int threads)
{
    const size_t lanes = LaneEncryption::MaxLanes;
    size_t shares = static_cast<size_t>(std::max(threads, 1));
    shares = std::max<size_t>(1, std::min(shares, count / SmallestGroup));
    size_t full = 0;
    std::vector<size_t> rests;
    for (size_t t = 0; t < shares; ++t) {
        const size_t share = count / shares + (t < count % shares ? 1 : 0);
        full += share / lanes;
        if (share % lanes != 0)
            rests.push_back(share % lanes);
    }
    std::vector<size_t> starts;
    for (size_t g = 0; g < full; ++g)
        starts.push_back(g * lanes);
    size_t at = full * lanes;
    for (size_t rest : rests) {
        starts.push_back(at);
        at += rest;
    }
    starts.push_back(count);
    return starts;
}

// From this many records on, a batch appends its slots to the database's scratch file as they are
// made, instead of holding them in memory until the save: an import of many records then needs
// little more memory than its records take while they are made. The scratch file is the session's
// own (see SlotFile), appends never overwrite what a clone reads, and the save copies the slots from
// there into the database file in the kernel. A batch that is cancelled leaves its slots, encrypted,
// unreferenced in the scratch file, which goes with the session.
const size_t SpilledBatch = 1024;

}  // namespace

template <class R>
struct RecordBatch<R>::State {
    size_t expected = 0;
    int ended = DatabaseChange_Done;  // the result that ended the batch
    // The slots made, in order: slot i's bytes, or null when it lies at offsets[i] of spill.
    std::vector<std::unique_ptr<unsigned char[]>> slots;
    std::vector<long long> offsets;
    std::shared_ptr<SlotFile> spill;
    bool spillTried = false;
    // With KeepTexts: slot i's plain UTF-8 text (wiped as the blocks go).
    bool keep = false;
    std::vector<CryptoPP::SecByteBlock> texts;

    void Drop()
    {
        std::vector<std::unique_ptr<unsigned char[]>>().swap(slots);
        std::vector<long long>().swap(offsets);
        std::vector<CryptoPP::SecByteBlock>().swap(texts);
        spill.reset();
        spillTried = false;
    }
};

template <class R>
void RecordBatch<R>::KeepTexts()
{
    state->keep = true;
}

template <class R>
RecordBatch<R>::RecordBatch(Database& owner, size_t expected) : database(owner), state(new State())
{
    state->expected = expected;
}

template <class R>
RecordBatch<R>::~RecordBatch() = default;

template <class R>
size_t RecordBatch<R>::Count() const
{
    return state->slots.size();
}

template <class R>
size_t RecordBatch<R>::FullPart()
{
    return static_cast<size_t>(Workers()) * LaneEncryption::MaxLanes;
}

template <class R>
int RecordBatch<R>::Workers()
{
    return WorkerThreadCount(workerThreadSetting);
}

template <class R>
int RecordBatch<R>::Add(const std::vector<R*>& records, size_t& refused, const BatchProgress& progress)
{
    refused = 0;
    if (state->ended != DatabaseChange_Done)
        return state->ended;
    // (Without a table, the add is refused for that before its records are looked at.)
    for (size_t i = 0; i < records.size() && database.TableOf<R>() != nullptr; ++i) {
        if (records[i] == nullptr) {
            refused = i;
            state->ended = DatabaseChange_Refused;
            state->Drop();
            return DatabaseChange_Refused;
        }
    }
    return AddTexts(records.size(), [&records](size_t i) { return records[i]->GetCombinedString(); }, refused,
                    progress);
}

template <class R>
int RecordBatch<R>::Add(size_t count, const Maker& make, size_t& refused, const BatchProgress& progress)
{
    return AddTexts(count, [&make](size_t i) {
        R record;  // shreds its fields when it goes
        make(i, record);
        return record.GetCombinedString();
    }, refused, progress);
}

template <class R>
int RecordBatch<R>::AddTexts(size_t count, const std::function<wxString(size_t)>& textOf, size_t& refused,
                             const BatchProgress& progress)
{
    refused = 0;
    State& s = *state;
    // Ends the batch with result: nothing it made is kept.
    auto end = [&](int result) {
        s.ended = result;
        s.Drop();
        return result;
    };
    if (s.ended != DatabaseChange_Done)
        return s.ended;
    Table* table = database.TableOf<R>();
    if (table == nullptr)
        return end(DatabaseChange_NoTable);
    const size_t made = s.slots.size();
    const long long room = static_cast<long long>(Table::MaximumRecords) - table->Count() - static_cast<long long>(made);
    if (static_cast<long long>(count) > room) {
        refused = room > 0 ? static_cast<size_t>(room) : 0;
        return end(DatabaseChange_Full);
    }
    const long long spare = fileLengthLimit - database.GetFileLength() - static_cast<long long>(made) * Table::RecordSize;
    const long long fitting = spare > 0 ? spare / Table::RecordSize : 0;
    if (static_cast<long long>(count) > fitting) {
        refused = static_cast<size_t>(fitting);
        return end(DatabaseChange_TooLong);
    }
    if (!database.recordCascades.HasKey())
        return end(DatabaseChange_NotSignedIn);
    const size_t total = std::max(s.expected, made + count);
    if (count == 0)
        return progress && !progress(made, total) ? end(DatabaseChange_Cancelled) : int(DatabaseChange_Done);

    std::shared_ptr<const CascadeLaneKeys> keys = database.recordCascades.LaneKeys();
    if (keys == nullptr || !keys->IsUsable())
        return end(DatabaseChange_NotSignedIn);
    if (!s.spillTried && std::max(total, made + count) >= SpilledBatch) {
        s.spillTried = true;
        s.spill = database.slotFile;
        if (s.spill == nullptr && !database.GetDatabasePath().empty())
            s.spill = SlotFile::Create(std::string(database.GetDatabasePath().fn_str()));
    }
    SlotFile* const spill = s.spill.get();
    s.slots.resize(made + count);
    s.offsets.resize(made + count, -1);
    if (s.keep)
        s.texts.resize(made + count);
    // A record counts as stored once its slot is encrypted and in its place.
    std::vector<int> results(count, DatabaseChange_Refused);
    const int threads = WorkerThreadCount(workerThreadSetting);
    const std::vector<size_t> starts = Groups(count, threads);
    const size_t groups = starts.size() - 1;
    size_t group = 0;  // the largest
    for (size_t g = 0; g < groups; ++g)
        group = std::max(group, starts[g + 1] - starts[g]);
    std::atomic<size_t> next{0}, bytes{0};
    std::atomic<bool> stop{false};
    auto work = [&]() {
        size_t first = count, last = count;  // the group under way
        std::vector<unsigned char> buffer;   // a group's slots on their way to the file
        try {
            LaneEncryption lanes(*keys);
            LaneWatch watch;
            watch.bytes = &bytes;
            watch.stop = &stop;
            std::vector<unsigned char*> blocks;
            std::vector<int> placed;
            // The group's IvBlocks, drawn at once: a call of the system's generator per record costs
            // more than drawing the bytes.
            std::vector<unsigned char> ivBlocks(group * KeyedCascade::IvBlockLength);
            if (spill != nullptr)
                buffer.resize(group * Table::RecordSize);
            for (size_t g = next++; g < groups && !stop; g = next++) {
                first = starts[g];
                last = starts[g + 1];
                blocks.clear();
                placed.assign(last - first, DatabaseChange_Done);
                Global::FillRandomBytes(ivBlocks.data(), (last - first) * KeyedCascade::IvBlockLength);
                for (size_t i = first; i < last; ++i) {
                    unsigned char* slot;
                    if (spill != nullptr) {
                        slot = &buffer[(i - first) * Table::RecordSize];
                    } else {
                        s.slots[made + i].reset(new unsigned char[Table::RecordSize]);
                        slot = s.slots[made + i].get();
                    }
                    wxString text = textOf(i);
                    size_t used = 0;
                    placed[i - first] = Database::PlaceText(text, Database::RecordTextLength, slot,
                                                            &ivBlocks[(i - first) * KeyedCascade::IvBlockLength],
                                                            &used);
                    if (placed[i - first] == DatabaseChange_Done) {
                        // The plain text kept is the bytes just placed, before they are encrypted.
                        if (s.keep)
                            s.texts[made + i].Assign(slot + KeyedCascade::IvBlockLength, used);
                        blocks.push_back(slot);
                    }
                }
                // A refused record's slot holds zeros: its count still moves the progress on.
                bytes += (last - first - blocks.size()) * Database::RecordTextLength;
                if (!lanes.EncryptData(blocks.data(), blocks.size(), Database::RecordTextLength, watch))
                    return;  // stopped: the group's texts are wiped
                if (spill != nullptr) {
                    const long long at = spill->Append(buffer.data(), (last - first) * Table::RecordSize);
                    for (size_t i = first; i < last; ++i) {
                        if (at >= 0) {
                            s.offsets[made + i] = at + static_cast<long long>(i - first) * Table::RecordSize;
                        } else {
                            // The disk took no more: the group's slots stay in memory.
                            s.slots[made + i].reset(new unsigned char[Table::RecordSize]);
                            std::memcpy(s.slots[made + i].get(), &buffer[(i - first) * Table::RecordSize],
                                        Table::RecordSize);
                        }
                    }
                }
                for (size_t i = first; i < last; ++i)
                    results[i] = placed[i - first];
            }
        } catch (...) {
            // Out of memory on a worker: the add is refused below. The group's slots may hold plain
            // text still.
            stop = true;
            for (size_t i = first; i < last; ++i)
                if (s.slots[made + i] != nullptr)
                    CryptoHelper::SecureZero(s.slots[made + i].get(), Table::RecordSize);
        }
        CryptoHelper::SecureZero(buffer.data(), buffer.size());
    };
    const int workers = static_cast<int>(std::min(static_cast<size_t>(threads), groups));
    auto done = [&]() { return bytes.load() / Database::RecordTextLength; };
    bool cancelled = false;
    if (progress) {
        RunOnThreadsWatched(workers, work, [&]() {
            if (!cancelled && !progress(made + done(), total)) {
                cancelled = true;
                stop = true;
            }
        }, ProgressInterval);
    } else {
        RunOnThreads(workers, work);
    }
    if (cancelled)
        return end(DatabaseChange_Cancelled);
    for (size_t i = 0; i < count; ++i) {
        if (results[i] < 0) {
            refused = i;
            return end(results[i]);
        }
    }
    if (progress && !progress(made + count, total))
        return end(DatabaseChange_Cancelled);
    return DatabaseChange_Done;
}

template <class R>
int RecordBatch<R>::Commit()
{
    State& s = *state;
    if (s.ended != DatabaseChange_Done) {
        const int result = s.ended;
        s.ended = DatabaseChange_Done;
        return result;
    }
    Table* table = database.TableOf<R>();
    if (table == nullptr) {
        s.Drop();
        return DatabaseChange_NoTable;
    }
    const int first = table->Count();
    // The database was to take no other change meanwhile; should it have, the limits still hold.
    int result = first;
    if (!s.slots.empty() && !database.HasRoomFor(static_cast<long long>(s.slots.size()) * Table::RecordSize))
        result = DatabaseChange_TooLong;
    else if (!table->AppendSlots(s.slots, s.offsets, s.spill))
        result = DatabaseChange_Full;
    else if (database.slotFile == nullptr)
        database.slotFile = s.spill;  // the batch made the session's scratch file: the save keeps the rest there too
    // Kept texts stand for the slots just appended, and only while nothing else changes the table.
    database.DropKeptSlotTexts();
    if (result >= 0 && s.keep && s.texts.size() == static_cast<size_t>(table->Count() - first)) {
        database.keptSlotTexts.table = table;
        database.keptSlotTexts.first = first;
        database.keptSlotTexts.changes = table->GetChangeCount();
        database.keptSlotTexts.texts.swap(s.texts);
    }
    s.Drop();
    return result;
}

template class RecordBatch<Account>;
template class RecordBatch<Financial>;
template class RecordBatch<Contact>;
template class RecordBatch<Product>;

template <class R>
int Database::AddRecordsTo(const std::vector<R*>& records, size_t& refused, const BatchProgress& progress)
{
    RecordBatch<R> batch(*this, records.size());
    const int added = batch.Add(records, refused, progress);
    return added < 0 ? added : batch.Commit();
}

int Database::AddAccounts(const std::vector<Account*>& records, size_t& refused, const BatchProgress& progress)
{
    return AddRecordsTo(records, refused, progress);
}

int Database::AddFinancials(const std::vector<Financial*>& records, size_t& refused, const BatchProgress& progress)
{
    return AddRecordsTo(records, refused, progress);
}

int Database::AddContacts(const std::vector<Contact*>& records, size_t& refused, const BatchProgress& progress)
{
    return AddRecordsTo(records, refused, progress);
}

int Database::AddProducts(const std::vector<Product*>& records, size_t& refused, const BatchProgress& progress)
{
    return AddRecordsTo(records, refused, progress);
}

int Database::AddAccount(Account* record)
{
    return AddRecordTo(accountTable, record);
}

void Database::RemoveAccount(int index)
{
    if (accountTable != nullptr)
        accountTable->RemoveRecord(index);
}

int Database::UpdateAccount(Account* record, int index)
{
    return UpdateRecordIn(accountTable, record, index);
}

void Database::LoadAccount(int index, Account* target)
{
    LoadRecordFrom(accountTable, index, target);
}

int Database::AddFinancial(Financial* record)
{
    return AddRecordTo(financialTable, record);
}

void Database::RemoveFinancial(int index)
{
    if (financialTable != nullptr)
        financialTable->RemoveRecord(index);
}

int Database::UpdateFinancial(Financial* record, int index)
{
    return UpdateRecordIn(financialTable, record, index);
}

void Database::LoadFinancial(int index, Financial* target)
{
    LoadRecordFrom(financialTable, index, target);
}

int Database::AddContact(Contact* record)
{
    return AddRecordTo(contactTable, record);
}

void Database::RemoveContact(int index)
{
    if (contactTable != nullptr)
        contactTable->RemoveRecord(index);
}

int Database::UpdateContact(Contact* record, int index)
{
    return UpdateRecordIn(contactTable, record, index);
}

void Database::LoadContact(int index, Contact* target)
{
    LoadRecordFrom(contactTable, index, target);
}

int Database::AddProduct(Product* record)
{
    return AddRecordTo(productTable, record);
}

void Database::RemoveProduct(int index)
{
    if (productTable != nullptr)
        productTable->RemoveRecord(index);
}

int Database::UpdateProduct(Product* record, int index)
{
    return UpdateRecordIn(productTable, record, index);
}

void Database::LoadProduct(int index, Product* target)
{
    LoadRecordFrom(productTable, index, target);
}
