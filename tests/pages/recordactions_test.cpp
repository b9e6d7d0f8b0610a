// The record page actions of the financials, products and contacts pages, checked from outside: what
// another program reads from the clipboard (xclip), what the recording Skype, mail and browser programs
// were given, and the icons fetched after a link.
#include "tests/pages/financials_products_fixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <algorithm>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/hyperlink.h>
#include <wx/statusbr.h>

#include "controls/hyperlink.h"
#include "pages/panelcontacts.h"
#include "pages/panelfinancials.h"
#include "pages/panelproducts.h"
#include "pages/recordactions.h"
#include "tests/support/default_handlers.h"
#include "tests/support/outside_clipboard.h"

namespace {

using namespace std::chrono_literals;

// The desktop's programs for the actions: recording Skype, mail and browser, and the icon fetch.
class RecordingPrograms {
public:
    RecordingPrograms()
    {
        handlers.AddProgram("skype");
        handlers.AddProgram("mail");
        handlers.AddProgram("browser");
        handlers.Register("mail", {"mailto"});
        handlers.Register("browser", {"http", "https"});
        Global::SkypePath = wxString::FromUTF8((handlers.Bin() + "/skype").c_str());
        Global::Clipboard = wxTheClipboard;
        savedFetch = RecordActions::FetchIcons;
        RecordActions::FetchIcons = [this](const wxString& text, const wxString& fallback) {
            std::lock_guard<std::mutex> lock(mutex);
            fetched.emplace_back(text, fallback);
            changed.notify_all();
        };
    }
    ~RecordingPrograms()
    {
        RecordActions::FetchIcons = savedFetch;
        Global::SkypePath.clear();
        Global::Clipboard = nullptr;
        Global::ClipboardAutoClearTime = wxInvalidDateTime;
    }

    // The one argument of each call of a program, in the order of the calls.
    std::vector<std::string> Arguments(const std::string& program, size_t count)
    {
        handlers.WaitForCalls(program, count);
        std::vector<std::string> arguments;
        for (const auto& call : handlers.Calls(program))
            arguments.push_back(call.empty() ? std::string() : call[0]);
        std::sort(arguments.begin(), arguments.end());
        return arguments;
    }
    std::vector<std::pair<wxString, wxString>> Fetched(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 10s, [&] { return fetched.size() >= count; });
        return fetched;
    }
    void Forget()
    {
        handlers.Forget();
        std::lock_guard<std::mutex> lock(mutex);
        fetched.clear();
    }

    DefaultHandlers handlers;

private:
    std::function<void(const wxString&, const wxString&)> savedFetch;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<wxString, wxString>> fetched;
};

// One copy button and the field it copies.
struct CopyCase {
    int button;
    const char* field;
};

// Presses every copy button in turn: each copies its field as it is, arms no clearing and cancels a
// pending one, and says in the status bar what it copied, by the label of its row; an empty field only
// empties the clipboard, and says that.
template <class Fixture>
void CheckCopies(Fixture& test, const std::vector<CopyCase>& copies)
{
    wxStatusBar* status = test.frame->GetStatusBar() != nullptr ? test.frame->GetStatusBar()
                                                                 : test.frame->CreateStatusBar(2);
    auto labelOf = [&](const CopyCase& c) {
        return RecordActions::RowLabelOf(test.page->FindWindow(c.button));
    };
    for (const CopyCase& c : copies) {
        SCOPED_TRACE(c.field);
        // A pending clearing from a sensitive copy elsewhere.
        RecordActions::Copy(wxT("secret"), true);
        ASSERT_TRUE(Global::ClipboardAutoClearTime.IsValid());
        const wxString text = test.Text(c.field)->GetValue();
        ASSERT_FALSE(text.empty());
        status->SetStatusText(wxEmptyString, 0);
        test.Press(c.button);
        EXPECT_EQ(std::string(text.utf8_str()), ReadFromOutside());
        EXPECT_EQ(ReadFromOutside("TARGETS").find("x-kde-passwordManagerHint"), std::string::npos);
        EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());
        EXPECT_FALSE(labelOf(c).empty());
        EXPECT_EQ(labelOf(c) + wxT(" copied"), status->GetStatusText(0));
    }
    test.Text(copies.front().field)->ChangeValue(wxEmptyString);
    test.Press(copies.front().button);
    EXPECT_EQ("", ReadFromOutside());
    EXPECT_EQ(labelOf(copies.front()) + wxT(" is empty: the clipboard was emptied"), status->GetStatusText(0));
}

