#include "pages/panelcontacts.h"

#include <tuple>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/fittingtext.h"
#include "controls/hyperlink.h"
#include "core/app/global.h"
#include "pages/formfields.h"
#include "pages/panelcontacts_internal.h"
#include "pages/recordactions.h"
#include "web/web.h"

using namespace ContactsPage;

// One text field of the form: its label and input, and the buttons of its row when it has them.
struct PanelContacts::Field {
    const char* name;
    int id;
    const char* label;
    wxPoint pos;
    int width;  // ToButtons, ToPhoto: as wide as the row has room
    unsigned long maxLength;
    wxString Contact::*field;
    const wxChar* tip;  // null: none
    // Buttons at the right of the row: a call or mail button and a copy button (ids 0: none).
    const char* actionName = nullptr;
    int actionId = 0;
    const char* actionLabel = nullptr;
    const char* copyName = nullptr;
    int copyId = 0;
};

namespace ContactsPage {

const wxString DefaultGroups[] = {wxT("Family"), wxT("Friend"), wxT("Work"), wxT("School")};

wxString Contact::*const OnlineFields[6] = {&Contact::url1, &Contact::url2, &Contact::url3,
                                            &Contact::url4, &Contact::url5, &Contact::url6};

}  // namespace ContactsPage

namespace {

// Names, job titles, phone numbers and e-mail addresses show whole up to the room their row has (a
// longer value scrolls in its field): the fields beside the photo reach 50 pixels before it, those on
// a tab 30 pixels before the row's first button. The room left is what a desktop's larger text takes
// when it moves the fields right of a longer label (a work group's "Company/Organization"): a field
// that shows a value keeps its width, and would push the photo or the buttons out of the page.
const int ToButtons = -1;
const int ToPhoto = -2;

// A row whose action button calls (beside the field) rather than sends an e-mail (below it).
bool IsCallRow(const PanelContacts::Field& f)
{
    return f.actionId != 0 && wxString::FromUTF8(f.actionLabel) == wxT("Call");
}

const PanelContacts::Field MainFields[] = {
    {"FirstName", 11401, "First name", wxPoint(510, 91), ToPhoto, 50, &Contact::firstName, nullptr},
    {"MiddleName", 11402, "Middle name", wxPoint(510, 116), ToPhoto, 50, &Contact::middleName,
     wxT("Optional. Enter middle name, middle initial or leave empty.")},
    {"LastName", 11403, "Last name", wxPoint(510, 141), ToPhoto, 50, &Contact::lastName, nullptr},
};

const PanelContacts::Field WorkFields[] = {
    {"Title", 11404, "Job title", wxPoint(510, 196), ToPhoto, 100, &Contact::jobTitle,
     wxT("Optional. When selecting contact group 'Work' or 'School' you can enter this information.")},
    {"Organization", 11405, "Organization", wxPoint(510, 221), ToPhoto, 100, &Contact::organization,
     wxT("Optional. When selecting contact group 'Work' or 'School' you can enter name of the company, school or "
         "other organization.")},
};

const PanelContacts::Field ContactInfoFields[] = {
    {"CellPhone", 11414, "Cell phone", wxPoint(170, 11), ToButtons, 20, &Contact::cellPhone,
     wxT("Optional. Cell phone number."), "CellPhoneCall", 11551, "Call", "CopyCellPhone", 11451},
    {"HomePhone", 11415, "Home phone", wxPoint(170, 36), ToButtons, 20, &Contact::homePhone,
     wxT("Optional. Home phone number (land line)."), "HomePhoneCall", 11552, "Call", "CopyHomePhone", 11452},
    {"WorkPhone", 11416, "Work phone", wxPoint(170, 61), ToButtons, 20, &Contact::workPhone,
     wxT("Optional. Phone number to reach the company/school/organization."), "WorkPhoneCall", 11553, "Call",
     "CopyWorkPhone", 11453},
    {"SkypeId", 11417, "Skype id", wxPoint(170, 86), ToButtons, 50, &Contact::skypeId,
     wxT("Optional. Skype identification."),
     "SkypIdCall", 11554, "Call", "CopySkypeId", 11454},
    // An e-mail address of 40 characters needs the row's width up to its Copy button: its Send Email
    // button stands on the row below, beneath the Copy button.
    {"PersonalEmail", 11418, "Email (personal)", wxPoint(170, 111), ToButtons, 100, &Contact::personalEmail,
     wxT("Optional. Personal email address."), "SendPersonalEmail", 11555, "Send Email", "CopyPersonalEmail", 11455},
    {"WorkEmail", 11419, "Email (work)", wxPoint(170, 161), ToButtons, 100, &Contact::workEmail,
     wxT("Optional. Work/School email address."), "SendWorkEmail", 11556, "Send Email", "CopyWorkEmail", 11456},
    // The two web addresses stand a pixel closer than the other rows, so that the photo's address ends
    // inside the tab also in a page shorter than the form was drawn for.
    {"Url", 11421, "Web site", wxPoint(170, 210), 420, 100, &Contact::webSite,
     wxT("Web address. Personal or work/school website, social network link etc.\n   Example: "
         "http://www.example.com")},
    {"PhotoUrl", 11420, "Photo url", wxPoint(170, 234), 420, 200, &Contact::photoUrl,
     wxT("Optional. Web address (url) for download of a picture.\n   Example: "
         "http://photos.example.com/people/jane-doe.jpg")},
};

const PanelContacts::Field AddressFields[] = {
    {"Address1", 11406, "Address 1", wxPoint(170, 11), 430, 100, &Contact::address1,
     wxT("Optional. Home address, company address, school address etc."), nullptr, 0, nullptr, "CopyAddress1", 11471},
    {"Address2", 11407, "Address 2", wxPoint(170, 36), 430, 100, &Contact::address2, nullptr, nullptr, 0, nullptr,
     "CopyAddress2", 11472},
    {"City", 11408, "City", wxPoint(170, 61), 430, 100, &Contact::city, nullptr, nullptr, 0, nullptr, "CopyCity",
     11473},
    {"State", 11409, "State/Region", wxPoint(170, 86), 430, 100, &Contact::state, nullptr, nullptr, 0, nullptr,
     "CopyState", 11474},
    {"PostalCode", 11410, "Postal code", wxPoint(170, 111), 140, 20, &Contact::postalCode, nullptr, nullptr, 0,
     nullptr, "CopyPostalCode", 11475},
    {"Country", 11411, "Country", wxPoint(170, 136), 430, 100, &Contact::country, nullptr, nullptr, 0, nullptr,
     "CopyCountry", 11476},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The form

void PanelContacts::CreateForm()
{
    const int W = clientWidth;
    rowIcon = LoadRowIcon(wxEmptyString);
    largeWebIcon = LoadLargeIcon(wxEmptyString);
    bitmapIcon = new wxStaticBitmap(this, wxID_ANY, largeWebIcon, wxPoint(456, 10), wxSize(44, 44), wxALIGN_CENTRE,
                                    wxT("BitmapIcon"));
    CreateHeader();
    CreateAddEditButtons();

    CreateLabel(wxT("Label_ContactGroup"), wxT("Group"), wxPoint(340, 64));
    wxArrayString groups;
    for (const wxString& group : DefaultGroups)
        groups.Add(group);
    groupBox = new wxComboBox(this, ID_CONTACT_GROUP, wxEmptyString, wxPoint(510, 60), wxSize(260, 24), groups,
                              wxCB_DROPDOWN, wxDefaultValidator, wxT("ContactGroup"));
    groupBox->SetMaxLength(GroupLength);
    groupBox->SetForegroundColour(Global::ColourDetailText);
    groupBox->SetToolTip(wxT("Select contact group. If you enter new group manually it will be added automatically "
                             "into the list and can be reused."));
    RegisterInput(groupBox);
    Bind(wxEVT_COMBOBOX, &PanelContacts::OnContactGroupChanged, this, ID_CONTACT_GROUP);

    // The photo lies over the hint; a file dropped on either becomes the photo.
    photoHint = new wxStaticText(this, wxID_ANY,
                                 wxT("\n\n\n Set 'Photo url' field \n and \n download image \n or \n drag && drop "
                                     "image"),
                                 wxPoint(W - 250, 60), wxSize(240, 180),
                                 wxBORDER_SIMPLE | wxALIGN_CENTRE | wxST_NO_AUTORESIZE, wxT("Label_PhotoHint"));
    photo = Global::GetTransparentBitmap(240, 180);
    photoBitmap = new wxStaticBitmap(this, wxID_ANY, photo, wxPoint(W - 250, 60), wxSize(240, 180), 0, wxT("Photo"));
    for (wxWindow* area : std::initializer_list<wxWindow*>{photoHint, photoBitmap}) {
        area->SetClientSize(240, 180);
        area->DragAcceptFiles(true);
        area->Bind(wxEVT_DROP_FILES, &PanelContacts::OnDropFiles, this);
    }

    for (const Field& f : MainFields)
        detailFields.push_back(CreateFieldRow(this, f, wxPoint(340, f.pos.y + 3)).second);

    enableBirthDate = new wxCheckBox(this, ID_ENABLE_BIRTH_DATE, wxT("Birth date"), wxPoint(340, 166), wxSize(160, 22),
                                     wxCHK_2STATE | wxALIGN_RIGHT | wxST_NO_AUTORESIZE, wxDefaultValidator,
                                     wxT("EnableBirthDate"));
    birthDate = new wxDatePickerCtrl(this, ID_BIRTH_DATE, wxDateTime::Today(), wxPoint(510, 166),
                                     Global::ControlDatePickerSize, 0, wxDefaultValidator, wxT("BirthDate"));
    birthDate->SetForegroundColour(Global::ColourDetailText);
    birthDate->SetToolTip(wxT("Optional. Birth date."));
    RegisterInput(birthDate);
    Bind(wxEVT_CHECKBOX, &PanelContacts::OnCheckboxBirthDateChanged, this, ID_ENABLE_BIRTH_DATE);
    birthDate->Bind(wxEVT_DATE_CHANGED, &PanelContacts::OnBirthDateChanged, this);

    // "Label_Title" again: the job title's label shares its window name with the header's title.
    const auto title = CreateFieldRow(this, WorkFields[0], wxPoint(340, 199));
    jobTitleLabel = title.first;
    jobTitle = title.second;
    // A pixel higher than the other labels stand by their fields, so that it ends where the tabs begin.
    const auto company = CreateFieldRow(this, WorkFields[1], wxPoint(340, 223));
    organizationLabel = company.first;
    organization = company.second;
    detailFields.push_back(jobTitle);
    detailFields.push_back(organization);

    const wxSize tabSize(W - 340, 300);
    tabs = new wxNotebook(this, ID_TABS, wxPoint(335, 245), tabSize, 0, wxT("ContactTabs"));
    const struct {
        int id;
        const wxChar* name;
        const wxChar* text;
    } pages[] = {{ID_PAGE_CONTACT_INFO, wxT("PageContactInfo"), wxT("Contact Info")},
                 {ID_PAGE_ONLINE_INFO, wxT("PageOnlineInfo"), wxT("Online presence")},
                 {ID_PAGE_ADDRESS, wxT("PageAddress"), wxT("Address")}};
    for (int i = 0; i < 3; ++i) {
        tabPages[i] = new wxPanel(tabs, pages[i].id, wxPoint(0, 0), tabSize, wxTAB_TRAVERSAL, pages[i].name);
        tabs->AddPage(tabPages[i], pages[i].text, i == 0);
    }
    tabPages[0]->Show();
    InitPageContactInfo(tabPages[0]);
    InitPageOnlineInfo(tabPages[1]);
    InitPageAddress(tabPages[2]);

    CreateLastUpdateField();
    CreateSaveCancelButtons();
}

std::pair<wxStaticText*, wxTextCtrl*> PanelContacts::CreateFieldRow(wxWindow* parent, const Field& f,
                                                                     const wxPoint& labelPos)
{
    const wxString name = wxString::FromUTF8(f.name);
    wxStaticText* label =
        CreateLabel(wxT("Label_") + name, wxString::FromUTF8(f.label), labelPos, wxSize(160, 22), parent);
    int width = f.width;
    if (width == ToPhoto)
        width = clientWidth - 300 - f.pos.x;
    else if (width == ToButtons)
        width = parent->GetClientSize().GetWidth() - (IsCallRow(f) ? 270 : 130) - 30 - f.pos.x;
    wxTextCtrl* input = CreateTextInput(name, f.id, f.pos, wxSize(width, 22), f.maxLength, parent);
    if (f.tip != nullptr)
        input->SetToolTip(f.tip);
    BindTextField(input, f.field, false);
    return std::make_pair(label, input);
}

void PanelContacts::InitPageContactInfo(wxPanel* tab)
{
    const int P = tab->GetClientSize().GetWidth();
    auto button = [tab](int id, const char* label, const wxPoint& pos, const char* name, const wxBitmap& picture) {
        return RecordActions::CreateButton(tab, id, wxString::FromUTF8(label), pos, wxSize(120, 24),
                                           wxString::FromUTF8(name), picture);
    };
    for (const Field& f : ContactInfoFields) {
        wxStaticText* label;
        wxTextCtrl* input;
        std::tie(label, input) = CreateFieldRow(tab, f, wxPoint(0, f.pos.y + 3));
        if (f.field == &Contact::workEmail)
            workEmailLabel = label;
        auto text = [input] { return input->GetValue(); };
        if (f.actionId != 0) {
            const bool call = IsCallRow(f);
            button(f.actionId, f.actionLabel, call ? wxPoint(P - 270, f.pos.y - 1) : wxPoint(P - 130, f.pos.y + 24),
                   f.actionName, call ? Global::BitmapSkype : Global::BitmapEnvelope);
            if (call)
                actions.BindCall(f.actionId, text);
            else
                actions.BindMail(f.actionId, text);
        }
        if (f.copyId != 0) {
            button(f.copyId, "Copy", wxPoint(P - 130, f.pos.y - 1), f.copyName, Global::BitmapCopy);
            actions.BindCopy(f.copyId, text, false);
        }
        if (f.field == &Contact::webSite) {
            urls[1] = input;
            links[1] = new HyperlinkCtrl(tab, ID_GOTO_URL, wxEmptyString, wxEmptyString, wxPoint(170, 211),
                                         wxSize(420, 24), wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE,
                                         wxT("GotoUrl"));
        } else if (f.field == &Contact::photoUrl) {
            urls[0] = input;
            links[0] = new HyperlinkCtrl(tab, ID_GOTO_PHOTO_URL, wxEmptyString, wxEmptyString, wxPoint(170, 235),
                                         wxSize(420, 24), wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE,
                                         wxT("GotoPhotoUrl"));
            downloadButton = button(ID_DOWNLOAD_PHOTO, "Download", wxPoint(P - 130, 233), "DownloadPhoto",
                                    Global::BitmapGlobe);
        } else {
            detailFields.push_back(input);
        }
    }
    Bind(wxEVT_BUTTON, &PanelContacts::OnLoadPhoto, this, ID_DOWNLOAD_PHOTO);
    actions.BindLink(links[0], false);
    actions.BindLink(links[1], false);
}

void PanelContacts::InitPageOnlineInfo(wxPanel* tab)
{
    for (int i = 0; i < 6; ++i) {
        const wxString number = wxString::Format(wxT("%d"), i + 1);
        const int id = ID_GOTO_URL1 + i;
        const int y = 40 * i;
        // Each row says what it holds; the button and the link of a row share id and window name; their
        // events differ in type.
        CreateLabel(wxT("Label_Url") + number, wxT("Web address ") + number, wxPoint(0, 17 + y), wxSize(110, 22), tab);
        gotoButtons[i] = new wxButton(tab, id, wxEmptyString, wxPoint(120, 5 + y), wxSize(36, 36), 0,
                                      wxDefaultValidator, wxT("GotoUrl") + number);
        gotoButtons[i]->SetClientSize(36, 36);
        gotoButtons[i]->SetSize(36, 36);
        urls[i + 2] = CreateTextInput(wxT("Url") + number, 11422 + i, wxPoint(170, 16 + y), wxSize(420, 22), 100, tab);
        urls[i + 2]->Hide();
        BindTextField(urls[i + 2], OnlineFields[i], false);
        links[i + 2] = new HyperlinkCtrl(tab, id, wxEmptyString, wxEmptyString, wxPoint(170, 17 + y),
                                         wxSize(420, 24), wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE,
                                         wxT("GotoUrl") + number);
    }
    urls[2]->SetToolTip(wxT("Web address. Personal or work/school website, social network link etc.\n   Example: "
                            "http://social.example.com/jane.doe"));
    // A site-icon button does what a click on its link does.
    for (int i = 2; i < 8; ++i)
        actions.BindLink(links[i], true);
}

void PanelContacts::InitPageAddress(wxPanel* tab)
{
    const int P = tab->GetClientSize().GetWidth();
    for (const Field& f : AddressFields) {
        wxTextCtrl* input = CreateFieldRow(tab, f, wxPoint(0, f.pos.y + 3)).second;
        detailFields.push_back(input);
        actions.BindCopy(f.copyId, [input] { return input->GetValue(); }, false);
        RecordActions::CreateButton(tab, f.copyId, wxT("Copy"), wxPoint(P - 130, f.pos.y - 1), wxSize(120, 24),
                                    wxString::FromUTF8(f.copyName), Global::BitmapCopy);
    }
    RecordActions::CreateButton(tab, ID_COPY_WHOLE_ADDRESS, wxT("Copy Full Address"), wxPoint(P - 250, 160),
                                wxSize(240, 24), wxT("CopyWholeAddress"), Global::BitmapCopy);
    actions.BindCopy(ID_COPY_WHOLE_ADDRESS, [this] { return WholeAddress(); }, false, wxT("Full address"));
}

wxString PanelContacts::WholeAddress()
{
    auto value = [this](const char* name) {
        auto* input = dynamic_cast<wxTextCtrl*>(FindWindow(wxString::FromUTF8(name)));
        return input != nullptr ? input->GetValue() : wxString();
    };
    const wxString newline = wxT("\r\n");
    wxString name = value("FirstName") + wxT(" ");
    if (!value("MiddleName").empty())
        name += value("MiddleName") + wxT(" ");
    name += value("LastName");
    wxString text = name.Trim(true).Trim(false) + newline;
    for (const char* line : {"Title", "Organization", "Address1", "Address2"}) {
        if (!value(line).empty())
            text += value(line) + newline;
    }
    text += value("City") + wxT(", ");
    if (!value("State").empty())
        text += value("State") + wxT(", ");
    text += value("PostalCode") + newline;
    text += value("Country") + newline;
    return text;
}

void PanelContacts::LayoutClientArea()
{
    RecordPageOf<Contact>::LayoutClientArea();
    if (tabs == nullptr)
        return;
    const int W = clientWidth;
    photoHint->Move(W - 250, 60);
    photoBitmap->Move(W - 250, 60);
}

void PanelContacts::ApplyEditMode(EditMode mode)
{
    const bool editing = mode == EditModeAdd || mode == EditModeEdit;
    const bool showing = HasCurrentRecord() && mode == EditModeView;
    // The details read as disabled only while there is nothing to show or fill in.
    for (wxTextCtrl* field : detailFields)
        field->Enable(HasCurrentRecord() || mode == EditModeAdd);
    enableBirthDate->Enable(editing);
    for (wxTextCtrl* box : urls)
        box->Show(editing);
    for (HyperlinkCtrl* link : links)
        link->Show(showing);
    for (wxButton* button : gotoButtons)
        button->Enable(showing);
    downloadButton->Enable(showing);
    UpdateContactGroupControls();
    Refresh();
}

void PanelContacts::UpdateContactGroupControls()
{
    if (groupBox == nullptr)
        return;
    // Only the exact texts count: "work" is a group of its own.
    const wxString group = groupBox->GetValue();
    const bool work = group == wxT("Work");
    const bool school = group == wxT("School");
    const bool rows = work || school;
    for (wxWindow* w : std::initializer_list<wxWindow*>{jobTitleLabel, jobTitle, organizationLabel, organization})
        w->Show(rows);
    // Every mode change comes here (a selection, a sign-out): only a label whose text changes is set
    // and makes room again. Fitting the form measures every text on it, most of what a sign-out cost
    // the main thread; hidden rows keep their place in the fitted layout, so showing them moves nothing.
    auto relabel = [](wxStaticText* label, const wxChar* text) {
        if (label->GetLabelText() == text)
            return false;
        SetFittingText(label, text, false);
        return true;
    };
    bool pageRelabelled = false;
    if (rows) {
        pageRelabelled |= relabel(jobTitleLabel, work ? wxT("Job title/Position") : wxT("Class/Course/Degree"));
        pageRelabelled |= relabel(organizationLabel, work ? wxT("Company/Organization") : wxT("School"));
    }
    const wxChar* email = work ? wxT("Email (work)") : school ? wxT("Email (school)") : wxT("Email (work/school)");
    const bool tabRelabelled = relabel(workEmailLabel, email);
    // A label's new text may need more room than the one before.
    if (pageRelabelled)
        FitControlsToText(jobTitleLabel->GetParent());
    if (pageRelabelled || tabRelabelled)
        FitControlsToText(workEmailLabel->GetParent());
}

void PanelContacts::OnContactGroupChanged(wxCommandEvent&)
{
    if (controlEventsEnabled)
        UpdateContactGroupControls();
}

void PanelContacts::OnCheckboxBirthDateChanged(wxCommandEvent&)
{
    // The picker follows the box in every mode.
    birthDate->Show(enableBirthDate->GetValue());
    if (controlEventsEnabled)
        birthDateEdited = true;
}

void PanelContacts::OnBirthDateChanged(wxDateEvent&)
{
    if (controlEventsEnabled)
        birthDateEdited = true;
}

void PanelContacts::UpdateHyperlinkControls(Contact* contact)
{
    wxString Contact::*const addresses[8] = {&Contact::photoUrl, &Contact::webSite, &Contact::url1, &Contact::url2,
                                             &Contact::url3,     &Contact::url4,    &Contact::url5, &Contact::url6};
    for (int i = 0; i < 8; ++i)
        RecordActions::ShowLink(links[i], contact != nullptr ? contact->*addresses[i] : wxString(), contact != nullptr);
    for (int i = 0; i < 6; ++i) {
        const wxBitmap icon = contact != nullptr ? LoadLargeIcon(contact->*OnlineFields[i]) : rowIcon;
        if (!icon.IsOk())
            continue;
        gotoButtons[i]->SetBitmap(icon, wxLEFT);
        gotoButtons[i]->SetBitmapDisabled(icon);
    }
}
