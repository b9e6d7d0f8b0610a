// The notification-area icon: its menu from the accounts page's rows, the commands its entries queue
// to the main window, and the real icon in a notification area (trayer on the test's display),
// pressed with xdotool.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/modalhook.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"
#include "tests/shell/account_rows.h"
#include "tests/support/command_output.h"
#include "tests/support/delivered_input.h"
#include "tests/support/heap_scan.h"
#include "tests/support/notification_area.h"
#include "tests/support/window_manager.h"

namespace {

using TaskBarIconTest = ShellFixture;

// A menu as one line: "id label" per item, "---" for a separator, a submenu in brackets.
wxString Describe(wxMenu* menu)
{
    wxString text;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (!text.empty())
            text += " / ";
        if (item->IsSeparator()) {
            text += wxString::Format("%d ---", item->GetId());
            continue;
        }
        text += wxString::Format("%d ", item->GetId()) + item->GetItemLabelText();
        if (item->GetSubMenu() != nullptr)
            text += " [" + Describe(item->GetSubMenu()) + "]";
    }
    return text;
}

TEST_F(TaskBarIconTest, MenuHoldsTheAccountsInRowOrder)
{
    const struct {
        int accounts;
        const char* menu;
    } cases[] = {
        {0, "15000 Online Accounts - Sign in [] / 14003 Open Brim Lock / 14002 Touch Screen / 14004 Sign Out"},
        {1, "15000 Online Accounts - Sign in [16001 site0001.example: user] / 14001 --- / 14003 Open Brim Lock / "
            "14002 Touch Screen / 14004 Sign Out"},
        {3, "15000 Online Accounts - Sign in [16001 site0001.example: user / 16002 site0002.example: user / "
            "16003 site0003.example: user] / 14001 --- / 14003 Open Brim Lock / 14002 Touch Screen / "
            "14004 Sign Out"},
    };
    Global::AppTitle = "Brim Lock";
    TaskBarIcon icon;
    EXPECT_EQ(icon.GetShownMenu(), nullptr) << "no menu before the first rows";
    for (const auto& c : cases) {
        AccountRows rows(AccountRows::Numbered(c.accounts));
        icon.UpdateAccountList(rows.get());
        ASSERT_NE(icon.GetShownMenu(), nullptr);
        EXPECT_EQ(Describe(icon.GetShownMenu()), c.menu) << c.accounts << " accounts";
    }
    // An empty list (the database released) reads as no accounts.
    ItemDescriptorList empty;
    icon.UpdateAccountList(&empty);
    EXPECT_EQ(Describe(icon.GetShownMenu()), cases[0].menu);
}

TEST_F(TaskBarIconTest, LabelsShowRowTextsAsTheyAre)
{
    const wxString thousand(wxT('x'), 1000);
    const struct {
        wxString provider;
        wxString shown;  // what the item shows
    } cases[] = {
        {"AT&T", "AT&T: bob"},
        {"_under_score_", "_under_score_: bob"},
        {"tab\there", "tab here: bob"},
        {"two\nlines", "two lines: bob"},
        {wxString::FromUTF8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), wxString::FromUTF8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d: bob")},
        {wxString::FromUTF8("\xf0\x9f\x94\x91 keys"), wxString::FromUTF8("\xf0\x9f\x94\x91 keys: bob")},
        {thousand, wxString(wxT('x'), TaskBarIcon::MaxLabelLength) + wxT("\u2026")},
    };
    AccountRows rows;
    for (const auto& c : cases)
        rows.Add(c.provider, "bob");
    TaskBarIcon icon;
    icon.UpdateAccountList(rows.get());
    wxMenu* accounts = icon.GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu();
    ASSERT_EQ(accounts->GetMenuItemCount(), WXSIZEOF(cases));
    for (size_t i = 0; i < WXSIZEOF(cases); ++i)
        EXPECT_EQ(accounts->FindItemByPosition(i)->GetItemLabelText(), cases[i].shown) << i;
}

TEST_F(TaskBarIconTest, PositionsBeyond15999GetNoItem)
{
    AccountRows rows(AccountRows::Numbered(16000));
    delete rows->at(7);
    rows->at(7) = nullptr;  // a position without a row is skipped
    TaskBarIcon icon;
    icon.UpdateAccountList(rows.get());
    wxMenu* accounts = icon.GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu();
    EXPECT_EQ(accounts->GetMenuItemCount(), 15998u);
    EXPECT_EQ(accounts->FindItemByPosition(accounts->GetMenuItemCount() - 1)->GetId(), ID_TASKBAR_LAST_ACCOUNT);
    EXPECT_EQ(accounts->FindItem(ID_TASKBAR_FIRST_ACCOUNT + 7), nullptr);
    delete rows->at(0);
    rows->at(0) = nullptr;
}

