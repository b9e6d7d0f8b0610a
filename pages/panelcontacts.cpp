#include "pages/panelcontacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/fittingtext.h"
#include "controls/hyperlink.h"
#include "core/app/wipelater.h"
#include "core/crypto/bytearray.h"
#include "core/records/clouddataobject.h"
#include "core/records/contactnumber.h"
#include "core/app/global.h"
#include "core/pictures/imageprobe.h"
#include "pages/formfields.h"
#include "pages/recordactions.h"
#include "web/cache/picturecache.h"
#include "web/cache/cachefile.h"
#include "web/cache/httpclient.h"
#include "web/web.h"
#include "web/cache/webbatch.h"
#include "web/cache/webpicture.h"

#include <wx/app.h>

// One text field of the form: its label and input, and the buttons of its row when it has them.
struct PanelContacts::Field {
    const char* name;
    int id;
    const char* label;
    wxPoint pos;
    int width;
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

namespace {

enum {
    ID_CONTACT_GROUP = 11351,
    ID_TABS = 11360,
    ID_PAGE_CONTACT_INFO = 11361,
    ID_PAGE_ONLINE_INFO = 11362,
    ID_PAGE_ADDRESS = 11363,
    ID_ENABLE_BIRTH_DATE = 11412,
    ID_BIRTH_DATE = 11413,
    ID_DOWNLOAD_PHOTO = 11457,
    ID_GOTO_PHOTO_URL = 11458,
    ID_GOTO_URL = 11459,
    ID_GOTO_URL1 = 11460,
    ID_COPY_WHOLE_ADDRESS = 11477,
};

const wxString DefaultGroups[] = {wxT("Family"), wxT("Friend"), wxT("Work"), wxT("School")};



const PanelContacts::Field MainFields[] = {
    {"FirstName", 11401, "First name", wxPoint(510, 91), 260, 50, &Contact::firstName, nullptr},
    {"MiddleName", 11402, "Middle name", wxPoint(510, 116), 260, 50, &Contact::middleName,
     wxT("Optional. Enter middle name, middle initial or leave empty.")},
    {"LastName", 11403, "Last name", wxPoint(510, 141), 260, 50, &Contact::lastName, nullptr},
};

const PanelContacts::Field WorkFields[] = {
    {"Title", 11404, "Job title", wxPoint(510, 196), 260, 100, &Contact::jobTitle,
     wxT("Optional. When selecting contact group 'Work' or 'School' you can enter this information.")},
    {"Organization", 11405, "Organization", wxPoint(510, 221), 260, 100, &Contact::organization,
     wxT("Optional. When selecting contact group 'Work' or 'School' you can enter name of the company, school or "
         "other organization.")},
};

const PanelContacts::Field ContactInfoFields[] = {
    {"CellPhone", 11414, "Cell phone", wxPoint(170, 11), 180, 20, &Contact::cellPhone,
     wxT("Optional. Cell phone number."), "CellPhoneCall", 11551, "Call", "CopyCellPhone", 11451},
    {"HomePhone", 11415, "Home phone", wxPoint(170, 36), 180, 20, &Contact::homePhone,
     wxT("Optional. Home phone number (land line)."), "HomePhoneCall", 11552, "Call", "CopyHomePhone", 11452},
    {"WorkPhone", 11416, "Work phone", wxPoint(170, 61), 180, 20, &Contact::workPhone,
     wxT("Optional. Phone number to reach the company/school/organization."), "WorkPhoneCall", 11553, "Call",
     "CopyWorkPhone", 11453},
    {"SkypeId", 11417, "Skype id", wxPoint(170, 86), 180, 50, &Contact::skypeId, wxT("Optional. Skype identification."),
     "SkypIdCall", 11554, "Call", "CopySkypeId", 11454},
    {"PersonalEmail", 11418, "Email (personal)", wxPoint(170, 111), 290, 100, &Contact::personalEmail,
     wxT("Optional. Personal email address."), "SendPersonalEmail", 11555, "Send Email", "CopyPersonalEmail", 11455},
    {"WorkEmail", 11419, "Email (work)", wxPoint(170, 136), 290, 100, &Contact::workEmail,
     wxT("Optional. Work/School email address."), "SendWorkEmail", 11556, "Send Email", "CopyWorkEmail", 11456},
    {"Url", 11421, "Web site", wxPoint(170, 161), 420, 100, &Contact::webSite,
     wxT("Web address. Personal or work/school website, social network link etc.\n   Example: "
         "http://www.example.com")},
    {"PhotoUrl", 11420, "Photo url", wxPoint(170, 201), 420, 200, &Contact::photoUrl,
     wxT("Optional. Web address (url) for download of a picture.\n   Example: "
         "http://photos.example.com/people/jane-doe.jpg")},
};

const PanelContacts::Field AddressFields[] = {
    {"Address1", 11406, "Address 1", wxPoint(170, 11), 430, 100, &Contact::address1,
     wxT("Optional. Home address, company address, school address etc."), nullptr, 0, nullptr, "CopyAddress1", 11471},
    {"Address2", 11407, "Address 2", wxPoint(170, 36), 430, 100, &Contact::address2, nullptr, nullptr, 0, nullptr,
     "CopyAddress2", 11472},
    {"City", 11408, "City", wxPoint(170, 61), 260, 100, &Contact::city, nullptr, nullptr, 0, nullptr, "CopyCity",
     11473},
    {"State", 11409, "State/Region", wxPoint(170, 86), 260, 100, &Contact::state, nullptr, nullptr, 0, nullptr,
     "CopyState", 11474},
    {"PostalCode", 11410, "Postal code", wxPoint(170, 111), 140, 20, &Contact::postalCode, nullptr, nullptr, 0,
     nullptr, "CopyPostalCode", 11475},
    {"Country", 11411, "Country", wxPoint(170, 136), 260, 100, &Contact::country, nullptr, nullptr, 0, nullptr,
     "CopyCountry", 11476},
};

wxString Contact::*const OnlineFields[6] = {&Contact::url1, &Contact::url2, &Contact::url3,
                                            &Contact::url4, &Contact::url5, &Contact::url6};

// A path as the file system takes it; empty when it cannot be written in its encoding.
std::string Native(const wxString& text)
{
    const wxCharBuffer buffer = text.fn_str();
    return buffer.data() == nullptr ? std::string() : std::string(buffer.data(), buffer.length());
}

// The usual extension of a picture format, for a dropped picture whose name has none.
const char* ExtensionOf(ImageProbe::Format format)
{
    switch (format) {
    case ImageProbe::Png: return "png";
    case ImageProbe::Gif: return "gif";
    case ImageProbe::Jpeg: return "jpg";
    case ImageProbe::Bmp: return "bmp";
    case ImageProbe::Ico: return "ico";
    case ImageProbe::Cur: return "cur";
    case ImageProbe::Unknown: break;
    }
    return "";
}

// Why a file was not read whole (ReadRegularFile).
enum class FileRead { Whole, NotAFile, Empty, TooLarge, Changed };

// The whole content of a regular file of at most maxBytes; for anything else why not (a folder, a
// FIFO or a device is never read, nor waited for).

FileRead ReadRegularFile(const std::string& path, long long maxBytes, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FileRead::NotAFile;
    struct stat info;
    FileRead why = FileRead::Whole;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        why = FileRead::NotAFile;
    else if (info.st_size <= 0)
        why = FileRead::Empty;
    else if (info.st_size > maxBytes)
        why = FileRead::TooLarge;
    if (why != FileRead::Whole) {
        close(fd);
        return why;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // A file that grew or shrank while it was read is taken as it was at its end: not at all.
    char extra;
    const bool ok = done == bytes.size() && read(fd, &extra, 1) == 0;
    close(fd);
    return ok ? FileRead::Whole : FileRead::Changed;
}

}  // namespace

const RecordPageFacts PanelContacts::Facts = {
    11301, 11302, 11304, 11305, "Add", "Edit", 66, &Global::BitmapRowContacts, &Global::BitmapRowContactsSelected,
    ID_CONTACT_GROUP, "ContactTabs", "contact",
    "Cannot add empty contact information into the database.\nPlease try again."};

PanelContacts::PanelContacts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : RecordPageOf<Contact>(Facts, parent, id, pos, size, style, name)
{
    selectedRow = nullptr;
    thumbnails = std::make_unique<PhotoThumbnails>(
        this, [this](PhotoThumbnails::Key key, const wxImage& image) { ApplyThumbnail(key, image); });
    forgetHandler = PictureCache::AddForgetHandler([this] { PicturesForgotten(); });
}

void PanelContacts::PicturesForgotten()
{
    // A sign-out or the exit: the thumbnails still asked for are not decoded, and the shown photo's
    // decode will not come back.
    if (thumbnails != nullptr)
        thumbnails->Cancel();
    photoPending = false;
    tellWhenNoPhoto = false;
}

PanelContacts::~PanelContacts()
{
    *pageAlive = false;
    PictureCache::RemoveArrivalHandler(forgetHandler);
    // The workers end before the records and rows they are about go.
    downloads.clear();
    thumbnails.reset();
}

bool PanelContacts::Destroy()
{
    downloads.clear();
    if (thumbnails != nullptr)
        thumbnails->Cancel();
    // What the page knew of each contact goes on the wiping thread when there is much of it (a sign-out
    // of a large database): freeing it here kept the window a few hundredths of a second.
    WipeLater::HandOrRun(known.size() * 160, [gone = std::move(known), keys = std::move(byKey)] {});
    known.clear();
    byKey.clear();
    return RecordPageOf<Contact>::Destroy();
}

long long PanelContacts::MaxDroppedPhotoBytes()
{
    return HttpClient::GetSettings().maxPhotoBytes;
}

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
    const auto company = CreateFieldRow(this, WorkFields[1], wxPoint(340, 224));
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
    for (wxPanel* tab : tabPages)
        tab->Bind(wxEVT_SIZE, &PanelContacts::OnTabSize, this);

