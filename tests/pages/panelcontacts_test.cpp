// The contacts page, driven through its controls (found by window name, or by pointer where two share
// a name) against real .edb files: the form and its states, the Work and School relabelling, the
// birth date, every field through a save, contact numbers, groups, photos fetched from a local HTTP
// server or dropped as files, row thumbnails made off the main thread, and cloud changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "controls/hyperlink.h"
#include "core/app/wipelater.h"
#include "core/records/clouddataobject.h"
#include "pages/panelcontacts.h"
#include "tests/support/font_scale.h"
#include "tests/support/layout_checks.h"
#include "tests/support/local_http_server.h"
#include "web/cache/httpclient.h"
#include "web/web.h"


#include "tests/pages/financials_products_fixture.h"

namespace {

using namespace std::chrono_literals;

Contact MakeContact(const wxString& id, const wxString& first, const wxString& last = wxString(),
                    const wxString& group = wxT("Friend"))
{
    Contact c;
    c.contactId = id;
    c.firstName = first;
    c.lastName = last;
    c.group = group;
    c.lastUpdate = wxT("2020-05-06T07:08:09");
    return c;
}

// The bytes of a picture file of one colour.
std::string PictureBytes(int width, int height, wxBitmapType type = wxBITMAP_TYPE_JPEG,
                         unsigned char red = 200)
{
    wxImage image(width, height);
    unsigned char* data = image.GetData();
    for (int i = 0; i < width * height; ++i) {
        data[3 * i] = red;
        data[3 * i + 1] = 40;
        data[3 * i + 2] = 90;
    }
    wxMemoryOutputStream out;
    image.SaveFile(out, type);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Serves the toolkit's events until a condition holds or time runs out.
// The bound is one only a hang reaches: a busy machine makes the workers' decodes late, never lost.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 120s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ContactsPageTest : public RecordPageFixture<PanelContacts, Contact> {
protected:
    void TearDown() override
    {
        HttpClient::SetSettings(savedSettings);
        RecordPageFixture<PanelContacts, Contact>::TearDown();
    }

    // Stores the contacts in this order and opens the page over them.
    void Open(std::vector<Contact> contacts)
    {
        for (Contact& c : contacts)
            ASSERT_GE(Global::DatabaseInstance->AddContact(&c), 0);
        ASSERT_TRUE(Global::DatabaseInstance->Save(true, true));
        page = Make(10103, wxT("PageContacts"));
    }
    std::string Photos() const { return folder + "/photos"; }
    bool HasPhotoFile(const std::string& name) const { return std::filesystem::exists(Photos() + "/" + name); }
    std::vector<std::string> PhotoFiles() const
    {
        std::vector<std::string> names;
        if (std::filesystem::is_directory(Photos()))
            for (const auto& entry : std::filesystem::directory_iterator(Photos()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void PutPhoto(const std::string& name, int width = 480, int height = 360)
    {
        std::filesystem::create_directories(Photos());
        WriteFile(Photos() + "/" + name, PictureBytes(width, height));
    }
    ItemDescriptor* RowOf(const wxString& title)
    {
        for (ItemDescriptor* row : *page->GetRecords())
            if (row->title == title)
                return row;
        return nullptr;
    }
    bool HasThumbnail(const wxString& title)
    {
        ItemDescriptor* row = RowOf(title);
        return row != nullptr && row->image.IsOk() && row->image.GetWidth() == 66 && row->image.GetHeight() == 50;
    }
    bool Settled()
    {
        return PumpUntil([this] { return !page->BusyWithPhotos(); });
    }
    void Add() { Press(PanelContacts::Facts.addId); }
    void Edit() { Press(PanelContacts::Facts.editId); }
    void Save() { Press(PanelContacts::Facts.saveId); }
    void Delete()
    {
        shell.answer = wxYES;
        wxCommandEvent event(wxEVT_MENU, 11303);
        page->OnDeleteRecord(event);
    }
    void PickGroup(const wxString& group) { Choose(Find<wxComboBox>("ContactGroup"), group); }
    void TypeGroup(const wxString& group) { Find<wxComboBox>("ContactGroup")->ChangeValue(group); }
    void Tick(bool on)
    {
        auto* box = Find<wxCheckBox>("EnableBirthDate");
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    void Drop(const char* onto, const std::vector<std::string>& paths)
    {
        auto* files = new wxString[paths.size()];
        for (size_t i = 0; i < paths.size(); ++i)
            files[i] = wxString::FromUTF8(paths[i].c_str());
        wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(paths.size()), files);
        wxWindow* area = Find<wxWindow>(onto);
        event.SetEventObject(area);
        area->GetEventHandler()->ProcessEvent(event);
        // The files are read and decoded on a worker.
        EXPECT_TRUE(ServeEventsUntil([this] { return !page->BusyWithPhotos(); }));
        WaitForPictures();
    }
    wxStaticText* Hint() { return Find<wxStaticText>("Label_PhotoHint"); }
    // The form shows the shown contact's photo, or the hint that asks for one.
    void ExpectPhotoShown(bool shown)
    {
        EXPECT_EQ(shown, page->IsPhotoLoaded());
        EXPECT_EQ(!shown, Hint()->IsShown());
        if (shown) {
            EXPECT_EQ(wxSize(240, 180), page->GetPhoto().GetSize());
        }
    }

    HttpClient::Settings savedSettings = HttpClient::GetSettings();
};

// The form as built: window names, ids, places and sizes, and what shows right after loading with
// no contact; the two names used twice reach their second control by pointer.
TEST_F(ContactsPageTest, TheFormHoldsItsControlsWhereTheTableSays)
{
    Open({});
    const int W = page->clientWidth;
    const int H = page->clientHeight;
    const int P = Find<wxWindow>("PageContactInfo")->GetClientSize().x;
    ASSERT_EQ(wxSize(W - 340, 300), Find<wxNotebook>("ContactTabs")->GetSize());
    const struct {
        const char* name;
        int id;  // 0: not checked
        int x, y, width, height;  // height 0: not checked
        const wxClassInfo* type;
        bool shown;
    } controls[] = {
        {"BitmapIcon", 0, 456, 10, 44, 44, wxCLASSINFO(wxStaticBitmap), true},
        {"Label_Title", 0, 510, 5, 430, 28, wxCLASSINFO(wxStaticText), true},
        {"Label_Subtitle", 0, 510, 33, 430, 22, wxCLASSINFO(wxStaticText), true},
        {"Add", 11301, W - 130, 10, 120, 24, wxCLASSINFO(wxButton), true},
        {"Edit", 11302, W - 130, 35, 120, 24, wxCLASSINFO(wxButton), false},
        {"Label_ContactGroup", 0, 340, 64, 160, 22, wxCLASSINFO(wxStaticText), true},
        {"ContactGroup", 11351, 510, 60, 260, 0, wxCLASSINFO(wxComboBox), true},
        {"Label_PhotoHint", 0, W - 250, 60, 240, 180, wxCLASSINFO(wxStaticText), false},
        {"Photo", 0, W - 250, 60, 240, 180, wxCLASSINFO(wxStaticBitmap), true},
        // The fields beside the photo end 50 pixels before it.
        {"FirstName", 11401, 510, 91, W - 810, 22, wxCLASSINFO(wxTextCtrl), true},
        {"MiddleName", 11402, 510, 116, W - 810, 22, wxCLASSINFO(wxTextCtrl), true},
        {"Label_LastName", 0, 340, 144, 160, 22, wxCLASSINFO(wxStaticText), true},
        {"LastName", 11403, 510, 141, W - 810, 22, wxCLASSINFO(wxTextCtrl), true},
        {"EnableBirthDate", 11412, 340, 166, 160, 22, wxCLASSINFO(wxCheckBox), true},
        {"BirthDate", 11413, 510, 166, 0, 0, wxCLASSINFO(wxDatePickerCtrl), false},
        {"Title", 11404, 510, 196, W - 810, 22, wxCLASSINFO(wxTextCtrl), false},
        // A pixel above its row's place (224, whose 22 pixels reached the tabs' first).
        {"Label_Organization", 0, 340, 223, 160, 22, wxCLASSINFO(wxStaticText), false},
        {"Organization", 11405, 510, 221, W - 810, 22, wxCLASSINFO(wxTextCtrl), false},
        {"ContactTabs", 11360, 335, 245, W - 340, 300, wxCLASSINFO(wxNotebook), true},
        {"Label_LastDate", 0, 340, 554, 160, 22, wxCLASSINFO(wxStaticText), true},
        {"LastUpdate", 0, 510, 551, 240, 22, wxCLASSINFO(wxTextCtrl), true},
        {"Save", 11304, W - 260, H - 34, 120, 24, wxCLASSINFO(wxButton), false},
        {"Cancel", 11305, W - 130, H - 34, 120, 24, wxCLASSINFO(wxButton), false},
        // Contact Info
        // A tab's fields end 30 pixels before their row's first button; an e-mail address's Send Email
        // button stands beneath its Copy button.
        {"CellPhone", 11414, 170, 11, P - 470, 22, wxCLASSINFO(wxTextCtrl), true},
        {"CellPhoneCall", 11551, P - 270, 10, 120, 24, wxCLASSINFO(wxButton), true},
        {"CopyCellPhone", 11451, P - 130, 10, 120, 24, wxCLASSINFO(wxButton), true},
        {"SkypIdCall", 11554, P - 270, 85, 120, 24, wxCLASSINFO(wxButton), true},
        {"Label_WorkEmail", 0, 0, 164, 160, 22, wxCLASSINFO(wxStaticText), true},
        {"WorkEmail", 11419, 170, 161, P - 330, 22, wxCLASSINFO(wxTextCtrl), true},
        {"SendWorkEmail", 11556, P - 130, 185, 120, 24, wxCLASSINFO(wxButton), true},
        {"Url", 11421, 170, 210, 420, 22, wxCLASSINFO(wxTextCtrl), false},
        {"GotoUrl", 11459, 170, 211, 420, 24, wxCLASSINFO(HyperlinkCtrl), false},
        {"PhotoUrl", 11420, 170, 234, 420, 22, wxCLASSINFO(wxTextCtrl), false},
        {"GotoPhotoUrl", 11458, 170, 235, 420, 24, wxCLASSINFO(HyperlinkCtrl), false},
        {"DownloadPhoto", 11457, P - 130, 233, 120, 24, wxCLASSINFO(wxButton), true},
        // Online presence: "GotoUrl3" is found as the button, the link is reached by pointer below
        {"GotoUrl3", 11462, 120, 85, 36, 36, wxCLASSINFO(wxButton), true},
        {"Url3", 11424, 170, 96, 420, 22, wxCLASSINFO(wxTextCtrl), false},
        // Address
        {"Label_PostalCode", 0, 0, 114, 160, 22, wxCLASSINFO(wxStaticText), true},
        {"PostalCode", 11410, 170, 111, 140, 22, wxCLASSINFO(wxTextCtrl), true},
        {"CopyCountry", 11476, P - 130, 135, 120, 24, wxCLASSINFO(wxButton), true},
        {"CopyWholeAddress", 11477, P - 250, 160, 240, 24, wxCLASSINFO(wxButton), true},
    };
    for (const auto& c : controls) {
        wxWindow* w = page->FindWindow(wxString::FromUTF8(c.name));
        ASSERT_NE(nullptr, w) << c.name;
        EXPECT_TRUE(w->IsKindOf(c.type)) << c.name;
        if (c.id != 0) {
            EXPECT_EQ(c.id, w->GetId()) << c.name;
        }
        EXPECT_EQ(wxPoint(c.x, c.y), w->GetPosition()) << c.name;
        if (c.width != 0) {
            EXPECT_EQ(c.width, w->GetSize().x) << c.name;
        }
        if (c.height != 0) {
            EXPECT_EQ(c.height, w->GetSize().y) << c.name;
        }
        EXPECT_EQ(c.shown, w->IsShown()) << c.name;
    }
    // "Label_Title" names the header first and the job title's label second.
    wxStaticText* jobLabel = page->GetJobTitleLabel();
    ASSERT_NE(nullptr, jobLabel);
    EXPECT_NE(jobLabel, page->FindWindow(wxT("Label_Title")));
    EXPECT_EQ(wxT("Label_Title"), jobLabel->GetName());
    EXPECT_EQ(wxPoint(340, 199), jobLabel->GetPosition());
    EXPECT_EQ(wxT("Job title"), jobLabel->GetLabel());
    // Each online-presence row's button and link share window name and id.
    for (int n = 1; n <= 6; ++n) {
        wxButton* button = page->GetGotoButton(n);
        HyperlinkCtrl* link = page->GetGotoLink(n);
        ASSERT_TRUE(button != nullptr && link != nullptr) << n;
        EXPECT_EQ(wxString::Format(wxT("GotoUrl%d"), n), button->GetName());
        EXPECT_EQ(button->GetName(), link->GetName());
        EXPECT_EQ(11459 + n, button->GetId());
        EXPECT_EQ(button->GetId(), link->GetId());
        EXPECT_EQ(wxPoint(170, 17 + 40 * (n - 1)), link->GetPosition());
    }
    // The group list, the limits that only stop typing, and the first tab.
    auto* group = Find<wxComboBox>("ContactGroup");
    ASSERT_EQ(4u, group->GetCount());
    EXPECT_EQ(wxT("Family"), group->GetString(0));
    EXPECT_EQ(wxT("School"), group->GetString(3));
    EXPECT_EQ(wxT("Email (work/school)"), Find<wxStaticText>("Label_WorkEmail")->GetLabel());
    EXPECT_EQ(0, Find<wxNotebook>("ContactTabs")->GetSelection());
    EXPECT_EQ(wxT("Contact Info"), Find<wxNotebook>("ContactTabs")->GetPageText(0));
    EXPECT_EQ(wxT("Online presence"), Find<wxNotebook>("ContactTabs")->GetPageText(1));
    EXPECT_EQ(wxT("Address"), Find<wxNotebook>("ContactTabs")->GetPageText(2));
    EXPECT_TRUE(Text("PhotoUrl")->GetToolTipText().StartsWith(wxT("Optional. Web address (url) for download of a "
                                                                  "picture.\n   Example: ")));
    EXPECT_TRUE(Text("Url1")->GetToolTipText().StartsWith(wxT("Web address. Personal or work/school website")));

    // A narrower window (a window manager's frame): the photo, the tabs and their buttons follow the
    // page's edge, the buttons as far as the notebook really gives its tabs room.
    frame->SetClientSize(1000, 600);
    ASSERT_TRUE(PumpUntil([&] { return page->clientWidth == 1000; }));
    EXPECT_EQ(wxPoint(750, 60), Find<wxWindow>("Photo")->GetPosition());
    EXPECT_EQ(wxPoint(750, 60), Hint()->GetPosition());
    EXPECT_EQ(660, Find<wxNotebook>("ContactTabs")->GetSize().x);
    Find<wxNotebook>("ContactTabs")->SetSelection(2);
    for (const auto& placed : {std::make_pair("PageContactInfo", "CopyCellPhone"),
                               std::make_pair("PageAddress", "CopyWholeAddress")}) {
        wxWindow* tab = Find<wxWindow>(placed.first);
        wxWindow* button = Find<wxWindow>(placed.second);
        ASSERT_TRUE(PumpUntil([&] { return tab->GetClientSize().x <= 660; })) << placed.first;
        EXPECT_EQ(tab->GetClientSize().x, button->GetRect().GetRight() + 1 + 10) << placed.second;
    }
}

// The four states by control group, as one table.
TEST_F(ContactsPageTest, EveryControlGroupFollowsTheStateTable)
{
    Open({MakeContact(wxT("000001"), wxT("Ann"))});
    enum State { NoContact, Showing, Adding, Editing };
    const struct {
        State state;
        bool detailsEnabled, detailsEditable, choiceEnabled, urlBoxesShown, linksShown, buttonsEnabled, saveShown,
            addEnabled, editShown, tableEnabled;
        const wxColour* background;
    } cases[] = {
        {NoContact, false, false, false, false, false, false, false, true, false, true,
         &Global::ColourInputBackgroundView},
        {Showing, true, false, false, false, true, true, false, true, true, true, &Global::ColourInputBackgroundView},
        {Adding, true, true, true, true, false, false, true, false, false, false, &Global::ColourInputBackgroundEdit},
        {Editing, true, true, true, true, false, false, true, false, false, false, &Global::ColourInputBackgroundEdit},
    };
    const char* details[] = {"FirstName", "MiddleName", "LastName", "Title",     "Organization", "Address1",
                             "Address2",  "City",       "State",    "PostalCode", "Country",     "CellPhone",
                             "HomePhone", "WorkPhone",  "SkypeId",  "PersonalEmail", "WorkEmail"};
    const char* urlBoxes[] = {"PhotoUrl", "Url", "Url1", "Url2", "Url3", "Url4", "Url5", "Url6"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        switch (c.state) {
        case NoContact: Select(RecordPage::HideDataTitle); break;
        case Showing: Select(wxT("Ann")); break;
        case Adding: Add(); break;
        case Editing: Select(wxT("Ann")); Edit(); break;
        }
        for (const char* name : details) {
            EXPECT_EQ(c.detailsEnabled, Text(name)->IsEnabled()) << name;
            EXPECT_EQ(c.detailsEditable, Text(name)->IsEditable()) << name;
            EXPECT_EQ(*c.background, Text(name)->GetBackgroundColour()) << name;
        }
        for (const char* name : {"ContactGroup", "EnableBirthDate", "BirthDate"})
            EXPECT_EQ(c.choiceEnabled, Find<wxWindow>(name)->IsEnabled()) << name;
        EXPECT_EQ(*c.background, Find<wxWindow>("ContactGroup")->GetBackgroundColour());
        for (const char* name : urlBoxes) {
            EXPECT_EQ(c.urlBoxesShown, Text(name)->IsShown()) << name;
            EXPECT_EQ(*c.background, Text(name)->GetBackgroundColour()) << name;
        }
        EXPECT_EQ(c.linksShown, Find<wxWindow>("GotoPhotoUrl")->IsShown());
        EXPECT_EQ(c.linksShown, Find<wxWindow>("GotoUrl")->IsShown());
        EXPECT_EQ(c.buttonsEnabled, Find<wxWindow>("DownloadPhoto")->IsEnabled());
        for (int n = 1; n <= 6; ++n) {
            EXPECT_EQ(c.linksShown, page->GetGotoLink(n)->IsShown()) << n;
            EXPECT_EQ(c.buttonsEnabled, page->GetGotoButton(n)->IsEnabled()) << n;
        }
        EXPECT_EQ(c.saveShown, Find<wxWindow>("Save")->IsShown());
        EXPECT_EQ(c.saveShown, Find<wxWindow>("Cancel")->IsShown());
        EXPECT_EQ(c.addEnabled, Find<wxWindow>("Add")->IsEnabled());
        EXPECT_EQ(c.editShown, Find<wxWindow>("Edit")->IsShown());
        EXPECT_EQ(c.editShown, Find<wxWindow>("Edit")->IsEnabled());
        EXPECT_EQ(c.tableEnabled, page->tableView->IsEnabled());
        // Always usable: what they do is the record actions'.
        for (const char* name : {"CopyCellPhone", "CellPhoneCall", "SendWorkEmail", "CopyWholeAddress"})
            EXPECT_TRUE(Find<wxWindow>(name)->IsEnabled()) << name;
        EXPECT_FALSE(Text("LastUpdate")->IsEditable());
        EXPECT_EQ(Global::ColourInputBackgroundView, Text("LastUpdate")->GetBackgroundColour());
        if (c.state == Adding || c.state == Editing)
            Press(PanelContacts::Facts.cancelId);
    }
    // Nobody signed in: no adding and no list.
    Global::DatabaseInstance->SignOut();
    page->HideData();
    EXPECT_FALSE(Find<wxWindow>("Add")->IsEnabled());
    EXPECT_FALSE(page->tableView->IsEnabled());
}

// Only the exact groups "Work" and "School" show and relabel the job and organisation rows.
TEST_F(ContactsPageTest, WorkAndSchoolRelabelTheForm)
{
    Open({});
    Add();
    const struct {
        const char* group;
        bool picked;  // from the list (else typed, which takes effect at the next mode change)
        bool rowsShown;
        const char* jobLabel, *organizationLabel, *workEmailLabel;
    } cases[] = {
        {"School", true, true, "Class/Course/Degree", "School", "Email (school)"},
        {"Friend", true, false, "Class/Course/Degree", "School", "Email (work/school)"},
        {"Work", true, true, "Job title/Position", "Company/Organization", "Email (work)"},
        {"work", false, false, "Job title/Position", "Company/Organization", "Email (work/school)"},
        {"School", false, true, "Class/Course/Degree", "School", "Email (school)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        if (c.picked) {
            PickGroup(c.group);
        } else {
            TypeGroup(c.group);
            page->SetEditMode(RecordPage::EditModeAdd);
        }
        for (const char* name : {"Title", "Label_Organization", "Organization"})
            EXPECT_EQ(c.rowsShown, Find<wxWindow>(name)->IsShown()) << name;
        EXPECT_EQ(c.rowsShown, page->GetJobTitleLabel()->IsShown());
        EXPECT_EQ(wxString::FromUTF8(c.jobLabel), page->GetJobTitleLabel()->GetLabel());
        EXPECT_EQ(wxString::FromUTF8(c.organizationLabel), Find<wxStaticText>("Label_Organization")->GetLabel());
        EXPECT_EQ(wxString::FromUTF8(c.workEmailLabel), Find<wxStaticText>("Label_WorkEmail")->GetLabel());
    }
    // The box shows the picker; the picker follows it in any mode.
    EXPECT_FALSE(Find<wxWindow>("BirthDate")->IsShown());
    Tick(true);
    EXPECT_TRUE(Find<wxWindow>("BirthDate")->IsShown());
    Tick(false);
    EXPECT_FALSE(Find<wxWindow>("BirthDate")->IsShown());
}

// In a font larger than the form was drawn for, every text a group gives the rows shows whole beside
// its field: when the group first brings it, when another group brings it back, and through later
// changes of mode (a save, a sign-out) under the same group.
TEST_F(ContactsPageTest, RelabelledRowsShowWholeInALargerFont)
{
    frame->SetFont(wxFontInfo(14).Family(wxFONTFAMILY_ROMAN));
    Open({});
    Add();
    const struct {
        wxStaticText* label;
        const char* field;
    } rows[] = {{page->GetJobTitleLabel(), "Title"},
                {Find<wxStaticText>("Label_Organization"), "Organization"},
                {Find<wxStaticText>("Label_WorkEmail"), "WorkEmail"}};
    // The longest text did not fit where the form was drawn.
    ASSERT_GT(layout_checks::TextExtent(rows[1].label, wxT("Company/Organization")).GetWidth(), 160 + 5);
    for (const char* group : {"School", "Work", "Friend", "School", "Work", "Friend"}) {
        SCOPED_TRACE(group);
        PickGroup(wxString::FromUTF8(group));
        for (const RecordPage::EditMode mode : {RecordPage::EditModeView, RecordPage::EditModeAdd}) {
            page->SetEditMode(mode);
            for (const auto& row : rows) {
                if (!row.label->IsShown())
                    continue;
                const wxString text = row.label->GetLabelText();
                const int need = layout_checks::TextExtent(row.label, text).GetWidth();
                EXPECT_GE(row.label->GetSize().GetWidth(), need) << text;
                EXPECT_GT(Find<wxWindow>(row.field)->GetPosition().x, row.label->GetRect().GetRight()) << text;
            }
        }
    }
}

// A stored birth date stays exactly as stored through a save of another field, whatever its form;
// only a change of the box or the picker writes a date.
TEST_F(ContactsPageTest, ABirthDateChangesOnlyWhenTheUserChangesIt)
{
    const struct {
        const char* stored;
        bool ticked;
        const char* shown;  // in the picker; null: today
    } cases[] = {
        {"31/12/1980", true, nullptr},
        {"1980", true, nullptr},
        {"1980-02-30", true, nullptr},
        {"1980-02-29", true, "1980-02-29"},
        {"1980-02-29 extra", true, nullptr},
        {"", false, nullptr},
    };
    std::vector<Contact> contacts;
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        contacts.push_back(MakeContact(wxString::Format(wxT("%06zu"), i + 1), wxString::Format(wxT("P%zu"), i)));
        contacts.back().birthDate = wxString::FromUTF8(cases[i].stored);
    }
    Open(contacts);
    auto* picker = Find<wxDatePickerCtrl>("BirthDate");
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.stored);
        Select(wxString::Format(wxT("P%zu"), i));
        EXPECT_EQ(c.ticked, Find<wxCheckBox>("EnableBirthDate")->GetValue());
        EXPECT_EQ(c.ticked, picker->IsShown());
        EXPECT_EQ(c.shown != nullptr ? wxString::FromUTF8(c.shown) : Today(),
                  picker->GetValue().Format(wxT("%Y-%m-%d")));
        Edit();
        Type("CellPhone", wxT("+1 555 0100"));
        Save();
        ASSERT_EQ(RecordPage::EditModeView, page->GetEditMode());
        EXPECT_EQ(wxString::FromUTF8(c.stored), Stored()[i].birthDate);
        EXPECT_EQ(wxT("+1 555 0100"), Stored()[i].cellPhone);
    }
    // Changes: a picked date, a cleared box, a box ticked on a contact without a date.
    Select(wxT("P3"));
    Edit();
    PickDate(picker, wxDateTime(14, wxDateTime::Jul, 1975));
    Save();
    EXPECT_EQ(wxT("1975-07-14"), Stored()[3].birthDate);
    Select(wxT("P0"));
    Edit();
    Tick(false);
    Save();
    EXPECT_EQ(wxT(""), Stored()[0].birthDate);
    Select(wxT("P5"));
    Edit();
    Tick(true);
    Save();
    EXPECT_EQ(Today(), Stored()[5].birthDate);
}

// One table over the 29 fields: an unchanged save keeps every one but the last update; a save of
// every field typed anew stores each, with the number and the table slot kept.
TEST_F(ContactsPageTest, EveryFieldRoundTripsThroughTheForm)
{
    const struct {
        wxString Contact::*field;
        const char* control;  // null: not an input of the form
        const char* stored;
        const char* typed;
    } fields[] = {
        {&Contact::contactId, nullptr, "000012", nullptr},
        {&Contact::group, "ContactGroup", "Work", "School"},
        {&Contact::firstName, "FirstName", "Jane", "Janet"},
        {&Contact::middleName, "MiddleName", "Q.", "Quinn"},
        {&Contact::lastName, "LastName", "Doe", "Dough"},
        {&Contact::organization, "Organization", "Example & Sons", "Example Academy"},
        {&Contact::address1, "Address1", "1 Main St", "2 High St"},
        {&Contact::address2, "Address2", "Apt 4", "Flat 5"},
        {&Contact::city, "City", "Springfield", "Shelbyville"},
        {&Contact::state, "State", "IL", "KY"},
        {&Contact::postalCode, "PostalCode", "62701", "40065"},
        {&Contact::country, "Country", "USA", "United States"},
        {&Contact::birthDate, nullptr, "1980-02-29", nullptr},
        {&Contact::cellPhone, "CellPhone", "+1 555 0101", "+1 555 0201"},
        {&Contact::homePhone, "HomePhone", "+1 555 0102", "+1 555 0202"},
        {&Contact::workPhone, "WorkPhone", "+1 555 0103", "+1 555 0203"},
        {&Contact::personalEmail, "PersonalEmail", "jane@example.com", "janet@example.com"},
        {&Contact::workEmail, "WorkEmail", "jdoe@example.com", "jd@example.edu"},
        {&Contact::photoUrl, "PhotoUrl", "http://photos.example.com/jane.jpg", "http://photos.example.com/j.png"},
        {&Contact::webSite, "Url", "http://jane.example.com", "http://janet.example.com"},
        {&Contact::url1, "Url1", "http://social.example.com/jane", "http://social.example.com/janet"},
        {&Contact::url2, "Url2", "http://two.example.com", "http://2.example.com"},
        {&Contact::url3, "Url3", "http://three.example.com", "http://3.example.com"},
        {&Contact::url4, "Url4", "http://four.example.com", "http://4.example.com"},
        {&Contact::url5, "Url5", "http://five.example.com", "http://5.example.com"},
        {&Contact::url6, "Url6", "http://six.example.com", "http://6.example.com"},
        {&Contact::skypeId, "SkypeId", "jane.doe", "janet.dough"},
        {&Contact::jobTitle, "Title", "Engineer", "Student"},
        {&Contact::lastUpdate, nullptr, "2020-05-06T07:08:09", nullptr},
    };
    ASSERT_EQ(Contact::Fields.size(), WXSIZEOF(fields));
    Contact stored;
    for (const auto& f : fields)
        stored.*f.field = wxString::FromUTF8(f.stored);
    Open({MakeContact(wxT("000005"), wxT("Before")), stored, MakeContact(wxT("000007"), wxT("After"))});

    Select(wxT("Jane Q. Doe"));
    EXPECT_EQ(wxT("000012"), page->GetCurrentContactId());
    EXPECT_EQ(wxT("Example & Sons"), Find<wxStaticText>("Label_Subtitle")->GetLabelText());
    EXPECT_EQ(wxT("http://jane.example.com"), Find<HyperlinkCtrl>("GotoUrl")->GetURL());
    EXPECT_EQ(wxT("http://photos.example.com/jane.jpg"), Find<HyperlinkCtrl>("GotoPhotoUrl")->GetURL());
    EXPECT_EQ(wxT("http://social.example.com/jane"), page->GetGotoLink(1)->GetURL());
    EXPECT_EQ(wxT("http://six.example.com"), page->GetGotoLink(6)->GetLabel());
    Edit();
    const time_t saving = wxDateTime::Now().GetTicks();
    Save();
    const time_t saved = wxDateTime::Now().GetTicks();
    std::vector<Contact> after = Stored();
    ASSERT_EQ(3u, after.size());
    for (const auto& f : fields) {
        if (f.field != &Contact::lastUpdate) {
            EXPECT_EQ(wxString::FromUTF8(f.stored), after[1].*f.field) << f.stored;
        }
    }
    // Stamped with the time of the save: between the clock's readings before and after it.
    wxDateTime savedAt;
    ASSERT_TRUE(RecordPage::ReadTimeStamp(after[1].lastUpdate, savedAt));
    EXPECT_GE(savedAt.GetTicks(), saving);
    EXPECT_LE(savedAt.GetTicks(), saved);

    Edit();
    for (const auto& f : fields) {
        if (f.control == nullptr)
            continue;
        if (f.field == &Contact::group)
            PickGroup(wxString::FromUTF8(f.typed));
        else
            Type(f.control, wxString::FromUTF8(f.typed));
    }
    Save();
    ASSERT_EQ(RecordPage::EditModeView, page->GetEditMode());
    after = Stored();
    ASSERT_EQ(3u, after.size());
    for (const auto& f : fields) {
        const char* expected = f.typed != nullptr ? f.typed : f.stored;
        if (f.field != &Contact::lastUpdate) {
            EXPECT_EQ(wxString::FromUTF8(expected), after[1].*f.field) << expected;
        }
    }
    EXPECT_EQ(wxT("Before"), after[0].firstName);
    EXPECT_EQ(wxT("After"), after[2].firstName);
    EXPECT_EQ(wxT("Janet Quinn Dough"), page->GetSelectedRow()->title);
    EXPECT_EQ(wxT("Example Academy"), page->GetSelectedRow()->subtitle);
}

// New contacts are numbered "%06d" after the highest number of the page, read saturating.
TEST_F(ContactsPageTest, NewContactsAreNumberedAfterTheHighest)
{
    const struct {
        std::vector<const char*> loaded;
        const char* next;
    } cases[] = {
        {{}, "000001"},
        {{"000007", "000012"}, "000013"},
        {{"000012", "000007"}, "000013"},
        {{"999999"}, "1000000"},
        {{"abc", "12x", "", "-5", " 4"}, "000001"},
        // Past the largest number the page counts with: the lowest free one, never a wrapped one.
        {{"99999999999", "000001", "000003"}, "000002"},
        {{"2147483647"}, "000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        if (page != nullptr) {
            page->Destroy();
            wxTheApp->ProcessIdle();
        }
        delete Global::DatabaseInstance;
        std::filesystem::remove(path);
        std::unique_ptr<ByteArray> key(new ByteArray(Database::KeyLength));
        Global::DatabaseInstance =
            Database::CreateDatabase(wxString::FromUTF8(path.c_str()), key.get(), wxT("user"), wxT("pass"));
        std::vector<Contact> contacts;
        for (size_t i = 0; i < c.loaded.size(); ++i)
            contacts.push_back(MakeContact(wxString::FromUTF8(c.loaded[i]), wxString::Format(wxT("N%zu"), i)));
        Open(contacts);
        Add();
        PickGroup(wxT("Family"));
        Type("LastName", wxT("Newcomer"));
        Save();
        ASSERT_TRUE(shell.Messages().empty());
        const std::vector<Contact> after = Stored();
        ASSERT_EQ(c.loaded.size() + 1, after.size());
        EXPECT_EQ(wxString::FromUTF8(c.next), after.back().contactId);
        EXPECT_EQ(wxString::FromUTF8(c.next), page->GetCurrentContactId());
    }
    const struct {
        const char* id;
        int value;
    } reads[] = {{"000012", 12},          {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
                 {"99999999999999999999999", INT_MAX}, {"0", 0}, {"12a", 0}, {"", 0}, {"+1", 0}};
    for (const auto& r : reads)
        EXPECT_EQ(r.value, PanelContacts::ReadContactId(wxString::FromUTF8(r.id))) << r.id;
}

// The group list offers each group once, whatever its case and blanks, and only the open
// database's; typed groups are trimmed and offered after their save.
TEST_F(ContactsPageTest, TheGroupChoiceOffersEachGroupOnce)
{
    Open({MakeContact(wxT("000001"), wxT("A"), wxT(""), wxT("family")),
          MakeContact(wxT("000002"), wxT("B"), wxT(""), wxT("Colleagues")),
          MakeContact(wxT("000003"), wxT("C"), wxT(""), wxT(" colleagues ")),
          MakeContact(wxT("000004"), wxT("D"), wxT(""), wxT("Nachbarn"))});
    auto* group = Find<wxComboBox>("ContactGroup");
    auto items = [group] {
        wxString all;
        for (unsigned i = 0; i < group->GetCount(); ++i)
            all += group->GetString(i) + wxT("|");
        return all;
    };
    EXPECT_EQ(wxT("Family|Friend|Work|School|Colleagues|Nachbarn|"), items());
    Add();
    TypeGroup(wxT("  Neighbours "));
    Type("FirstName", wxT("E"));
    Save();
    EXPECT_EQ(wxT("Neighbours"), Stored().back().group);
    EXPECT_EQ(wxT("Neighbours"), group->GetValue());
    Add();
    TypeGroup(wxT("FAMILY"));
    Type("FirstName", wxT("F"));
    Save();
    EXPECT_EQ(wxT("FAMILY"), Stored().back().group);
    EXPECT_EQ(wxT("Family|Friend|Work|School|Colleagues|Nachbarn|Neighbours|"), items());
    // Required: a group and one of the two names; the missing ones are marked.
    Add();
    Save();
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    EXPECT_EQ(Global::ColourInputBackgroundError, group->GetBackgroundColour());
    EXPECT_EQ(Global::ColourInputBackgroundError, Text("FirstName")->GetBackgroundColour());
    EXPECT_EQ(Global::ColourInputBackgroundError, Text("LastName")->GetBackgroundColour());
    TypeGroup(wxT("Friend"));
    Type("LastName", wxT("Only"));
    Save();
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ(wxT("Only"), page->GetSelectedRow()->title);
    EXPECT_EQ(wxT("Friend"), page->GetSelectedRow()->subtitle);
    // Releasing the database leaves the four groups every database has.
    page->UnloadData();
    EXPECT_EQ(wxT("Family|Friend|Work|School|"), items());
}

// Emptying the page of many contacts (a sign-out) hands what the page knew of each contact to the
// wiping thread, beside the rows with their records: its size was once read after the work had taken
// it, as nought, and 30,000 contacts' index was freed on the main thread, a fortieth of a second. The
// wiping thread is held at work meanwhile, so what was handed over is still waiting when counted.
TEST_F(ContactsPageTest, EmptyingManyContactsHandsTheirIndexToTheWipingThread)
{
    std::vector<Contact> contacts;
    for (int i = 1; i <= 2000; ++i)
        contacts.push_back(MakeContact(wxString::Format("%06d", i), wxString::Format("Ann %04d", i)));
    // Stored in one batch: one at a time, each addition writes the table anew.
    std::vector<Contact*> batch;
    for (Contact& c : contacts)
        batch.push_back(&c);
    size_t refused = 0;
    ASSERT_GE(Global::DatabaseInstance->AddContacts(batch, refused), 0);
    ASSERT_EQ(refused, 0u);
    ASSERT_TRUE(Global::DatabaseInstance->Save(true, true));
    page = Make(10103, wxT("PageContacts"));
    ASSERT_EQ(page->GetRecords()->size(), 2001u);
    std::atomic<bool> release{false};
    WipeLater::Hand([&release] {
        // Bounded: only a hang of the test reaches it.
        for (int waited = 0; !release.load() && waited < 60000; waited += 2)
            std::this_thread::sleep_for(2ms);
    });
    const size_t before = WipeLater::Pending();
    page->UnloadData();
    const size_t handed = WipeLater::Pending() - before;
    release = true;
    WipeLater::Finish();
    EXPECT_EQ(handed, 2u) << "the rows with their records, and the contacts' index";
    EXPECT_EQ(page->GetRecords()->size(), 1u);
}

// Deleting a contact removes every photo file of its number, and deleting the highest number
// lowers it, so the next contact that gets the number starts without the old photo.
TEST_F(ContactsPageTest, DeletingAContactRemovesAllItsPhotosAndFreesTheHighestNumber)
{
    Open({MakeContact(wxT("000007"), wxT("Seven")), MakeContact(wxT("000012"), wxT("Twelve"))});
    for (const char* name : {"000012.png", "000012.jpg", "000012.gif", "000007.png", "0000120.png"})
        PutPhoto(name);
    Select(wxT("Twelve"));
    ExpectPhotoShown(true);
    Delete();
    EXPECT_EQ(1u, Stored().size());
    EXPECT_EQ((std::vector<std::string>{"000007.png", "0000120.png"}), PhotoFiles());
    EXPECT_EQ(11, page->GetHighestContactId());

    Add();
    PickGroup(wxT("Friend"));
    Type("FirstName", wxT("New twelve"));
    Save();
    EXPECT_EQ(wxT("000012"), page->GetCurrentContactId());
    ExpectPhotoShown(false);

    // Another than the highest: the highest stays.
    Select(wxT("Seven"));
    Delete();
    EXPECT_EQ(12, page->GetHighestContactId());
    EXPECT_EQ((std::vector<std::string>{"0000120.png"}), PhotoFiles());
}

// "Download" fetches the photo from a local server without blocking the window; the form and the
// row show it; addresses that are no http picture give nothing, and nothing lands outside "photos".
TEST_F(ContactsPageTest, DownloadedPhotosShowInTheFormAndTheRow)
{
    LocalHttpServer server;
    const std::string jpeg = PictureBytes(640, 480);
    server.Answer(LocalHttpServer::AnyHost, "/people/Portrait.JPG", {200, jpeg});
    server.Answer(LocalHttpServer::AnyHost, "/people/p.jpg", {200, jpeg});
    server.Answer(LocalHttpServer::AnyHost, "/people/page.png", {200, "<html>not a picture</html>"});
    const std::string longPath = "/" + std::string(200 - server.Origin().size() - 5, 'a') + ".jpg";
    server.Answer(LocalHttpServer::AnyHost, longPath, {200, jpeg});
    const std::string origin = server.Origin();
    const struct {
        std::string url;
        const char* file;  // null: none
    } cases[] = {
        {origin + "/people/Portrait.JPG", "000012.jpg"},
        {origin + longPath, "000013.jpg"},
        {origin + "/people/p.jpg?size=2", nullptr},
        {"file://" + folder + "/db.edb.jpg", nullptr},
        {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/people/p.jpg", nullptr},
        {origin + "/people/page.png", nullptr},
        {origin + "/people/missing.gif", nullptr},
    };
    std::vector<Contact> contacts;
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        contacts.push_back(MakeContact(wxString::Format(wxT("%06zu"), 12 + i), wxString::Format(wxT("P%zu"), i)));
        contacts.back().photoUrl = wxString::FromUTF8(cases[i].url.c_str());
    }
    WriteFile(folder + "/db.edb.jpg", jpeg);
    Open(contacts);
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.url);
        Select(wxString::Format(wxT("P%zu"), i));
        EXPECT_TRUE(Hint()->IsShown());
        const size_t said = shell.Messages().size();
        Press(11457);
        ASSERT_TRUE(Settled());
        const std::vector<std::string> files = PhotoFiles();
        ExpectPhotoShown(c.file != nullptr);
        // A download that brought no picture says so; one that did says nothing.
        const auto messages = shell.Messages();
        ASSERT_EQ(messages.size(), said + (c.file == nullptr ? 1 : 0));
        if (c.file == nullptr) {
            EXPECT_TRUE(messages.back().text.StartsWith(wxT("The photo could not be downloaded."))) << messages.back().text;
            EXPECT_EQ(2u, files.size());
            continue;
        }
        EXPECT_TRUE(HasPhotoFile(c.file));
        EXPECT_TRUE(HasThumbnail(wxString::Format(wxT("P%zu"), i)));
        EXPECT_FALSE(HasThumbnail(wxT("P6")));
    }
    // Nothing beside the database and the photos.
    std::vector<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        top.push_back(entry.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ((std::vector<std::string>{"db.edb", "db.edb.jpg", "photos"}), top);

    // A loaded photo is not fetched again; deleting the contact removes it.
    Select(wxT("P0"));
    Press(11457);
    EXPECT_FALSE(page->BusyWithPhotos());
    Delete();
    EXPECT_FALSE(HasPhotoFile("000012.jpg"));
}

// A contact deleted while its photo is on its way never gets the file.
TEST_F(ContactsPageTest, AContactDeletedDuringItsDownloadGetsNoPhotoAfterwards)
{
    // The photo comes two minutes after it was asked for (the transfer's own time-out is made longer):
    // a deletion that waited for the transfer would end only after it was sent.
    HttpClient::Settings patient = HttpClient::GetSettings();
    patient.transferTimeoutMs = 600000;
    HttpClient::SetSettings(patient);
    LocalHttpServer server;
    LocalHttpServer::Reply slow(200, PictureBytes(320, 240));
    slow.delay = 120s;
    server.Answer(LocalHttpServer::AnyHost, "/slow.jpg", slow);
    Contact c = MakeContact(wxT("000012"), wxT("Slow"));
    c.photoUrl = wxString::FromUTF8((server.Origin() + "/slow.jpg").c_str());
    Open({c});
    Select(wxT("Slow"));
    Press(11457);
    ASSERT_TRUE(page->BusyWithPhotos());
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(LocalHttpServer::AnyHost, "/slow.jpg") +
                                  server.Requests("127.0.0.1", "/slow.jpg") > 0; }));
    Delete();
    EXPECT_EQ(server.Answered(), 0);  // stopped, not waited out
    // The transfer has ended without storing anything, and nothing is left that could store it later.
    EXPECT_FALSE(page->BusyWithPhotos());
    EXPECT_TRUE(PhotoFiles().empty());
}

