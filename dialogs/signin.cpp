/*
 * Runs the sign-in dialog. Initialisation builds the labels, the two fields and the Sign In and
 * Cancel buttons. Sign In checks that both fields are filled and then passes the user id and
 * password to the open database's SignIn, wiping the password copy afterwards. Enter in the user
 * id moves on to the password, and Enter in the password signs in. Each failed sign-in counts
 * towards MaxSignInAttempts, and every way out ends through Finish with the dialog's result code.
 */
#include "dialogs/signin.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "controls/dialog.h"
#include "controls/passwordtext.h"
#include "controls/placement.h"
#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"

namespace {
// These ids let each Enter handler be bound to one field only.
const int ID_USERID = 10450;
const int ID_PASSWORD = 10451;
// Caps both fields, in characters.
const int FieldMaxLength = 100;
}  // namespace

wxBEGIN_EVENT_TABLE(SignInDialog, wxDialog)
    EVT_BUTTON(wxID_OK, SignInDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, SignInDialog::OnCancel)
    EVT_INIT_DIALOG(SignInDialog::OnInitDialog)
    EVT_CLOSE(SignInDialog::OnClose)
wxEND_EVENT_TABLE()

SignInDialog::SignInDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    WindowPlacement::ShowAtOwnGeometry(this);
}

void SignInDialog::OnInitDialog(wxInitDialogEvent& event)
{
    wxWindowBase::OnInitDialog(event);
    // Read first, because PlaceButtons positions the buttons from this size.
    GetClientSize(&clientWidth, &clientHeight);
    SetFont(Global::FontDetailLabel);
    // The count starts again each time the dialog is initialised.
    signInAttempts = 0;

    const long labelStyle = wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
    userIdLabel = Dialog::CreateFittingLabel(this, wxT("User Id"), wxPoint(20, 13), wxSize(130, 22), labelStyle,
        wxT("Label_UserId"));
    passwordLabel = Dialog::CreateFittingLabel(this, wxT("Password"), wxPoint(20, 43), wxSize(130, 22), labelStyle,
        wxT("Label_Password"));
    userIdText = new wxTextCtrl(this, ID_USERID, wxEmptyString, wxPoint(160, 10), wxSize(250, 22),
        wxTE_PROCESS_ENTER, wxTextValidator(wxFILTER_NONE), wxT("UserId"));
    passwordText = new PasswordTextCtrl(this, ID_PASSWORD, wxEmptyString, wxPoint(160, 40), wxSize(250, 22),
        wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxTextValidator(wxFILTER_NONE), wxT("Password"));
    userIdText->SetMaxLength(FieldMaxLength);
    passwordText->SetMaxLength(FieldMaxLength);

    signInButton = new wxButton(this, wxID_OK, wxT("Sign In"), wxDefaultPosition, wxSize(120, 38), 0,
        wxDefaultValidator, wxT("SignIn"));
    cancelButton = new wxButton(this, wxID_CANCEL, wxT("Cancel"), wxDefaultPosition, wxSize(120, 38), 0,
        wxDefaultValidator, wxT("Cancel"));
    signInButton->SetBitmap(Global::BitmapAccounts, wxLEFT);
    cancelButton->SetBitmap(Global::BitmapCancel, wxLEFT);
    for (wxButton* button : {signInButton, cancelButton}) {
        button->SetClientSize(120, 38);
        button->SetBitmapMargins(0, 0);
    }

    // The cast gives the initializer list a single element type, wxTextCtrl*.
    for (wxTextCtrl* field : {userIdText, static_cast<wxTextCtrl*>(passwordText)}) {
        field->SetForegroundColour(Global::ColourDetailText);
        field->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    }

    PlaceButtons();
    // The buttons stand 48 pixels above the bottom of the client area the window really got, which the
    // window manager's frame may change after the dialog appeared.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& sizeEvent) {
        // Skipping lets the default size handling still run before the buttons are moved.
        sizeEvent.Skip();
        GetClientSize(&clientWidth, &clientHeight);
        PlaceButtons();
    });
    Dialog::MakeRoomForTexts(this);

    // Bound with the field's id, so only Enter in the user id field moves the focus.
    userIdText->Bind(wxEVT_TEXT_ENTER, &SignInDialog::OnUserIdEnter, this, ID_USERID);
    // Enter in the password field works like the Sign In button, with the same validation and
    // attempt counting.
    passwordText->Bind(wxEVT_TEXT_ENTER, &SignInDialog::OnOK, this, ID_PASSWORD);
    userIdText->SetFocus();
}

void SignInDialog::PlaceButtons()
{
    // Example: with a client area of 440 by 150, both buttons sit at y 102, Sign In at x 90 and
    // Cancel at x 230. That leaves 20 pixels between the two 120-pixel buttons, centred on x 220.
    const int buttonY = clientHeight - 48;
    signInButton->Move(clientWidth / 2 - 130, buttonY);
    cancelButton->Move(clientWidth / 2 + 10, buttonY);
}

void SignInDialog::OnUserIdEnter(wxCommandEvent&)
{
    passwordText->SetFocus();
}

bool SignInDialog::ValidateInput()
{
    // Both fields are trimmed and checked even when the first is blank, so every empty field is
    // marked at once.
    const bool userIdGiven = Dialog::TrimField(userIdText);
    const bool passwordGiven = Dialog::TrimField(passwordText);

    userIdText->SetBackgroundColour(userIdGiven ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    passwordText->SetBackgroundColour(
        passwordGiven ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    userIdText->Refresh();
    passwordText->Refresh();
    return userIdGiven && passwordGiven;
}

void SignInDialog::OnOK(wxCommandEvent&)
{
    // A blank field is only marked in colour: no attempt is counted and nothing is sent to the
    // database.
    if (!ValidateInput())
        return;
    // Without a database there is nothing to check against. The dialog stays open and the attempt
    // is not counted.
    if (Global::DatabaseInstance == nullptr) {
        wxMessageBox(wxT("Cannot sign in. Database is not loaded.\nPlease close the application and try again."),
            wxString::Format(wxT("%s: %s"), Global::AppTitle, wxT("Alert")), wxOK | wxICON_ERROR, this);
        return;
    }

    // The password copy is wiped right after SignIn returns, whether or not the sign-in succeeded.
    wxString password = SecretInput::Read(passwordText);
    const bool signedIn = Global::DatabaseInstance->SignIn(userIdText->GetValue(), password);
    CryptoHelper::ShredString(password);
    if (signedIn) {
        Finish(wxID_OK);
        return;
    }

    // Example: the eighth failure shows "Sign In attempt 8 of 8", and then the dialog ends with
    // wxID_EXIT.
    signInAttempts++;
    wxMessageBox(wxT("Invalid User Id or Password.\n\nTry again, please. Check Caps Lock status."),
        wxString::Format(wxT("%s: Sign In attempt %d of %d"), Global::AppTitle, signInAttempts, MaxSignInAttempts),
        wxOK | wxICON_ERROR, this);
    // The program ends after the last attempt, but only through the result: the caller closes it.
    if (signInAttempts >= MaxSignInAttempts)
        Finish(wxID_EXIT);
}

void SignInDialog::OnCancel(wxCommandEvent&)
{
    Finish(wxID_CANCEL);
}

// Closing the window counts as Cancel.
void SignInDialog::OnClose(wxCloseEvent&)
{
    Finish(wxID_CANCEL);
}

void SignInDialog::Finish(int code)
{
    Dialog::Finish(this, code);
}