// The notification-area menu names the accounts only while a user is signed in.
TEST_F(TaskBarIconTest, NamesNoAccountWhileNobodyIsSignedIn)
{
    AccountRows rows({{"bank.example.org", "secret-id"}, {"mail.example.org", "secret-id"}});
    TaskBarIcon icon;
    icon.UpdateAccountList(rows.get());

    const wxString signedIn = Describe(icon.GetShownMenu());
    EXPECT_TRUE(signedIn.Contains("bank.example.org")) << signedIn;
    EXPECT_TRUE(signedIn.Contains("mail.example.org")) << signedIn;

    SignOut();
    const wxString signedOut = Describe(icon.GetShownMenu());
    EXPECT_FALSE(signedOut.Contains("example.org")) << signedOut;
    EXPECT_FALSE(signedOut.Contains("secret-id")) << signedOut;
    EXPECT_TRUE(signedOut.Contains("Open " + Global::AppTitle)) << signedOut;

    // They come back with the next sign-in, without a rebuild.
    ASSERT_TRUE(Global::DatabaseInstance->SignIn("alice", "pw"));
    EXPECT_EQ(Describe(icon.GetShownMenu()), signedIn);
}

// Open, Sign Out and the accounts, as a click on the entry sends them, against the state of the main
// window (minimised on a desktop with a window manager); the launcher's Open button does the same as
// the menu's.
class DesktopEntriesTest : public ShellFixture {
protected:
    // The window manager is there before the windows, as on a desktop.
    void SetUp() override
    {
        ASSERT_TRUE(WindowManager::Start());
        ShellFixture::SetUp();
    }
};

TEST_F(DesktopEntriesTest, QueueTheirCommands)
{
    const struct {
        const char* name;
        int entry;  // menu id; 0 for the launcher's Open button
        bool mainShown, mainMinimised, signedIn;
        int command, integer;  // -1: none
        bool mainShownAfter;
    } cases[] = {
        {"Open, window shown", ID_TASKBAR_OPEN, true, false, true, -1, 0, true},
        {"Open, window shown, signed out", ID_TASKBAR_OPEN, true, false, false, ID_SIGN_IN, 0, true},
        {"Open, window hidden", ID_TASKBAR_OPEN, false, false, true, ID_SIGN_IN, 0, true},
        {"Open, window hidden, signed out", ID_TASKBAR_OPEN, false, false, false, ID_SIGN_IN, 0, true},
        {"Open, window minimised", ID_TASKBAR_OPEN, true, true, true, ID_SIGN_IN, 0, true},
        {"launcher Open, window shown", 0, true, false, true, -1, 0, true},
        {"launcher Open, window hidden", 0, false, false, false, ID_SIGN_IN, 0, true},
        {"Sign Out", ID_TASKBAR_SIGN_OUT, true, false, true, ID_SIGN_OUT, 0, true},
        {"second account", ID_TASKBAR_FIRST_ACCOUNT + 2, false, false, true, ID_TASKBAR_DYNAMIC_MENU_ITEM, 2, false},
        {"Touch Screen", ID_TASKBAR_TOUCH_SCREEN, false, false, true, -1, 0, false},
    };
    AccountRows rows(AccountRows::Numbered(3));
    TaskBarIcon icon;
    icon.UpdateAccountList(rows.get());
    TouchScreenFrame::Update(rows.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn && !Global::IsSignedIn()) {
            ASSERT_TRUE(Global::DatabaseInstance->SignIn("alice", "pw"));
        } else if (!c.signedIn) {
            SignOut();
        }
        main->Show(c.mainShown);
        if (c.mainShown) {
            ASSERT_TRUE(WindowManager::WaitUntilFramed(main));
        }
        if (c.mainMinimised) {
            main->Iconize(true);
            ASSERT_TRUE(ServeEventsUntil([&] { return main->IsIconized(); }));
        }
        ServeQueuedEvents(main->GetEventHandler());
        recorder.commands.clear();
        if (c.entry == 0) {
            TouchScreenFrame::Instance->PressButton(0);
        } else {
            wxCommandEvent click(wxEVT_MENU, c.entry);
            icon.ProcessEvent(click);
        }
        // A command the entry queued is handled before a call queued after it.
        ServeQueuedEvents(main->GetEventHandler());
        if (c.command < 0) {
            EXPECT_TRUE(recorder.commands.empty());
        } else {
            ASSERT_EQ(recorder.commands.size(), 1u);
            EXPECT_EQ(recorder.commands[0].id, c.command);
            EXPECT_EQ(recorder.commands[0].integer, c.integer);
        }
        EXPECT_EQ(main->IsShown(), c.mainShownAfter);
        // The window manager restores a minimised window when it gets to it, not at once.
        ServeEventsUntil([&] { return !main->IsIconized(); });
        EXPECT_FALSE(main->IsIconized());
    }
}

