#include "pages/panelaccounts.h"

#include <memory>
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
#include "core/passwords/common.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "web/web.h"
#include "core/records/accountsettings.h"
#include "core/crypto/cryptorsa.h"

namespace {

enum {
    ID_PROVIDER = 10202,
    ID_SIGN_IN_ID = 10203,
    ID_ACCOUNT_INFO = 10204,
    ID_URL = 10205,
    ID_AUTOMATIC_PASSWORD = 10206,
    ID_CUSTOM_PASSWORD = 10207,
    ID_VARIATION = 10208,
    ID_PUNCTUATION = 10209,
    ID_PASSWORD_LENGTH = 10210,
    ID_GENERATED_PASSWORD = 10211,
    ID_OLD_PASSWORD = 10212,
    ID_TOKEN_NONE = 10213,
    ID_TOKEN_SYMMETRIC = 10214,
    ID_TOKEN_RSA = 10215,
    ID_CERTIFICATE = 10216,
    ID_PRIVATE_KEY = 10217,
    ID_SECURITY_TOKEN = 10218,
    ID_AUTO_SIGN_IN = 10250,
    ID_BROWSER_DELAY = 10251,
    ID_SIGN_IN_SEQUENCE = 10252,
    ID_GENERATE_PASSWORD = 10260,
    ID_GENERATE_CERTIFICATE = 10261,
    ID_COPY_SIGN_IN_ID = 10303,
    ID_COPY_ACCOUNT_INFO = 10304,
    ID_GOTO_URL = 10305,
    ID_COPY_PASSWORD = 10311,
    ID_COPY_OLD_PASSWORD = 10312,
    ID_COPY_CERTIFICATE = 10316,
    ID_COPY_SECURITY_TOKEN = 10318,
    ID_SHOW_PASSWORD = 10350,
    ID_WEB_ICON = 10360,
};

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
static_assert(WXSIZEOF(SignInSequences) == AccountSettings::SignInSequenceCount, "one item per sign-in sequence");

// The key of the type "2" token: 384 bits, as the token's signature expects.
const int RsaKeyBits = 384;
// The certificate's digits, without its "-", always give this many key bytes.
const int CertificateBytes = 512;

wxString Decimal(int value)
{
    return wxString::Format(wxT("%d"), value);
}

}  // namespace

const RecordPageFacts PanelAccounts::Facts = {
    5118, 5030, 5003, 5101, "AddAccount", "EditAccount", 44, &Global::BitmapRowAccounts,
    &Global::BitmapRowAccountsSelected, ID_PROVIDER, nullptr, "account",
    "Cannot add an empty account into the database.\nPlease try again."};

const wxString PanelAccounts::passwordCoverupString(wxT('*'), 100);

PanelAccounts::PanelAccounts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : RecordPageOf<Account>(Facts, parent, id, pos, size, style, name), actions(this)
{
    selectedRow = nullptr;
}

PanelAccounts::~PanelAccounts()
{
    Shred({&loadedPassword, &currentPassword, &generatedPassword, &customPassword, &oldPassword, &certificate,
           &privateKey, &securityToken});
}

void PanelAccounts::Shred(std::initializer_list<wxString*> texts)
{
    for (wxString* text : texts)
        CryptoHelper::ShredString(*text);
}

// ---------------------------------------------------------------------------------------------
// The form

