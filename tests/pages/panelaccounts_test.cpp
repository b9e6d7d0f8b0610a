// The online accounts page, driven through its controls (found by window name) against real .edb
// files: the form, the edit modes, all fields through a save and a reload, the derived and custom
// passwords, covered secrets, certificates and tokens, copies read from outside the program, the
// "Sign In" command and the login link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "controls/hyperlink.h"
#include "controls/tableview.h"
#include "core/passwords/common.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/panelaccounts.h"
#include "tests/support/font_scale.h"
#include "tests/support/layout_checks.h"
#include "tests/support/outside_clipboard.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"
#include "tests/support/window_manager.h"
#include "core/records/accountsettings.h"
#include "core/crypto/cryptorsa.h"

namespace {

using namespace std::chrono_literals;

const wxString Cover(wxT('*'), 100);

// A stored account from a few fields; the rest stay empty, as an import may leave them.
Account MakeAccount(const wxString& provider, const wxString& id, std::function<void(Account&)> more = nullptr)
{
    Account a;
    a.provider = provider;
    a.signInId = id;
    a.punctuation = wxT("1");
    a.passwordLength = wxT("12");
    a.automaticSignIn = wxT("1");
    a.browserDelay = wxT("5");
    a.signInSequence = wxT("0");
    a.securityTokenType = wxT("0");
    a.lastPasswordChange = wxT("2020-05-06T07:08:09");
    a.lastUpdate = wxT("2020-05-06T07:08:09");
    if (more)
        more(a);
    return a;
}

// Waits, serving the toolkit's events, until a condition holds or time runs out (a bound only a hang
// reaches).
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds bound = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxYield();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A UTC time stamp of the record as seconds since 1970; -1 when it is not one.
long long StampSeconds(const wxString& stamp)
{
    std::tm parts{};
    char tee = 0;
    if (stamp.length() != 19 || std::sscanf(stamp.utf8_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &parts.tm_year,
                                            &parts.tm_mon, &parts.tm_mday, &tee, &parts.tm_hour, &parts.tm_min,
                                            &parts.tm_sec) != 7 || tee != 'T')
        return -1;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<long long>(timegm(&parts));
}

class AccountsPageTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/brimlock-accounts-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/accounts.edb";
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        Global::Clipboard = wxTheClipboard;
        static const bool prepared = (Global::CreateFontsAndColours(), Global::LoadBuiltInImages());
        ASSERT_TRUE(prepared);
        frame = new wxFrame(nullptr, wxID_ANY, wxT("accounts"), wxPoint(0, 0), wxSize(1120, 705));
        frame->Show();
    }
    void TearDown() override
    {
        Global::ClipboardAutoClearTime = wxDateTime();
        frame->Destroy();
        wxTheApp->ProcessIdle();  // the page goes, and with it its icon download worker
        RecordActions::FetchIcons = savedFetch;
        Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
        Global::Clipboard = nullptr;
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        std::filesystem::remove_all(folder);
    }

    // Writes a database with these accounts in its slots, opens it from the file, signs in and loads
    // the page as the first sign-in does.
    void Open(const std::vector<Account>& accounts)
    {
        std::unique_ptr<Database> created = CreatePageDatabase(path);
        ASSERT_NE(nullptr, created);
        for (Account a : accounts)
            ASSERT_GE(created->AddAccount(&a), 0);
        ASSERT_TRUE(created->Save(true, true));
        Global::DatabaseInstance = Reopen().release();
        page = new PanelAccounts(frame, 10101, pagePosition, pageSize, 0, wxT("PageAccounts"));
        ASSERT_TRUE(page->Init());
        Global::SynchronizationLock->Lock();
        page->LoadData();
        Global::SynchronizationLock->Unlock();
    }
    std::unique_ptr<Database> Reopen()
    {
        std::unique_ptr<Database> database = OpenPageDatabase(path);
        EXPECT_NE(nullptr, database);
        return database;
    }
    // The account in a slot as the file on disk holds it.
    Account OnDisk(int slot)
    {
        Account a;
        std::unique_ptr<Database> database = Reopen();
        if (database != nullptr)
            database->LoadAccount(slot, &a);
        return a;
    }

    template <class T>
    T* Find(const char* name)
    {
        T* control = dynamic_cast<T*>(page->FindWindow(wxString::FromUTF8(name)));
        EXPECT_NE(nullptr, control) << name;
        return control;
    }
    wxTextCtrl* Text(const char* name) { return Find<wxTextCtrl>(name); }
    wxString Value(const char* name) { return Text(name)->GetValue(); }

    // Selects the row with this title, as a click on the table does.
    void Select(const wxString& title)
    {
        ItemDescriptorList* rows = page->GetRecords();
        for (size_t i = 0; i < rows->GetCount(); ++i) {
            if (rows->Item(i)->title == title) {
                Click(static_cast<int>(i));
                return;
            }
        }
        ADD_FAILURE() << "no row " << title;
    }
    void Click(int row) { ClickRow(page, row); }
    void Send(wxWindow* control, wxEventType type) { SendCommand(control, type); }
    void Press(const char* name) { Send(Find<wxWindow>(name), wxEVT_BUTTON); }
    void PressId(int id) { Send(page->FindWindow(id), wxEVT_BUTTON); }
    // Puts a text into an input as typing does: marked as changed, with the text event.
    void Type(const char* name, const wxString& text)
    {
        wxTextCtrl* input = Text(name);
        input->ChangeValue(text);
        input->MarkDirty();
        Send(input, wxEVT_TEXT);
    }
    void Choose(const char* radio)
    {
        Find<wxRadioButton>(radio)->SetValue(true);
        Send(Find<wxRadioButton>(radio), wxEVT_RADIOBUTTON);
    }
    void Tick(const char* name, bool on)
    {
        Find<wxCheckBox>(name)->SetValue(on);
        Send(Find<wxCheckBox>(name), wxEVT_CHECKBOX);
    }
    void Spin(const char* name, int value)
    {
        Find<wxSpinCtrl>(name)->SetValue(value);
        Send(Find<wxSpinCtrl>(name), wxEVT_SPINCTRL);
    }
    void Sequence(int index)
    {
        Find<wxComboBox>("SignInSequence")->SetSelection(index);
        Send(Find<wxComboBox>("SignInSequence"), wxEVT_COMBOBOX);
    }
    void Edit() { PressId(PanelAccounts::Facts.editId); }
    void Add() { PressId(PanelAccounts::Facts.addId); }
    void Save() { PressId(PanelAccounts::Facts.saveId); }
    // Shows passwords in clear (the button toggles).
    void Uncover()
    {
        if (Find<wxButton>("ShowPassword")->GetLabel() == wxT("Show Password"))
            Press("ShowPassword");
    }

    RecordingShellServices shell;
    std::function<void(const wxString&, const wxString&)> savedFetch = RecordActions::FetchIcons;
    std::string folder;
    std::string path;
    wxFrame* frame = nullptr;
    PanelAccounts* page = nullptr;
    wxPoint pagePosition{0, 0};
    wxSize pageSize{1000, 640};
};

