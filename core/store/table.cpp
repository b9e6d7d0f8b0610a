/*
 * Keeps each record kind's fixed-size encrypted slots either in memory or at offsets of a shared
 * scratch file that has no name, and moves them between the two. SlotFile makes that scratch file
 * beside the database, in the temporary folder, or else as a memfd. It fills the file once with a
 * copy of the loaded database, and afterwards the file only grows by appends under its mutex, so
 * an offset handed out once stays valid for every table and clone that shares the file. Table
 * reads an image through an ImageReader and leaves slots in the file when the reader has one;
 * edits put slot bytes in memory. A save lists the slots as pieces with AppendPieces, then
 * KeepHeldSlots moves the held bytes into the file.
 */
#include "core/store/table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

SlotFile::~SlotFile()
{
    // Only a descriptor this object actually holds (non-negative) is handed to AtomicFileWriter
    // for closing.
    if (fd >= 0)
        AtomicFileWriter::CloseInBackground(fd);
}

namespace {

// Where a scratch file for the database at path may lie: beside it (on its file system, where copies
// are cheapest), else in the system's folder for temporary files.
std::vector<std::string> ScratchFolders(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // For "/data/db.edb" this gives "/data", for "db.edb" it gives ".", and for "/db.edb" it gives
    // "/", where substr(0, 0) would have given an empty string.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const char* temporary = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty falls back to "/tmp". The order of the two entries is the
    // order callers try them in, and neither entry can be empty.
    return {folder, temporary != nullptr && *temporary != '\0' ? temporary : "/tmp"};
}

// A new, empty file without a name in folder; -1 when the folder takes none. Never a named file
// removed at once: on FUSE (sshfs, bindfs, FAT through fusefat) the removal of an open file only hides
// it as ".fuse_hidden..." in the folder, or leaves a numbered copy behind, where backups and other
// programs find the whole database.
int UnnamedFile(const std::string& in)
{
    // O_TMPFILE takes a folder, not a file name; it gives -1 where the file system offers no such
    // files, and callers then try the next place. Mode 0600 limits the file to its owner.
    return ::open(in.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Memory that is a file (memfd): the last place for the private copy, without a name anywhere.
int MemoryFile()
{
    // The name is only a label on the memory file, not an entry in any folder; the result is -1
    // when no memfd can be made.
    return static_cast<int>(::memfd_create("brimlock-slots", MFD_CLOEXEC));
}

}  // namespace

std::shared_ptr<SlotFile> SlotFile::CopyOf(int from, long long bytes, const std::string& path)
{
    std::vector<std::string> folders = ScratchFolders(path);
    // An empty string marks the memory file. ScratchFolders never returns an empty folder, so the
    // empty string cannot be confused with a real folder.
    folders.push_back(std::string());  // memory
    for (const std::string& in : folders) {
        // A copy that cannot be filled, for example because its folder has no room, is dropped
        // here; its destructor closes the descriptor, and the loop moves on to the next place.
        const int fd = in.empty() ? MemoryFile() : UnnamedFile(in);
        if (fd < 0)
            continue;
        std::shared_ptr<SlotFile> copy = std::make_shared<SlotFile>(fd, 0);
        if (copy->Fill(from, bytes))
            return copy;
    }
    // Reached only when no place, memory included, could hold all of the bytes.
    return nullptr;
}

std::shared_ptr<SlotFile> SlotFile::Create(const std::string& path)
{
    // Unlike CopyOf, the first folder that takes a file wins: an empty file needs no room, so
    // there is nothing to fill or check.
    for (const std::string& in : ScratchFolders(path)) {
        const int fd = UnnamedFile(in);
        if (fd >= 0)
            return std::make_shared<SlotFile>(fd, 0);
    }
    const int fd = MemoryFile();
    return fd >= 0 ? std::make_shared<SlotFile>(fd, 0) : nullptr;
}

bool SlotFile::Fill(int from, long long bytes)
{
    // Holding the same mutex as Append keeps an append from landing in a file that is still being
    // filled.
    std::lock_guard<std::mutex> guard(appending);
    // A file is filled only while it is empty, and a negative size is refused outright.
    if (length != 0 || bytes < 0)
        return false;
    // Zero bytes counts as done without reading from at all.
    bool copied = bytes == 0;
#ifdef FICLONE
    // A file system that shares blocks copies nothing at all.
    copied = copied || ::ioctl(fd, FICLONE, from) == 0;
#endif
    if (!copied) {
        long long done = 0;
        bool kernel = true;
        std::vector<unsigned char> buffer;
        while (done < bytes) {
            // Each call copies at most 1 GiB, so 3.5 GiB takes chunks of 1, 1, 1 and 0.5 GiB.
            const size_t chunk = static_cast<size_t>(std::min<long long>(bytes - done, 1LL << 30));
            if (kernel) {
                // Both offsets start at done because the copy mirrors positions. Passing them
                // explicitly leaves both files' own positions untouched.
                loff_t in = done, out = done;
                const ssize_t n = ::copy_file_range(from, &in, fd, &out, chunk, 0);
                // A short copy is fine: the loop goes on from the new done.
                if (n > 0) {
                    done += n;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // Another file system, or a kernel without the call: the copy passes through here.
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                              errno == EBADF)) {
                    kernel = false;
                    continue;
                }
                // n == 0 means the source ended before bytes were copied; copied then comes out
                // false.
                break;  // an error, or the file ended early
            }
            // The user-space path moves at most 1 MiB per step, so a 1 GiB chunk takes 1024 rounds
            // of this loop.
            const size_t step = std::min<size_t>(chunk, size_t{1} << 20);
            buffer.resize(step);
            if (!AtomicFileWriter::ReadRange(from, done, buffer.data(), step))
                break;
            size_t written = 0;
            // Short writes are continued. A write of 0 bytes is treated as a failure so that the
            // loop cannot spin forever.
            while (written < step) {
                const ssize_t w = ::pwrite(fd, buffer.data() + written, step - written,
                                           static_cast<off_t>(done + static_cast<long long>(written)));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    break;
                written += static_cast<size_t>(w);
            }
            if (written < step)
                break;
            done += static_cast<long long>(step);
        }
        // Only the exact count counts as a copy; any shortfall makes Fill fail.
        copied = done == bytes;
    }
    if (!copied) {
        (void)!::ftruncate(fd, 0);
        return false;
    }
    length = bytes;
    return true;
}

long long SlotFile::Append(const unsigned char* data, size_t n)
{
    std::lock_guard<std::mutex> guard(appending);
    // at is the current end. With length 8320 and n 4160, the bytes land at 8320 and length
    // becomes 12480.
    const long long at = length;
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(fd, data + done, n - done, static_cast<off_t>(at + static_cast<long long>(done)));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;  // what was written past the end is never read, and the next append writes over it
        done += static_cast<size_t>(w);
    }
    // length moves only after every byte is written, so a failed append leaves the visible end
    // where it was.
    length = at + static_cast<long long>(n);
    return at;
}

