/*
 * Adds a user account, or changes the signed-in user's id, password and computer binding. SetMode
 * chooses which, before initialisation reads it. Initialisation builds the fields, opens or closes
 * the access choice and fills in this computer's id and, in the change mode, the stored user. The
 * radio buttons switch the computer id field between editable and view-only. Save validates the
 * fields and checks that the texts fit the user key. It then takes the synchronisation lock,
 * applies the change to a clone of the open database and hands the clone to CommitDatabaseClone.
 * The dialog ends only when that commit succeeds.
 */
#include "dialogs/useraccount.h"

#include <memory>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/fittingtext.h"
#include "controls/placement.h"
#include "controls/passwordtext.h"
#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "dialogs/credentialfields.h"
#include "dialogs/databasechange.h"
#include "dialogs/shredonexit.h"
#include "dialogs/admin.h"

namespace {
// The bit 0x20 asks for a label of several lines (left-aligned).
const long HintLabelStyle = wxST_NO_AUTORESIZE | 0x20;
}  // namespace

wxBEGIN_EVENT_TABLE(UserAccountDialog, wxDialog)
    EVT_BUTTON(wxID_SAVE, UserAccountDialog::OnSave)
    EVT_BUTTON(wxID_CANCEL, UserAccountDialog::OnCancel)
    EVT_RADIOBUTTON(CredentialFields::AllComputersId, UserAccountDialog::OnRadioButtonChanged)
    EVT_RADIOBUTTON(CredentialFields::ThisComputerId, UserAccountDialog::OnRadioButtonChanged)
    EVT_INIT_DIALOG(UserAccountDialog::OnInitDialog)
    EVT_CLOSE(UserAccountDialog::OnClose)
wxEND_EVENT_TABLE()

UserAccountDialog::UserAccountDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    WindowPlacement::ShowAtOwnGeometry(this);
}

// OnInitDialog reads the mode, so it must be set before the dialog is initialised. Until then it
// stays ModeAddUserOrComputer.
void UserAccountDialog::SetMode(Mode newMode)
{
    mode = newMode;
}

void UserAccountDialog::OnInitDialog(wxInitDialogEvent& event)
{
    wxWindowBase::OnInitDialog(event);
    GetClientSize(&clientWidth, &clientHeight);
    SetFont(Global::FontDetailLabel);

    const long labelStyle = wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
    Dialog::CreateFittingLabels(this, 20, labelStyle, {
        {&userIdLabel, wxT("User Id (name or alias)"), 23, 160, wxT("Label_UserId")},
        {&passwordLabel, wxT("Password"), 48, 160, wxT("Label_Password")},
        {&repeatPasswordLabel, wxT("Repeat password"), 73, 160, wxT("Label_RepeatPassword")},
        {&credentialTypeLabel, wxT("Database access"), 98, 160, wxT("Label_CredentialType")},
        {&computerLabel, wxT("Computer Id"), 143, 160, wxT("Label_Computer")},
    });
    computerHintLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(190, 168), wxSize(300, 40),
        HintLabelStyle, wxT("Label_Computer"));
    Dialog::SetFittingText(computerHintLabel,
        wxT("(change Computer Id only if you are adding permission for another computer)"), true);
    computerHintLabel->SetForegroundColour(wxColour(128, 0, 128));

    CredentialFields::Create(this, wxPoint(190, 20), 300, userIdText, passwordText, repeatPasswordText,
                             allComputersRadio, thisComputerRadio, computerIdText);

    // The first user (user 0) is always allowed on all computers: changing that account leaves the access
    // choice closed.
    const bool accessOpen = mode == ModeAddUserOrComputer ||
                            (Global::DatabaseInstance != nullptr && Global::DatabaseInstance->GetUserSignedIn() > 0);
    // Example: signed in as user 2 in the change mode, the choice is open. As user 0, or with no
    // database, it stays disabled.
    for (wxWindow* control : std::initializer_list<wxWindow*>{allComputersRadio, thisComputerRadio, computerIdText})
        control->Enable(accessOpen);
    // "All Computers" is the starting choice. In the change mode, LoadSignedInUser may switch it
    // to this computer.
    allComputersRadio->SetValue(true);

    for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText, computerIdText})
        field->SetForegroundColour(Global::ColourDetailText);
    for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText})
        field->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    ShowComputerIdAccess();

    Dialog::CreateSaveCancelButtons(this, 240, saveButton, cancelButton);

    // Fills in this computer's id first, so the stored binding loaded next can replace it, and the
    // widening afterwards measures the final text.
    LoadControls();
    if (mode == ModeChangePassword)
        LoadSignedInUser();
    // The computer's identity shows whole where it cannot be scrolled.
    WidenToShowWhole(computerIdText);
    Dialog::MakeRoomForTexts(this);
    userIdText->SetFocus();
}