TEST_F(AccountsPageTest, TheFormHoldsItsControlsWhereTheTableSaysAndStartsEmpty)
{
    Open({});
    const int W = page->clientWidth;
    const int H = page->clientHeight;
    const struct {
        const char* name;
        int id;  // 0: not checked (the toolkit chose it)
        // width below 0: at least its magnitude, over at least the box the table gives (the toolkit, or the
        // room its text needs, may make it wider, a control at the right edge growing to the left)
        int x, y, width, height;
        const wxClassInfo* type;
        bool shown;
    } controls[] = {
        {"Label_Title", 0, 510, 5, 430, 28, wxCLASSINFO(wxStaticText), true},
        {"ButtonWebIcon", 10360, 380, 10, 120, 40, wxCLASSINFO(wxButton), true},
        {"AddAccount", 5118, W - 130, 10, 120, 24, wxCLASSINFO(wxButton), true},
        {"EditAccount", 5030, W - 130, 35, 120, 24, wxCLASSINFO(wxButton), false},
        {"Provider", 10202, 510, 61, 430, 22, wxCLASSINFO(wxTextCtrl), true},
        {"Label_Id", 0, 340, 89, 160, 22, wxCLASSINFO(wxStaticText), true},
        // The sign-in id reaches 10 pixels before its Copy button.
        {"Id", 10203, 510, 86, W - 650, 22, wxCLASSINFO(wxTextCtrl), true},
        {"CopySignInId", 10303, W - 130, 85, 120, 24, wxCLASSINFO(wxButton), true},
        {"CustomPassword", 10207, 510, 111, 320, 22, wxCLASSINFO(wxRadioButton), true},
        {"AutomaticPassword", 10206, 510, 136, 320, 22, wxCLASSINFO(wxRadioButton), true},
        {"ShowPassword", 10350, W - 170, 123, 160, 24, wxCLASSINFO(wxButton), true},
        {"GeneratedPassword", 10211, 510, 161, 430, 22, wxCLASSINFO(wxTextCtrl), true},
        {"CopyGeneratedPassword", 10311, W - 130, 160, 120, 24, wxCLASSINFO(wxButton), true},
        // The spin controls stand on their labels' rows, as high as the text fields (not 185 and 470 with the
        // toolkit's height: that reached over the next row).
        {"PasswordLength", 10210, 510, 186, -80, 22, wxCLASSINFO(wxSpinCtrl), true},
        {"Punctuation", 10209, 650, 186, -130, 22, wxCLASSINFO(wxCheckBox), true},
        {"GeneratePassword", 10260, W - 130, 185, 120, 24, wxCLASSINFO(wxButton), false},
        {"Variation", 10208, 510, 211, 260, 22, wxCLASSINFO(wxTextCtrl), true},
        {"OldPassword", 10212, 510, 236, 430, 22, wxCLASSINFO(wxTextCtrl), true},
        {"CopyOldPassword", 10312, W - 130, 235, 120, 24, wxCLASSINFO(wxButton), true},
        {"SecurityTokenNone", 10213, 510, 261, 210, 22, wxCLASSINFO(wxRadioButton), true},
        {"SecurityTokenSymetric", 10214, 510, 286, 210, 22, wxCLASSINFO(wxRadioButton), true},
        {"SecurityTokenRSA", 10215, 510, 311, 210, 22, wxCLASSINFO(wxRadioButton), true},
        {"GenerateCertificate", 10261, W - 250, 260, -240, 24, wxCLASSINFO(wxButton), false},
        {"Label_Certificate", 0, 340, 339, 160, 22, wxCLASSINFO(wxStaticText), false},
        {"Certificate", 10216, 510, 336, 240, 22, wxCLASSINFO(wxTextCtrl), false},
        {"CopyCertificate", 10316, W - 130, 335, 120, 24, wxCLASSINFO(wxButton), false},
        {"PrivateKey", 10217, 510, 361, 240, 22, wxCLASSINFO(wxTextCtrl), false},
        {"SecurityToken", 10218, 510, 386, 240, 22, wxCLASSINFO(wxTextCtrl), false},
        {"CopySecurityToken", 10318, W - 170, 385, -160, 24, wxCLASSINFO(wxButton), false},
        {"AccountInfo", 10204, 510, 421, 430, 22, wxCLASSINFO(wxTextCtrl), true},
        {"CopyAccountInfo", 10304, W - 130, 420, 120, 24, wxCLASSINFO(wxButton), true},
        {"Url", 10205, 510, 446, 430, 22, wxCLASSINFO(wxTextCtrl), false},
        {"GotoUrl", 10305, 510, 447, 430, 24, wxCLASSINFO(HyperlinkCtrl), false},
        {"AutoSignIn", 10250, 340, 471, 160, 22, wxCLASSINFO(wxCheckBox), true},
        {"BrowserDelay", 10251, 760, 471, -80, 22, wxCLASSINFO(wxSpinCtrl), true},
        {"SignInSequence", 10252, 510, 496, -430, 24, wxCLASSINFO(wxComboBox), true},
        {"LastPasswordChange", 0, 510, 526, 180, 22, wxCLASSINFO(wxTextCtrl), true},
        {"Label_LastDate", 0, 340, 554, 160, 22, wxCLASSINFO(wxStaticText), true},
        {"LastUpdate", 0, 510, 551, 240, 22, wxCLASSINFO(wxTextCtrl), true},
        {"Save", 5003, W - 260, H - 34, 120, 24, wxCLASSINFO(wxButton), false},
        {"Cancel", 5101, W - 130, H - 34, 120, 24, wxCLASSINFO(wxButton), false},
    };
    for (const auto& c : controls) {
        wxWindow* w = page->FindWindow(wxString::FromUTF8(c.name));
        ASSERT_NE(nullptr, w) << c.name;
        EXPECT_TRUE(w->IsKindOf(c.type)) << c.name;
        if (c.id != 0) {
            EXPECT_EQ(c.id, w->GetId()) << c.name;
        }
        EXPECT_EQ(c.y, w->GetPosition().y) << c.name;
        if (c.width > 0) {
            EXPECT_EQ(c.x, w->GetPosition().x) << c.name;
            EXPECT_EQ(c.width, w->GetSize().x) << c.name;
        } else {
            EXPECT_GE(w->GetSize().x, -c.width) << c.name;
            EXPECT_LE(w->GetPosition().x, c.x) << c.name;
            EXPECT_GE(w->GetRect().GetRight(), c.x - c.width - 1) << c.name;
        }
        if (c.height > 0) {
            EXPECT_EQ(c.height, w->GetSize().y) << c.name;
        }
        EXPECT_EQ(c.shown, w->IsShown()) << c.name;
    }
    // Labels that hold "&" show it.
    EXPECT_EQ(wxT("Use !@#$%^&*..."), Find<wxCheckBox>("Punctuation")->GetLabelText());
    auto* sequences = Find<wxComboBox>("SignInSequence");
    ASSERT_EQ(12u, sequences->GetCount());
    EXPECT_EQ(wxT("1: <SignInId> TAB <Password> ENTER"), sequences->GetString(0));
    EXPECT_EQ(wxT("12: TAB <SignInId> TAB <Password> TAB <continue manually>"), sequences->GetString(11));
    // The empty form's defaults.
    EXPECT_TRUE(Find<wxRadioButton>("AutomaticPassword")->GetValue());
    EXPECT_TRUE(Find<wxRadioButton>("SecurityTokenNone")->GetValue());
    EXPECT_TRUE(Find<wxCheckBox>("Punctuation")->GetValue());
    EXPECT_TRUE(Find<wxCheckBox>("AutoSignIn")->GetValue());
    EXPECT_EQ(12, Find<wxSpinCtrl>("PasswordLength")->GetValue());
    EXPECT_EQ(5, Find<wxSpinCtrl>("BrowserDelay")->GetValue());
    EXPECT_EQ(0, sequences->GetSelection());
    EXPECT_EQ(wxT("Show Password"), Find<wxButton>("ShowPassword")->GetLabel());
}