    CreateLastUpdateField();
    CreateSaveCancelButtons();
}

std::pair<wxStaticText*, wxTextCtrl*> PanelContacts::CreateFieldRow(wxWindow* parent, const Field& f,
                                                                     const wxPoint& labelPos)
{
    const wxString name = wxString::FromUTF8(f.name);
    wxStaticText* label =
        CreateLabel(wxT("Label_") + name, wxString::FromUTF8(f.label), labelPos, wxSize(160, 22), parent);
    wxTextCtrl* input = CreateTextInput(name, f.id, f.pos, wxSize(f.width, 22), f.maxLength, parent);
    if (f.tip != nullptr)
        input->SetToolTip(f.tip);
    BindTextField(input, f.field, false);
    return std::make_pair(label, input);
}

void PanelContacts::InitPageContactInfo(wxPanel* tab)
{
    const int P = tab->GetClientSize().GetWidth();
    auto button = [this, tab, P](int id, const char* label, const wxPoint& pos, const char* name,
                                 const wxBitmap& picture) {
        wxButton* made = RecordActions::CreateButton(tab, id, wxString::FromUTF8(label), pos, wxSize(120, 24),
                                                     wxString::FromUTF8(name), picture);
        tabRightAligned.emplace_back(made, P - pos.x);
        return made;
    };
    for (const Field& f : ContactInfoFields) {
        wxStaticText* label;
        wxTextCtrl* input;
        std::tie(label, input) = CreateFieldRow(tab, f, wxPoint(0, f.pos.y + 3));
        if (f.field == &Contact::workEmail)
            workEmailLabel = label;
        auto text = [input] { return input->GetValue(); };
        if (f.actionId != 0) {
            const bool call = wxString::FromUTF8(f.actionLabel) == wxT("Call");
            button(f.actionId, f.actionLabel, wxPoint(P - 270, f.pos.y - 1), f.actionName,
                   call ? Global::BitmapSkype : Global::BitmapEnvelope);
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
            links[1] = new HyperlinkCtrl(tab, ID_GOTO_URL, wxEmptyString, wxEmptyString, wxPoint(170, 162),
                                         wxSize(420, 24), wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE,
                                         wxT("GotoUrl"));
        } else if (f.field == &Contact::photoUrl) {
            urls[0] = input;
            links[0] = new HyperlinkCtrl(tab, ID_GOTO_PHOTO_URL, wxEmptyString, wxEmptyString, wxPoint(170, 202),
                                         wxSize(420, 24), wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE,
                                         wxT("GotoPhotoUrl"));
            downloadButton = button(ID_DOWNLOAD_PHOTO, "Download", wxPoint(P - 130, 200), "DownloadPhoto",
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
        tabRightAligned.emplace_back(RecordActions::CreateButton(tab, f.copyId, wxT("Copy"),
                                                                 wxPoint(P - 130, f.pos.y - 1), wxSize(120, 24),
                                                                 wxString::FromUTF8(f.copyName), Global::BitmapCopy),
                                     130);
    }
    tabRightAligned.emplace_back(RecordActions::CreateButton(tab, ID_COPY_WHOLE_ADDRESS, wxT("Copy Full Address"),
                                                             wxPoint(P - 250, 160), wxSize(240, 24),
                                                             wxT("CopyWholeAddress"), Global::BitmapCopy),
                                 250);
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
    // The notebook gives its tabs their new width; each tab then places its buttons (OnTabSize).
    tabs->SetSize(W - 340, 300);
}

void PanelContacts::OnTabSize(wxSizeEvent& event)
{
    event.Skip();
    auto* tab = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (tab == nullptr)
        return;
    const int P = tab->GetClientSize().GetWidth();
    for (const auto& placed : tabRightAligned)
        if (placed.first->GetParent() == tab)
            placed.first->Move(P - placed.second, placed.first->GetPosition().y);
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

// ---------------------------------------------------------------------------------------------
// Groups and numbers

void PanelContacts::AddGroup(const wxString& group)
{
    const wxString shown = FormFields::NewChoice(groupKeys, group);
    if (shown.empty())
        return;
    if (loading)
        loadedGroups.push_back(shown);
    else if (groupBox != nullptr)
        groupBox->Append(shown);
}

int PanelContacts::ReadContactId(const wxString& contactId)
{
    return ReadContactNumber(contactId);
}

wxString PanelContacts::NextContactId() const
{
    if (highestContactId < INT_MAX)
        return wxString::Format(wxT("%06d"), highestContactId + 1);
    // A number at the top of the range: the lowest one that no contact of the page has.
    std::set<int> used;
    for (const auto& entry : known)
        used.insert(ReadContactId(entry.second.contactId));
    int next = 1;
    while (next < INT_MAX && used.count(next) != 0)
        ++next;
    return wxString::Format(wxT("%06d"), next);
}

void PanelContacts::Remember(Contact* record, const wxString& contactId)
{
    Forget(record);
    const Known entry{wxString(contactId.wc_str()), nextKey++};
    known[record] = entry;
    byKey[entry.key] = record;
    const int value = ReadContactId(contactId);
    if (value > highestContactId)
        highestContactId = value;
}

void PanelContacts::Forget(Contact* record)
{
    const auto it = known.find(record);
    if (it == known.end())
        return;
    byKey.erase(it->second.key);
    known.erase(it);
}

Contact* PanelContacts::FindContact(const wxString& contactId)
{
    for (const auto& entry : known)
        if (entry.second.contactId == contactId)
            return entry.first;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading, showing and saving

void PanelContacts::LoadData()
{
    loading = true;
    loadedGroups.clear();
    RecordPageOf<Contact>::LoadData();
    loading = false;
    if (!loadedGroups.empty() && groupBox != nullptr) {
        wxArrayString groups;
        groups.reserve(loadedGroups.size());
        for (const wxString& group : loadedGroups)
            groups.Add(group);
        groupBox->Append(groups);
    }
    loadedGroups.clear();
    // The thumbnails come in the order the rows show, the first rows first.
    if (rows != nullptr && thumbnails != nullptr) {
        std::vector<std::pair<PhotoThumbnails::Key, wxString>> batch;
        batch.reserve(rows->size());
        for (ItemDescriptor* row : *rows) {
            if (row == nullptr || row->object == nullptr)
                continue;
            const auto it = known.find(static_cast<Contact*>(row->object));
            if (it != known.end())
                batch.emplace_back(it->second.key, it->second.contactId);
        }
        thumbnails->Request(batch);
    }
}

void PanelContacts::UnloadData()
{
    if (thumbnails != nullptr)
        thumbnails->Cancel();
    // What the page knew of each contact goes on the wiping thread when there is much of it (a sign-out
    // of a large database): freeing it here kept the window a few hundredths of a second.
    WipeLater::HandOrRun(known.size() * 160, [gone = std::move(known), keys = std::move(byKey)] {});
    known.clear();
    byKey.clear();
    // The choice offers the groups of the open database's contacts only.
    groupKeys.clear();
    if (groupBox != nullptr) {
        groupBox->Clear();
        for (const wxString& group : DefaultGroups)
            AddGroup(group);
    } else {
        for (const wxString& group : DefaultGroups)
            groupKeys.insert(FormFields::ChoiceKey(group));
    }
    RecordPageOf<Contact>::UnloadData();
}

void PanelContacts::RecordLoaded(Contact* record)
{
    Remember(record, record->contactId);
    AddGroup(record->group);
}

void PanelContacts::SetRowPictures(ItemDescriptor* row, Contact* record, bool newRow)
{
    row->icon = rowIcon;
    if (!newRow)
        return;  // a saved edit keeps the row's thumbnail
    row->image = rowIcon;
    if (!loading)
        RequestThumbnail(record);
}

void PanelContacts::FillForm(Contact* record)
{
    // The toolkit empties a box given a text over its limit: a longer stored group lifts it.
    shownGroup = record != nullptr ? record->group : wxString();
    groupBox->SetSelection(wxNOT_FOUND);
    groupBox->SetMaxLength(shownGroup.length() > static_cast<size_t>(GroupLength) ? 0 : GroupLength);
    groupBox->ChangeValue(shownGroup);
    RecordPageOf<Contact>::FillForm(record);

    FormFields::ShowOptionalDate(enableBirthDate, birthDate, record != nullptr ? record->birthDate : wxString());
    birthDateEdited = false;

    ShowLastUpdate(record != nullptr ? record->lastUpdate : wxString());
    largeWebIcon = LoadLargeIcon(record != nullptr ? record->webSite : wxString());
    bitmapIcon->SetBitmap(largeWebIcon);
    currentContactId = record != nullptr ? record->contactId : wxString();
    photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
    ShowPhoto(record != nullptr);
    UpdateHyperlinkControls(record);
    for (wxPanel* tab : tabPages)
        tab->Refresh(false);
}

void PanelContacts::ReadImageRequest(Contact* record, ImageRequest& request)
{
    request.photoUrl = record->photoUrl;
    request.contactId = record->contactId;
    // Read with the address: a photo arriving after the contact went is not stored.
    request.photoMark = Web::PhotoMark(record->contactId);
    // Never grown: a grown list would free the addresses it held unwiped.
    request.icons.reserve(1 + sizeof OnlineFields / sizeof OnlineFields[0]);
    request.icons.emplace_back(record->webSite, wxString());
    for (wxString Contact::*field : OnlineFields)
        request.icons.emplace_back(record->*field, wxString());
}

void PanelContacts::ShowDownloadedImages(size_t position, const ImageRequest& request)
{
    RecordPageOf<Contact>::ShowDownloadedImages(position, request);
    auto* record = static_cast<Contact*>(const_cast<void*>(request.record));
    ItemDescriptor* row = record != nullptr ? GetRowForObject(record) : nullptr;
    if (row == nullptr)
        return;
    const std::string photos(Web::GetPhotoFolderPath().utf8_str());
    const std::string prefix(wxString(request.contactId + wxT(".")).utf8_str());
    if (Web::IsContactId(request.contactId) && !PictureCache::FirstStartingWith(photos, prefix).empty()) {
        RequestThumbnail(record);
    } else {
        row->image = row->icon;
        UpdateTableViewCell(row);
    }
}

void PanelContacts::ShowCurrentRecordImages(const ImageRequest& request)
{
    largeWebIcon = LoadLargeIcon(request.iconSource);
    bitmapIcon->SetBitmap(largeWebIcon);
    photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
    ShowPhoto(true);
    for (int i = 0; i < 6 && static_cast<size_t>(i + 1) < request.icons.size(); ++i) {
        const wxBitmap icon = LoadLargeIcon(request.icons[static_cast<size_t>(i + 1)].first);
        gotoButtons[i]->SetBitmap(icon, wxLEFT);
        gotoButtons[i]->SetBitmapDisabled(icon);
    }
}

void PanelContacts::ShowPhoto(bool hintWhenMissing)
{
    photoHintWanted = hintWhenMissing;
    photoBitmap->SetBitmap(photo);
    // While the photo decodes nobody knows yet whether there is one: no hint until it is known.
    photoHint->Show(hintWhenMissing && !photoLoaded && !photoPending);
    photoBitmap->Refresh();
}

void PanelContacts::RenewPictures()
{
    RecordPageOf<Contact>::RenewPictures();
    largeWebIcon = PictureCache::Current(largeWebIcon);
    if (!photoPending || PictureCache::IsPending(photo))
        return;
    // The shown contact's photo came back from its decode: the picture, or nothing usable.
    photoPending = false;
    const wxBitmap decoded = PictureCache::Current(photo);
    photoLoaded = !decoded.IsSameAs(photo);
    photo = decoded;
    ShowPhoto(photoHintWanted);
    if (tellWhenNoPhoto && !photoLoaded)
        TellNoPhotoDownloaded();
    tellWhenNoPhoto = false;
}

void PanelContacts::TellNoPhotoDownloaded()
{
    // The download the user asked for brought no picture: said, or the button would seem broken.
    Tell(wxT("The photo could not be downloaded. Please check that the 'Photo url' leads to a picture "
             "(PNG, JPEG, GIF, BMP or ICO) and that this computer is connected to the network, then try "
             "again."),
         wxT("Photo"), wxOK | wxICON_EXCLAMATION);
}

bool PanelContacts::ValidateInput()
{
    // The group is trimmed like the text inputs: only when the user changed it.
    const wxString group = FormFields::TrimChangedChoice(groupBox, shownGroup);
    RecordPageOf<Contact>::ValidateInput();
    const bool grouped = !group.empty();
    groupBox->SetBackgroundColour(grouped ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    // One of the two names is enough.
    wxTextCtrl* first = detailFields[0];
    wxTextCtrl* last = detailFields[2];
    const bool named = !first->GetValue().empty() || !last->GetValue().empty();
    for (wxTextCtrl* name : {first, last})
        name->SetBackgroundColour(named ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    for (wxWindow* w : std::initializer_list<wxWindow*>{groupBox, first, last})
        w->Refresh();
    return grouped && named;
}

Contact* PanelContacts::BuildRecord(Contact* stored, const wxDateTime& savedAt)
{
    Contact* record = RecordPageOf<Contact>::BuildRecord(stored, savedAt);
    record->group = FormFields::ReadBackChoice(groupBox, shownGroup, stored != nullptr ? &stored->group : nullptr);
    // An untouched birth date keeps the stored text, also one the picker cannot show.
    record->birthDate = FormFields::ReadBackOptionalDate(enableBirthDate, birthDate, birthDateEdited,
                                                         stored != nullptr ? &stored->birthDate : nullptr);
    if (stored == nullptr) {
        record->contactId = NextContactId();
        ForgetPhotos(record->contactId);
    }
    return record;
}

void PanelContacts::RecordSaved(Contact* record)
{
    // The shown contact is the one replaced by an edit, none when adding.
    Forget(currentRecord);
    Remember(record, record->contactId);
    AddGroup(record->group);
    shownGroup = groupBox->GetValue();
    birthDateEdited = false;
    largeWebIcon = LoadLargeIcon(record->webSite);
    bitmapIcon->SetBitmap(largeWebIcon);
    ShowLastUpdate(record->lastUpdate);
    currentContactId = record->contactId;
    photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
    ShowPhoto(true);
    UpdateHyperlinkControls(record);
}

void PanelContacts::RecordRemoved(Contact* record)
{
    const auto it = known.find(record);
    if (it == known.end())
        return;
    const wxString contactId = it->second.contactId;
    Forget(record);
    ForgetPhotos(contactId);
    const int value = ReadContactId(contactId);
    if (value > 0 && value == highestContactId)
        --highestContactId;
}

void PanelContacts::DropWorkingValues()
{
    birthDateEdited = false;
}

void PanelContacts::DescribeRecord(ItemDescriptor* row, Contact* contact)
{
    for (const wxString* name : {&contact->firstName, &contact->middleName, &contact->lastName}) {
        if (name->empty())
            continue;
        if (!row->title.empty())
            row->title += wxT(" ");
        row->title += *name;
    }
    row->subtitle = contact->group == wxT("Work") || contact->group == wxT("School") ? contact->organization
                                                                                     : contact->group;
    row->subtitlePrefix = wxT(" (");
    row->subtitleSuffix = wxT(")");
}

bool PanelContacts::CloudUpdate(CloudDataObject* change)
{
    if (change == nullptr)
        return false;
    if (change->operation == CloudDataObject::Removed) {
        Contact* removed = change->index >= 0 && static_cast<size_t>(change->index) < recordList->GetCount()
                               ? recordList->Item(static_cast<size_t>(change->index))->GetData()
                               : nullptr;
        wxString contactId;
        if (change->record != nullptr)
            contactId = static_cast<Contact*>(change->record)->contactId;
        else if (known.count(removed) != 0)
            contactId = known[removed].contactId;
        Forget(removed);
        RecordPageOf<Contact>::CloudUpdate(change);
        if (!contactId.empty()) {
            ForgetPhotos(contactId);
            const int value = ReadContactId(contactId);
            if (value > 0 && value == highestContactId)
                --highestContactId;
        }
        return false;
    }
    if ((change->operation != CloudDataObject::Added && change->operation != CloudDataObject::Changed) ||
        change->record == nullptr)
        return false;
    auto* record = static_cast<Contact*>(change->record);
    const int value = ReadContactId(record->contactId);
    bool renumbered = false;
    if (change->operation == CloudDataObject::Added) {
        if (highestContactId < value) {
            highestContactId = value;
        } else {
            // Its number is taken here: it gets the next one, in the open database too.
            record->contactId = NextContactId();
            ForgetPhotos(record->contactId);
            record->lastUpdate = FormatTimeStamp(wxDateTime::Now());
            if (Global::DatabaseInstance != nullptr)
                Global::DatabaseInstance->UpdateContact(record, change->index);
            renumbered = true;
        }
    }
    Remember(record, record->contactId);
    AddGroup(record->group);
    rowIcon = LoadRowIcon(record->webSite);
    AddRow(NewRow(record, static_cast<int>(recordList->GetCount())), false);
    recordList->Append(record);
    record->ShredData();
    change->record = nullptr;  // the page owns it now
    return renumbered;
}

// ---------------------------------------------------------------------------------------------
// Photos

bool PanelContacts::BusyWithPhotos()
{
    return !downloads.empty() || dropping || photoPending || (thumbnails != nullptr && thumbnails->Busy());
}

void PanelContacts::RequestThumbnail(Contact* record)
{
    const auto it = known.find(record);
    if (it != known.end() && thumbnails != nullptr)
        thumbnails->Request(it->second.key, it->second.contactId);
}

void PanelContacts::ApplyThumbnail(PhotoThumbnails::Key key, const wxImage& thumbnail)
{
    // Only the row that still holds the contact asked for: a deleted or replaced one is gone from here.
    const auto it = byKey.find(key);
    if (it == byKey.end())
        return;
    ItemDescriptor* row = GetRowForObject(it->second);
    if (row == nullptr)
        return;
    row->image = wxBitmap(thumbnail);
    UpdateTableViewCell(row);
}

void PanelContacts::OnLoadPhoto(wxCommandEvent&)
{
    if (currentRecord == nullptr || photoLoaded || photoPending || downloads.count(currentContactId) != 0)
        return;
    const int position = PositionOf(currentRecord);
    if (position < 0 || Global::DatabaseInstance == nullptr)
        return;
    Global::DatabaseInstance->LoadContact(position, currentRecord);
    wxString url = currentRecord->photoUrl;
    const wxString contactId = currentRecord->contactId;
    currentRecord->ShredData();
    if (url.empty() || !Web::IsContactId(contactId)) {
        CryptoHelper::ShredString(url);
        return;
    }
    // The download runs beside the window; its result is applied by number, so a contact deleted or
    // replaced meanwhile is not mixed up with another.
    auto batch = std::make_unique<WebBatch>(1);
    const std::string number(contactId.utf8_str());
    batch->Start({WebBatch::Photo(url, contactId)}, nullptr, [this, number] {
        CallAfter([this, number] { PhotoDownloaded(wxString::FromUTF8(number.c_str())); });
    });
    downloads[contactId] = std::move(batch);
    CryptoHelper::ShredString(url);
}

void PanelContacts::ForgetPhotos(const wxString& contactId)
{
    // A download still under way would write its file after the contact went.
    StopPhotoDownload(contactId);
    // Every photo of the number goes, and fetches that read their address before now store nothing
    // (the "Download Icons and Photos" of every record runs without the lock): the next contact
    // given the number must not show this one's photo.
    for (int i = 0; i < 64 && Web::RemovePhoto(contactId); ++i) {
    }
}

void PanelContacts::StopPhotoDownload(const wxString& contactId)
{
    const auto it = downloads.find(contactId);
    if (it == downloads.end())
        return;
    // A stopped download stores nothing, and one that finished has stored its file by now.
    it->second->Stop();
    it->second->Wait();
    downloads.erase(it);
}

void PanelContacts::PhotoDownloaded(const wxString& contactId)
{
    if (downloads.erase(contactId) == 0)
        return;  // stopped: its contact went
    if (Contact* record = FindContact(contactId))
        RequestThumbnail(record);
    if (currentRecord != nullptr && currentContactId == contactId && !photoLoaded) {
        photoLoaded = Web::LoadPhoto(contactId, photo, &photoPending);
        ShowPhoto(true);
        // A stored photo is decoded on a worker: whether it shows is known when it comes back.
        tellWhenNoPhoto = photoPending;
        if (!photoLoaded && !photoPending)
            TellNoPhotoDownloaded();
    }
}

void PanelContacts::OnDropFiles(wxDropFilesEvent& event)
{
    if (event.GetNumberOfFiles() <= 0 || event.GetFiles() == nullptr)
        return;
    // A refused drop says why: otherwise the user cannot tell a refusal from a drop that did not arrive.
    const wxChar* caption = wxT("Photo");
    if (currentRecord == nullptr) {
        Tell(wxT("A photo is dropped onto a saved contact: please select the contact (or save the new one) first."),
             caption, wxOK | wxICON_INFORMATION);
        return;
    }
    if (photoLoaded || photoPending || dropping) {
        Tell(wxT("This contact has a photo already: the dropped file was not taken."), caption,
             wxOK | wxICON_INFORMATION);
        return;
    }
    if (!Web::IsContactId(currentContactId) || Global::AppDataPath.empty()) {
        Tell(wxT("The dropped file did not become the contact's photo:\n\nThis contact has no number its photo could "
                 "be stored under.\n"),
             caption, wxOK | wxICON_EXCLAMATION);
        return;
    }
    // The files are read and their pictures decoded on a worker (a picture may cost its decoder
    // seconds); the first that is a whole picture becomes the photo when it comes back.
    std::vector<std::string> paths;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
        paths.emplace_back(event.GetFiles()[i].utf8_str());
    dropping = true;
    const std::string contactId(currentContactId.utf8_str());
    const long long maxBytes = MaxDroppedPhotoBytes();
    std::shared_ptr<bool> alive = pageAlive;
    PictureWorkers::Submit([this, paths, contactId, maxBytes, alive](const std::shared_ptr<const std::atomic<bool>>& stopped) {
        auto taken = std::make_shared<DroppedPhoto>(PrepareDroppedPhotos(paths, maxBytes));
        // Also when stopped: the page learns that the drop has ended (not after the exit's Shutdown).
        PictureWorkers::HandOver(
            stopped,
            [this, taken, contactId, alive, stopped] {
                if (*alive)
                    DroppedPhotoReady(*taken, contactId, stopped->load());
            },
            true);
    });
}

PanelContacts::DroppedPhoto PanelContacts::PrepareDroppedPhotos(const std::vector<std::string>& paths,
                                                                 long long maxBytes)
{
    DroppedPhoto result;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string refusal = PrepareDroppedPhoto(paths[i], maxBytes, result);
        if (refusal.empty())
            return result;
        if (i < 5)
            result.reasons += refusal + "\n";
        else if (i == 5)
            result.reasons += "...\n";
    }
    result.stored.clear();
    return result;
}

std::string PanelContacts::PrepareDroppedPhoto(const std::string& path, long long maxBytes, DroppedPhoto& result)
{
    const std::string shown = "'" + path + "'";
    if (path.empty())
        return "A file without a name cannot be read.";
    // Only a regular file that holds a whole picture the program shows, within the size of a photo
    // (a photo beyond the photo limits would never be shown), decoded within its bound.
    std::string bytes;
    switch (ReadRegularFile(Native(wxString::FromUTF8(path.c_str())), maxBytes, bytes)) {
    case FileRead::Whole:
        break;
    case FileRead::NotAFile:
        return shown + " is not a file that can be read (a folder, a device, or a file that is gone).";
    case FileRead::Empty:
        return shown + " is empty.";
    case FileRead::TooLarge:
        return shown + " is larger than a photo may be (" + std::to_string(maxBytes) + " bytes at most).";
    case FileRead::Changed:
        return shown + " changed while it was read.";
    }
    const std::string notAPicture =
        shown + " is not a picture: only pictures (PNG, JPEG, GIF, BMP or ICO) become a contact's photo.";
    ImageProbe probe;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!probe.Probe(data, bytes.size()))
        return notAPicture;
    switch (WebPicture::Prepare(data, bytes.size(), WebPicture::Photo, result.stored)) {
    case PictureDecoder::Decoded:
        break;
    case PictureDecoder::TooCostly:
        return shown + " would take too long to decode, so it cannot be shown.";
    case PictureDecoder::Stopped:
        return shown + " was not read to its end.";
    default:
        return shown + " is cut short, damaged or larger than " + std::to_string(WebPicture::PhotoMaxSide) + " x " +
               std::to_string(WebPicture::PhotoMaxSide) + " pixels, so it cannot be shown.";
    }
    // The file keeps its own extension; one without gets its format's.
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    result.extension = dot == std::string::npos || dot == 0 ? ExtensionOf(probe.format) : name.substr(dot + 1);
    result.shown = shown;
    return std::string();
}

void PanelContacts::DroppedPhotoReady(const DroppedPhoto& taken, const std::string& contactId, bool stopped)
{
    dropping = false;
    if (stopped || currentRecord == nullptr || currentContactId != wxString::FromUTF8(contactId.c_str()) ||
        photoLoaded)
        return;  // signed out, or another contact is shown now
    const wxChar* caption = wxT("Photo");
    wxString refusal;
    if (!taken.stored.empty()) {
        const std::string name = Native(currentContactId + wxT(".") + wxString::FromUTF8(taken.extension.c_str()));
        const std::string folder = Native(Web::GetPhotoFolderPath());
        if (name.empty() || name.find('/') != std::string::npos)
            refusal = wxString::FromUTF8(taken.shown.c_str()) +
                      wxT(" is not a picture: only pictures (PNG, JPEG, GIF, BMP or ICO) become a contact's photo.");
        else if (folder.empty() || !CacheFile::MakeFolder(folder) ||
                 CacheFile::Publish(folder, name, taken.stored.data(), taken.stored.size()) != CacheFile::Written)
            refusal = wxString::FromUTF8(taken.shown.c_str()) + wxT(" could not be stored in the photo folder '") +
                      Web::GetPhotoFolderPath() + wxT("'.");
        if (refusal.empty()) {
            photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
            ShowPhoto(true);
            return;
        }
    }
    Tell(wxT("The dropped file did not become the contact's photo:\n\n") + wxString::FromUTF8(taken.reasons.c_str()) +
             (refusal.empty() ? wxString() : refusal + wxT("\n")),
         caption, wxOK | wxICON_EXCLAMATION);
}
