#include "dialogs/settings.h"

#include <ctime>
#include <memory>
#include <map>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "controls/dialog.h"
#include "controls/placement.h"
#include "controls/passwordtext.h"
#include "core/records/configuration.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "dialogs/databasechange.h"
#include "dialogs/shredonexit.h"

namespace {
const int ID_CLOUD_DISABLED = 10901;
const int ID_CLOUD_APPLE = 10902;
const int ID_CLOUD_DROPBOX = 10903;
const int ID_USERID = 10951;
const int ID_PASSWORD = 10952;
const int FieldMaxLength = 100;

const wxChar* const CloudServiceTip =
    wxT("Cloud Service - set cloud service for database synchronization. This edition has no cloud service and "
        "synchronises nothing: only Disabled can be chosen, and a service the database names is kept for a later "
        "edition.");
const wxChar* const UserIdTip =
    wxT("User Id - enter your name, alias, email or another identification for cloud service sign in.");
const wxChar* const PasswordTip =
    wxT("Password - enter password for cloud service sign in. For cloud service you should use strong password just "
        "like for your password manager (recommended at least 8 characters). Strong password should have some "
        "letters capitalized and use punctuation marks `~!@#$%^&*()-=_+[]\\{}|;':,./<>?\n");

// This edition has no cloud service: the two services cannot be chosen, and where the database names one
// (a database made elsewhere, or the default name that sign-in puts in place of an unknown one) the
// dialog says that nothing is synchronised.
const wxChar* const NotInThisEdition = wxT(" (not in this edition)");
const wxChar* const DropboxText =
    wxT("The database names Dropbox, but this edition has no cloud service and synchronises nothing: the name, "
        "the user id and the password are only kept in the database, for a later edition. Choose Disabled to "
        "remove them.\n");
const wxChar* const AppleText =
    wxT("The database names Apple iCloud, but this edition has no cloud service and synchronises nothing: the "
        "name is only kept in the database, for a later edition. Choose Disabled to remove it.\n");
const wxChar* const DisabledText =
    wxT("Cloud service is disabled: Database synchronization not available. Saving removes a stored cloud password.");

// The bit 0x20 asks for a label of several lines.
const long MultiLineLabelStyle = wxST_NO_AUTORESIZE | 0x20;

int SettingsTextWidth(wxWindow* window, const wxString& text)
{
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    wxCoord width = 0, height = 0;
    dc.GetTextExtent(text, &width, &height);
    return width;
}

// The widest text an update time can show in this locale, in the field's font. The locale's formats
// may hold month and weekday names, a twelve-hour clock's marks and numbers of one or two digits:
// every day of a leap year (in the morning and in the afternoon) is formatted, then every hour of the
// widest of those days, each with its digits written as the font's widest digit, and the widest text
// is taken (most are the same text, measured once).
wxString SettingsWidestUpdateTime(wxWindow* field)
{
    wxChar widestDigit = wxT('0');
    int digitWidth = -1;
    for (wxChar digit = wxT('0'); digit <= wxT('9'); ++digit) {
        const int width = SettingsTextWidth(field, wxString(digit));
        if (width > digitWidth) {
            digitWidth = width;
            widestDigit = digit;
        }
    }
    std::map<wxString, int> measured;
    wxString widest;
    int widestWidth = -1;
    // True when the moment's text, so written, is the widest yet.
    const auto widens = [&](const wxDateTime& moment) {
        wxString text = SettingsDialog::FormatUpdateTime(moment);
        for (wxString::iterator it = text.begin(); it != text.end(); ++it)
            if (*it >= wxT('0') && *it <= wxT('9'))
                *it = widestDigit;
        auto found = measured.find(text);
        if (found == measured.end())
            found = measured.emplace(text, SettingsTextWidth(field, text)).first;
        if (found->second <= widestWidth)
            return false;
        widestWidth = found->second;
        widest = text;
        return true;
    };
    const wxDateTime first(1, wxDateTime::Jan, 2028, 0, 0, 0);
    wxDateTime widestDay = first;
    for (int day = 0; day < 366; ++day) {
        const wxDateTime date = first + wxDateSpan::Days(day);
        for (int hour : {1, 13})
            if (widens(wxDateTime(date.GetDay(), date.GetMonth(), date.GetYear(), hour, 0, 0)))
                widestDay = date;
    }
    for (int hour = 0; hour < 24; ++hour)
        widens(wxDateTime(widestDay.GetDay(), widestDay.GetMonth(), widestDay.GetYear(), hour, 0, 0));
    return widest;
}
}  // namespace