// SetEditMode as one table: the mode, the token type, automatic or custom password, automatic sign-in.
TEST_F(AccountsPageTest, EditModesSetEveryControlByModeTokenPasswordAndSignIn)
{
    enum Mode { InView, Adding, Editing };
    const struct {
        Mode mode;
        const char* token;  // stored type, or the radio chosen when adding
        bool automatic;
        bool autoSignIn;
        // expected
        bool variationEditable, passwordEditable, lengthFree, certificateShown, keyShown, delayEnabled,
            signInEnabled, urlShown, linkShown;
    } cases[] = {
        {InView, "0", true, true, false, false, false, false, false, false, true, false, true},
        {InView, "1", true, true, false, false, false, true, false, false, true, false, true},
        {InView, "2", false, false, false, false, false, true, true, false, true, false, true},
        {Editing, "0", true, true, true, false, true, false, false, true, false, true, false},
        {Editing, "0", false, true, false, true, false, false, false, true, false, true, false},
        {Editing, "1", true, false, true, false, true, true, false, false, false, true, false},
        {Editing, "2", false, true, false, true, false, true, true, true, false, true, false},
        {Adding, "1", true, true, true, false, true, true, false, true, false, true, false},
        {Adding, "2", false, false, false, true, false, true, true, false, false, true, false},
    };
    std::vector<Account> accounts;
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        accounts.push_back(MakeAccount(wxString::Format(wxT("site%zu.example"), i), wxT("me"), [&](Account& a) {
            a.securityTokenType = c.token;
            a.password = c.automatic ? wxT("") : wxT("custom");
            a.automaticSignIn = c.autoSignIn ? wxT("1") : wxT("0");
            a.certificate = c.token == std::string("0") ? wxT("") : wxT("ABCD");
        }));
    }
    Open(accounts);
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        if (c.mode == Adding) {
            Click(0);
            Add();
            // The radios as the user set them, then the mode rules read them.
            Find<wxRadioButton>(c.automatic ? "AutomaticPassword" : "CustomPassword")->SetValue(true);
            Find<wxRadioButton>(c.token == std::string("1") ? "SecurityTokenSymetric" : "SecurityTokenRSA")
                ->SetValue(true);
            Find<wxCheckBox>("AutoSignIn")->SetValue(c.autoSignIn);
            page->SetEditMode(RecordPage::EditModeAdd);
        } else {
            Select(wxString::Format(wxT("site%zu.example"), i));
            if (c.mode == Editing)
                Edit();
        }
        const bool editing = c.mode != InView;
        EXPECT_EQ(editing, Text("Provider")->IsEditable());
        EXPECT_EQ(c.variationEditable, Text("Variation")->IsEditable());
        EXPECT_EQ(c.variationEditable, Text("Variation")->IsEnabled() && editing);
        EXPECT_EQ(c.passwordEditable, Text("GeneratedPassword")->IsEditable());
        EXPECT_EQ(editing, Text("OldPassword")->IsEditable());
        EXPECT_EQ(c.passwordEditable ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView,
                  Text("GeneratedPassword")->GetBackgroundColour());
        auto* length = Find<wxSpinCtrl>("PasswordLength");
        EXPECT_EQ(c.lengthFree, length->IsEnabled());
        EXPECT_EQ(c.lengthFree ? 4 : length->GetValue(), length->GetMin());
        EXPECT_EQ(c.lengthFree ? 100 : length->GetValue(), length->GetMax());
        EXPECT_EQ(c.lengthFree, Find<wxCheckBox>("Punctuation")->IsEnabled());
        for (const char* name : {"Label_Certificate", "Certificate", "Label_SecurityToken", "SecurityToken",
                                 "GenerateCertificate", "CopyCertificate", "CopySecurityToken"})
            EXPECT_EQ(c.certificateShown, Find<wxWindow>(name)->IsShown()) << name;
        for (const char* name : {"Label_PrivateKey", "PrivateKey"})
            EXPECT_EQ(c.keyShown, Find<wxWindow>(name)->IsShown()) << name;
        EXPECT_EQ(c.certificateShown && editing, Text("Certificate")->IsEditable());
        EXPECT_EQ(c.certificateShown && editing, Find<wxButton>("GenerateCertificate")->IsEnabled());
        EXPECT_EQ(c.delayEnabled, Find<wxSpinCtrl>("BrowserDelay")->IsEnabled());
        EXPECT_EQ(c.delayEnabled, Find<wxComboBox>("SignInSequence")->IsEnabled());
        for (const char* name : {"CustomPassword", "AutomaticPassword", "SecurityTokenNone", "AutoSignIn"})
            EXPECT_EQ(editing, Find<wxWindow>(name)->IsEnabled()) << name;
        EXPECT_EQ(c.signInEnabled, Find<wxButton>("ButtonWebIcon")->IsEnabled());
        EXPECT_EQ(c.urlShown, Text("Url")->IsShown());
        EXPECT_EQ(c.linkShown, Find<wxWindow>("GotoUrl")->IsShown());
        EXPECT_EQ(editing, Find<wxWindow>("Save")->IsShown());
        EXPECT_EQ(!editing, Find<wxWindow>("EditAccount")->IsShown());
        EXPECT_FALSE(Find<wxWindow>("GeneratePassword")->IsShown());
        EXPECT_TRUE(Find<wxButton>("ShowPassword")->IsEnabled());
        PressId(PanelAccounts::Facts.cancelId);
    }
    // With no account shown the inputs are disabled and Sign In and Edit are off.
    Click(0);
    EXPECT_FALSE(Text("Provider")->IsEnabled());
    EXPECT_FALSE(Find<wxButton>("ShowPassword")->IsEnabled());
    EXPECT_FALSE(Find<wxButton>("ButtonWebIcon")->IsEnabled());
    EXPECT_FALSE(Find<wxWindow>("GotoUrl")->IsShown());
}

// Every field typed into the form, saved into the file and shown again after loading it anew; in a
// time zone away from UTC, so a local time stored as UTC shows.
TEST_F(AccountsPageTest, AllFieldsRoundTripThroughTheFormAndTheFile)
{
    struct ZoneAwayFromUtc {
        ZoneAwayFromUtc() { setenv("TZ", "XYZ+5", 1), tzset(); }
        ~ZoneAwayFromUtc() { unsetenv("TZ"), tzset(); }
    } zone;
    Open({});
    Add();
    Type("Provider", wxT("  bank.example "));
    Type("Id", wxT("jane@example.com"));
    Type("AccountInfo", wxT("member 42"));
    Type("Url", wxT("https://bank.example/login"));
    Type("Variation", wxT("v2"));
    Tick("Punctuation", false);
    Spin("PasswordLength", 20);
    Choose("CustomPassword");
    Type("GeneratedPassword", wxT(" my pass phrase "));
    Type("OldPassword", wxT(" older one "));
    Choose("SecurityTokenSymetric");
    Press("GenerateCertificate");
    Tick("AutoSignIn", false);
    Tick("AutoSignIn", true);
    Spin("BrowserDelay", 9);
    Sequence(3);
    const long long before = std::time(nullptr);
    Save();
    const long long after = std::time(nullptr);
    ASSERT_TRUE(shell.Messages().empty()) << shell.Messages()[0].text;
    ASSERT_EQ(RecordPage::EditModeView, page->GetEditMode());

    const Account saved = OnDisk(0);
    EXPECT_EQ(wxT("bank.example"), saved.provider);  // typed blanks trimmed
    EXPECT_EQ(wxT("jane@example.com"), saved.signInId);
    EXPECT_EQ(wxT("member 42"), saved.accountInfo);
    EXPECT_EQ(wxT("https://bank.example/login"), saved.loginUrl);
    EXPECT_EQ(wxT("v2"), saved.variation);
    EXPECT_EQ(wxT("0"), saved.punctuation);
    EXPECT_EQ(wxT("20"), saved.passwordLength);
    EXPECT_EQ(wxT(" my pass phrase "), saved.password);  // secrets keep their blanks
    EXPECT_EQ(wxT(" older one "), saved.oldPassword);
    EXPECT_EQ(wxT("1"), saved.automaticSignIn);
    EXPECT_EQ(wxT("9"), saved.browserDelay);
    EXPECT_EQ(wxT("3"), saved.signInSequence);
    EXPECT_EQ(wxT("1"), saved.securityTokenType);
    EXPECT_EQ(1024u, saved.certificate.length());
    EXPECT_EQ(wxT(""), saved.privateKey);
    EXPECT_GE(StampSeconds(saved.lastUpdate), before);
    EXPECT_LE(StampSeconds(saved.lastUpdate), after);
    EXPECT_EQ(saved.lastUpdate, saved.lastPasswordChange);
    // Shown in local time.
    EXPECT_EQ(wxDateTime(static_cast<time_t>(StampSeconds(saved.lastUpdate))).Format(wxT("%x, %X")),
              Value("LastUpdate"));

    // A fresh page over the file loaded again shows the same account.
    frame->DestroyChildren();
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = Reopen().release();
    page = new PanelAccounts(frame, 10101, wxPoint(0, 0), wxSize(1000, 640), 0, wxT("PageAccounts"));
    page->Init();
    page->LoadData();
    Select(wxT("bank.example"));
    Uncover();
    EXPECT_EQ(wxT("jane@example.com"), Value("Id"));
    EXPECT_EQ(wxT("https://bank.example/login"), Find<HyperlinkCtrl>("GotoUrl")->GetURL());
    EXPECT_TRUE(Find<wxRadioButton>("CustomPassword")->GetValue());
    EXPECT_EQ(wxT(" my pass phrase "), Value("GeneratedPassword"));
    EXPECT_EQ(wxT(" older one "), Value("OldPassword"));
    EXPECT_FALSE(Find<wxCheckBox>("Punctuation")->GetValue());
    EXPECT_EQ(20, Find<wxSpinCtrl>("PasswordLength")->GetValue());
    EXPECT_EQ(9, Find<wxSpinCtrl>("BrowserDelay")->GetValue());
    EXPECT_EQ(3, Find<wxComboBox>("SignInSequence")->GetSelection());
    EXPECT_TRUE(Find<wxRadioButton>("SecurityTokenSymetric")->GetValue());
    EXPECT_EQ(saved.certificate, Value("Certificate"));
    EXPECT_EQ(wxT(""), Value("SecurityToken"));  // the token is never stored
}

