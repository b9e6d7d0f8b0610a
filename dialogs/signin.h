#ifndef BRIMLOCK_DIALOGS_SIGNIN_H
#define BRIMLOCK_DIALOGS_SIGNIN_H

// Signs a user in on the open database with a user id and a password. At most MaxSignInAttempts wrong
// attempts per dialog: after the last one the dialog ends with wxID_EXIT, and ending the program is left
// to the caller. Blank entries are not attempts.

#include <wx/dialog.h>

class PasswordTextCtrl;
class wxButton;
class wxStaticText;
class wxTextCtrl;

class SignInDialog : public wxDialog {
public:
    static const int MaxSignInAttempts = 8;

    SignInDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);

    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnClose(wxCloseEvent& event);
    virtual bool ValidateInput();

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnUserIdEnter(wxCommandEvent& event);

    int GetSignInAttempts() const { return signInAttempts; }

protected:
    wxStaticText* userIdLabel = nullptr;
    wxStaticText* passwordLabel = nullptr;
    wxTextCtrl* userIdText = nullptr;
    PasswordTextCtrl* passwordText = nullptr;
    wxButton* signInButton = nullptr;
    wxButton* cancelButton = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    int signInAttempts = 0;

private:
    void Finish(int code);
    void PlaceButtons();

    wxDECLARE_EVENT_TABLE();
};

#endif
