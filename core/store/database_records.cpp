// Record changes: adding (one record, or many as one change), updating, removing and loading by
// index the records of each kind.
#include "core/store/database.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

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
// The records a worker takes at a time.
const size_t RecordsPerTake = 64;

}  // namespace

template <class R>
struct RecordBatch<R>::State {
    size_t expected = 0;
    int ended = DatabaseChange_Done;  // the result that ended the batch
    std::vector<std::unique_ptr<unsigned char[]>> slots;  // made, in order
};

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
int RecordBatch<R>::Add(const std::vector<R*>& records, size_t& refused, const BatchProgress& progress)
{
    refused = 0;
    State& s = *state;
    // Ends the batch with result: nothing it made is kept.
    auto end = [&](int result) {
        s.ended = result;
        std::vector<std::unique_ptr<unsigned char[]>>().swap(s.slots);
        return result;
    };
    if (s.ended != DatabaseChange_Done)
        return s.ended;
    Table* table = database.TableOf<R>();
    if (table == nullptr)
        return end(DatabaseChange_NoTable);
    const size_t count = records.size();
    for (size_t i = 0; i < count; ++i) {
        if (records[i] == nullptr) {
            refused = i;
            return end(DatabaseChange_Refused);
        }
    }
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

    s.slots.resize(made + count);
    std::vector<int> results(count, DatabaseChange_Done);
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    auto work = [&]() {
        try {
            CascadePool::Lease cascade(database.recordCascades);
            if (!cascade)
                return;
            for (size_t first = next.fetch_add(RecordsPerTake); first < count && !stop;
                 first = next.fetch_add(RecordsPerTake)) {
                const size_t last = std::min(count, first + RecordsPerTake);
                for (size_t i = first; i < last && !stop; ++i) {
                    std::unique_ptr<unsigned char[]>& slot = s.slots[made + i];
                    slot.reset(new unsigned char[Table::RecordSize]);
                    wxString text = records[i]->GetCombinedString();
                    results[i] = Database::PlaceText(text, Database::RecordTextLength, slot.get());
                    if (results[i] == DatabaseChange_Done)
                        cascade->EncryptDataWithIv(slot.get() + KeyedCascade::IvBlockLength,
                                                   Database::RecordTextLength, slot.get(), slot.get());
                    else
                        CryptoHelper::SecureZero(slot.get(), Table::RecordSize);
                }
                done += last - first;
            }
        } catch (...) {
            stop = true;  // out of memory on a worker: the add is refused below
        }
    };
    const int threads = WorkerThreadCount(workerThreadSetting);
    const int workers = static_cast<int>(std::min(static_cast<size_t>(threads), (count + RecordsPerTake - 1) / RecordsPerTake));
    bool cancelled = false;
    if (progress) {
        RunOnThreadsWatched(workers, work, [&]() {
            if (!cancelled && !progress(made + done.load(), total)) {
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
        if (results[i] < 0 || s.slots[made + i] == nullptr) {
            refused = i;
            return end(results[i] < 0 ? results[i] : int(DatabaseChange_Refused));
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
    if (table == nullptr)
        return DatabaseChange_NoTable;
    const int first = table->Count();
    // The database was to take no other change meanwhile; should it have, the limits still hold.
    if (!s.slots.empty() && !database.HasRoomFor(static_cast<long long>(s.slots.size()) * Table::RecordSize)) {
        std::vector<std::unique_ptr<unsigned char[]>>().swap(s.slots);
        return DatabaseChange_TooLong;
    }
    if (!table->AppendSlots(s.slots)) {
        std::vector<std::unique_ptr<unsigned char[]>>().swap(s.slots);
        return DatabaseChange_Full;
    }
    return first;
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