void PanelAccounts::CreateForm()
{
    const int W = clientWidth;
    const wxSize labelSize(160, 22);
    auto button = [this](int id, const wxString& label, const wxPoint& pos, const wxSize& size, const char* name,
                         const wxBitmap& picture) {
        return RecordActions::CreateButton(this, id, label, pos, size, wxString::FromUTF8(name), picture);
    };
    auto copyButton = [&](int id, int y, const char* name) {
        return button(id, wxT("Copy"), wxPoint(W - 130, y), wxSize(120, 24), name, Global::BitmapCopy);
    };
    auto field = [this](int id) { return static_cast<wxTextCtrl*>(FindWindow(id)); };
    // A text field that holds a secret: untrimmed, and uncovered for editing only when focused.
    auto secretField = [this](const char* name, int id, const wxPoint& pos, int width, unsigned long maxLength) {
        wxTextCtrl* input = CreateTextInput(wxString::FromUTF8(name), id, pos, wxSize(width, 22), maxLength);
        KeepUntrimmed(input);
        input->Bind(wxEVT_SET_FOCUS, &PanelAccounts::OnSecretFocus, this);
        input->Bind(wxEVT_KILL_FOCUS, &PanelAccounts::OnSecretFocusLost, this);
        return input;
    };
    auto radio = [this](int id, const wxString& label, int y, int width, long style, const char* name) {
        return new wxRadioButton(this, id, label, wxPoint(510, y), wxSize(width, 22), style, wxDefaultValidator,
                                 wxString::FromUTF8(name));
    };

    rowIcon = LoadRowIcon(wxEmptyString);
    CreateHeader();
    webIconButton = button(ID_WEB_ICON, wxT("Sign In"), wxPoint(380, 10), wxSize(120, 40), "ButtonWebIcon", rowIcon);
    CreateAddEditButtons();

    static const TextField idFields[] = {
        {"Provider", ID_PROVIDER, "Provider", wxPoint(510, 61), wxSize(430, 22), 100, &Account::provider, true},
        {"Id", ID_SIGN_IN_ID, "Id (user name or email)", wxPoint(510, 86), wxSize(430, 22), 100, &Account::signInId,
         true},
    };
    CreateTextFields(idFields, WXSIZEOF(idFields));
    provider = field(ID_PROVIDER);
    signInId = field(ID_SIGN_IN_ID);
    copyButton(ID_COPY_SIGN_IN_ID, 85, "CopySignInId");

    customPasswordRadio = radio(ID_CUSTOM_PASSWORD, wxT("Custom password"), 111, 320, wxRB_GROUP, "CustomPassword");
    automaticPasswordRadio =
        radio(ID_AUTOMATIC_PASSWORD, wxT("Automatic (cryptographic) password"), 136, 320, 0, "AutomaticPassword");
    showPasswordButton = button(ID_SHOW_PASSWORD, wxT("Show Password"), wxPoint(W - 170, 123), wxSize(160, 24),
                                "ShowPassword", Global::BitmapSwitch);

    CreateLabel(wxT("Label_GeneratedPassword"), wxT("Password"), wxPoint(340, 164), labelSize);
    passwordField = secretField("GeneratedPassword", ID_GENERATED_PASSWORD, wxPoint(510, 161), 430, 100);
    copyButton(ID_COPY_PASSWORD, 160, "CopyGeneratedPassword");

    CreateLabel(wxT("Label_PasswordLength"), wxT("Length"), wxPoint(340, 189), labelSize);
    passwordLength = new wxSpinCtrl(this, ID_PASSWORD_LENGTH, wxEmptyString, wxPoint(510, 185), wxSize(80, -1),
                                    wxSP_ARROW_KEYS | wxALIGN_RIGHT, AccountSettings::PasswordLengthMin,
                                    AccountSettings::PasswordLengthMax, AccountSettings::PasswordLengthDefault, wxT("PasswordLength"));
    // The label holds "&", which a check box would take for a mnemonic.
    punctuation = new wxCheckBox(this, ID_PUNCTUATION, wxControl::EscapeMnemonics(wxT("Use !@#$%^&*...")),
                                 wxPoint(650, 186), wxSize(130, 22), wxCHK_2STATE, wxDefaultValidator,
                                 wxT("Punctuation"));
    generatePasswordButton = button(ID_GENERATE_PASSWORD, wxT("Generate"), wxPoint(W - 130, 185), wxSize(120, 24),
                                    "GeneratePassword", Global::BitmapGear);
    generatePasswordButton->Hide();

    static const TextField variationField[] = {
        {"Variation", ID_VARIATION, "Variation", wxPoint(510, 211), wxSize(150, 22), 100, &Account::variation, false},
    };
    CreateTextFields(variationField, WXSIZEOF(variationField));
    variation = field(ID_VARIATION);

    CreateLabel(wxT("Label_OldPassword"), wxT("Old Password"), wxPoint(340, 239), labelSize);
    oldPasswordField = secretField("OldPassword", ID_OLD_PASSWORD, wxPoint(510, 236), 430, 100);
    copyButton(ID_COPY_OLD_PASSWORD, 235, "CopyOldPassword");

    tokenNone = radio(ID_TOKEN_NONE, wxT("Security Token Disabled"), 261, 210, wxRB_GROUP, "SecurityTokenNone");
    tokenSymmetric = radio(ID_TOKEN_SYMMETRIC, wxT("Certificate + Password"), 286, 210, 0, "SecurityTokenSymetric");
    tokenRsa = radio(ID_TOKEN_RSA, wxT("Certificate + RSA Signature"), 311, 210, 0, "SecurityTokenRSA");
    generateCertificateButton = button(ID_GENERATE_CERTIFICATE, wxT("Generate Certificate/Signature"),
                                       wxPoint(W - 250, 297), wxSize(240, 24), "GenerateCertificate",
                                       Global::BitmapGear);

    wxStaticText* certificateLabel =
        CreateLabel(wxT("Label_Certificate"), wxT("Certificate"), wxPoint(340, 339), labelSize);
    certificateField = secretField("Certificate", ID_CERTIFICATE, wxPoint(510, 336), 240, 1026);
    wxButton* copyCertificate = copyButton(ID_COPY_CERTIFICATE, 335, "CopyCertificate");
    wxStaticText* privateKeyLabel = CreateLabel(wxT("Label_PrivateKey"), wxT("Signature"), wxPoint(340, 364), labelSize);
    privateKeyField = secretField("PrivateKey", ID_PRIVATE_KEY, wxPoint(510, 361), 240, 200);
    wxStaticText* tokenLabel =
        CreateLabel(wxT("Label_SecurityToken"), wxT("Security token"), wxPoint(340, 389), labelSize);
    securityTokenField = new wxTextCtrl(this, ID_SECURITY_TOKEN, wxEmptyString, wxPoint(510, 386), wxSize(240, 22),
                                        wxTE_READONLY, wxTextValidator(wxFILTER_NONE), wxT("SecurityToken"));
    SetTypingLimit(securityTokenField, 1000);
    wxButton* copyToken = button(ID_COPY_SECURITY_TOKEN, wxT("Generate and Copy"), wxPoint(W - 170, 385),
                                 wxSize(160, 24), "CopySecurityToken", Global::BitmapCopy);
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
    gotoUrl = new HyperlinkCtrl(this, ID_GOTO_URL, wxEmptyString, wxEmptyString, wxPoint(510, 447),
                                wxSize(430, 24), wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER, wxT("GotoUrl"));

    autoSignIn = new wxCheckBox(this, ID_AUTO_SIGN_IN, wxT("Automatic sign in"), wxPoint(340, 471), wxSize(160, 22),
                                wxCHK_2STATE | wxALIGN_RIGHT, wxDefaultValidator, wxT("AutoSignIn"));
    CreateLabel(wxT("Label_BrowserDelay"), wxT("Wait for browser startup (seconds)"), wxPoint(510, 474),
                wxSize(240, 22));
    browserDelay = new wxSpinCtrl(this, ID_BROWSER_DELAY, wxEmptyString, wxPoint(760, 470), wxSize(80, -1),
                                  wxSP_ARROW_KEYS | wxALIGN_RIGHT, AccountSettings::BrowserDelayMin, AccountSettings::BrowserDelayMax,
                                  AccountSettings::BrowserDelayDefault, wxT("BrowserDelay"));
    signInSequence = new wxComboBox(this, ID_SIGN_IN_SEQUENCE, wxEmptyString, wxPoint(510, 496), wxSize(430, 24), 0,
                                    nullptr, wxCB_READONLY | wxCB_DROPDOWN, wxDefaultValidator,
                                    wxT("SignInSequence"));
    for (const char* item : SignInSequences)
        signInSequence->Append(wxString::FromUTF8(item));

    CreateLabel(wxT("Label_LastPasswordChange"), wxT("Last password change"), wxPoint(340, 529), labelSize);
    lastPasswordChange = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(510, 526), wxSize(180, 22), 0,
                                        wxTextValidator(wxFILTER_NONE), wxT("LastPasswordChange"));
    lastPasswordChange->SetEditable(false);
    CreateLastUpdateField();

    CreateSaveCancelButtons();

    // The toolkit's spin controls and this check box need more room than the form gives them: they get
    // their own width, or they show cut (a spin control without its "+").
    for (wxWindow* w : std::initializer_list<wxWindow*>{passwordLength, punctuation, browserDelay}) {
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

    Bind(wxEVT_TEXT, &PanelAccounts::OnProviderTextChanged, this, ID_PROVIDER);
    Bind(wxEVT_TEXT, &PanelAccounts::OnGeneratePassword, this, ID_SIGN_IN_ID);
    Bind(wxEVT_TEXT, &PanelAccounts::OnGeneratePassword, this, ID_VARIATION);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnGeneratePassword, this, ID_GENERATE_PASSWORD);
    Bind(wxEVT_CHECKBOX, &PanelAccounts::OnGeneratePassword, this, ID_PUNCTUATION);
    Bind(wxEVT_RADIOBUTTON, &PanelAccounts::OnAutomaticPasswordChanged, this, ID_AUTOMATIC_PASSWORD);
    Bind(wxEVT_RADIOBUTTON, &PanelAccounts::OnAutomaticPasswordChanged, this, ID_CUSTOM_PASSWORD);
    Bind(wxEVT_SPINCTRL, &PanelAccounts::OnPasswordLengthChanged, this, ID_PASSWORD_LENGTH);
    Bind(wxEVT_TEXT, &PanelAccounts::OnCustomPasswordChanged, this, ID_GENERATED_PASSWORD);
    Bind(wxEVT_TEXT, &PanelAccounts::OnOldPasswordChanged, this, ID_OLD_PASSWORD);
    Bind(wxEVT_TEXT, &PanelAccounts::OnCertificateChanged, this, ID_CERTIFICATE);
    Bind(wxEVT_TEXT, &PanelAccounts::OnPrivateKeyChanged, this, ID_PRIVATE_KEY);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnShowPassword, this, ID_SHOW_PASSWORD);
    for (int id : {ID_TOKEN_NONE, ID_TOKEN_SYMMETRIC, ID_TOKEN_RSA})
        Bind(wxEVT_RADIOBUTTON, &PanelAccounts::OnSecurityTokenTypeChanged, this, id);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnGenerateCertificate, this, ID_GENERATE_CERTIFICATE);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnCopySecurityToken, this, ID_COPY_SECURITY_TOKEN);
    Bind(wxEVT_CHECKBOX, &PanelAccounts::OnAutoSignInChanged, this, ID_AUTO_SIGN_IN);
    Bind(wxEVT_BUTTON, &PanelAccounts::OnOnlineSignIn, this, ID_WEB_ICON);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { if (controlEventsEnabled) touched.insert(signInSequence); },
         ID_SIGN_IN_SEQUENCE);
    Bind(wxEVT_SPINCTRL, [this](wxCommandEvent&) { if (controlEventsEnabled) touched.insert(browserDelay); },
         ID_BROWSER_DELAY);

    actions.BindCopy(ID_COPY_SIGN_IN_ID, [this] { return SecretInput::Read(signInId); }, true);
    actions.BindCopy(ID_COPY_ACCOUNT_INFO, [this] { return SecretInput::Read(accountInfo); }, false);
    actions.BindCopy(ID_COPY_PASSWORD, [this] { return currentPassword; }, true);
    actions.BindCopy(ID_COPY_OLD_PASSWORD, [this] { return oldPassword; }, true);
    actions.BindCopy(ID_COPY_CERTIFICATE, [this] { return certificate; }, true);
    // The accounts page fetches the icons of the provider's site, else of the login page's.
    actions.BindLink(ID_GOTO_URL, [this] { return SecretInput::Read(provider); });
}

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

    for (wxWindow* w : std::initializer_list<wxWindow*>{provider, signInId, accountInfo, oldPasswordField})
        w->Enable(R);
    variation->Enable(R && A);
    variation->SetEditable(E && A);
    colour(variation, E && A);
    passwordField->Enable(R);
    passwordField->SetEditable(E && !A);
    colour(passwordField, E && !A);
    for (wxWindow* w : tokenRows)
        w->Show(R && T);
    for (wxWindow* w : keyRows)
        w->Show(R && K);
    certificateField->SetEditable(E && T);
    privateKeyField->SetEditable(E && K);
    generatePasswordButton->Enable(R && A);
    showPasswordButton->Enable(R);
    url->Show(E);
    for (wxWindow* w : std::initializer_list<wxWindow*>{customPasswordRadio, automaticPasswordRadio, tokenNone,
                                                         tokenSymmetric, tokenRsa, autoSignIn})
        w->Enable(E);
    punctuation->Enable(E && A);
    passwordLength->Enable(E && A);
    SetSpinPinned(passwordLength, E && A, AccountSettings::PasswordLengthMin, AccountSettings::PasswordLengthMax);
    browserDelay->Enable(E && S);
    SetSpinPinned(browserDelay, E && S, AccountSettings::BrowserDelayMin, AccountSettings::BrowserDelayMax);
    signInSequence->Enable(E && S);
    colour(signInSequence, E && S);
    generateCertificateButton->Enable(E && T);
    webIconButton->Enable(V);
    gotoUrl->Show(V);
    colour(lastPasswordChange, false);
    Refresh();
    if (V) {
        LoadPasswordControls();
        LoadSecurityTokenControls();
    }
}