// A dropped file becomes the photo only when it is a regular picture file within the size limit;
// the photo folder is made (0700) when missing; the first usable file of a drop counts.
TEST_F(ContactsPageTest, OnlyADroppedPictureFileBecomesThePhoto)
{
    HttpClient::Settings limits = HttpClient::GetSettings();
    limits.maxPhotoBytes = 200000;
    HttpClient::SetSettings(limits);
    const std::string in = folder + "/in";
    std::filesystem::create_directories(in + "/folder.png");
    WriteFile(in + "/notes.png", "just some text, no picture");
    WriteFile(in + "/big.png", PictureBytes(1600, 1200, wxBITMAP_TYPE_BMP));
    WriteFile(in + "/portrait", PictureBytes(320, 240, wxBITMAP_TYPE_PNG));
    WriteFile(in + "/Face.JPG", PictureBytes(320, 240));
    ASSERT_EQ(0, mkfifo((in + "/pipe.png").c_str(), 0600));
    const struct {
        const char* onto;
        std::vector<std::string> files;
        const char* stored;  // null: nothing
        const wchar_t* why;  // what the refusal says
    } cases[] = {
        {"Photo", {in + "/folder.png"}, nullptr, L"folder.png' is not a file that can be read"},
        {"Photo", {in + "/pipe.png"}, nullptr, L"pipe.png' is not a file that can be read"},
        {"Photo", {in + "/notes.png"}, nullptr, L"notes.png' is not a picture"},
        {"Photo", {in + "/big.png"}, nullptr, L"big.png' is larger than a photo may be (200000 bytes at most)"},
        {"Photo", {in + "/gone.png", ""}, nullptr, L"gone.png' is not a file that can be read"},
        {"Photo", {in + "/folder.png", in + "/pipe.png", in + "/Face.JPG"}, "000001.JPG", L""},
        {"Label_PhotoHint", {in + "/portrait"}, "000002.png", L""},
    };
    std::vector<Contact> contacts;
    for (size_t i = 0; i < WXSIZEOF(cases); ++i)
        contacts.push_back(MakeContact(wxString::Format(wxT("%06zu"), i == 6 ? 2 : i == 5 ? 1 : 10 + i),
                                       wxString::Format(wxT("P%zu"), i)));
    Open(contacts);
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        Select(wxString::Format(wxT("P%zu"), i));
        const size_t said = shell.Messages().size();
        Drop(c.onto, c.files);
        ExpectPhotoShown(c.stored != nullptr);
        // A refused drop says why, naming each file; a taken one says nothing.
        const auto messages = shell.Messages();
        ASSERT_EQ(messages.size(), said + (c.stored == nullptr ? 1 : 0));
        if (c.stored == nullptr) {
            EXPECT_TRUE(messages.back().text.Contains(c.why)) << messages.back().text;
            EXPECT_TRUE(PhotoFiles().empty());
            continue;
        }
        EXPECT_TRUE(HasPhotoFile(c.stored));
        struct stat info;
        ASSERT_EQ(0, stat(Photos().c_str(), &info));
        EXPECT_EQ(0700u, info.st_mode & 0777);
    }
    // A contact that has a photo, and the add mode, take no drop, and say so.
    const size_t said = shell.Messages().size();
    Select(wxT("P5"));
    Drop("Photo", {in + "/portrait"});
    Add();
    Drop("Photo", {in + "/portrait"});
    EXPECT_EQ((std::vector<std::string>{"000001.JPG", "000002.png"}), PhotoFiles());
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), said + 2);
    EXPECT_TRUE(messages[said].text.StartsWith(wxT("This contact has a photo already"))) << messages[said].text;
    EXPECT_TRUE(messages[said + 1].text.StartsWith(wxT("A photo is dropped onto a saved contact"))) << messages[said + 1].text;
}

