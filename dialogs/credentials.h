#ifndef BRIMLOCK_DIALOGS_CREDENTIALS_H
#define BRIMLOCK_DIALOGS_CREDENTIALS_H

// Lists the users of the open database, one row per user slot: the user id, the computer the user is
// bound to (or "All Computers") and a Remove button. Removals go to a working copy (a clone of the open
// database made when the dialog opens); Save writes that copy under the synchronisation lock and makes it
// the open database; Cancel or the close box drop it.
//
// Row i always shows slot i of the working copy, also a slot that does not decrypt (shown as such and
// removable), so every Remove removes the user its row shows. Neither the first user nor the signed-in
// user can be removed: their Remove buttons are disabled.

#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

class Database;
class wxButton;
class wxStaticText;
class wxTextCtrl;

class CredentialsDialog : public wxDialog {
public:
    // The controls of one row; they belong to the window.
    struct CredentialRow {
        wxTextCtrl* userIdText;
        wxTextCtrl* computerIdText;
        wxButton* removeButton;
    };

    static constexpr int RemoveButtonBaseId = 15000;
    static constexpr int RowHeight = 25;
    // What the user id column shows for a slot that does not decrypt.
    static const wxString UnreadableUserText;

    CredentialsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);
    ~CredentialsDialog() override;

    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnClose(wxCloseEvent& event);

    void LoadControls();
    void ReleaseResources();
    void OnRemove(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    // Read access for the owner and tests.
    const std::vector<CredentialRow>& GetRows() const { return rows; }
    Database* GetWorkingCopy() const { return workingCopy; }
    wxWindow* GetScrolledPanel() const { return scrolledPanel; }

protected:
    std::vector<CredentialRow> rows;
    wxStaticText* userIdLabel = nullptr;
    wxStaticText* computerLabel = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxScrolled<wxPanel>* scrolledPanel = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    Database* workingCopy = nullptr;

private:
    // Gives the panel scroll bars when the rows do not fit it.
    void UpdateScrolling();

    wxDECLARE_EVENT_TABLE();
};

#endif