wxBEGIN_EVENT_TABLE(SettingsDialog, wxDialog)
    EVT_INIT_DIALOG(SettingsDialog::OnInitDialog)
    EVT_CLOSE(SettingsDialog::OnClose)
    EVT_BUTTON(wxID_SAVE, SettingsDialog::OnSave)
    EVT_BUTTON(wxID_CANCEL, SettingsDialog::OnCancel)
    EVT_RADIOBUTTON(ID_CLOUD_DISABLED, SettingsDialog::OnRadioButtonChanged)
    EVT_RADIOBUTTON(ID_CLOUD_APPLE, SettingsDialog::OnRadioButtonChanged)
    EVT_RADIOBUTTON(ID_CLOUD_DROPBOX, SettingsDialog::OnRadioButtonChanged)
wxEND_EVENT_TABLE()

SettingsDialog::SettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
    const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    WindowPlacement::ShowAtOwnGeometry(this);
}

void SettingsDialog::OnInitDialog(wxInitDialogEvent& event)
{
    wxWindowBase::OnInitDialog(event);
    GetClientSize(&clientWidth, &clientHeight);
    SetFont(Global::FontDetailLabel);
    const int W = clientWidth;

    const long labelStyle = wxALIGN_RIGHT | wxST_NO_AUTORESIZE;
    Dialog::CreateFittingLabels(this, 10, labelStyle, {
        {&cloudServiceLabel, wxT("Cloud Service:"), 23, 160, wxT("Label_CloudService")},
        {&userIdLabel, wxT("User Id (name, alias, email)"), 98, 160, wxT("Label_UserId")},
        {&passwordLabel, wxT("Password"), 123, 160, wxT("Label_Password")},
        {&cloudHintLabel, wxT("Hint:"), 148, 160, wxT("Label_CloudHint")},
        {&lastUpdateLabel, wxT("Last Update"), 303, 160, wxT("Label_LastUpdate")},
        {&previousUpdateLabel, wxT("Previous Update"), 328, 160, wxT("Label_PreviousUpdate")},
    });
    cloudInfoLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(180, 148), wxSize(W - 190, 132),
        MultiLineLabelStyle, wxT("Label_CloudInfo"));
    cloudInfoLabel->SetFont(Global::FontDetailText);
    cloudInfoLabel->SetForegroundColour(Global::ColourDetailText);

    const wxTextValidator noFilter(wxFILTER_NONE);
    const wxSize radioSize(W - 190, 22);
    cloudDisabledRadio = new wxRadioButton(this, ID_CLOUD_DISABLED, wxT("Disabled"), wxPoint(180, 20), radioSize,
        wxRB_GROUP, noFilter, wxT("CloudDisabled"));
    cloudAppleRadio = new wxRadioButton(this, ID_CLOUD_APPLE, wxString(wxT("Apple iCloud")) + NotInThisEdition,
        wxPoint(180, 45), radioSize, 0, noFilter, wxT("CloudApple"));
    cloudDropboxRadio = new wxRadioButton(this, ID_CLOUD_DROPBOX, wxString(wxT("Dropbox")) + NotInThisEdition,
        wxPoint(180, 70), radioSize, 0, noFilter, wxT("CloudDropbox"));
    for (wxRadioButton* radio : {cloudDisabledRadio, cloudAppleRadio, cloudDropboxRadio}) {
        radio->SetForegroundColour(Global::ColourDetailText);
        radio->SetToolTip(CloudServiceTip);
    }
    // A service that does not exist here is not offered as a choice: greyed, it shows only what the
    // database names.
    cloudAppleRadio->Disable();
    cloudDropboxRadio->Disable();

    userIdText = new wxTextCtrl(this, ID_USERID, wxEmptyString, wxPoint(180, 95), wxSize(300, 22), 0, noFilter,
        wxT("UserId"));
    passwordText = new PasswordTextCtrl(this, ID_PASSWORD, wxEmptyString, wxPoint(180, 120), wxSize(300, 22),
        wxTE_PASSWORD, noFilter, wxT("Password"));
    userIdText->SetToolTip(UserIdTip);
    passwordText->SetToolTip(PasswordTip);
    for (wxTextCtrl* field : {userIdText, static_cast<wxTextCtrl*>(passwordText)}) {
        field->SetMaxLength(FieldMaxLength);
        field->SetForegroundColour(Global::ColourDetailText);
        field->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    }

    lastUpdateText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(180, 300), wxSize(180, 22), wxTE_READONLY,
        noFilter, wxT("LastUpdate"));
    previousUpdateText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(180, 325), wxSize(180, 22),
        wxTE_READONLY, noFilter, wxT("PreviousUpdate"));
    for (wxTextCtrl* field : {lastUpdateText, previousUpdateText}) {
        field->SetForegroundColour(Global::ColourDetailText);
        field->SetBackgroundColour(Global::ColourInputBackgroundView);
    }

    Dialog::CreateSaveCancelButtons(this, 370, saveButton, cancelButton);

    LoadControls();
    widestUpdateTime = SettingsWidestUpdateTime(lastUpdateText);
    FitUpdateTimeFields();
    // The toolkit measures a field's frame and margins smaller until it has styled the shown field (at
    // 1.25 times the font, 8 pixels less a while after the window was mapped): whenever the event loop
    // goes idle the fields are measured again, and widened if they fall short.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        FitUpdateTimeFields();
    });
    Dialog::MakeRoomForTexts(this);
}

