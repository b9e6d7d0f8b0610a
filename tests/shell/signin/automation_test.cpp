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

#include <X11/keysym.h>

namespace {

// Joins each step's stroke name with single spaces, so the sequence TAB, Id, TAB, Pwd, ENTER reads
// "TAB Id TAB Pwd ENTER"; an empty list gives an empty string.
std::string Describe(const std::vector<AutomaticSignIn::Step>& steps)
{
    std::string text;
    for (const auto& step : steps) {
        // Indexed by the stroke's enum value, so this order has to match the enum's order or every
        // expected text below is misread.
        static const char* const names[] = {"TAB", "ENTER", "Id", "Pwd"};
        text += (text.empty() ? "" : " ") + std::string(names[static_cast<int>(step.stroke)]);
    }
    return text;
}

TEST(AutomaticSignIn, EachSequenceTypesItsKeys)
{
    // Each stored SignInSequence text with the strokes it must produce; empty, non-numeric and
    // out-of-range texts are expected to fall back to fixed sequences rather than fail.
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
    // Goes through the same parsing the account settings use, so the table covers both the reading
    // of the text and the step list it selects.
    for (const auto& c : cases)
        EXPECT_EQ(Describe(AutomaticSignIn::Steps(AccountSettings::ReadSignInSequence(c.stored))), c.keys) << c.stored;
    // The waits between them: 100 ms after a leading TAB, after the id and after the key that follows it.
    const auto steps = AutomaticSignIn::Steps(3);
    // Sequence 3 is TAB Id TAB Pwd ENTER: index 0 is the leading TAB, 1 the id, 2 the TAB after
    // it, 3 the password, which gets no wait.
    EXPECT_EQ(steps[0].pauseAfter, 100);
    EXPECT_EQ(steps[1].pauseAfter, 100);
    EXPECT_EQ(steps[2].pauseAfter, 100);
    EXPECT_EQ(steps[3].pauseAfter, 0);
}

// Stored delays are in seconds; the table expects values above 60 to be capped at 60, and empty,
// zero, negative or non-numeric text to give 10.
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
    // Multiplied by 1000 so that the expectations read in the milliseconds the sign-in waits.
    for (const auto& c : cases)
        EXPECT_EQ(AccountSettings::ReadBrowserDelay(c.stored) * 1000, c.milliseconds) << c.stored;
}

TEST(FocusRule, KeysGoOnlyToTheBrowsersProcessAndTheSameWindowThroughout)
{
    // The pid the rule is told is this program's own; a window of that process must be refused
    // even though it is a real window.
    const long self = 100;
    // The first member is the window id, as recorded after "@" below, and the second the window's
    // process id.
    const DesktopWindow browser{7, 200};
    const struct {
        const char* label;
        // One inner list per call to Allows; a list with two windows stands for a window under the
        // pointer inside another.
        std::vector<std::vector<DesktopWindow>> checks;  // the windows keys would reach, check by check
        std::vector<bool> allowed;
    } cases[] = {
        {"the browser throughout", {{browser}, {browser}, {browser}}, {true, true, true}},
        {"a window of a process the browser started", {{{7, 201}}}, {true}},
        {"another program's window", {{{7, 300}}}, {false}},
        {"a window whose process the server cannot tell", {{{7, 0}}}, {false}},
        {"no window", {{}}, {false}},
        {"this program's own window", {{{9, self}}}, {false}},
        {"another program's window under the pointer inside the browser's", {{browser, {12, 300}}}, {false}},
        {"the browser's own window under the pointer inside it", {{browser, {12, 200}}}, {true}},
        {"focus moved to another window of the browser", {{browser}, {{8, 200}}, {browser}}, {true, false, true}},
        {"a wrong window first", {{{5, 300}}, {browser}}, {false, true}},
    };
    for (const auto& c : cases) {
        // A fresh rule for each case, because it remembers the window of its first accepted check;
        // 200 and 201 count as browser processes, 300 and 0 do not.
        FocusRule rule([](long pid) { return pid == 200 || pid == 201; }, self);
        // The checks run in order on the same rule, so the third case-entry of the moved-focus
        // case shows the browser's first window being accepted again.
        for (size_t i = 0; i < c.checks.size(); ++i)
            EXPECT_EQ(rule.Allows(c.checks[i]), c.allowed[i]) << c.label << ", check " << i;
    }
}