void PanelAccounts::SetSpinPinned(wxSpinCtrl* spin, bool free, int min, int max)
{
    if (free) {
        spin->SetRange(min, max);
    } else {
        const int value = spin->GetValue();
        spin->SetRange(value, value);
    }
}

void PanelAccounts::DescribeRecord(ItemDescriptor* row, Account* account)
{
    row->title = account->provider;
    row->subtitle = account->signInId;
    row->subtitlePrefix = wxT(": ");
}

wxBitmap PanelAccounts::LoadRowIcon(const wxString& source)
{
    if (source.empty())
        return RecordPageOf<Account>::LoadRowIcon(source);
    return Web::LoadSmallIcon(source);
}

void PanelAccounts::ReadImageRequest(Account* account, ImageRequest& request)
{
    request.icons.emplace_back(account->provider, account->loginUrl);
}

void PanelAccounts::ShowCurrentRecordImages(const ImageRequest&)
{
    if (rowIcon.IsOk())
        webIconButton->SetBitmap(rowIcon, wxLEFT);
}

void PanelAccounts::RecordsChanged()
{
    wxCommandEvent changed(EVT_RECORDS_CHANGED, GetId());
    changed.SetEventObject(this);
    ProcessWindowEvent(changed);
}

void PanelAccounts::UpdateHyperlinkControls(Account* account)
{
    RecordActions::ShowLink(gotoUrl, account != nullptr ? account->loginUrl : wxString(), account != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Between form and record

void PanelAccounts::FillForm(Account* account)
{
    RecordPageOf<Account>::FillForm(account);
    Shred({&loadedPassword, &currentPassword, &generatedPassword, &customPassword, &oldPassword, &certificate,
           &privateKey, &securityToken});
    derivedFrom.ShredData();
    storedAutomatic = account != nullptr && account->password.empty();
    touched.clear();
    passwordLength->SetRange(AccountSettings::PasswordLengthMin, AccountSettings::PasswordLengthMax);
    browserDelay->SetRange(AccountSettings::BrowserDelayMin, AccountSettings::BrowserDelayMax);
    for (wxTextCtrl* secret : {passwordField, oldPasswordField, certificateField, privateKeyField, securityTokenField})
        ShowSecret(secret, wxString(), true);

    if (account == nullptr) {
        automaticPasswordRadio->SetValue(true);
        tokenNone->SetValue(true);
        punctuation->SetValue(true);
        autoSignIn->SetValue(true);
        passwordLength->SetValue(AccountSettings::PasswordLengthDefault);
        browserDelay->SetValue(AccountSettings::BrowserDelayDefault);
        signInSequence->SetSelection(0);
        ShowTimeStamp(lastPasswordChange, wxEmptyString, lastPasswordChangeTime);
        ShowLastUpdate(wxEmptyString);
    } else {
        derivedFrom.provider = account->provider;
        derivedFrom.signInId = account->signInId;
        derivedFrom.variation = account->variation;
        derivedFrom.punctuation = account->punctuation;
        derivedFrom.passwordLength = account->passwordLength;
        (account->password.empty() ? automaticPasswordRadio : customPasswordRadio)->SetValue(true);
        punctuation->SetValue(account->punctuation != wxT("0"));
        passwordLength->SetValue(AccountSettings::ReadPasswordLength(account->passwordLength));
        autoSignIn->SetValue(account->automaticSignIn != wxT("0"));
        browserDelay->SetValue(AccountSettings::ReadBrowserDelay(account->browserDelay));
        signInSequence->SetSelection(AccountSettings::ReadSignInSequence(account->signInSequence));
        // A type the page does not know makes no token: it shows as none, and stays stored as it is.
        const wxString& type = account->securityTokenType;
        (type == wxT("1") ? tokenSymmetric : type == wxT("2") ? tokenRsa : tokenNone)->SetValue(true);
        customPassword = account->password;
        oldPassword = account->oldPassword;
        certificate = account->certificate;
        privateKey = account->privateKey;
        Derive();
        loadedPassword = currentPassword;
        ShowTimeStamp(lastPasswordChange, account->lastPasswordChange, lastPasswordChangeTime);
        ShowLastUpdate(account->lastUpdate);
    }
    if (rowIcon.IsOk())
        webIconButton->SetBitmap(rowIcon, wxLEFT);
    UpdateHyperlinkControls(account);
}

void PanelAccounts::ReadDerivationInputs(Account& into, const Account* stored)
{
    // What the save stores: an input the user changed gives its text without blanks at either end, an
    // untouched one the stored text.
    auto text = [stored](wxTextCtrl* input, const wxString& storedText, wxString& field) {
        wxString value;
        if (stored != nullptr && !input->IsModified()) {
            value = storedText;
        } else {
            wxString shown = SecretInput::Read(input);
            value.swap(shown);
            if (input->IsModified())
                value.Trim(true).Trim(false);
        }
        CryptoHelper::ShredString(field);
        field.swap(value);
    };
    const wxString none;  // not a new empty text beside a field: the choice would copy the field
    text(provider, stored != nullptr ? stored->provider : none, into.provider);
    text(signInId, stored != nullptr ? stored->signInId : none, into.signInId);
    text(variation, stored != nullptr ? stored->variation : none, into.variation);
    into.punctuation = stored != nullptr && !Touched(punctuation) ? stored->punctuation
                                                                 : wxString(punctuation->GetValue() ? "1" : "0");
    into.passwordLength = stored != nullptr && !Touched(passwordLength) ? stored->passwordLength
                                                                       : Decimal(passwordLength->GetValue());
}

wxString PanelAccounts::GeneratePassword()
{
    Account form;
    ReadDerivationInputs(form, HasCurrentRecord() ? &derivedFrom : nullptr);
    return Common::AccountPassword(form);  // form's destructor shreds its texts
}

wxString PanelAccounts::GetPassword()
{
    return automaticPasswordRadio->GetValue() ? generatedPassword : customPassword;
}

void PanelAccounts::Derive()
{
    CryptoHelper::ReplaceString(generatedPassword, GeneratePassword());
    CryptoHelper::ReplaceString(currentPassword, GetPassword());
}

bool PanelAccounts::ValidateInput()
{
    bool complete = RecordPageOf<Account>::ValidateInput();
    // The secrets are checked by their working strings: a covered field shows the cover-up instead.
    auto required = [&complete](wxTextCtrl* field, const wxString& value) {
        field->SetBackgroundColour(value.empty() ? Global::ColourInputBackgroundError
                                                 : Global::ColourInputBackgroundEdit);
        field->Refresh();
        complete = complete && !value.empty();
    };
    if (customPasswordRadio->GetValue())
        required(passwordField, customPassword);
    if (tokenSymmetric->GetValue() || tokenRsa->GetValue())
        required(certificateField, certificate);
    if (tokenRsa->GetValue())
        required(privateKeyField, privateKey);
    return complete;
}

wxString PanelAccounts::AutomaticPasswordQuestion(const wxString& changed)
{
    wxString text = wxT("Saving changes this account's automatic password");
    text << (changed.empty() ? wxString(wxT(".")) : wxT(": it is made from the changed ") + changed + wxT("."));
    text << wxT("\nThe current password is kept as Old Password.\n\nSave anyway?");
    return text;
}

wxString PanelAccounts::ChangedDerivationInputs(const Account& form) const
{
    std::vector<wxString> changed;
    if (form.provider != derivedFrom.provider)
        changed.push_back(wxT("Provider"));
    if (form.signInId != derivedFrom.signInId)
        changed.push_back(wxT("Id"));
    if (form.variation != derivedFrom.variation)
        changed.push_back(wxT("Variation"));
    if (AccountSettings::ReadPasswordLength(form.passwordLength) !=
        AccountSettings::ReadPasswordLength(derivedFrom.passwordLength))
        changed.push_back(wxT("Length"));
    if ((form.punctuation != wxT("0")) != (derivedFrom.punctuation != wxT("0")))
        changed.push_back(wxT("punctuation choice"));
    wxString words;
    for (size_t i = 0; i < changed.size(); ++i) {
        if (i > 0)
            words << (i + 1 == changed.size() ? wxT(" and ") : wxT(", "));
        words << changed[i];
    }
    return words;
}

bool PanelAccounts::ConfirmSave()
{
    // The automatic password is made from the provider, the id, the variation, the length and the
    // alphabet, so correcting the spelling of one of them gives the account another password, which the
    // site does not know. Only a password that was automatic and stays so changes that way: a custom
    // password typed, or a switch between the two kinds, is the user's own choice. Without a password
    // in effect there is nothing to lose.
    if (editMode != EditModeEdit || !HasCurrentRecord() || !storedAutomatic || !automaticPasswordRadio->GetValue() ||
        loadedPassword.empty())
        return true;
    // The password the save would store, read from the form as the save reads it.
    Account form;
    ReadDerivationInputs(form, &derivedFrom);
    wxString next = Common::AccountPassword(form);
    const bool changes = next != loadedPassword;
    CryptoHelper::ShredString(next);
    if (!changes)
        return true;
    return Tell(AutomaticPasswordQuestion(ChangedDerivationInputs(form)), wxT("Warning"),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

Account* PanelAccounts::BuildRecord(Account* stored, const wxDateTime& savedAt)
{
    Account* record = RecordPageOf<Account>::BuildRecord(stored, savedAt);
    // Each setting comes from its control when adding or when the user changed it; otherwise the stored
    // text stays, also one the control cannot show.
    auto setting = [stored, this](wxWindow* control, const wxString& storedText, const wxString& shown) {
        return stored != nullptr && !Touched(control) ? storedText : shown;
    };
    ReadDerivationInputs(*record, stored);
    record->automaticSignIn = setting(autoSignIn, record->automaticSignIn, autoSignIn->GetValue() ? "1" : "0");
    record->browserDelay = setting(browserDelay, record->browserDelay, Decimal(browserDelay->GetValue()));
    record->signInSequence =
        setting(signInSequence, record->signInSequence, Decimal(signInSequence->GetSelection()));
    record->securityTokenType =
        setting(tokenNone, record->securityTokenType,
                tokenNone->GetValue() ? wxT("0") : tokenSymmetric->GetValue() ? wxT("1") : wxT("2"));

    const bool automatic = automaticPasswordRadio->GetValue();
    if (automatic)
        Shred({&customPassword});
    CryptoHelper::ReplaceString(record->password, customPassword);
    // The password in effect is derived from the record as stored, exactly as the sign-in derives it.
    Shred({&generatedPassword, &currentPassword});
    if (automatic)
        CryptoHelper::ReplaceString(generatedPassword, Common::AccountPassword(*record));
    CryptoHelper::ReplaceString(currentPassword, GetPassword());

    bool passwordChanged = false;
    if (stored != nullptr && currentPassword != loadedPassword) {
        Shred({&oldPassword});
        oldPassword = loadedPassword;
        passwordChanged = true;
    }
    CryptoHelper::ReplaceString(record->oldPassword, oldPassword);
    CryptoHelper::ReplaceString(record->certificate, certificate);
    CryptoHelper::ReplaceString(record->privateKey, privateKey);
    if (stored != nullptr && (certificate != stored->certificate || privateKey != stored->privateKey))
        passwordChanged = true;
    // The stored date stays, also one that does not read as a date, unless the password, the
    // certificate or the key changed.
    if (stored == nullptr || passwordChanged) {
        lastPasswordChangeTime = savedAt;
        record->lastPasswordChange = FormatTimeStamp(savedAt);
    }
    shownUpdateTime = savedAt;
    return record;
}

void PanelAccounts::RecordSaved(Account* saved)
{
    Shred({&loadedPassword});
    loadedPassword = currentPassword;
    derivedFrom.ShredData();
    derivedFrom.provider = saved->provider;
    derivedFrom.signInId = saved->signInId;
    derivedFrom.variation = saved->variation;
    derivedFrom.punctuation = saved->punctuation;
    derivedFrom.passwordLength = saved->passwordLength;
    storedAutomatic = saved->password.empty();
    touched.clear();
    for (wxTextCtrl* input : {provider, signInId, variation, accountInfo, url})
        input->DiscardEdits();
    ShowTimeStamp(lastPasswordChange, saved->lastPasswordChange, lastPasswordChangeTime);
    ShowLastUpdate(saved->lastUpdate);
    if (rowIcon.IsOk())
        webIconButton->SetBitmap(rowIcon, wxLEFT);
    UpdateHyperlinkControls(saved);
}

void PanelAccounts::DropWorkingValues()
{
    ShowPassword(false);
    Shred({&loadedPassword, &currentPassword, &generatedPassword, &customPassword, &oldPassword, &certificate,
           &privateKey, &securityToken});
    derivedFrom.ShredData();
    storedAutomatic = false;
    touched.clear();
}

// ---------------------------------------------------------------------------------------------
// Passwords, covering and the token

void PanelAccounts::ShowPassword(bool visible)
{
    passwordVisible = visible;
    if (showPasswordButton != nullptr)
        showPasswordButton->SetLabel(visible ? wxT("Hide Password") : wxT("Show Password"));
}

void PanelAccounts::ShowSecret(wxTextCtrl* field, const wxString& value, bool visible)
{
    const bool cover = !visible && !value.empty();
    ShowStoredText(field, cover ? passwordCoverupString : value);
    if (cover)
        covered.insert(field);
    else
        covered.erase(field);
    field->Refresh(false);
}

void PanelAccounts::LoadPasswordControls()
{
    ShowSecret(passwordField, currentPassword, passwordVisible);
    ShowSecret(oldPasswordField, oldPassword, passwordVisible);
}

void PanelAccounts::LoadSecurityTokenControls()
{
    ShowSecret(certificateField, certificate, passwordVisible);
    ShowSecret(privateKeyField, privateKey, passwordVisible);
    // An error text is no secret and must be read as what it is.
    ShowSecret(securityTokenField, securityToken, passwordVisible || Common::IsSecurityTokenError(securityToken));
}

wxString& PanelAccounts::SecretOf(wxTextCtrl* field)
{
    if (field == oldPasswordField)
        return oldPassword;
    if (field == certificateField)
        return certificate;
    if (field == privateKeyField)
        return privateKey;
    return customPasswordRadio->GetValue() ? customPassword : currentPassword;
}

void PanelAccounts::OnSecretFocus(wxFocusEvent& event)
{
    event.Skip();
    // Editing a covered field starts it empty: what is typed replaces the secret, and leaving without
    // typing keeps it. The cover-up itself never becomes a value.
    auto* field = wxDynamicCast(event.GetEventObject(), wxTextCtrl);
    if (field != nullptr && covered.count(field) != 0 && field->IsEditable()) {
        covered.erase(field);
        ShowStoredText(field, wxString());
    }
}

void PanelAccounts::OnSecretFocusLost(wxFocusEvent& event)
{
    event.Skip();
    auto* field = wxDynamicCast(event.GetEventObject(), wxTextCtrl);
    if (field != nullptr && !passwordVisible && covered.count(field) == 0)
        ShowSecret(field, SecretOf(field), false);
}

wxString PanelAccounts::TakeSecretText(wxTextCtrl* field)
{
    // One text on every path, cut in place: a second text would be a copy freed unwiped.
    wxString text = SecretInput::Read(field);
    if (covered.count(field) == 0)
        return text;
    // A change that reached the field while it showed the cover-up (without the focus, as a paste can):
    // only what replaced part of the cover-up counts, as if the field had started empty.
    const wxString& cover = passwordCoverupString;
    size_t prefix = 0;
    while (prefix < text.length() && prefix < cover.length() && text[prefix] == cover[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < text.length() - prefix && suffix < cover.length() - prefix &&
           text[text.length() - 1 - suffix] == cover[cover.length() - 1 - suffix])
        ++suffix;
    text.erase(text.length() - suffix);
    text.erase(0, prefix);
    covered.erase(field);
    ShowStoredText(field, text);
    field->MarkDirty();
    field->SetInsertionPointEnd();
    return text;
}

void PanelAccounts::StripLeadingBlanks(wxTextCtrl* input)
{
    // Only what the user types loses its leading blanks: a stored text stays as it is.
    if (!input->IsModified())
        return;
    wxString value = SecretInput::Read(input);
    const size_t length = value.length();
    value.Trim(false);
    if (value.length() != length) {
        const long removed = static_cast<long>(length - value.length());
        const long caret = input->GetInsertionPoint();
        SecretInput::Show(input, value);
        input->MarkDirty();
        input->SetInsertionPoint(caret > removed ? caret - removed : 0);
    }
    CryptoHelper::ShredString(value);
}

void PanelAccounts::OnGeneratePassword(wxCommandEvent& event)
{
    if (!controlEventsEnabled)
        return;
    if (event.GetId() == ID_PUNCTUATION)
        touched.insert(punctuation);
    controlEventsEnabled = false;
    for (wxTextCtrl* input : {provider, signInId, variation})
        StripLeadingBlanks(input);
    controlEventsEnabled = true;
    Derive();
    LoadPasswordControls();
}

void PanelAccounts::OnAutomaticPasswordChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    const bool automatic = automaticPasswordRadio->GetValue();
    CryptoHelper::ReplaceString(generatedPassword, GeneratePassword());
    // Switching to a custom password keeps the password in effect until the user types another.
    if (!automatic && customPassword.empty())
        customPassword = generatedPassword;
    CryptoHelper::ReplaceString(currentPassword, GetPassword());

    variation->Enable(automatic);
    punctuation->Enable(automatic);
    passwordLength->Enable(automatic);
    SetSpinPinned(passwordLength, automatic, AccountSettings::PasswordLengthMin, AccountSettings::PasswordLengthMax);
    generatePasswordButton->Enable(automatic);
    variation->SetEditable(automatic);
    passwordField->SetEditable(!automatic);
    LoadPasswordControls();
    variation->SetBackgroundColour(automatic ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView);
    passwordField->SetBackgroundColour(automatic ? Global::ColourInputBackgroundView
                                                 : Global::ColourInputBackgroundEdit);
    if (!automatic) {
        passwordField->SetFocus();
        passwordField->SelectAll();
    }
    for (wxWindow* w : std::initializer_list<wxWindow*>{variation, punctuation, passwordField})
        w->Refresh();
}

void PanelAccounts::OnPasswordLengthChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    touched.insert(passwordLength);
    Derive();
    if (automaticPasswordRadio->GetValue() && passwordVisible && !generatedPassword.empty())
        ShowSecret(passwordField, currentPassword, true);
}

void PanelAccounts::OnCustomPasswordChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled || !customPasswordRadio->GetValue())
        return;
    CryptoHelper::ReplaceString(customPassword, TakeSecretText(passwordField));
    // The password in effect is the one typed: Show, Copy and the token read it before any save.
    CryptoHelper::ReplaceString(currentPassword, GetPassword());
}

void PanelAccounts::OnOldPasswordChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    CryptoHelper::ReplaceString(oldPassword, TakeSecretText(oldPasswordField));
}

