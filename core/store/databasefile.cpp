#include "core/store/databasefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cryptopp/sha.h>

#include "core/store/database.h"

static_assert(DatabaseFile::StampedLength == Database::HeaderLength, "the stamp covers the file's fixed front");

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file at path, opened for reading without following a FIFO into a blocking open.
int OpenForReading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool DatabaseFile::DigestOfFile(int fd, long long length, unsigned char digest[DigestLength])
{
    CryptoPP::SHA256 hash;
    std::vector<unsigned char> buffer(size_t{1} << 20);
    for (long long done = 0; done < length;) {
        const size_t take = static_cast<size_t>(std::min<long long>(length - done, static_cast<long long>(buffer.size())));
        if (!AtomicFileWriter::ReadRange(fd, done, buffer.data(), take))
            return false;
        hash.Update(buffer.data(), take);
        done += static_cast<long long>(take);
    }
    hash.Final(digest);
    return true;
}

void DatabaseFile::DigestJob::Finish(bool hashed, const unsigned char (&result)[DigestLength])
{
    std::lock_guard<std::mutex> guard(lock);
    valid = hashed;
    std::memcpy(digest, result, DigestLength);
    done = true;
    finished.notify_all();
}

DatabaseFile::~DatabaseFile()
{
    Release(lockFd);
    Release(saveLockFd);
    Release(stamp.hashFrom);
}

void DatabaseFile::Release(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int DatabaseFile::OpenForLoading(const std::string& path)
{
    Release(lockFd);
    heldElsewhere = false;
    sharedAtLoad = false;
    readOnly = false;
    // A save in another copy of the program may rename a new file over the path between the open and
    // the lock: then the lock taken is on a file nobody will read again, so open the path anew.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = OpenForReading(path);
        struct stat opened, named;
        if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            return fd;
        // Decided by the mode, not by access(): a process that may write anything (root) still
        // leaves alone a file its owner made read-only.
        readOnly = (opened.st_mode & S_IWUSR) == 0;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Held elsewhere: this copy reads only. Any other error means the file system has no
            // locks; the save's check of the file's identity still guards it.
            heldElsewhere = errno == EWOULDBLOCK;
            sharedAtLoad = heldElsewhere;
            return fd;
        }
        if (::stat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
            lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            return fd;
        }
        ::close(fd);
    }
    return OpenForReading(path);
}

void DatabaseFile::TakeStamp(const struct stat& st)
{
    stamp.known = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    foreign = false;
    keptName.clear();
}

void DatabaseFile::Loaded(int fd, int copy, long long length)
{
    struct stat st;
    Release(stamp.hashFrom);
    stamp.hashing.reset();
    stamp.hashed = false;
    stamp.known = ::fstat(fd, &st) == 0;
    if (!stamp.known)
        return;
    TakeStamp(st);
    // The stamp is of the bytes loaded: a file that is no longer as long is never taken for them.
    if (st.st_size != length) {
        stamp.size = static_cast<off_t>(length);
        stamp.modified = {};
    }
    // The private copy never changes, so its bytes are hashed only when a change of the file's stat
    // asks for them; without one, the file itself is hashed now, before another program can write it.
    if (copy >= 0)
        stamp.hashFrom = ::fcntl(copy, F_DUPFD_CLOEXEC, 0);
    if (stamp.hashFrom < 0) {
        stamp.hashed = DatabaseFile::DigestOfFile(fd, length, stamp.digest);
        return;
    }
    // Where every save compares the bytes, the copy is hashed at once on the background thread, so
    // that the first save does not read it all on the caller's.
    struct statfs fs;
    const int from = ::fstatfs(fd, &fs) == 0 && TimesMayMiss(fs) ? ::fcntl(copy, F_DUPFD_CLOEXEC, 0) : -1;
    if (from < 0)
        return;
    std::shared_ptr<DigestJob> job = std::make_shared<DigestJob>();
    stamp.hashing = job;
    AtomicFileWriter::RunInBackground([job, from, length]() {
        unsigned char digest[DigestLength];
        const bool hashed = DigestOfFile(from, length, digest);
        ::close(from);
        job->Finish(hashed, digest);
    });
}