// Which edits move the previous password into OldPassword and stamp LastPasswordChange.
TEST_F(AccountsPageTest, OnlyAChangedPasswordCertificateOrKeyMovesTheOldPasswordOrStampsTheChange)
{
    const struct {
        const char* what;
        std::function<void(AccountsPageTest&)> edit;
        bool oldPasswordMoves;
        bool changeStamped;
    } cases[] = {
        {"variation", [](AccountsPageTest& t) { t.Type("Variation", wxT("x")); }, true, true},
        {"length", [](AccountsPageTest& t) { t.Spin("PasswordLength", 16); }, true, true},
        {"account info", [](AccountsPageTest& t) { t.Type("AccountInfo", wxT("note")); }, false, false},
        {"same variation typed again", [](AccountsPageTest& t) { t.Type("Variation", wxT("")); }, false, false},
        {"certificate", [](AccountsPageTest& t) { t.Type("Certificate", wxT("ABCD")); }, false, true},
    };
    std::vector<Account> accounts;
    for (const auto& c : cases)
        accounts.push_back(MakeAccount(wxString::FromUTF8(c.what), wxT("me"), [](Account& a) {
            a.oldPassword = wxT("before");
            a.securityTokenType = wxT("1");
            a.certificate = wxT("0123456789");
            // A date that does not read as one is the user's and stays unless the password changes.
            a.lastPasswordChange = wxT("2013-01-31T17:51");
        }));
    Open(accounts);
    // A change of the automatic password is asked about first (below); here the user agrees.
    shell.answer = wxYES;
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        Select(wxString::FromUTF8(c.what));
        Uncover();
        const wxString previous = Value("GeneratedPassword");
        ASSERT_EQ(12u, previous.length());
        EXPECT_EQ(wxT(""), Value("LastPasswordChange"));
        Edit();
        c.edit(*this);
        const long long before = std::time(nullptr);
        const size_t asked = shell.Messages().size();
        Save();
        ASSERT_EQ(RecordPage::EditModeView, page->GetEditMode());
        EXPECT_EQ(asked + (c.oldPasswordMoves ? 1 : 0), shell.Messages().size());
        const Account saved = OnDisk(static_cast<int>(i));
        EXPECT_EQ(c.oldPasswordMoves ? previous : wxString(wxT("before")), saved.oldPassword);
        if (c.changeStamped) {
            EXPECT_GE(StampSeconds(saved.lastPasswordChange), before);
        } else {
            EXPECT_EQ(wxT("2013-01-31T17:51"), saved.lastPasswordChange);
        }
        EXPECT_GE(StampSeconds(saved.lastUpdate), before);
    }
}

// Correcting the spelling of a provider gives the account another automatic password, which the
// site does not know: typed and saved for real, the save asks first. No saves nothing and keeps
// what was typed; Yes saves it and keeps the password the site knows as the old password.
TEST_F(AccountsPageTest, CorrectingTheProviderAsksBeforeTheAutomaticPasswordChanges)
{
    Open({MakeAccount(wxT("exmaple.com"), wxT("ann"), [](Account& a) { a.oldPassword = wxT("first one"); })});
    auto fileBytes = [this] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    Select(wxT("exmaple.com"));
    Uncover();
    const wxString known = Common::GeneratePassword(wxT("exmaple.com"), wxT("ann"), wxT(""), true, 12);
    ASSERT_EQ(known, Value("GeneratedPassword"));
    Edit();

    // Typed into the provider as the user does, then Save clicked with the mouse.
    wxTextCtrl* provider = Text("Provider");
    frame->Raise();
    provider->SetFocus();
    ASSERT_TRUE(Pump([&] { return provider->HasFocus(); }));
    provider->SelectAll();
    wxUIActionSimulator user;
    user.Text("example.com");
    ASSERT_TRUE(Pump([&] { return provider->GetValue() == wxT("example.com"); })) << provider->GetValue();
    const wxString next = Common::GeneratePassword(wxT("example.com"), wxT("ann"), wxT(""), true, 12);
    ASSERT_NE(known, next);
    EXPECT_EQ(next, Value("GeneratedPassword"));
    auto clickSave = [&] {
        const size_t asked = shell.Messages().size();
        wxWindow* save = page->FindWindow(PanelAccounts::Facts.saveId);
        ASSERT_TRUE(save->IsShown());
        user.MouseMove(save->GetScreenRect().GetPosition() + wxPoint(20, 12));
        user.MouseClick();
        ASSERT_TRUE(Pump([&] {
            return shell.Messages().size() > asked || page->GetEditMode() == RecordPage::EditModeView;
        }));
    };

    const std::string before = fileBytes();
    shell.answer = wxNO;
    clickSave();
    ASSERT_EQ(1u, shell.Messages().size());
    const auto question = shell.Messages()[0];
    EXPECT_EQ(wxT("Saving changes this account's automatic password: it is made from the changed Provider.\n"
                  "The current password is kept as Old Password.\n\nSave anyway?"),
              question.text);
    EXPECT_EQ(Global::AppTitle + wxT(": Warning"), question.caption);
    EXPECT_EQ(wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, question.style);
    // No: nothing saved, the edit goes on with what was typed.
    EXPECT_EQ(before, fileBytes());
    EXPECT_EQ(RecordPage::EditModeEdit, page->GetEditMode());
    EXPECT_EQ(wxT("example.com"), Value("Provider"));
    EXPECT_EQ(wxT("exmaple.com"), OnDisk(0).provider);

    shell.answer = wxYES;
    const long long now = std::time(nullptr);
    clickSave();
    ASSERT_TRUE(Pump([&] { return page->GetEditMode() == RecordPage::EditModeView; }));
    EXPECT_EQ(2u, shell.Messages().size());
    const Account saved = OnDisk(0);
    EXPECT_EQ(wxT("example.com"), saved.provider);
    EXPECT_EQ(wxT(""), saved.password);  // still automatic
    EXPECT_EQ(next, Common::AccountPassword(saved));
    EXPECT_EQ(known, saved.oldPassword);
    EXPECT_GE(StampSeconds(saved.lastPasswordChange), now);
    EXPECT_EQ(next, Value("GeneratedPassword"));
    EXPECT_EQ(known, Value("OldPassword"));
}

