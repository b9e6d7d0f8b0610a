#ifndef BRIMLOCK_CORE_ATOMICFILEWRITER_H
#define BRIMLOCK_CORE_ATOMICFILEWRITER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

#include <wx/string.h>

// Replaces a file so that it holds either its old bytes or all of the new ones, never a mixture:
// the new image goes to a temporary file in the same folder, is flushed to disk, renamed over the
// target, and the folder is synced so the rename itself survives a power cut.
//
// The temporary file is named ".<file name>.<random hex>.saving", so it is never taken for a
// database by the search beside the executable (that search wants the executable's base name in
// front). It is created readable and writable by its owner only and is locked (flock) from its
// creation until the writer is done with it, so that RemoveLeftovers never takes a file that a save
// is still writing.
//
// With a guard (the database's saves) the last step is no plain rename: the new file and the one at the
// path swap names (RENAME_EXCHANGE), so whatever another program put at the path in the last moment
// comes out under the temporary name, where the guard looks at it (Guard::Displaced); where nothing is
// at the path, the new file takes the name only while it is free (RENAME_NOREPLACE). A file system
// that cannot swap (FUSE, FAT) gets the rename right after the guard's last check.
//
// A path that is a symbolic link is saved through: the file the link leads to is replaced and the
// link stays. A link that leads nowhere fails the save; it is never replaced by a regular file.
// The replaced file's owner and group are kept; when the process may not set them, the save fails
// and the old file stays.
class AtomicFileWriter {
public:
    // The system calls a save makes, in one place so that a test can make any of them fail.
    class FileOperations {
    public:
        virtual ~FileOperations() = default;
        virtual int Open(const char* path, int flags, mode_t mode);
        virtual ssize_t Write(int fd, const void* data, size_t n);
        virtual int Fsync(int fd);
        virtual int Close(int fd);
        virtual int Rename(const char* from, const char* to);
        // Swaps the two names' files (renameat2 with RENAME_EXCHANGE): the save's last step, which
        // replaces nothing it has not looked at. -1 with EINVAL where the file system cannot.
        virtual int Exchange(const char* from, const char* to);
        // Renames only where to does not exist (RENAME_NOREPLACE); -1 with EEXIST otherwise.
        virtual int RenameNoReplace(const char* from, const char* to);
        virtual int Unlink(const char* path);
        virtual int Fchown(int fd, uid_t owner, gid_t group);
        virtual int Fchmod(int fd, mode_t mode);
        // Copies n bytes at *offset of from to the current position of to, in the kernel where it
        // can (copy_file_range), advancing *offset; as the call does: the bytes copied, or -1.
        virtual ssize_t CopyRange(int from, long long* offset, int to, size_t n);
    };

    // A run of bytes of the new file; the file is the pieces one after the other. The bytes are at
    // data, or, when fd is a descriptor, length bytes at offset of that file (a failed or short
    // read of them fails the save), which large ranges copy in the kernel without passing them
    // through this program.
    struct Piece {
        const unsigned char* data;
        size_t length;
        int fd = -1;
        long long offset = 0;
    };

    // What a caller checks and keeps around the replacement (the database's guard against other
    // programs that write the same file).
    class Guard {
    public:
        virtual ~Guard() = default;
        // Called with the file about to be replaced (links resolved) before the temporary file is
        // made. A result other than 0 ends the save with that result, leaving the old file as it is.
        virtual int Check(const std::string& target) = 0;
        // Called right before the rename, with the same meaning; by default Check again.
        virtual int BeforeRename(const std::string& target) { return Check(target); }
        // The save's last step swapped the new file with what was at target (where the file system
        // can): that is now at displaced, the temporary file's name. The guard removes it when it is
        // the file it checked, and keeps it otherwise (something another program put there between
        // the check and the swap); by default it is removed.
        virtual void Displaced(const std::string& target, const std::string& displaced);
        // The new file is in place under target. fd is open on it for reading and writing and holds
        // its lock; the guard owns it from now on.
        virtual void Replaced(const std::string& target, int fd) = 0;
        // True when the new file takes the replaced file's permissions (a database its owner shared
        // with a group stays shared); otherwise it is readable and writable by its owner only.
        virtual bool KeepsMode() const { return false; }
    };

    static constexpr int Written = 0;
    static constexpr int Failed = -1;
    // The new file is in place and whole, but the folder could not be synced: the rename may not
    // survive a power cut yet. Any other program already sees the new file.
    static constexpr int WrittenUnsynced = -2;

    AtomicFileWriter() = delete;

    // Written only when every byte reached the disk under path; WrittenUnsynced when the new file is
    // in place but its folder could not be synced; Failed or the guard's result otherwise, and then
    // the file at path is as it was before and no temporary file is left behind. error, when given,
    // receives the system's error number of a failure (0 when there was none to give).
    static int Replace(const wxString& path, const std::vector<Piece>& pieces, Guard* guard, int* error = nullptr);
    static bool Write(const wxString& path, const std::vector<Piece>& pieces);
    static bool Write(const wxString& path, const unsigned char* data, size_t n);

    // Reads n bytes at offset of fd into to, however many reads it takes; false when they cannot all be
    // read (errno tells why; EIO for a file that ends before them).
    static bool ReadRange(int fd, long long offset, unsigned char* to, size_t n);

    // Creates a temporary file for target (links resolved) under the name above, open for reading
    // and writing (0600) and locked; lock is a second descriptor that carries the lock, so that it
    // outlives the close of fd that reports the write's last errors. Whatever is written there is
    // either renamed into place whole or, should the process die first, removed by RemoveLeftovers.
    // -1 with errno when it cannot be made.
    static int CreateTemporary(const std::string& target, std::string& temporary, int& lock);

    // True when the folder's file system has fewer free bytes than needed, or none at all: a
    // failed write there is a full disk, whatever the error it gave (FAT through fusefat answers
    // "Operation not permitted").
    static bool NoRoomLeft(const std::string& folder, unsigned long long needed);

    // Removes the temporary files that saves of the file at path left behind (a save killed before
    // its rename leaves a complete or partial one), but never one that a save is still writing.
    // Gives how many were removed.
    static int RemoveLeftovers(const wxString& path);

    // The file a save of path replaces: path itself, or the file a symbolic link at path leads to
    // (every link resolved); empty when the link leads nowhere.
    static std::string ResolveTarget(const std::string& path);

    // Closes fd on a thread of its own: the last close of a file that no longer has a name frees its
    // blocks, which takes a tenth of a second and more for a database of 100,000 records.
    static void CloseInBackground(int fd);
    // Runs job on the same thread, in turn with the closes (the hash of a saved file, say).
    static void RunInBackground(std::function<void()> job);
    // Waits until every descriptor handed to CloseInBackground so far is closed, and every job run.
    static void WaitForBackgroundCloses();

    // Swaps the operations used by Write (null restores the real ones); returns the previous ones.
    static FileOperations* SetFileOperations(FileOperations* operations);
    // The operations in use, for the other writes a save makes (another program's file copied aside).
    static FileOperations& Operations();

    // The temporary file's name for a target file name (without folder), up to the random part, for
    // the tests and the database search to agree on.
    static wxString TemporaryPrefix(const wxString& fileName);
};

#endif