long long SlotFile::Length() const
{
    // Locked because Append may change length on another thread.
    std::lock_guard<std::mutex> guard(appending);
    return length;
}

bool MemoryImage::Read(long long offset, unsigned char* to, size_t n)
{
    // The whole range must lie inside the image: with length 100, offset 96 and n 8, the end would
    // be 104, so the read fails.
    if (offset < 0 || offset + static_cast<long long>(n) > length)
        return false;
    // A read of zero bytes copies nothing and succeeds, even at offset == length.
    if (n > 0)
        std::memcpy(to, bytes + offset, n);
    return true;
}

Table::Table() = default;

Table::~Table() = default;

std::unique_ptr<unsigned char[]> Table::CopyOfEntry(const ByteArray* entry)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[RecordSize]);
    // The entry's length is clamped to 0..RecordSize, and a negative length counts as 0. An entry
    // of 100 bytes copies those 100 and zero-fills the remaining 4060.
    const int fromEntry = entry->length < RecordSize ? (entry->length > 0 ? entry->length : 0) : RecordSize;
    if (fromEntry > 0)
        std::memcpy(bytes.get(), entry->data, static_cast<size_t>(fromEntry));
    if (fromEntry < RecordSize)
        std::memset(bytes.get() + fromEntry, 0, static_cast<size_t>(RecordSize - fromEntry));
    return bytes;
}