bool DatabaseFile::StampDigest(unsigned char digest[DigestLength])
{
    if (!stamp.hashed && stamp.hashing != nullptr) {
        std::unique_lock<std::mutex> guard(stamp.hashing->lock);
        stamp.hashing->finished.wait(guard, [&] { return stamp.hashing->done; });
        stamp.hashed = stamp.hashing->valid;
        std::memcpy(stamp.digest, stamp.hashing->digest, DigestLength);
        guard.unlock();
        stamp.hashing.reset();
    }
    if (!stamp.hashed && stamp.hashFrom >= 0) {
        stamp.hashed = DatabaseFile::DigestOfFile(stamp.hashFrom, stamp.size, stamp.digest);
        Release(stamp.hashFrom);
    }
    if (stamp.hashed)
        std::memcpy(digest, stamp.digest, DigestLength);
    return stamp.hashed;
}

bool DatabaseFile::Holds(const struct stat& now) const
{
    struct stat locked;
    return lockFd >= 0 && ::fstat(lockFd, &locked) == 0 && SameFile(locked, now);
}

bool DatabaseFile::Matches(const std::string& target, const struct stat& now, bool byBytes)
{
    if (!byBytes && now.st_dev == stamp.device && now.st_ino == stamp.inode && now.st_size == stamp.size &&
        SameTime(now.st_mtim, stamp.modified) && SameTime(now.st_ctim, stamp.changed))
        return true;
    if (now.st_size != stamp.size)
        return false;
    // Its stat changed (touched, its mode set, copied over, replaced by a rename), or its times cannot
    // tell a write: only its bytes tell.
    unsigned char mine[DigestLength], theirs[DigestLength];
    if (!StampDigest(mine))
        return false;
    const int fd = OpenForReading(target);
    if (fd < 0)
        return false;
    struct stat opened;
    const bool read = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == stamp.size &&
                      DatabaseFile::DigestOfFile(fd, stamp.size, theirs);
    ::close(fd);
    if (!read || std::memcmp(mine, theirs, DigestLength) != 0)
        return false;
    // The same bytes: from now on this stat is the file's, so they are not read again until it
    // changes once more. What the hash was taken from stays the stamp's.
    stamp.device = opened.st_dev;
    stamp.inode = opened.st_ino;
    stamp.modified = opened.st_mtim;
    stamp.changed = opened.st_ctim;
    return true;
}

bool DatabaseFile::Unwritable(const std::string& target, const struct stat& now, bool tell)
{
    // Decided by the modes as well as by access(): a process that may write anything (root) still
    // leaves alone a file or a folder that was made read-only.
    const bool file = (now.st_mode & S_IWUSR) == 0;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    struct stat in;
    const bool folderLocked = ::stat(folder.c_str(), &in) == 0 &&
                              ((in.st_mode & 0222) == 0 || ::access(folder.c_str(), W_OK) != 0);
    if (!tell) {
    } else if (file && !readOnly) {
        noticePending = true;
        pendingKind = Notice::ReadOnly;
    } else if (!file && folderLocked && !folderReadOnly) {
        noticePending = true;
        pendingKind = Notice::FolderReadOnly;
    }
    readOnly = file;
    folderReadOnly = folderLocked;
    return file || folderLocked;
}

