#include "pages/panelaccounts.h"

#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "core/passwords/common.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "pages/panelaccounts_internal.h"
#include "web/web.h"
#include "core/records/accountsettings.h"
#include "core/crypto/cryptorsa.h"

using namespace AccountsPage;

namespace {

// The key of the type "2" token: 384 bits, as the token's signature expects.
const int RsaKeyBits = 384;
// The certificate's digits, without its "-", always give this many key bytes.
const int CertificateBytes = 512;

}  // namespace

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
