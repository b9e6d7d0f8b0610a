// Adding many records as one change: encrypted side by side, appended in order, all or none.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "core/store/atomicfilewriter.h"
#include "tests/core/store/database_fixture.h"

namespace {

// count products named "product 0", "product 1", ..., and pointers to them.
struct Products {
    explicit Products(int count, int from = 0)
    {
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<Product>());
            owned.back()->productName = wxString::Format("product %d", from + i);
            pointers.push_back(owned.back().get());
        }
    }
    std::vector<std::unique_ptr<Product>> owned;
    std::vector<Product*> pointers;
};

// The whole file image of a database, as a save would write it (without a save's new time stamps).
Bytes Image(Database& database)
{
    std::unique_ptr<wxMemoryBuffer> image(database.WriteToMemoryBuffer());
    const unsigned char* bytes = static_cast<const unsigned char*>(image->GetData());
    return Bytes(bytes, bytes + image->GetDataLen());
}

// The files without a name this process holds open in folder (a file made with O_TMPFILE shows as
// "folder/#inode (deleted)"), and the bytes they hold.
struct UnnamedFiles {
    int count = 0;
    unsigned long long bytes = 0;
};
UnnamedFiles UnnamedFilesIn(const std::string& folder)
{
    UnnamedFiles found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(folder + "/#", 0) == 0) {
            ++found.count;
            found.bytes += std::filesystem::file_size(entry.path(), error);
        }
    }
    return found;
}

std::vector<wxString> ProductNames(Database& database)
{
    std::vector<wxString> names;
    ProductList* list = database.GetProductList();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        names.push_back(node->GetData()->productName);
    DeleteRecords(list);
    return names;
}

TEST(DatabaseBatch, AddsEveryRecordInOrderOrNone)
{
    std::unique_ptr<Database> database = NewDatabase();
    Product existing;
    existing.productName = wxT("first");
    ASSERT_EQ(database->AddProduct(&existing), 0);

    std::vector<std::unique_ptr<Product>> owned;
    std::vector<Product*> records;
    for (int i = 0; i < 9; ++i) {
        owned.push_back(std::make_unique<Product>());
        owned.back()->productName = wxString::Format("product %d", i);
        records.push_back(owned.back().get());
    }
    size_t refused = 99;
    Database::SetWorkerThreads(4);
    EXPECT_EQ(database->AddProducts(records, refused), 1);
    Database::SetWorkerThreads(0);
    ProductList* list = database->GetProductList();
    ASSERT_EQ(list->GetCount(), 10u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(list->Item(static_cast<size_t>(i) + 1)->GetData()->productName, wxString::Format("product %d", i));
    DeleteRecords(list);

    // One record too long for its slot: nothing is added, and its position is told.
    owned[5]->note = wxString(Database::RecordTextLength, 'n');
    EXPECT_EQ(database->AddProducts(records, refused), DatabaseChange_TooLong);
    EXPECT_EQ(refused, 5u);
    records[2] = nullptr;
    EXPECT_EQ(database->AddProducts(records, refused), DatabaseChange_Refused);
    EXPECT_EQ(refused, 2u);
    // Room in the file for two more records only.
    records[2] = owned[2].get();
    owned[5]->note.clear();
    Database::SetFileLengthLimit(database->GetFileLength() + 2 * Table::RecordSize);
    EXPECT_EQ(database->AddProducts(records, refused), DatabaseChange_TooLong);
    Database::SetFileLengthLimit(0);
    EXPECT_EQ(refused, 2u);
    EXPECT_EQ(database->GetNumberOfProducts(), 10);
    std::vector<Product*> none;
    EXPECT_EQ(database->AddProducts(none, refused), 10);
}

TEST(DatabaseBatch, ProgressIsToldOnTheAddingThreadFromNoneToAll)
{
    std::unique_ptr<Database> database = NewDatabase();
    Products products(300);
    std::vector<std::pair<size_t, size_t>> calls;
    bool elsewhere = false;
    const std::thread::id adding = std::this_thread::get_id();
    size_t refused = 0;
    Database::SetWorkerThreads(3);
    const int first = database->AddProducts(products.pointers, refused, [&](size_t done, size_t total) {
        elsewhere = elsewhere || std::this_thread::get_id() != adding;
        calls.emplace_back(done, total);
        return true;
    });
    Database::SetWorkerThreads(0);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(elsewhere);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), std::make_pair(size_t(0), size_t(300)));
    EXPECT_EQ(calls.back(), std::make_pair(size_t(300), size_t(300)));
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_LE(calls[i - 1].first, calls[i].first);
        EXPECT_EQ(calls[i].second, 300u);
    }
    EXPECT_EQ(ProductNames(*database).size(), 300u);
}

