/*
 * A dialog that creates a new encrypted database. It shows a randomly generated database key,
 * collects a user id and a password typed twice, and on Save writes the database at
 * Global::DatabasePath. OnInitDialog builds the controls and generates the first key; each
 * Generate Key press replaces databaseKey, which the dialog owns and deletes. OnSave validates the
 * fields and checks that the user id and password fit UserKeyTextBytes in UTF-8. It asks before
 * replacing an existing file, keeps that file under a timestamped name, and makes the newly
 * written database the application's open one.
 */
#include "dialogs/admin.h"

#include <algorithm>
#include <memory>

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/fittingtext.h"
#include "controls/passwordtext.h"
#include "controls/placement.h"
#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "dialogs/credentialfields.h"
#include "dialogs/shredonexit.h"

namespace {
const int ID_GENERATE_KEYS = 10403;
const int ID_DATABASE_KEY = 10402;

// Shown in infoLabel; the leading spaces indent each paragraph.
const wxChar* const InitializationInfoText =
    wxT("     Database Initialization - creates encrypted database file with extension '*.edb'.\n\n"
        "     Database Key - used for internal processing. You don't have to remember it. The key is generated "
        "randomly and assures that no two users have database encrypted the same way even if they use the same "
        "name and password. It is not used to identify you personally.\n\n"
        "     Password - enter strong password (recommended at least 8 characters). Strong password should have "
        "some letters capitalized and use punctuation marks `~!@#$%^&*()-=_+[]{}|;':,./<>?\n"
        "If you forget password nobody can recover your data from encrypted database. Remember it!");

// Bytes of the text in UTF-8; text that has no UTF-8 form (which the fields cannot produce) counts as
// too long, since the key would not be made from it.
size_t Utf8Length(const wxString& text)
{
    // Empty text needs no conversion and counts as 0 bytes.
    if (text.empty())
        return 0;
    // Through the core's conversion, which wipes what it made: the text may be a password.
    const std::unique_ptr<ByteArray> utf8(ByteArray::ConvertStringToByteArray(text));
    const size_t n = static_cast<size_t>(utf8->length);
    // A conversion that yields nothing for non-empty text counts as one byte over the limit, so
    // FitsUserKey is sure to fail for it.
    return n > 0 ? n : size_t(AdminDialog::UserKeyTextBytes) + 1;
}
}  // namespace

wxBEGIN_EVENT_TABLE(AdminDialog, wxDialog)
    EVT_BUTTON(ID_GENERATE_KEYS, AdminDialog::OnGenerateKeys)
    EVT_BUTTON(wxID_SAVE, AdminDialog::OnSave)
    EVT_BUTTON(wxID_CANCEL, AdminDialog::OnCancel)
    EVT_INIT_DIALOG(AdminDialog::OnInitDialog)
    EVT_CLOSE(AdminDialog::OnClose)
wxEND_EVENT_TABLE()

AdminDialog::AdminDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    WindowPlacement::ShowAtOwnGeometry(this);
}

AdminDialog::~AdminDialog()
{
    // The dialog owns the key that was last generated; it is null when none was made.
    delete databaseKey;
}

