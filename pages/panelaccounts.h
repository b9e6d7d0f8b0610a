#ifndef BRIMLOCK_PAGES_PANELACCOUNTS_H
#define BRIMLOCK_PAGES_PANELACCOUNTS_H

#include <set>

#include <wx/datetime.h>

#include "pages/recordactions.h"
#include "pages/recordpage.h"

class HyperlinkCtrl;
class wxCheckBox;
class wxComboBox;
class wxRadioButton;
class wxSpinCtrl;

// The "Online Accounts" page: the list of online accounts beside the account form, with the
// automatic (derived) or custom password, the security token with its certificate, the automatic
// sign-in settings, the copy buttons and the "Sign In" button.
//
// Passwords, the old password, the certificate, the private key and the token live in the page's
// working strings while an account is shown; their fields show them, or a cover-up of asterisks while
// passwords are hidden. A cover-up is never taken as a value: giving a covered field the focus to edit
// it uncovers it.
class PanelAccounts : public RecordPageOf<Account> {
public:
    PanelAccounts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name);
    ~PanelAccounts() override;

    AccountList* GetAccountList() { return recordList; }
    Account* GetCurrentAccount() { return currentRecord; }

    // The import and export commands (pages/importexport.cpp): true when records were imported (the
    // rows are then reloaded) or a file was written.
    bool ImportAccounts();
    bool ExportAccounts();

    static const RecordPageFacts Facts;
    // What stands in a field in place of a covered text: exactly 100 asterisks.
    static const wxString passwordCoverupString;
    // The main window's command that signs into the account at the row position it carries
    // (ID_TASKBAR_DYNAMIC_MENU_ITEM); the "Sign In" button sends it.
    static const int SignInCommandId = 16000;

    // The whole automatic password of the form (at its length), "" without a signed-in database.
    wxString GeneratePassword();
    // The password in effect: the automatic one, or the custom one as typed.
    wxString GetPassword();
    virtual void ShowPassword(bool visible);
    // Put the working strings into their fields, covered unless passwords are visible.
    virtual void LoadPasswordControls();
    virtual void LoadSecurityTokenControls();
    bool ValidateInput() override;

    // The question before a save that would change the account's automatic password; changed names
    // the inputs it is made from that the user changed, as "Provider and Variation" (empty: none).
    static wxString AutomaticPasswordQuestion(const wxString& changed);