// Which saves ask: those that change a stored automatic password that stays automatic, named by
// what changed. Every other save goes through without a word.
TEST_F(AccountsPageTest, OnlyAChangeOfAStoredAutomaticPasswordIsAskedAbout)
{
    const struct {
        const char* what;
        std::function<void(Account&)> stored;
        std::function<void(AccountsPageTest&)> edit;
        const char* changed;  // null: no question
    } cases[] = {
        {"provider", nullptr, [](AccountsPageTest& t) { t.Type("Provider", wxT("provider2")); }, "Provider"},
        {"id", nullptr, [](AccountsPageTest& t) { t.Type("Id", wxT("ann2")); }, "Id"},
        {"variation", nullptr, [](AccountsPageTest& t) { t.Type("Variation", wxT("2")); }, "Variation"},
        {"length", nullptr, [](AccountsPageTest& t) { t.Spin("PasswordLength", 13); }, "Length"},
        {"punctuation", nullptr, [](AccountsPageTest& t) { t.Tick("Punctuation", false); }, "punctuation choice"},
        {"two inputs",
         nullptr,
         [](AccountsPageTest& t) {
             t.Type("Variation", wxT("2"));
             t.Spin("PasswordLength", 14);
             t.Type("Id", wxT("ann3"));
         },
         "Id, Variation and Length"},
        {"account info", nullptr, [](AccountsPageTest& t) { t.Type("AccountInfo", wxT("note")); }, nullptr},
        {"provider typed again", nullptr,
         [](AccountsPageTest& t) { t.Type("Provider", wxT("provider typed again  ")); },
         nullptr},
        {"length and back", nullptr,
         [](AccountsPageTest& t) {
             t.Spin("PasswordLength", 20);
             t.Spin("PasswordLength", 12);
         },
         nullptr},
        {"custom account", [](Account& a) { a.password = wxT("typed once"); },
         [](AccountsPageTest& t) { t.Type("Provider", wxT("custom2")); }, nullptr},
        {"custom becomes automatic", [](Account& a) { a.password = wxT("typed once"); },
         [](AccountsPageTest& t) { t.Choose("AutomaticPassword"); }, nullptr},
        {"automatic becomes custom", nullptr,
         [](AccountsPageTest& t) {
             t.Choose("CustomPassword");
             t.Type("GeneratedPassword", wxT("mine now"));
         },
         nullptr},
        {"no password", [](Account& a) { a.passwordLength = AccountSettings::NoPasswordLength; },
         [](AccountsPageTest& t) { t.Type("Provider", wxT("none2")); }, nullptr},
    };
    std::vector<Account> accounts;
    for (const auto& c : cases)
        accounts.push_back(MakeAccount(wxString::FromUTF8(c.what), wxT("ann"), c.stored));
    Open(accounts);
    // Every question is refused: a save that asks stores nothing.
    shell.answer = wxNO;
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        Select(wxString::FromUTF8(c.what));
        Edit();
        c.edit(*this);
        const size_t asked = shell.Messages().size();
        Save();
        if (c.changed == nullptr) {
            EXPECT_EQ(asked, shell.Messages().size()) << shell.Messages().back().text;
            EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
            continue;
        }
        ASSERT_EQ(asked + 1, shell.Messages().size());
        EXPECT_EQ(PanelAccounts::AutomaticPasswordQuestion(wxString::FromUTF8(c.changed)),
                  shell.Messages().back().text);
        EXPECT_EQ(RecordPage::EditModeEdit, page->GetEditMode());
        const Account onDisk = OnDisk(static_cast<int>(i));
        for (auto field : Account::Fields)
            EXPECT_EQ(accounts[i].*field, onDisk.*field);
        PressId(PanelAccounts::Facts.cancelId);
    }

    // A new account has no password to lose.
    Click(0);
    Add();
    Type("Provider", wxT("new.example"));
    Type("Id", wxT("kai"));
    Spin("PasswordLength", 16);
    const size_t asked = shell.Messages().size();
    Save();
    EXPECT_EQ(asked, shell.Messages().size());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
}

// The password shown is the one the sign-in types: one reading of the stored length, one
// derivation from the texts as stored.
TEST_F(AccountsPageTest, ThePasswordShownIsTheOneTheSignInUsesForAnyStoredLength)
{
    const char* const lengths[] = {"500", "0", "abc", "", "-3", "12", "37"};
    std::vector<Account> accounts;
    for (const char* length : lengths)
        accounts.push_back(MakeAccount(wxString::Format(wxT(" shop.example:%s"), length), wxT("bob "),
                                       [&](Account& a) { a.passwordLength = length; }));
    Open(accounts);
    for (size_t i = 0; i < WXSIZEOF(lengths); ++i) {
        SCOPED_TRACE(lengths[i]);
        Select(accounts[i].provider);
        Uncover();
        const wxString shown = Value("GeneratedPassword");
        EXPECT_EQ(Common::AccountPassword(accounts[i]), shown);
        EXPECT_EQ(static_cast<size_t>(AccountSettings::ReadPasswordLength(lengths[i])), shown.length());
        EXPECT_EQ(Common::GeneratePassword(accounts[i].provider, wxT("bob "), wxT(""), true, 0).Left(shown.length()),
                  shown);
        // A save of something else keeps the stored length text, so the password stays.
        Edit();
        Type("AccountInfo", wxT("seen"));
        Save();
        EXPECT_EQ(wxString::FromUTF8(lengths[i]), OnDisk(static_cast<int>(i)).passwordLength);
        EXPECT_EQ(wxT(""), OnDisk(static_cast<int>(i)).oldPassword);
    }
}

TEST_F(AccountsPageTest, TheAutomaticPasswordFollowsLengthAndInputsAndACustomSwitchKeepsIt)
{
    Open({MakeAccount(wxT("mail.example"), wxT("ann"))});
    Select(wxT("mail.example"));
    // Covered while hidden; an empty secret is an empty field, not asterisks.
    EXPECT_EQ(Cover, Value("GeneratedPassword"));
    EXPECT_EQ(wxT(""), Value("OldPassword"));
    Uncover();
    EXPECT_EQ(wxT("Hide Password"), Find<wxButton>("ShowPassword")->GetLabel());
    const wxString whole = Common::GeneratePassword(wxT("mail.example"), wxT("ann"), wxT(""), true, 0);
    ASSERT_EQ(512u, whole.length());
    EXPECT_EQ(whole.Left(12), Value("GeneratedPassword"));

    Edit();
    Spin("PasswordLength", 20);
    EXPECT_EQ(whole.Left(20), Value("GeneratedPassword"));
    // Typed leading blanks vanish at once; trailing ones stay in the field but not in the password.
    Type("Id", wxT("  ann  "));
    EXPECT_EQ(wxT("ann  "), Value("Id"));
    EXPECT_EQ(whole.Left(20), Value("GeneratedPassword"));
    Type("Variation", wxT("b"));
    const wxString varied = Common::GeneratePassword(wxT("mail.example"), wxT("ann"), wxT("b"), true, 20);
    EXPECT_EQ(varied, Value("GeneratedPassword"));

    Choose("CustomPassword");
    EXPECT_EQ(varied, Value("GeneratedPassword"));
    EXPECT_TRUE(Text("GeneratedPassword")->IsEditable());
    EXPECT_FALSE(Text("Variation")->IsEditable());
    Save();
    const Account saved = OnDisk(0);
    EXPECT_EQ(varied, saved.password);
    EXPECT_EQ(whole.Left(12), saved.oldPassword);
    EXPECT_EQ(wxT("ann"), saved.signInId);

    // Without a database the automatic password is empty, and so is the field.
    Click(0);
    Database* open = Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    EXPECT_EQ(wxT(""), page->GeneratePassword());
    Global::DatabaseInstance = open;
}

TEST_F(AccountsPageTest, AWellKnownProviderFillsTheLoginPageAndSequenceOnlyWhileThePageIsEmpty)
{
    Open({});
    Add();
    Type("Provider", wxT("www.Wikipedia.org"));
    const wxString login = wxT("https://en.wikipedia.org/w/index.php?title=Special:UserLogin");
    EXPECT_EQ(login, Value("Url"));
    EXPECT_EQ(3, Find<wxComboBox>("SignInSequence")->GetSelection());
    Type("Provider", wxT("facebook.com"));  // the page holds an address now: nothing changes
    EXPECT_EQ(login, Value("Url"));
    EXPECT_EQ(3, Find<wxComboBox>("SignInSequence")->GetSelection());
    Type("Id", wxT("me"));
    Save();
    EXPECT_EQ(login, OnDisk(0).loginUrl);
    EXPECT_EQ(wxT("3"), OnDisk(0).signInSequence);

    // A provider the table does not know leaves the page empty and selects the first sequence.
    Add();
    Sequence(5);
    Type("Provider", wxT("unknown.example"));
    EXPECT_EQ(wxT(""), Value("Url"));
    EXPECT_EQ(0, Find<wxComboBox>("SignInSequence")->GetSelection());
}

