// The well-known sites table and its lookup, and what reaches the browser and the mail program: real
// launches through the desktop's launcher into recording programs registered as default handlers.
#include <gtest/gtest.h>

#include <wx/log.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/default_handlers.h"
#include "tests/support/recording_shell_services.h"
#include "web/web.h"

namespace {

TEST(TopWebsites, EveryRowFollowsTheTableRules)
{
    ASSERT_EQ(Web::TopWebsiteCount, 54u);
    std::set<wxString> domains;
    int sequenceThree = 0;
    for (size_t i = 0; i < Web::TopWebsiteCount; ++i) {
        const Website& site = Web::TopWebsites[i];
        SCOPED_TRACE(site.domain.ToStdString());
        EXPECT_TRUE(domains.insert(site.domain).second) << "domain twice";
        EXPECT_EQ(site.domain, site.domain.Lower());
        EXPECT_EQ(site.domain.Freq('.'), 1);
        EXPECT_FALSE(site.domain.StartsWith(".") || site.domain.EndsWith("."));
        EXPECT_TRUE(site.domain.EndsWith(".com") || site.domain.EndsWith(".net") || site.domain.EndsWith(".org"));
        // A password is typed into the page: it is loaded over https, and opened exactly as written.
        EXPECT_TRUE(site.loginUrl.StartsWith("https://")) << site.loginUrl;
        EXPECT_EQ(Web::GetBrowserAddress(site.loginUrl), site.loginUrl);
        EXPECT_TRUE(site.signInSequence == 0 || site.signInSequence == 3);
        sequenceThree += site.signInSequence == 3;

        // Every row is found, written in any case.
        wxString url;
        int sequence = -1;
        Web::GetTopWebsiteLogin(site.domain.Upper(), url, sequence);
        EXPECT_EQ(url, site.loginUrl);
        EXPECT_EQ(sequence, site.signInSequence);
    }
    EXPECT_EQ(sequenceThree, 9);
}

TEST(TopWebsites, LookupSetsBothOutputsOnlyOnAMatch)
{
    const struct {
        const char* domain;
        const char* url;
        int sequence;
    } cases[] = {
        {"FaceBook.COM", "https://www.facebook.com/login.php", 0},
        {"bankofamerica.com", "https://www.bankofamerica.com/", 3},
        {"facebook.com:8080", "preset", 7},  // a port: not a table domain
        {"www.facebook.com", "preset", 7},   // the caller reduces a host to its domain first
        {"facebook.co", "preset", 7},
        {" facebook.com", "preset", 7},
        {"unknown-site.org", "preset", 7},
        {"", "preset", 7},
    };
    for (const auto& c : cases) {
        wxString url = "preset";
        int sequence = 7;
        Web::GetTopWebsiteLogin(c.domain, url, sequence);
        EXPECT_EQ(url, wxString(c.url)) << c.domain;
        EXPECT_EQ(sequence, c.sequence) << c.domain;
    }
}

TEST(BrowserAddress, OpensHttpAndHttpsAndRefusesEverythingElse)
{
    const wxString longPath = "https://example.com/" + wxString('a', 5000);
    const struct {
        wxString url;
        wxString address;  // "" = refused
    } cases[] = {
        {"https://example.com/login", "https://example.com/login"},
        {"HTTPS://Example.com/", "https://Example.com/"},
        {"http://example.com", "http://example.com"},
        {"example.com", "http://example.com"},
        {"www.example.com/login?next=/home#top", "http://www.example.com/login?next=/home#top"},
        {"example.com:8080/login", "http://example.com:8080/login"},
        {"localhost:8080", "http://localhost:8080"},
        {"  https://example.com \n", "https://example.com"},
        {"https://example.com/a b\"c'd<e>", "https://example.com/a%20b%22c'd%3Ce%3E"},
        {wxString::FromUTF8("https://exämple.com/"), wxString::FromUTF8("https://exämple.com/")},
        {longPath, longPath},
        {"file:///etc/passwd", ""},
        {"/etc/passwd", ""},
        {"./login.html", ""},
        {"~/login.html", ""},
        {"javascript:alert(1)", ""},
        {"JavaScript:alert(1)", ""},
        {"mailto:a@example.com", ""},
        {"data:text/html,hello", ""},
        {"ftp://example.com/", ""},
        {"about:blank", ""},
        {"view-source:https://example.com", ""},
        {"example.com:login", ""},
        {"-remote", ""},
        {"--new-window", ""},
        {"//example.com", ""},
        {"https:example.com", ""},
        {"https://", ""},
        {"http:///etc/passwd", ""},
        {"https://example.com/\nfile:///etc/passwd", ""},
        {"https://example.com/\tx", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Web::GetBrowserAddress(c.url), c.address) << c.url.Left(80);
}

TEST(MailAddress, NamesOneRecipientAndAddsNoHeader)
{
    const struct {
        wxString address;
        wxString url;
    } cases[] = {
        {"", "mailto:"},
        {"a.b-c_d~e@example.com", "mailto:a.b-c_d~e@example.com"},
        {"a@example.com?attach=/etc/passwd", "mailto:a@example.com%3Fattach%3D%2Fetc%2Fpasswd"},
        {"a@example.com&cc=b@example.com", "mailto:a@example.com%26cc%3Db@example.com"},
        {"a@example.com,b@example.com", "mailto:a@example.com%2Cb@example.com"},
        {"a b@example.com\n", "mailto:a%20b@example.com%0A"},
        {wxString::FromUTF8("jörg@example.com"), "mailto:j%C3%B6rg@example.com"},
        {wxString::FromUTF8("\xF0\x9F\x98\x80@example.com"), "mailto:%F0%9F%98%80@example.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Web::GetMailAddress(c.address), c.url) << c.address;
}

// Records what the toolkit logs (a logged error becomes a message box in the program).
class RecordingLog : public wxLog {
public:
    RecordingLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~RecordingLog() override { wxLog::SetActiveTarget(previous); }
    std::vector<wxString> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { messages.push_back(text); }

private:
    wxLog* previous;
};

class Launching : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        handlers = new DefaultHandlers();
        handlers->AddProgram("browser");
        handlers->AddProgram("mail");
        handlers->AddProgram("xdg-open");
        handlers->Register("browser", {"http", "https"});
        handlers->Register("mail", {"mailto"});
        handlers->PutOnPath();
    }
    static void TearDownTestSuite()
    {
        delete handlers;
        handlers = nullptr;
    }
    void SetUp() override { handlers->Forget(); }

    static DefaultHandlers* handlers;
};

DefaultHandlers* Launching::handlers = nullptr;

TEST_F(Launching, EachAddressReachesItsHandlerAsOneArgument)
{
    const std::string longPath = "https://example.com/" + std::string(5000, 'a');
    const struct {
        wxString url;
        const char* program;
        std::string received;
    } cases[] = {
        {"https://example.com/login", "browser", "https://example.com/login"},
        {"example.com", "browser", "http://example.com"},
        {"https://example.com/a b\"c'd", "browser", "https://example.com/a%20b%22c'd"},
        {wxString::FromUTF8(longPath.c_str()), "browser", longPath},
        {wxString::FromUTF8("https://exämple.com/"), "browser", "https://exämple.com/"},
    };
    size_t calls = 0;
    for (const auto& c : cases) {
        RecordingLog log;
        EXPECT_TRUE(Web::LaunchBrowser(c.url)) << c.url.Left(80);
        ASSERT_TRUE(handlers->WaitForCalls(c.program, ++calls)) << c.url.Left(80);
        EXPECT_TRUE(log.messages.empty());
    }
    std::multiset<std::string> received;
    for (const auto& call : handlers->Calls("browser")) {
        EXPECT_EQ(call.size(), 1u);
        if (!call.empty())
            received.insert(call[0]);
    }
    for (const auto& c : cases)
        EXPECT_EQ(received.count(c.received), 1u) << c.received.substr(0, 80);

    EXPECT_TRUE(Web::SendEmail("a@example.com?attach=/etc/passwd"));
    EXPECT_TRUE(Web::SendEmail(""));
    ASSERT_TRUE(handlers->WaitForCalls("mail", 2));
    std::multiset<std::string> mails;
    for (const auto& call : handlers->Calls("mail")) {
        ASSERT_EQ(call.size(), 1u);
        mails.insert(call[0]);
    }
    EXPECT_EQ(mails, (std::multiset<std::string>{"mailto:", "mailto:a@example.com%3Fattach%3D%2Fetc%2Fpasswd"}));
    EXPECT_TRUE(handlers->Calls("xdg-open").empty());
}

TEST_F(Launching, RefusedAddressesReachNoProgramAndShowNothing)
{
    RecordingLog log;
    for (const char* url : {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "-remote", "mailto:a@b.org",
                            "data:text/html,hello", ""})
        EXPECT_FALSE(Web::LaunchBrowser(url)) << url;
    // A last address that goes through: whatever the refused ones had started would have come first.
    EXPECT_TRUE(Web::LaunchBrowser("https://example.com/last"));
    ASSERT_TRUE(handlers->WaitForCalls("browser", 1));
    EXPECT_EQ(handlers->Calls("browser").size(), 1u);
    EXPECT_TRUE(handlers->Calls("mail").empty());
    EXPECT_TRUE(handlers->Calls("xdg-open").empty());
    EXPECT_TRUE(log.messages.empty());
}

TEST(LaunchingWithoutHandlers, TellsWhatIsMissing)
{
    // Default handlers that cannot run, and no xdg-open to fall back on. (The names are registered all
    // the same: an earlier test of this process may have registered them; so they stand for handlers
    // whose programs are not there.)
    DefaultHandlers handlers;
    handlers.Register("browser", {"http", "https"});
    handlers.Register("mail", {"mailto"});
    handlers.PutOnPath(true);
    RecordingLog log;
    RecordingShellServices services;
    EXPECT_FALSE(Web::LaunchBrowser("https://example.com/"));
    EXPECT_FALSE(Web::SendEmail("a@example.com"));
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    const auto told = services.Messages();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].text, "No web browser is set up on this computer.");
    EXPECT_EQ(told[1].text, "No mail program is set up on this computer.");
}

}  // namespace
