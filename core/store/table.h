#ifndef BRIMLOCK_CORE_TABLE_H
#define BRIMLOCK_CORE_TABLE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/buffer.h>

#include "core/crypto/bytearray.h"
#include "core/store/atomicfilewriter.h"

// The loaded content of a database, held where no other program can reach it: a private scratch file
// that has no name in any folder (O_TMPFILE beside the database, on the same file system; where that
// folder has no such files, as on FUSE, O_TMPFILE in the system's folder for temporary files; else
// memory, memfd). It is never a named file removed at once, which FUSE keeps under a name. Loading copies the database file into it
// first and reads the copy, so the bytes a session uses are exactly the bytes it loaded, whatever
// another program later does to the file at the path, the file itself or its folder. The tables read
// their unchanged slots from it; a save writes the durable file at the path from it and then appends
// the slots it held in memory here (never overwriting a byte, so every clone that shares the scratch
// file keeps reading what it read). Kept while any table or clone refers to it.
class SlotFile {
public:
    // Takes fd (closed with the object, off the calling thread: freeing a large file's blocks takes time).
    SlotFile(int fd, long long length) : fd(fd), length(length) {}
    ~SlotFile();
    SlotFile(const SlotFile&) = delete;
    SlotFile& operator=(const SlotFile&) = delete;

    // A new, empty scratch file beside the file at path (in its folder), or in the system's folder
    // for temporary files when that folder takes none, or in memory; null when none can be made.
    static std::shared_ptr<SlotFile> Create(const std::string& path);
    // A scratch file holding the length bytes of the file from (the file at path): beside it, or in
    // the system's folder for temporary files when there is no room or no such file beside it, or in
    // memory; null when none holds the copy.
    static std::shared_ptr<SlotFile> CopyOf(int from, long long length, const std::string& path);
    // Copies length bytes of the file from (from its start) into this file, which must be empty: a
    // reflink where the file system shares blocks, a copy in the kernel otherwise. False when they
    // cannot all be copied (the file is empty again then).
    bool Fill(int from, long long length);
    // Copies n bytes at offset into to; false when they cannot all be read (an error of the disk).
    bool Read(long long offset, unsigned char* to, size_t n) const
    {
        return AtomicFileWriter::ReadRange(fd, offset, to, n);
    }
    // Appends n bytes at the end; gives the offset they were written at, -1 when they could not all be
    // written (nothing of them counts then). Any thread; appends are serialised.
    long long Append(const unsigned char* data, size_t n);
    int Descriptor() const { return fd; }
    long long Length() const;

private:
    int fd;
    mutable std::mutex appending;
    long long length;
};

// Where the bytes of a file image come from: a buffer in memory, or the file itself.
class ImageReader {
public:
    virtual ~ImageReader() = default;
    // Copies n bytes at offset into to; false when they cannot all be read.
    virtual bool Read(long long offset, unsigned char* to, size_t n) = 0;
    // The file the image is, when it is one: a table then leaves its slots there and reads each when
    // it is needed, instead of holding a copy of every encrypted slot in memory.
    virtual std::shared_ptr<SlotFile> File() { return nullptr; }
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

// The store behind one record kind: fixed 4160-byte encrypted slots, slot i being record i of the
// kind's list. In the file a table is a 4-byte signed count, most significant byte first, followed
// by the slots back to back.
//
// A slot that was loaded and not changed since stays in the database's scratch file (SlotFile) and
// is read when needed; an added or changed slot is held in memory until a save, which appends it to
// the scratch file. So a signed-in database does not keep a second, encrypted copy of every record in
// memory beside the records on screen.
class Table {
public:
    static constexpr int RecordSize = 4160;
    // The most slots whose bytes a signed 32-bit length can describe.
    static constexpr int MaximumRecords = 0x7fffffff / RecordSize;

    Table();
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    virtual Table* Clone();
    int Count() const { return static_cast<int>(slots.size()); }
    // The new slot's index; -1 for a null entry or a table that holds MaximumRecords already. An
    // entry shorter than a slot is padded with zeros, a longer one cut.
    virtual int AddRecord(ByteArray* entry);
    // Slots made elsewhere, appended in order as one change without a copy: made[i] holds slot i's
    // RecordSize bytes, or when it is null, slot i lies at offsets[i] of file (the new slots of a large
    // batch, appended to the database's scratch file rather than held in memory). made and offsets
    // end empty. False, with nothing taken, when the table would then hold more than MaximumRecords,
    // or a slot is in no file, or one cannot be read where the table reads from another file.
    bool AppendSlots(std::vector<std::unique_ptr<unsigned char[]>>& made, std::vector<long long>& offsets,
                     const std::shared_ptr<SlotFile>& from);
    bool AppendSlots(std::vector<std::unique_ptr<unsigned char[]>>& made)
    {
        std::vector<long long> none;
        return AppendSlots(made, none, nullptr);
    }
    virtual void RemoveRecord(int index);
    virtual void UpdateRecord(ByteArray* entry, int index);
    // New copy of slot index; null when there is none or it cannot be read.
    virtual ByteArray* LoadRecord(int index);
    // Slot index's RecordSize bytes: where the table holds them, or read into buffer (RecordSize
    // bytes) from the file; null when there is no such slot or it cannot be read.
    const unsigned char* ReadSlot(int index, unsigned char* buffer) const;
    // Keeps the slots whose keep[i] is not 0, in order (keep has one mark a slot).
    void KeepOnly(const std::vector<char>& keep);
    // Appends the table's image to a buffer (count and slots); false, with nothing appended, when a
    // slot cannot be read from its file.
    virtual bool WriteToMemoryBuffer(wxMemoryBuffer* buffer);
    // The slots' part of a file image: runs of slots in memory and ranges of the file.
    void AppendPieces(std::vector<AtomicFileWriter::Piece>& pieces) const;
    // After a save: the slots held in memory are appended to the table's scratch file (to scratch
    // when the table has none yet) and read from there from now on. Slots that cannot be written
    // there stay in memory.
    void KeepHeldSlots(const std::shared_ptr<SlotFile>& scratch);
    // Reads one table at offset; false (and nothing consumed) when fewer than 4 bytes remain, the
    // count is negative, or its slots do not fit in what remains.
    virtual bool ReadTableFromBuffer(unsigned char* image, int& offset, int& remaining);
    // The same through a reader; unreadable gets true when the reader failed (nothing is then
    // consumed either).
    bool ReadTable(ImageReader& reader, int& offset, int& remaining, bool& unreadable);
    // Takes count slots at offset without a count before them (the oldest format's only table).
    bool ReadSlots(ImageReader& reader, long long offset, int count);

    // The count the file gets, written most significant byte first into bytes.
    int GetCountForFile(unsigned char bytes[4]) const;
    // Makes room for at least records slots without moving the table's index again until then.
    void Reserve(int records);
    // Counts the changes made through the operations above (add, remove, update, read).
    unsigned GetChangeCount() const { return changes; }
    // The bytes of slots held in memory (added or changed since the last load or save).
    size_t HeldBytes() const;

private:
    // A slot held in memory (bytes), or at offset of file.
    struct Slot {
        std::unique_ptr<unsigned char[]> bytes;
        long long offset = -1;
    };
    std::vector<Slot> slots;
    std::shared_ptr<SlotFile> file;
    unsigned changes = 0;

    static std::unique_ptr<unsigned char[]> CopyOfEntry(const ByteArray* entry);
};

#endif
