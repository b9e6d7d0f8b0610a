// Record changes: adding (one record, or many as one change), updating, removing and loading by
// index the records of each kind.
#include "core/store/database.h"

#include <atomic>
#include <memory>

#include "core/store/database_internal.h"

using DatabaseSettings::fileLengthLimit;
using DatabaseSettings::workerThreadSetting;

// ---- records ----

template <class R>
int Database::AddRecordsTo(Table* table, const std::vector<R*>& records, size_t& refused)
{
    refused = 0;
    if (table == nullptr)
        return DatabaseChange_NoTable;
    const size_t count = records.size();
    if (count == 0)
        return table->Count();
    for (size_t i = 0; i < count; ++i) {
        if (records[i] == nullptr) {
            refused = i;
            return DatabaseChange_Refused;
        }
    }
    const size_t room = static_cast<size_t>(Table::MaximumRecords - table->Count());
    if (count > room) {
        refused = room;
        return DatabaseChange_Full;
    }
    const long long spare = fileLengthLimit - GetFileLength();
    const long long fitting = spare > 0 ? spare / Table::RecordSize : 0;
    if (static_cast<long long>(count) > fitting) {
        refused = static_cast<size_t>(fitting);
        return DatabaseChange_TooLong;
    }

    std::vector<std::unique_ptr<ByteArray>> entries(count);
    std::vector<int> results(count, DatabaseChange_Done);
    std::atomic<size_t> next{0};
    int threads = WorkerThreadCount(workerThreadSetting);
    if (static_cast<size_t>(threads) > count)
        threads = static_cast<int>(count);
    RunOnThreads(threads, [&]() {
        for (size_t i = next++; i < count; i = next++) {
            try {
                wxString text = records[i]->GetCombinedString();
                ByteArray* entry = nullptr;
                results[i] = EncryptRecordText(text, entry);
                entries[i].reset(entry);
            } catch (...) {
                results[i] = DatabaseChange_Refused;  // out of memory on a worker
            }
        }
    });
    for (size_t i = 0; i < count; ++i) {
        if (results[i] < 0 || entries[i] == nullptr) {
            refused = i;
            return results[i] < 0 ? results[i] : int(DatabaseChange_Refused);
        }
    }
    table->Reserve(table->Count() + static_cast<int>(count));
    const int first = table->Count();
    for (size_t i = 0; i < count; ++i)
        table->AddRecord(entries[i].get());
    return first;
}

int Database::AddAccounts(const std::vector<Account*>& records, size_t& refused)
{
    return AddRecordsTo(accountTable, records, refused);
}

int Database::AddFinancials(const std::vector<Financial*>& records, size_t& refused)
{
    return AddRecordsTo(financialTable, records, refused);
}

int Database::AddContacts(const std::vector<Contact*>& records, size_t& refused)
{
    return AddRecordsTo(contactTable, records, refused);
}

int Database::AddProducts(const std::vector<Product*>& records, size_t& refused)
{
    return AddRecordsTo(productTable, records, refused);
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