// A covered field never gives its asterisks as a value.
TEST_F(AccountsPageTest, EditingACoveredFieldStartsItEmptyAndNeverStoresTheCoverUp)
{
    Open({MakeAccount(wxT("forum.example"), wxT("kim"), [](Account& a) {
        a.password = wxT(" hunter2 ");
        a.oldPassword = wxT("older");
    })});
    Select(wxT("forum.example"));
    Edit();
    ASSERT_EQ(Cover, Value("GeneratedPassword"));
    ASSERT_EQ(Cover, Value("OldPassword"));

    // Typed for real: focus the covered field, go to its end, replace the last character.
    wxTextCtrl* password = Text("GeneratedPassword");
    frame->Raise();
    password->SetFocus();
    ASSERT_TRUE(Pump([&] { return password->GetValue().empty(); }));
    wxUIActionSimulator keys;
    keys.Char(WXK_END);
    keys.Char(WXK_BACK);
    keys.Char('x');
    ASSERT_TRUE(Pump([&] { return password->GetValue() == wxT("x"); })) << password->GetValue();

    // A change that reaches the old password while it is covered counts only for what replaced the
    // cover-up.
    Text("Provider")->SetFocus();
    Pump([&] { return password->GetValue() == Cover; });
    Text("OldPassword")->ChangeValue(Cover.Left(99) + wxT("z"));
    Send(Text("OldPassword"), wxEVT_TEXT);
    EXPECT_EQ(wxT("z"), Value("OldPassword"));

    Save();
    ASSERT_TRUE(shell.Messages().empty());
    Account saved = OnDisk(0);
    EXPECT_EQ(wxT("x"), saved.password);
    // The password changed, so the previous one became the old password.
    EXPECT_EQ(wxT(" hunter2 "), saved.oldPassword);
    EXPECT_EQ(wxString::npos, saved.password.find(wxT('*')));

    // Focusing a covered field and leaving it without typing keeps the secret.
    Edit();
    password->SetFocus();
    Pump([&] { return password->GetValue().empty(); });
    Text("Provider")->SetFocus();
    Pump([&] { return password->GetValue() == Cover; });
    Save();
    saved = OnDisk(0);
    EXPECT_EQ(wxT("x"), saved.password);
    EXPECT_EQ(wxT(" hunter2 "), saved.oldPassword);
}

// A custom password typed into the field is the one that Show displays, Copy and the token take
// and the save stores, in a new account and in a stored one alike, before any save.
TEST_F(AccountsPageTest, ShowCopyTokenAndSaveTakeTheCustomPasswordAsTyped)
{
    Open({MakeAccount(wxT("stored.example"), wxT("lee"), [](Account& a) {
        a.password = wxT("stored-secret");
        a.securityTokenType = wxT("1");
        a.certificate = wxString(wxT('A'), 1024);
    })});
    wxTextCtrl* password = Text("GeneratedPassword");
    // Types into the focused password field for real, replacing what it holds.
    auto typeReally = [&](const std::string& text) {
        frame->Raise();
        password->SetFocus();
        ASSERT_TRUE(Pump([&] { return password->HasFocus(); }));
        password->SelectAll();
        wxUIActionSimulator keys;
        keys.Text(text.c_str());
        ASSERT_TRUE(Pump([&] { return password->GetValue() == wxString::FromUTF8(text.c_str()); }))
            << password->GetValue();
    };
    // The token carries the password after its time stamp: decrypted with the certificate.
    auto tokenPassword = [&] {
        Press("CopySecurityToken");
        std::unique_ptr<ByteArray> key(ByteArray::ConvertHexStringToByteArray(wxString(wxT('A'), 1024)));
        std::unique_ptr<ByteArray> encrypted(ByteArray::ConvertHexStringToByteArray(Value("SecurityToken")));
        ByteArray plain;
        Database::DecryptData(key.get(), encrypted.get(), &plain);
        std::string text(reinterpret_cast<const char*>(plain.data), plain.length);
        text = text.substr(0, text.find_last_not_of('\0') + 1);
        return text.size() > 20 ? text.substr(20) : std::string();
    };
    const struct {
        const char* label;
        bool adding;
        const char* typed;
    } cases[] = {{"new account", true, "typed-new 1"}, {"stored account", false, "typed-stored 2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.adding) {
            Click(0);
            Add();
            Type("Provider", wxT("new.example"));
            Type("Id", wxT("kai"));
            Choose("CustomPassword");
        } else {
            Select(wxT("stored.example"));
            Edit();
        }
        // Typed while covered, then shown: the field shows what was typed.
        if (Find<wxButton>("ShowPassword")->GetLabel() == wxT("Hide Password"))
            Press("ShowPassword");
        typeReally(c.typed);
        Uncover();
        EXPECT_EQ(wxString::FromUTF8(c.typed), Value("GeneratedPassword"));
        Press("CopyGeneratedPassword");
        EXPECT_EQ(c.typed, ReadFromOutside());
        if (!c.adding) {
            EXPECT_EQ(c.typed, tokenPassword());
        }
        Save();
        ASSERT_TRUE(shell.Messages().empty());
        EXPECT_EQ(wxString::FromUTF8(c.typed), OnDisk(c.adding ? 1 : 0).password);
    }
}

// A 384-bit RSA certificate and its key, or 512 random bytes, and tokens made from them.
TEST_F(AccountsPageTest, GeneratedCertificatesHaveTheirFormAndGiveTokensThatDecryptAndVerify)
{
    Open({MakeAccount(wxT("rsa.example"), wxT("me"), [](Account& a) { a.securityTokenType = wxT("2"); }),
          MakeAccount(wxT("sym.example"), wxT("me"), [](Account& a) { a.securityTokenType = wxT("1"); })});
    for (const char* provider : {"rsa.example", "sym.example"}) {
        SCOPED_TRACE(provider);
        const bool rsa = provider[0] == 'r';
        Select(wxString::FromUTF8(provider));
        Uncover();
        const wxString password = Value("GeneratedPassword");
        Edit();
        Press("GenerateCertificate");
        const wxString certificate = Value("Certificate");
        const wxString key = Value("PrivateKey");
        if (rsa) {
            EXPECT_EQ(1026u, certificate.length());
            EXPECT_EQ(2u, certificate.Freq(wxT('-')));
            EXPECT_EQ(1u, key.Freq(wxT('-')));
        } else {
            EXPECT_EQ(1024u, certificate.length());
            EXPECT_EQ(wxString::npos, certificate.find_first_not_of(wxT("0123456789ABCDEF")));
            EXPECT_EQ(wxT(""), key);
        }
        // A certificate present: the question comes first, and No keeps it.
        shell.answer = wxNO;
        const size_t asked = shell.Messages().size();
        Press("GenerateCertificate");
        ASSERT_EQ(asked + 1, shell.Messages().size());
        EXPECT_EQ(wxT("Certificate/Signature is already defined.\n\nGenerate a new Certificate/Signature?"),
                  shell.Messages().back().text);
        EXPECT_EQ(wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, shell.Messages().back().style);
        EXPECT_EQ(certificate, Value("Certificate"));
        shell.answer = wxOK;
        Save();
        EXPECT_EQ(certificate, OnDisk(rsa ? 0 : 1).certificate);

        Press("CopySecurityToken");
        const wxString token = Value("SecurityToken");
        ASSERT_FALSE(Common::IsSecurityTokenError(token)) << token;
        wxString digits = certificate;
        digits.Replace(wxT("-"), wxT(""));
        std::unique_ptr<ByteArray> keyBytes(ByteArray::ConvertHexStringToByteArray(digits));
        std::unique_ptr<ByteArray> encrypted(ByteArray::ConvertHexStringToByteArray(token));
        ByteArray plain;
        Database::DecryptData(keyBytes.get(), encrypted.get(), &plain);
        std::string text(reinterpret_cast<const char*>(plain.data), plain.length);
        text = text.substr(0, text.find_last_not_of('\0') + 1);
        ASSERT_GT(text.size(), 20u);
        EXPECT_NE(-1, StampSeconds(wxString::FromUTF8(text.substr(0, 19).c_str())));
        if (!rsa) {
            EXPECT_EQ(";" + std::string(password.utf8_str()), text.substr(19));
            continue;
        }
        std::unique_ptr<ByteArray> modulus(ByteArray::ConvertHexStringToByteArray(certificate.BeforeFirst('-')));
        std::unique_ptr<ByteArray> exponent(
            ByteArray::ConvertHexStringToByteArray(certificate.AfterFirst('-').BeforeFirst('-')));
        CryptoPP::Integer n, e;
        CryptoRSA::ConvertByteArrayToInteger(modulus.get(), n);
        CryptoRSA::ConvertByteArrayToInteger(exponent.get(), e);
        CryptoPP::RSA::PublicKey publicKey;
        publicKey.Initialize(n, e);
        CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Verifier verifier(publicKey);
        std::unique_ptr<ByteArray> signature(ByteArray::ConvertHexStringToByteArray(wxString(text.substr(20))));
        EXPECT_TRUE(verifier.VerifyMessage(reinterpret_cast<const unsigned char*>(text.data()), 19, signature->data,
                                           signature->length));
    }
}

