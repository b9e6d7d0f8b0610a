// An edit left open on a record page when the user exits, closes the main window with its close box
// or signs out (from its menu or from the notification-area icon's): the built program, on a desktop
// with a window manager and a notification area, asks "Save changes?" first.
// Yes saves and goes on, No drops the edit and goes on, Cancel keeps the program, the session and
// the edit; the .edb on disk is read back after each run. And a sign-out while another question
// waits is answered with what really holds it; a sign-out or a close while the page lists what an
// import added waits for the listing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <wx/utils.h>

#include "core/crypto/bytearray.h"
#include "core/app/global.h"
#include "core/store/database.h"
#include "programrun.h"
#include "tests/support/command_output.h"
#include "tests/support/notification_area.h"
#include "tests/support/window_manager.h"

namespace {

// A database with one user and the product "Alpha".
void CreateDatabase(const std::string& path)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), wxT("alice"), wxT("right")));
    ASSERT_NE(database, nullptr);
    Product product;
    product.category = wxT("Tools");
    product.productName = wxT("Alpha");
    ASSERT_GE(database->AddProduct(&product), 0);
    ASSERT_TRUE(database->Save(true, true));
}

// The product's name as the file on disk holds it.
wxString StoredName(const std::string& path)
{
    Database* loaded = nullptr;
    if (Database::Load(loaded, wxString::FromUTF8(path.c_str())) != 0 || loaded == nullptr)
        return wxT("<not loaded>");
    std::unique_ptr<Database> database(loaded);
    if (!database->SignIn(wxT("alice"), wxT("right")) || database->GetNumberOfProducts() != 1)
        return wxT("<no product>");
    Product product;
    database->LoadProduct(0, &product);
    return product.productName;
}

const char* const Question = "MODAL message|Brim Lock: Warning|Save changes?";
const char* const MainTitle = "Brim Lock (Password and Personal Records Manager)";

struct LeaveCase {
    const char* label;
    // After signing in, selecting "Alpha" on the products page and typing "Beta" over its name.
    const char* steps;
    int questions;       // "Save changes?" asked this often
    const char* states;  // the reports' signed-in state and page mode, in order
    bool ends;           // the program ends before its script ends (by the exit or the close box)
    const char* stored;  // the name in the file afterwards
    bool trayMenu = false;  // the test opens the notification-area menu first (a right click on the icon)
};

// Answers: 5103 Yes, 5104 No, 5101 Cancel. Commands: 5006 Exit, 10002 Sign Out (the notification-area
// menu's Sign Out queues the same command).
const LeaveCase leaveCases[] = {
    {"ExitYesSaves", "menu 5006\nanswer 5103\n", 1, "", true, "Beta"},
    {"ExitNoDrops", "menu 5006\nanswer 5104\n", 1, "", true, "Alpha"},
    {"CloseBoxCancelKeepsAllThenYesSaves", "wmclose\nanswer 5101\nsettle\nreport\nwmclose\nanswer 5103\n", 2,
     "signedin=1 page=3 mode=2", true, "Beta"},
    {"SignOutYesSaves", "menu 10002\nanswer 5103\nsettle\nreport\n", 1, "signedin=0 page=3 mode=0", false, "Beta"},
    {"SignOutCancelKeepsThenNoDrops", "menu 10002\nanswer 5101\nsettle\nreport\nmenu 10002\nanswer 5104\nsettle\nreport\n",
     2, "signedin=1 page=3 mode=2;signedin=0 page=3 mode=0", false, "Alpha"},
    // A save refused (a required field left empty) keeps the program and the edit, as Cancel does.
    // The menu's last item is Sign Out.
    {"NotificationAreaSignOutYesSaves", "waitmenu\nkey Up Return\nanswer 5103\nsettle\nreport\n", 1,
     "signedin=0 page=3 mode=0", false, "Beta", true},
    {"ExitYesRefusedKeepsTheEdit", "set ProductName=\nmenu 5006\nanswer 5103\nsettle\nreport\nmenu 5006\nanswer 5104\n",
     2, "signedin=1 page=3 mode=2", true, "Alpha"},
};