// A cancel at any point (the first call, mid-way, the last call with everything encrypted) leaves the
// database's image byte for byte as it was, and progress is not called again.
TEST(DatabaseBatch, CancelLeavesTheDatabaseExactlyAsItWas)
{
    std::unique_ptr<Database> database = NewDatabase();
    Products before(3, 100);
    size_t refused = 0;
    ASSERT_EQ(database->AddProducts(before.pointers, refused), 0);
    const Bytes image = Image(*database);

    Products products(500);
    for (int cancelAt : {1, 2, -1}) {
        SCOPED_TRACE(cancelAt);
        int calls = 0;
        bool calledAfterCancel = false, cancelled = false;
        Database::SetWorkerThreads(2);
        const int result = database->AddProducts(products.pointers, refused, [&](size_t done, size_t total) {
            calledAfterCancel = calledAfterCancel || cancelled;
            ++calls;
            cancelled = cancelAt < 0 ? done == total : calls == cancelAt;
            return !cancelled;
        });
        Database::SetWorkerThreads(0);
        EXPECT_EQ(result, DatabaseChange_Cancelled);
        EXPECT_FALSE(calledAfterCancel);
        EXPECT_EQ(database->GetNumberOfProducts(), 3);
        EXPECT_TRUE(Image(*database) == image);
    }
    EXPECT_EQ(ProductNames(*database), (std::vector<wxString>{wxT("product 100"), wxT("product 101"), wxT("product 102")}));
}

// An import hands its records a part at a time: the parts join the table in order at Commit, and a
// batch dropped before it, or ended by a refusal, adds nothing.
TEST(DatabaseBatch, PartsJoinTheTableAtCommitOnly)
{
    std::unique_ptr<Database> database = NewDatabase();
    Products first(70), second(5, 70);
    size_t refused = 0;
    {
        RecordBatch<Product> dropped(*database);
        EXPECT_EQ(dropped.Add(first.pointers, refused), DatabaseChange_Done);
        EXPECT_EQ(dropped.Count(), 70u);
        EXPECT_EQ(database->GetNumberOfProducts(), 0);
    }
    EXPECT_EQ(database->GetNumberOfProducts(), 0);

    std::vector<std::pair<size_t, size_t>> calls;
    RecordBatch<Product> batch(*database, 75);
    auto record = [&](size_t done, size_t total) {
        calls.emplace_back(done, total);
        return true;
    };
    EXPECT_EQ(batch.Add(first.pointers, refused, record), DatabaseChange_Done);
    EXPECT_EQ(batch.Add(second.pointers, refused, record), DatabaseChange_Done);
    EXPECT_EQ(calls.back(), std::make_pair(size_t(75), size_t(75)));
    EXPECT_EQ(database->GetNumberOfProducts(), 0);
    EXPECT_EQ(batch.Commit(), 0);
    const std::vector<wxString> names = ProductNames(*database);
    ASSERT_EQ(names.size(), 75u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], wxString::Format("product %zu", i));

    const Bytes image = Image(*database);
    RecordBatch<Product> refusedBatch(*database);
    EXPECT_EQ(refusedBatch.Add(first.pointers, refused), DatabaseChange_Done);
    second.owned[3]->note = wxString(Database::RecordTextLength, 'n');
    EXPECT_EQ(refusedBatch.Add(second.pointers, refused), DatabaseChange_TooLong);
    EXPECT_EQ(refused, 3u);
    second.owned[3]->note.clear();
    EXPECT_EQ(refusedBatch.Add(second.pointers, refused), DatabaseChange_TooLong);
    EXPECT_EQ(refusedBatch.Commit(), DatabaseChange_TooLong);
    EXPECT_TRUE(Image(*database) == image);
}

