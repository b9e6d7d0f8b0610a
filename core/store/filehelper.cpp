#include "core/store/filehelper.h"

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

wxString FileHelper::RemoveLastPathSeparator(wxString path)
{
    if (path.empty())
        return path;
    const wxChar separator = wxFileName::GetPathSeparators(wxPATH_NATIVE)[0];
    if (path.Last() == separator)
        path.RemoveLast();
    return path;
}

namespace {
// True for a regular file, also one reached through a symbolic link.
bool IsRegularFile(const wxString& path)
{
    struct stat st;
    return ::stat(path.fn_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies the bytes of in to out: in the kernel where the file system allows it, else through a buffer.
bool CopyBytes(int in, int out, off_t size)
{
    off_t left = size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0)
            return true;  // the file got shorter meanwhile
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t r = ::read(in, buffer.data(), buffer.size());
            if (r == 0)
                return true;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(r - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return false;
                done += w;
            }
        }
    }
    return true;
}

}  // namespace

bool FileHelper::CopyRegularFile(const wxString& from, const wxString& to)
{
    const wxCharBuffer source = from.fn_str();
    const wxCharBuffer target = to.fn_str();
    // Not blocking: a FIFO put in the file's place after the listing must not stall the copy.
    const int in = ::open(source.data(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    ::unlink(target.data());
    const int out = ::open(target.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = CopyBytes(in, out, st.st_size);
    // The times as they are after the reading (which may have moved the access time).
    copied = copied && ::fstat(in, &st) == 0;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    copied = copied && ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0;
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied)
        ::unlink(target.data());
    return copied;
}

bool FileHelper::CopyFiles(wxString source, wxString target, bool recursive, wxArrayString* failed)
{
    // The caller tells the user; the toolkit's own error messages would pop up a log window.
    wxLogNull quiet;
    if (!wxDir::Exists(source))
        return true;

    // Symbolic links to folders are not followed: a link pointing up the tree would never end.
    int flags = wxDIR_FILES | wxDIR_HIDDEN | wxDIR_NO_FOLLOW;
    if (recursive)
        flags |= wxDIR_DIRS;
    wxArrayString files;
    wxDir::GetAllFiles(source, &files, wxEmptyString, flags);

    bool allCopied = true;
    auto fail = [&](const wxString& file) {
        allCopied = false;
        if (failed != nullptr)
            failed->Add(file);
    };
    wxString readyFolder;  // the target folder known to exist (files come folder by folder)
    for (const wxString& file : files) {
        if (!IsRegularFile(file))
            continue;
        wxString folder, name, extension;
        wxFileName::SplitPath(file, &folder, &name, &extension, wxPATH_NATIVE);
        if (!extension.empty())
            name += wxT(".") + extension;

        // Every listed file lies below source, so its folder starts with it.
        wxString relative = folder.StartsWith(source) ? folder.Mid(source.length()) : wxString();
        const wxString targetFolder = target + relative;
        if (targetFolder != readyFolder) {
            if (!wxDir::Exists(targetFolder) && !wxFileName::Mkdir(targetFolder, 0700, wxPATH_MKDIR_FULL)) {
                fail(file);
                continue;
            }
            readyFolder = targetFolder;
        }
        const wxString targetFile = targetFolder + wxFileName::GetPathSeparator(wxPATH_NATIVE) + name;
        if (!CopyRegularFile(file, targetFile))
            fail(file);
    }
    return allCopied;
}