void SettingsDialog::FitUpdateTimeFields()
{
    if (lastUpdateText == nullptr || widestUpdateTime.empty())
        return;
    const int text = SettingsTextWidth(lastUpdateText, widestUpdateTime);
    for (wxTextCtrl* field : {lastUpdateText, previousUpdateText}) {
        // With the field's frame and inner margins, and a little room for the caret.
        const int need = field->GetSizeFromTextSize(text).GetWidth() + 2;
        if (need <= field->GetSize().GetWidth())
            continue;
        field->SetSize(need, field->GetSize().GetHeight());
        // The dialog grows to hold a field that now reaches past its client area.
        const wxSize client = GetClientSize();
        const int right = field->GetRect().GetRight() + 1 + 10;
        if (right > client.GetWidth())
            SetClientSize(right, client.GetHeight());
    }
}

wxString SettingsDialog::FormatUpdateTime(const wxDateTime& utc)
{
    if (!utc.IsValid())
        return wxString();
    // The stored fields are a UTC wall-clock time: read them as such, then show that moment locally (through
    // the C library, which follows the zone as it is now, summer time included).
    const wxDateTime::Tm fields = utc.GetTm(wxDateTime::Local);
    struct tm moment {};
    moment.tm_year = fields.year - 1900;
    moment.tm_mon = fields.mon;
    moment.tm_mday = fields.mday;
    moment.tm_hour = fields.hour;
    moment.tm_min = fields.min;
    moment.tm_sec = fields.sec;
    return wxDateTime(::timegm(&moment)).Format(wxT("%x, %X"));
}

void SettingsDialog::LoadControls()
{
    Database* database = Global::DatabaseInstance;
    if (database == nullptr)
        return;
    std::unique_ptr<Configuration> configuration(database->GetConfiguration());
    if (!configuration)
        return;

    // Only the exact names count; anything else, also a name in other letter case, means no service.
    const wxString& name = configuration->cloudServiceName;
    if (name == Global::CloudServiceName_Apple)
        cloudAppleRadio->SetValue(true);
    else if (name == Global::CloudServiceName_Dropbox)
        cloudDropboxRadio->SetValue(true);
    else
        cloudDisabledRadio->SetValue(true);
    userIdText->ChangeValue(configuration->cloudUserId);
    // The stored password goes into its field without the toolkit's unwiped copies.
    SecretInput::Show(passwordText, configuration->cloudPassword);
    lastUpdateText->ChangeValue(FormatUpdateTime(database->GetLastUpdate()));
    previousUpdateText->ChangeValue(FormatUpdateTime(database->GetPreviousUpdate()));
    configuration.reset();  // its destructor shreds the cloud password

    wxCommandEvent none;
    OnRadioButtonChanged(none);
}

