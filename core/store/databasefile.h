#ifndef BRIMLOCK_CORE_DATABASEFILE_H
#define BRIMLOCK_CORE_DATABASEFILE_H

#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/store/atomicfilewriter.h"

// The database file as this program holds it: the lock that tells other programs that the database
// is open here, and what the file was like when it was loaded or last saved here, so that a save can
// tell that another program has written it since. The session never reads that file again (it reads
// its own scratch copy, see SlotFile), so such a save still writes the user's records; the other
// program's file is kept beside it under a name of its own, and the user is told once (TakeChangeNotice).
//
// The lock is an flock on the database file itself (the kernel drops it when the process ends, so a
// crash never leaves it behind). Every save replaces the file, and the new file is locked from its
// creation on, so the lock moves to it without a gap. A database and its clones share one
// DatabaseFile: they are one open database, and the lock ends when the last of them is deleted.
class DatabaseFile : public AtomicFileWriter::Guard {
public:
    // The bytes compared besides the file's identity: the file's fixed front, whose configuration
    // block holds the save stamps and is encrypted afresh by every save.
    static constexpr size_t StampedLength = 5764;

    DatabaseFile() = default;
    ~DatabaseFile() override;
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // Opens path for reading and takes the lock unless another program holds it (then the database
    // is open elsewhere and this copy only reads). -1 when it cannot be opened; the caller closes
    // the descriptor.
    int OpenForLoading(const std::string& path);
    // The file was read whole through fd: image holds its first bytes (at least StampedLength when
    // the file is that long).
    void Loaded(int fd, const unsigned char* image, size_t length);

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
    enum class PathState { Same, Changed, Missing, NotAFile };
    PathState Inspect(const std::string& path);
    // Once for each change by another program that Inspect or a save found: true with the name (in
    // the file's folder) under which a save keeps (or kept) that program's file.
    bool TakeChangeNotice(std::string& keptName);
    // The modification time of the file as loaded or last saved here; false when unknown.
    bool Modified(struct timespec& time) const
    {
        time = stamp.modified;
        return stamp.known;
    }

    int Check(const std::string& target) override;
    int BeforeRename(const std::string& target) override;
    void Replaced(const std::string& target, int fd) override;
    // The permissions of the file this program loaded or last saved are kept; a file found where a
    // new database is first saved does not lend its own.
    bool KeepsMode() const override { return stamp.known; }

private:
    struct Stamp {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified = {};
        // The change time, which no program can put back: a slot rewritten in place with the size
        // and the modification time restored still changes it.
        struct timespec changed = {};
        std::vector<unsigned char> front;
    };

    bool Holds(const struct stat& now) const;
    bool Matches(const std::string& target, const struct stat& now) const;
    void Release(int& fd);
    void TakeStamp(const struct stat& st);
    // Another program's file is at target: a name to keep it under is chosen, and the user is to be
    // told (once, until the file here is this program's again).
    void Foreign(const std::string& target);
    // Gives the other program's file at target its kept name before the save's rename.
    bool KeepOther(const std::string& target);

    int lockFd = -1;      // holds the lock on the file this program loaded or last wrote
    int saveLockFd = -1;  // the lock taken for one save when lockFd does not cover the file
    bool heldElsewhere = false;
    // Another copy of the program held the file when this one loaded it: that copy is the file's
    // writer, so a change found at save time is its save, which this one must not overwrite.
    bool sharedAtLoad = false;
    bool readOnly = false;
    bool writeAgain = false;
    Stamp stamp;
    std::vector<unsigned char> savingFront;  // the front of the image being saved

    // Another program's file found at the path; the name it is kept under; whether the user was told.
    bool foreign = false;
    std::string keptName;
    std::string lastKept;  // the name the last save kept another program's file under
    bool noticePending = false;
};

#endif