int DatabaseFile::Check(const std::string& target)
{
    struct stat now;
    if (::stat(target.c_str(), &now) != 0) {
        // The file this program loaded or last saved is gone: another program removed it or moved
        // it away. Writing it again there would make a second copy beside the moved one, so only
        // the user's explicit yes does. A new database has nothing there yet (nor has a path this
        // program cannot see; the write then fails).
        if (stamp.known && !writeAgain && (errno == ENOENT || errno == ENOTDIR))
            return DatabaseSave_Missing;
        return AtomicFileWriter::Written;
    }
    if (!S_ISREG(now.st_mode))
        return stamp.known ? DatabaseSave_ChangedElsewhere : AtomicFileWriter::Written;
    // Its owner took away the permission to write it, or the folder's: it is not replaced, whoever
    // this program runs as.
    if (Unwritable(target, now, false))
        return readOnly ? DatabaseSave_ReadOnly : DatabaseSave_NotPermitted;
    if (!Holds(now)) {
        // The lock this program holds does not cover the file that is there now (it was opened
        // while another program held it, or it was created here): lock it for this save.
        struct stat locked;
        if (saveLockFd < 0 || ::fstat(saveLockFd, &locked) != 0 || !SameFile(locked, now)) {
            Release(saveLockFd);
            const int fd = OpenForReading(target);
            if (fd < 0)
                return DatabaseSave_Failed;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(fd);
                heldElsewhere = true;
                return DatabaseSave_OpenElsewhere;
            }
            saveLockFd = fd;
        }
    }
    // Another program wrote or replaced the file: the save writes the user's records all the same
    // (they come from this session's own copy, never from that file), and keeps that file beside it.
    // Where the file's times may stay as they were through another program's write, the save's last
    // check compares the bytes (the first one leaves that to it: nothing is replaced in between).
    const bool byBytes = lastCheck && stamp.known && TimesMayMiss(target);
    if (stamp.known && !Matches(target, now, byBytes)) {
        // Unless the other copy of the program that held the file at loading saved it since (its
        // saves always put a new file in place): its user's records are in that file, and a save
        // from here would push them aside.
        if (sharedAtLoad && (now.st_dev != stamp.device || now.st_ino != stamp.inode))
            return DatabaseSave_ChangedElsewhere;
        Foreign(target);
    } else
        foreign = false;
    return AtomicFileWriter::Written;
}

int DatabaseFile::BeforeRename(const std::string& target)
{
    checked = false;
    lastCheck = true;
    int result = Check(target);
    lastCheck = false;
    if (result == AtomicFileWriter::Written && foreign)
        result = KeepOther(target);
    // What the swap may take away: the file now at the path (this session's own, or the other
    // program's, kept already); none when the path is free.
    if (result == AtomicFileWriter::Written)
        checked = ::lstat(target.c_str(), &checkedStat) == 0;
    return result;
}

namespace {

// "<stem>-other-<YYYYMMDD-HHMMSS>[-n]<extension>" beside target: the database search never takes it
// for the database (its base name is never the program's, even for a database without an extension),
// and its date says when it was found.
std::string OtherFileName(const std::string& name, int attempt)
{
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    char when[32] = "";
    const time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) != nullptr)
        ::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    std::string kept = stem + "-other-" + when;
    if (attempt > 0)
        kept += "-" + std::to_string(attempt + 1);
    return kept + extension;
}

std::string FolderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
}

std::string NameOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

}  // namespace

