// Automatic web sign-in end to end: the scripted program signs into accounts whose sign-in page the
// default browser opens, and a browser stub of the tests' own shows a small sign-in window
// (tests/shell/signin/loginwindow.cpp) that logs what reaches its fields.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/bytearray.h"
#include "core/passwords/common.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "tests/shell/browserstub.h"
#include "tests/shell/programrun.h"
#include "tests/support/command_output.h"
#include "tests/support/default_handlers.h"
#include "tests/support/icon_site.h"
#include "tests/support/notification_area.h"
#include "tests/support/ping_answers.h"
#include "tests/support/window_manager.h"

namespace {

// One account to sign into and what its sign-in window must end up with.
struct SignInCase {
    const char* label;
    const char* sequence;   // SignInSequence
    const char* behaviour;  // more of the page address's query: how the window and the stub behave
    const char* id;
    const char* password;   // stored; "" for the generated one
    const char* tokenType;
    const char* autoSignIn;
    // Expected in the window: the id field, the password field ("{generated}", "{token}") and whether
    // the form was sent.
    const char* typedId;
    const char* typedPassword;
    bool submitted;
};

const SignInCase cases[] = {
    {"sequence 1", "0", "", "user0", "pw-0", "", "", "user0", "pw-0", true},
    {"sequence 2", "1", "", "user1", "pw-1", "", "", "user1", "pw-1", true},
    {"sequence 3", "2", "", "user2", "pw-2", "", "", "user2", "pw-2", true},
    {"sequence 4", "3", "first=search", "user3", "pw-3", "", "", "user3", "pw-3", true},
    {"sequence 5", "4", "first=search", "user4", "pw-4", "", "", "user4", "pw-4", true},
    {"sequence 6", "5", "", "user5", "pw-5", "", "", "user5", "", false},
    {"sequence 7", "6", "", "user6", "pw-6", "", "", "user6", "", false},
    {"sequence 8", "7", "", "user7", "pw-7", "", "", "user7", "pw-7", false},
    {"sequence 9", "8", "", "user8", "pw-8", "", "", "user8", "pw-8", false},
    {"sequence 10", "9", "", "user9", "pw-9", "", "", "user9", "pw-9", false},
    {"sequence 11", "10", "first=search", "user10", "pw-10", "", "", "user10", "pw-10", false},
    {"sequence 12", "11", "first=search", "user11", "pw-11", "", "", "user11", "pw-11", false},
    {"generated password", "0", "", "gen", "", "", "1", "gen", "{generated}", true},
    {"security token", "0", "", "tok", "pw-t", "1", "", "tok", "{token}", true},
    {"security token error", "0", "", "bad", "pw-b", "2", "", "", "", false},
    {"automatic sign-in off", "0", "", "off", "pw-o", "", "0", "", "", false},
    {"outside the basic plane", "0", "", "u\xF0\x9F\x98\x80", "p\xF0\x90\x8D\x88w", "", "",
     "u\xF0\x9F\x98\x80", "p\xF0\x90\x8D\x88w", true},
    {"spaces at both ends", "0", "", " lead", "trail ", "", "", " lead", "trail ", true},
    {"the window of a process its opener left", "0", "detach=1", "left", "pw-l", "", "", "left", "pw-l", true},
    {"another window focused in the delay", "0", "steal=xev", "xev", "pw-x", "", "", "", "", false},
    {"focus moved between id and password", "0", "move=second", "moved", "pw-m", "", "", "moved", "", false},
    {"the program's own window focused", "0", "steal=self", "self", "pw-f", "", "", "", "", false},
};

const char* const certificate = "00112233-44556677-8899aabb-ccddeeff-00112233-44556677-8899aabb-ccddeeff";


// A database with one account per case, case i + 1 at row position i + 1 (the rows are sorted by
// provider, "Case 01" first); generated receives each case's derived password by its case tag.
void WriteDatabase(const std::string& path, const SignInCase* signInCases, size_t count,
                   std::map<std::string, std::string>& generated)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), "alice", "right"));
    ASSERT_NE(database, nullptr);
    for (size_t i = 0; i < count; ++i) {
        const SignInCase& c = signInCases[i];
        const std::string tag = std::to_string(i + 1);
        Account account;
        account.provider = wxString::Format("Case %02d", static_cast<int>(i + 1));
        account.signInId = wxString::FromUTF8(c.id);
        account.loginUrl = "https://login.test/?case=" + tag + (*c.behaviour ? "&" : "") + c.behaviour;
        account.password = wxString::FromUTF8(c.password);
        account.punctuation = "1";
        account.passwordLength = "16";
        account.automaticSignIn = c.autoSignIn;
        account.browserDelay = "60";
        account.signInSequence = c.sequence;
        account.securityTokenType = c.tokenType;
        if (std::string(c.tokenType) == "1")
            account.certificate = certificate;
        ASSERT_GE(database->AddAccount(&account), 0);
        Global::DatabaseInstance = database.get();
        generated[tag] = Common::AccountPassword(account).ToStdString(wxConvUTF8);
        Global::DatabaseInstance = nullptr;
    }
    ASSERT_TRUE(database->Save(true, true));
}