void PanelAccounts::OnCertificateChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled || !(tokenSymmetric->GetValue() || tokenRsa->GetValue()))
        return;
    CryptoHelper::ReplaceString(certificate, TakeSecretText(certificateField));
}

void PanelAccounts::OnPrivateKeyChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled || !tokenRsa->GetValue())
        return;
    CryptoHelper::ReplaceString(privateKey, TakeSecretText(privateKeyField));
}

void PanelAccounts::OnShowPassword(wxCommandEvent&)
{
    if (RefuseUnreadable())
        return;
    ShowPassword(!passwordVisible);
    LoadPasswordControls();
    LoadSecurityTokenControls();
}

void PanelAccounts::OnSecurityTokenTypeChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    touched.insert(tokenNone);
    const bool K = tokenRsa->GetValue();
    const bool T = tokenSymmetric->GetValue() || K;
    for (wxWindow* w : tokenRows)
        w->Show(T);
    for (wxWindow* w : keyRows)
        w->Show(K);
    certificateField->SetEditable(T);
    privateKeyField->SetEditable(K);
    generateCertificateButton->Enable(T);
}

void PanelAccounts::OnGenerateCertificate(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    if ((!certificate.empty() || !privateKey.empty()) &&
        Tell(wxT("Certificate/Signature is already defined.\n\nGenerate a new Certificate/Signature?"), wxT("Warning"),
             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return;
    Shred({&certificate, &privateKey});
    if (tokenRsa->GetValue()) {
        ByteArray modulus, prime1, prime2, privateExponent, publicExponent;
        CryptoRSA::GenerateKeys(&modulus, &prime1, &prime2, &privateExponent, &publicExponent, RsaKeyBits);
        // Put together in place, in room reserved beforehand: the toolkit's operator+ and a growing text
        // would leave copies of the key freed unwiped.
        const wxString exponent = ByteArray::ConvertByteArrayToHexString(&publicExponent);
        wxString digits = ByteArray::ConvertByteArrayToHexString(&privateExponent);
        privateKey.reserve(digits.length() + 1 + exponent.length());
        privateKey << digits << wxT('-') << exponent;
        CryptoHelper::ReplaceString(digits, ByteArray::ConvertByteArrayToHexString(&modulus));
        certificate.reserve(2 * CertificateBytes + 4);
        certificate << digits << wxT('-') << exponent << wxT('-');
        for (ByteArray* number : {&modulus, &prime1, &prime2, &privateExponent, &publicExponent})
            CryptoHelper::ShredByteArray(number);
        // Random filling up to the key bytes every certificate gives.
        const int filler = CertificateBytes - (static_cast<int>(certificate.length()) - 2) / 2;
        std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(filler));
        CryptoHelper::ReplaceString(digits, ByteArray::ConvertByteArrayToHexString(random.get()));
        certificate << digits;
        CryptoHelper::ShredString(digits);
        CryptoHelper::ShredByteArray(random.get());
    } else {
        std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(CertificateBytes));
        CryptoHelper::ReplaceString(certificate, ByteArray::ConvertByteArrayToHexString(random.get()));
        CryptoHelper::ShredByteArray(random.get());
    }
    LoadSecurityTokenControls();
}