// The five sensitive copies are marked secret and armed for clearing; the account info is neither;
// a token that cannot be made is shown as its error and copied nowhere.
TEST_F(AccountsPageTest, SensitiveCopiesAreMarkedAndClearedTheAccountInfoAndTokenErrorsAreNot)
{
    Open({MakeAccount(wxT("copy.example"), wxT("sam@copy.example"), [](Account& a) {
        a.accountInfo = wxT("member 7");
        a.oldPassword = wxT("old secret");
        a.securityTokenType = wxT("1");
        a.certificate = wxString(wxT('A'), 1024);
    })});
    frame->CreateStatusBar(2);
    Select(wxT("copy.example"));
    Uncover();
    const wxString password = Value("GeneratedPassword");
    const struct {
        const char* button;
        wxString expected;  // empty: the token, which changes at every copy
        bool sensitive;
        const wxChar* said;  // the status bar's text after the copy
    } copies[] = {
        {"CopySignInId", wxT("sam@copy.example"), true,
         wxT("Id (user name or email) copied; the clipboard is cleared in 2 minutes")},
        {"CopyGeneratedPassword", password, true, wxT("Password copied; the clipboard is cleared in 2 minutes")},
        {"CopyOldPassword", wxT("old secret"), true, wxT("Old Password copied; the clipboard is cleared in 2 minutes")},
        {"CopyCertificate", wxString(wxT('A'), 1024), true,
         wxT("Certificate copied; the clipboard is cleared in 2 minutes")},
        {"CopySecurityToken", wxT(""), true, wxT("Security token copied; the clipboard is cleared in 2 minutes")},
        {"CopyAccountInfo", wxT("member 7"), false, wxT("Account Info copied")},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.button);
        const wxDateTime before = wxDateTime::Now();
        frame->SetStatusText(wxEmptyString, 0);
        Press(c.button);
        EXPECT_EQ(c.said, frame->GetStatusBar()->GetStatusText(0));
        // The copy happens somewhere inside the press, which a loaded machine can make long.
        const wxDateTime after = wxDateTime::Now();
        const wxString expected = c.expected.empty() ? Value("SecurityToken") : c.expected;
        EXPECT_EQ(std::string(expected.utf8_str()), ReadFromOutside());
        const bool marked = ReadFromOutside("TARGETS").find("x-kde-passwordManagerHint") != std::string::npos;
        EXPECT_EQ(c.sensitive, marked);
        EXPECT_EQ(c.sensitive, Global::ClipboardAutoClearTime.IsValid());
        if (c.sensitive) {
            EXPECT_GE((Global::ClipboardAutoClearTime - before).GetMilliseconds(), 119000);
            EXPECT_LE((Global::ClipboardAutoClearTime - after).GetMilliseconds(), 120500);
            // The deadline passes: the clipboard is emptied.
            Global::ClipboardAutoClearTime = wxDateTime::Now() - wxTimeSpan::Seconds(1);
            Global::ProcessClipboardAutoClear();
            EXPECT_EQ("", ReadFromOutside());
        }
    }

    // A certificate too short for a key: the error shows in clear, even while passwords are covered,
    // and the clipboard keeps what it held.
    Edit();
    Type("Certificate", wxT("ABCD"));
    Press("ShowPassword");  // covered again
    Press("CopySecurityToken");
    EXPECT_EQ(wxT("Certificate not defined correctly"), Value("SecurityToken"));
    EXPECT_EQ("member 7", ReadFromOutside());
    EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());
}

// "Sign In" asks the main window to sign into the row's account; the link opens its address and
// fetches icons off the main thread.
TEST_F(AccountsPageTest, SignInSendsTheRowPositionAndTheLinkOpensAndFetchesWithoutBlocking)
{
    std::vector<int> signIns;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { signIns.push_back(e.GetInt()); },
                PanelAccounts::SignInCommandId);
    // A browser of the test's own: the desktop's default handler for web addresses records them.
    const std::string home = wxGetHomeDir().ToStdString();
    const std::string opened = folder + "/opened";
    std::filesystem::create_directories(home + "/.local/share/applications");
    std::filesystem::create_directories(home + "/.config");
    std::ofstream(folder + "/browser.sh") << "#!/bin/sh\necho \"$1\" >> " << opened << "\n";
    std::filesystem::permissions(folder + "/browser.sh", std::filesystem::perms::owner_all);
    std::ofstream(home + "/.local/share/applications/recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << folder << "/browser.sh %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(home + "/.config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n";

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<wxString, wxString>> fetched;
    bool release = false;
    RecordActions::FetchIcons = [&](const wxString& text, const wxString& fallback) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 10s, [&] { return release; });
        fetched.emplace_back(text, fallback);
        changed.notify_all();
    };

    Open({MakeAccount(wxT("alpha.example"), wxT("a"), [](Account& a) { a.loginUrl = wxT("https://alpha.example/in"); }),
          MakeAccount(wxT("beta.example"), wxT("b"))});
    Select(wxT("beta.example"));
    Press("ButtonWebIcon");
    Select(wxT("alpha.example"));
    Press("ButtonWebIcon");
    EXPECT_EQ((std::vector<int>{2, 1}), signIns);
    // Nothing while editing, for the HideDataRow, or without a row.
    Edit();
    Press("ButtonWebIcon");
    PressId(PanelAccounts::Facts.cancelId);
    Click(0);
    Press("ButtonWebIcon");
    page->selectedRow = nullptr;
    Press("ButtonWebIcon");
    EXPECT_EQ(2u, signIns.size());

    // The link: the address opens, and the icons are fetched while the window goes on working.
    Select(wxT("alpha.example"));
    auto* link = Find<HyperlinkCtrl>("GotoUrl");
    EXPECT_EQ(wxT("https://alpha.example/in"), link->GetURL());
    wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
    link->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(Pump([&] {
        std::ifstream in(opened);
        std::string line;
        return std::getline(in, line) && line == "https://alpha.example/in";
    }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(fetched.empty());  // still downloading, and this thread is free
        release = true;
    }
    changed.notify_all();
    // An empty link opens nothing but still fetches the provider's icons.
    Select(wxT("beta.example"));
    EXPECT_EQ(wxEmptyString, link->GetLabel());  // an empty place, not a placeholder text
    wxHyperlinkEvent empty(link, link->GetId(), wxEmptyString);
    link->GetEventHandler()->ProcessEvent(empty);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return fetched.size() == 2; }));
    EXPECT_EQ(std::make_pair(wxString(wxT("alpha.example")), wxString(wxT("https://alpha.example/in"))), fetched[0]);
    EXPECT_EQ(std::make_pair(wxString(wxT("beta.example")), wxString()), fetched[1]);
}