const char* const signInSteps = "wait SignIn\nset UserId=alice\nset Password=right\nclick 5100\nwait frame\n";

TEST(AutomaticWebSignIn, TypesEachSequenceOnlyIntoTheBrowsersWindow)
{
    TemporaryFolder folder;
    DefaultHandlers handlers;
    const std::string log = folder.path + "/login.log";
    const std::string ready = folder.path + "/ready";
    AddBrowserStub(handlers, log, ready);
    const KeyLogger xev(folder.path + "/xev.log");
    // The user's own clipboard, which no sign-in touches.
    CommandOutput("printf 'the user copied this' | xclip -selection clipboard -i -loops 0 >/dev/null 2>&1 &");

    std::map<std::string, std::string> generated;
    const size_t count = sizeof cases / sizeof cases[0];
    WriteDatabase(folder.path + "/brimlock.edb", cases, count, generated);

    std::string script = signInSteps;
    for (size_t i = 0; i < count; ++i) {
        const std::string position = std::to_string(i + 1);
        script += "signin " + position + "\nwaitfile " + ready + "\n";
        // A second command while the first sign-in waits for the browser does nothing.
        if (i == 0)
            script += "signin 2\nidle\n";
        if (std::string(cases[i].autoSignIn) != "0")
            script += "release\n";
        // A window that takes the focus stops the sign-in, and the reason is longer than the status line:
        // it is told in a message.
        const std::string behaviour = cases[i].behaviour;
        if (behaviour.rfind("steal=", 0) == 0 || behaviour.rfind("move=", 0) == 0)
            script += "answer 5100\n";
        // What the sign-in told the user, for a case that fails.
        script += "waitsignin\nreport\n";
    }
    // The clipboard is read from outside at the "sleep 1" checkpoint, while the program waits.
    const std::string read = folder.path + "/read";
    script += "sleep 1\nwaitfile " + read + "\nclose\n";

    std::string clipboard;
    // Each step the script waits for has a bound of its own (the driver's); the whole run's bound is
    // one that only a hang reaches: 22 sign-ins on a machine whose every core is busy outlasted 300 s.
    const ProgramResult run = ProgramRun(folder.path).Run(script, 900000, [&](const std::string& line) {
        if (line == "DONE sleep 1") {
            clipboard = CommandOutput("xclip -o -selection clipboard 2>/dev/null");
            std::ofstream(read).put('\n');
        }
    });
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(clipboard, "the user copied this");

    // No key reached another window: not the program's own, not another program's, not a second
    // window of the browser.
    EXPECT_TRUE(run.Matching("KEY ").empty()) << run.Matching("KEY ").front();
    const std::string xevEvents = xev.Events();
    EXPECT_EQ(xevEvents.find("KeyPress"), std::string::npos) << xevEvents;
    EXPECT_FALSE(xevEvents.empty()) << "xev did not run";

    EXPECT_EQ(run.Matching("MODAL message|Brim Lock|The sign-in stopped: the keys would have gone to a window that "
                           "is not the browser's").size(),
              3u)
        << run.Transcript();

    // One browser start per account: the second command was ignored.
    EXPECT_EQ(handlers.Calls("browser").size(), count);
    std::map<std::string, WindowLog> windows = ReadLog(log);
    const std::vector<std::string> told = run.Matching("STATE ");
    EXPECT_EQ(told.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const SignInCase& c = cases[i];
        const std::string tag = std::to_string(i + 1);
        const WindowLog& window = windows[tag];
        SCOPED_TRACE(std::string(c.label) + " (" + (i < told.size() ? told[i] : std::string("no report")) + ")");
        EXPECT_EQ(window.shown, 1);
        EXPECT_EQ(window.search, "");
        EXPECT_EQ(window.id, c.typedId);
        const std::string expected = c.typedPassword;
        if (expected == "{generated}") {
            EXPECT_EQ(window.password, generated[tag]);
            EXPECT_EQ(window.password.size(), 16u);
        } else if (expected == "{token}") {
            EXPECT_GE(window.password.size(), 64u);
            EXPECT_EQ(window.password.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
        } else {
            EXPECT_EQ(window.password, expected);
        }
        EXPECT_EQ(window.submitted, c.submitted);
        EXPECT_TRUE(window.strayKeys.empty()) << window.strayKeys.front();
        // Nothing was pasted: every text came as key strokes.
        EXPECT_TRUE(window.pastes.empty()) << window.pastes.front();
    }
}

// What happens while a sign-in waits for the browser, with the shell's code under the address and
// undefined-behaviour sanitizers: the sign-in works on what it was given at its start, and a sign-out
// or the exit stops it without waiting for the browser's delay.
TEST(AutomaticWebSignIn, WhileWaitingForTheBrowser)
{
    const SignInCase account[] = {{"generated", "0", "", "gen", "", "", "", "", "", false}};
    const struct {
        const char* label;
        const char* duringTheDelay;
        const char* typedId;
        bool typedPassword;
        bool signedIn;
    } delays[] = {
        {"the database is saved and swapped", "save\nrelease\n", "gen", true, true},
        {"the user signs out", "menu 10002\nsettle\nrelease\n", "", false, false},
        {"the program is closed", "close\n", "", false, false},
    };
    for (const auto& d : delays) {
        SCOPED_TRACE(d.label);
        TemporaryFolder folder;
        DefaultHandlers handlers;
        const std::string log = folder.path + "/login.log";
        const std::string ready = folder.path + "/ready";
        AddBrowserStub(handlers, log, ready);
        std::map<std::string, std::string> generated;
        WriteDatabase(folder.path + "/brimlock.edb", account, 1, generated);
        SanitizerReportFiles reports(folder.path);

        const std::string script = std::string(signInSteps) + "signin 1\nwaitfile " + ready + "\n" +
                                   d.duringTheDelay + "waitsignin\nsettle\nreport\nclose\n";
        const ProgramResult run =
            ProgramRun(folder.path, "brimlock", ProgramRun::SanitizedBuildPath()).Run(script, 60000);
        const std::string sanitizer = reports.Reports();
        EXPECT_TRUE(sanitizer.empty()) << sanitizer;
        ASSERT_FALSE(run.timedOut) << run.Transcript();
        EXPECT_EQ(run.exitCode, 0);
        const WindowLog window = ReadLog(log)["1"];
        EXPECT_EQ(window.id, d.typedId);
        EXPECT_EQ(window.password, d.typedPassword ? generated["1"] : "");
        EXPECT_EQ(window.submitted, d.typedPassword);
        const auto states = run.Matching("STATE ");
        if (std::string(d.duringTheDelay).find("close") == std::string::npos) {
            ASSERT_EQ(states.size(), 1u);
            EXPECT_NE(states[0].find(d.signedIn ? "signedin=1" : "signedin=0"), std::string::npos) << states[0];
        } else {
            EXPECT_TRUE(states.empty());
        }
    }
}

// The keyboard map as another program reads it (xkbcomp): whether a key gives the symbol (by its name
// there: a character's Unicode keysym is "U" and its code point).
bool KeyboardMapHas(const std::string& symbol)
{
    return CommandOutput("xkbcomp -xkb \"$DISPLAY\" - 2>/dev/null | grep -c '\\b" + symbol + "\\b'") != "0\n";
}

// The program is killed (SIGKILL) during a sign-in whose browser is busy, while a key code is lent to a
// character the keyboard lacks (Ж): the character stays in the display's keyboard map, where every
// program can read it. The next start of the program gives the code back.
TEST(AutomaticWebSignIn, AKeyCodeLentWhenTheProgramWasKilledIsGivenBackAtItsNextStart)
{
    CommandOutput("setxkbmap -option '' -layout us");
    ASSERT_FALSE(KeyboardMapHas("U0416"));
    TemporaryFolder folder;
    DefaultHandlers handlers;
    const std::string log = folder.File("login.log");
    const std::string ready = folder.File("ready");
    AddBrowserStub(handlers, log, ready);
    const SignInCase account[] = {
        {"killed", "0", "stall=5000", "killed-\xD0\x96", "pw-k", "", "", "", "", false}};
    std::map<std::string, std::string> generated;
    WriteDatabase(folder.File("brimlock.edb"), account, 1, generated);

    ProgramRun first(folder.path);
    first.Start(std::string(signInSteps) + "signin 1\nwaitfile " + ready + "\nrelease\nwaitsignin\nclose\n");
    bool lent = false;
    const ProgramResult killed = first.Wait(60000, [&](const std::string& line) {
        if (line.rfind("RELEASED ", 0) != 0)
            return;
        // The id's keys are typed; the sign-in waits for the busy browser to read them.
        for (int waited = 0; !(lent = KeyboardMapHas("U0416")) && waited < 60000; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(first.Pid(), SIGKILL);
    });
    ASSERT_TRUE(lent) << killed.Transcript();
    EXPECT_EQ(killed.Ending(), "signal 9 (Killed)") << killed.Transcript();
    EXPECT_TRUE(KeyboardMapHas("U0416"));

    const ProgramResult next = ProgramRun(folder.path).Run(std::string(signInSteps) + "close\n");
    EXPECT_EQ(next.Ending(), "exit 0") << next.Transcript();
    EXPECT_FALSE(KeyboardMapHas("U0416"));
}

// A sign-in that stopped says why, whole: its reason is longer than the status line, so it says so in a
// message (the line once showed it cut off with "..."); a later one that worked says what it typed in
// the status line: that it typed into the browser's window, not that the site signed the user in.
TEST(AutomaticWebSignIn, ALaterSuccessClearsAnEarlierFailuresMessage)
{
    TemporaryFolder folder;
    DefaultHandlers handlers;
    const std::string log = folder.path + "/login.log";
    const std::string ready = folder.path + "/ready";
    AddBrowserStub(handlers, log, ready);
    const KeyLogger xev(folder.path + "/xev.log");
    const SignInCase accounts[] = {
        {"focus taken", "0", "steal=xev", "taken", "pw-t", "", "", "", "", false},
        {"focus kept", "0", "", "kept", "pw-k", "", "", "kept", "pw-k", true},
    };
    std::map<std::string, std::string> generated;
    WriteDatabase(folder.path + "/brimlock.edb", accounts, 2, generated);
    std::string script = signInSteps;
    for (const char* position : {"1", "2"})
        script += std::string("signin ") + position + "\nwaitfile " + ready + "\nrelease\n" +
                  (position[0] == '1' ? "answer 5100\n" : "") + "waitsignin\nsettle\nreport\n";
    script += "close\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script, 60000);
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
    const auto states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock|The sign-in stopped: the keys would have gone to a window that is "
                        "not the browser's"))
        << run.Transcript();
    EXPECT_EQ(states[0].find("status=The sign-in stopped"), std::string::npos) << states[0];
    EXPECT_EQ(states[1].substr(states[1].find(" status=")),
              " status=The sign-in id and the password were typed into the browser's window.")
        << states[1];
    EXPECT_EQ(ReadLog(log)["2"].password, "pw-k");
}

