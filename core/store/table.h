#ifndef BRIMLOCK_CORE_TABLE_H
#define BRIMLOCK_CORE_TABLE_H

#include <cstddef>

#include <wx/buffer.h>

#include "core/crypto/bytearray.h"

// Where the bytes of a file image come from: a buffer in memory, or the file itself (so that loading
// puts every table's slots straight into the table, without a whole copy of the file before).
class ImageReader {
public:
    virtual ~ImageReader() = default;
    // Copies n bytes at offset into to; false when they cannot all be read.
    virtual bool Read(long long offset, unsigned char* to, size_t n) = 0;
};

// A file image held in memory (length bytes at bytes, borrowed).
class MemoryImage : public ImageReader {
public:
    MemoryImage(const unsigned char* bytes, long long length) : bytes(bytes), length(length) {}
    bool Read(long long offset, unsigned char* to, size_t n) override;

private:
    const unsigned char* bytes;
    long long length;
};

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
    // The same through a reader; unreadable gets true when the reader failed (nothing is then
    // consumed either).
    bool ReadTable(ImageReader& reader, int& offset, int& remaining, bool& unreadable);

    // The count the file gets: the whole slots that exist (a negative count is first set to 0),
    // written most significant byte first into bytes.
    int GetCountForFile(unsigned char bytes[4]);
    // Borrowed view of slot index (RecordSize bytes), null when there is none.
    const unsigned char* GetSlot(int index) const;
    // Makes room for at least records slots without moving the data again until then.
    void Reserve(int records);
    // Counts the changes made through the operations above (add, remove, update, read).
    unsigned GetChangeCount() const { return changes; }

private:
    // Bytes allocated behind recordData->data, valid while recordData->data == allocation.
    long long capacity;
    const unsigned char* allocation;
    unsigned changes = 0;

    long long Capacity() const;
};

#endif
