/*
 * Builds the accounts page's form and sets which of its controls are usable for each edit mode.
 * CreateForm places every control at a fixed position, keeps pointers to those the page reads
 * later, groups the certificate and signature rows, sets tooltips and binds the handlers.
 * ApplyEditMode must run after CreateForm, since it uses those pointers. It enables, shows and
 * colours the controls from the mode, the password and token radio buttons and the automatic
 * sign-in check box. SetSpinPinned freezes a spin control by narrowing its range to its current
 * value.
 */
#include "pages/panelaccounts.h"

#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "controls/hyperlink.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "pages/formfields.h"
#include "pages/panelaccounts_internal.h"
#include "core/records/accountsettings.h"

using namespace AccountsPage;

namespace {

// The combo box's items, in this order: item index 0 is the text numbered "1:", so each text's
// number is one more than its index.
const char* const SignInSequences[] = {
    "1: <SignInId> TAB <Password> ENTER",
    "2: <SignInId> TAB <Password> TAB ENTER",
    "3: <SignInId> ENTER <Password> ENTER",
    "4: TAB <SignInId> TAB <Password> ENTER",
    "5: TAB <SignInId> TAB <Password> TAB ENTER",
    "6: <SignInId> TAB <enter password manually>",
    "7: <SignInId> ENTER <enter password manually>",
    "8: <SignInId> ENTER <Password> <continue manually>",
    "9: <SignInId> TAB <Password> <continue manually>",
    "10: <SignInId> TAB <Password> TAB <continue manually>",
    "11: TAB <SignInId> TAB <Password> <continue manually>",
    "12: TAB <SignInId> TAB <Password> TAB <continue manually>",
};
// Keeps the item count equal to AccountSettings::SignInSequenceCount, so the selection check in
// OnProviderTextChanged, which accepts 0 up to that count minus one, always names an existing
// item.
static_assert(WXSIZEOF(SignInSequences) == AccountSettings::SignInSequenceCount, "one item per sign-in sequence");

}  // namespace

// ---------------------------------------------------------------------------------------------
// The form