TEST_F(TaskBarIconTest, ClicksDuringShutdownDoNothing)
{
    AccountRows rows(AccountRows::Numbered(3));
    TaskBarIcon icon;
    icon.UpdateAccountList(rows.get());
    TouchScreenFrame::Update(rows.get());
    ASSERT_TRUE(WaitUntilMapped(TouchScreenFrame::Instance));
    TouchScreenFrame::Instance->Hide();
    Global::MainFrame = nullptr;
    for (int id : {int(ID_TASKBAR_OPEN), int(ID_TASKBAR_SIGN_OUT), int(ID_TASKBAR_TOUCH_SCREEN), ID_TASKBAR_FIRST_ACCOUNT + 1}) {
        wxCommandEvent click(wxEVT_MENU, id);
        icon.ProcessEvent(click);
    }
    TouchScreenFrame::Instance->PressButton(0);
    TouchScreenFrame::Instance->PressButton(1);
    wxTaskBarIconEvent doubleClick(wxEVT_TASKBAR_LEFT_DCLICK, &icon);
    icon.ProcessEvent(doubleClick);
    // What the X server says of the launcher's hiding is handled too, with anything queued.
    ServeDeliveredInput(main->GetEventHandler());
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_FALSE(main->IsShown());
    EXPECT_FALSE(TouchScreenFrame::Instance->IsShown());
    Global::MainFrame = main;
}

// The menu and the launcher stay usable while the sign-in dialog is up: asking for a sign-in again
// then opens no second dialog.
TEST_F(TaskBarIconTest, ASecondSignInDuringTheDialogOpensNoSecondDialog)
{
    class Nested : public wxModalDialogHook {
    public:
        explicit Nested(MainFrame* frame) : frame(frame) {}
        int dialogs = 0;

    protected:
        int Enter(wxDialog*) override
        {
            if (++dialogs == 1)
                frame->SignIn();
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}

    private:
        MainFrame* frame;
    } hook(main);
    hook.Register();
    SignOut();
    main->SignIn();
    hook.Unregister();
    EXPECT_EQ(hook.dialogs, 1);
    EXPECT_FALSE(Global::IsSignedIn());
}

