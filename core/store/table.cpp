#include "core/store/table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SlotFile::~SlotFile()
{
    if (fd >= 0)
        ::close(fd);
}

std::shared_ptr<const SlotFile> SlotFile::Open(int fd)
{
    if (fd < 0)
        return nullptr;
    // A new open of the same file, not a duplicate of fd: a duplicate would share fd's lock on the
    // database file and keep it after the database let go of it. The name reaches the file even
    // after it was removed or replaced at its path.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (own < 0)
        return nullptr;
    struct stat opened, original;
    if (::fstat(own, &opened) != 0 || ::fstat(fd, &original) != 0 || opened.st_dev != original.st_dev ||
        opened.st_ino != original.st_ino || !S_ISREG(opened.st_mode)) {
        ::close(own);
        return nullptr;
    }
    return std::make_shared<const SlotFile>(own);
}

bool MemoryImage::Read(long long offset, unsigned char* to, size_t n)
{
    if (offset < 0 || offset + static_cast<long long>(n) > length)
        return false;
    if (n > 0)
        std::memcpy(to, bytes + offset, n);
    return true;
}

Table::Table() = default;

Table::~Table() = default;

std::unique_ptr<unsigned char[]> Table::CopyOfEntry(const ByteArray* entry)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[RecordSize]);
    const int fromEntry = entry->length < RecordSize ? (entry->length > 0 ? entry->length : 0) : RecordSize;
    if (fromEntry > 0)
        std::memcpy(bytes.get(), entry->data, static_cast<size_t>(fromEntry));
    if (fromEntry < RecordSize)
        std::memset(bytes.get() + fromEntry, 0, static_cast<size_t>(RecordSize - fromEntry));
    return bytes;
}

void Table::Reserve(int records)
{
    if (records > 0 && records <= MaximumRecords)
        slots.reserve(static_cast<size_t>(records));
}

Table* Table::Clone()
{
    Table* copy = new Table();
    copy->file = file;
    copy->slots.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        copy->slots[i].offset = slots[i].offset;
        if (slots[i].bytes != nullptr) {
            copy->slots[i].bytes.reset(new unsigned char[RecordSize]);
            std::memcpy(copy->slots[i].bytes.get(), slots[i].bytes.get(), RecordSize);
        }
    }
    return copy;
}

int Table::AddRecord(ByteArray* entry)
{
    if (entry == nullptr || Count() >= MaximumRecords)
        return -1;
    Slot slot;
    slot.bytes = CopyOfEntry(entry);
    slots.push_back(std::move(slot));
    ++changes;
    return Count() - 1;
}

bool Table::AppendSlots(std::vector<std::unique_ptr<unsigned char[]>>& made)
{
    if (made.size() > static_cast<size_t>(MaximumRecords - Count()))
        return false;
    if (made.empty())
        return true;
    const size_t needed = slots.size() + made.size();
    if (slots.capacity() < needed)
        slots.reserve(std::max(needed, 2 * slots.capacity()));
    for (std::unique_ptr<unsigned char[]>& bytes : made) {
        Slot slot;
        slot.bytes = std::move(bytes);
        slots.push_back(std::move(slot));
    }
    made.clear();
    ++changes;
    return true;
}

void Table::RemoveRecord(int index)
{
    if (index < 0 || index >= Count())
        return;
    ++changes;
    slots.erase(slots.begin() + index);
    if (slots.empty())
        std::vector<Slot>().swap(slots);
}

void Table::UpdateRecord(ByteArray* entry, int index)
{
    if (entry == nullptr || index < 0 || index >= Count())
        return;
    ++changes;
    slots[static_cast<size_t>(index)].bytes = CopyOfEntry(entry);
    slots[static_cast<size_t>(index)].offset = -1;
}

void Table::KeepOnly(const std::vector<char>& keep)
{
    size_t kept = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i < keep.size() && !keep[i])
            continue;
        if (kept != i)
            slots[kept] = std::move(slots[i]);
        ++kept;
    }
    if (kept != slots.size()) {
        ++changes;
        slots.resize(kept);
    }
}

