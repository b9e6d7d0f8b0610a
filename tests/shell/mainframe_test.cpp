#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/ribbon/bar.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/bytearray.h"
#include "core/records/configuration.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "shell/mainframe.h"
#include "tests/shell/programrun.h"
#include "tests/support/delivered_input.h"

namespace {

// Every dialog a test run might open is answered at once, so nothing blocks.
class CancelEveryDialog : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

class MainFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
    }

    void SetUp() override
    {
        hook.Register();
        frame = new MainFrame("test");
        frame->SetSize(1120, 705);
        ASSERT_TRUE(frame->OnInit());
    }

    void TearDown() override
    {
        if (frame != nullptr)
            frame->Destroy();
        Global::MainFrame = nullptr;
        hook.Unregister();
    }

    wxWindow* Page(const char* name) const { return wxWindow::FindWindowByName(name, frame); }

    CancelEveryDialog hook;
    MainFrame* frame = nullptr;
};

const int alwaysEnabled[] = {10020, wxID_EXIT, 10003, 10004, 10005, 10021, 10009, 9101, wxID_ABOUT};

TEST_F(MainFrameTest, MenusFollowTheSignedInState)
{
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMenuCount(), 7u);
    const std::set<int> signedInOnly(MainFrame::SignedInMenuIds,
                                     MainFrame::SignedInMenuIds + MainFrame::SignedInMenuIdCount);
    EXPECT_EQ(signedInOnly.size(), 24u);
    for (bool signedIn : {false, true, false}) {
        frame->ToggleMenuItems(signedIn);
        int items = 0;
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
                if (item->IsSeparator())
                    continue;
                ++items;
                const int id = item->GetId();
                const bool expected = id == ID_SIGN_IN ? !signedIn : signedInOnly.count(id) ? signedIn : true;
                EXPECT_EQ(item->IsEnabled(), expected) << "item " << id << " signed in " << signedIn;
            }
        }
        EXPECT_EQ(items, 24 + 1 + static_cast<int>(sizeof alwaysEnabled / sizeof alwaysEnabled[0]));
    }
    for (int id : alwaysEnabled)
        EXPECT_NE(bar->FindItem(id), nullptr) << id;
}

// The mnemonic letter of a label ("&x"), lower case, or 0.
wxChar Mnemonic(const wxString& label)
{
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] == '&' && label[i + 1] != '&')
            return wxTolower(label[i + 1]);
        if (label[i] == '&')
            ++i;
    }
    return 0;
}

// A letter reaches one thing on each level: the menu bar's letters are taken by no Alt accelerator of
// an item (Alt+O shown for Sign Out once opened Online Accounts), and no two items of a menu share one.
// Nothing points at an address of the maker's (this edition has no web site to send anyone to).
TEST_F(MainFrameTest, EachMnemonicLetterReachesOneThing)
{
    wxMenuBar* bar = frame->GetMenuBar();
    std::set<wxChar> barLetters;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        const wxChar letter = Mnemonic(bar->GetMenuLabel(m));
        ASSERT_NE(letter, 0) << bar->GetMenuLabel(m);
        EXPECT_TRUE(barLetters.insert(letter).second) << bar->GetMenuLabel(m);
    }
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        std::set<wxChar> letters;
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            const wxString label = item->GetItemLabel();
            EXPECT_FALSE(label.Contains("(online)")) << label;
            const wxChar letter = Mnemonic(label.BeforeFirst('\t'));
            if (letter != 0) {
                EXPECT_TRUE(letters.insert(letter).second) << label;
            }
            std::unique_ptr<wxAcceleratorEntry> accelerator(item->GetAccel());
            if (accelerator && accelerator->GetFlags() == wxACCEL_ALT) {
                EXPECT_EQ(barLetters.count(wxTolower(accelerator->GetKeyCode())), 0u) << label;
            }
        }
    }
    // The menu names the portable copy as its dialog does.
    EXPECT_EQ(bar->FindItem(ID_CREATE_PORTABLE_APP)->GetItemLabelText(), "Create Portable App");
}

TEST_F(MainFrameTest, EachRibbonPageShowsOnlyItsRecordPage)
{
    const char* const names[] = {"PageAccounts", "PageFinancials", "PageContacts", "PageProducts"};
    for (int selected = 0; selected < 4; ++selected) {
        frame->SelectRibbonBarPage(frame->GetRibbonPage(selected));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Page(names[i])->IsShown(), i == selected) << names[i];
    }
    frame->SelectRibbonBarPage(nullptr);
    for (const char* name : names)
        EXPECT_FALSE(Page(name)->IsShown()) << name;
}

