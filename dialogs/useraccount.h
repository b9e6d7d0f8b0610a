#ifndef BRIMLOCK_DIALOGS_USERACCOUNT_H
#define BRIMLOCK_DIALOGS_USERACCOUNT_H

// Changes the signed-in user's id and password (and, for any user but the first, the computer binding),
// or adds a user, or the same user for another computer. Save works on a clone of the open database under
// the synchronisation lock: the change, then the write, and only a written clone becomes the open
// database. A change the database refuses (no room for another user, an id too long for its slot) is
// never written: the clone is dropped, the user is told why and the dialog stays open.

#include <wx/dialog.h>

class PasswordTextCtrl;
class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class UserAccountDialog : public wxDialog {
public:
    enum Mode : int {
        ModeChangePassword = 0,
        ModeAddUserOrComputer = 1,
    };

    UserAccountDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);

    virtual void SetMode(Mode mode);
    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnClose(wxCloseEvent& event);
    virtual void LoadControls();
    // In the change mode: the signed-in user's id and, when bound to one computer, that computer.
    void LoadSignedInUser();
    virtual bool ValidateInput();

    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnRadioButtonChanged(wxCommandEvent& event);

    Mode GetMode() const { return mode; }

    // What the user is told when the database refuses the change with this result (a DatabaseChange_*).
    static wxString RefusalText(int result);

protected:
    wxStaticText* userIdLabel = nullptr;
    wxStaticText* passwordLabel = nullptr;
    wxStaticText* repeatPasswordLabel = nullptr;
    wxStaticText* credentialTypeLabel = nullptr;
    wxStaticText* computerLabel = nullptr;
    wxStaticText* computerHintLabel = nullptr;
    wxTextCtrl* userIdText = nullptr;
    PasswordTextCtrl* passwordText = nullptr;
    PasswordTextCtrl* repeatPasswordText = nullptr;
    wxRadioButton* allComputersRadio = nullptr;
    wxRadioButton* thisComputerRadio = nullptr;
    wxTextCtrl* computerIdText = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    Mode mode = ModeAddUserOrComputer;

private:
    // The computer id field's look for the access chosen: editable for "This Computer" only.
    void ShowComputerIdAccess();

    wxDECLARE_EVENT_TABLE();
};

#endif
