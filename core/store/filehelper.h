#ifndef BRIMLOCK_CORE_FILEHELPER_H
#define BRIMLOCK_CORE_FILEHELPER_H

#include <wx/arrstr.h>
#include <wx/string.h>

// Folder helpers of the backup and the portable copy.
class FileHelper {
public:
    FileHelper() = delete;

    // path without one trailing native path separator, if it ended with one.
    static wxString RemoveLastPathSeparator(wxString path);

    // Copies every regular file below source (hidden ones too; with recursive, also those in all
    // sub-folders) into target, recreating the sub-folders and keeping each file's access and
    // modification times and permissions; existing files are replaced. Anything else (a FIFO, a socket, a device) is
    // left out: reading it could block for ever. source and target are expected without a trailing
    // separator. Every file is tried independently of the others. Returns false when any file could
    // not be copied or given its times, or a folder could not be created, and then adds each such
    // source file to failed when given; a source folder that does not exist has nothing to copy (true).
    static bool CopyFiles(wxString source, wxString target, bool recursive, wxArrayString* failed = nullptr);

    // Copies one regular file with its permissions and its access and modification times (in the
    // kernel where the file system allows it). A file at the target is removed first, so that a link
    // there is replaced rather than written through. False, and no target left, when it fails.
    static bool CopyRegularFile(const wxString& from, const wxString& to);
};

#endif