void UserAccountDialog::LoadSignedInUser()
{
    // A change starts from what is stored: the user id as it is, and the computer the user is bound to.
    Database* database = Global::DatabaseInstance;
    // Without a database or a user list, the fields keep the values LoadControls put in.
    if (database == nullptr)
        return;
    const int signedIn = database->GetUserSignedIn();
    CredentialList* users = database->GetUserAccountList();
    if (users == nullptr)
        return;
    // A signed-in index outside the list loads nothing, but the list is still freed below.
    if (signedIn >= 0 && signedIn < static_cast<int>(users->GetCount())) {
        const Credential* user = users->Item(signedIn)->GetData();
        if (user != nullptr) {
            userIdText->ChangeValue(user->userId);
            // A binding is shown only while the access choice is enabled. For the first user,
            // whose choice is closed, the field keeps this computer's id.
            if (!user->computerId.empty() && thisComputerRadio->IsEnabled()) {
                // SetValue on a radio button sends no radio event, so OnRadioButtonChanged does
                // not run and overwrite the stored computer id.
                thisComputerRadio->SetValue(true);
                ShowComputerIdAccess();
                computerIdText->ChangeValue(user->computerId);
            }
        }
    }
    // Every credential and then the list itself are deleted here once the stored values have been
    // copied into the fields.
    for (Credential* user : *users)
        delete user;
    delete users;
}

void UserAccountDialog::LoadControls()
{
    // Always this machine's id, from Global, replacing whatever the field held.
    computerIdText->SetValue(Global::GetComputerId());
}

void UserAccountDialog::ShowComputerIdAccess()
{
    const bool thisComputer = thisComputerRadio->GetValue();
    // With "All Computers" the id stays visible but cannot be edited, and its background shows the
    // view colour.
    computerIdText->SetEditable(thisComputer);
    computerIdText->SetBackgroundColour(
        thisComputer ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView);
    computerIdText->Refresh();
}

// Both radio buttons are routed here by the event table.
void UserAccountDialog::OnRadioButtonChanged(wxCommandEvent&)
{
    // Whatever was typed gives way to this computer's identity again.
    LoadControls();
    ShowComputerIdAccess();
}

bool UserAccountDialog::ValidateInput()
{
    // All four fields are trimmed before any check. TrimField's result decides whether a field
    // counts as given.
    const bool userIdGiven = Dialog::TrimField(userIdText);
    const bool passwordGiven = Dialog::TrimField(passwordText);
    Dialog::TrimField(repeatPasswordText);
    const bool computerIdGiven = Dialog::TrimField(computerIdText);
    wxString password = SecretInput::Read(passwordText);
    // The password and repeat copies are wiped on every return from this method.
    ShredOnExit shredPassword(password);
    wxString repeat = SecretInput::Read(repeatPasswordText);
    ShredOnExit shredRepeat(repeat);

    // Colours are reset before marking, so a field corrected since the last attempt loses its
    // error colour.
    for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText})
        field->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    const bool thisComputer = thisComputerRadio->GetValue();
    computerIdText->SetBackgroundColour(
        thisComputer ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView);

    bool valid = true;
    auto mark = [&](wxWindow* field) {
        field->SetBackgroundColour(Global::ColourInputBackgroundError);
        valid = false;
    };
    if (!userIdGiven)
        mark(userIdText);
    if (!passwordGiven)
        mark(passwordText);
    // Example: "abc" and "abd" mark both password fields and show the alert. Two blank fields do
    // not differ, so only the blank password is marked.
    const bool differ = repeat != password;
    if (differ) {
        mark(passwordText);
        mark(repeatPasswordText);
    }
    // The computer id is required only with "This Computer". For all computers the field is
    // ignored.
    if (thisComputer && !computerIdGiven)
        mark(computerIdText);
    for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText, computerIdText})
        field->Refresh();
    // The alert comes after the refresh, so the marked fields are already visible behind it.
    if (differ)
        Dialog::Tell(this, CredentialFields::PasswordsDifferText, wxT("Alert"), wxOK | wxICON_EXCLAMATION);
    return valid;
}