void Table::Reserve(int records)
{
    // A count outside 1..MaximumRecords is ignored without an error.
    if (records > 0 && records <= MaximumRecords)
        slots.reserve(static_cast<size_t>(records));
}

Table* Table::Clone()
{
    Table* copy = new Table();
    // The clone shares the scratch file, so offsets stay valid for it because the file only grows.
    // Held bytes are copied deeply, so edits to either table stay apart. The clone's change count
    // starts at 0.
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

bool Table::AppendSlots(std::vector<std::unique_ptr<unsigned char[]>>& made, std::vector<long long>& offsets,
                        const std::shared_ptr<SlotFile>& from)
{
    // Compared with the room that is left rather than Count() + size, so the sum cannot overflow
    // int.
    if (made.size() > static_cast<size_t>(MaximumRecords - Count()))
        return false;
    if (made.empty()) {
        offsets.clear();
        return true;
    }
    // Every foreign slot is read before any slot is moved into the table, so a failed read returns
    // with made, offsets and the table untouched.
    std::vector<std::unique_ptr<unsigned char[]>> read;  // slots of another file, read before anything is taken
    for (size_t i = 0; i < made.size(); ++i) {
        if (made[i] != nullptr)
            continue;
        if (from == nullptr || i >= offsets.size() || offsets[i] < 0)
            return false;
        if (file != nullptr && file != from) {
            // The table reads from another scratch file (one made by a save meanwhile): such slots
            // come into memory, as slots added one by one are.
            if (read.empty())
                read.resize(made.size());
            read[i].reset(new unsigned char[RecordSize]);
            if (!from->Read(offsets[i], read[i].get(), RecordSize))
                return false;
        }
    }
    // A table without a file adopts from, so the offsets kept below refer to it.
    if (file == nullptr && from != nullptr)
        file = from;
    const size_t needed = slots.size() + made.size();
    if (slots.capacity() < needed)
        slots.reserve(std::max(needed, 2 * slots.capacity()));
    for (size_t i = 0; i < made.size(); ++i) {
        Slot slot;
        // Sources in order: the caller's bytes, bytes read from a foreign file, or an offset into
        // the table's own file.
        if (made[i] != nullptr)
            slot.bytes = std::move(made[i]);
        else if (!read.empty())
            slot.bytes = std::move(read[i]);
        else
            slot.offset = offsets[i];
        slots.push_back(std::move(slot));
    }
    made.clear();
    offsets.clear();
    // A whole batch counts as one change.
    ++changes;
    return true;
}

void Table::RemoveRecord(int index)
{
    if (index < 0 || index >= Count())
        return;
    ++changes;
    // Later slots shift down by one, so slot index + 1 becomes slot index.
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
    // The slot now lives in memory; offset -1 stops it from pointing into the file any more.
    slots[static_cast<size_t>(index)].offset = -1;
}

void Table::KeepOnly(const std::vector<char>& keep)
{
    size_t kept = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        // Slots past the end of keep are kept: with five slots and keep {1, 0}, slots 0, 2, 3 and
        // 4 remain.
        if (i < keep.size() && !keep[i])
            continue;
        // The compaction is stable and in place, and no slot is moved onto itself.
        if (kept != i)
            slots[kept] = std::move(slots[i]);
        ++kept;
    }
    // Counts as a change only when some slot was dropped.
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
    // When ReadSlot read into copy->data itself, the bytes are already in place.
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

void Table::KeepHeldSlots(const std::shared_ptr<SlotFile>& scratch)
{
    // A table with no file yet adopts scratch, so the offsets it keeps from now on refer to it.
    if (file == nullptr)
        file = scratch;
    if (file == nullptr)
        return;
    // Runs of held slots go out in one write each, through a buffer of a few hundred slots: a write
    // per slot would cost a system call per record of a large import.
    const size_t batch = 256;
    std::vector<unsigned char> staged;
    std::vector<size_t> waiting;
    auto flush = [&]() {
        if (waiting.empty())
            return;
        // One append per batch of up to 256 slots, which is 1,064,960 bytes.
        const long long at = file->Append(staged.data(), staged.size());
        // When the append fails, the slots keep their bytes in memory.
        if (at >= 0) {
            for (size_t k = 0; k < waiting.size(); ++k) {
                Slot& slot = slots[waiting[k]];
                slot.bytes.reset();
                // Staged slot k lies at at + k × 4160: with at 41600 and k 2, that is 49920.
                slot.offset = at + static_cast<long long>(k) * RecordSize;
            }
        }
        staged.clear();
        waiting.clear();
    };
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].bytes == nullptr)
            continue;
        if (staged.empty())
            staged.reserve(batch * RecordSize);
        staged.insert(staged.end(), slots[i].bytes.get(), slots[i].bytes.get() + RecordSize);
        waiting.push_back(i);
        if (waiting.size() == batch)
            flush();
    }
    // Writes the last, partial batch.
    flush();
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
    // Sized for the whole image up front: two slots take 4 + 8320 = 8324 bytes.
    wxMemoryBuffer image(4 + static_cast<size_t>(written) * RecordSize);
    image.AppendData(count, sizeof count);
    for (int i = 0; i < written; ++i) {
        // A slot read from the file goes straight into the image's append buffer, and only held
        // slots are copied into it.
        unsigned char* to = static_cast<unsigned char*>(image.GetAppendBuf(RecordSize));
        const unsigned char* slot = ReadSlot(i, to);
        if (slot == nullptr)
            return false;
        if (slot != to)
            std::memcpy(to, slot, RecordSize);
        image.UngetAppendBuf(RecordSize);
    }
    // buffer receives the whole table in one append, or nothing.
    buffer->AppendData(image.GetData(), image.GetDataLen());
    return true;
}

