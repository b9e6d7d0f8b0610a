#ifndef BRIMLOCK_CORE_DATABASEFILE_H
#define BRIMLOCK_CORE_DATABASEFILE_H

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/vfs.h>

#include "core/store/atomicfilewriter.h"

// The database file as this program holds it: the lock that tells other programs that the database
// is open here, and what the file held when it was loaded or last saved here (its length and a SHA-256
// of its bytes), so that a save can tell that another program has written it since. Only other bytes
// are a change: a file touched, given its own mode again, copied over with the same bytes or replaced
// by a same-bytes file (a sync tool's rename) is the same database. The session never reads that file again (it reads
// its own scratch copy, see SlotFile), so such a save still writes the user's records; the other
// program's file is kept beside it under a name of its own, and the user is told once (TakeChangeNotice).
//
// The lock is an flock on the database file itself (the kernel drops it when the process ends, so a
// crash never leaves it behind). Every save replaces the file, and the new file is locked from its
// creation on, so the lock moves to it without a gap. A database and its clones share one
// DatabaseFile: they are one open database, and the lock ends when the last of them is deleted.
class DatabaseFile : public AtomicFileWriter::Guard {
public:
    // The file's fixed front, whose configuration block holds the save stamps and is encrypted afresh
    // by every save.
    static constexpr size_t StampedLength = 5764;
    static constexpr size_t DigestLength = 32;

    // The SHA-256 of the first length bytes of fd; false when they cannot all be read. What a
    // check of the file's bytes costs (bench/core/store).
    static bool DigestOfFile(int fd, long long length, unsigned char digest[DigestLength]);

    DatabaseFile() = default;
    ~DatabaseFile() override;
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // Opens path for reading and takes the lock unless another program holds it (then the database
    // is open elsewhere and this copy only reads). -1 when it cannot be opened; the caller closes
    // the descriptor.
    int OpenForLoading(const std::string& path);
    // The file was read whole through fd; copy (when not -1) is the session's private copy of its
    // length bytes, which never change: what the file held is hashed from it when first needed.
    void Loaded(int fd, int copy, long long length);

    // Replaces the file at path with the pieces; a DatabaseSaveResult (core/store/database.h).
    int Save(const wxString& path, const std::vector<AtomicFileWriter::Piece>& pieces);

    // True while another program held the lock when this one last tried to take it.
    bool IsHeldElsewhere() const { return heldElsewhere; }
    bool HoldsLock() const { return lockFd >= 0; }
    // The descriptor of the file this program loaded (when it holds its lock) or last saved; -1
    // when there is none. It stays the object's.
    int Descriptor() const { return lockFd; }
    // True when the file was loaded without its owner's permission to write it (its mode has no
    // owner write bit): its owner made it read-only, so this copy only reads it.
    bool IsReadOnly() const { return readOnly; }
    // The next save may write the file again where it was loaded or last saved although it is no
    // longer there (another program removed or moved it): only on the user's explicit yes.
    void AllowWritingAgain() { writeAgain = true; }

    // What the file at path is now, against the one loaded or last saved here (no lock is taken).
    // ReadOnly: the file or its folder may no longer be written (told as such, whatever else changed).
    enum class PathState { Same, Changed, Missing, NotAFile, ReadOnly };
    PathState Inspect(const std::string& path);
    // What the user is to be told once.
    enum class Notice {
        None,
        Changed,         // another program wrote the file; a save keeps that file beside it under a second name
        ChangedCopied,   // the same on a disk without second names or safe renames: a save copies it first
        ReadOnly,        // its owner made the file read-only
        FolderReadOnly,  // the folder may no longer be written
    };
    // Once for each change by another program that Inspect or a save found: true with the name (in
    // the file's folder) under which a save keeps (or kept) that program's file.
    bool TakeChangeNotice(std::string& keptName);
    // The same for every notice: what it is, with the kept name where there is one.
    Notice TakeNotice(std::string& keptName);
    // True where the folder's file system cannot be trusted to give a file a second name or to rename
    // without replacing (FAT, exFAT, NTFS, FUSE): another program's file is kept by a copy there.
    // The copy is written under a temporary name and renamed to the kept name only when whole.
    static bool KeepsByCopy(const std::string& folder);
    // The modification time of the file as loaded or last saved here; false when unknown.
    bool Modified(struct timespec& time) const
    {
        time = stamp.modified;
        return stamp.known;
    }