void PanelAccounts::CreateForm()
{
    // Controls on the right edge are placed from this width: a Copy button at W - 130 with width
    // 120 leaves a 10-pixel margin.
    const int W = clientWidth;
    const wxSize labelSize(160, 22);
    auto button = [this](int id, const wxString& label, const wxPoint& pos, const wxSize& size, const char* name,
                         const wxBitmap& picture) {
        // Every button has the page as parent, and its name is converted from UTF-8.
        return RecordActions::CreateButton(this, id, label, pos, size, wxString::FromUTF8(name), picture);
    };
    // All Copy buttons share one column and size; y is one pixel above the row's field (field at
    // 86, button at 85).
    auto copyButton = [&](int id, int y, const char* name) {
        return button(id, wxT("Copy"), wxPoint(W - 130, y), wxSize(120, 24), name, Global::BitmapCopy);
    };
    // Finds an input made by CreateTextFields by its id; the cast holds only for ids that
    // CreateTextFields gave to a text control.
    auto field = [this](int id) { return static_cast<wxTextCtrl*>(FindWindow(id)); };
    // A text field that holds a secret: untrimmed, and uncovered for editing only when focused.
    auto secretField = [this](const char* name, int id, const wxPoint& pos, int width, unsigned long maxLength) {
        wxTextCtrl* input = CreateTextInput(wxString::FromUTF8(name), id, pos, wxSize(width, 22), maxLength);
        KeepUntrimmed(input);
        // These focus handlers uncover a covered editable field when it gains the focus and cover
        // it again when it loses it; both call Skip, so the control's own focus handling still
        // runs.
        input->Bind(wxEVT_SET_FOCUS, &PanelAccounts::OnSecretFocus, this);
        input->Bind(wxEVT_KILL_FOCUS, &PanelAccounts::OnSecretFocusLost, this);
        return input;
    };
    // All radio buttons stand at x 510; wxRB_GROUP starts a new group, so the custom/automatic
    // pair and the three token choices are two separate groups.
    auto radio = [this](int id, const wxString& label, int y, int width, long style, const char* name) {
        return new wxRadioButton(this, id, label, wxPoint(510, y), wxSize(width, 22), style, wxDefaultValidator,
                                 wxString::FromUTF8(name));
    };

    // The row icon is loaded before the Sign In button is created, because the button uses it as
    // its picture.
    rowIcon = LoadRowIcon(wxEmptyString);
    CreateHeader();
    // Clicking it runs OnOnlineSignIn (bound below), and ApplyEditMode enables it only while a
    // record is viewed.
    webIconButton = button(ID_WEB_ICON, wxT("Sign In"), wxPoint(380, 10), wxSize(120, 40), "ButtonWebIcon", rowIcon);
    CreateAddEditButtons();

    // The sign-in id (an e-mail address of 40 characters shows whole, also where the desktop's larger
    // text moved the fields right of their longer labels) reaches up to its Copy button.
    const TextField idFields[] = {
        {"Provider", ID_PROVIDER, "Provider", wxPoint(510, 61), wxSize(430, 22), 100, &Account::provider, true},
        {"Id", ID_SIGN_IN_ID, "Id (user name or email)", wxPoint(510, 86), wxSize(W - 140 - 510, 22), 100,
         &Account::signInId, true},
    };
    // With W = 950, the Id field is 300 wide and ends at 810, 10 pixels left of its Copy button at
    // 820.
    CreateTextFields(idFields, WXSIZEOF(idFields));
    // The pointers are fetched after creation by id because CreateTextFields returns none.
    provider = field(ID_PROVIDER);
    signInId = field(ID_SIGN_IN_ID);
    copyButton(ID_COPY_SIGN_IN_ID, 85, "CopySignInId");

    customPasswordRadio = radio(ID_CUSTOM_PASSWORD, wxT("Custom password"), 111, 320, wxRB_GROUP, "CustomPassword");
    automaticPasswordRadio =
        radio(ID_AUTOMATIC_PASSWORD, wxT("Automatic (cryptographic) password"), 136, 320, 0, "AutomaticPassword");
    // Placed between the two radio rows (111 and 136), level with neither.
    showPasswordButton = button(ID_SHOW_PASSWORD, wxT("Show Password"), wxPoint(W - 170, 123), wxSize(160, 24),
                                "ShowPassword", Global::BitmapSwitch);

    CreateLabel(wxT("Label_GeneratedPassword"), wxT("Password"), wxPoint(340, 164), labelSize);
    // Shows either the automatic or the custom password; ApplyEditMode makes it editable only for
    // a custom password in an editing mode.
    passwordField = secretField("GeneratedPassword", ID_GENERATED_PASSWORD, wxPoint(510, 161), 430, 100);
    copyButton(ID_COPY_PASSWORD, 160, "CopyGeneratedPassword");

    CreateLabel(wxT("Label_PasswordLength"), wxT("Length"), wxPoint(340, 189), labelSize);
    // The spin controls are as high as the text fields and stand on their labels' rows (the field's place,
    // 3 pixels above its label), clear of the rows above and below.
    passwordLength = FormFields::NewSpinField(this, ID_PASSWORD_LENGTH, wxPoint(510, 186), 80,
                                              AccountSettings::PasswordLengthMin, AccountSettings::PasswordLengthMax,
                                              AccountSettings::PasswordLengthDefault, wxT("PasswordLength"));
    // The label holds "&", which a check box would take for a mnemonic.
    punctuation = new wxCheckBox(this, ID_PUNCTUATION, wxControl::EscapeMnemonics(wxT("Use !@#$%^&*...")),
                                 wxPoint(650, 186), wxSize(130, 22), wxCHK_2STATE, wxDefaultValidator,
                                 wxT("Punctuation"));
    generatePasswordButton = button(ID_GENERATE_PASSWORD, wxT("Generate"), wxPoint(W - 130, 185), wxSize(120, 24),
                                    "GeneratePassword", Global::BitmapGear);
    generatePasswordButton->Hide();

    // Static, unlike the id fields, whose Id width depends on W and so is computed each time the
    // form is built.
    static const TextField variationField[] = {
        {"Variation", ID_VARIATION, "Variation", wxPoint(510, 211), wxSize(260, 22), 100, &Account::variation, false},
    };
    CreateTextFields(variationField, WXSIZEOF(variationField));
    variation = field(ID_VARIATION);

    CreateLabel(wxT("Label_OldPassword"), wxT("Old Password"), wxPoint(340, 239), labelSize);
    oldPasswordField = secretField("OldPassword", ID_OLD_PASSWORD, wxPoint(510, 236), 430, 100);
    copyButton(ID_COPY_OLD_PASSWORD, 235, "CopyOldPassword");

    tokenNone = radio(ID_TOKEN_NONE, wxT("Security Token Disabled"), 261, 210, wxRB_GROUP, "SecurityTokenNone");
    tokenSymmetric = radio(ID_TOKEN_SYMMETRIC, wxT("Certificate + Password"), 286, 210, 0, "SecurityTokenSymetric");
    tokenRsa = radio(ID_TOKEN_RSA, wxT("Certificate + RSA Signature"), 311, 210, 0, "SecurityTokenRSA");
    // Beside the first of the token's choices only: the longer choices below it and the button, both
    // wider in a desktop's larger text, would not fit the page's width side by side.
    generateCertificateButton = button(ID_GENERATE_CERTIFICATE, wxT("Generate Certificate/Signature"),
                                       wxPoint(W - 250, 260), wxSize(240, 24), "GenerateCertificate",
                                       Global::BitmapGear);

    // The labels and Copy buttons of the token rows are kept as locals only so they can join
    // tokenRows and keyRows below.
    wxStaticText* certificateLabel =
        CreateLabel(wxT("Label_Certificate"), wxT("Certificate"), wxPoint(340, 339), labelSize);
    certificateField = secretField("Certificate", ID_CERTIFICATE, wxPoint(510, 336), 240, 1026);
    wxButton* copyCertificate = copyButton(ID_COPY_CERTIFICATE, 335, "CopyCertificate");
    wxStaticText* privateKeyLabel = CreateLabel(wxT("Label_PrivateKey"), wxT("Signature"), wxPoint(340, 364), labelSize);
    privateKeyField = secretField("PrivateKey", ID_PRIVATE_KEY, wxPoint(510, 361), 240, 200);
    wxStaticText* tokenLabel =
        CreateLabel(wxT("Label_SecurityToken"), wxT("Security token"), wxPoint(340, 389), labelSize);
    // Read-only and without the focus handlers: it only shows the token that OnCopySecurityToken
    // generates, covered or in clear.
    securityTokenField = new wxTextCtrl(this, ID_SECURITY_TOKEN, wxEmptyString, wxPoint(510, 386), wxSize(240, 22),
                                        wxTE_READONLY, wxTextValidator(wxFILTER_NONE), wxT("SecurityToken"));
    SetTypingLimit(securityTokenField, 1000);
    wxButton* copyToken = button(ID_COPY_SECURITY_TOKEN, wxT("Generate and Copy"), wxPoint(W - 170, 385),
                                 wxSize(160, 24), "CopySecurityToken", Global::BitmapCopy);
    // tokenRows show for either certificate type, keyRows for the RSA type only; all start hidden
    // until ApplyEditMode or OnSecurityTokenTypeChanged shows them.
    tokenRows = {certificateLabel, certificateField, tokenLabel,          securityTokenField,
                 generateCertificateButton, copyCertificate, copyToken};
    keyRows = {privateKeyLabel, privateKeyField};
    for (wxWindow* row : tokenRows)
        row->Hide();
    for (wxWindow* row : keyRows)
        row->Hide();

    static const TextField infoFields[] = {
        {"AccountInfo", ID_ACCOUNT_INFO, "Account Info", wxPoint(510, 421), wxSize(430, 22), 100,
         &Account::accountInfo, false},
        {"Url", ID_URL, "Login web page (url)", wxPoint(510, 446), wxSize(430, 22), 1000, &Account::loginUrl, false},
    };
    CreateTextFields(infoFields, WXSIZEOF(infoFields));
    accountInfo = field(ID_ACCOUNT_INFO);
    url = field(ID_URL);
    copyButton(ID_COPY_ACCOUNT_INFO, 420, "CopyAccountInfo");
    // The link stands on the url field's place; ApplyEditMode shows the url field only while
    // editing and the link only while viewing a record, so one replaces the other.
    gotoUrl = new HyperlinkCtrl(this, ID_GOTO_URL, wxEmptyString, wxEmptyString, wxPoint(510, 447),
                                wxSize(430, 24), wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER, wxT("GotoUrl"));

    // wxALIGN_RIGHT puts the box to the right of its label, so it lines up with the other labels'
    // column at x 340.
    autoSignIn = new wxCheckBox(this, ID_AUTO_SIGN_IN, wxT("Automatic sign in"), wxPoint(340, 471), wxSize(160, 22),
                                wxCHK_2STATE | wxALIGN_RIGHT, wxDefaultValidator, wxT("AutoSignIn"));
    CreateLabel(wxT("Label_BrowserDelay"), wxT("Wait for browser startup (seconds)"), wxPoint(510, 474),
                wxSize(240, 22));
    browserDelay = FormFields::NewSpinField(this, ID_BROWSER_DELAY, wxPoint(760, 471), 80, AccountSettings::BrowserDelayMin,
                                            AccountSettings::BrowserDelayMax, AccountSettings::BrowserDelayDefault,
                                            wxT("BrowserDelay"));
    // Read-only, so only the listed sequences can be chosen; the items are appended in array
    // order.
    signInSequence = new wxComboBox(this, ID_SIGN_IN_SEQUENCE, wxEmptyString, wxPoint(510, 496), wxSize(430, 24), 0,
                                    nullptr, wxCB_READONLY | wxCB_DROPDOWN, wxDefaultValidator,
                                    wxT("SignInSequence"));
    for (const char* item : SignInSequences)
        signInSequence->Append(wxString::FromUTF8(item));

    CreateLabel(wxT("Label_LastPasswordChange"), wxT("Last password change"), wxPoint(340, 529), labelSize);
    // Has no id of its own and is never editable; ApplyEditMode always gives it the view colour.
    lastPasswordChange = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(510, 526), wxSize(180, 22), 0,
                                        wxTextValidator(wxFILTER_NONE), wxT("LastPasswordChange"));
    lastPasswordChange->SetEditable(false);
    CreateLastUpdateField();

    CreateSaveCancelButtons();

    // The toolkit's spin controls and this check box need more room than the form gives them: they get
    // their own width, or they show cut (a spin control without its "+").
    for (wxWindow* w : std::initializer_list<wxWindow*>{passwordLength, punctuation, browserDelay}) {
        // Only widens, keeping the height: a control already wide enough keeps the form's width.
        const wxSize best = w->GetBestSize();
        if (best.x > w->GetSize().x)
            w->SetSize(best.x, w->GetSize().y);
    }
    for (wxWindow* w : std::initializer_list<wxWindow*>{passwordLength, securityTokenField, browserDelay,
                                                         signInSequence, lastPasswordChange})
        w->SetForegroundColour(Global::ColourDetailText);

    provider->SetToolTip(wxT("Name of the provider.\n   Example: 'example.com'"));
    signInId->SetToolTip(wxT("Sign-in Id. This is usually user name, email address or another identification.\n")
                         wxT("   Example: 'jsmith' or 'john.smith@example.com'"));
    accountInfo->SetToolTip(wxT("Optional. Enter any information you would like to keep.\n")
                            wxT("   Example: membership id, expiration date, employee id etc."));
    url->SetToolTip(wxT("Web address. This value is used by automatic sign in. If you enable automatic sign in, you ")
                    wxT("need to specify web page (url) which is used to sign in on the web site of the provider. ")
                    wxT("Navigate to sign in page of the provider, copy the whole address (url) and paste here.\n")
                    wxT("   Example: 'https://www.example.com/login'"));
    variation->SetToolTip(wxT("Optional. If you need to change auto-generated password, enter some text here and ")
                          wxT("click 'Generate Password' to alter the password string. Even a single character ")
                          wxT("changes password considerably."));
    punctuation->SetToolTip(wxT("Punctuation switch for auto-generated password.\n")
                            wxT("   Unchecked: use alphanumeric password\n")
                            wxT("   Checked: use alphanumeric + characters !@#$%^&*()_-+={}[]|:;<>?,./"));
    passwordLength->SetToolTip(wxT("Number of characters for auto-generated password.\n")
                               wxT("   Default value: 12 characters\n   Min/Max: 4 - 100 characters\n")
                               wxT("   Recommended value: 8 characters or more"));
    oldPasswordField->SetToolTip(
        wxT("When you change password, the application stores old password here. This is useful, because when ")
        wxT("you decide to change password, most web sites require to enter old password first. If you lose old ")
        wxT("password you may need to reset password, before you can change it to the new password."));
    certificateField->SetToolTip(
        wxT("Certificate can be generated by user and provided (uploaded) to online service provider or it can be ")
        wxT("generated by the provider and given to user. Certificate is used to generate Security Token."));
    privateKeyField->SetToolTip(wxT("Signature (your private key) is used to sign security token. Online provider ")
                                wxT("validates your signature using Certificate. Keep your Signature secret (even ")
                                wxT("from online provider)."));
    securityTokenField->SetToolTip(
        wxT("Security token generated by the application is used instead of password to sign in on the web site ")
        wxT("of the provider. Token can be used by automatic sign in or copied into the clipboard and pasted ")
        wxT("manually on the login page of the provider."));
    autoSignIn->SetToolTip(wxT("Unchecked: Only starts browser and navigates to the web site\n")
                           wxT("Checked: Starts browser and automatically signs in"));
    browserDelay->SetToolTip(wxT("Set how many seconds should application wait for browser to launch and navigate ")
                             wxT("to sign in page before it can enter sign in Id and Password.\n")
                             wxT("   Default value: 5 seconds\n   Min/Max value: 1 - 60 seconds\n")
                             wxT("   Recommended value: 2 - 15 seconds"));
    signInSequence->SetToolTip(wxT("Sequence of button presses between entering sign in Id and Password.\n")
                               wxT("   Default value 1: suitable for most web sites"));

    // The provider's text goes through OnProviderTextChanged, which re-derives the password itself
    // and then may fill in the login address.
    Bind(wxEVT_TEXT, &PanelAccounts::OnProviderTextChanged, this, ID_PROVIDER);
    // The sign-in id, the variation, the punctuation box and the Generate button all re-derive the
    // automatic password from the form.
    Bind(wxEVT_TEXT, &PanelAccounts::OnGeneratePassword, this, ID_SIGN_IN_ID);
    Bind(wxEVT_TEXT, &PanelAccounts::OnGeneratePassword, this, ID_VARIATION);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnGeneratePassword, this, ID_GENERATE_PASSWORD);
    Bind(wxEVT_CHECKBOX, &PanelAccounts::OnGeneratePassword, this, ID_PUNCTUATION);
    // Both radio buttons of the group share one handler, which reads only the automatic button's
    // value.
    Bind(wxEVT_RADIOBUTTON, &PanelAccounts::OnAutomaticPasswordChanged, this, ID_AUTOMATIC_PASSWORD);
    Bind(wxEVT_RADIOBUTTON, &PanelAccounts::OnAutomaticPasswordChanged, this, ID_CUSTOM_PASSWORD);
    Bind(wxEVT_SPINCTRL, &PanelAccounts::OnPasswordLengthChanged, this, ID_PASSWORD_LENGTH);
    // The handler ignores this text unless the custom radio button is chosen, so showing the
    // automatic password here never becomes the custom one.
    Bind(wxEVT_TEXT, &PanelAccounts::OnCustomPasswordChanged, this, ID_GENERATED_PASSWORD);
    Bind(wxEVT_TEXT, &PanelAccounts::OnOldPasswordChanged, this, ID_OLD_PASSWORD);
    Bind(wxEVT_TEXT, &PanelAccounts::OnCertificateChanged, this, ID_CERTIFICATE);
    Bind(wxEVT_TEXT, &PanelAccounts::OnPrivateKeyChanged, this, ID_PRIVATE_KEY);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnShowPassword, this, ID_SHOW_PASSWORD);
    // One handler serves the three token choices; it reads the RSA and certificate buttons rather
    // than the event's id.
    for (int id : {ID_TOKEN_NONE, ID_TOKEN_SYMMETRIC, ID_TOKEN_RSA})
        Bind(wxEVT_RADIOBUTTON, &PanelAccounts::OnSecurityTokenTypeChanged, this, id);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnGenerateCertificate, this, ID_GENERATE_CERTIFICATE);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnCopySecurityToken, this, ID_COPY_SECURITY_TOKEN);
    Bind(wxEVT_CHECKBOX, &PanelAccounts::OnAutoSignInChanged, this, ID_AUTO_SIGN_IN);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnOnlineSignIn, this, ID_WEB_ICON);
    // These controls only mark themselves touched, and only while control events are enabled; per
    // the header, only touched controls other than text inputs are saved from the form.
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { if (controlEventsEnabled) touched.insert(signInSequence); },
         ID_SIGN_IN_SEQUENCE);
    Bind(wxEVT_SPINCTRL, [this](wxCommandEvent&) { if (controlEventsEnabled) touched.insert(browserDelay); },
         ID_BROWSER_DELAY);

    // The sign-in id and account info are read from their fields, while the passwords and the
    // certificate come from the working strings, since their fields may show the cover-up.
    actions.BindCopy(ID_COPY_SIGN_IN_ID, [this] { return SecretInput::Read(signInId); }, true);
    actions.BindCopy(ID_COPY_ACCOUNT_INFO, [this] { return SecretInput::Read(accountInfo); }, false);
    actions.BindCopy(ID_COPY_PASSWORD, [this] { return currentPassword; }, true);
    actions.BindCopy(ID_COPY_OLD_PASSWORD, [this] { return oldPassword; }, true);
    actions.BindCopy(ID_COPY_CERTIFICATE, [this] { return certificate; }, true);
    // The accounts page fetches the icons of the provider's site, else of the login page's.
    actions.BindLink(ID_GOTO_URL, [this] { return SecretInput::Read(provider); });
}

