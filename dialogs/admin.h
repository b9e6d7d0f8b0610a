#ifndef BRIMLOCK_DIALOGS_ADMIN_H
#define BRIMLOCK_DIALOGS_ADMIN_H

// Creates a new database file with its first user: shows a fresh random database key (another one on
// request), asks for the user id and the password twice, and on Save creates the database, writes it
// and only then makes it the open database, signed in as user 0.
//
// A database file already at the path is never overwritten unasked: the user confirms, and the old
// file is kept beside the new one under a name the program's database search does not take.

#include <wx/datetime.h>
#include <wx/dialog.h>

class ByteArray;
class Database;
class PasswordTextCtrl;
class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class AdminDialog : public wxDialog {
public:
    // The user key is made from the user id, the password and the computer id interlaced and cut to
    // this many UTF-8 bytes: whatever lies beyond would not protect anything.
    static const int UserKeyTextBytes = 512;

    AdminDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);
    ~AdminDialog() override;

    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnClose(wxCloseEvent& event);
    virtual bool ValidateInput();

    void OnGenerateKeys(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    // The key shown, owned by the dialog.
    ByteArray* GetDatabaseKey() const { return databaseKey; }

    // True when the whole of the three texts enters the user key.
    static bool FitsUserKey(const wxString& userId, const wxString& password, const wxString& computerId);
    // Where an existing database file at path is kept: the same folder and extension, the base name
    // followed by "-" and the time stamp (and "-2", "-3", ... should that name be taken). Its base name
    // is longer than the original's, so the search for the database, which wants the executable's base
    // name exactly, never takes it.
    static wxString GetKeptDatabasePath(const wxString& path, const wxDateTime& when);

protected:
    // Writes the new database to its path, renewing both time stamps; a seam for failing writes.
    virtual bool WriteNewDatabase(Database* database);

    wxStaticText* infoLabel = nullptr;
    wxStaticText* databaseKeyLabel = nullptr;
    wxStaticText* generateKeysLabel = nullptr;
    wxStaticText* userIdLabel = nullptr;
    wxStaticText* passwordLabel = nullptr;
    wxStaticText* repeatPasswordLabel = nullptr;
    wxStaticText* credentialTypeLabel = nullptr;
    wxStaticText* computerLabel = nullptr;
    wxTextCtrl* databaseKeyText = nullptr;
    wxTextCtrl* userIdText = nullptr;
    PasswordTextCtrl* passwordText = nullptr;
    PasswordTextCtrl* repeatPasswordText = nullptr;
    wxRadioButton* allComputersRadio = nullptr;
    wxRadioButton* thisComputerRadio = nullptr;
    wxTextCtrl* computerIdText = nullptr;
    wxButton* generateKeysButton = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    ByteArray* databaseKey = nullptr;

private:
    void ShowMessage(const wxString& text, const wxChar* captionWord, long style);
    void PlaceButtons();
    static void ShowFromStart(wxTextCtrl* field, const wxString& text);
    void Finish(int code);

    wxDECLARE_EVENT_TABLE();
};

#endif
