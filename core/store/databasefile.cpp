#include "core/store/databasefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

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

}  // namespace

DatabaseFile::~DatabaseFile()
{
    Release(lockFd);
    Release(saveLockFd);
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

void DatabaseFile::Loaded(int fd, const unsigned char* image, size_t length)
{
    struct stat st;
    stamp.known = ::fstat(fd, &st) == 0;
    if (!stamp.known)
        return;
    TakeStamp(st);
    stamp.front.assign(image, image + std::min(length, StampedLength));
}

bool DatabaseFile::Holds(const struct stat& now) const
{
    struct stat locked;
    return lockFd >= 0 && ::fstat(lockFd, &locked) == 0 && SameFile(locked, now);
}

bool DatabaseFile::Matches(const std::string& target, const struct stat& now) const
{
    if (now.st_dev != stamp.device || now.st_ino != stamp.inode || now.st_size != stamp.size ||
        now.st_mtim.tv_sec != stamp.modified.tv_sec || now.st_mtim.tv_nsec != stamp.modified.tv_nsec ||
        now.st_ctim.tv_sec != stamp.changed.tv_sec || now.st_ctim.tv_nsec != stamp.changed.tv_nsec)
        return false;
    // The identity can come back by chance (a copy restored with its old time into a reused inode):
    // the stamps inside the file settle it.
    const int fd = OpenForReading(target);
    if (fd < 0)
        return false;
    std::vector<unsigned char> front(stamp.front.size());
    const bool read = AtomicFileWriter::ReadRange(fd, 0, front.data(), front.size());
    ::close(fd);
    return read && front == stamp.front;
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
    // Its owner took away the permission to write it: it is not replaced, whoever this program runs as.
    if ((now.st_mode & S_IWUSR) == 0) {
        readOnly = true;
        return DatabaseSave_ReadOnly;
    }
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
    if (stamp.known && !Matches(target, now)) {
        // Unless the other copy of the program that held the file at loading saved it since: its
        // user's records are in that file, and a save from here would push them aside.
        if (sharedAtLoad)
            return DatabaseSave_ChangedElsewhere;
        Foreign(target);
    } else
        foreign = false;
    return AtomicFileWriter::Written;
}

int DatabaseFile::BeforeRename(const std::string& target)
{
    const int checked = Check(target);
    if (checked != AtomicFileWriter::Written || !foreign)
        return checked;
    return KeepOther(target) ? AtomicFileWriter::Written : int(DatabaseSave_ChangedElsewhere);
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

void DatabaseFile::Foreign(const std::string& target)
{
    // A change the user has not heard of is told once; the name told stays the one a save uses.
    if (!foreign)
        noticePending = true;
    foreign = true;
    const std::string folder = FolderOf(target);
    struct stat st;
    for (int attempt = 0; keptName.empty() || ::lstat((folder + "/" + keptName).c_str(), &st) == 0; ++attempt) {
        if (attempt == 1000)
            break;
        if (!keptName.empty())
            noticePending = true;  // the name told is taken now: the user hears the new one
        keptName = OtherFileName(NameOf(target), attempt);
    }
}

bool DatabaseFile::KeepOther(const std::string& target)
{
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string kept = folder + "/" + keptName;
        // A second name for the same file: the rename of the saved file over target then takes only
        // the first, and the other program's file lives on under this one.
        if (::link(target.c_str(), kept.c_str()) == 0)
            return true;
        if (errno == EEXIST) {
            keptName = OtherFileName(NameOf(target), attempt + 1);
            noticePending = true;
            continue;
        }
        // A file system without second names (a memory card's): the file moves to the kept name,
        // leaving target free for a moment; never over a file of that name.
        if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) {
            keptName = OtherFileName(NameOf(target), attempt + 1);
            noticePending = true;
            continue;
        }
        return false;
    }
    return false;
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
    if (Matches(target, now)) {
        foreign = false;
        return PathState::Same;
    }
    // A save of the copy that held the file at loading: a save from here is refused, so no notice
    // promises that it writes over that file.
    if (!sharedAtLoad)
        Foreign(target);
    return PathState::Changed;
}

bool DatabaseFile::TakeChangeNotice(std::string& name)
{
    if (!noticePending || (keptName.empty() && lastKept.empty()))
        return false;
    noticePending = false;
    name = keptName.empty() ? lastKept : keptName;
    return true;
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
    stamp.known = ::fstat(fd, &st) == 0;
    if (!stamp.known)
        return;
    TakeStamp(st);
    stamp.front = savingFront;
}

int DatabaseFile::Save(const wxString& path, const std::vector<AtomicFileWriter::Piece>& pieces)
{
    savingFront.clear();
    for (const AtomicFileWriter::Piece& piece : pieces) {
        const size_t take = std::min(piece.length, StampedLength - savingFront.size());
        const size_t at = savingFront.size();
        savingFront.resize(at + take);
        if (piece.fd < 0)
            std::copy(piece.data, piece.data + take, savingFront.begin() + static_cast<long>(at));
        else if (!AtomicFileWriter::ReadRange(piece.fd, piece.offset, savingFront.data() + at, take))
            return DatabaseSave_Failed;
        if (savingFront.size() == StampedLength)
            break;
    }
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