// A: automatic password; K: RSA token; T: any certificate token; S: automatic sign in; E: adding
// or editing; R: a record is shown or being added; V: viewing a shown record. For example, editing
// an account with a custom password and an RSA token gives A false, K and T true, E true: the
// variation is disabled, the password editable, and the token and key rows shown.
void PanelAccounts::ApplyEditMode(EditMode mode)
{
    const bool A = automaticPasswordRadio->GetValue();
    const bool K = tokenRsa->GetValue();
    const bool T = tokenSymmetric->GetValue() || K;
    const bool S = autoSignIn->GetValue();
    const bool E = mode == EditModeAdd || mode == EditModeEdit;
    const bool R = HasCurrentRecord() || mode == EditModeAdd;
    const bool V = HasCurrentRecord() && mode == EditModeView;
    auto colour = [](wxWindow* w, bool edit) {
        w->SetBackgroundColour(edit ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView);
        w->Refresh();
    };

    // Enabled whenever there is a record, in every mode; this loop does not touch their
    // editability.
    for (wxWindow* w : std::initializer_list<wxWindow*>{provider, signInId, accountInfo, oldPasswordField})
        w->Enable(R);
    // The variation is usable only for an automatic password, and editable only while also
    // editing.
    variation->Enable(R && A);
    variation->SetEditable(E && A);
    colour(variation, E && A);
    passwordField->Enable(R);
    passwordField->SetEditable(E && !A);
    colour(passwordField, E && !A);
    // Hidden rows hold no space to be read in view mode when the account has no token of that
    // kind.
    for (wxWindow* w : tokenRows)
        w->Show(R && T);
    for (wxWindow* w : keyRows)
        w->Show(R && K);
    certificateField->SetEditable(E && T);
    privateKeyField->SetEditable(E && K);
    generatePasswordButton->Enable(R && A);
    showPasswordButton->Enable(R);
    // The raw address is shown only while editing; in view mode the link in its place is used.
    url->Show(E);
    for (wxWindow* w : std::initializer_list<wxWindow*>{customPasswordRadio, automaticPasswordRadio, tokenNone,
                                                         tokenSymmetric, tokenRsa, autoSignIn})
        w->Enable(E);
    punctuation->Enable(E && A);
    passwordLength->Enable(E && A);
    // A disabled spin control is also pinned, so its arrows cannot change the value it shows.
    SetSpinPinned(passwordLength, E && A, AccountSettings::PasswordLengthMin, AccountSettings::PasswordLengthMax);
    browserDelay->Enable(E && S);
    SetSpinPinned(browserDelay, E && S, AccountSettings::BrowserDelayMin, AccountSettings::BrowserDelayMax);
    signInSequence->Enable(E && S);
    colour(signInSequence, E && S);
    generateCertificateButton->Enable(E && T);
    // OnOnlineSignIn checks the view mode again, so a Sign In event outside view mode does
    // nothing.
    webIconButton->Enable(V);
    gotoUrl->Show(V);
    colour(lastPasswordChange, false);
    Refresh();
    // On entering view mode with a record, the secret fields are refilled from the working
    // strings, covered or in clear per passwordVisible.
    if (V) {
        LoadPasswordControls();
        LoadSecurityTokenControls();
    }
}

// With free, the full range is restored; otherwise the range shrinks to the current value, so a
// length of 12 gets the range 12 to 12 and stays 12. Restoring the range later keeps the value,
// since it lies within min and max.
void PanelAccounts::SetSpinPinned(wxSpinCtrl* spin, bool free, int min, int max)
{
    if (free) {
        spin->SetRange(min, max);
    } else {
        const int value = spin->GetValue();
        spin->SetRange(value, value);
    }
}
