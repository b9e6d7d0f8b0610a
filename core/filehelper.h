#ifndef BRIMLOCK_CORE_FILEHELPER_H
#define BRIMLOCK_CORE_FILEHELPER_H

#include <wx/string.h>

// Folder helpers of the backup and the portable copy.
class FileHelper {
public:
    FileHelper() = delete;

    // path without one trailing native path separator, if it ended with one.
    static wxString RemoveLastPathSeparator(wxString path);

    // Copies every file below source (hidden ones too; with recursive, also those in all sub-folders)
    // into target, recreating the sub-folders and keeping each file's access and modification times;
    // existing files are replaced. source and target are expected without a trailing separator.
    // Every file is tried independently of the others. Returns false when any file could not be copied
    // or given its times, or a folder could not be created; a source folder that does not exist has
    // nothing to copy (true).
    static bool CopyFiles(wxString source, wxString target, bool recursive);
};

#endif
