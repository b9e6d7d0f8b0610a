#include "dialogs/credentials.h"

#include <algorithm>
#include <memory>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/dialog.h"
#include "controls/placement.h"
#include "core/records/credential.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"

namespace {
const int ID_USERID = 10450;
const int ID_COMPUTER_ID = 10603;
const int FieldMaxLength = 100;
const int ComputerIdMaxLength = 200;
const int ListTop = 35;
const int ButtonsTop = 220;

// The rows' panel takes the client area's height less 80, and ends 10 pixels above Save and Cancel
// (at 220, or 30 above the client area's bottom where that is higher): in the whole 280 pixels of the
// dialog, where no window manager's frame takes a part, less 80 reached 15 pixels over the buttons.
int ListHeight(int clientHeight)
{
    const int buttons = std::min(ButtonsTop, clientHeight - 30);
    return std::max(0, std::min(clientHeight - 80, buttons - 10 - ListTop));
}

// Owns a credential list and the credentials in it, and shreds them on every way out.
struct CredentialListOwner {
    explicit CredentialListOwner(CredentialList* list) : list(list) {}
    ~CredentialListOwner()
    {
        if (list == nullptr)
            return;
        for (Credential* credential : *list)
            delete credential;
        delete list;
    }
    CredentialList* list;
};
}  // namespace

const wxString CredentialsDialog::UnreadableUserText = wxT("(this user cannot be read)");

wxBEGIN_EVENT_TABLE(CredentialsDialog, wxDialog)
    EVT_BUTTON(wxID_SAVE, CredentialsDialog::OnSave)
    EVT_BUTTON(wxID_CANCEL, CredentialsDialog::OnCancel)
    EVT_INIT_DIALOG(CredentialsDialog::OnInitDialog)
    EVT_CLOSE(CredentialsDialog::OnClose)
wxEND_EVENT_TABLE()

CredentialsDialog::CredentialsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    WindowPlacement::ShowAtOwnGeometry(this);
}

CredentialsDialog::~CredentialsDialog()
{
    ReleaseResources();
}

void CredentialsDialog::OnInitDialog(wxInitDialogEvent& event)
{
    wxWindowBase::OnInitDialog(event);
    GetClientSize(&clientWidth, &clientHeight);
    SetFont(Global::FontDetailLabel);

    userIdLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(10, 10), wxSize(160, 22), 0,
        wxT("Label_UserId"));
    Dialog::SetFittingText(userIdLabel, wxT("User Id (name or alias)"), false);
    computerLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(180, 10), wxSize(330, 22), 0,
        wxT("Label_Computer"));
    Dialog::SetFittingText(computerLabel, wxT("Computer Id"), false);

    LoadControls();

    Dialog::CreateSaveCancelButtons(this, ButtonsTop, saveButton, cancelButton);
    saveButton->Disable();
    cancelButton->SetFocus();
    // The list takes the room the window manager's frame leaves above the buttons.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (scrolledPanel == nullptr)
            return;
        GetClientSize(&clientWidth, &clientHeight);
        scrolledPanel->SetSize(clientWidth, ListHeight(clientHeight));
        UpdateScrolling();
    });
    Dialog::MakeRoomForTexts(this);
}

void CredentialsDialog::LoadControls()
{
    if (Global::DatabaseInstance == nullptr)
        return;
    workingCopy = Global::DatabaseInstance->Clone();
    const int W = clientWidth;
    scrolledPanel = new wxScrolled<wxPanel>(this, wxID_ANY, wxPoint(0, ListTop), wxSize(W, ListHeight(clientHeight)),
        wxVSCROLL, wxT("ScrolledPanel"));

    CredentialListOwner users(workingCopy->GetUserAccountList());
    if (users.list == nullptr)
        return;
    const int signedIn = workingCopy->GetUserSignedIn();
    // The rows are many native windows: the panel is drawn once, when all of them stand.
    scrolledPanel->Freeze();
    int i = 0;
    for (Credential* credential : *users.list) {
        const int y = RowHeight * i;
        // A slot that does not decrypt comes back with every field empty; a stored user always has an id.
        const bool readable = credential != nullptr && !credential->userId.empty();
        CredentialRow row;
        row.userIdText = new wxTextCtrl(scrolledPanel, ID_USERID, wxEmptyString, wxPoint(10, y + 1), wxSize(160, 22),
            wxTE_READONLY, wxDefaultValidator, wxT("UserId"));
        row.computerIdText = new wxTextCtrl(scrolledPanel, ID_COMPUTER_ID, wxEmptyString, wxPoint(180, y + 1),
            wxSize(330, 22), wxTE_READONLY, wxDefaultValidator, wxT("ComputerId"));
        row.removeButton = new wxButton(scrolledPanel, RemoveButtonBaseId + i, wxT("Remove"), wxPoint(W - 150, y),
            wxSize(120, 24), 0, wxDefaultValidator, wxString::Format(wxT("Remove_%d"), i));
        row.userIdText->SetMaxLength(FieldMaxLength);
        row.computerIdText->SetMaxLength(ComputerIdMaxLength);
        // The decrypted texts go in without the toolkit's unwiped copies (and without one of ours: each
        // choice below is between texts that exist, never a new one).
        static const wxString allComputers(wxT("All Computers"));
        const wxString none;
        SecretInput::Show(row.userIdText, readable ? credential->userId : UnreadableUserText);
        SecretInput::Show(row.computerIdText,
            !readable ? none : credential->computerId.empty() ? allComputers : credential->computerId);
        for (wxTextCtrl* field : {row.userIdText, row.computerIdText})
            field->SetBackgroundColour(Global::ColourInputBackgroundView);
        row.removeButton->SetClientSize(120, 24);
        // The first user created the database; the signed-in user's own slot cannot be removed either,
        // and the database would refuse it.
        row.removeButton->Enable(i != 0 && i != signedIn);
        row.removeButton->Bind(wxEVT_BUTTON, &CredentialsDialog::OnRemove, this, RemoveButtonBaseId + i);
        rows.push_back(row);
        i++;
    }
    scrolledPanel->Thaw();
    UpdateScrolling();
}

