// The shell keeps the notification-area menu and the launcher in step with the accounts page: after
// the first sign-in's loading, and after every saved or deleted account; after an import of very many
// accounts too, without keeping the window from its events.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <time.h>

#include <wx/dcmemory.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/app/mainloopwatch.h"
#include "core/records/account.h"
#include "core/store/table.h"
#include "shell/mainframe.h"
#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"
#include "tests/shell/account_rows.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"

namespace {

class AccountViewsTest : public MainFrameFolderFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainFrameFolderFixture::SetUp());
        const std::string path = folder + "/brimlock.edb";
        ASSERT_TRUE(SaveAccountsDatabase(path, {"bank.example", "mail.example", "shop.example"}));
        if (damagedSlot >= 0)
            Damage(path, damagedSlot);
        frame = OpenSignedInMainFrame(path);
        ASSERT_NE(frame, nullptr);
        accounts = static_cast<PanelAccounts*>(frame->GetRecordPage(0));
    }

    // The menu and the launcher show the page's rows, in the page's order.
    void ExpectViewsShowTheRows()
    {
        ItemDescriptorList* rows = accounts->GetRecords();
        TouchScreenFrame* launcher = TouchScreenFrame::Instance;
        ASSERT_NE(launcher, nullptr);
        ASSERT_EQ(launcher->GetButtonCount(), static_cast<int>(rows->size()));
        wxMenu* menu = TaskBarIcon::Instance->GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu();
        ASSERT_EQ(menu->GetMenuItemCount() + 1, rows->size());
        for (size_t i = 1; i < rows->size(); ++i) {
            EXPECT_EQ(launcher->GetButtonText(static_cast<int>(i)), rows->at(i)->GetText()) << i;
            EXPECT_EQ(menu->FindItemByPosition(i - 1)->GetItemLabelText(), rows->at(i)->GetText()) << i;
            EXPECT_EQ(menu->FindItemByPosition(i - 1)->GetId(), ID_TASKBAR_FIRST_ACCOUNT + static_cast<int>(i));
        }
    }

    void Type(const char* name, const wxString& text)
    {
        auto* input = dynamic_cast<wxTextCtrl*>(accounts->FindWindow(name));
        ASSERT_NE(input, nullptr) << name;
        input->ChangeValue(text);
        input->MarkDirty();
    }

    void Click(int id)
    {
        wxWindow* button = accounts->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        SendCommand(button, wxEVT_BUTTON);
    }

    // One bit of an account's slot flipped in the file, as a disk or a copy damages it: the slot no
    // longer decrypts to a record (one user, so the slots follow the header and two key slots).
    static void Damage(const std::string& path, int slot)
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t at = static_cast<size_t>(Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4) +
                          static_cast<size_t>(slot) * Table::RecordSize + 64 + 5;
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    int damagedSlot = -1;  // set by a test's fixture before SetUp
    PanelAccounts* accounts = nullptr;
    RecordingShellServices services;
};

TEST_F(AccountViewsTest, SavedAndDeletedAccountsReachTheMenuAndTheLauncher)
{
    ExpectViewsShowTheRows();

    // A new account sorted into the middle.
    Click(PanelAccounts::Facts.addId);
    Type("Provider", "lake.example");
    Type("Id", "bob");
    Click(PanelAccounts::Facts.saveId);
    ASSERT_EQ(accounts->GetRecords()->size(), 5u);
    EXPECT_EQ(TouchScreenFrame::Instance->GetButtonText(2), "lake.example: bob");
    ExpectViewsShowTheRows();

    // A rename that moves the last account to the front.
    ClickRow(accounts, 4);
    ASSERT_EQ(accounts->GetRecords()->at(4)->title, "shop.example");
    Click(PanelAccounts::Facts.editId);
    Type("Provider", "aardvark.example");
    services.answer = wxYES;  // the new provider gives the account another automatic password: save anyway
    Click(PanelAccounts::Facts.saveId);
    EXPECT_EQ(TouchScreenFrame::Instance->GetButtonText(1), "aardvark.example: ann");
    ExpectViewsShowTheRows();

    // A deleted account goes from both.
    services.answer = wxYES;
    ClickRow(accounts, 2);
    wxCommandEvent remove(wxEVT_MENU, PanelAccounts::Facts.editId);
    accounts->OnDeleteRecord(remove);
    ASSERT_EQ(accounts->GetRecords()->size(), 4u);
    ExpectViewsShowTheRows();

    // Releasing the database empties both; the launcher stays.
    frame->ReleaseDatabase();
    EXPECT_EQ(TouchScreenFrame::Instance->GetButtonCount(), 0);
    EXPECT_EQ(TaskBarIcon::Instance->GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu()->GetMenuItemCount(),
              0u);
}

