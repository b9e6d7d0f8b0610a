#include "core/store/table.h"

#include <cstring>
#include <memory>

Table::Table() : recordCount(0), recordData(new ByteArray()), capacity(0), allocation(nullptr) {}

Table::~Table()
{
    delete recordData;
    recordData = nullptr;
    recordCount = 0;
}

long long Table::Capacity() const
{
    // Someone may have replaced the buffer through the generic ByteArray operations: then only its
    // length is known to be allocated.
    if (recordData->data != nullptr && recordData->data == allocation)
        return capacity;
    return recordData->length;
}

void Table::Reserve(int records)
{
    if (records <= 0 || records > MaximumRecords)
        return;
    const long long wanted = static_cast<long long>(records) * RecordSize;
    if (wanted <= Capacity())
        return;
    unsigned char* grown = new unsigned char[static_cast<size_t>(wanted)];
    const int used = recordData->length;
    if (used > 0)
        std::memcpy(grown, recordData->data, static_cast<size_t>(used));
    recordData->ReleaseResources();
    recordData->data = grown;
    recordData->length = used;
    allocation = grown;
    capacity = wanted;
}

Table* Table::Clone()
{
    Table* copy = new Table();
    delete copy->recordData;
    copy->recordData = recordData->Clone();
    copy->recordCount = copy->recordData->length / RecordSize;
    return copy;
}

int Table::AddRecord(ByteArray* entry)
{
    if (entry == nullptr || recordCount >= MaximumRecords)
        return -1;
    const long long needed = static_cast<long long>(recordData->length) + RecordSize;
    if (needed > Capacity()) {
        const long long doubled = Capacity() * 2;
        const long long target = doubled > needed ? doubled : needed;
        const long long limit = static_cast<long long>(MaximumRecords) * RecordSize;
        Reserve(static_cast<int>((target < limit ? target : limit) / RecordSize));
    }
    ++changes;
    unsigned char* slot = recordData->data + recordData->length;
    const int fromEntry = entry->length < RecordSize ? (entry->length > 0 ? entry->length : 0) : RecordSize;
    if (fromEntry > 0)
        std::memcpy(slot, entry->data, static_cast<size_t>(fromEntry));
    if (fromEntry < RecordSize)
        std::memset(slot + fromEntry, 0, static_cast<size_t>(RecordSize - fromEntry));
    recordData->length += RecordSize;
    return recordCount++;
}

void Table::RemoveRecord(int index)
{
    if (index < 0 || index >= recordCount || GetSlot(index) == nullptr)
        return;
    ++changes;
    if (recordData->length <= RecordSize) {
        recordData->ReleaseResources();
        allocation = nullptr;
        capacity = 0;
        recordCount = 0;
        return;
    }
    const long long start = static_cast<long long>(index) * RecordSize;
    const long long after = recordData->length - start - RecordSize;
    // The allocation stays (as described by Capacity) while the slots after the gap move down.
    if (recordData->data != allocation) {
        capacity = recordData->length;
        allocation = recordData->data;
    }
    std::memmove(recordData->data + start, recordData->data + start + RecordSize, static_cast<size_t>(after));
    recordData->length -= RecordSize;
    std::memset(recordData->data + recordData->length, 0, RecordSize);
    --recordCount;
}

void Table::UpdateRecord(ByteArray* entry, int index)
{
    if (entry == nullptr || index < 0 || index >= recordCount)
        return;
    ++changes;
    ByteArray::UpdateItemInByteArray(recordData, entry, RecordSize, index);
}

const unsigned char* Table::GetSlot(int index) const
{
    if (index < 0 || index >= recordCount || recordData->data == nullptr)
        return nullptr;
    if ((static_cast<long long>(index) + 1) * RecordSize > recordData->length)
        return nullptr;
    return recordData->data + static_cast<long long>(index) * RecordSize;
}

ByteArray* Table::LoadRecord(int index)
{
    const unsigned char* slot = GetSlot(index);
    if (slot == nullptr)
        return nullptr;
    ByteArray* copy = new ByteArray(RecordSize);
    std::memcpy(copy->data, slot, RecordSize);
    return copy;
}

int Table::GetCountForFile(unsigned char bytes[4])
{
    if (recordCount < 0)
        recordCount = 0;
    // Only whole slots that exist are written, so the count always describes what follows.
    int count = recordData->length / RecordSize;
    if (recordCount < count)
        count = recordCount;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>((static_cast<unsigned>(count) >> (24 - 8 * i)) & 0xff);
    return count;
}

void Table::WriteToMemoryBuffer(wxMemoryBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    unsigned char count[4];
    const int slots = GetCountForFile(count);
    buffer->AppendData(count, sizeof count);
    if (slots > 0)
        buffer->AppendData(recordData->data, static_cast<size_t>(slots) * RecordSize);
}

bool MemoryImage::Read(long long offset, unsigned char* to, size_t n)
{
    if (offset < 0 || offset + static_cast<long long>(n) > length)
        return false;
    if (n > 0)
        std::memcpy(to, bytes + offset, n);
    return true;
}

bool Table::ReadTableFromBuffer(unsigned char* image, int& offset, int& remaining)
{
    if (image == nullptr || offset < 0)
        return false;
    MemoryImage reader(image, static_cast<long long>(offset) + (remaining > 0 ? remaining : 0));
    bool unreadable = false;
    return ReadTable(reader, offset, remaining, unreadable);
}

bool Table::ReadTable(ImageReader& reader, int& offset, int& remaining, bool& unreadable)
{
    unreadable = false;
    if (offset < 0 || remaining <= 3)
        return false;
    unsigned char p[4];
    if (!reader.Read(offset, p, 4)) {
        unreadable = true;
        return false;
    }
    const int count = static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
                                       (static_cast<unsigned>(p[2]) << 8) | static_cast<unsigned>(p[3]));
    if (count < 0)
        return false;
    const long long bytes = static_cast<long long>(count) * RecordSize;
    if (bytes > static_cast<long long>(remaining) - 4)
        return false;
    std::unique_ptr<ByteArray> slots(new ByteArray(static_cast<int>(bytes)));
    if (bytes > 0 && !reader.Read(static_cast<long long>(offset) + 4, slots->data, static_cast<size_t>(bytes))) {
        unreadable = true;
        return false;
    }
    ++changes;
    recordData->ReleaseResources();
    allocation = nullptr;
    capacity = 0;
    if (count > 0) {
        delete recordData;
        recordData = slots.release();
    }
    recordCount = count;
    offset += 4 + static_cast<int>(bytes);
    remaining -= 4 + static_cast<int>(bytes);
    return true;
}
