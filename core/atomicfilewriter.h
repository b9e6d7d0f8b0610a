#ifndef BRIMLOCK_CORE_ATOMICFILEWRITER_H
#define BRIMLOCK_CORE_ATOMICFILEWRITER_H

#include <cstddef>
#include <vector>
#include <sys/types.h>

#include <wx/string.h>

// Replaces a file so that it holds either its old bytes or all of the new ones, never a mixture:
// the new image goes to a temporary file in the same folder, is flushed to disk, renamed over the
// target, and the folder is synced so the rename itself survives a power cut.
//
// The temporary file starts with "." and ends in ".saving", so it is never taken for a database
// by the search beside the executable (that search wants the executable's base name in front).
// The file is created readable and writable by its owner only.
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
        virtual int Unlink(const char* path);
    };

    // A run of bytes of the new file; the file is the pieces one after the other.
    struct Piece {
        const unsigned char* data;
        size_t length;
    };

    AtomicFileWriter() = delete;

    // True only when every byte reached the disk under path. On false the file at path is as it was
    // before (when the failure came before the rename) and no temporary file is left behind.
    static bool Write(const wxString& path, const std::vector<Piece>& pieces);
    static bool Write(const wxString& path, const unsigned char* data, size_t n);

    // Swaps the operations used by Write (null restores the real ones); returns the previous ones.
    static FileOperations* SetFileOperations(FileOperations* operations);

    // The temporary file's name for a target file name (without folder), for the tests and the
    // database search to agree on.
    static wxString TemporaryPrefix(const wxString& fileName);
};

#endif
