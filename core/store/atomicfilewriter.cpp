#include "core/store/atomicfilewriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

int AtomicFileWriter::FileOperations::Exchange(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}

int AtomicFileWriter::FileOperations::RenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

void AtomicFileWriter::Guard::Displaced(const std::string&, const std::string& displaced)
{
    ::unlink(displaced.c_str());
}

int AtomicFileWriter::FileOperations::Unlink(const char* path)
{
    return ::unlink(path);
}

int AtomicFileWriter::FileOperations::Fchown(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}

int AtomicFileWriter::FileOperations::Fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

ssize_t AtomicFileWriter::FileOperations::CopyRange(int from, long long* offset, int to, size_t n)
{
    loff_t at = static_cast<loff_t>(*offset);
    const ssize_t copied = ::copy_file_range(from, &at, to, nullptr, n, 0);
    if (copied > 0)
        *offset = static_cast<long long>(at);
    return copied;
}

namespace {

const char SavingSuffix[] = ".saving";

AtomicFileWriter::FileOperations realOperations;
std::atomic<AtomicFileWriter::FileOperations*> currentOperations{&realOperations};
std::atomic<unsigned> temporaryCounter{0};

// 16 lower-case hexadecimal digits from the system's generator; should it fail, from the process id,
// the clock and a counter, which still differ between the saves that could meet in one folder.
std::string RandomHex()
{
    unsigned char bytes[8];
    size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + done, sizeof bytes - done, GRND_NONBLOCK);
        if (got > 0)
            done += static_cast<size_t>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (done < sizeof bytes) {
        struct timespec now = {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const unsigned long long mixed = (static_cast<unsigned long long>(::getpid()) << 40) ^
                                         (static_cast<unsigned long long>(now.tv_nsec) << 8) ^
                                         static_cast<unsigned long long>(now.tv_sec) ^ temporaryCounter.fetch_add(1);
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(mixed >> (8 * i));
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 0x0f];
    }
    return hex;
}

void SplitTarget(const std::string& target, std::string& folder, std::string& name)
{
    const size_t slash = target.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    name = slash == std::string::npos ? target : target.substr(slash + 1);
}

std::string Prefix(const std::string& name)
{
    return "." + name + ".";
}

// ".<name>.<hex digits>.saving": only the random part may differ, so the temporary files of a
// database named, say, "brimlock.edb.old" are never taken for those of "brimlock.edb".
bool IsTemporaryName(const std::string& entry, const std::string& prefix)
{
    const size_t suffix = sizeof SavingSuffix - 1;
    if (entry.size() <= prefix.size() + suffix || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix, suffix, SavingSuffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < entry.size() - suffix; ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Gives the new file the owner and group of the file it replaces (a save by another user, root
// say, must not take the database away from its owner), and with keepMode its permissions (set after
// the owner, whose change clears set-id bits). False when they differ and cannot be set.
bool KeepOwner(AtomicFileWriter::FileOperations* io, int fd, const std::string& target, bool keepMode)
{
    struct stat old, mine;
    if (::stat(target.c_str(), &old) != 0)
        return true;  // nothing is replaced: a new file stays its owner's alone
    if (::fstat(fd, &mine) != 0)
        return false;
    if ((old.st_uid != mine.st_uid || old.st_gid != mine.st_gid) && io->Fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return !keepMode || (old.st_mode & 07777) == (mine.st_mode & 07777) || io->Fchmod(fd, old.st_mode & 07777) == 0;
}

// One thread closes what is handed to it, in order; it starts with the first descriptor and lives
// as long as the process (it holds nothing that must be released at exit).
class BackgroundCloser {
public:
    static BackgroundCloser& Get()
    {
        static BackgroundCloser* closer = [] {
            BackgroundCloser* made = new BackgroundCloser();
            // The child of a fork has none of its parent's threads: it starts a closer of its own
            // when it hands the first job over, instead of queueing jobs for a thread that is not there.
            ::pthread_atfork(nullptr, nullptr, [] { Get().ForgetThread(); });
            return made;
        }();
        return *closer;
    }
    void Close(int fd)
    {
        Run([fd]() { ::close(fd); });
    }
    void Run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!started) {
            try {
                std::thread(&BackgroundCloser::Loop, this).detach();
                started = true;
            } catch (...) {
                guard.unlock();
                job();  // no thread to be had: done here, as before
                return;
            }
        }
        pending.push_back(std::move(job));
        ++handed;
        wake.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        const unsigned long long target = handed;
        wake.wait(guard, [&] { return closed >= target; });
    }

private:
    // In the child of a fork, which runs on one thread: the lock and the condition variable may hold
    // the state of the parent's closing thread, which the child does not have, so they are made anew.
    void ForgetThread()
    {
        new (&lock) std::mutex();
        new (&wake) std::condition_variable();
        started = false;
        pending.clear();
        handed = closed = 0;
    }
    void Loop()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [&] { return !pending.empty(); });
            std::function<void()> job = std::move(pending.front());
            pending.pop_front();
            guard.unlock();
            job();
            job = nullptr;
            guard.lock();
            ++closed;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> pending;
    bool started = false;
    unsigned long long handed = 0, closed = 0;
};

}  // namespace