// A record whose slot is damaged shows in the notification-area menu and on the launcher as its row
// reads on the page, title and reason apart and whole: they once ran together ("This record cannot be
// readThe database file is damaged...").
class DamagedAccountViewsTest : public AccountViewsTest {
protected:
    DamagedAccountViewsTest() { damagedSlot = 1; }
};

TEST_F(DamagedAccountViewsTest, ADamagedRecordReadsWholeInTheMenuAndOnTheLauncher)
{
    const std::string said = "This record cannot be read. The database file is damaged. Restore it from a backup.";
    ItemDescriptorList* rows = accounts->GetRecords();
    int damaged = -1;
    for (size_t i = 1; i < rows->size(); ++i)
        if (rows->at(i)->title == RecordPage::UnreadableTitle)
            damaged = static_cast<int>(i);
    ASSERT_GT(damaged, 0) << "the damaged slot reads as a record";
    ExpectViewsShowTheRows();

    // The menu's item as the toolkit holds it (what the notification area draws).
    wxMenu* menu = TaskBarIcon::Instance->GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu();
    const std::vector<const char*> native = NativeLabelTexts(menu);
    ASSERT_EQ(native.size(), 2 * (rows->size() - 1));
    EXPECT_EQ(std::string(native[2 * (damaged - 1)]), said);
    // The launcher breaks its label between words.
    EXPECT_EQ(std::string(TouchScreenFrame::Instance->GetButtonText(damaged).utf8_str()), said);
    const std::vector<wxString> lines = TouchScreenFrame::Instance->GetLabelLines(damaged);
    ASSERT_FALSE(lines.empty());
    for (const wxString& line : lines) {
        const std::string shown(line.utf8_str());
        EXPECT_EQ(shown.find("readThe"), std::string::npos) << shown;
    }
    EXPECT_EQ(said.rfind(std::string(lines[0].utf8_str()), 0), 0u) << lines[0];
}

// The main window over the accounts page's rows that a test adds, the menu and the launcher fed from
// them.
class ManyAccountRowsFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        ASSERT_TRUE(main->OnInit());
        accounts = main->GetRecordPage(0);
        MainLoopWatch::Install();
    }

    void TearDown() override
    {
        MainLoopWatch::Uninstall();
        ShellFixture::TearDown();
    }

    // count accounts "<stem>NNNNNN.example: user" on the page, after the rows it has.
    void AddAccounts(int count, const char* stem)
    {
        for (int i = 1; i <= count; ++i) {
            auto* row = new ItemDescriptor();
            row->title = wxString::Format("%s%06d.example", stem, i);
            row->subtitle = "user";
            row->subtitlePrefix = ": ";
            row->id = i;
            accounts->AddRow(row, false);
        }
    }

    TouchScreenFrame* Launcher() const { return TouchScreenFrame::Instance; }
    int Buttons() const { return Launcher() != nullptr ? Launcher()->GetButtonCount() : 0; }
    size_t MenuAccounts() const
    {
        return TaskBarIcon::Instance->GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu()->GetMenuItemCount();
    }
    // Whether the launcher shows as many buttons as the page has rows, the first and the last
    // account's as the page has them (cheap enough to wait for).
    bool LauncherShowsAsManyAsThePage() const
    {
        ItemDescriptorList* rows = accounts->GetRecords();
        const int last = static_cast<int>(rows->size()) - 1;
        return Buttons() == last + 1 &&
               (last < 1 || (Launcher()->GetButtonText(1) == rows->at(1)->GetText() &&
                             Launcher()->GetButtonText(last) == rows->at(last)->GetText()));
    }
    // Whether the launcher shows the page's rows, every one of them, as they are now.
    ::testing::AssertionResult LauncherShowsThePage() const
    {
        ItemDescriptorList* rows = accounts->GetRecords();
        if (Buttons() != static_cast<int>(rows->size()))
            return ::testing::AssertionFailure() << Buttons() << " buttons for " << rows->size() << " rows";
        for (size_t i = 1; i < rows->size(); ++i) {
            if (Launcher()->GetButtonText(static_cast<int>(i)) != rows->at(i)->GetText())
                return ::testing::AssertionFailure()
                       << "button " << i << ": " << Launcher()->GetButtonText(static_cast<int>(i)) << ", row "
                       << rows->at(i)->GetText();
        }
        return ::testing::AssertionSuccess();
    }

    RecordPage* accounts = nullptr;
};