bool Table::ReadTableFromBuffer(unsigned char* image, int& offset, int& remaining)
{
    if (image == nullptr || offset < 0)
        return false;
    // The reader ends at offset + remaining, and a negative remaining counts as 0, which ReadTable
    // then refuses.
    MemoryImage reader(image, static_cast<long long>(offset) + (remaining > 0 ? remaining : 0));
    bool unreadable = false;
    return ReadTable(reader, offset, remaining, unreadable);
}

bool Table::ReadSlots(ImageReader& reader, long long offset, int count)
{
    if (count < 0 || count > MaximumRecords)
        return false;
    // With a file behind the reader, only offsets are kept and no slot bytes are read now.
    std::shared_ptr<SlotFile> from = reader.File();
    // The slots are built aside and swapped in only at the end, so a failure leaves the table as
    // it was.
    std::vector<Slot> read(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Slot i lies at offset + i × 4160.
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
    // The old slots leave with read; file becomes null when the image came from memory.
    file = from;
    return true;
}

bool Table::ReadTable(ImageReader& reader, int& offset, int& remaining, bool& unreadable)
{
    unreadable = false;
    // Even the count needs 4 bytes.
    if (offset < 0 || remaining <= 3)
        return false;
    unsigned char p[4];
    if (!reader.Read(offset, p, 4)) {
        unreadable = true;
        return false;
    }
    // Big-endian; a first byte of 0x80 or above gives a negative count, which the next line
    // refuses.
    const int count = static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
                                       (static_cast<unsigned>(p[2]) << 8) | static_cast<unsigned>(p[3]));
    if (count < 0)
        return false;
    const long long bytes = static_cast<long long>(count) * RecordSize;
    // Computed in long long so the check cannot overflow: with remaining 8324 and count 2, 8320
    // fits exactly.
    if (bytes > static_cast<long long>(remaining) - 4)
        return false;
    if (!ReadSlots(reader, static_cast<long long>(offset) + 4, count)) {
        unreadable = true;
        return false;
    }
    // bytes is at most remaining - 4, so it fits in int here.
    offset += 4 + static_cast<int>(bytes);
    remaining -= 4 + static_cast<int>(bytes);
    return true;
}