    int Check(const std::string& target) override;
    int BeforeRename(const std::string& target) override;
    void Displaced(const std::string& target, const std::string& displaced) override;
    void Replaced(const std::string& target, int fd) override;
    // The permissions of the file this program loaded or last saved are kept; a file found where a
    // new database is first saved does not lend its own.
    bool KeepsMode() const override { return stamp.known; }

private:
    // A hash taken off the caller's thread: of a saved image from the pieces the save wrote, or of
    // the private copy of a loaded file where every save compares the bytes.
    struct DigestJob {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool valid = false;
        unsigned char digest[DigestLength] = {};
        void Finish(bool hashed, const unsigned char (&result)[DigestLength]);
    };
    struct Stamp {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified = {};
        // The change time, which no program can put back: a slot rewritten in place with the size
        // and the modification time restored still changes it.
        struct timespec changed = {};
        // The bytes' SHA-256, or where it is still to be taken from (a descriptor of the private
        // copy, whose first size bytes are what was loaded), or the job that takes it from a save's
        // pieces.
        bool hashed = false;
        unsigned char digest[DigestLength] = {};
        int hashFrom = -1;
        std::shared_ptr<DigestJob> hashing;
    };

    bool Holds(const struct stat& now) const;
    // Whether the file at target (now is its stat) holds the bytes loaded or last saved here. A file
    // whose stat alone changed is hashed, and with byBytes one whose stat did not change too; when its
    // bytes are the same, its stat becomes the stamp's.
    bool Matches(const std::string& target, const struct stat& now, bool byBytes = false);
    // True where the times of the file at target may stay as they were through another program's
    // write of other bytes at its length: FAT (times in 2-second steps, no change time), exFAT, FUSE
    // (fusefat keeps no time of a write in place), and any file system whose times are whole seconds.
    bool TimesMayMiss(const std::string& target) const;
    // The same for the file system of fs (statfs).
    bool TimesMayMiss(const struct statfs& fs) const;
    bool StampDigest(unsigned char digest[DigestLength]);
    void Release(int& fd);
    void TakeStamp(const struct stat& st);
    // Another program's file is at target: a name to keep it under is chosen, and the user is to be
    // told (once, until the file here is this program's again).
    void Foreign(const std::string& target);
    // Keeps the other program's file at target under its kept name before the save's last step:
    // AtomicFileWriter::Written, or the DatabaseSaveResult that ends the save (no room for a copy, or
    // no way to keep it).
    int KeepOther(const std::string& target);
    // Tells whether the file or its folder can no longer be written (by their modes and the access
    // this process has); with tell, the user is to be told once when that is new.
    bool Unwritable(const std::string& target, const struct stat& now, bool tell);

    int lockFd = -1;      // holds the lock on the file this program loaded or last wrote
    int saveLockFd = -1;  // the lock taken for one save when lockFd does not cover the file
    bool heldElsewhere = false;
    // Another copy of the program held the file when this one loaded it: that copy is the file's
    // writer, so a change found at save time is its save, which this one must not overwrite.
    bool sharedAtLoad = false;
    bool readOnly = false;
    bool folderReadOnly = false;
    bool writeAgain = false;
    bool lastCheck = false;  // the check runs right before the save's last step
    Stamp stamp;
    std::shared_ptr<DigestJob> savingDigest;  // the hash of the image being saved

    // The file the save's last check found at the path (its identity, length and modification
    // time), which the swap may take away; anything else that comes out of the swap is kept.
    bool checked = false;
    struct stat checkedStat = {};

    // Another program's file found at the path; the name it is kept under; whether the user was told.
    bool foreign = false;
    std::string keptName;
    std::string lastKept;  // the name the last save kept another program's file under
    bool noticePending = false;
    Notice pendingKind = Notice::None;
};

#endif