void SettingsDialog::OnRadioButtonChanged(wxCommandEvent&)
{
    const bool dropbox = cloudDropboxRadio->GetValue();
    for (wxWindow* control : std::initializer_list<wxWindow*>{userIdLabel, passwordLabel, userIdText, passwordText})
        control->Show(dropbox);
    // Kept for a later edition, shown, but not asked for: no service here would use them.
    userIdText->Enable(false);
    passwordText->Enable(false);
    const wxChar* info = DisabledText;
    if (dropbox) {
        userIdText->SetBackgroundColour(Global::ColourInputBackgroundEdit);
        passwordText->SetBackgroundColour(Global::ColourInputBackgroundEdit);
        info = DropboxText;
        userIdText->Refresh();
        passwordText->Refresh();
    } else if (cloudAppleRadio->GetValue()) {
        info = AppleText;
    }
    Dialog::SetFittingText(cloudInfoLabel, info, true);
}

bool SettingsDialog::ValidateInput()
{
    const bool userIdGiven = Dialog::TrimField(userIdText);
    bool passwordGiven = false;
    {
        wxString password = SecretInput::Read(passwordText);
        ShredOnExit shredPassword(password);
        wxString trimmed = password;
        ShredOnExit shredTrimmed(trimmed);
        trimmed.Trim(true).Trim(false);
        if (trimmed != password)
            SecretInput::Show(passwordText, trimmed);
        passwordGiven = !trimmed.empty();
    }
    userIdText->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    passwordText->SetBackgroundColour(Global::ColourInputBackgroundEdit);
    // What cannot be typed into cannot be asked for.
    if (!cloudDropboxRadio->GetValue() || !userIdText->IsEnabled())
        return true;
    if (!userIdGiven)
        userIdText->SetBackgroundColour(Global::ColourInputBackgroundError);
    if (!passwordGiven)
        passwordText->SetBackgroundColour(Global::ColourInputBackgroundError);
    userIdText->Refresh();
    passwordText->Refresh();
    return userIdGiven && passwordGiven;
}

void SettingsDialog::OnSave(wxCommandEvent&)
{
    if (Global::DatabaseInstance == nullptr || !ValidateInput())
        return;
    if (!Global::CloudSynchronization_TryLock())
        return;  // the user has been warned

    wxString service = Global::CloudServiceName_Disabled;
    if (cloudAppleRadio->GetValue())
        service = Global::CloudServiceName_Apple;
    else if (cloudDropboxRadio->GetValue())
        service = Global::CloudServiceName_Dropbox;
    // Both texts are stored whatever the service, also while their fields are hidden, except that turning
    // the cloud off removes its password: a secret for a service not used is not kept.
    // (Initialised from the read in place: an assignment would leave an unwiped temporary.)
    wxString password = service != Global::CloudServiceName_Disabled ? SecretInput::Read(passwordText) : wxString();
    ShredOnExit shredPassword(password);

    std::unique_ptr<Database> clone(Global::DatabaseInstance->Clone());
    wxString refusal;
    if (!clone || !clone->UpdateConfiguration(service, userIdText->GetValue(), password))
        refusal = wxT("The settings are too long to be stored. Please choose a shorter user id or password.");
    if (CommitDatabaseClone(this, clone, refusal))
        Dialog::Finish(this, wxID_OK);
}

void SettingsDialog::OnCancel(wxCommandEvent&)
{
    Dialog::Finish(this, wxID_CANCEL);
}

void SettingsDialog::OnClose(wxCloseEvent&)
{
    Dialog::Finish(this, wxID_CANCEL);
}
