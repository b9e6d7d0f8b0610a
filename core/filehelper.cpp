#include "core/filehelper.h"

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <sys/stat.h>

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
}  // namespace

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
        if (!wxDir::Exists(targetFolder) && !wxFileName::Mkdir(targetFolder, 0777, wxPATH_MKDIR_FULL)) {
            fail(file);
            continue;
        }
        const wxString targetFile = targetFolder + wxFileName::GetPathSeparator(wxPATH_NATIVE) + name;
        if (!wxCopyFile(file, targetFile, true)) {
            fail(file);
            continue;
        }
        wxDateTime accessed, modified, created;
        if (!wxFileName(file).GetTimes(&accessed, &modified, &created) ||
            !wxFileName(targetFile).SetTimes(&accessed, &modified, &created))
            fail(file);
    }
    return allCopied;
}