// The real icon: trayer gives the display a notification area, xdotool presses the icon.
class RealIconTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(NotificationArea::Start());
        TaskBarIcon::Initialize();
        ASSERT_NE(TaskBarIcon::Instance, nullptr);
        ASSERT_TRUE(TaskBarIcon::Instance->IsShownInNotificationArea());
        ASSERT_TRUE(NotificationArea::WaitForIcon(iconAt));
        TaskBarIcon::Instance->Bind(wxEVT_TASKBAR_RIGHT_DOWN, [this](wxTaskBarIconEvent& event) {
            ++rightDowns;
            event.Skip();
        });
        TaskBarIcon::Instance->Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent& event) {
            ++doubleClicks;
            event.Skip();
        });
        TaskBarIcon::Instance->Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent& event) {
            ++leftDowns;
            event.Skip();
        });
    }

    // Runs xdotool on another thread while this one serves the toolkit's events (a pop-up menu runs
    // its own loop inside them); waitFor is waited for before the second command. Then serves the
    // events until arrived() holds: the presses have reached the icon (a busy machine delivers them
    // late), with a bound that only a lost press reaches.
    void Press(const std::function<bool()>& arrived, const std::string& first, std::atomic<bool>* waitFor = nullptr,
               const std::string& second = "")
    {
        const std::string move = "xdotool mousemove " + std::to_string(iconAt.x) + " " + std::to_string(iconAt.y) + " ";
        auto done = std::async(std::launch::async, [=] {
            CommandOutput(move + first);
            if (waitFor != nullptr) {
                for (int i = 0; i < 6000 && !*waitFor; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                CommandOutput(second);
            }
        });
        ServeEventsUntil([&] { return done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                         60000);
        EXPECT_TRUE(ServeEventsUntil(arrived, 60000));
        // And whatever else the presses brought.
        ServeDeliveredInput();
    }

    wxPoint iconAt;
    int rightDowns = 0;
    int leftDowns = 0;
    int doubleClicks = 0;
};

TEST_F(RealIconTest, ARightPressOpensTheMenuAndAChoiceQueuesOneCommand)
{
    AccountRows rows(AccountRows::Numbered(3));
    // However often the menu was rebuilt, a click queues one command.
    for (int i = 0; i < 5; ++i) {
        TaskBarIcon::UpdateMenu(rows.get());
        TaskBarIcon::Instance->GetShownMenu();
    }
    std::atomic<bool> opened{false};
    TaskBarIcon::Instance->GetShownMenu()->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        opened = true;
        event.Skip();
    });
    // The second account: into the submenu, one down. A click, as a user's: the keys follow once the
    // menu shows, however late. (A release sent only then could come half a second after the press,
    // outside the menu, and the toolkit closes a menu on such a release.)
    Press([&] { return rightDowns > 0; }, "click 3", &opened, "xdotool key Down Right Down Return");
    EXPECT_EQ(rightDowns, 1);
    ASSERT_TRUE(ServeEventsUntil([&] { return !recorder.commands.empty(); }, 60000));
    ServeDeliveredInput(main->GetEventHandler());
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].id, ID_TASKBAR_DYNAMIC_MENU_ITEM);
    EXPECT_EQ(recorder.commands[0].integer, 2);
}

// The menu a right-click showed goes once it has closed, and the labels its items gave the toolkit
// (the accounts' names and ids, UTF-8) are wiped first: nothing of them waits for the next right-click.
TEST_F(RealIconTest, AMenuThatWasShownGoesWithItsLabelsWiped)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    // Freed blocks are kept aside, so the labels' places can still be read once the toolkit freed them.
    HeapScan::KeptFreedBlocks kept;
    AccountRows rows(AccountRows::Numbered(2));
    TaskBarIcon::UpdateMenu(rows.get());
    wxMenu* menu = TaskBarIcon::Instance->GetShownMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<const char*> held = NativeLabelTexts(menu->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu());
    ASSERT_EQ(held.size(), 4u);
    ASSERT_EQ(std::string(held[0]), "site0001.example: user");
    std::atomic<bool> opened{false};
    menu->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        opened = true;
        event.Skip();
    });
    Press([&] { return rightDowns > 0; }, "click 3", &opened, "xdotool key Escape");
    // The menu goes in a call the icon queues once its pop-up has closed.
    ServeDeliveredInput(TaskBarIcon::Instance);
    EXPECT_EQ(rightDowns, 1);
    EXPECT_TRUE(opened);
    for (const char* text : held)
        EXPECT_EQ(text[0], '\0') << "a label of the closed menu is still held: " << text;
    EXPECT_TRUE(recorder.commands.empty());
    // The next right-click gets a menu of its own, with the accounts.
    wxMenu* next = TaskBarIcon::Instance->GetShownMenu();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu()->GetMenuItemCount(), 2u);
}

TEST_F(RealIconTest, ADoubleClickBringsTheLauncherBack)
{
    AccountRows rows(AccountRows::Numbered(3));
    TouchScreenFrame::Update(rows.get());
    ASSERT_NE(TouchScreenFrame::Instance, nullptr);
    ASSERT_TRUE(WaitUntilMapped(TouchScreenFrame::Instance));
    TouchScreenFrame::Instance->Hide();
    Press([&] { return doubleClicks > 0; }, "click --repeat 2 --delay 80 1");
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_TRUE(TouchScreenFrame::Instance->IsShown());
    // Two presses far apart in time are no double click (the toolkit makes one of the second press
    // at once, if at all: it would come with it).
    ASSERT_TRUE(WaitUntilMapped(TouchScreenFrame::Instance));
    TouchScreenFrame::Instance->Hide();
    const int before = leftDowns;
    Press([&] { return leftDowns >= before + 2; }, "click 1 sleep 0.6 click 1");
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_FALSE(TouchScreenFrame::Instance->IsShown());
}

}  // namespace