void CredentialsDialog::UpdateScrolling()
{
    if (scrolledPanel == nullptr)
        return;
    const int count = static_cast<int>(rows.size());
    const int lastY = RowHeight * (count - 1);
    if (lastY + 24 < scrolledPanel->GetClientSize().GetHeight()) {
        scrolledPanel->SetScrollbars(0, 0, 0, 0);
        return;
    }
    scrolledPanel->SetScrollbars(RowHeight, RowHeight, 0, count, 0, scrolledPanel->GetViewStart().y);
    scrolledPanel->EnableScrolling(false, true);
}

void CredentialsDialog::OnRemove(wxCommandEvent& event)
{
    if (workingCopy == nullptr)
        return;
    const int r = event.GetId() - RemoveButtonBaseId;
    const int count = static_cast<int>(rows.size());
    if (r <= 0 || r >= count)
        return;
    const int result = workingCopy->RemoveUserAccount(r);
    if (result < 0) {
        // The row stays: the user is still in the database.
        Dialog::Tell(this, wxT("This user cannot be removed."), wxT("Alert"), wxOK | wxICON_EXCLAMATION);
        return;
    }

    const CredentialRow removed = rows[static_cast<size_t>(r)];
    rows.erase(rows.begin() + r);
    // The clicked button is still handling its event: it is hidden, not destroyed.
    for (wxWindow* control : std::initializer_list<wxWindow*>{removed.userIdText, removed.computerIdText,
             removed.removeButton})
        control->Hide();
    removed.removeButton->Unbind(wxEVT_BUTTON, &CredentialsDialog::OnRemove, this, RemoveButtonBaseId + r);
    // Its id now names the row that moves up.
    removed.removeButton->SetId(wxID_ANY);

    for (int i = r; i < count - 1; i++) {
        CredentialRow& row = rows[static_cast<size_t>(i)];
        for (wxWindow* control : std::initializer_list<wxWindow*>{row.userIdText, row.computerIdText, row.removeButton})
            control->Move(control->GetPosition() - wxPoint(0, RowHeight));
        row.removeButton->Unbind(wxEVT_BUTTON, &CredentialsDialog::OnRemove, this, RemoveButtonBaseId + i + 1);
        row.removeButton->SetId(RemoveButtonBaseId + i);
        row.removeButton->Bind(wxEVT_BUTTON, &CredentialsDialog::OnRemove, this, RemoveButtonBaseId + i);
    }
    UpdateScrolling();
    if (saveButton != nullptr && !saveButton->IsEnabled())
        saveButton->Enable();
}

void CredentialsDialog::OnSave(wxCommandEvent&)
{
    if (workingCopy == nullptr)
        return;
    if (!Global::CloudSynchronization_CredetialsStartSavingData())
        return;  // the user has been told why; the removals stay in the working copy
    if (!workingCopy->Save(true, false)) {
        Global::CloudSynchronization_Unlock();
        Dialog::Tell(this, Dialog::SaveFailedText(workingCopy->GetLastSaveResult()), wxT("Alert"), wxOK | wxICON_ERROR);
        return;
    }
    Global::ReplaceDatabaseInstance(workingCopy);
    workingCopy = nullptr;
    Global::CloudSynchronization_Unlock();
    Dialog::Finish(this, wxID_OK);
}

void CredentialsDialog::OnCancel(wxCommandEvent&)
{
    ReleaseResources();
    Dialog::Finish(this, wxID_CANCEL);
}

void CredentialsDialog::OnClose(wxCloseEvent&)
{
    ReleaseResources();
    Dialog::Finish(this, wxID_CANCEL);
}

void CredentialsDialog::ReleaseResources()
{
    delete workingCopy;
    workingCopy = nullptr;
    rows.clear();
}