void AdminDialog::OnInitDialog(wxInitDialogEvent& event)
{
    // The base handler runs first, then the controls are built.
    wxWindowBase::OnInitDialog(event);
    // clientWidth and clientHeight are cached here because PlaceButtons works from them.
    GetClientSize(&clientWidth, &clientHeight);
    SetFont(Global::FontDetailLabel);
    const int W = clientWidth;

    // The bit 0x20 asks for a label of several lines; the toolkit here does not break lines by itself.
    infoLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(10, 10), wxSize(W - 20, 170),
        wxST_NO_AUTORESIZE | 0x20, wxT("Label_InitializationInfo"));
    Dialog::SetFittingText(infoLabel, InitializationInfoText, true);
    infoLabel->SetForegroundColour(wxColour(128, 0, 128));

    const long labelStyle = wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
    // Each entry names the member that receives the label, its text, two layout numbers and the
    // window name.
    Dialog::CreateFittingLabels(this, 10, labelStyle, {
        {&databaseKeyLabel, wxT("Database Key"), 210, 160, wxT("Label_DatabaseKey")},
        {&generateKeysLabel, wxT("Randomly generate different database key by pressing"), 235, 340,
            wxT("Label_GenerateKeys")},
        {&userIdLabel, wxT("User Id (name or alias)"), 270, 160, wxT("Label_UserId")},
        {&passwordLabel, wxT("Password"), 295, 160, wxT("Label_Password")},
        {&repeatPasswordLabel, wxT("Repeat password"), 320, 160, wxT("Label_RepeatPassword")},
        {&credentialTypeLabel, wxT("Database access"), 345, 160, wxT("Label_CredentialType")},
        {&computerLabel, wxT("Computer Id"), 390, 160, wxT("Label_Computer")},
    });

    const wxSize fieldSize(320, 22);
    databaseKeyText = new wxTextCtrl(this, ID_DATABASE_KEY, wxEmptyString, wxPoint(180, 207), fieldSize,
        wxTE_READONLY, wxDefaultValidator, wxT("DatabaseKey"));
    // The controls named in this call are used from the next line on.
    CredentialFields::Create(this, wxPoint(180, 267), fieldSize.GetWidth(), userIdText, passwordText,
                             repeatPasswordText, allComputersRadio, thisComputerRadio, computerIdText);
    // A new database is offered for all computers only: the choice for this computer is disabled,
    // and the computer id is shown but cannot be edited.
    allComputersRadio->Enable();
    allComputersRadio->SetValue(true);
    thisComputerRadio->Disable();
    computerIdText->Enable();
    computerIdText->SetEditable(false);

    for (wxWindow* control : std::initializer_list<wxWindow*>{databaseKeyText, userIdText, passwordText,
             repeatPasswordText, computerIdText, allComputersRadio, thisComputerRadio})
        control->SetForegroundColour(Global::ColourDetailText);
    // Only the three fields the user types in get the editing background.
    for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText})
        field->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    computerIdText->SetBackgroundColour(Global::ColourInputBackgroundView);

    generateKeysButton = new wxButton(this, ID_GENERATE_KEYS, wxT("Generate Key"), wxPoint(360, 231),
        wxSize(140, 24), 0, wxDefaultValidator, wxT("GenerateKeys"));
    generateKeysButton->SetClientSize(140, 24);
    saveButton = new wxButton(this, wxID_SAVE, wxT("Save"), wxDefaultPosition, wxSize(120, 24), 0,
        wxDefaultValidator, wxT("Save"));
    cancelButton = new wxButton(this, wxID_CANCEL, wxT("Cancel"), wxDefaultPosition, wxSize(120, 24), 0,
        wxDefaultValidator, wxT("Cancel"));
    saveButton->SetBitmap(Global::BitmapSave, wxLEFT);
    cancelButton->SetBitmap(Global::BitmapCancel, wxLEFT);
    for (wxButton* button : {saveButton, cancelButton}) {
        button->SetClientSize(120, 24);
        button->SetBitmapMargins(0, 0);
    }

    // The buttons are placed once now and again after every resize; Skip lets the toolkit's own
    // size handling run as well.
    PlaceButtons();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& sizeEvent) {
        sizeEvent.Skip();
        GetClientSize(&clientWidth, &clientHeight);
        PlaceButtons();
    });

    ShowFromStart(computerIdText, Global::GetComputerId());
    WidenToShowWhole(computerIdText);

    // The first key is made by calling the button's handler directly; the handler never reads its
    // event.
    wxCommandEvent none;
    OnGenerateKeys(none);
    // Every text in the dialog's font, with the room it needs.
    Dialog::MakeRoomForTexts(this);
}

void AdminDialog::OnGenerateKeys(wxCommandEvent&)
{
    delete databaseKey;
    // Nulled first so that no pointer to the freed key remains while the new one is made.
    databaseKey = nullptr;
    // The 512-byte seed is freed when the method returns; only the derived key is kept.
    std::unique_ptr<ByteArray> seed(Global::GenerateRandomByteArray(512));
    databaseKey = Database::GenerateRandomEncryptionKey(seed.get());

    const wxString hex = ByteArray::ConvertByteArrayToHexString(databaseKey);
    ShowFromStart(databaseKeyText, hex);
    // The tooltip shows the whole key, which the read-only field may cut off.
    databaseKeyText->SetToolTip(Global::ConverStringToMultilineText(hex, 100));
}

