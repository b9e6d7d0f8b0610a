/*
 * Adapts the generic record page to accounts, whose password may be derived from other fields.
 * FillForm loads an account, shreds the previous working secrets and copies the new ones into
 * member strings. derivedFrom keeps the derivation inputs and loadedPassword the password in
 * effect, both as last loaded or saved. ConfirmSave derives the password a save would produce and
 * asks before an automatic password changes. BuildRecord writes the form into a record, keeping
 * stored text for controls the user left alone, and RecordSaved then moves the baseline to the
 * saved record.
 */
#include "pages/panelaccounts.h"

#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "controls/hyperlink.h"
#include "core/passwords/common.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "pages/panelaccounts_internal.h"
#include "web/web.h"
#include "core/records/accountsettings.h"

using namespace AccountsPage;

namespace {

// Numeric control values are stored as decimal text, such as 16 giving "16".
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
    // All eight working secret strings are shredded when the page goes away, not just released.
    Shred({&loadedPassword, &currentPassword, &generatedPassword, &customPassword, &oldPassword, &certificate,
           &privateKey, &securityToken});
}

void PanelAccounts::Shred(std::initializer_list<wxString*> texts)
{
    for (wxString* text : texts)
        CryptoHelper::ShredString(*text);
}

void PanelAccounts::DescribeRecord(ItemDescriptor* row, Account* account)
{
    row->title = account->provider;
    row->subtitle = account->signInId;
    row->subtitlePrefix = wxT(": ");
}

wxBitmap PanelAccounts::LoadRowIcon(const wxString& source)
{
    // Without a source the base page's icon is used; otherwise the small web icon for that source.
    if (source.empty())
        return RecordPageOf<Account>::LoadRowIcon(source);
    return Web::LoadSmallIcon(source);
}

void PanelAccounts::ReadImageRequest(Account* account, ImageRequest& request)
{
    // One icon per account, looked up by its provider and login URL.
    request.icons.emplace_back(account->provider, account->loginUrl);
}

void PanelAccounts::ShowCurrentRecordImages(const ImageRequest&)
{
    // An invalid icon leaves the button's current bitmap in place.
    if (rowIcon.IsOk())
        webIconButton->SetBitmap(rowIcon, wxLEFT);
}

void PanelAccounts::RecordsChanged()
{
    // The event goes through this window's own handler chain with the page as its object.
    wxCommandEvent changed(EVT_RECORDS_CHANGED, GetId());
    changed.SetEventObject(this);
    ProcessWindowEvent(changed);
}

void PanelAccounts::UpdateHyperlinkControls(Account* account)
{
    // With no account the link is shown with an empty address and false.
    RecordActions::ShowLink(gotoUrl, account != nullptr ? account->loginUrl : wxString(), account != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Between form and record

void PanelAccounts::FillForm(Account* account)
{
    RecordPageOf<Account>::FillForm(account);
    // The previous record's secrets are shredded before any of this record's values are copied in.
    Shred({&loadedPassword, &currentPassword, &generatedPassword, &customPassword, &oldPassword, &certificate,
           &privateKey, &securityToken});
    derivedFrom.ShredData();
    // An empty stored password marks an automatic one, the same test that picks the radio button
    // below; with no account this is false.
    storedAutomatic = account != nullptr && account->password.empty();
    touched.clear();
    // The ranges are set before the values below, so the read length and delay fall inside them.
    passwordLength->SetRange(AccountSettings::PasswordLengthMin, AccountSettings::PasswordLengthMax);
    browserDelay->SetRange(AccountSettings::BrowserDelayMin, AccountSettings::BrowserDelayMax);
    for (wxTextCtrl* secret : {passwordField, oldPasswordField, certificateField, privateKeyField, securityTokenField})
        ShowSecret(secret, wxString(), true);

    // A null account means adding: every control gets its default.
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
        // The baseline that untouched derivation inputs read from, and that
        // ChangedDerivationInputs compares against.
        derivedFrom.provider = account->provider;
        derivedFrom.signInId = account->signInId;
        derivedFrom.variation = account->variation;
        derivedFrom.punctuation = account->punctuation;
        derivedFrom.passwordLength = account->passwordLength;
        (account->password.empty() ? automaticPasswordRadio : customPasswordRadio)->SetValue(true);
        // Any text other than "0", including an empty one, shows as on.
        punctuation->SetValue(account->punctuation != wxT("0"));
        passwordLength->SetValue(AccountSettings::ReadPasswordLength(account->passwordLength));
        autoSignIn->SetValue(account->automaticSignIn != wxT("0"));
        browserDelay->SetValue(AccountSettings::ReadBrowserDelay(account->browserDelay));
        signInSequence->SetSelection(AccountSettings::ReadSignInSequence(account->signInSequence));
        // A type the page does not know makes no token: it shows as none, and stays stored as it is.
        const wxString& type = account->securityTokenType;
        (type == wxT("1") ? tokenSymmetric : type == wxT("2") ? tokenRsa : tokenNone)->SetValue(true);
        // The secrets are kept in working strings, because the fields themselves were just cleared
        // by ShowSecret.
        customPassword = account->password;
        oldPassword = account->oldPassword;
        certificate = account->certificate;
        privateKey = account->privateKey;
        // Derive reads the radio buttons and working strings set above, so it must come after
        // them; its result becomes the baseline password.
        Derive();
        loadedPassword = currentPassword;
        ShowTimeStamp(lastPasswordChange, account->lastPasswordChange, lastPasswordChangeTime);
        ShowLastUpdate(account->lastUpdate);
    }
    if (rowIcon.IsOk())
        webIconButton->SetBitmap(rowIcon, wxLEFT);
    UpdateHyperlinkControls(account);
}

// An untouched input gives the stored text, and a changed one the read text trimmed at both ends,
// so " Bank " becomes "Bank". When adding, an unmodified input is read but not trimmed. The
// field's previous text is shredded before the swap.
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
    // The checkbox gives "1" or "0" only when adding or after the user touched it.
    into.punctuation = stored != nullptr && !Touched(punctuation) ? stored->punctuation
                                                                 : wxString(punctuation->GetValue() ? "1" : "0");
    into.passwordLength = stored != nullptr && !Touched(passwordLength) ? stored->passwordLength
                                                                       : Decimal(passwordLength->GetValue());
}

