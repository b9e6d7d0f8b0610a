#ifndef BRIMLOCK_CORE_TABLE_H
#define BRIMLOCK_CORE_TABLE_H

#include <wx/buffer.h>

#include "core/bytearray.h"

// The store behind one record kind: fixed 4160-byte encrypted slots back to back, slot i being
// record i of the kind's list. In the file a table is a 4-byte signed count, most significant byte
// first, followed by the slots.
//
// recordData holds exactly recordCount slots (its length), but its allocation may be larger: adding
// grows the allocation by doubling, so appending records one by one costs amortised constant time
// instead of a copy of the whole table per record. Removing closes the gap in place.
class Table {
public:
    static constexpr int RecordSize = 4160;
    // The most slots whose bytes a signed 32-bit length can describe.
    static constexpr int MaximumRecords = 0x7fffffff / RecordSize;

    int recordCount;
    ByteArray* recordData;

    Table();
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    virtual Table* Clone();
    // The new slot's index; -1 for a null entry or a table that holds MaximumRecords already.
    virtual int AddRecord(ByteArray* entry);
    virtual void RemoveRecord(int index);
    virtual void UpdateRecord(ByteArray* entry, int index);
    // New copy of slot index, null when there is none.
    virtual ByteArray* LoadRecord(int index);
    virtual void WriteToMemoryBuffer(wxMemoryBuffer* buffer);
    // Reads one table at offset; false (and nothing consumed) when fewer than 4 bytes remain, the
    // count is negative, or its slots do not fit in what remains.
    virtual bool ReadTableFromBuffer(unsigned char* image, int& offset, int& remaining);

    // The count the file gets: the whole slots that exist (a negative count is first set to 0),
    // written most significant byte first into bytes.
    int GetCountForFile(unsigned char bytes[4]);
    // Borrowed view of slot index (RecordSize bytes), null when there is none.
    const unsigned char* GetSlot(int index) const;
    // Makes room for at least records slots without moving the data again until then.
    void Reserve(int records);

private:
    // Bytes allocated behind recordData->data, valid while recordData->data == allocation.
    long long capacity;
    const unsigned char* allocation;

    long long Capacity() const;
};

#endif