class AccountViewsResponsiveness : public ManyAccountRowsFixture {};
// Run by the sanitizers' build too (whose figures of time the responsiveness suite cannot hold).
class AccountViewsCopiedInSlices : public ManyAccountRowsFixture {};

// An import's 200,000 accounts on the accounts page reach the menu and the launcher, copied a slice at
// a time between the window's other events: no step of its event loop takes 50 ms of the main
// thread's processor time (what the program controls: a busy machine stretches the wall-clock time,
// not this). At one go the copy took half a tenth of a second of it on a loaded machine at 100,000
// accounts; the menu and the launcher keeping a text of their own per row (and the launcher a sorted
// set of them) took three tenths and more. The launcher draws what it shows of them within a tenth of
// a second; the menu is built when it pops up, not here.
TEST_F(AccountViewsResponsiveness, ManyAccountsReachTheMenuAndTheLauncherBetweenTheWindowsEvents)
{
    const int count = 200000;
    AddAccounts(count, "site");
    ItemDescriptorList* rows = accounts->GetRecords();
    ASSERT_EQ(rows->size(), static_cast<size_t>(count) + 1);

    main->UpdateAccountViews();
    EXPECT_EQ(Launcher(), nullptr) << "the copy is made by the event loop, not at once";
    MainLoopWatch::Reset();
    ASSERT_TRUE(ServeEventsUntil([&] { return Buttons() == count + 1; }));
    const MainLoopWatch::Step longest = MainLoopWatch::LongestStep();
    std::printf("%d accounts to the menu and the launcher: the longest step took %lld us of the main thread's "
                "processor time (event %d, %s)\n",
                count, longest.cpuMicroseconds, longest.eventType, longest.object.c_str());
    EXPECT_LT(longest.cpuMicroseconds, 50000) << longest.eventType << " " << longest.object;

    TouchScreenFrame* launcher = Launcher();
    const long long before = MainThreadCpuMicroseconds();
    {
        const wxSize client = launcher->GetClientSize();
        wxBitmap canvas(client);
        wxMemoryDC dc(canvas);
        launcher->DrawContent(dc, wxRect(client));
    }
    const long long spent = MainThreadCpuMicroseconds() - before;
    std::printf("%d accounts on the launcher, drawn: %lld us of the main thread's processor time\n", count, spent);
    EXPECT_LT(spent, 100000);

    // And they show what they should: every account, its text, its position.
    EXPECT_TRUE(LauncherShowsThePage());
    recorder.commands.clear();
    launcher->PressButton(count);
    ServeQueuedEvents(main->GetEventHandler());
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].integer, count);
}