// The notification-area menu signs into the account chosen there: the second account's sign-in page
// opens in the browser and gets its id and password.
TEST(AutomaticWebSignIn, FromTheNotificationAreaMenu)
{
    ASSERT_TRUE(NotificationArea::Start());
    TemporaryFolder folder;
    DefaultHandlers handlers;
    const std::string log = folder.path + "/login.log";
    const std::string ready = folder.path + "/ready";
    AddBrowserStub(handlers, log, ready);
    std::map<std::string, std::string> generated;
    WriteDatabase(folder.path + "/brimlock.edb", cases, 3, generated);

    const std::string script = std::string(signInSteps) + "waitfile " + ready + "\nrelease\nwaitsignin\nclose\n";
    bool chosen = false;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 60000, [&](const std::string& line) {
        wxPoint icon;
        if (line == "DONE wait frame" && NotificationArea::WaitForIcon(icon))
            CommandOutput("xdotool mousemove " + std::to_string(icon.x) + " " + std::to_string(icon.y) + " click 3");
        // Into the accounts' submenu, then one down.
        if (line == "MENUOPEN" && !chosen) {
            chosen = true;
            CommandOutput("xdotool key Down Right Down Return");
        }
    });
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0);
    const auto calls = handlers.Calls("browser");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_FALSE(calls[0].empty());
    EXPECT_NE(calls[0][0].find("case=2"), std::string::npos) << calls[0][0];
    const WindowLog window = ReadLog(log)["2"];
    EXPECT_EQ(window.id, cases[1].typedId);
    EXPECT_EQ(window.password, cases[1].typedPassword);
}

