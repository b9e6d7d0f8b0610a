// The sign-in's rules without a desktop: the key sequences, the numbers it reads, where keys may go,
// and what it does to a recording desktop (launch, keys, clipboard) on every way it ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>

#include "core/passwords/common.h"
#include "core/app/global.h"
#include "pages/panelaccounts.h"
#include "shell/signin/automation.h"
#include "tests/support/page_database.h"
#include "core/records/accountsettings.h"

namespace {

std::string Describe(const std::vector<AutomaticSignIn::Step>& steps)
{
    std::string text;
    for (const auto& step : steps) {
        static const char* const names[] = {"TAB", "ENTER", "Id", "Pwd"};
        text += (text.empty() ? "" : " ") + std::string(names[static_cast<int>(step.stroke)]);
    }
    return text;
}

TEST(AutomaticSignIn, EachSequenceTypesItsKeys)
{
    const struct {
        const char* stored;
        const char* keys;
    } cases[] = {
        {"0", "Id TAB Pwd ENTER"},
        {"1", "Id TAB Pwd TAB ENTER"},
        {"2", "Id ENTER Pwd ENTER"},
        {"3", "TAB Id TAB Pwd ENTER"},
        {"4", "TAB Id TAB Pwd TAB ENTER"},
        {"5", "Id TAB"},
        {"6", "Id ENTER"},
        {"7", "Id ENTER Pwd"},
        {"8", "Id TAB Pwd"},
        {"9", "Id TAB Pwd TAB"},
        {"10", "TAB Id TAB Pwd"},
        {"11", "TAB Id TAB Pwd TAB"},
        {"", "Id TAB Pwd ENTER"},
        {"x", "Id TAB Pwd ENTER"},
        {" 3rd", "TAB Id TAB Pwd ENTER"},
        {"12", "Id TAB Pwd"},
        {"-1", "Id TAB Pwd"},
        {"99999999999999", "Id TAB Pwd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(AutomaticSignIn::Steps(AccountSettings::ReadSignInSequence(c.stored))), c.keys) << c.stored;
    // The waits between them: 100 ms after a leading TAB, after the id and after the key that follows it.
    const auto steps = AutomaticSignIn::Steps(3);
    EXPECT_EQ(steps[0].pauseAfter, 100);
    EXPECT_EQ(steps[1].pauseAfter, 100);
    EXPECT_EQ(steps[2].pauseAfter, 100);
    EXPECT_EQ(steps[3].pauseAfter, 0);
}

TEST(AutomaticSignIn, BrowserDelayIsAtMostAMinute)
{
    const struct {
        const char* stored;
        int milliseconds;
    } cases[] = {
        {"5", 5000},       {" +7 seconds", 7000}, {"60", 60000},     {"61", 60000},
        {"86400", 60000},  {"99999999999999", 60000}, {"", 10000}, {"0", 10000},
        {"-3", 10000},     {"soon", 10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountSettings::ReadBrowserDelay(c.stored) * 1000, c.milliseconds) << c.stored;
}

TEST(FocusRule, KeysGoOnlyToTheBrowsersWindowOfAnotherProgramThroughout)
{
    const long self = 100;
    const DesktopWindow browser{7, "firefox-esr", "Firefox-esr", 200};
    const struct {
        const char* label;
        const char* browserClass;
        std::vector<DesktopWindow> windows;  // checked in turn
        std::vector<bool> allowed;
    } cases[] = {
        {"the browser throughout", "firefox-esr", {browser, browser, browser}, {true, true, true}},
        {"class in any case", "FIREFOX-ESR", {browser}, {true}},
        {"the instance name", "firefox-esr", {{7, "firefox-esr", "Navigator", 200}}, {true}},
        {"a window saying no process", "firefox-esr", {{7, "x", "Firefox-esr", 0}}, {true}},
        {"another class", "firefox-esr", {{7, "xev", "Xev", 300}}, {false}},
        {"no window", "firefox-esr", {{}}, {false}},
        {"unknown browser", "", {browser}, {false}},
        {"this program's own window", "brimlock", {{9, "brimlock", "Brimlock", self}}, {false}},
        {"focus moved to another window of the browser", "firefox-esr",
         {browser, {8, "firefox-esr", "Firefox-esr", 200}, browser},
         {true, false, true}},
        {"a wrong window first", "firefox-esr", {{5, "xev", "Xev", 300}, browser}, {false, true}},
    };
    for (const auto& c : cases) {
        FocusRule rule(c.browserClass, self);
        for (size_t i = 0; i < c.windows.size(); ++i)
            EXPECT_EQ(rule.Allows(c.windows[i]), c.allowed[i]) << c.label << ", check " << i;
    }
}

// Records what a sign-in does; time is counted, not waited. A stroke's keys are recorded only when the
// focus rule accepts the window that has the focus then.
class RecordingDesktop : public SignInDesktop {
public:
    bool launches = true;
    bool serves = true;
    bool keyboardTaken = false;
    // The window that has the focus at each stroke (the last one stays).
    std::vector<DesktopWindow> focus{{7, "browser", "Browser", 200}};
    // The sign-in is stopped once this many things were recorded (-1: never).
    int stopAt = -1;
    std::vector<std::string> record;
    int browserWait = 0;
    int paused = 0;

    bool LaunchBrowser(const wxString& url) override
    {
        Record("launch " + url.ToStdString());
        return launches;
    }
    bool WaitForBrowser(int milliseconds) override
    {
        browserWait = milliseconds;
        return !Stopped();
    }
    bool Pause(int milliseconds) override
    {
        paused += milliseconds;
        return !Stopped();
    }
    bool Stopped() override { return stopAt >= 0 && static_cast<int>(record.size()) >= stopAt; }
    StrokeResult SendStroke(const std::vector<std::pair<int, bool>>& events,
                            const std::function<bool(const DesktopWindow&)>& allows) override
    {
        const DesktopWindow window = focus.front();
        if (focus.size() > 1)
            focus.erase(focus.begin());
        if (!allows(window))
            return StrokeResult::WrongWindow;
        if (keyboardTaken)
            return StrokeResult::KeyboardTaken;
        std::string keys;
        for (const auto& event : events) {
            const int code = event.first;
            const std::string name = code == KEYBOARD_CONTROL ? "Ctrl"
                                     : code == KEYBOARD_TAB   ? "Tab"
                                     : code == KEYBOARD_ENTER ? "Enter"
                                                              : std::string(1, static_cast<char>(code));
            keys += (keys.empty() ? "" : " ") + std::string(event.second ? "+" : "-") + name;
        }
        Record(keys + " @" + std::to_string(window.id));
        return StrokeResult::Sent;
    }
    bool OfferPaste(const wxString& text) override
    {
        Record("offer '" + text.ToStdString(wxConvUTF8) + "'");
        return true;
    }
    bool ServePaste(unsigned long window, int milliseconds) override
    {
        Record("serve @" + std::to_string(window) + " " + std::to_string(milliseconds));
        return serves && !Stopped();
    }
    void WithdrawPaste() override { Record("withdraw"); }

    std::string Keys() const
    {
        std::string text;
        for (const auto& entry : record)
            text += (text.empty() ? "" : " ") + entry;
        return text;
    }

private:
    void Record(const std::string& entry) { record.push_back(entry); }
};

SignInRequest Request(const char* sequence)
{
    SignInRequest request;
    request.account.loginUrl = "https://login.example.org/";
    request.account.signInId = "alice";
    request.account.signInSequence = sequence;
    request.account.browserDelay = "3";
    request.password = "s3cret";
    request.browserClass = "browser";
    request.ownPid = 100;
    return request;
}

const char* const launch = "launch https://login.example.org/";
const char* const pasteId = "offer 'alice' +Ctrl +V -V -Ctrl @7 serve @7 5000";
const char* const pastePassword = "offer 's3cret' +Ctrl +V -V -Ctrl @7 serve @7 5000";

TEST(AutomaticSignIn, TypesTheSequenceIntoTheBrowsersWindowOnly)
{
    RecordingDesktop desktop;
    const SignInRequest request = Request("1");
    EXPECT_EQ(AutomaticSignIn::Run(request, desktop), SignInOutcome::Completed);
    EXPECT_EQ(desktop.Keys(), std::string(launch) + " " + pasteId + " +Tab -Tab @7 " + pastePassword +
                                  " +Tab -Tab @7 +Enter -Enter @7");
    EXPECT_EQ(desktop.browserWait, 3000);
    // The waits of the sequence: 20 + 50 ms for each of the five strokes, and 100 ms after the id and
    // after the TAB that follows it.
    EXPECT_EQ(desktop.paused, 5 * 70 + 2 * 100);
}

TEST(AutomaticSignIn, EndsEveryOtherWayWithoutTypingMore)
{
    const DesktopWindow browser{7, "browser", "Browser", 200};
    const struct {
        const char* label;
        std::function<void(RecordingDesktop&, SignInRequest&)> setUp;
        SignInOutcome outcome;
        std::string keys;
    } cases[] = {
        {"the browser did not start", [](RecordingDesktop& d, SignInRequest&) { d.launches = false; },
         SignInOutcome::BrowserNotStarted, launch},
        {"automatic sign-in is off", [](RecordingDesktop&, SignInRequest& r) { r.account.automaticSignIn = "0"; },
         SignInOutcome::NotTyping, launch},
        {"the browser's window class is unknown", [](RecordingDesktop&, SignInRequest& r) { r.browserClass = ""; },
         SignInOutcome::BrowserUnknown, launch},
        {"stopped while waiting for the browser", [](RecordingDesktop& d, SignInRequest&) { d.stopAt = 1; },
         SignInOutcome::Stopped, launch},
        {"the security token cannot be made",
         [](RecordingDesktop&, SignInRequest& r) { r.account.securityTokenType = "1"; }, SignInOutcome::TokenError,
         launch},
        {"another program's window has the focus",
         [](RecordingDesktop& d, SignInRequest&) { d.focus = {{9, "xev", "Xev", 300}}; },
         SignInOutcome::WrongWindow, std::string(launch) + " offer 'alice' withdraw"},
        {"this program's own window has the focus",
         [](RecordingDesktop& d, SignInRequest&) { d.focus = {{9, "browser", "Browser", 100}}; },
         SignInOutcome::WrongWindow, std::string(launch) + " offer 'alice' withdraw"},
        {"another program holds the keyboard", [](RecordingDesktop& d, SignInRequest&) { d.keyboardTaken = true; },
         SignInOutcome::KeyboardTaken, std::string(launch) + " offer 'alice' withdraw"},
        {"the focus moves after the id",
         [browser](RecordingDesktop& d, SignInRequest&) { d.focus = {browser, {8, "browser", "Browser", 200}}; },
         SignInOutcome::WrongWindow, std::string(launch) + " " + pasteId},
        {"the focus moves before the password",
         [browser](RecordingDesktop& d, SignInRequest&) {
             d.focus = {browser, browser, {8, "browser", "Browser", 200}};
         },
         SignInOutcome::WrongWindow, std::string(launch) + " " + pasteId + " +Tab -Tab @7 offer 's3cret' withdraw"},
        {"the id is never asked for", [](RecordingDesktop& d, SignInRequest&) { d.serves = false; },
         SignInOutcome::PasteNotServed, std::string(launch) + " " + pasteId},
        {"stopped after the id", [](RecordingDesktop& d, SignInRequest&) { d.stopAt = 4; }, SignInOutcome::Stopped,
         std::string(launch) + " " + pasteId},
    };
    for (const auto& c : cases) {
        RecordingDesktop desktop;
        SignInRequest request = Request("0");
        c.setUp(desktop, request);
        const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
        EXPECT_EQ(outcome, c.outcome) << c.label;
        EXPECT_EQ(desktop.Keys(), c.keys) << c.label;
        // Every way that stops typing is told to the user.
        const bool told = outcome != SignInOutcome::Completed && outcome != SignInOutcome::Stopped &&
                          outcome != SignInOutcome::NotTyping && outcome != SignInOutcome::BrowserNotStarted &&
                          outcome != SignInOutcome::TokenError;
        EXPECT_EQ(!AutomaticSignIn::Explain(outcome).empty(), told) << c.label;
    }
    EXPECT_EQ(AutomaticSignIn::Explain(SignInOutcome::BrowserUnknown),
              "The default browser could not be identified; nothing was typed.");
}

TEST(AutomaticSignIn, ASecurityTokenReplacesThePassword)
{
    RecordingDesktop desktop;
    SignInRequest request = Request("8");
    request.account.securityTokenType = "1";
    request.account.certificate = "00112233-44556677-8899aabb-ccddeeff-00112233-44556677-8899aabb-ccddeeff";
    EXPECT_EQ(AutomaticSignIn::Run(request, desktop), SignInOutcome::Completed);
    ASSERT_EQ(desktop.record.size(), 8u);
    const std::string offer = desktop.record[5];
    ASSERT_EQ(offer.rfind("offer '", 0), 0u) << offer;
    const std::string token = offer.substr(7, offer.find('\'', 7) - 7);
    EXPECT_FALSE(Common::IsSecurityTokenError(token));
    EXPECT_EQ(token.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << token;
    EXPECT_GE(token.size(), 64u);
}

// What the accounts page shows of an account's stored BrowserDelay and SignInSequence is what the
// sign-in does with them: for every stored text, a sign-in with the stored texts waits and types
// exactly as one with the numbers the page shows.
TEST(AutomaticSignIn, DoesWhatTheAccountsPageShowsForEveryStoredText)
{
    static const bool prepared = (Global::CreateFontsAndColours(), Global::LoadBuiltInImages());
    ASSERT_TRUE(prepared);
    const char* const stored[] = {"",   "0",  "5",  "x",  "3rd", " 7", "+2",  "\t4",          "11",
                                  "12", "-1", "61", "-", "-0",  "12abc", "1 2", "99999999999999"};
    char pattern[] = "/tmp/brimlock-signin-settings-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/settings.edb";
    {
        std::unique_ptr<Database> created = CreatePageDatabase(path);
        ASSERT_NE(nullptr, created);
        for (size_t i = 0; i < WXSIZEOF(stored); ++i) {
            Account account;
            account.provider = wxString::Format(wxT("site%02d.example"), static_cast<int>(i));
            account.signInId = wxT("alice");
            account.password = wxT("s3cret");
            account.loginUrl = wxT("https://login.example.org/");
            account.browserDelay = account.signInSequence = wxString::FromUTF8(stored[i]);
            ASSERT_GE(created->AddAccount(&account), 0);
        }
        ASSERT_TRUE(created->Save(true, true));
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("accounts"), wxPoint(0, 0), wxSize(1120, 705));
    Global::DatabaseInstance = OpenPageDatabase(path).release();
    ASSERT_NE(nullptr, Global::DatabaseInstance);
    auto* page = new PanelAccounts(frame, 10101, wxPoint(0, 0), wxSize(1000, 640), 0, wxT("PageAccounts"));
    ASSERT_TRUE(page->Init());
    Global::SynchronizationLock->Lock();
    page->LoadData();
    Global::SynchronizationLock->Unlock();
    auto* delay = dynamic_cast<wxSpinCtrl*>(page->FindWindow(wxT("BrowserDelay")));
    auto* sequence = dynamic_cast<wxComboBox*>(page->FindWindow(wxT("SignInSequence")));
    ASSERT_TRUE(delay != nullptr && sequence != nullptr);

    for (size_t i = 0; i < WXSIZEOF(stored); ++i) {
        SCOPED_TRACE(std::string("\"") + stored[i] + "\"");
        const wxString title = wxString::Format(wxT("site%02d.example"), static_cast<int>(i));
        ItemDescriptorList* rows = page->GetRecords();
        int row = -1;
        for (size_t r = 0; r < rows->GetCount(); ++r)
            if (rows->Item(r)->title == title)
                row = static_cast<int>(r);
        ASSERT_GE(row, 1);
        ClickRow(page, row);
        ASSERT_EQ(sequence->GetCount(), static_cast<unsigned>(AccountSettings::SignInSequenceCount));
        ASSERT_NE(wxNOT_FOUND, sequence->GetSelection());

        RecordingDesktop asStored, asShown;
        SignInRequest storedRequest = Request(stored[i]);
        storedRequest.account.browserDelay = wxString::FromUTF8(stored[i]);
        SignInRequest shownRequest = Request("");
        shownRequest.account.signInSequence = wxString::Format(wxT("%d"), sequence->GetSelection());
        shownRequest.account.browserDelay = wxString::Format(wxT("%d"), delay->GetValue());
        EXPECT_EQ(AutomaticSignIn::Run(storedRequest, asStored), SignInOutcome::Completed);
        EXPECT_EQ(AutomaticSignIn::Run(shownRequest, asShown), SignInOutcome::Completed);
        EXPECT_EQ(asStored.browserWait, delay->GetValue() * 1000);
        EXPECT_EQ(asStored.browserWait, asShown.browserWait);
        EXPECT_EQ(asStored.Keys(), asShown.Keys());
    }

    frame->Destroy();
    wxTheApp->ProcessIdle();
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    std::filesystem::remove_all(folder);
}

}  // namespace