class FinancialsActionsTest : public RecordPageFixture<PanelFinancials, Financial> {
public:
    void Open()
    {
        Financial bank;
        bank.title = wxT("Bank");
        bank.accountType = wxT("0");
        bank.accountNumber = wxT("DE 12 3456");
        bank.routingNumber = wxT("ROUTE-77");
        bank.bicCode = wxT("BICXDEFF");
        bank.iban = wxT("DE89 3704 0044 0532 0130 00");
        bank.date = wxT("2021-03-04");
        bank.note = wxT("joint & savings");
        bank.name = wxT("Ann Example");
        bank.address1 = wxT("1 Main St");
        bank.address2 = wxT("Floor 2");
        bank.city = wxT("Springfield");
        bank.state = wxT("OR");
        bank.postalCode = wxT("97477");
        bank.country = wxT("USA");
        bank.phone = wxT("+1 (555) 010-0199");
        bank.email = wxT("help@bank.example");
        bank.webSite = wxT("https://bank.example/login");
        Financial card;
        card.title = wxT("Card");
        card.accountType = wxT("1");
        card.accountNumber = wxT("4111111111111111");
        card.date = wxT("07/2031");
        Financial bare;
        bare.title = wxT("Bare");
        bare.accountType = wxT("0");
        bare.accountNumber = wxT("1");
        bare.routingNumber = wxT("2");
        for (Financial* record : {&bank, &card, &bare})
            ASSERT_GE(Global::DatabaseInstance->AddFinancial(record), 0);
        page = Make(10102, wxT("PageFinancials"));
    }
};

TEST_F(FinancialsActionsTest, CopyCallMailAndLink)
{
    RecordingPrograms programs;
    Open();
    Select(wxT("Bank"));
    CheckCopies(*this, {{11152, "AccountNumber1"}, {11153, "AccountNumber2"}, {11154, "AccountNumber3"},
                        {11155, "AccountNumber4"}, {11157, "Note"}, {11158, "Name"}, {11159, "Address1"},
                        {11160, "Address2"}, {11161, "City"}, {11162, "State"}, {11163, "PostalCode"},
                        {11164, "Country"}, {11165, "Phone"}, {11166, "Email"}});

    // The date: a bank account's in the local short form, a card's month and year with a tab.
    Select(wxT("Bank"));
    Press(11156);
    EXPECT_EQ(std::string(wxDateTime(4, wxDateTime::Mar, 2021).Format(wxT("%x")).utf8_str()), ReadFromOutside());
    Select(wxT("Card"));
    Press(11156);
    EXPECT_EQ("07\t2031", ReadFromOutside());

    // Call, e-mail and the link of the shown record.
    Select(wxT("Bank"));
    Press(11265);
    Press(11266);
    auto* link = Find<HyperlinkCtrl>("GotoUrl");
    wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
    link->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(programs.Arguments("skype", 1), (std::vector<std::string>{"skype:+15550100199?call"}));
    EXPECT_EQ(programs.Arguments("mail", 1), (std::vector<std::string>{"mailto:help@bank.example"}));
    EXPECT_EQ(programs.Arguments("browser", 1), (std::vector<std::string>{"https://bank.example/login"}));
    const auto fetched = programs.Fetched(1);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].first, wxT("https://bank.example/login"));
    EXPECT_EQ(fetched[0].second, wxString());

    // Empty fields call, mail and open nothing; without a record mail and links do nothing.
    programs.Forget();
    Select(wxT("Bare"));
    Press(11265);
    Press(11266);
    wxHyperlinkEvent empty(link, link->GetId(), link->GetURL());
    link->GetEventHandler()->ProcessEvent(empty);
    ClickRow(page, 0);
    Text("Email")->ChangeValue(wxT("x@y.example"));
    Press(11266);
    // A mail that must go, started after the ones that must not: once it arrived, they would have.
    Select(wxT("Bank"));
    Press(11266);
    EXPECT_EQ(programs.Arguments("mail", 1), (std::vector<std::string>{"mailto:help@bank.example"}));
    EXPECT_TRUE(programs.handlers.Calls("browser").empty());
    EXPECT_TRUE(programs.handlers.Calls("skype").empty());
    EXPECT_TRUE(shell.Messages().empty());
}

TEST_F(FinancialsActionsTest, ACallWithoutSkypeSaysSo)
{
    Open();
    Select(wxT("Bank"));
    const wxString path = wxGetenv("PATH");
    wxSetEnv("PATH", wxT("/nonexistent"));
    Global::SkypePath.clear();
    Press(11265);
    wxSetEnv("PATH", path);
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              wxT("Skype not detected on your system! Please verify Skype is installed before using this feature."));
    EXPECT_EQ(messages[0].caption, Global::AppTitle + wxT(": Phone Call Alert"));
}

