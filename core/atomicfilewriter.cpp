/*
 * Implements the atomic save. Write resolves a symbolic link to its target and creates a uniquely
 * named temporary file beside it. It then writes the pieces in chunks, syncs and closes the file,
 * renames it over the target and finally syncs the folder. Every system call goes through the
 * FileOperations object held in an atomic pointer. SetFileOperations swaps that pointer, and each
 * save reads it once at its start, so one save uses the same operations throughout.
 */
#include "core/atomicfilewriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int AtomicFileWriter::FileOperations::Open(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

ssize_t AtomicFileWriter::FileOperations::Write(int fd, const void* data, size_t n)
{
    return ::write(fd, data, n);
}

int AtomicFileWriter::FileOperations::Fsync(int fd)
{
    return ::fsync(fd);
}

int AtomicFileWriter::FileOperations::Close(int fd)
{
    return ::close(fd);
}

int AtomicFileWriter::FileOperations::Rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

int AtomicFileWriter::FileOperations::Unlink(const char* path)
{
    return ::unlink(path);
}

namespace {

AtomicFileWriter::FileOperations realOperations;
// Never holds null: SetFileOperations maps null back to realOperations.
std::atomic<AtomicFileWriter::FileOperations*> currentOperations{&realOperations};
// Shared by all saves and threads, so two temporary names made in the same second by one process
// still differ.
std::atomic<unsigned> temporaryCounter{0};

// Saving through a symbolic link replaces the file it points to, not the link.
std::string ResolveTarget(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, while realpath follows every link; when realpath fails, as
    // for a dangling link, the path is kept and the link itself gets replaced.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            return resolved;
    }
    return path;
}

std::string TemporaryName(const std::string& folder, const std::string& name)
{
    char suffix[32];
    // The suffix is the process id, the low 20 bits of the time in seconds and the counter, all in
    // hexadecimal; pid 0x1a2, time ending 0x3f0c5 and counter 7 give "1a23f0c57".
    std::snprintf(suffix, sizeof suffix, "%lx%x%x", static_cast<unsigned long>(::getpid()),
                  static_cast<unsigned>(std::time(nullptr)) & 0xfffffu, temporaryCounter.fetch_add(1));
    return folder + "/" + std::string(AtomicFileWriter::TemporaryPrefix(wxString::FromUTF8(name.c_str())).fn_str()) +
           suffix + ".saving";
}

}  // namespace

wxString AtomicFileWriter::TemporaryPrefix(const wxString& fileName)
{
    return wxT(".") + fileName + wxT(".");
}

AtomicFileWriter::FileOperations* AtomicFileWriter::SetFileOperations(FileOperations* operations)
{
    return currentOperations.exchange(operations != nullptr ? operations : &realOperations);
}

bool AtomicFileWriter::Write(const wxString& path, const unsigned char* data, size_t n)
{
    return Write(path, std::vector<Piece>{{data, n}});
}

bool AtomicFileWriter::Write(const wxString& path, const std::vector<Piece>& pieces)
{
    FileOperations* io = currentOperations.load();
    const std::string target = ResolveTarget(std::string(path.fn_str()));
    // An empty path or one ending in '/' names no file, so nothing is written.
    if (target.empty() || target.back() == '/')
        return false;
    const size_t slash = target.rfind('/');
    // For "db" the folder is "."; for "/db" it is "/", not the empty text before the slash.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temporary;
    int fd = -1;
    // O_EXCL makes creation fail with EEXIST when the name is taken; only that case tries a new
    // name, up to 100 times, and any other error ends the save with nothing created.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(folder, name);
        fd = io->Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool written = true;
    for (const Piece& piece : pieces) {
        for (size_t done = 0; done < piece.length && written;) {
            const size_t left = piece.length - done;
            // Each call writes at most 1 << 24 bytes (16 MiB). A short write just advances done
            // and EINTR retries, while a zero or failed write stops this piece and skips the rest.
            const ssize_t w = io->Write(fd, piece.data + done, left < (size_t{1} << 24) ? left : (size_t{1} << 24));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                written = false;
            else
                done += static_cast<size_t>(w);
        }
    }
    written = written && io->Fsync(fd) == 0;
    // Close is called before written is tested, so the descriptor is closed even after a failed
    // write or fsync.
    written = io->Close(fd) == 0 && written;
    if (!written || io->Rename(temporary.c_str(), target.c_str()) != 0) {
        // Every failure up to the rename removes the temporary file; the target keeps its old
        // bytes because the rename did not happen.
        io->Unlink(temporary.c_str());
        return false;
    }

    // The rename is only durable once the folder's entry is on disk. Some file systems cannot sync
    // a folder (EINVAL); there the rename is as durable as they make it.
    const int dir = io->Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    // By now the target already holds the new bytes; false here only means the rename's durability
    // could not be confirmed.
    if (dir < 0)
        return false;
    const bool synced = io->Fsync(dir) == 0 || errno == EINVAL;
    io->Close(dir);
    return synced;
}