class LeavingAnEdit : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeavingAnEdit, AsksSaveChangesFirst)
{
    const LeaveCase& c = GetParam();
    ASSERT_TRUE(WindowManager::Start());
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    CreateDatabase(path);
    const std::string iconPressed = folder.File("icon-pressed");
    if (c.trayMenu) {
        ASSERT_TRUE(NotificationArea::Start());
    }
    const std::string script = std::string("wait SignIn\nset UserId=alice\nset Password=right\nclick 5100\nwait frame\n"
                                           "page 3\nselect 1\nmenu 11602\nsettle\nset ProductName=Beta\n") +
                               (c.trayMenu ? "waitfile " + iconPressed + "\n" : std::string()) + c.steps +
                               "idle\nclose\n";
    ProgramRun program(folder.path);
    const ProgramResult run = program.Run(script, 90000, [&](const std::string& line) {
        if (!c.trayMenu || line != "DONE set ProductName=Beta")
            return;
        wxPoint icon;
        if (NotificationArea::WaitForIcon(icon))
            CommandOutput("xdotool mousemove " + std::to_string(icon.x) + " " + std::to_string(icon.y) + " click 3");
        std::ofstream(iconPressed).put('\n');
    });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.Matching("TIMEOUT"), ::testing::IsEmpty());
    EXPECT_THAT(run.Matching("MISSING"), ::testing::IsEmpty());
    EXPECT_EQ(run.Matching(Question).size(), static_cast<size_t>(c.questions));
    // The script's own close at its end is reached only when the program did not end before.
    EXPECT_EQ(run.Has("CLOSING"), !c.ends);
    std::vector<std::string> states;
    for (const std::string& line : run.Matching("STATE ")) {
        const size_t signedIn = line.find("signedin=");
        const size_t page = line.find(" page=");
        states.push_back(line.substr(signedIn, 10) + line.substr(page, 14));
    }
    std::string joined;
    for (const std::string& state : states)
        joined += (joined.empty() ? "" : ";") + state;
    EXPECT_EQ(joined, c.states);
    EXPECT_EQ(StoredName(path), wxString::FromUTF8(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Leaving, LeavingAnEdit, ::testing::ValuesIn(leaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.label); });

const char* const SignInSteps = "wait SignIn\nset UserId=alice\nset Password=right\nclick 5100\nwait frame\n";

// Sign Out while a dialog or a question holds the program ends that first, as Cancel would, and then
// signs out: the sign-out is never lost, and nothing is saved or downloaded on the way. The command is
// queued to the main window as its menu and the notification-area menu queue it.
TEST(SignOut, EndsWhateverIsOpenThenSignsOut)
{
    const struct {
        const char* label;
        const char* open;  // after signing in: what holds the program
    } cases[] = {
        {"the backup dialog", "menu 10020\nwait DatabaseBackup\nsettle\n"},
        {"the question before a download", "menu 10006\nwait message\n"},
    };
    ASSERT_TRUE(WindowManager::Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder;
        CreateDatabase(folder.File("brimlock.edb"));
        const std::string script =
            std::string(SignInSteps) + c.open + "menu 10002\nwait frame\nsettle\nreport\nclose\n";
        const ProgramResult run = ProgramRun(folder.path).Run(script, 60000);
        ASSERT_FALSE(run.timedOut) << run.Transcript();
        EXPECT_EQ(run.exitCode, 0);
        const auto states = run.Matching("STATE ");
        ASSERT_EQ(states.size(), 1u) << run.Transcript();
        EXPECT_THAT(states[0], ::testing::HasSubstr("signedin=0"));
        EXPECT_THAT(states[0], ::testing::Not(::testing::HasSubstr(" top=")));
        EXPECT_THAT(run.Matching("MODAL message|Brim Lock: Backup Database|Backup has completed."), ::testing::IsEmpty());
        EXPECT_FALSE(run.Has("CHOOSER"));
        EXPECT_THAT(run.lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("Please answer"))));
    }
}

// The middle of row `row` of `rows` rows of one height in the pop-up menu on screen; false when no menu
// shows. The menu is the mapped window the toolkit marks as a pop-up menu (a tooltip of the icon may
// stand beside it).
bool MenuRowPoint(int row, int rows, wxPoint& point)
{
    const std::string found = CommandOutput(
        "xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p' | while read w; do "
        "  xprop -id $w _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU || continue; "
        "  xwininfo -id $w 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} "
        "    /Width:/{w=$NF} /Height:/{h=$NF} /Map State: IsViewable/{v=1} END{if (v) print x, y, w, h}'; "
        "done");
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(found.c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4 || height < rows)
        return false;
    point = wxPoint(x + width / 2, y + height * (2 * row + 1) / (2 * rows));
    return true;
}