// The browser as a user meets it: busy when the keys come (a page still loading), or reading them while
// another program changes the keyboard's layout; the scripted program under a window manager.
// Characters no key of the keyboard gives (é, Ж, 漢) go through key codes lent to them, and a
// client reads a key's character from the keyboard map as it is when the client handles the key: the
// browser gets exactly the stored texts, or the user is told it may have got others. Meanwhile another
// program answers pings in the name of the browser's window (for the focused window and each window
// above it, answers for the tokens 1 to 10 every 2 ms): only the browser's own answer tells that it
// read the keys.
TEST(WebSignInAgainstTheBrowser, TheBrowserReadsTheStoredTextsWhenItReadsLateOrTheKeysChange)
{
    ASSERT_TRUE(WindowManager::Start());
    CommandOutput("setxkbmap -option '' -layout us");
    TemporaryFolder folder;
    DefaultHandlers handlers;
    const std::string log = folder.path + "/login.log";
    const std::string ready = folder.path + "/ready";
    AddBrowserStub(handlers, log, ready);
    // The password's Ж and 漢 are lent only after the browser stalled at the id's first key.
    const char* const mixedId = "ann-\xC3\xA9";                                // ann-é
    const char* const mixedPassword = "pw-\xE6\xBC\xA2\xD0\x96\xC3\xA9";  // pw-漢Жé
    const SignInCase accounts[] = {
        {"busy for 1.5 s at the first key", "0", "stall=1500", mixedId, mixedPassword, "", "", mixedId, mixedPassword,
         true},
        {"busy for 3 s at the first key", "0", "stall=3000", mixedId, mixedPassword, "", "", mixedId, mixedPassword,
         true},
        {"the layout changed once the id was read", "0", "remap=tab", "alpha-id", "PW-ALPHA-0001", "", "",
         "alpha-id", "PW-ALPHA-0001", true},
        {"the layout changed before the id was read", "0", "remap=first", "pw-alpha", "PW-ALPHA-0001", "", "", "?",
         "", false},
    };
    const char* const typed = "The sign-in id and the password were typed into the browser's window.";
    const char* const told[] = {
        typed, typed, typed,
        "The sign-in stopped: another program changed the keyboard's keys while the browser was reading them, so "
        "the browser may have received other characters. Nothing more was typed."};
    const size_t count = sizeof accounts / sizeof accounts[0];
    std::map<std::string, std::string> generated;
    WriteDatabase(folder.path + "/brimlock.edb", accounts, count, generated);
    const std::string restored = folder.path + "/restored";
    std::string script = signInSteps;
    // A reason longer than the status line is told in a message.
    for (size_t i = 0; i < count; ++i)
        script += "signin " + std::to_string(i + 1) + "\nwaitfile " + ready + "\nrelease\n" +
                  (i + 1 == count ? "answer 5100\n" : "") + "waitsignin\nwaitfile " + restored + "\nreport\n";
    script += "close\n";
    PingForger forger;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 180000, [&](const std::string& line) {
        // Each case begins on the US layout.
        if (line == "DONE waitsignin") {
            CommandOutput("setxkbmap -option '' -layout us");
            std::ofstream(restored).put('\n');
        }
    });
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
    const auto states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), count) << run.Transcript();
    EXPECT_GT(forger.Sent(), 1000);
    std::map<std::string, WindowLog> windows = ReadLog(log);
    for (size_t i = 0; i < count; ++i) {
        const SignInCase& c = accounts[i];
        SCOPED_TRACE(c.label);
        const WindowLog& window = windows[std::to_string(i + 1)];
        if (std::string(c.typedId) != "?") {
            EXPECT_EQ(window.id, c.typedId);
        }
        EXPECT_EQ(window.password, c.typedPassword);
        EXPECT_EQ(window.submitted, c.submitted);
        if (i + 1 == count)
            EXPECT_TRUE(run.Has(std::string("MODAL message|Brim Lock|") + told[i])) << run.Transcript();
        else
            EXPECT_EQ(states[i].substr(states[i].find(" status=") + 8), told[i]) << states[i];
    }
}