// Accounts written by an import or the cloud show without harm, keep their texts through a save
// of another field, and a token from a damaged certificate gives its error.
TEST_F(AccountsPageTest, OddStoredAccountsShowAndStayAsTheyWereUnlessEdited)
{
    const wxString longUrl = wxT("https://sso.example/") + wxString(wxT('u'), 1480);
    const wxString longId(wxT('i'), 120);
    const struct {
        const char* title;
        std::function<void(Account&)> odd;
        int sequence;   // shown
        int delay;      // shown
        const char* token;  // radio shown
        const char* tokenError;  // "": no token row; else what "Generate and Copy" gives
    } cases[] = {
        {"all empty",
         [](Account& a) {
             for (auto field : Account::Fields)
                 if (field != &Account::provider && field != &Account::signInId)
                     (a.*field).clear();
         },
         0, 10, "SecurityTokenNone", ""},
        {"all zero",
         [](Account& a) {
             a.punctuation = a.automaticSignIn = a.securityTokenType = a.signInSequence = wxT("0");
             a.browserDelay = a.passwordLength = wxT("0");
         },
         0, 10, "SecurityTokenNone", ""},
        {"seq 15", [](Account& a) { a.signInSequence = wxT("15"); }, 8, 5, "SecurityTokenNone", ""},
        {"seq x", [](Account& a) { a.signInSequence = wxT("x"); }, 0, 5, "SecurityTokenNone", ""},
        {"seq -1", [](Account& a) { a.signInSequence = wxT("-1"); }, 8, 5, "SecurityTokenNone", ""},
        {"type 7", [](Account& a) { a.securityTokenType = wxT("7"); a.certificate = wxT("ABCD"); }, 0, 5,
         "SecurityTokenNone", ""},
        {"delay 99999", [](Account& a) { a.browserDelay = wxT("99999"); a.punctuation = wxT(""); }, 0, 60,
         "SecurityTokenNone", ""},
        {"non-hex certificate",
         [](Account& a) {
             a.securityTokenType = wxT("2");
             a.certificate = wxString(wxT('Z'), 70) + wxT("-11-");
             a.privateKey = wxT("QQ-11");
         },
         0, 5, "SecurityTokenRSA", "Private Key not defined correctly"},
        {"odd certificate", [](Account& a) { a.securityTokenType = wxT("1"); a.certificate = wxString(wxT('A'), 65); },
         0, 5, "SecurityTokenSymetric", ""},
        {"short certificate", [](Account& a) { a.securityTokenType = wxT("1"); a.certificate = wxT("0011223344"); },
         0, 5, "SecurityTokenSymetric", "Certificate not defined correctly"},
        {"long url and id", [&](Account& a) { a.loginUrl = longUrl; a.signInId = longId; }, 0, 5,
         "SecurityTokenNone", ""},
        {"AT&T: bob", [](Account& a) { a.loginUrl = wxT("https://att.example/?a=1&b=2"); }, 0, 5, "SecurityTokenNone",
         ""},
        {"\xF0\x9F\x94\x91 keys \xE6\xBC\xA2", [](Account& a) { a.signInId = wxString::FromUTF8("\xF0\x9F\x98\x80"); },
         0, 5, "SecurityTokenNone", ""},
    };
    std::vector<Account> accounts;
    for (const auto& c : cases)
        accounts.push_back(MakeAccount(wxString::FromUTF8(c.title), wxT("odd"), c.odd));
    Open(accounts);
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        const auto& c = cases[i];
        const wxString title = wxString::FromUTF8(c.title);
        SCOPED_TRACE(c.title);
        Select(title);
        EXPECT_EQ(title, Find<wxStaticText>("Label_Title")->GetLabelText());
        EXPECT_EQ(accounts[i].signInId, Value("Id"));
        EXPECT_EQ(accounts[i].loginUrl, Find<HyperlinkCtrl>("GotoUrl")->GetLabelText());
        EXPECT_EQ(accounts[i].loginUrl, Find<HyperlinkCtrl>("GotoUrl")->GetURL());
        EXPECT_EQ(c.sequence, Find<wxComboBox>("SignInSequence")->GetSelection());
        EXPECT_EQ(c.delay, Find<wxSpinCtrl>("BrowserDelay")->GetValue());
        EXPECT_TRUE(Find<wxRadioButton>(c.token)->GetValue());
        // Any text but "0" ticks a box, the empty one included.
        EXPECT_EQ(accounts[i].punctuation != wxT("0"), Find<wxCheckBox>("Punctuation")->GetValue());
        EXPECT_EQ(accounts[i].automaticSignIn != wxT("0"), Find<wxCheckBox>("AutoSignIn")->GetValue());
        EXPECT_EQ(AccountSettings::ReadPasswordLength(accounts[i].passwordLength), Find<wxSpinCtrl>("PasswordLength")->GetValue());
        Uncover();
        EXPECT_EQ(Common::AccountPassword(accounts[i]), Value("GeneratedPassword"));
        if (*c.tokenError != '\0') {
            Press("CopySecurityToken");
            EXPECT_EQ(wxString::FromUTF8(c.tokenError), Value("SecurityToken"));
        }
        // Saving another field changes nothing else (the last update aside).
        Edit();
        EXPECT_EQ(accounts[i].loginUrl, Value("Url"));
        Type("AccountInfo", wxT("checked"));
        Save();
        ASSERT_TRUE(shell.Messages().empty());
        Account expected = accounts[i];
        Account saved = OnDisk(static_cast<int>(i));
        expected.accountInfo = wxT("checked");
        expected.lastUpdate = saved.lastUpdate;
        for (auto field : Account::Fields)
            EXPECT_EQ(expected.*field, saved.*field);
    }
}

// On a desktop (a window manager frames the window) the form's controls stand clear of each other and
// show the values a user stores whole in every mode, with every row a token shows: at fonts 1.25 times
// as large the "Length" box, grown to the toolkit's least height for its font, once reached over the
// "Variation" field below it.
class AccountsPageOnADesktopTest : public AccountsPageTest {
public:
    // The window manager is there before the window, as on a desktop.
    void SetUp() override
    {
        ASSERT_TRUE(WindowManager::Start());
        AccountsPageTest::SetUp();
        ASSERT_TRUE(WindowManager::WaitUntilFramed(frame));
        ASSERT_TRUE(WindowManager::WaitUntilSized(frame, wxSize(1100, 680)));
    }
};

TEST_F(AccountsPageOnADesktopTest, TheFormsControlsStandClearOfEachOther)
{
    // Where the main window puts its pages.
    pagePosition = wxPoint(10, 40);
    pageSize = frame->GetClientSize() - wxSize(20, 40);
    // A 40-character e-mail address as the sign-in id, and as long a provider and account note.
    Open({MakeAccount(wxT("online-banking.international-example.com"), wxT("international.payments@examplebank.co.uk"),
                      [](Account& a) {
                          a.securityTokenType = wxT("2");
                          a.certificate = wxT("ABCD");
                          a.variation = wxT("work-2024-q3-main");
                          a.accountInfo = wxT("Member 1234-5678-9012");
                      })});
    ASSERT_TRUE(WindowManager::WaitUntilFramed(frame));
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"the list alone", [] {}},
        {"a record shown", [this] { Select(wxT("online-banking.international-example.com")); }},
        {"editing it", [this] { Edit(); }},
        {"a custom password", [this] { Choose("CustomPassword"); }},
        {"a new record", [this] {
             PressId(PanelAccounts::Facts.cancelId);
             Add();
         }},
        {"a new record with a signed token", [this] { Choose("SecurityTokenRSA"); }},
        {"a new record with a token", [this] { Choose("SecurityTokenSymetric"); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        wxTheApp->ProcessIdle();
        EXPECT_THAT(layout_checks::LayoutProblems(page), ::testing::IsEmpty());
        EXPECT_THAT(layout_checks::CutValueProblems(page), ::testing::IsEmpty());
    }
}

TEST(AccountsPageOnADesktopAtOneAndAQuarter, TheFormsControlsStandClearOfEachOther)
{
    std::string output;
    EXPECT_TRUE(RunAtFontScale("AccountsPageOnADesktopTest.TheFormsControlsStandClearOfEachOther", "1.25", output))
        << output;
}

}  // namespace