// Sign Out chosen with the pointer from the notification-area menu while a dialog or a question holds
// the program, as a user meets it: the real program under a window manager, a real notification area,
// a right click on the icon and a left click on the menu's last item. The dialog ends as Cancel would
// and the user is signed out; nothing of the dialog's work is done on the way.
TEST(SignOut, FromTheNotificationAreaMenuOverADialog)
{
    const struct {
        const char* label;
        const char* open;  // after signing in: what holds the program
        const char* held;  // the line that says it does
    } cases[] = {
        {"the backup dialog", "menu 10020\nwait DatabaseBackup\nsettle\n", "DONE settle"},
        {"the question before a download", "menu 10006\nwait message\n", "DONE wait message"},
    };
    ASSERT_TRUE(WindowManager::Start());
    ASSERT_TRUE(NotificationArea::Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder;
        CreateDatabase(folder.File("brimlock.edb"));
        const std::string clickedFile = folder.File("item-clicked");
        // The click ends what is open (wait frame), then signs out.
        const std::string script = std::string(SignInSteps) + c.open + "waitfile " + clickedFile +
                                   "\nwait frame\nsettle\nreport\nclose\n";
        bool pressed = false, clicked = false;
        const ProgramResult run = ProgramRun(folder.path).Run(script, 90000, [&](const std::string& line) {
            if (line != c.held || pressed)
                return;
            wxPoint icon;
            pressed = NotificationArea::WaitForIcon(icon);
            if (pressed)
                CommandOutput("xdotool mousemove " + std::to_string(icon.x) + " " + std::to_string(icon.y) + " click 3");
            // The menu reads "Online Accounts - Sign in", "Open Brim Lock", "Touch Screen", "Sign Out"
            // (no account: no separator), its rows of one height.
            wxPoint item;
            for (int i = 0; i < 1200 && pressed && !clicked; ++i) {
                clicked = MenuRowPoint(3, 4, item);
                if (!clicked)
                    wxMilliSleep(50);
            }
            if (clicked)
                CommandOutput("xdotool mousemove " + std::to_string(item.x) + " " + std::to_string(item.y) +
                              " sleep 0.2 click 1");
            std::ofstream(clickedFile).put('\n');
        });
        ASSERT_FALSE(run.timedOut) << run.Transcript();
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(run.exitCode, 0) << run.Transcript();
        EXPECT_THAT(run.Matching("TIMEOUT"), ::testing::IsEmpty());
        const auto states = run.Matching("STATE ");
        ASSERT_EQ(states.size(), 1u) << run.Transcript();
        EXPECT_THAT(states[0], ::testing::HasSubstr("signedin=0"));
        EXPECT_THAT(states[0], ::testing::Not(::testing::HasSubstr(" top=")));
        EXPECT_THAT(run.Matching("MODAL message|Brim Lock: Backup Database|Backup has completed."), ::testing::IsEmpty());
        EXPECT_FALSE(run.Has("CHOOSER"));
    }
}