// While a large list is copied, the menu and the launcher keep the last list they got, whole; a few
// rows, or none (a sign-out), reach them at once and end the copy being made. The page's rows may
// change before or between two slices with or without a word to the window: no slice reads them then
// (the address sanitizer's build runs this too), and what the views get at the end is the page's rows
// as they are, never old ones and new ones mixed.
TEST_F(AccountViewsCopiedInSlices, RowsThatChangeWhileTheirCopyIsMadeAreNeverMixedNorReadFreed)
{
    // Enough for a copy in slices. (Slices that rows change between: AccountRowsCopyMaking; here the
    // window's part, the copy made anew from the rows as they are now.)
    const int many = static_cast<int>(AccountRowsCopy::SlicedFrom) * 5;
    const struct {
        const char* name;
        bool toldBetweenSlices;                 // UpdateAccountViews after the change
        std::function<void()> change;
    } cases[] = {
        {"signed out, the window told", true, [this] { accounts->UnloadData(); }},
        {"emptied without a word", false, [this] { accounts->UnloadData(); }},
        {"reloaded with other accounts without a word", false,
         [this, many] {
             accounts->UnloadData();
             AddAccounts(many, "new");
         }},
        {"an account deleted without a word", false,
         [this, many] {
             ItemDescriptor* row = accounts->GetRecords()->at(many - 5);
             accounts->DeleteRow(row);
             delete row;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->UnloadData();
        AddAccounts(3, "old");
        main->UpdateAccountViews();
        ASSERT_EQ(Buttons(), 4) << "a few rows reach the launcher at once";
        ASSERT_EQ(MenuAccounts(), 3u);

        accounts->UnloadData();
        AddAccounts(many, "big");
        main->UpdateAccountViews();
        ASSERT_EQ(Buttons(), 4) << "many rows come from the event loop";
        EXPECT_EQ(Launcher()->GetButtonText(1), "old000001.example: user") << "the last list, whole";
        EXPECT_EQ(MenuAccounts(), 3u);

        c.change();
        if (c.toldBetweenSlices) {
            main->UpdateAccountViews();
            EXPECT_TRUE(LauncherShowsThePage()) << "no rows: at once";
            EXPECT_EQ(MenuAccounts(), 0u);
        }
        ServeQueuedEvents(main->GetEventHandler());
        ASSERT_TRUE(ServeEventsUntil([&] { return LauncherShowsAsManyAsThePage(); }));
        EXPECT_TRUE(LauncherShowsThePage());
        if (accounts->GetRecords()->size() <= 1) {
            EXPECT_EQ(MenuAccounts(), 0u);
        }
        // Nothing of a copy given up comes later.
        ServeEventsPastTimers(20);
        EXPECT_TRUE(LauncherShowsThePage());
    }

    // The window goes (the fixture's end) with a copy under way, its block let go with it.
    accounts->UnloadData();
    AddAccounts(many, "last");
    main->UpdateAccountViews();
    EXPECT_FALSE(LauncherShowsAsManyAsThePage());
}

// A sign-out while many rows are copied: the sign-out gives the menu and the launcher what they show
// then, and empties a hidden accounts page in later turns of the loop; nothing of its rows reaches
// them meanwhile, neither from the copy under way nor from an update asked for before the page is
// emptied.
TEST_F(AccountViewsCopiedInSlices, ASignOutWhileManyRowsAreCopiedLetsNoneOfThemThrough)
{
    const int many = static_cast<int>(AccountRowsCopy::SlicedFrom) * 5;
    AddAccounts(3, "old");
    main->UpdateAccountViews();
    ASSERT_EQ(Buttons(), 4);
    accounts->UnloadData();
    AddAccounts(many, "big");
    main->UpdateAccountViews();

    SignOut();
    ServeEventsPastTimers(20);
    // Signed in again (without an update of the views): the launcher shows the accounts it holds.
    ASSERT_TRUE(Global::DatabaseInstance->SignIn("alice", "pw"));
    ServeQueuedEvents(main->GetEventHandler());
    EXPECT_EQ(Buttons(), 4);
    EXPECT_EQ(Launcher()->GetButtonText(1), "old000001.example: user");

    // Signed out, the launcher offers only its button that opens the window, the menu no account.
    SignOut();
    main->UpdateAccountViews();
    EXPECT_EQ(Buttons(), 1);
    EXPECT_EQ(MenuAccounts(), 0u);
    ServeEventsPastTimers(20);
    ASSERT_TRUE(Global::DatabaseInstance->SignIn("alice", "pw"));
    ServeQueuedEvents(main->GetEventHandler());
    EXPECT_EQ(Buttons(), 1);
}

// While the launcher and the menu show the last list they got, a copy of newer rows being made, an
// item or button whose account the page no longer lists at its position sends nothing: the command
// carries only the position, and the page's row there is another account than the one shown.
TEST_F(AccountViewsCopiedInSlices, AButtonOfTheLastListActsOnlyOnTheAccountItShows)
{
    AddAccounts(3, "old");
    main->UpdateAccountViews();
    ASSERT_EQ(Buttons(), 4);
    accounts->UnloadData();
    AddAccounts(static_cast<int>(AccountRowsCopy::SlicedFrom) * 5, "new");
    main->UpdateAccountViews();
    ASSERT_EQ(Launcher()->GetButtonText(1), "old000001.example: user");

    auto pressed = [&](int position) {
        recorder.commands.clear();
        Launcher()->PressButton(position);
        wxCommandEvent click(wxEVT_MENU, ID_TASKBAR_FIRST_ACCOUNT + position);
        TaskBarIcon::Instance->ProcessEvent(click);
        ServeQueuedEvents(main->GetEventHandler());
        std::vector<int> positions;
        for (const CommandRecorder::Command& command : recorder.commands)
            if (command.id == ID_TASKBAR_DYNAMIC_MENU_ITEM)
                positions.push_back(command.integer);
        return positions;
    };
    EXPECT_TRUE(pressed(1).empty()) << "the page lists new000001, the button old000001";
    ASSERT_TRUE(ServeEventsUntil([&] { return LauncherShowsAsManyAsThePage(); }));
    EXPECT_EQ(pressed(1), std::vector<int>({1, 1})) << "the launcher's and the menu's";
}

}  // namespace