bool DatabaseFile::KeepsByCopy(const std::string& folder)
{
    struct statfs fs;
    if (::statfs(folder.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case 0x2011BAB0UL:  // exFAT
    case 0x5346544EUL:  // NTFS
    case FUSE_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool DatabaseFile::TimesMayMiss(const std::string& target) const
{
    struct statfs fs;
    return ::statfs(FolderOf(target).c_str(), &fs) != 0 || TimesMayMiss(fs);
}

bool DatabaseFile::TimesMayMiss(const struct statfs& fs) const
{
    // Times in whole seconds (nothing below a second in either): a write within that second keeps them.
    if (stamp.modified.tv_nsec == 0 && stamp.changed.tv_nsec == 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:  // times in 2-second steps, no change time
    case 0x2011BAB0UL:       // exFAT: no change time
    case FUSE_SUPER_MAGIC:   // whatever the program behind it keeps (fusefat: no time of a write in place)
        return true;
    default:
        return false;
    }
}

void DatabaseFile::Foreign(const std::string& target)
{
    // A change the user has not heard of is told once; the name told stays the one a save uses.
    const Notice kind = KeepsByCopy(FolderOf(target)) ? Notice::ChangedCopied : Notice::Changed;
    if (!foreign) {
        noticePending = true;
        pendingKind = kind;
    }
    foreign = true;
    const std::string folder = FolderOf(target);
    struct stat st;
    for (int attempt = 0; keptName.empty() || ::lstat((folder + "/" + keptName).c_str(), &st) == 0; ++attempt) {
        if (attempt == 1000)
            break;
        if (!keptName.empty()) {
            noticePending = true;  // the name told is taken now: the user hears the new one
            pendingKind = kind;
        }
        keptName = OtherFileName(NameOf(target), attempt);
    }
}

namespace {

bool RenameSupported(int number)
{
    return number != EINVAL && number != ENOSYS && number != EOPNOTSUPP && number != ENOTTY;
}

// Copies the file at from aside as to, a new name in the same folder (never over a file of that
// name); 0 when done, else the error number: EEXIST when to exists, ENOSPC when the disk has no
// room for the copy. The copy is written under a temporary name (which a process killed meanwhile
// leaves as a leftover that the next open of the database removes, never as a torn file under the
// name the user was told), checked against the bytes the file at from holds after it was copied
// (the other program may write it meanwhile), synced, and only then renamed to to.
int CopyAside(const std::string& from, const std::string& to)
{
    AtomicFileWriter::FileOperations& io = AtomicFileWriter::Operations();
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return EINVAL;
    }
    std::string temporary;
    int lock = -1;
    const int out = AtomicFileWriter::CreateTemporary(from, temporary, lock);
    if (out < 0) {
        const int number = errno;
        ::close(in);
        return number;
    }
    int failure = 0;
    long long done = 0;
    auto fail = [&](int number) {
        if (failure == 0)
            failure = number != 0 ? number : EIO;
        return false;
    };
    std::vector<unsigned char> buffer(size_t{1} << 20);
    bool copied = true;
    while (copied && done < st.st_size) {
        const size_t take = static_cast<size_t>(std::min<long long>(st.st_size - done, static_cast<long long>(buffer.size())));
        copied = AtomicFileWriter::ReadRange(in, done, buffer.data(), take) || fail(errno);
        for (size_t written = 0; copied && written < take;) {
            const ssize_t w = io.Write(out, buffer.data() + written, take - written);
            if (w < 0 && errno == EINTR)
                continue;
            copied = w > 0 || fail(w == 0 ? ENOSPC : errno);
            if (copied)
                written += static_cast<size_t>(w);
        }
        if (copied)
            done += static_cast<long long>(take);
    }
    copied = copied && (io.Fsync(out) == 0 || fail(errno));
    unsigned char source[DatabaseFile::DigestLength], copy[DatabaseFile::DigestLength];
    struct stat after;
    copied = copied && ((::fstat(in, &after) == 0 && after.st_size == st.st_size &&
                         DatabaseFile::DigestOfFile(in, st.st_size, source) && DatabaseFile::DigestOfFile(out, st.st_size, copy) &&
                         std::memcmp(source, copy, sizeof source) == 0) ||
                        fail(EAGAIN));
    ::close(in);
    copied = (io.Close(out) == 0 || fail(errno)) && copied;
    const std::string folder = FolderOf(to);
    // Into its name only while that is free; where the file system cannot tell (FUSE), a look first.
    if (copied && io.RenameNoReplace(temporary.c_str(), to.c_str()) != 0) {
        struct stat there;
        if (RenameSupported(errno))
            fail(errno);
        else if (::lstat(to.c_str(), &there) == 0)
            fail(EEXIST);
        else if (io.Rename(temporary.c_str(), to.c_str()) != 0)
            fail(errno);
    }
    if (failure != 0) {
        io.Unlink(temporary.c_str());
        if (failure != ENOSPC && failure != EDQUOT && failure != EEXIST &&
            AtomicFileWriter::NoRoomLeft(folder, static_cast<unsigned long long>(st.st_size - done)))
            failure = ENOSPC;
    } else {
        // The kept name is on the disk before the save writes over the file it keeps.
        const int dir = io.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (dir >= 0) {
            io.Fsync(dir);
            io.Close(dir);
        }
    }
    ::close(lock);
    return failure;
}

}  // namespace

int DatabaseFile::KeepOther(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const bool byCopy = KeepsByCopy(folder);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string kept = folder + "/" + keptName;
        auto nextName = [&]() {
            keptName = OtherFileName(NameOf(target), attempt + 1);
            noticePending = true;
        };
        if (!byCopy) {
            // A second name for the same file: the save's last step then takes only the first, and
            // the other program's file lives on under this one.
            if (::link(target.c_str(), kept.c_str()) == 0)
                return AtomicFileWriter::Written;
            if (errno == EEXIST) {
                nextName();
                continue;
            }
            // A file system without second names: the file moves to the kept name, leaving target
            // free for a moment; never over a file of that name.
            if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
                return AtomicFileWriter::Written;
            if (errno == EEXIST) {
                nextName();
                continue;
            }
        }
        // Neither (FAT through FUSE, say): a copy under the kept name, checked byte for byte, and the
        // save then writes the user's records over the file at target.
        const int copied = CopyAside(target, kept);
        if (copied == 0)
            return AtomicFileWriter::Written;
        if (copied == EEXIST) {
            nextName();
            continue;
        }
        return copied == ENOSPC || copied == EDQUOT ? DatabaseSave_NoRoomToKeepOther : DatabaseSave_ChangedElsewhere;
    }
    return DatabaseSave_ChangedElsewhere;
}

void DatabaseFile::Displaced(const std::string& target, const std::string& displaced)
{
    struct stat out;
    if (::lstat(displaced.c_str(), &out) != 0)
        return;
    // The file the last check saw (the swap may set its change time, nothing else): it goes, as a
    // rename would have replaced it. Its kept name, if it has one, stays.
    if (checked && out.st_dev == checkedStat.st_dev && out.st_ino == checkedStat.st_ino &&
        out.st_size == checkedStat.st_size && SameTime(out.st_mtim, checkedStat.st_mtim) &&
        (out.st_mode & S_IFMT) == (checkedStat.st_mode & S_IFMT)) {
        ::unlink(displaced.c_str());
        return;
    }
    // Another program put it at the path after the check: it is kept beside the database like any
    // other program's file, and the user is told.
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = OtherFileName(NameOf(target), attempt);
        if (::renameat2(AT_FDCWD, displaced.c_str(), AT_FDCWD, (folder + "/" + name).c_str(), RENAME_NOREPLACE) == 0) {
            lastKept = name;
            noticePending = true;
            pendingKind = KeepsByCopy(folder) ? Notice::ChangedCopied : Notice::Changed;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    // It cannot be renamed: it stays under the temporary name, and the sweep for leftovers, which
    // takes only regular files no save holds, would take it: a link under a kept name first.
    const std::string name = OtherFileName(NameOf(target), 1000);
    if (::link(displaced.c_str(), (folder + "/" + name).c_str()) == 0) {
        ::unlink(displaced.c_str());
        lastKept = name;
        noticePending = true;
        pendingKind = Notice::Changed;
    }
}

DatabaseFile::PathState DatabaseFile::Inspect(const std::string& path)
{
    const std::string target = AtomicFileWriter::ResolveTarget(path);
    struct stat now;
    if (!stamp.known)
        return PathState::Same;
    if (target.empty() || ::stat(target.c_str(), &now) != 0)
        return PathState::Missing;
    if (!S_ISREG(now.st_mode))
        return PathState::NotAFile;
    // A file that can no longer be written is told as that: no save will write over it.
    if (Unwritable(target, now, true))
        return PathState::ReadOnly;
    if (Matches(target, now)) {
        foreign = false;
        return PathState::Same;
    }
    // A save of the copy that held the file at loading: a save from here is refused, so no notice
    // promises that it writes over that file.
    if (!sharedAtLoad || (now.st_dev == stamp.device && now.st_ino == stamp.inode))
        Foreign(target);
    return PathState::Changed;
}

bool DatabaseFile::TakeChangeNotice(std::string& name)
{
    if (!noticePending || (pendingKind != Notice::Changed && pendingKind != Notice::ChangedCopied))
        return false;
    return TakeNotice(name) != Notice::None;
}

DatabaseFile::Notice DatabaseFile::TakeNotice(std::string& name)
{
    if (!noticePending)
        return Notice::None;
    const bool changed = pendingKind == Notice::Changed || pendingKind == Notice::ChangedCopied;
    if (changed && keptName.empty() && lastKept.empty())
        return Notice::None;
    noticePending = false;
    name = changed ? (keptName.empty() ? lastKept : keptName) : std::string();
    return pendingKind;
}

void DatabaseFile::Replaced(const std::string&, int fd)
{
    // The replaced file has no name now (or only the one it is kept under): its last close frees
    // its blocks, which the user need not wait for.
    if (lockFd >= 0)
        AtomicFileWriter::CloseInBackground(lockFd);
    lockFd = -1;
    Release(saveLockFd);
    lockFd = fd;
    heldElsewhere = false;
    sharedAtLoad = false;
    if (foreign)
        lastKept = keptName;
    struct stat st;
    Release(stamp.hashFrom);
    stamp.hashing.reset();
    stamp.hashed = false;
    stamp.known = ::fstat(fd, &st) == 0;
    if (!stamp.known)
        return;
    TakeStamp(st);
    // Its hash is the one the save's pieces give (taken on the background thread).
    stamp.hashing = savingDigest;
}

int DatabaseFile::Save(const wxString& path, const std::vector<AtomicFileWriter::Piece>& pieces)
{
    // What the file will hold is hashed from the pieces on the background thread, while the save
    // writes them: the ranges of the private copy never change (it is only appended to), so a
    // descriptor of it is enough; the bytes in memory are copied (the fixed front and the records
    // changed since the last save, all of them encrypted). The file itself is not read back: another
    // program may touch it at once, and its bytes are not to be taken from a file that may change.
    struct Range {
        std::vector<unsigned char> bytes;
        int fd = -1;
        long long offset = 0;
        size_t length = 0;
    };
    auto ranges = std::make_shared<std::vector<Range>>();
    for (const AtomicFileWriter::Piece& piece : pieces) {
        Range range;
        if (piece.fd < 0) {
            range.bytes.assign(piece.data, piece.data + piece.length);
        } else {
            range.fd = ::fcntl(piece.fd, F_DUPFD_CLOEXEC, 0);
            if (range.fd < 0)
                break;
            range.offset = piece.offset;
            range.length = piece.length;
        }
        ranges->push_back(std::move(range));
    }
    std::shared_ptr<DigestJob> job = std::make_shared<DigestJob>();
    const bool whole = ranges->size() == pieces.size();
    AtomicFileWriter::RunInBackground([job, ranges, whole]() {
        CryptoPP::SHA256 hash;
        std::vector<unsigned char> buffer;
        bool valid = whole;
        for (Range& range : *ranges) {
            if (range.fd < 0) {
                hash.Update(range.bytes.data(), range.bytes.size());
                continue;
            }
            buffer.resize(std::min(range.length, size_t{1} << 20));
            for (size_t done = 0; valid && done < range.length;) {
                const size_t take = std::min(range.length - done, buffer.size());
                valid = AtomicFileWriter::ReadRange(range.fd, range.offset + static_cast<long long>(done),
                                                    buffer.data(), take);
                if (valid)
                    hash.Update(buffer.data(), take);
                done += take;
            }
            ::close(range.fd);
        }
        unsigned char digest[DigestLength];
        hash.Final(digest);
        job->Finish(valid, digest);
    });
    savingDigest = job;
    int error = 0;
    const int result = AtomicFileWriter::Replace(path, pieces, this, &error);
    writeAgain = false;
    // A lock taken only for a save that did not happen is given back at once.
    Release(saveLockFd);
    if (result == AtomicFileWriter::Written || result == AtomicFileWriter::WrittenUnsynced) {
        AtomicFileWriter::RemoveLeftovers(path);
        return result == AtomicFileWriter::Written ? DatabaseSave_Saved : DatabaseSave_SavedUnsynced;
    }
    if (result != AtomicFileWriter::Failed)
        return result;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return DatabaseSave_DiskFull;
    case EROFS:
        return DatabaseSave_ReadOnlyFileSystem;
    case EACCES:
    case EPERM:
        return DatabaseSave_NotPermitted;
    default:
        return DatabaseSave_Failed;
    }
}