// The window manager's close request (the close box, a taskbar's Close) ends the program whatever is
// open at that moment: the notification-area menu, a dialog, the toolkit's own question box, a message
// over a dialog. The toolkit alone ignores it under a modal dialog, and under the menu it closed the
// window and then waited in the menu for ever, keeping the icon and the single-instance lock, so that
// every later start ended at once. The request goes through the window manager (openbox).
TEST(ClosingTheWindow, EndsTheProgramWhateverIsOpen)
{
    const struct {
        const char* label;
        const char* steps;    // after signing in
        const char* trigger;  // the line after which the request is sent
        bool trayMenu;        // the test opens the notification-area menu (a right click on the icon)
    } cases[] = {
        {"the notification-area menu", "waitmenu\nsettle\n", "DONE settle", true},
        {"the backup dialog", "menu 10020\nwait DatabaseBackup\nsettle\n", "DONE settle", false},
        {"the question before a download", "menu 10006\nwait message\n", "DONE wait message", false},
        // The click waits for the message that follows it, so the request follows the message.
        {"a message over a dialog", "menu 10020\nwait DatabaseBackup\nsettle\nclick 5003\n",
         "MODAL message|Brim Lock: Backup Database|Backup has completed.", false},
    };
    ASSERT_TRUE(WindowManager::Start());
    ASSERT_TRUE(NotificationArea::Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder;
        CreateDatabase(folder.File("brimlock.edb"));
        const std::string iconPressed = folder.File("icon-pressed");
        // The script's own close at its end is never reached when the request ends the program: its
        // last wait (for a file never written) gives up, and ends the program, only when nothing else
        // did within the driver's bound.
        const std::string script = std::string(SignInSteps) + (c.trayMenu ? "waitfile " + iconPressed + "\n" : "") +
                                   c.steps + "waitfile " + folder.File("never-written") + "\nclose\n";
        bool sent = false;
        // Bounds that only a program that never ends reaches, however busy the machine.
        const ProgramResult run = ProgramRun(folder.path).Run(script, 300000, [&](const std::string& line) {
            // The window manager's Close, as a taskbar or the close box asks for it.
            if (line == c.trigger)
                sent = CommandOutput(std::string("wmctrl -c '") + MainTitle + "' && echo sent") == "sent\n";
            if (!c.trayMenu || line != "DONE wait frame")
                return;
            wxPoint icon;
            if (NotificationArea::WaitForIcon(icon))
                CommandOutput("xdotool mousemove " + std::to_string(icon.x) + " " + std::to_string(icon.y) +
                              " click 3");
            std::ofstream(iconPressed).put('\n');
        });
        ASSERT_FALSE(run.timedOut) << run.Transcript();
        EXPECT_TRUE(sent);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.Matching("MISSING"), ::testing::IsEmpty());
        EXPECT_THAT(run.Matching("TIMEOUT"), ::testing::IsEmpty());
        EXPECT_FALSE(run.Has("CLOSING"));
        // Nothing was left to a later start: it signs in.
        const ProgramResult again = ProgramRun(folder.path).Run(std::string(SignInSteps) + "report\nclose\n", 300000);
        ASSERT_FALSE(again.timedOut) << again.Transcript();
        EXPECT_EQ(again.Ending(), "exit 0");
        EXPECT_THAT(again.Matching("STATE "), ::testing::ElementsAre(::testing::HasSubstr("signedin=1")));
    }
}

// Sign Out from the notification-area menu, or the window manager's close request, while the page
// lists what a large import added (the listing's worker held as a very large listing is, for 125 of
// the driver's 50 ms timer turns: longer than the 100 such turns a flow of dialogs is waited for,
// counted from its start, more than ten turns earlier, however busy the machine): the program waits
// for the listing, then signs out or ends. Before, the sign-out gave up and was refused as "Cloud synchronization is in progress..." with the records
// still shown, and the close destroyed the window under the listing, which then read the freed page.
// The import stays saved either way.
TEST(SignOut, AndClosingWaitForTheListingAfterAnImport)
{
    const struct {
        const char* label;
        const char* request;  // while the listing runs
        bool ends;            // the request ends the program
    } cases[] = {
        {"Sign Out", "menu 10002\nwait frame\nsettle\nreport\n", false},
        {"the window manager's close", "wmclose\nwaitfile never-written\n", true},
    };
    ASSERT_TRUE(WindowManager::Start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder;
        const std::string path = folder.File("brimlock.edb");
        CreateDatabase(path);
        std::ofstream(folder.File("accounts.csv")) << "Provider,\"Id (user name, email)\"\nexample.com,milo\nexample.org,ann\n";
        const std::string script = std::string(SignInSteps) + "holdlisting 125\npage 3\nmenu 10050\nwait ImportExportDialog\n"
                                   "click 10720\nchoose " + folder.File("accounts.csv") + "\nclick 5003\nanswer 5100\n"
                                   "wait ProgressWindow\n" + c.request + "close\n";
        const ProgramResult run = ProgramRun(folder.path).Run(script, 300000);
        ASSERT_FALSE(run.timedOut) << run.Transcript();
        EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
        EXPECT_THAT(run.Matching("TIMEOUT"), ::testing::IsEmpty()) << run.Transcript();
        EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Data Import|2 online accounts imported")) << run.Transcript();
        EXPECT_THAT(run.Matching("MODAL message|Brim Lock: Warning"), ::testing::IsEmpty());
        EXPECT_EQ(run.Has("CLOSING"), !c.ends);
        if (!c.ends) {
            EXPECT_THAT(run.Matching("STATE "), ::testing::ElementsAre(::testing::HasSubstr("signedin=0")));
        }
        Database* loaded = nullptr;
        ASSERT_EQ(Database::Load(loaded, wxString::FromUTF8(path.c_str())), 0);
        std::unique_ptr<Database> saved(loaded);
        ASSERT_TRUE(saved->SignIn(wxT("alice"), wxT("right")));
        EXPECT_EQ(saved->GetNumberOfAccounts(), 2);
    }
}

}  // namespace
