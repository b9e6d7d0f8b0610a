#ifndef BRIMLOCK_DIALOGS_SETTINGS_H
#define BRIMLOCK_DIALOGS_SETTINGS_H

// The database's settings: the cloud service chosen for synchronisation with the user id and password
// for it, and when the database was last and previously saved. The choice is stored in the database's
// configuration by a clone written under the synchronisation lock. This edition has no cloud worker: the
// stored choice waits for one, nothing is synchronised.

#include <wx/dialog.h>

class PasswordTextCtrl;
class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class SettingsDialog : public wxDialog {
public:
    SettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);

    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnClose(wxCloseEvent& event);
    virtual void LoadControls();
    virtual bool ValidateInput();

    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnRadioButtonChanged(wxCommandEvent& event);
    // Makes the two update time fields wide enough for the widest time stamp they can show.
    void FitUpdateTimeFields();

    // A database time stamp (UTC) as shown: the local time in the locale's "%x, %X"; empty when invalid.
    static wxString FormatUpdateTime(const wxDateTime& utc);

protected:
    wxStaticText* cloudServiceLabel = nullptr;
    wxStaticText* userIdLabel = nullptr;
    wxStaticText* passwordLabel = nullptr;
    wxStaticText* cloudHintLabel = nullptr;
    wxStaticText* cloudInfoLabel = nullptr;
    wxStaticText* lastUpdateLabel = nullptr;
    wxStaticText* previousUpdateLabel = nullptr;
    wxRadioButton* cloudDisabledRadio = nullptr;
    wxRadioButton* cloudAppleRadio = nullptr;
    wxRadioButton* cloudDropboxRadio = nullptr;
    wxTextCtrl* userIdText = nullptr;
    PasswordTextCtrl* passwordText = nullptr;
    wxTextCtrl* lastUpdateText = nullptr;
    wxTextCtrl* previousUpdateText = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxString widestUpdateTime;  // as measured by FitUpdateTimeFields
    int clientWidth = 0;
    int clientHeight = 0;

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
