#ifndef BRIMLOCK_DIALOGS_BACKUP_H
#define BRIMLOCK_DIALOGS_BACKUP_H

// Copies the program's data into a folder the user chooses: the database file and the icon and photo
// folders (a backup), or all of these and the program itself (a portable copy that runs from the target
// with its database beside it). The user picks an existing folder through the folder chooser and may have
// a new sub-folder created in it, named after the executable by default.
//
// The database is copied as it is on disk, through the atomic writer: an interrupted copy never leaves a
// cut file where a good backup was, and the copy is readable by its owner only. A backup already in the
// target is replaced only when the user says so. Targets that would copy the live files onto themselves
// (the data folder, or a folder inside one being copied) are refused, and whatever could not be copied is
// reported instead of a completion message.

#include <wx/arrstr.h>

#include "controls/dialog.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;
class StaticText;

enum BackupMode : int {
    BackupModeBackup = 0,
    BackupModePortableApp = 1,
};

class BackupDialog : public Dialog {
public:
    BackupDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnClose(wxCloseEvent& event) override;
    void OnSave(wxCommandEvent& event) override;
    void UpdateTableViewCell(int row, int column, int layout, void* data) override;
    void UpdateTableView() override;

    virtual void SetBackupMode(BackupMode mode);
    virtual void OnMouseButtonEvent(wxMouseEvent& event);
    virtual void OnFileDialog(wxCommandEvent& event);
    virtual void OnCreateFolderChanged(wxCommandEvent& event);
    virtual void OnNewFolderChanged(wxCommandEvent& event);

    // Copy the database file and the icon and photo folders into path (and, for the second, the program
    // first). Every step runs; true when everything was copied, else each thing not copied is described
    // in failed.
    static bool BackupData(wxString path, wxArrayString* failed = nullptr);
    static bool BackupAppAndData(wxString path, wxArrayString* failed = nullptr);

    // Where the program is copied in path: its file name, with "." and the extension only when it has one.
    static wxString ProgramTargetPath(const wxString& path);
    // True when copying into target would write onto the files being copied: target is the data folder
    // or the database's folder, or lies inside the icon or photo folder or, for a portable copy, a program
    // that is a folder. Paths are compared with their links resolved; target need not exist yet.
    static bool OverlapsCopiedFiles(const wxString& target, BackupMode mode);
    // True when name cannot be the name of one new folder: a separator in it, "." or "..", or nothing
    // but blanks. (An empty name means no new folder.)
    static bool IsUnusableFolderName(const wxString& name);
    // The folder the chooser starts in: the documents folder, else the home folder.
    static wxString DefaultLocation();

    BackupMode GetBackupMode() const { return backupMode; }

protected:
    BackupMode backupMode = BackupModeBackup;
    StaticText* fileDialogLabel = nullptr;
    wxTextCtrl* targetPathText = nullptr;
    wxCheckBox* createFolderCheckBox = nullptr;
    wxTextCtrl* newFolderText = nullptr;
    wxStaticText* backupPathLabel = nullptr;
    wxTextCtrl* backupPathText = nullptr;

private:
    // Shows an alert of this dialog (exclamation or error icon) without a parent, as the copy's messages are.
    void Alert(const wxString& text, long icon);

    wxDECLARE_EVENT_TABLE();
};

#endif