wxString UserAccountDialog::RefusalText(int result)
{
    // Full and TooLong get their own explanation. Any other code gets the general text.
    switch (result) {
    case DatabaseChange_Full:
        return wxString::Format(wxT("The database already has %d users and computers, as many as it can hold.\n"
                                    "Please remove one before adding another."),
            Database::MaximumNumberOfCredentials);
    case DatabaseChange_TooLong:
        return wxT("The user id and the computer id are too long to be stored together.\n"
                   "Please choose a shorter user id or computer id.");
    default:
        return wxT("The database refused the change of users. Please sign in again and retry.");
    }
}

void UserAccountDialog::OnSave(wxCommandEvent&)
{
    // A failed validation has already marked the fields, so the method returns quietly.
    if (Global::DatabaseInstance == nullptr || !ValidateInput())
        return;

    const wxString userId = userIdText->GetValue();
    wxString password = SecretInput::Read(passwordText);
    ShredOnExit shredPassword(password);
    // An empty computer id stands for all computers, whatever the field shows.
    const wxString computerId = thisComputerRadio->GetValue() ? computerIdText->GetValue() : wxString();

    // The user key is made from the three texts cut to a fixed length: what lies beyond would protect
    // nothing, so such a user is refused as the first one is.
    if (!AdminDialog::FitsUserKey(userId, password, computerId)) {
        // The computer id field is not marked, although its length counts too.
        for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText}) {
            field->SetBackgroundColour(Global::ColourInputBackgroundError);
            field->Refresh();
        }
        Dialog::Tell(this,
            wxString::Format(wxT("The user id, the password and the computer id are too long together: only "
                                 "their first %d bytes would protect the database.\n"
                                 "Please choose a shorter user id, password or computer id."),
                AdminDialog::UserKeyTextBytes),
            wxT("Alert"), wxOK | wxICON_EXCLAMATION);
        return;
    }

    // On failure the lock is not held and nothing has changed, so the dialog stays open.
    if (!Global::CloudSynchronization_CredetialsStartSavingData())
        return;  // the user has been told why

    // From here the lock is held; CommitDatabaseClone releases it.
    std::unique_ptr<Database> clone(Global::DatabaseInstance->Clone());
    // A failed clone becomes a Refused result, so it is reported like any refusal.
    int result = clone ? DatabaseChange_Done : DatabaseChange_Refused;
    if (clone) {
        // The add mode adds an account. The change mode updates the signed-in user's account with
        // the same three texts.
        result = mode == ModeAddUserOrComputer ? clone->AddUserAccount(userId, password, computerId)
                                               : clone->UpdateUserAccount(userId, password, computerId);
    }
    // Only a negative result carries a refusal text. Any other result passes an empty text, and
    // the dialog ends only when the commit reports success.
    if (CommitDatabaseClone(this, clone, result < 0 ? RefusalText(result) : wxString()))
        Dialog::Finish(this, wxID_OK);
}

void UserAccountDialog::OnCancel(wxCommandEvent&)
{
    Dialog::Finish(this, wxID_CANCEL);
}

// Closing the window counts as Cancel: nothing is saved.
void UserAccountDialog::OnClose(wxCloseEvent&)
{
    Dialog::Finish(this, wxID_CANCEL);
}
