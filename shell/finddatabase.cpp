#include "shell/finddatabase.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <vector>

namespace {

// Extensions that never name a database: programs and packages (Windows, Linux, macOS), archives,
// launchers, and the temporary files of saves and copies.
const char* const excludedExtensions[] = {
    "exe", "lnx", "app", "pkg", "gz", "zip",                   // the original list
    "sh", "desktop", "appimage", "so", "dll", "bat", "cmd",    // programs and launchers of our own
    "saving", "tmp", "new", "part", "swp",                     // files being written
};

bool IsExcludedExtension(const wxString& extension)
{
    const wxString lower = extension.Lower();
    for (const char* excluded : excludedExtensions) {
        if (lower == excluded)
            return true;
    }
    return false;
}

// A program or script starts with a recognisable signature; a database starts with its version
// bytes. Reading four bytes is enough to tell them apart.
bool LooksLikeProgram(const wxString& path)
{
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return false;
    unsigned char head[4] = {0, 0, 0, 0};
    const size_t n = file.Read(head, sizeof head);
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return true;  // script
    if (n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return true;  // Linux program or library
    if (n >= 2 && head[0] == 'M' && head[1] == 'Z')
        return true;  // Windows program
    return false;
}

wxString JoinFileName(const wxString& name, const wxString& extension)
{
    return extension.empty() ? name : name + "." + extension;
}

}  // namespace

bool FindDatabaseFile(const wxString& folder, const wxString& appFileName, const wxString& appFileExtension,
                      DatabaseLocation& found)
{
    const wxString separator(wxFileName::GetPathSeparator());
    found.fileName = appFileName + ".edb";
    found.path = folder + separator + found.fileName;
    if (wxFileName::FileExists(found.path))
        return true;

    const wxString executableFileName = JoinFileName(appFileName, appFileExtension);
    wxArrayString paths;
    if (wxDir::Exists(folder))
        wxDir::GetAllFiles(folder, &paths, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    // The listing's order depends on the file system; sorting makes the choice the same on every copy.
    std::vector<wxString> sorted(paths.begin(), paths.end());
    std::sort(sorted.begin(), sorted.end());

    for (const wxString& path : sorted) {
        wxString name;
        wxString extension;
        wxFileName::SplitPath(path, nullptr, &name, &extension);
        const wxString fileName = JoinFileName(name, extension);
        if (name != appFileName || fileName == executableFileName || fileName.StartsWith("."))
            continue;
        if (IsExcludedExtension(extension) || LooksLikeProgram(path))
            continue;
        found.fileName = fileName;
        found.path = folder + separator + fileName;
        return true;
    }
    return false;
}
