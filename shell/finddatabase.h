#ifndef BRIMLOCK_SHELL_FINDDATABASE_H
#define BRIMLOCK_SHELL_FINDDATABASE_H

#include <wx/string.h>

// Where the database lies beside the executable: the file name and the full path.
struct DatabaseLocation {
    wxString fileName;
    wxString path;
};

// Looks in folder for the database of the program whose executable is appFileName[.appFileExtension].
// First appFileName + ".edb"; otherwise the first file (by name) with the same base name, compared
// case-sensitively, whose extension is not one of a program, an archive or a temporary file.
// The search never takes the executable itself, a program or script (checked by the file's first
// bytes, since on Linux programs have no extension) nor a hidden file such as a save in progress.
// Returns true with found set when a file qualifies; otherwise false, with found set to the
// default name, which is where a new database is created.
bool FindDatabaseFile(const wxString& folder, const wxString& appFileName, const wxString& appFileExtension,
                      DatabaseLocation& found);

#endif