protected:
    void CreateForm() override;
    void ApplyEditMode(EditMode mode) override;
    void DescribeRecord(ItemDescriptor* row, Account* account) override;
    void FillForm(Account* account) override;
    Account* BuildRecord(Account* stored, const wxDateTime& savedAt) override;
    wxBitmap LoadRowIcon(const wxString& source) override;
    void RecordSaved(Account* saved) override;
    // Tells the main window, which shows the rows in its notification-area menu and the launcher.
    void RecordsChanged() override;
    // The icons of the provider's site, else of the sign-in page's.
    void ReadImageRequest(Account* account, ImageRequest& request) override;
    void ShowCurrentRecordImages(const ImageRequest& request) override;
    void DropWorkingValues() override;
    // Asks before a save that would give the shown account another automatic password.
    bool ConfirmSave() override;

    void UpdateHyperlinkControls(Account* account);

    // ---- handlers ----
    void OnGeneratePassword(wxCommandEvent& event);
    void OnAutomaticPasswordChanged(wxCommandEvent& event);
    void OnPasswordLengthChanged(wxCommandEvent& event);
    void OnCustomPasswordChanged(wxCommandEvent& event);
    void OnOldPasswordChanged(wxCommandEvent& event);
    void OnCertificateChanged(wxCommandEvent& event);
    void OnPrivateKeyChanged(wxCommandEvent& event);
    void OnShowPassword(wxCommandEvent& event);
    void OnSecurityTokenTypeChanged(wxCommandEvent& event);
    void OnGenerateCertificate(wxCommandEvent& event);
    void OnCopySecurityToken(wxCommandEvent& event);
    void OnProviderTextChanged(wxCommandEvent& event);
    void OnAutoSignInChanged(wxCommandEvent& event);
    void OnOnlineSignIn(wxCommandEvent& event);

    RecordActions actions;

    wxTextCtrl* provider = nullptr;
    wxTextCtrl* signInId = nullptr;
    wxTextCtrl* accountInfo = nullptr;
    wxTextCtrl* url = nullptr;
    wxTextCtrl* variation = nullptr;
    wxButton* webIconButton = nullptr;
    wxRadioButton* customPasswordRadio = nullptr;
    wxRadioButton* automaticPasswordRadio = nullptr;
    wxButton* showPasswordButton = nullptr;
    wxTextCtrl* passwordField = nullptr;
    wxSpinCtrl* passwordLength = nullptr;
    wxCheckBox* punctuation = nullptr;
    wxButton* generatePasswordButton = nullptr;
    wxTextCtrl* oldPasswordField = nullptr;
    wxRadioButton* tokenNone = nullptr;
    wxRadioButton* tokenSymmetric = nullptr;
    wxRadioButton* tokenRsa = nullptr;
    wxButton* generateCertificateButton = nullptr;
    wxTextCtrl* certificateField = nullptr;
    wxTextCtrl* privateKeyField = nullptr;
    wxTextCtrl* securityTokenField = nullptr;
    HyperlinkCtrl* gotoUrl = nullptr;
    wxCheckBox* autoSignIn = nullptr;
    wxSpinCtrl* browserDelay = nullptr;
    wxComboBox* signInSequence = nullptr;
    wxTextCtrl* lastPasswordChange = nullptr;
    // The token rows that the token type shows or hides.
    std::vector<wxWindow*> tokenRows;
    std::vector<wxWindow*> keyRows;

    wxDateTime lastPasswordChangeTime;
    bool passwordVisible = false;
    wxString loadedPassword;
    wxString currentPassword;
    wxString generatedPassword;
    wxString customPassword;
    wxString oldPassword;
    wxString certificate;
    wxString privateKey;
    wxString securityToken;

private:
    // The shown account's texts that the automatic password is derived from, as stored.
    Account derivedFrom;
    // The shown account, as stored, signs in with its automatic password (it has no custom one).
    bool storedAutomatic = false;
    // The controls other than text inputs that the user changed since the form was filled: only those
    // are saved from the form, so a stored value the control cannot show stays as it was.
    std::set<wxWindow*> touched;
    // The secret fields that show the cover-up now.
    std::set<wxTextCtrl*> covered;

    bool Touched(wxWindow* control) const { return touched.count(control) != 0; }
    // The account the form stands for, as a save would store it (without its passwords and stamps):
    // stored is the shown account's texts, or null when adding.
    void ReadDerivationInputs(Account& into, const Account* stored);
    // Sets generatedPassword and currentPassword from the form.
    void Derive();
    // The inputs of the automatic password whose meaning differs between the form and the stored
    // account, in the form's words: "Provider", "Id", "Variation", "Length", "punctuation choice".
    wxString ChangedDerivationInputs(const Account& form) const;
    // The working string a secret field shows.
    wxString& SecretOf(wxTextCtrl* field);
    // Shows a working string in its field: in clear, covered, or empty.
    void ShowSecret(wxTextCtrl* field, const wxString& value, bool visible);
    void OnSecretFocus(wxFocusEvent& event);
    void OnSecretFocusLost(wxFocusEvent& event);
    // A change of a secret field: the field's text, unless it arrived while the field showed the
    // cover-up, in which case only what replaced the cover-up counts.
    wxString TakeSecretText(wxTextCtrl* field);
    void SetSpinPinned(wxSpinCtrl* spin, bool free, int min, int max);
    void StripLeadingBlanks(wxTextCtrl* input);
    static void Shred(std::initializer_list<wxString*> texts);
};

#endif
