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

TEST(Table, SlotsKeepTheirOrderThroughGrowthRemovalAndReplacedBuffers)
{
    Table table;
    EXPECT_EQ(-1, table.AddRecord(nullptr));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(i, table.AddRecord(Entry(static_cast<unsigned char>(i + 1)).get()));
    EXPECT_EQ(20 * Table::RecordSize, table.recordData->length);
    table.RemoveRecord(0);
    table.RemoveRecord(18);
    table.RemoveRecord(19);
    EXPECT_EQ(18, table.recordCount);
    EXPECT_EQ(2, FirstByte(table, 0));
    EXPECT_EQ(19, FirstByte(table, 17));

    // Other code may grow the buffer with the generic item operations; the table follows.
    ByteArray::AddItemIntoByteArray(table.recordData, Entry(99).get(), Table::RecordSize);
    table.recordCount++;
    EXPECT_EQ(19, table.AddRecord(Entry(100).get()));
    EXPECT_EQ(99, FirstByte(table, 18));
    EXPECT_EQ(100, FirstByte(table, 19));

    std::unique_ptr<Table> copy(table.Clone());
    table.UpdateRecord(Entry(7).get(), 0);
    table.UpdateRecord(Entry(7).get(), 20);
    EXPECT_EQ(7, FirstByte(table, 0));
    EXPECT_EQ(2, FirstByte(*copy, 0));
    EXPECT_EQ(20, copy->recordCount);
    EXPECT_EQ(nullptr, table.LoadRecord(20));
    EXPECT_EQ(nullptr, table.LoadRecord(-1));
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
    EXPECT_EQ(0, table.recordCount);
    EXPECT_EQ(0, table.recordData->length);
}

TEST(Table, WritesItsCountMostSignificantByteFirstAndReadsItBack)
{
    Table table;
    table.AddRecord(Entry(1).get());
    table.AddRecord(Entry(2).get());
    wxMemoryBuffer buffer;
    table.WriteToMemoryBuffer(&buffer);
    ASSERT_EQ(4u + 2 * Table::RecordSize, buffer.GetDataLen());
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer.GetData());
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(2, bytes[3]);

    Table read;
    int offset = 0, remaining = static_cast<int>(buffer.GetDataLen());
    ASSERT_TRUE(read.ReadTableFromBuffer(static_cast<unsigned char*>(buffer.GetData()), offset, remaining));
    EXPECT_EQ(2, read.recordCount);
    EXPECT_EQ(0, remaining);
    EXPECT_EQ(static_cast<int>(buffer.GetDataLen()), offset);
    EXPECT_EQ(2, FirstByte(read, 1));

    Table negative;
    negative.recordCount = -5;
    wxMemoryBuffer empty;
    negative.WriteToMemoryBuffer(&empty);
    ASSERT_EQ(4u, empty.GetDataLen());
    EXPECT_EQ(0, static_cast<const unsigned char*>(empty.GetData())[0]);
    EXPECT_EQ(0, negative.recordCount);
}

}  // namespace