// Latin-1 characters keep their code point as keysym; others are expected as 0x1000000 plus the
// code point, so the euro sign U+20AC becomes 0x10020ac.
TEST(Automation, TextsBecomeTheirCharactersKeysymsAndControlCharactersNone)
{
    const struct {
        const char* label;
        const char* text;
        std::vector<uint32_t> keysyms;  // empty: refused
    } cases[] = {
        {"ASCII", "a Z~", {'a', ' ', 'Z', '~'}},
        {"Latin-1", "\xC3\xA9\xC3\x9F", {0xe9, 0xdf}},
        {"beyond Latin-1", "\xE2\x82\xAC\xD0\xB6", {0x10020ac, 0x1000436}},
        {"outside the basic plane", "\xF0\x9F\x98\x80", {0x101f600}},
        {"a tab", "a\tb", {}},
        {"a line break", "a\n", {}},
        {"a C1 control character", "\xC2\x85", {}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> keysyms;
        // FromUTF8 decodes the byte strings first, so the C1 case is the single character U+0085,
        // not two bytes.
        const bool typable = Automation::TextKeysyms(wxString::FromUTF8(c.text), keysyms);
        EXPECT_EQ(typable, !c.keysyms.empty()) << c.label;
        EXPECT_EQ(keysyms, c.keysyms) << c.label;
    }
}

// Records what a sign-in does; time is counted, not waited. A stroke's keys are recorded only when the
// focus rule accepts the windows the keys would reach then.
class RecordingDesktop : public SignInDesktop {
public:
    // What LaunchBrowser reports, letting a case choose a missing, failed or started browser.
    BrowserStart launches = BrowserStart::Started;
    // When set, a stroke that the focus rule allowed still reports KeyboardTaken and records
    // nothing.
    bool keyboardTaken = false;
    // The window that has the focus at each stroke (the last one stays).
    std::vector<DesktopWindow> focus{{7, 200}};
    // The sign-in is stopped once this many things were recorded (-1: never).
    int stopAt = -1;
    std::vector<std::string> record;
    // The last timeout passed to WaitForBrowser, in milliseconds.
    int browserWait = 0;
    int launchWait = 0;
    // The sum of all pauses asked for, counted instead of slept.
    int paused = 0;

    // The launch is recorded as the first entry, so it counts towards stopAt.
    BrowserStart LaunchBrowser(const wxString& url, int milliseconds) override
    {
        launchWait = milliseconds;
        Record("launch " + url.ToStdString());
        return launches;
    }
    // Stopping is checked here, so stopAt 1 ends the sign-in right after the launch entry.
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
    // With stopAt 2, for example, the launch and the typed id make two entries and the next check
    // reports stopped.
    bool Stopped() override { return stopAt >= 0 && static_cast<int>(record.size()) >= stopAt; }
    // Only pid 200 is the browser here; window {8, 200} is therefore the browser's process but a
    // different window.
    bool IsBrowser(long pid) override { return pid == 200; }
    StrokeResult SendKeys(const std::vector<uint32_t>& keysyms, const std::vector<uint32_t>& held,
                          const std::function<bool(const std::vector<DesktopWindow>&)>& allows) override
    {
        // The focus list is consumed one entry per stroke, with the last entry kept for all later
        // strokes: focus {browser, {8, 200}} gives the browser for the id and window 8 for
        // everything after.
        const DesktopWindow window = focus.front();
        if (focus.size() > 1)
            focus.erase(focus.begin());
        // The rule is asked before anything is recorded, so a refused stroke leaves no trace but
        // the later "end".
        if (!allows({window}))
            return StrokeResult::WrongWindow;
        // Checked only after the window passed, so a wrong window takes precedence over a taken
        // keyboard.
        if (keyboardTaken)
            return StrokeResult::KeyboardTaken;
        std::string keys;
        // Keys held during the stroke are prefixed as "+keysym " entries.
        for (uint32_t keysym : held)
            keys += "+" + std::to_string(keysym) + " ";
        // A lone Tab or Return is shown by name; any other keysyms are decoded back into the typed
        // text.
        if (keysyms.size() == 1 && keysyms[0] == XK_Tab) {
            keys += "Tab";
        } else if (keysyms.size() == 1 && keysyms[0] == XK_Return) {
            keys += "Enter";
        } else {
            wxString text;
            for (uint32_t keysym : keysyms)
                text += wxUniChar(keysym >= 0x1000000 ? keysym - 0x1000000 : keysym);
            keys += "type '" + text.ToStdString(wxConvUTF8) + "'";
        }
        // The window id after "@" shows which window each stroke reached.
        Record(keys + " @" + std::to_string(window.id));
        return StrokeResult::Sent;
    }
    // Recorded once the typing ends, including after a refused first stroke, which is why failing
    // cases end with "end".
    StrokeResult EndTyping() override
    {
        Record("end");
        return StrokeResult::Sent;
    }

    // The whole record as one space-separated string, the form the expected texts use.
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

// Own pid 100 and browser pid 200 match the focus rule's view; delay "3" means 3 seconds.
SignInRequest Request(const char* sequence)
{
    SignInRequest request;
    request.account.loginUrl = "https://login.example.org/";
    request.account.signInId = "alice";
    request.account.signInSequence = sequence;
    request.account.browserDelay = "3";
    request.password = "s3cret";
    request.ownPid = 100;
    return request;
}

// Expected record entries; "@7" is the window id of the default focus.
const char* const launch = "launch https://login.example.org/";
const char* const typeId = "type 'alice' @7";
const char* const typePassword = "type 's3cret' @7";

TEST(AutomaticSignIn, TypesTheSequenceIntoTheBrowsersWindowOnly)
{
    RecordingDesktop desktop;
    // Sequence 1 is Id TAB Pwd TAB ENTER.
    const SignInRequest request = Request("1");
    EXPECT_EQ(AutomaticSignIn::Run(request, desktop), SignInOutcome::Completed);
    EXPECT_EQ(desktop.Keys(), std::string(launch) + " " + typeId + " Tab @7 " + typePassword + " Tab @7 Enter @7 end");
    EXPECT_EQ(desktop.browserWait, 3000);
    // The browser's start is waited for as long as the delay too.
    EXPECT_EQ(desktop.launchWait, 3000);
    // The waits of the sequence: 20 + 50 ms for each of the five strokes, and 100 ms after the id and
    // after the TAB that follows it.
    EXPECT_EQ(desktop.paused, 5 * 70 + 2 * 100);
}

TEST(AutomaticSignIn, EndsEveryOtherWayWithoutTypingMore)
{
    // Copied into the focus lambdas that need the browser's window as the first focus entry.
    const DesktopWindow browser{7, 200};
    const struct {
        const char* label;
        std::function<void(RecordingDesktop&, SignInRequest&)> setUp;
        SignInOutcome outcome;
        std::string keys;
    } cases[] = {
        {"nothing opens a web page", [](RecordingDesktop& d, SignInRequest&) { d.launches = BrowserStart::NothingSetUp; },
         SignInOutcome::NoBrowser, launch},
        {"the browser did not start", [](RecordingDesktop& d, SignInRequest&) { d.launches = BrowserStart::Failed; },
         SignInOutcome::BrowserNotStarted, launch},
        {"automatic sign-in is off", [](RecordingDesktop&, SignInRequest& r) { r.account.automaticSignIn = "0"; },
         SignInOutcome::NotTyping, launch},
        {"stopped while waiting for the browser", [](RecordingDesktop& d, SignInRequest&) { d.stopAt = 1; },
         SignInOutcome::Stopped, launch},
        {"the security token cannot be made",
         [](RecordingDesktop&, SignInRequest& r) { r.account.securityTokenType = "1"; }, SignInOutcome::TokenError,
         launch},
        {"a line break in the password", [](RecordingDesktop&, SignInRequest& r) { r.password = "s3\ncret"; },
         SignInOutcome::Untypable, launch},
        {"a tab in the id", [](RecordingDesktop&, SignInRequest& r) { r.account.signInId = "al\tice"; },
         SignInOutcome::Untypable, launch},
        {"another program's window has the focus",
         [](RecordingDesktop& d, SignInRequest&) { d.focus = {{9, 300}}; }, SignInOutcome::WrongWindow,
         std::string(launch) + " end"},
        {"this program's own window has the focus",
         [](RecordingDesktop& d, SignInRequest&) { d.focus = {{9, 100}}; }, SignInOutcome::WrongWindow,
         std::string(launch) + " end"},
        {"another program holds the keyboard", [](RecordingDesktop& d, SignInRequest&) { d.keyboardTaken = true; },
         SignInOutcome::KeyboardTaken, std::string(launch) + " end"},
        {"the focus moves after the id",
         [browser](RecordingDesktop& d, SignInRequest&) { d.focus = {browser, {8, 200}}; },
         SignInOutcome::WrongWindow, std::string(launch) + " " + typeId + " end"},
        {"the focus moves before the password",
         [browser](RecordingDesktop& d, SignInRequest&) { d.focus = {browser, browser, {8, 200}}; },
         SignInOutcome::WrongWindow, std::string(launch) + " " + typeId + " Tab @7 end"},
        {"stopped after the id", [](RecordingDesktop& d, SignInRequest&) { d.stopAt = 2; }, SignInOutcome::Stopped,
         std::string(launch) + " " + typeId + " end"},
    };
    // Each case starts from a fresh desktop and a sequence-0 request, so one case's setup never
    // carries into the next.
    for (const auto& c : cases) {
        RecordingDesktop desktop;
        SignInRequest request = Request("0");
        c.setUp(desktop, request);
        const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
        EXPECT_EQ(outcome, c.outcome) << c.label;
        EXPECT_EQ(desktop.Keys(), c.keys) << c.label;
        // Every way that stops typing, or never starts it through no choice of the user's, is told;
        // so is what a completed one typed.
        const bool told = outcome != SignInOutcome::Stopped && outcome != SignInOutcome::NotTyping &&
                          outcome != SignInOutcome::TokenError;
        EXPECT_EQ(!AutomaticSignIn::Explain(outcome).empty(), told) << c.label;
    }
    EXPECT_EQ(AutomaticSignIn::Explain(SignInOutcome::NoBrowser), "No web browser is set up on this computer.");
    // What the program knows of a completed sign-in: what it typed into the browser's window.
    EXPECT_EQ(AutomaticSignIn::Explain(SignInOutcome::Completed),
              "The sign-in id and the password were typed into the browser's window.");
    // With false the explanation leaves out the password, as for sequences that type only the id.
    EXPECT_EQ(AutomaticSignIn::Explain(SignInOutcome::Completed, false),
              "The sign-in id was typed into the browser's window.");
}

TEST(AutomaticSignIn, ASecurityTokenReplacesThePassword)
{
    RecordingDesktop desktop;
    // Sequence 8 is Id TAB Pwd, so the record is launch, id, Tab, token and end: five entries.
    SignInRequest request = Request("8");
    request.account.securityTokenType = "1";
    request.account.certificate = "00112233-44556677-8899aabb-ccddeeff-00112233-44556677-8899aabb-ccddeeff";
    EXPECT_EQ(AutomaticSignIn::Run(request, desktop), SignInOutcome::Completed);
    ASSERT_EQ(desktop.record.size(), 5u);
    // The fourth entry is the stroke typed where the password would go.
    const std::string typed = desktop.record[3];
    ASSERT_EQ(typed.rfind("type '", 0), 0u) << typed;
    // Skips the six characters of "type '" and stops at the closing quote.
    const std::string token = typed.substr(6, typed.find('\'', 6) - 6);
    EXPECT_FALSE(Common::IsSecurityTokenError(token));
    EXPECT_EQ(token.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << token;
    EXPECT_GE(token.size(), 64u);
}

// What the accounts page shows of an account's stored BrowserDelay and SignInSequence is what the
// sign-in does with them: for every stored text, a sign-in with the stored texts waits and types
// exactly as one with the numbers the page shows.
TEST(AutomaticSignIn, DoesWhatTheAccountsPageShowsForEveryStoredText)
{
    // The comma operator runs the fonts-and-colours setup and keeps only the image loading's
    // result; static, so this happens once per process.
    static const bool prepared = (Global::CreateFontsAndColours(), Global::LoadBuiltInImages());
    ASSERT_TRUE(prepared);
    // Stored texts that are empty, signed, padded, partly numeric, out of range or huge, each used
    // as both the delay and the sequence.
    const char* const stored[] = {"",   "0",  "5",  "x",  "3rd", " 7", "+2",  "\t4",          "11",
                                  "12", "-1", "61", "-", "-0",  "12abc", "1 2", "99999999999999"};
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder.
    char pattern[] = "/tmp/brimlock-signin-settings-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/settings.edb";
    {
        std::unique_ptr<Database> created = CreatePageDatabase(path);
        ASSERT_NE(nullptr, created);
        // Titles site00.example, site01.example and so on let the loop below find each account's
        // row.
        for (size_t i = 0; i < WXSIZEOF(stored); ++i) {
            Account account;
            account.provider = wxString::Format(wxT("site%02d.example"), static_cast<int>(i));
            account.signInId = wxT("alice");
            account.password = wxT("s3cret");
            account.loginUrl = wxT("https://login.example.org/");
            account.browserDelay = account.signInSequence = wxString::FromUTF8(stored[i]);
            ASSERT_GE(created->AddAccount(&account), 0);
        }
        // Saved before the page opens the file, so the page reads only what is on disk.
        ASSERT_TRUE(created->Save(true, true));
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("accounts"), wxPoint(0, 0), wxSize(1120, 705));
    // The global takes ownership of the opened database; it is deleted and reset at the end.
    Global::DatabaseInstance = OpenPageDatabase(path).release();
    ASSERT_NE(nullptr, Global::DatabaseInstance);
    auto* page = new PanelAccounts(frame, 10101, wxPoint(0, 0), wxSize(1000, 640), 0, wxT("PageAccounts"));
    ASSERT_TRUE(page->Init());
    // LoadData runs under the global lock.
    Global::SynchronizationLock->Lock();
    page->LoadData();
    Global::SynchronizationLock->Unlock();
    // The controls are found by window name; if either is missing the test stops instead of
    // dereferencing null.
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
        // A match must be past the first row.
        ASSERT_GE(row, 1);
        // Selecting the row fills the page's controls with that account's values.
        ClickRow(page, row);
        // One combo entry per sequence, so the selection index can be used as the sequence number.
        ASSERT_EQ(sequence->GetCount(), static_cast<unsigned>(AccountSettings::SignInSequenceCount));
        ASSERT_NE(wxNOT_FOUND, sequence->GetSelection());

        RecordingDesktop asStored, asShown;
        // The stored text goes into both the sequence and the delay, exactly as written to the
        // database.
        SignInRequest storedRequest = Request(stored[i]);
        storedRequest.account.browserDelay = wxString::FromUTF8(stored[i]);
        SignInRequest shownRequest = Request("");
        // The shown request uses the page's numbers instead: the combo index and the spin value.
        shownRequest.account.signInSequence = wxString::Format(wxT("%d"), sequence->GetSelection());
        shownRequest.account.browserDelay = wxString::Format(wxT("%d"), delay->GetValue());
        EXPECT_EQ(AutomaticSignIn::Run(storedRequest, asStored), SignInOutcome::Completed);
        EXPECT_EQ(AutomaticSignIn::Run(shownRequest, asShown), SignInOutcome::Completed);
        // The stored text's wait must equal what the spin control shows, in milliseconds.
        EXPECT_EQ(asStored.browserWait, delay->GetValue() * 1000);
        EXPECT_EQ(asStored.browserWait, asShown.browserWait);
        EXPECT_EQ(asStored.Keys(), asShown.Keys());
    }

    // The frame is destroyed and idle processing runs before the database is deleted, so the page
    // is gone before its data.
    frame->Destroy();
    wxTheApp->ProcessIdle();
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    std::filesystem::remove_all(folder);
}

}  // namespace