// Records the workers make themselves: each made once, on any thread, joining the table in the
// order of their numbers, after the parts handed over whole; a record made too long is refused by its
// number, and the batch then adds nothing.
TEST(DatabaseBatch, RecordsMadeByTheWorkersJoinInOrder)
{
    std::unique_ptr<Database> database = NewDatabase();
    Products first(3);
    const size_t made = 700;  // more than one group of lanes on every worker
    std::vector<std::atomic<int>> calls(made);
    auto make = [&](size_t i, Product& record) {
        ++calls[i];
        record.productName = wxString::Format("product %zu", first.owned.size() + (made - 1 - i));
    };
    size_t refused = 0;
    RecordBatch<Product> batch(*database, 3 + made);
    ASSERT_EQ(batch.Add(first.pointers, refused), DatabaseChange_Done);
    ASSERT_EQ(batch.Add(made, make, refused), DatabaseChange_Done);
    for (size_t i = 0; i < made; ++i)
        ASSERT_EQ(calls[i].load(), 1) << "record " << i;
    ASSERT_EQ(batch.Commit(), 0);
    const std::vector<wxString> names = ProductNames(*database);
    ASSERT_EQ(names.size(), 3 + made);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(names[i], wxString::Format("product %zu", i));
    for (size_t i = 0; i < made; ++i)
        ASSERT_EQ(names[3 + i], wxString::Format("product %zu", 3 + (made - 1 - i))) << "record " << i;

    const Bytes image = Image(*database);
    RecordBatch<Product> refusedBatch(*database);
    EXPECT_EQ(refusedBatch.Add(made, [](size_t i, Product& record) {
        record.productName = wxT("kept short");
        if (i == 411)
            record.note = wxString(Database::RecordTextLength, 'n');
    }, refused), DatabaseChange_TooLong);
    EXPECT_EQ(refused, 411u);
    EXPECT_EQ(refusedBatch.Commit(), DatabaseChange_TooLong);
    EXPECT_TRUE(Image(*database) == image);
}

// A large batch of a database with a file waits for the save in the session's scratch file, which
// no name reaches, not in memory: its slots are appended there as they are made; the folder holds
// only the database before, during and after; a cancelled batch adds no record; the records are read
// from the scratch file before the save and the database file holds them after it.
TEST(DatabaseBatch, ALargeBatchWaitsForTheSaveOutsideMemory)
{
    TempFolder folder;
    const std::string path = folder.File("records.edb");
    std::unique_ptr<Database> database = NewDatabase(path);
    ASSERT_TRUE(database->Save(true, false));
    const Bytes before = ReadFile(path);
    const std::vector<std::string> names = folder.Names();
    const UnnamedFiles scratch = UnnamedFilesIn(folder.path);
    ASSERT_EQ(scratch.count, 1);
    Products first(700), second(500, 700);
    size_t refused = 0;
    {
        RecordBatch<Product> batch(*database, 1200);
        ASSERT_EQ(batch.Add(first.pointers, refused), DatabaseChange_Done);
        EXPECT_EQ(folder.Names(), names);
        const UnnamedFiles during = UnnamedFilesIn(folder.path);
        EXPECT_EQ(during.count, 1);
        EXPECT_GE(during.bytes, scratch.bytes + 700ULL * Table::RecordSize);
        EXPECT_EQ(batch.Add(second.pointers, refused, [](size_t done, size_t) { return done < 900; }),
                  DatabaseChange_Cancelled);
    }
    EXPECT_EQ(database->GetNumberOfProducts(), 0);
    EXPECT_EQ(UnnamedFilesIn(folder.path).count, 1);
    RecordBatch<Product> batch(*database, 1200);
    ASSERT_EQ(batch.Add(first.pointers, refused), DatabaseChange_Done);
    ASSERT_EQ(batch.Add(second.pointers, refused), DatabaseChange_Done);
    ASSERT_EQ(batch.Commit(), 0);
    EXPECT_EQ(folder.Names(), names);
    EXPECT_EQ(UnnamedFilesIn(folder.path).count, 1);
    EXPECT_EQ(database->GetFileLength(), static_cast<long long>(before.size()) + 1200LL * Table::RecordSize);
    EXPECT_TRUE(ReadFile(path) == before);
    const std::vector<wxString> listed = ProductNames(*database);
    ASSERT_EQ(listed.size(), 1200u);
    for (size_t i = 0; i < listed.size(); i += 97)
        EXPECT_EQ(listed[i], wxString::Format("product %zu", i));

    ASSERT_TRUE(database->Save(true, false));
    // The save hashes what it wrote on its background thread, which holds the pieces until it is done.
    AtomicFileWriter::WaitForBackgroundCloses();
    EXPECT_EQ(folder.Names(), names);
    EXPECT_EQ(UnnamedFilesIn(folder.path).count, 1);
    EXPECT_EQ(ReadFile(path).size(), before.size() + 1200u * Table::RecordSize);
    database.reset();
    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
    const std::vector<wxString> reloaded = ProductNames(*loaded);
    ASSERT_EQ(reloaded.size(), 1200u);
    EXPECT_EQ(reloaded.front(), wxT("product 0"));
    EXPECT_EQ(reloaded.back(), wxT("product 1199"));
}

}  // namespace
