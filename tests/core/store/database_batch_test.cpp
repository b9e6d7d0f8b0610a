// Adding many records as one change: encrypted side by side, appended in order, all or none.
#include <gtest/gtest.h>

#include "tests/core/store/database_fixture.h"

namespace {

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

}  // namespace