const unsigned char* Table::ReadSlot(int index, unsigned char* buffer) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    const Slot& slot = slots[static_cast<size_t>(index)];
    if (slot.bytes != nullptr)
        return slot.bytes.get();
    if (file == nullptr || buffer == nullptr || !file->Read(slot.offset, buffer, RecordSize))
        return nullptr;
    return buffer;
}

ByteArray* Table::LoadRecord(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    ByteArray* copy = new ByteArray(RecordSize);
    const unsigned char* slot = ReadSlot(index, copy->data);
    if (slot == nullptr) {
        delete copy;
        return nullptr;
    }
    if (slot != copy->data)
        std::memcpy(copy->data, slot, RecordSize);
    return copy;
}

int Table::GetCountForFile(unsigned char bytes[4]) const
{
    const int count = Count();
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>((static_cast<unsigned>(count) >> (24 - 8 * i)) & 0xff);
    return count;
}

void Table::AppendPieces(std::vector<AtomicFileWriter::Piece>& pieces) const
{
    for (const Slot& slot : slots) {
        if (slot.bytes != nullptr) {
            pieces.push_back({slot.bytes.get(), RecordSize});
            continue;
        }
        // Slots that lie one after the other in the file are one range of it.
        if (!pieces.empty() && pieces.back().fd == file->Descriptor() &&
            pieces.back().offset + static_cast<long long>(pieces.back().length) == slot.offset)
            pieces.back().length += RecordSize;
        else
            pieces.push_back({nullptr, RecordSize, file->Descriptor(), slot.offset});
    }
}

void Table::SlotsWrittenTo(const std::shared_ptr<const SlotFile>& written, long long offset)
{
    if (written == nullptr)
        return;
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].bytes.reset();
        slots[i].offset = offset + static_cast<long long>(i) * RecordSize;
    }
    file = written;
}

size_t Table::HeldBytes() const
{
    size_t held = 0;
    for (const Slot& slot : slots)
        if (slot.bytes != nullptr)
            held += RecordSize;
    return held;
}

bool Table::WriteToMemoryBuffer(wxMemoryBuffer* buffer)
{
    if (buffer == nullptr)
        return false;
    unsigned char count[4];
    const int written = GetCountForFile(count);
    wxMemoryBuffer image(4 + static_cast<size_t>(written) * RecordSize);
    image.AppendData(count, sizeof count);
    for (int i = 0; i < written; ++i) {
        unsigned char* to = static_cast<unsigned char*>(image.GetAppendBuf(RecordSize));
        const unsigned char* slot = ReadSlot(i, to);
        if (slot == nullptr)
            return false;
        if (slot != to)
            std::memcpy(to, slot, RecordSize);
        image.UngetAppendBuf(RecordSize);
    }
    buffer->AppendData(image.GetData(), image.GetDataLen());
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

bool Table::ReadSlots(ImageReader& reader, long long offset, int count)
{
    if (count < 0 || count > MaximumRecords)
        return false;
    std::shared_ptr<const SlotFile> from = reader.File();
    std::vector<Slot> read(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const long long at = offset + static_cast<long long>(i) * RecordSize;
        if (from != nullptr) {
            read[static_cast<size_t>(i)].offset = at;
            continue;
        }
        read[static_cast<size_t>(i)].bytes.reset(new unsigned char[RecordSize]);
        if (!reader.Read(at, read[static_cast<size_t>(i)].bytes.get(), RecordSize))
            return false;
    }
    // Left in the file, the slots must at least all be there: the last byte of the last one.
    unsigned char last;
    if (from != nullptr && count > 0 && !reader.Read(offset + static_cast<long long>(count) * RecordSize - 1, &last, 1))
        return false;
    ++changes;
    slots.swap(read);
    file = from;
    return true;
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
    if (!ReadSlots(reader, static_cast<long long>(offset) + 4, count)) {
        unreadable = true;
        return false;
    }
    offset += 4 + static_cast<int>(bytes);
    remaining -= 4 + static_cast<int>(bytes);
    return true;
}