// Another program runs the browser's own executable after the sign-in began, with a window of its own
// that takes the focus during the delay: it is no process the sign-in started, nor one of the browser
// that ran before, so it gets no key; the browser gets nothing either, and the user is told.
TEST(WebSignInAgainstTheBrowser, ALaterProcessOfTheBrowsersExecutableGetsNoKey)
{
    ASSERT_TRUE(WindowManager::Start());
    TemporaryFolder folder;
    DefaultHandlers handlers;
    const std::string log = folder.path + "/login.log";
    const std::string ready = folder.path + "/ready";
    AddBrowserStub(handlers, log, ready);
    const SignInCase account[] = {{"a twin", "0", "", "twin-id", "twin-secret", "", "", "", "", false}};
    std::map<std::string, std::string> generated;
    WriteDatabase(folder.path + "/brimlock.edb", account, 1, generated);
    const std::string focused = folder.path + "/focused";
    const std::string twinLog = folder.path + "/twin.log";
    const std::string build = ProgramRun::ScriptedBuildPath();
    const std::string loginWindow = build.substr(0, build.rfind('/')) + "/brimlock_loginwindow";
    pid_t twin = 0;
    const std::string script = std::string(signInSteps) + "signin 1\nwaitfile " + ready + "\nwaitfile " + focused +
                               "\nrelease\nanswer 5100\nwaitsignin\nsettle\nreport\nclose\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script, 60000, [&](const std::string& line) {
        if (line != "DONE waitfile " + ready)
            return;
        const std::string address = "https://login.test/?case=twin";
        const char* argv[] = {loginWindow.c_str(), address.c_str(), twinLog.c_str(), nullptr};
        posix_spawn(&twin, loginWindow.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
        CommandOutput("xdotool search --sync --onlyvisible --name '^Sign in twin$' windowactivate --sync "
                      "windowfocus --sync >/dev/null 2>&1");
        std::ofstream(focused).put('\n');
    });
    if (twin > 0) {
        kill(twin, SIGTERM);
        waitpid(twin, nullptr, 0);
    }
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
    const WindowLog twinWindow = ReadLog(twinLog)["twin"];
    EXPECT_EQ(twinWindow.shown, 1);
    EXPECT_EQ(twinWindow.id, "");
    EXPECT_EQ(twinWindow.password, "");
    EXPECT_FALSE(twinWindow.submitted);
    const WindowLog browser = ReadLog(log)["1"];
    EXPECT_EQ(browser.id, "");
    EXPECT_FALSE(browser.submitted);
    // Told whole, in a message: the status line is too short for the reason.
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock|The sign-in stopped: the keys would have gone to a window that is "
                        "not the browser's"))
        << run.Transcript();
    ASSERT_EQ(run.Matching("STATE ").size(), 1u);
}