// A number Skype cannot dial is refused with its reason, never in silence; nothing is started.
TEST_F(FinancialsActionsTest, ACallOfANumberSkypeCannotDialSaysWhy)
{
    RecordingPrograms programs;
    Open();
    size_t said = 0;
    for (const wchar_t* number : {L"1-800-FLOWERS", L"+1 555 0100 ext 12"}) {
        SCOPED_TRACE(wxString(number).utf8_str().data());
        Select(wxT("Bank"));
        Text("Phone")->ChangeValue(number);
        Press(11265);
        const auto messages = shell.Messages();
        ASSERT_EQ(messages.size(), ++said);
        EXPECT_TRUE(messages.back().text.StartsWith(wxT("This phone number cannot be called."))) << messages.back().text;
        EXPECT_EQ(messages.back().caption, Global::AppTitle + wxT(": Phone Call Alert"));
    }
    // A call that must go, started after the ones that must not: once it arrived, they would have.
    Text("Phone")->ChangeValue(wxT("+15550100199"));
    Press(11265);
    EXPECT_EQ(programs.Arguments("skype", 1), (std::vector<std::string>{"skype:+15550100199?call"}));
    EXPECT_EQ(shell.Messages().size(), said);
}

class ProductsActionsTest : public RecordPageFixture<PanelProducts, Product> {
public:
    void Open()
    {
        Product product;
        product.productName = wxT("Editor");
        product.ownerName = wxT("ann@example.org");
        product.ownerCompany = wxT("Ann & Co");
        product.productCode = wxT("PC-1");
        product.registrationCode = wxT("REG-2-\u00e9");
        product.phone = wxT("555 0100");
        product.email = wxT("support@vendor.example");
        product.webSite = wxT("https://vendor.example/");
        product.url3 = wxT("https://social.example/vendor");
        Product bare;
        bare.productName = wxT("Bare");
        for (Product* record : {&product, &bare})
            ASSERT_GE(Global::DatabaseInstance->AddProduct(record), 0);
        page = Make(10104, wxT("PageProducts"));
    }
    wxWindow* GotoButton(int n)
    {
        for (wxWindow* child : Find("PageOnlineInfo")->GetChildren())
            if (child->GetId() == 11755 + n && dynamic_cast<wxButton*>(child) != nullptr)
                return child;
        return nullptr;
    }
    HyperlinkCtrl* Link(int n)
    {
        const int id = 11755 + n;
        for (wxWindow* parent : {Find("PageContactInfo"), Find("PageOnlineInfo")})
            for (wxWindow* child : parent->GetChildren())
                if (child->GetId() == id && dynamic_cast<HyperlinkCtrl*>(child) != nullptr)
                    return static_cast<HyperlinkCtrl*>(child);
        return nullptr;
    }
};

TEST_F(ProductsActionsTest, CopyCallMailLinksAndGotoButtons)
{
    RecordingPrograms programs;
    Open();
    Select(wxT("Editor"));
    CheckCopies(*this, {{11741, "OwnerName"}, {11742, "OwnerCompany"}, {11743, "ProductCode"},
                        {11744, "RegistrationCode"}, {11750, "Phone"}, {11751, "Email"}});

    Select(wxT("Editor"));
    Press(11850);
    Press(11851);
    EXPECT_EQ(programs.Arguments("skype", 1), (std::vector<std::string>{"skype:5550100?call"}));
    EXPECT_EQ(programs.Arguments("mail", 1), (std::vector<std::string>{"mailto:support@vendor.example"}));

    // The web site's link, the third address's link and its go-to button, which does the same; an
    // address left empty opens and fetches nothing.
    for (int n : {0, 3, 1}) {
        wxHyperlinkEvent click(Link(n), Link(n)->GetId(), Link(n)->GetURL());
        Link(n)->GetEventHandler()->ProcessEvent(click);
    }
    SendCommand(GotoButton(3), wxEVT_BUTTON);
    SendCommand(GotoButton(2), wxEVT_BUTTON);
    EXPECT_EQ(programs.Arguments("browser", 3),
              (std::vector<std::string>{"https://social.example/vendor", "https://social.example/vendor",
                                        "https://vendor.example/"}));
    const auto fetched = programs.Fetched(3);
    ASSERT_EQ(fetched.size(), 3u);
    EXPECT_EQ(fetched[0].first, wxT("https://vendor.example/"));
    EXPECT_EQ(fetched[1].first, wxT("https://social.example/vendor"));
    EXPECT_EQ(fetched[2].first, wxT("https://social.example/vendor"));

    // Without a record the links and the mail do nothing; a call needs only its number.
    programs.Forget();
    ClickRow(page, 0);
    SendCommand(GotoButton(3), wxEVT_BUTTON);
    Text("Email")->ChangeValue(wxT("x@y.example"));
    Press(11851);
    Text("Phone")->ChangeValue(wxT("555 0199"));
    Press(11850);
    EXPECT_EQ(programs.Arguments("skype", 1), (std::vector<std::string>{"skype:5550199?call"}));
    EXPECT_TRUE(programs.handlers.Calls("mail").empty());
    EXPECT_TRUE(programs.handlers.Calls("browser").empty());
}