void AtomicFileWriter::CloseInBackground(int fd)
{
    if (fd >= 0)
        BackgroundCloser::Get().Close(fd);
}

void AtomicFileWriter::RunInBackground(std::function<void()> job)
{
    BackgroundCloser::Get().Run(std::move(job));
}

void AtomicFileWriter::WaitForBackgroundCloses()
{
    BackgroundCloser::Get().Wait();
}

std::string AtomicFileWriter::ResolveTarget(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    // Saving through a link replaces the file it leads to. A link whose file is missing (a drive that
    // is not mounted) has nothing to replace: writing a new file there, or in place of the link,
    // would only hide the database from the next start.
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

wxString AtomicFileWriter::TemporaryPrefix(const wxString& fileName)
{
    return wxT(".") + fileName + wxT(".");
}

AtomicFileWriter::FileOperations* AtomicFileWriter::SetFileOperations(FileOperations* operations)
{
    return currentOperations.exchange(operations != nullptr ? operations : &realOperations);
}

AtomicFileWriter::FileOperations& AtomicFileWriter::Operations()
{
    return *currentOperations.load();
}

bool AtomicFileWriter::Write(const wxString& path, const unsigned char* data, size_t n)
{
    return Write(path, std::vector<Piece>{{data, n}});
}

bool AtomicFileWriter::ReadRange(int fd, long long offset, unsigned char* to, size_t n)
{
    for (size_t done = 0; done < n;) {
        const ssize_t got = ::pread(fd, to + done, n - done, static_cast<off_t>(offset + static_cast<long long>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

int AtomicFileWriter::CreateTemporary(const std::string& target, std::string& temporary, int& lock)
{
    FileOperations* io = currentOperations.load();
    std::string folder, name;
    SplitTarget(target, folder, name);
    lock = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "/" + Prefix(name) + RandomHex() + SavingSuffix;
        // Readable too: the database reads its slots from the new file after the save (see Guard::Replaced).
        const int fd = io->Open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // Locked while it is written, so that no sweep for leftovers takes it. A file system without
        // flock leaves it unlocked; the sweep cannot lock there either, and so removes nothing.
        ::flock(fd, LOCK_EX | LOCK_NB);
        // The lock lives as long as one descriptor of this open file does: this one carries it past
        // the close that reports the write's last errors.
        lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock >= 0)
            return fd;
        const int number = errno;
        io->Close(fd);
        io->Unlink(temporary.c_str());
        errno = number;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

bool AtomicFileWriter::NoRoomLeft(const std::string& folder, unsigned long long needed)
{
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0)
        return false;
    const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return free < std::max<unsigned long long>(needed, 1);
}

bool AtomicFileWriter::Write(const wxString& path, const std::vector<Piece>& pieces)
{
    return Replace(path, pieces, nullptr) == Written;
}

int AtomicFileWriter::Replace(const wxString& path, const std::vector<Piece>& pieces, Guard* guard, int* error)
{
    int ignored = 0;
    int& failure = error != nullptr ? *error : ignored;
    failure = 0;
    FileOperations* io = currentOperations.load();
    const std::string target = ResolveTarget(std::string(path.fn_str()));
    if (target.empty() || target.back() == '/')
        return Failed;
    std::string folder, name;
    SplitTarget(target, folder, name);
    if (guard != nullptr) {
        const int refused = guard->Check(target);
        if (refused != Written)
            return refused;
    }

    std::string temporary;
    int locked = -1;
    const int fd = CreateTemporary(target, temporary, locked);
    if (fd < 0) {
        failure = errno;
        return Failed;
    }
    auto abandon = [&](int result) {
        io->Unlink(temporary.c_str());
        if (locked >= 0)
            ::close(locked);
        return result;
    };

    // The bytes still to be written, for telling a full disk by its free space.
    unsigned long long left = 0;
    for (const Piece& piece : pieces)
        left += piece.length;
    // The first failing step's error number is the one reported (a full disk, a read-only one, ...);
    // any step that fails with no room left on the disk failed for want of room.
    auto failed = [&](int number) {
        if (failure == 0)
            failure = number != 0 ? number : EIO;
        if (failure != ENOSPC && failure != EDQUOT && NoRoomLeft(folder, left))
            failure = ENOSPC;
        return false;
    };
    bool written = true;
    // The disk starts on what is written every few megabytes instead of all of it at the sync, so a
    // large save's copying and its writing to disk overlap (a hint: the sync below still decides).
    const size_t writebackLength = size_t{8} << 20;
    size_t unsynced = 0;
    auto wrote = [&](size_t n) {
        left -= std::min<unsigned long long>(left, n);
        unsynced += n;
        if (unsynced >= writebackLength) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            unsynced = 0;
        }
    };
    auto write = [&](const unsigned char* data, size_t n) {
        for (size_t done = 0; done < n && written;) {
            const size_t left = n - done;
            const ssize_t w = io->Write(fd, data + done, left < (size_t{1} << 24) ? left : (size_t{1} << 24));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                written = failed(errno);
            else if (w == 0)
                written = failed(ENOSPC);  // a regular file takes no bytes only when there is no room
            else
                done += static_cast<size_t>(w);
        }
        wrote(n);
    };
    // Small pieces (a table's changed slots) and ranges of another file go out through one buffer:
    // a write per slot would cost a system call per record.
    const size_t stageLength = size_t{1} << 20;
    std::vector<unsigned char> staged;
    staged.reserve(stageLength);
    auto flush = [&]() {
        write(staged.data(), staged.size());
        staged.clear();
    };
    // A range of another file of this size or more is copied by the kernel (copy_file_range):
    // its bytes never pass through this program. Where the kernel cannot (another file system, an
    // old kernel), they go through the buffer like the rest.
    const size_t kernelCopyLength = size_t{64} << 10;
    bool kernelCopies = true;
    auto copyInKernel = [&](const Piece& piece) {
        long long offset = piece.offset;
        size_t done = 0;
        while (done < piece.length && written) {
            const ssize_t n = io->CopyRange(piece.fd, &offset, fd, piece.length - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                wrote(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (done == 0 && n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
                kernelCopies = false;
                return false;
            }
            written = failed(n == 0 ? EIO : errno);  // a source that ends early fails the save
        }
        return true;
    };
    for (const Piece& piece : pieces) {
        if (piece.fd < 0 && piece.length >= stageLength) {
            flush();
            write(piece.data, piece.length);
            continue;
        }
        if (piece.fd >= 0 && piece.length >= kernelCopyLength && kernelCopies && written) {
            flush();
            if (copyInKernel(piece))
                continue;
        }
        for (size_t done = 0; done < piece.length && written;) {
            if (staged.size() == stageLength)
                flush();
            const size_t take = std::min(piece.length - done, stageLength - staged.size());
            const size_t at = staged.size();
            staged.resize(at + take);
            if (piece.fd < 0)
                std::memcpy(staged.data() + at, piece.data + done, take);
            else if (!ReadRange(piece.fd, piece.offset + static_cast<long long>(done), staged.data() + at, take))
                written = failed(errno);
            done += take;
        }
    }
    flush();
    written = written && (KeepOwner(io, fd, target, guard != nullptr && guard->KeepsMode()) || failed(errno));
    written = written && (io->Fsync(fd) == 0 || failed(errno));
    written = (io->Close(fd) == 0 || failed(errno)) && written;
    if (!written)
        return abandon(Failed);
    if (guard != nullptr) {
        const int refused = guard->BeforeRename(target);
        if (refused != Written)
            return abandon(refused);
    }
    // With a guard: swap, or take a free name; a plain rename only where the file system has neither.
    bool swapped = false, placed = false, plain = guard == nullptr;
    auto unsupported = [](int number) {
        return number == EINVAL || number == ENOSYS || number == EOPNOTSUPP || number == ENOTTY;
    };
    for (int attempt = 0; attempt < 8 && !plain && !placed; ++attempt) {
        if (io->Exchange(temporary.c_str(), target.c_str()) == 0) {
            swapped = placed = true;
            break;
        }
        if (unsupported(errno)) {
            plain = true;
            break;
        }
        if (errno != ENOENT) {
            failed(errno);
            return abandon(Failed);
        }
        // Nothing at the path: the new file takes it only while it stays free.
        if (io->RenameNoReplace(temporary.c_str(), target.c_str()) == 0) {
            placed = true;
            break;
        }
        if (unsupported(errno)) {
            plain = true;
            break;
        }
        if (errno != EEXIST) {
            failed(errno);
            return abandon(Failed);
        }
        // A file came to the path after all: swapped with it on the next round.
    }
    if (!placed && !plain) {
        failure = EEXIST;
        return abandon(Failed);
    }
    if (plain && io->Rename(temporary.c_str(), target.c_str()) != 0) {
        failed(errno);
        return abandon(Failed);
    }
    if (guard != nullptr) {
        if (swapped)
            guard->Displaced(target, temporary);
        guard->Replaced(target, locked);
    } else {
        ::close(locked);
    }

    // The rename is only durable once the folder's entry is on disk. Some file systems cannot sync
    // a folder (EINVAL); there the rename is as durable as they make it. Either way the new file is
    // the one in place now: a failed sync is told as such, never as a failed write.
    const int dir = io->Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0) {
        failure = errno;
        return WrittenUnsynced;
    }
    const bool synced = io->Fsync(dir) == 0 || errno == EINVAL;
    if (!synced)
        failure = errno;
    io->Close(dir);
    return synced ? Written : WrittenUnsynced;
}

int AtomicFileWriter::RemoveLeftovers(const wxString& path)
{
    const std::string target = ResolveTarget(std::string(path.fn_str()));
    if (target.empty() || target.back() == '/')
        return 0;
    std::string folder, name;
    SplitTarget(target, folder, name);
    const std::string prefix = Prefix(name);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, prefix))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A save that is still writing holds the lock; the name must still be this very file when
        // it is removed.
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}