// The desktop's browser command is a wrapper script, first a #!/bin/sh one and then a #!/bin/bash
// one, that runs subshells and shells in loops while the sign-in looks at its processes (as Debian's
// browser wrappers and xdg-open run subshells): command substitutions, subshells that run no program,
// and "sh -c" or "bash -c" commands. Before the sign-in, another program's window was opened under
// /bin/sh and one under /bin/bash. Each wrapper focuses one of those windows in the browser's delay in
// one round and the other in the next, and the bash one opens the sign-in window in a last round (its
// #!/bin/sh form is the browser stub of the other sign-in tests): the other programs get no key in any
// round, the sign-in window gets the id and the password.
TEST(WebSignInThroughWrapperScripts, AWindowOfAProgramUnderAShellGetsNoKey)
{
    TemporaryFolder folder;
    DefaultHandlers handlers;
    const std::string log = folder.File("login.log");
    const std::string ready = folder.File("ready");
    const std::string build = ProgramRun::ScriptedBuildPath();
    const std::string loginWindow = build.substr(0, build.rfind('/')) + "/brimlock_loginwindow";
    // The loops run until the round's stop file is there.
    const std::string loop = "while [ ! -e '" + folder.path + "/stop-'\"$tag\" ]; do ";
    handlers.AddProgram(
        "browser",
        "tag=$(printf '%s' \"$1\" | sed -n 's/.*[?&]case=\\([^&]*\\).*/\\1/p')\n"
        "shell=$(head -n1 \"$0\" | cut -c3-)\n"
        "( " + loop + "v=$(cat /proc/self/stat); ( : ); done ) &\n"
        "( " + loop + "\"$shell\" -c 'i=0; while [ $i -lt 2000 ]; do i=$((i+1)); done; :'; done ) &\n"
        "case \"$1\" in\n"
        "*steal=sh*) xdotool search --sync --onlyvisible --name '^Under sh$' windowfocus --sync ;;\n"
        "*steal=bash*) xdotool search --sync --onlyvisible --name '^Under bash$' windowfocus --sync ;;\n"
        "*) '" + loginWindow + "' \"$1\" '" + log + "' &\n"
        "   xdotool search --sync --onlyvisible --name \"^Sign in $tag\\$\" windowfocus --sync ;;\n"
        "esac\n"
        "touch '" + ready + "'\n");
    handlers.Register("browser", {"http", "https"}, "BrimLoginStub");
    handlers.PutOnPath();
    const std::string wrapper = handlers.Bin() + "/browser";
    const KeyLogger underSh(folder.File("sh.log"), "/bin/sh", "Under sh");
    const KeyLogger underBash(folder.File("bash.log"), "/bin/bash", "Under bash");

    const char* const other = "The sign-in stopped: the keys would have gone to a window that is not the browser's";
    const char* const typed = "The sign-in id and the password were typed into the browser's window.";
    const SignInCase rounds[] = {
        {"sh wrapper, the window under sh", "0", "steal=sh", "id-1", "pw-1", "", "", "", "", false},
        {"sh wrapper, the window under bash", "0", "steal=bash", "id-2", "pw-2", "", "", "", "", false},
        {"bash wrapper, the window under sh", "0", "steal=sh", "id-3", "pw-3", "", "", "", "", false},
        {"bash wrapper, the window under bash", "0", "steal=bash", "id-4", "pw-4", "", "", "", "", false},
        {"bash wrapper, the sign-in window", "0", "", "id-5", "pw-5", "", "", "id-5", "pw-5", true},
    };
    const size_t count = sizeof rounds / sizeof rounds[0];
    const size_t switchAfter = 2;  // rounds of the #!/bin/sh wrapper
    std::map<std::string, std::string> generated;
    WriteDatabase(folder.File("brimlock.edb"), rounds, count, generated);
    const std::string switched = folder.File("switched");
    std::string script = signInSteps;
    for (size_t i = 0; i < count; ++i) {
        // The sign-in looks at the wrapper's processes for a while before it types.
        // A stopped round's reason is longer than the status line: it is told in a message.
        script += "signin " + std::to_string(i + 1) + "\nwaitfile " + ready + "\nsleep 150\nrelease\n" +
                  (rounds[i].submitted ? "" : "answer 5100\n") + "waitsignin\nreport\n";
        if (i + 1 == switchAfter)
            script += "waitfile " + switched + "\n";
    }
    script += "close\n";
    size_t round = 0;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 120000, [&](const std::string& line) {
        if (line != "DONE waitsignin")
            return;
        std::ofstream(folder.File("stop-" + std::to_string(++round))).put('\n');
        if (round == switchAfter) {
            // The same wrapper as a #!/bin/bash script from now on.
            std::string text = ReadFile(wrapper);
            text.replace(0, text.find('\n'), "#!/bin/bash");
            std::ofstream(wrapper, std::ios::trunc) << text;
            std::ofstream(switched).put('\n');
        }
    });
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
    EXPECT_TRUE(run.Matching("KEY ").empty()) << run.Matching("KEY ").front();
    for (const KeyLogger* window : {&underSh, &underBash}) {
        const std::string events = window->Events();
        EXPECT_EQ(events.find("KeyPress"), std::string::npos) << events;
    }
    const std::vector<std::string> states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), count) << run.Transcript();
    const std::vector<std::string> messages = run.Matching("MODAL message|Brim Lock|");
    size_t stopped = 0;
    std::map<std::string, WindowLog> windows = ReadLog(log);
    for (size_t i = 0; i < count; ++i) {
        const SignInCase& c = rounds[i];
        SCOPED_TRACE(c.label);
        if (!c.submitted) {
            ASSERT_LT(stopped, messages.size()) << run.Transcript();
            EXPECT_NE(messages[stopped++].find(other), std::string::npos) << run.Transcript();
        }
        const std::string status = states[i].substr(states[i].find(" status=") + 8);
        if (c.submitted) {
            EXPECT_EQ(status.rfind(typed, 0), 0u) << states[i];
            const WindowLog& window = windows[std::to_string(i + 1)];
            EXPECT_EQ(window.id, c.typedId);
            EXPECT_EQ(window.password, c.typedPassword);
            EXPECT_TRUE(window.submitted);
        }
    }
    EXPECT_EQ(stopped, messages.size()) << run.Transcript();
}

}  // namespace