class ContactsActionsTest : public RecordPageFixture<PanelContacts, Contact> {
public:
    void Open()
    {
        Contact ann;
        ann.contactId = wxT("000001");
        ann.group = wxT("Work");
        ann.firstName = wxT("Ann");
        ann.middleName = wxT("M");
        ann.lastName = wxT("Example");
        ann.jobTitle = wxT("Engineer");
        ann.organization = wxT("Example & Co");
        ann.cellPhone = wxT("+1 555 0101");
        ann.homePhone = wxT("555-0102");
        ann.workPhone = wxT("(555) 0103");
        ann.skypeId = wxT("ann.example");
        ann.personalEmail = wxT("ann@home.example");
        ann.workEmail = wxT("ann@work.example");
        ann.address1 = wxT("1 Main St");
        ann.address2 = wxT("Floor 2");
        ann.city = wxT("Springfield");
        ann.state = wxT("OR");
        ann.postalCode = wxT("97477");
        ann.country = wxT("USA");
        ann.photoUrl = wxT("http://photos.example/ann.png");
        ann.webSite = wxT("https://ann.example/");
        ann.url2 = wxT("https://social.example/ann");
        Contact bob;
        bob.contactId = wxT("000002");
        bob.group = wxT("Friend");
        bob.firstName = wxT("Bob");
        for (Contact* record : {&ann, &bob})
            ASSERT_GE(Global::DatabaseInstance->AddContact(record), 0);
        page = Make(10103, wxT("PageContacts"));
    }
};

TEST_F(ContactsActionsTest, CopyTheWholeAddressCallMailAndLinks)
{
    RecordingPrograms programs;
    Open();
    Select(wxT("Ann M Example"));
    CheckCopies(*this, {{11451, "CellPhone"}, {11452, "HomePhone"}, {11453, "WorkPhone"}, {11454, "SkypeId"},
                        {11455, "PersonalEmail"}, {11456, "WorkEmail"}, {11471, "Address1"}, {11472, "Address2"},
                        {11473, "City"}, {11474, "State"}, {11475, "PostalCode"}, {11476, "Country"}});

    // The whole address, and the least of it: a contact with only a first name.
    const struct {
        const char* contact;
        const char* text;
    } addresses[] = {
        {"Ann M Example", "Ann M Example\r\nEngineer\r\nExample & Co\r\n1 Main St\r\nFloor 2\r\nSpringfield, OR, "
                        "97477\r\nUSA\r\n"},
        {"Bob", "Bob\r\n, \r\n\r\n"},
    };
    for (const auto& a : addresses) {
        Select(wxString::FromUTF8(a.contact));
        Press(11477);
        EXPECT_EQ(a.text, ReadFromOutside()) << a.contact;
        EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());
    }

    // Calls (a phone number and a Skype name), both e-mails, the photo's and the web site's links,
    // and the second online address through its go-to button.
    Select(wxT("Ann M Example"));
    for (int id : {11551, 11554, 11555, 11556})
        Press(id);
    for (const char* name : {"GotoPhotoUrl", "GotoUrl"}) {
        auto* link = Find<HyperlinkCtrl>(name);
        wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
        link->GetEventHandler()->ProcessEvent(click);
    }
    SendCommand(page->GetGotoButton(2), wxEVT_BUTTON);
    EXPECT_EQ(programs.Arguments("skype", 2),
              (std::vector<std::string>{"skype:+15550101?call", "skype:ann.example?call"}));
    EXPECT_EQ(programs.Arguments("mail", 2),
              (std::vector<std::string>{"mailto:ann@home.example", "mailto:ann@work.example"}));
    EXPECT_EQ(programs.Arguments("browser", 3),
              (std::vector<std::string>{"http://photos.example/ann.png", "https://ann.example/",
                                        "https://social.example/ann"}));
    EXPECT_EQ(programs.Fetched(3).size(), 3u);
}

}  // namespace
