#include "web/cache/cachefile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "core/crypto/bytearray.h"

const char* const CacheFile::TemporaryFolderName = ".incoming";

namespace {

std::atomic<unsigned long> generation{0};
std::atomic<bool> unnamedFilesEnabled{true};

bool WriteAll(int fd, const void* data, size_t length)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t written = write(fd, p, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        length -= static_cast<size_t>(written);
    }
    // No fsync: a file cut short by a power failure holds no readable picture, and such a file is
    // fetched again and replaced.
    return true;
}

// Links an open unnamed file under target. -1 when that cannot be done here (no unnamed files on this
// file system, no /proc): the caller then goes through a temporary file.
int PublishUnnamed(const std::string& folder, const std::string& target, const void* data, size_t length)
{
    if (!unnamedFilesEnabled)
        return -1;
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, CacheFile::FileMode);
    if (fd < 0)
        return -1;
    int result = CacheFile::Failed;
    if (WriteAll(fd, data, length)) {
        // Linking through /proc follows the descriptor's link; AT_EMPTY_PATH would need a capability
        // that users lack.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            result = CacheFile::Written;
        else
            result = errno == EEXIST ? CacheFile::Exists : -1;
    }
    close(fd);
    return result;
}

int PublishThroughTemporaryFile(const std::string& folder, const std::string& target, const void* data, size_t length)
{
    const std::string temporaryFolder = folder + "/" + CacheFile::TemporaryFolderName;
    if (!CacheFile::MakeFolder(temporaryFolder))
        return CacheFile::Failed;
    std::string name = temporaryFolder + "/fetch-XXXXXX";
    const int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0)
        return CacheFile::Failed;
    fchmod(fd, CacheFile::FileMode);
    int result = CacheFile::Failed;
    const bool written = WriteAll(fd, data, length);
    close(fd);
    if (written) {
        if (link(name.c_str(), target.c_str()) == 0)
            result = CacheFile::Written;
        else if (errno == EEXIST)
            result = CacheFile::Exists;
        else if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            result = CacheFile::Written;  // file systems without hard links (FAT)
        else if (errno == EEXIST)
            result = CacheFile::Exists;
    }
    unlink(name.c_str());
    return result;
}

}  // namespace

bool CacheFile::MakeFolder(const std::string& folder)
{
    if (mkdir(folder.c_str(), FolderMode) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

CacheFile::Result CacheFile::Publish(const std::string& folder, const std::string& name, const void* data,
                                     size_t length)
{
    std::string target = folder + "/" + name;
    int result = PublishUnnamed(folder, target, data, length);
    if (result < 0)
        result = PublishThroughTemporaryFile(folder, target, data, length);
    // The file is named after a record (a site's host, a contact's number): its path is not left behind.
    CryptoHelper::SecureZero(&target[0], target.capacity());
    if (result == Written)
        ++generation;
    return static_cast<Result>(result);
}

bool CacheFile::Replace(const std::string& folder, const std::string& name, const void* data, size_t length)
{
    return ReplacePath(folder, (folder + "/" + name).c_str(), data, length);
}

bool CacheFile::ReplacePath(const std::string& folder, const char* path, const void* data, size_t length)
{
    // Beside the name, hidden: no loader's search takes a name that starts with a full stop.
    std::string temporary = folder + "/.rewrite-XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    fchmod(fd, FileMode);
    const bool written = WriteAll(fd, data, length);
    close(fd);
    if (written && rename(temporary.c_str(), path) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

bool CacheFile::Remove(const std::string& path)
{
    if (unlink(path.c_str()) != 0)
        return false;
    ++generation;
    return true;
}

unsigned long CacheFile::Generation() { return generation.load(); }

void CacheFile::SetUnnamedFilesEnabled(bool enabled) { unnamedFilesEnabled = enabled; }