wxString PanelAccounts::GeneratePassword()
{
    Account form;
    // While adding there is no baseline, so every input comes from its control.
    ReadDerivationInputs(form, HasCurrentRecord() ? &derivedFrom : nullptr);
    return Common::AccountPassword(form);  // form's destructor shreds its texts
}

wxString PanelAccounts::GetPassword()
{
    return automaticPasswordRadio->GetValue() ? generatedPassword : customPassword;
}

void PanelAccounts::Derive()
{
    // The generated password is replaced first, because GetPassword may return it.
    CryptoHelper::ReplaceString(generatedPassword, GeneratePassword());
    CryptoHelper::ReplaceString(currentPassword, GetPassword());
}

bool PanelAccounts::ValidateInput()
{
    // The base validation runs first; each required secret below then colours its field and can
    // only turn the result false.
    bool complete = RecordPageOf<Account>::ValidateInput();
    // The secrets are checked by their working strings: a covered field shows the cover-up instead.
    auto required = [&complete](wxTextCtrl* field, const wxString& value) {
        field->SetBackgroundColour(value.empty() ? Global::ColourInputBackgroundError
                                                 : Global::ColourInputBackgroundEdit);
        field->Refresh();
        complete = complete && !value.empty();
    };
    // A custom password is required only under the custom radio; either token type needs a
    // certificate, and only the RSA type needs a private key.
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
    // The names are joined in English: one gives "Length", two give "Provider and Id", three give
    // "Provider, Id and Variation".
    std::vector<wxString> changed;
    if (form.provider != derivedFrom.provider)
        changed.push_back(wxT("Provider"));
    if (form.signInId != derivedFrom.signInId)
        changed.push_back(wxT("Id"));
    if (form.variation != derivedFrom.variation)
        changed.push_back(wxT("Variation"));
    // Lengths are compared as read numbers and punctuation as on or off, so texts that read the
    // same count as unchanged.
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
    // Uses derivedFrom as the stored values, so untouched inputs give the same text BuildRecord
    // would store.
    ReadDerivationInputs(form, &derivedFrom);
    wxString next = Common::AccountPassword(form);
    const bool changes = next != loadedPassword;
    // The candidate password is shredded at once; only the comparison result is kept.
    CryptoHelper::ShredString(next);
    if (!changes)
        return true;
    // Only a Yes answer returns true.
    return Tell(AutomaticPasswordQuestion(ChangedDerivationInputs(form)), wxT("Warning"),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxYES;
}

Account* PanelAccounts::BuildRecord(Account* stored, const wxDateTime& savedAt)
{
    // The base builds the record first; its derivation fields are then overwritten by
    // ReadDerivationInputs.
    Account* record = RecordPageOf<Account>::BuildRecord(stored, savedAt);
    // Each setting comes from its control when adding or when the user changed it; otherwise the stored
    // text stays, also one the control cannot show.
    auto setting = [stored, this](wxWindow* control, const wxString& storedText, const wxString& shown) {
        // storedText is the record's field as the base built it, kept when editing an untouched
        // control.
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

    // Under the automatic choice the custom password is shredded, so the record's password is
    // empty, which is what marks it automatic.
    const bool automatic = automaticPasswordRadio->GetValue();
    if (automatic)
        Shred({&customPassword});
    CryptoHelper::ReplaceString(record->password, customPassword);
    // The password in effect is derived from the record as stored, exactly as the sign-in derives it.
    Shred({&generatedPassword, &currentPassword});
    // The generated password is derived from the record just built, so it matches what sign-in
    // derives from the stored fields.
    if (automatic)
        CryptoHelper::ReplaceString(generatedPassword, Common::AccountPassword(*record));
    CryptoHelper::ReplaceString(currentPassword, GetPassword());

    bool passwordChanged = false;
    // Only an edit whose password in effect differs from the loaded one moves the loaded password
    // into Old Password.
    if (stored != nullptr && currentPassword != loadedPassword) {
        Shred({&oldPassword});
        oldPassword = loadedPassword;
        passwordChanged = true;
    }
    CryptoHelper::ReplaceString(record->oldPassword, oldPassword);
    CryptoHelper::ReplaceString(record->certificate, certificate);
    CryptoHelper::ReplaceString(record->privateKey, privateKey);
    // A changed certificate or private key also counts as a password change.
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
    // The saved record becomes the new baseline for the next ConfirmSave and BuildRecord.
    loadedPassword = currentPassword;
    derivedFrom.ShredData();
    derivedFrom.provider = saved->provider;
    derivedFrom.signInId = saved->signInId;
    derivedFrom.variation = saved->variation;
    derivedFrom.punctuation = saved->punctuation;
    derivedFrom.passwordLength = saved->passwordLength;
    storedAutomatic = saved->password.empty();
    touched.clear();
    // Clearing the modified flags makes the next save read these inputs from the stored text again
    // until the user edits them.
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
    // The password is hidden before the working secrets it may show are shredded.
    ShowPassword(false);
    Shred({&loadedPassword, &currentPassword, &generatedPassword, &customPassword, &oldPassword, &certificate,
           &privateKey, &securityToken});
    derivedFrom.ShredData();
    storedAutomatic = false;
    touched.clear();
}

