/*
 * Checks Table, an ordered list of fixed-size slots: adding, removing, updating, keeping a chosen
 * subset, cloning, writing its count and slots to a buffer and reading them back, and appending
 * batches whose slots may sit in memory or in a SlotFile. Entry builds a filled ByteArray and
 * FirstByte reads a slot back through LoadRecord, so each slot is recognised by its fill value.
 * HeldBytes is checked throughout to tell the slots kept in memory from those left in a file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/store/table.h"

namespace {

// A full-size entry filled with value; a shorter length is used to test padding.
std::unique_ptr<ByteArray> Entry(unsigned char value, int length = Table::RecordSize)
{
    return std::unique_ptr<ByteArray>(new ByteArray(length, value));
}

// LoadRecord's result is owned and freed here; a missing slot gives 0, which is why the tests fill
// slots with nonzero values.
unsigned char FirstByte(Table& table, int index)
{
    std::unique_ptr<ByteArray> slot(table.LoadRecord(index));
    return slot != nullptr ? slot->data[0] : 0;
}

TEST(Table, SlotsKeepTheirOrderThroughGrowthRemovalAndCopies)
{
    Table table;
    // A null entry gets -1 and adds nothing: the next add still gets index 0.
    EXPECT_EQ(-1, table.AddRecord(nullptr));
    // Values 1 to 20, so slot i starts with i+1.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(i, table.AddRecord(Entry(static_cast<unsigned char>(i + 1)).get()));
    EXPECT_EQ(20u * Table::RecordSize, table.HeldBytes());
    // Removing 0 shifts the rest down, leaving 2 to 20 at 0 to 18; removing 18 drops the 20; by
    // then only 18 slots remain, so removing 19 changes nothing.
    table.RemoveRecord(0);
    table.RemoveRecord(18);
    table.RemoveRecord(19);
    EXPECT_EQ(18, table.Count());
    EXPECT_EQ(2, FirstByte(table, 0));
    EXPECT_EQ(19, FirstByte(table, 17));
    EXPECT_EQ(18, table.AddRecord(Entry(100).get()));
    EXPECT_EQ(100, FirstByte(table, 18));

    // The clone is independent: the updates below leave its slot 0 at 2, and it keeps all 19
    // slots.
    std::unique_ptr<Table> copy(table.Clone());
    table.UpdateRecord(Entry(7).get(), 0);
    // Index 19 is one past the end of 19 slots, so this update does nothing and LoadRecord(19)
    // stays null.
    table.UpdateRecord(Entry(7).get(), 19);
    EXPECT_EQ(7, FirstByte(table, 0));
    EXPECT_EQ(2, FirstByte(*copy, 0));
    EXPECT_EQ(19, copy->Count());
    EXPECT_EQ(nullptr, table.LoadRecord(19));
    EXPECT_EQ(nullptr, table.LoadRecord(-1));

    // One flag per slot, zero to drop it. Before: 7, 3, 4, 5, 6, 7, 8, ..., 19, 100; dropping
    // indices 0 and 5 leaves 17 slots from 3 to 100, with 8 now at index 4.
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
    // The 10-byte entry was padded with zeros to the full record size.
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
    // The count takes 4 bytes ahead of the slots; 2 is written as 00 00 00 02, so byte 0 is 0 and
    // byte 3 is 2.
    ASSERT_EQ(4u + 2 * Table::RecordSize, buffer.GetDataLen());
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer.GetData());
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(2, bytes[3]);

    Table read;
    int offset = 0, remaining = static_cast<int>(buffer.GetDataLen());
    // ReadTableFromBuffer moves offset forward and lowers remaining by what it read, here the
    // whole buffer.
    ASSERT_TRUE(read.ReadTableFromBuffer(static_cast<unsigned char*>(buffer.GetData()), offset, remaining));
    EXPECT_EQ(2, read.Count());
    EXPECT_EQ(0, remaining);
    EXPECT_EQ(static_cast<int>(buffer.GetDataLen()), offset);
    EXPECT_EQ(2, FirstByte(read, 1));

    Table empty;
    wxMemoryBuffer none;
    // An empty table still writes its 4-byte count of 0.
    ASSERT_TRUE(empty.WriteToMemoryBuffer(&none));
    ASSERT_EQ(4u, none.GetDataLen());
    EXPECT_EQ(0, static_cast<const unsigned char*>(none.GetData())[3]);
}

// Slots a batch made elsewhere join in order, from memory or from where they were appended in the
// scratch file the table reads; from another scratch file they come into memory; a slot in no file
// is refused with nothing taken.
TEST(Table, AppendedSlotsAreReadWhereTheBatchLeftThem)
{
    // Each offset returned by Append is where that slot landed in the scratch file; the batches
    // below refer to slots by these offsets.
    std::shared_ptr<SlotFile> scratch = SlotFile::Create("/tmp/table-test"), other = SlotFile::Create("/tmp/table-test");
    ASSERT_NE(nullptr, scratch);
    ASSERT_NE(nullptr, other);
    auto slot = [](unsigned char value) {
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[Table::RecordSize]);
        std::fill(bytes.get(), bytes.get() + Table::RecordSize, value);
        return bytes;
    };
    std::vector<long long> at;
    for (unsigned char value : {11, 12, 13}) {
        at.push_back(scratch->Append(slot(value).get(), Table::RecordSize));
        ASSERT_GE(at.back(), 0);
    }

    Table table;
    std::vector<std::unique_ptr<unsigned char[]>> made;
    // For each position either made holds the bytes or offsets says where the slot lies in the
    // file; -1 goes with the slot held in memory.
    made.push_back(nullptr);
    made.push_back(slot(9));
    made.push_back(nullptr);
    std::vector<long long> offsets = {at[2], -1, at[0]};
    ASSERT_TRUE(table.AppendSlots(made, offsets, scratch));
    // AppendSlots consumes both vectors; only the slot made in memory counts in HeldBytes, while
    // the two from scratch stay in the file.
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(offsets.empty());
    EXPECT_EQ(3, table.Count());
    EXPECT_EQ(13, FirstByte(table, 0));
    EXPECT_EQ(9, FirstByte(table, 1));
    EXPECT_EQ(11, FirstByte(table, 2));
    EXPECT_EQ(1u * Table::RecordSize, table.HeldBytes());

    made.push_back(nullptr);
    offsets = {at[1]};
    // With no file, the null entry has nowhere to come from: the batch is refused and the count is
    // unchanged, so made is cleared by hand below.
    EXPECT_FALSE(table.AppendSlots(made, offsets, nullptr));
    EXPECT_EQ(3, table.Count());

    Table elsewhere;
    elsewhere.AddRecord(Entry(1).get());
    // Moves elsewhere's one held slot into other, so HeldBytes drops to 0 and the file this table
    // reads is other, not scratch.
    elsewhere.KeepHeldSlots(other);
    ASSERT_EQ(0u, elsewhere.HeldBytes());
    made.clear();
    made.push_back(nullptr);
    made.push_back(nullptr);
    offsets = {at[1], at[0]};
    // From scratch, a file this table does not read, both slots are copied into memory, so
    // HeldBytes becomes two records.
    ASSERT_TRUE(elsewhere.AppendSlots(made, offsets, scratch));
    EXPECT_EQ(3, elsewhere.Count());
    EXPECT_EQ(1, FirstByte(elsewhere, 0));
    EXPECT_EQ(12, FirstByte(elsewhere, 1));
    EXPECT_EQ(11, FirstByte(elsewhere, 2));
    EXPECT_EQ(2u * Table::RecordSize, elsewhere.HeldBytes());
}

}  // namespace
