#ifndef BRIMLOCK_CONTROLS_FILECHOOSER_H
#define BRIMLOCK_CONTROLS_FILECHOOSER_H

// The folder and file choosers of the backup and the import and export dialogs, behind one small
// interface: the desktop's own dialogs (wxDirDialog, wxFileDialog) in the program, a double that answers
// with a prepared path in the tests and in the scripted program build.

#include <wx/string.h>

class wxWindow;

class FileChooser {
public:
    // What a dialog asks for; a chooser that shows something uses every field it understands.
    struct Request {
        wxWindow* parent = nullptr;
        wxString message;
        wxString defaultPath;  // the folder to start in
        wxString defaultFile;  // file choosers only: the name proposed
        wxString wildcard;     // file choosers only, in the toolkit's "text|pattern|..." form
        long style = 0;        // wxDD_* for folders, wxFD_* for files
        wxString name;         // the dialog's window name
    };

    virtual ~FileChooser();

    // True and the chosen folder in path, or false when the user cancelled.
    virtual bool ChooseFolder(const Request& request, wxString& path) = 0;
    // True and the chosen file in path, or false when the user cancelled.
    virtual bool ChooseFile(const Request& request, wxString& path) = 0;

    // The installed chooser (the desktop's dialogs until something else is installed; never null).
    static FileChooser& Get();
    // Installs chooser (null restores the desktop's dialogs) and returns the previous one; the caller
    // keeps owning both.
    static FileChooser* Install(FileChooser* chooser);
};

// The desktop's dialogs, centred on their parent.
class DesktopFileChooser : public FileChooser {
public:
    bool ChooseFolder(const Request& request, wxString& path) override;
    bool ChooseFile(const Request& request, wxString& path) override;
};

#endif