// Pumps the event loop until condition holds (at most milliseconds: a bound only a hang reaches).
bool PumpUntil(const std::function<bool()>& condition, int milliseconds = WaitHangBoundMs)
{
    wxStopWatch watch;
    while (!condition() && watch.Time() < milliseconds) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    return condition();
}

// The whole page tab, as drawn, switches pages: a real click (through the X server) in the lower
// half of each tab, the middle of its label included, brings its page to the front, as one near the
// top does. (The lower half was once dead: the ribbon's own page window lay over it.)
TEST_F(MainFrameTest, AClickAnywhereOnAPageTabSwitchesPages)
{
    // Shown without opening a database (the first showing would queue that).
    Global::MainFrame = frame;
    frame->Show();
    frame->SelectRibbonBarPage(frame->GetRibbonPage(0));
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    ServeDeliveredInput();
    auto* bar = static_cast<wxRibbonBar*>(frame->GetRibbonPage(0)->GetParent());
    const int barHeight = bar->GetClientSize().GetHeight();
    ASSERT_GE(barHeight, 30);
    // Where each tab lies: found with the bar's own hit test near the tabs' top edge.
    std::vector<int> tabCentre(4, -1);
    std::vector<int> tabLeft(4, -1), tabRight(4, -1);
    for (int x = 0; x < bar->GetClientSize().GetWidth(); x += 2) {
        for (size_t before : {size_t(0), size_t(3)}) {
            bar->SetActivePage(before);
            wxMouseEvent press(wxEVT_LEFT_DOWN);
            press.SetPosition(wxPoint(x, 3));
            press.SetEventObject(bar);
            bar->GetEventHandler()->ProcessEvent(press);
            const int hit = bar->GetActivePage();
            if (hit != static_cast<int>(before) && hit >= 0 && hit < 4) {
                if (tabLeft[hit] < 0)
                    tabLeft[hit] = x;
                tabRight[hit] = x;
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_GE(tabLeft[i], 0) << "tab " << i;
        tabCentre[i] = (tabLeft[i] + tabRight[i]) / 2;
    }
    wxUIActionSimulator pointer;
    int clicks = 0;
    for (int y : {barHeight / 2, barHeight / 2 + 3, barHeight * 3 / 4, barHeight - 3}) {
        for (int i : {1, 2, 3, 0}) {
            const int from = (i + 3) % 4;
            bar->SetActivePage(static_cast<size_t>(from));
            frame->SelectRibbonBarPage(frame->GetRibbonPage(from));
            ServeDeliveredInput();
            pointer.MouseMove(bar->ClientToScreen(wxPoint(tabCentre[i], y)));
            ServeDeliveredInput();
            pointer.MouseClick();
            ++clicks;
            EXPECT_TRUE(PumpUntil([&] { return bar->GetActivePage() == i; }))
                << "a click at " << tabCentre[i] << "," << y << " of a bar " << barHeight << " high on tab " << i;
            EXPECT_TRUE(Page(i == 0 ? "PageAccounts" : i == 1 ? "PageFinancials" : i == 2 ? "PageContacts"
                                                                                              : "PageProducts")
                            ->IsShown())
                << i << " at y " << y;
        }
    }
    EXPECT_EQ(clicks, 16);
}

TEST_F(MainFrameTest, FirstShowingPublishesTheWindowOnce)
{
    EXPECT_TRUE(Page("PageEmpty")->IsShown());
    EXPECT_EQ(frame->GetWindowCenterPosition(), wxPoint(Global::ScreenWidth / 2, Global::ScreenHeight / 2));
    frame->Move(100, 50);
    frame->Show(true);
    EXPECT_EQ(Global::MainFrame, frame);
    EXPECT_FALSE(Page("PageEmpty")->IsShown());
    EXPECT_TRUE(Page("PageAccounts")->IsShown());
    const wxRect r = frame->GetRect();
    EXPECT_EQ(frame->GetWindowCenterPosition(), wxPoint(r.x + r.width / 2, r.y + r.height / 2));

    // A later showing changes no page.
    frame->SelectRibbonBarPage(frame->GetRibbonPage(2));
    frame->Show(false);
    frame->Show(true);
    EXPECT_TRUE(Page("PageContacts")->IsShown());
    EXPECT_FALSE(Page("PageAccounts")->IsShown());
}

TEST_F(MainFrameTest, MinimisingWithoutANotificationAreaKeepsTheWindowReachable)
{
    frame->Show(true);
    wxIconizeEvent minimised(frame->GetId(), true);
    frame->GetEventHandler()->ProcessEvent(minimised);
    EXPECT_TRUE(frame->IsShown());  // Xvfb has no notification area to bring it back from
    wxIconizeEvent restored(frame->GetId(), false);
    frame->GetEventHandler()->ProcessEvent(restored);
    EXPECT_TRUE(frame->IsShown());
}

// Closed while it is the only window on show (the launcher closed), the window leaves the screen at
// once: the toolkit would keep it there until its deletion, after the pages let every record go (a
// few tenths of a second at 100,000 records, answering nothing meanwhile).
TEST_F(MainFrameTest, ClosingTakesTheOnlyWindowOnShowOffTheScreenAtOnce)
{
    for (wxWindow* other : wxTopLevelWindows) {
        if (other != frame)
            other->Hide();
    }
    frame->Show(true);
    ASSERT_TRUE(frame->IsShown());
    frame->Close(true);
    EXPECT_FALSE(frame->IsShown());
    frame = nullptr;
    ServeEvents(20);
}

TEST_F(MainFrameTest, ReleasingTheDatabaseDoesNotWaitForTheSignInLock)
{
    // The sign-in worker needs the main thread for the browser and the clipboard: the main thread
    // must never block on the lock it holds.
    if (Global::AutoSigninSync == nullptr)
        Global::AutoSigninSync = new wxMutex();
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    Global::DatabaseInstance = Database::CreateDatabase("/nonexistent/test.edb", key.get(), "alice", "pw");
    ASSERT_NE(Global::DatabaseInstance, nullptr);

    std::atomic<bool> holding{false};
    std::atomic<bool> gaveUp{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> returnedWhileHeld{false};
    // Both threads wait with a bound only a hang reaches: a lock that cannot be had ends the test
    // instead of hanging it, and a release that waits for the lock finds it held for a minute.
    std::thread holder([&] {
        if (Global::AutoSigninSync->LockTimeout(60000) != wxMUTEX_NO_ERROR) {
            gaveUp = true;
            return;
        }
        holding = true;
        for (int i = 0; i < 6000 && !returned; ++i)
            wxMilliSleep(10);
        returnedWhileHeld = returned.load();
        Global::AutoSigninSync->Unlock();
    });
    while (!holding && !gaveUp)
        wxMilliSleep(1);
    if (gaveUp) {
        holder.join();
        FAIL() << "the sign-in lock was not free within a minute";
    }
    frame->ReleaseDatabase();
    returned = true;
    holder.join();
    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_EQ(Global::DatabaseInstance, nullptr);
}

class CloudConfigureTest : public MainFrameTest {};

TEST_F(CloudConfigureTest, PutsAnUnknownServiceBackToTheDefault)
{
    const struct {
        const char* configured;
        const char* after;
    } cases[] = {
        {"dropbox", "Apple iCloud"}, {"Disabled", "Disabled"}, {"Dropbox", "Dropbox"},
        {"Apple iCloud", "Apple iCloud"}, {"", "Apple iCloud"}, {"Skydrive", "Apple iCloud"},
    };
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    Global::DatabaseInstance = Database::CreateDatabase("/nonexistent/test.edb", key.get(), "alice", "pw");
    ASSERT_NE(Global::DatabaseInstance, nullptr);
    for (const auto& c : cases) {
        Global::DatabaseInstance->UpdateConfiguration(c.configured, "user@example.org", "cloud-pw");
        frame->CloudConfigure();
        std::unique_ptr<Configuration> configuration(Global::DatabaseInstance->GetConfiguration());
        ASSERT_NE(configuration, nullptr);
        EXPECT_EQ(configuration->cloudServiceName, wxString(c.after)) << c.configured;
        EXPECT_EQ(configuration->cloudUserId, wxString("user@example.org"));
        EXPECT_EQ(configuration->cloudPassword, wxString("cloud-pw"));
    }
    // Signed out, nothing is read or changed.
    Global::DatabaseInstance->UpdateConfiguration("dropbox", "", "");
    Global::DatabaseInstance->SignOut();
    frame->CloudConfigure();
    EXPECT_EQ(Global::SynchronizationLock->TryLock(), wxMUTEX_NO_ERROR);  // and the lock is free again
    Global::SynchronizationLock->Unlock();
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
}

// The program as a user meets it: what it says when a menu command has nothing to work on and when a
// new database would replace the existing one, and no file of its own lying visible in the home folder.
TEST(MainFrameProgram, SaysWhatItDoesAndHidesItsLock)
{
    TemporaryFolder folder;
    const std::string script =
        "wait Welcome\nend 8002\nwait DatabaseInitialization\n"
        "set UserId=alice\nset Password=a long pass phrase\nset RepeatPassword=a long pass phrase\n"
        "click 5003\nanswer 5100\nwait frame\nreport\n"
        // Edit and Delete with no record selected.
        "menu 11002\nanswer 5100\nmenu 11603\nanswer 5100\n"
        // A new database over the existing one: kept, not deleted, as the question says; No goes back.
        "menu 9101\nanswer 5103\nwait Welcome\nend 8002\nanswer 5100\nanswer 5104\nwait Welcome\n"
        "end 5101\n";
    ProgramRun run(folder.path);
    run.SetErrorFile(folder.File("errors"));
    std::vector<std::string> home;
    bool lockHidden = false;
    const ProgramResult result = run.Run(script, 60000, [&](const std::string& line) {
        if (line != "DONE report")
            return;
        lockHidden = wxFileName::FileExists(wxGetHomeDir() + "/.brimlock-" + wxGetUserId());
        wxDir dir(wxGetHomeDir());
        wxString name;
        for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS); more; more = dir.GetNext(&name))
            home.push_back(std::string(name.utf8_str()));
    });
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.Matching("TIMEOUT").empty());
    const std::vector<std::string> messages = result.Matching("MODAL message");
    auto said = [&](const std::string& text) {
        for (const std::string& line : messages)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(said("No record is selected. Please select a record in the list first, then choose Edit again."));
    EXPECT_TRUE(said("No record is selected. Please select a record in the list first, then choose Delete again."));
    EXPECT_TRUE(said("the existing database will be kept in its folder under a new name with the date and time"));
    EXPECT_FALSE(said("will delete existing database"));
    // The lock of the one running copy is there, as a dot file; nothing of the program's is visible.
    for (const std::string& name : home)
        EXPECT_EQ(name.rfind("brimlock", 0), std::string::npos) << name;
    EXPECT_TRUE(lockHidden);
    EXPECT_EQ(result.exitCode, 0);
}

// A database copied as the help says is found: the help names the file as the program looks for it
// (its own name with ".edb", in that case; a copy named "Brimlock.edb" is not found on Linux) and the
// folder it looks in, and no other system's paths.
TEST(MainFrameProgram, TheNoDatabaseHelpNamesTheFileAsTheProgramLooksForIt)
{
    TemporaryFolder made;
    {
        ProgramRun run(made.path);
        const ProgramResult result =
            run.Run("wait Welcome\nend 8002\nwait DatabaseInitialization\nset UserId=alice\n"
                    "set Password=a long pass phrase\nset RepeatPassword=a long pass phrase\nclick 5003\n"
                    "answer 5100\nwait frame\nclose\n");
        ASSERT_FALSE(result.timedOut) << result.Transcript();
        EXPECT_EQ(result.Ending(), "exit 0") << result.Transcript();
        ASSERT_TRUE(wxFileName::FileExists(made.File("brimlock.edb")));
    }
    // The database arrives with the name another system gave it: the program does not see it.
    TemporaryFolder folder;
    const std::string arrived = folder.File("Brimlock.edb");
    ASSERT_TRUE(wxCopyFile(made.File("brimlock.edb"), arrived));
    ProgramRun run(folder.path);
    std::string help;
    // The program looks again only once the file was renamed (the test marks it with a file the
    // script waits for).
    const std::string renamed = folder.File("renamed");
    const ProgramResult result = run.Run(
        "wait Welcome\nend 8003\nanswer 5100\nwait Welcome\nwaitfile " + renamed +
            "\nend 8003\nwait SignIn\nend 5101\nwait frame\nclose\n",
        90000, [&](const std::string& line) {
            if (line.rfind("MODAL message", 0) != 0 || !help.empty())
                return;
            help = line;
            // The user does what the help says: the file gets the name it names.
            const std::string named = "Find brimlock.edb file";
            if (help.find(named) != std::string::npos)
                wxRenameFile(arrived, folder.File("brimlock.edb"));
            std::ofstream(renamed) << "renamed";
        });
    EXPECT_FALSE(result.timedOut) << result.Transcript();
    EXPECT_EQ(result.Ending(), "exit 0") << result.Transcript();
    EXPECT_NE(help.find("Find brimlock.edb file"), std::string::npos) << help;
    EXPECT_NE(help.find(folder.path), std::string::npos) << help;
    for (const char* foreign : {"Mac OS X", "/Users/", "Applications", "Brimlock.edb"})
        EXPECT_EQ(help.find(foreign), std::string::npos) << foreign << " in " << help;
    // Found where the help said: the sign-in follows.
    EXPECT_TRUE(result.Has("MODAL SignIn")) << result.Transcript();
}

}  // namespace