void AdminDialog::PlaceButtons()
{
    // At 420 in the client area the dialog was drawn for, or below the lowest control where larger
    // texts moved the controls down; whole in one the window manager made shorter.
    int lowest = 0;
    // The two buttons themselves and top-level windows are left out, so the buttons never push
    // themselves down.
    for (wxWindow* child : GetChildren())
        if (child != saveButton && child != cancelButton && child->IsShown() && !child->IsTopLevel())
            lowest = std::max(lowest, child->GetRect().GetBottom() + 1);
    // With the lowest control ending at 395 and a client height of 400, max(420, 403) gives 420,
    // then min(420, 370) gives 370; 0 is the floor.
    const int y = std::max(0, std::min(std::max(420, lowest + 8), clientHeight - 24 - 6));
    // Two 120-pixel buttons, 20 pixels apart, centred on the middle of the client area.
    saveButton->Move(clientWidth / 2 - 130, y);
    cancelButton->Move(clientWidth / 2 + 10, y);
}

void AdminDialog::ShowFromStart(wxTextCtrl* field, const wxString& text)
{
    // A read-only field shows the beginning of a long value, not where the toolkit left the cursor.
    field->ChangeValue(text);
    // Both the insertion point and the scrolled view go back to the start of the text.
    field->SetInsertionPoint(0);
    field->ShowPosition(0);
}

bool AdminDialog::ValidateInput()
{
    // The repeat field is trimmed as well so that the comparison below sees both passwords
    // trimmed; whether it was filled in is covered by that comparison.
    const bool userIdGiven = Dialog::TrimField(userIdText);
    const bool passwordGiven = Dialog::TrimField(passwordText);
    Dialog::TrimField(repeatPasswordText);
    wxString password = SecretInput::Read(passwordText);
    // Each copy of a password is wiped when it goes out of scope.
    ShredOnExit shredPassword(password);
    wxString repeat = SecretInput::Read(repeatPasswordText);
    ShredOnExit shredRepeat(repeat);

    // All three fields are reset first, so marks from an earlier attempt disappear.
    for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText})
        field->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    bool valid = true;
    if (!userIdGiven) {
        userIdText->SetBackgroundColour(Global::ColourInputBackgroundError);
        valid = false;
    }
    if (!passwordGiven) {
        passwordText->SetBackgroundColour(Global::ColourInputBackgroundError);
        valid = false;
    }
    const bool differ = repeat != password;
    if (differ) {
        passwordText->SetBackgroundColour(Global::ColourInputBackgroundError);
        repeatPasswordText->SetBackgroundColour(Global::ColourInputBackgroundError);
        valid = false;
    }
    for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText})
        field->Refresh();
    // Only a mismatch gets a message; missing fields are shown by colour alone.
    if (differ)
        ShowMessage(CredentialFields::PasswordsDifferText, wxT("Alert"), wxOK | wxICON_EXCLAMATION);
    return valid;
}

bool AdminDialog::FitsUserKey(const wxString& userId, const wxString& password, const wxString& computerId)
{
    // Interlacing only reorders the characters, so the key text is as long as the three together.
    return Utf8Length(userId) + Utf8Length(password) + Utf8Length(computerId) <= size_t(UserKeyTextBytes);
}

wxString AdminDialog::GetKeptDatabasePath(const wxString& path, const wxDateTime& when)
{
    const wxFileName original(path);
    const wxString stamp = when.Format(wxT("%Y%m%d-%H%M%S"));
    // "data.edb" becomes "data-<stamp>.edb"; when that exists, "data-<stamp>-2.edb" is tried, then
    // "-3" and so on until a name is free.
    for (int n = 1;; n++) {
        wxFileName kept(original);
        kept.SetName(original.GetName() + wxT("-") + stamp + (n > 1 ? wxString::Format(wxT("-%d"), n) : wxString()));
        if (!kept.Exists())
            return kept.GetFullPath();
    }
}

