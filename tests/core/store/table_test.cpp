#include <gtest/gtest.h>

#include <memory>

#include "core/store/table.h"

namespace {

std::unique_ptr<ByteArray> Entry(unsigned char value, int length = Table::RecordSize)
{
    return std::unique_ptr<ByteArray>(new ByteArray(length, value));
}

unsigned char FirstByte(Table& table, int index)
{
    std::unique_ptr<ByteArray> slot(table.LoadRecord(index));
    return slot != nullptr ? slot->data[0] : 0;
}

TEST(Table, SlotsKeepTheirOrderThroughGrowthRemovalAndCopies)
{
    Table table;
    EXPECT_EQ(-1, table.AddRecord(nullptr));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(i, table.AddRecord(Entry(static_cast<unsigned char>(i + 1)).get()));
    EXPECT_EQ(20u * Table::RecordSize, table.HeldBytes());
    table.RemoveRecord(0);
    table.RemoveRecord(18);
    table.RemoveRecord(19);
    EXPECT_EQ(18, table.Count());
    EXPECT_EQ(2, FirstByte(table, 0));
    EXPECT_EQ(19, FirstByte(table, 17));
    EXPECT_EQ(18, table.AddRecord(Entry(100).get()));
    EXPECT_EQ(100, FirstByte(table, 18));

    std::unique_ptr<Table> copy(table.Clone());
    table.UpdateRecord(Entry(7).get(), 0);
    table.UpdateRecord(Entry(7).get(), 19);
    EXPECT_EQ(7, FirstByte(table, 0));
    EXPECT_EQ(2, FirstByte(*copy, 0));
    EXPECT_EQ(19, copy->Count());
    EXPECT_EQ(nullptr, table.LoadRecord(19));
    EXPECT_EQ(nullptr, table.LoadRecord(-1));

    std::vector<char> keep(19, 1);
    keep[0] = keep[5] = 0;
    table.KeepOnly(keep);
    EXPECT_EQ(17, table.Count());
    EXPECT_EQ(3, FirstByte(table, 0));
    EXPECT_EQ(8, FirstByte(table, 4));
    EXPECT_EQ(100, FirstByte(table, 16));
}

TEST(Table, ShortEntryIsZeroPaddedAndTheLastRemovalEmptiesTheTable)
{
    Table table;
    ASSERT_EQ(0, table.AddRecord(Entry(5, 10).get()));
    std::unique_ptr<ByteArray> slot(table.LoadRecord(0));
    ASSERT_EQ(Table::RecordSize, slot->length);
    EXPECT_EQ(5, slot->data[9]);
    EXPECT_EQ(0, slot->data[10]);
    table.RemoveRecord(0);
    EXPECT_EQ(0, table.Count());
    EXPECT_EQ(0u, table.HeldBytes());
}

TEST(Table, WritesItsCountMostSignificantByteFirstAndReadsItBack)
{
    Table table;
    table.AddRecord(Entry(1).get());
    table.AddRecord(Entry(2).get());
    wxMemoryBuffer buffer;
    ASSERT_TRUE(table.WriteToMemoryBuffer(&buffer));
    ASSERT_EQ(4u + 2 * Table::RecordSize, buffer.GetDataLen());
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer.GetData());
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(2, bytes[3]);

    Table read;
    int offset = 0, remaining = static_cast<int>(buffer.GetDataLen());
    ASSERT_TRUE(read.ReadTableFromBuffer(static_cast<unsigned char*>(buffer.GetData()), offset, remaining));
    EXPECT_EQ(2, read.Count());
    EXPECT_EQ(0, remaining);
    EXPECT_EQ(static_cast<int>(buffer.GetDataLen()), offset);
    EXPECT_EQ(2, FirstByte(read, 1));

    Table empty;
    wxMemoryBuffer none;
    ASSERT_TRUE(empty.WriteToMemoryBuffer(&none));
    ASSERT_EQ(4u, none.GetDataLen());
    EXPECT_EQ(0, static_cast<const unsigned char*>(none.GetData())[3]);
}

}  // namespace