// An account without a sign-in page: "Sign In" opens nothing and types nothing, and only fetches the
// site's icons, beside the window: the program answers its next step while the site is still slow to
// answer (the main thread fetching would only answer after the site did), and the icon arrives.
TEST(AutomaticWebSignIn, WithoutASignInPageOnlyTheIconsAreFetchedBesideTheWindow)
{
    IconSite site;
    LocalHttpServer::Reply slowPage(200, "<link rel=\"shortcut icon\" href=\"/fav.ico\">");
    slowPage.delay = std::chrono::milliseconds(4000);
    site.server.Answer(LocalHttpServer::AnyHost, "/", slowPage);
    TemporaryFolder folder;
    DefaultHandlers handlers;
    handlers.AddProgram("browser");
    handlers.Register("browser", {"http", "https"}, "browser");
    {
        std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
        std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
        std::unique_ptr<Database> database(
            Database::CreateDatabase(folder.path + "/brimlock.edb", key.get(), "alice", "right"));
        ASSERT_NE(database, nullptr);
        Account account;
        account.provider = "slow.example";
        account.signInId = "someone";
        account.password = "pw";
        account.automaticSignIn = "1";
        ASSERT_GE(database->AddAccount(&account), 0);
        ASSERT_TRUE(database->Save(true, true));
    }
    setenv("BRIMLOCK_SCRIPT_CONNECT_TO", site.server.ConnectTo().c_str(), 1);
    const std::string fetched = folder.path + "/fetched";
    int answeredWhenReported = -1;
    const ProgramResult run = ProgramRun(folder.path).Run(
        std::string(signInSteps) + "signin 1\nreport\nwaitfile " + fetched + "\nclose\n", 60000,
        [&](const std::string& line) {
            if (line.rfind("STATE ", 0) != 0)
                return;
            answeredWhenReported = site.server.Answered();
            // Then the page and the icon are let through, and the program may close.
            for (int waited = 0; site.server.Answered() < 2 && waited < 60000; waited += 20)
                wxMilliSleep(20);
            std::ofstream(fetched).put('x');
        });
    unsetenv("BRIMLOCK_SCRIPT_CONNECT_TO");
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
    EXPECT_EQ(0, answeredWhenReported) << run.Transcript();
    EXPECT_GE(site.server.Requests("slow.example", "/"), 1);
    EXPECT_GE(site.server.Requests("slow.example", "/fav.ico"), 1);
    bool iconStored = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path + "/icons"))
        iconStored = iconStored || entry.path().filename().string().rfind("slow.example", 0) == 0;
    EXPECT_TRUE(iconStored);
    EXPECT_TRUE(handlers.Calls("browser").empty());
}