// The rows show each contact's thumbnail once the workers made it, by contact, also after rows
// were sorted; a page released meanwhile applies none.
TEST_F(ContactsPageTest, RowThumbnailsArriveForTheContactsThatStillHoldThem)
{
    std::vector<Contact> contacts;
    for (int i = 0; i < 12; ++i)
        contacts.push_back(MakeContact(wxString::Format(wxT("%06d"), i + 1), wxString::Format(wxT("Z%02d"), 11 - i)));
    for (int i = 1; i < 12; i += 2)
        PutPhoto(wxString::Format(wxT("%06d.jpg"), i + 1).ToStdString(), 1600, 1200);
    Open(contacts);
    ASSERT_TRUE(Settled());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(i % 2 == 1, HasThumbnail(wxString::Format(wxT("Z%02d"), 11 - i))) << i;
    // The row keeps its thumbnail through an edit of the contact.
    Select(wxT("Z10"));
    Edit();
    Type("LastName", wxT("Edited"));
    Save();
    EXPECT_TRUE(HasThumbnail(wxT("Z10 Edited")));

    // Loaded again, and the contact with the highest number deleted before its thumbnail came: the next
    // contact, which gets that number, shows no photo in its row.
    page->LoadData();
    // Decoded, not yet handed to the rows: no events served meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + 60s;  // only a hang reaches it
    while (!page->GetThumbnails().Decoded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(page->GetThumbnails().Decoded()) << "the photos were not decoded within a minute";
    Select(wxT("Z00"));
    Delete();
    Add();
    PickGroup(wxT("Friend"));
    Type("FirstName", wxT("Successor"));
    Save();
    ASSERT_EQ(wxT("000012"), page->GetCurrentContactId());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(HasThumbnail(wxT("Successor")));
    EXPECT_FALSE(HasThumbnail(wxT("Z01")));
    EXPECT_TRUE(HasThumbnail(wxT("Z02")));
}

// Cloud changes: an added contact keeps a number above the highest, else gets the next one, also in
// the open database (only then the open database needs saving); a removal takes its photo.
TEST_F(ContactsPageTest, CloudChangesRenumberOnlyTakenNumbers)
{
    Open({MakeContact(wxT("000005"), wxT("Five"))});
    const struct {
        int operation;
        const char* id;
        bool renumbered;
        const char* stored;  // the number the page and the open database hold afterwards
        int highest;
    } cases[] = {
        {CloudDataObject::Added, "000009", false, "000009", 9},
        {CloudDataObject::Added, "000003", true, "000010", 10},
        {CloudDataObject::Added, "000010", true, "000011", 11},
        {CloudDataObject::Changed, "000004", false, "000004", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Contact* arriving = new Contact(MakeContact(wxString::FromUTF8(c.id), wxString::FromUTF8(c.id)));
        const int slot = Global::DatabaseInstance->AddContact(arriving);
        ASSERT_GE(slot, 0);
        CloudDataObject change(c.operation, CloudDataTypeContacts, slot, arriving);
        EXPECT_EQ(c.renumbered, page->CloudUpdate(&change));
        EXPECT_EQ(c.highest, page->GetHighestContactId());
        Contact inDatabase;
        Global::DatabaseInstance->LoadContact(slot, &inDatabase);
        EXPECT_EQ(wxString::FromUTF8(c.stored), inDatabase.contactId);
        EXPECT_NE(nullptr, RowOf(wxString::FromUTF8(c.id)));
    }
    page->CloudUpdateComplete();
    EXPECT_EQ(5u, page->GetContactList()->GetCount());

    PutPhoto("000011.png");
    Contact* gone = new Contact(MakeContact(wxT("000011"), wxT("000010")));
    CloudDataObject removal(CloudDataObject::Removed, CloudDataTypeContacts, 3, gone);
    EXPECT_FALSE(page->CloudUpdate(&removal));
    EXPECT_EQ(nullptr, RowOf(wxT("000010")));
    EXPECT_FALSE(HasPhotoFile("000011.png"));
    EXPECT_EQ(10, page->GetHighestContactId());
}

// Texts that do not fit: a stored text over a field's limit shows whole and stays through a save
// of another field; a new contact too long for its slot is refused as too long, with nothing saved.
TEST_F(ContactsPageTest, OverlongTextsAreKeptAndTooLongContactsRefused)
{
    const wxString organisation = wxString(wxT('O'), 140) + wxT("0123456789");
    const wxString group = wxT("A group name longer than thirty letters");
    Contact wide = MakeContact(wxT("000001"), wxT("Wide"), wxT(""), wxT("Work"));
    wide.organization = organisation;
    Contact grouped = MakeContact(wxT("000002"), wxT("Grouped"), wxT(""), group);
    Open({wide, grouped});
    Select(wxT("Wide"));
    EXPECT_EQ(organisation, Text("Organization")->GetValue());
    Edit();
    Type("CellPhone", wxT("1"));
    Save();
    EXPECT_EQ(organisation, Stored()[0].organization);
    Select(wxT("Grouped"));
    EXPECT_EQ(group, Find<wxComboBox>("ContactGroup")->GetValue());
    Edit();
    Type("HomePhone", wxT("2"));
    Save();
    EXPECT_EQ(group, Stored()[1].group);

    for (const wxChar* letter : {wxT("\u0416"), wxT("\u5B57")}) {
        SCOPED_TRACE(letter);
        Add();
        PickGroup(wxT("Work"));
        // Every field at its typing limit: about 2,300 letters, two or three bytes each once encoded.
        const struct {
            const char* name;
            size_t limit;
        } fields[] = {{"FirstName", 50},  {"MiddleName", 50},    {"LastName", 50},  {"Title", 100},
                      {"Organization", 100}, {"Address1", 100}, {"Address2", 100}, {"City", 100},
                      {"State", 100},     {"PostalCode", 20},    {"Country", 100},  {"CellPhone", 20},
                      {"HomePhone", 20},  {"WorkPhone", 20},     {"SkypeId", 50},   {"PersonalEmail", 100},
                      {"WorkEmail", 100}, {"PhotoUrl", 200},     {"Url", 100},      {"Url1", 100},
                      {"Url2", 100},      {"Url3", 100},         {"Url4", 100},     {"Url5", 100},
                      {"Url6", 100}};
        for (const auto& f : fields)
            Type(f.name, wxString(letter[0], f.limit));
        const size_t before = shell.Messages().size();
        Save();
        ASSERT_EQ(before + 1, shell.Messages().size());
        EXPECT_EQ(RecordPage::AddTooLongText, shell.Messages().back().text);
        EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
        EXPECT_EQ(wxString(letter[0], 100), Text("Address1")->GetValue());
        EXPECT_EQ(2u, Stored().size());
        Press(PanelContacts::Facts.cancelId);
    }
}

// ---- on a desktop ----

using ContactsOnADesktopTest = OnADesktop<ContactsPageTest>;

// The form's controls stand clear of each other and show the values a user stores whole, with everything
// a contact can show (a work or school group's job title and organisation rows, a birth date), on each
// tab, at the desktop's font and (the test below) at fonts 1.25 times as large: the birth date picker,
// at the toolkit's own height, reached 4 pixels over the job title, the organisation's label a pixel
// over the tabs, and the fields cut long names, phone numbers and 40-character e-mail addresses.
TEST_F(ContactsOnADesktopTest, TheFormsControlsStandClearOfEachOtherWithEveryRowShown)
{
    // Long names, the longest that fit beside the photo at the larger fonts (about 27 characters),
    // and e-mail addresses of 40 characters.
    const wxString last = wxString::FromUTF8("Wi\xC5\x9Bniewska-Kowalczyk");
    Contact ann = MakeContact(wxT("1"), wxT("Alexandra-Konstantina"), last, wxT("Work"));
    ann.middleName = wxT("Maria Magdalena");
    ann.birthDate = wxT("1980-02-29");
    ann.jobTitle = wxT("Senior Software Engineer");
    ann.organization = wxT("Example Logistics GmbH");
    ann.address1 = wxT("1600 Pennsylvania Avenue NW, Suite 1200");
    ann.address2 = wxT("c/o Accounts Receivable, Building 7");
    ann.city = wxT("Saint-Jean-sur-Richelieu");
    ann.state = wxT("Newfoundland and Labrador");
    ann.postalCode = wxT("62701-1234");
    ann.country = wxT("Saint Vincent and the Grenadines");
    ann.cellPhone = wxT("+44 (0) 20 7946 0958");
    ann.homePhone = wxT("+1 (555) 010-0199 x12");
    ann.workPhone = wxT("+49 (0)30 1234567-89");
    ann.skypeId = wxT("live:.cid.1234567890abcdef");
    ann.personalEmail = wxT("a.wisniewska-kowalczyk@post.example.com");
    ann.workEmail = wxT("international.payments@examplebank.co.uk");
    Open({ann});
    auto* tabs = Find<wxNotebook>("ContactTabs");
    ExpectShownWholeAfter(
        {
            {"a contact at work with a birth date", [this, last] {
                 Select(wxT("Alexandra-Konstantina Maria Magdalena ") + last);
             }},
            {"its online presence", [tabs] { tabs->SetSelection(1); }},
            {"its address", [tabs] { tabs->SetSelection(2); }},
            {"editing it", [this, tabs] {
                 tabs->SetSelection(0);
                 Edit();
             }},
            {"its address while editing", [tabs] { tabs->SetSelection(2); }},
            {"a new contact at school with a birth date", [this] {
                 Press(PanelContacts::Facts.cancelId);
                 Add();
                 PickGroup(wxT("School"));
                 Tick(true);
             }},
        },
        [this, tabs] {
            // A notebook shows the tab put in front once the toolkit's event loop has run; every row shows.
            EXPECT_TRUE(PumpUntil([tabs] { return tabs->GetCurrentPage()->IsShownOnScreen(); }));
            EXPECT_TRUE(Find<wxWindow>("BirthDate")->IsShown());
            EXPECT_TRUE(Find<wxWindow>("Title")->IsShown());
        });
}

TEST(ContactsOnADesktopAtOneAndAQuarter, TheFormsControlsStandClearOfEachOtherWithEveryRowShown)
{
    std::string output;
    EXPECT_TRUE(
        RunAtFontScale("ContactsOnADesktopTest.TheFormsControlsStandClearOfEachOtherWithEveryRowShown", "1.25", output))
        << output;
}

}  // namespace