void PanelAccounts::OnCopySecurityToken(wxCommandEvent&)
{
    if (RefuseUnreadable())
        return;
    CryptoHelper::ReplaceString(securityToken,
                                Common::GenerateSecurityToken(currentPassword, certificate, privateKey,
                                                              tokenRsa->GetValue() ? wxT("2") : wxT("1")));
    // An error text is shown as it is and never copied: pasted into a site it would pass for a token.
    if (Common::IsSecurityTokenError(securityToken)) {
        ShowSecret(securityTokenField, securityToken, true);
        return;
    }
    ShowStoredText(securityTokenField, passwordVisible ? securityToken : passwordCoverupString);
    if (passwordVisible)
        covered.erase(securityTokenField);
    else
        covered.insert(securityTokenField);
    actions.CopyAndTell(securityToken, true, wxT("Security token"));
}

void PanelAccounts::OnProviderTextChanged(wxCommandEvent& event)
{
    if (!controlEventsEnabled || !provider->IsEditable())
        return;
    OnGeneratePassword(event);
    if (!url->IsEmpty() || provider->IsEmpty())
        return;
    wxString typed = SecretInput::Read(provider);
    const wxString domain = Web::GetDomain(typed);
    CryptoHelper::ShredString(typed);
    wxString address;
    int sequence = 0;
    Web::GetTopWebsiteLogin(domain, address, sequence);
    if (!address.empty()) {
        ShowStoredText(url, address);
        url->MarkDirty();  // put there to be saved
    }
    signInSequence->SetSelection(sequence >= 0 && sequence < AccountSettings::SignInSequenceCount ? sequence : 0);
    touched.insert(signInSequence);
}

void PanelAccounts::OnAutoSignInChanged(wxCommandEvent&)
{
    if (!controlEventsEnabled)
        return;
    touched.insert(autoSignIn);
    const bool S = autoSignIn->GetValue();
    browserDelay->Enable(S);
    SetSpinPinned(browserDelay, S, AccountSettings::BrowserDelayMin, AccountSettings::BrowserDelayMax);
    signInSequence->Enable(S);
    signInSequence->SetBackgroundColour(S ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView);
    signInSequence->Refresh();
}

void PanelAccounts::OnOnlineSignIn(wxCommandEvent&)
{
    if (editMode != EditModeView || selectedRow == nullptr || rows == nullptr)
        return;
    const int position = rows->IndexOf(selectedRow);
    if (position < 1)
        return;
    // The page does not handle the command: it rises to the main window, which signs in before this
    // returns.
    wxCommandEvent command(wxEVT_MENU, SignInCommandId);
    command.SetInt(position);
    command.SetEventObject(this);
    GetEventHandler()->ProcessEvent(command);
}