bool AdminDialog::WriteNewDatabase(Database* database)
{
    return database->Save(true, true);
}

void AdminDialog::OnSave(wxCommandEvent&)
{
    if (!ValidateInput())
        return;
    const wxString userId = userIdText->GetValue();
    // Read again, because the copy made in ValidateInput was wiped when that method returned.
    wxString password = SecretInput::Read(passwordText);
    ShredOnExit shredPassword(password);

    // The computer id is empty because the new database is for all computers.
    if (!FitsUserKey(userId, password, wxEmptyString)) {
        for (wxWindow* field : std::initializer_list<wxWindow*>{userIdText, passwordText, repeatPasswordText}) {
            field->SetBackgroundColour(Global::ColourInputBackgroundError);
            field->Refresh();
        }
        // The message reports both the byte limit and the bytes actually taken.
        ShowMessage(wxString::Format(wxT("The user id and the password are too long together: only their first "
                                         "%d bytes would protect the database, and they take %d.\n"
                                         "Please choose a shorter user id or password."),
                        UserKeyTextBytes, int(Utf8Length(userId) + Utf8Length(password))),
            wxT("Alert"), wxOK | wxICON_EXCLAMATION);
        return;
    }

    const wxString path = Global::DatabasePath;
    wxString keptPath;
    if (wxFileName::FileExists(path)) {
        keptPath = GetKeptDatabasePath(path, wxDateTime::Now());
        const wxString question = wxString::Format(
            wxT("A database already exists at\n'%s'.\n\nIt will be kept as\n'%s'\nand the new database will take "
                "its place.\n\nCreate a NEW database?"),
            path, keptPath);
        // No is the default, so pressing Enter keeps the existing database.
        if (wxMessageBox(question, wxString::Format(wxT("%s: %s"), Global::AppTitle, wxT("Create Database")),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES)
            return;
    }

    // The database is built before anything on disk changes, so a failure here leaves an existing
    // file where it was.
    std::unique_ptr<Database> database(Database::CreateDatabase(path, databaseKey, userId, password));
    const wxString writeFailed = wxT("Cannot save the database. Please verify you have\n'write' permission for the "
                                     "folder \n'") + Global::AppDataPath + wxT("'.");
    if (!database) {
        ShowMessage(wxT("Database initialization failed.\nPlease close the application and try again."),
            wxT("Alert"), wxOK | wxICON_ERROR);
        return;
    }
    // The existing file is moved aside without overwriting anything; if that fails, nothing is
    // written.
    if (!keptPath.empty() && !wxRenameFile(path, keptPath, false)) {
        ShowMessage(writeFailed, wxT("Alert"), wxOK | wxICON_ERROR);
        return;
    }
    if (!WriteNewDatabase(database.get())) {
        // Whatever the failed write left at the path gives way to the database that was there.
        if (!keptPath.empty())
            wxRenameFile(keptPath, path, true);
        ShowMessage(writeFailed, wxT("Alert"), wxOK | wxICON_ERROR);
        return;
    }

    // Only a database that is on disk becomes the open one; the application owns it from here.
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = database.release();
    ShowMessage(wxT("Database initialization successful."), wxT("Info"), wxOK | wxICON_INFORMATION);
    Finish(wxID_OK);
}

void AdminDialog::OnCancel(wxCommandEvent&)
{
    // Cancel and closing the window both end the dialog with wxID_CANCEL; closing is never vetoed.
    Finish(wxID_CANCEL);
}

void AdminDialog::OnClose(wxCloseEvent&)
{
    Finish(wxID_CANCEL);
}

void AdminDialog::ShowMessage(const wxString& text, const wxChar* captionWord, long style)
{
    // The caption reads "<application title>: <word>", and the dialog is the message box's parent.
    wxMessageBox(text, wxString::Format(wxT("%s: %s"), Global::AppTitle, captionWord), style, this);
}

void AdminDialog::Finish(int code)
{
    Dialog::Finish(this, code);
}
