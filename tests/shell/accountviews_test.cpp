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
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/records/account.h"
#include "core/store/table.h"
#include "shell/mainframe.h"
#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"
#include "tests/shell/account_rows.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"

namespace {

class AccountViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
        char pattern[] = "/tmp/brimlock-views.XXXXXX";
        folder = mkdtemp(pattern);
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        const std::string path = folder + "/brimlock.edb";
        ASSERT_TRUE(SaveAccountsDatabase(path, {"bank.example", "mail.example", "shop.example"}));
        if (damagedSlot >= 0)
            Damage(path, damagedSlot);
        frame = OpenSignedInMainFrame(path);
        ASSERT_NE(frame, nullptr);
        accounts = static_cast<PanelAccounts*>(frame->GetRecordPage(0));
    }

    void TearDown() override
    {
        frame->Destroy();
        ServeEvents(20);
        Global::MainFrame = nullptr;
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        wxFileName::Rmdir(wxString::FromUTF8(folder.c_str()), wxPATH_RMDIR_RECURSIVE);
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
    std::string folder;
    MainFrame* frame = nullptr;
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

long long MainThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

class AccountViewsResponsiveness : public ShellFixture {};

// An import's 200,000 accounts on the accounts page reach the menu and the launcher, and the launcher
// draws what it shows of them, within a tenth of a second of the main thread's processor time (what
// the program controls: a busy machine stretches the wall-clock time, not this). The menu and the
// launcher each kept a text of their own per row, the launcher a sorted set of them besides: three
// tenths of a second and more at this many, with the window answering nothing meanwhile. The menu is
// built when it pops up, not here.
TEST_F(AccountViewsResponsiveness, ManyAccountsReachTheMenuAndTheLauncherWithinATenthOfASecond)
{
    const int count = 200000;
    ASSERT_TRUE(main->OnInit());
    RecordPage* accounts = main->GetRecordPage(0);
    for (int i = 1; i <= count; ++i) {
        auto* row = new ItemDescriptor();
        row->title = wxString::Format("site%06d.example", i);
        row->subtitle = "user";
        row->subtitlePrefix = ": ";
        row->id = i;
        accounts->AddRow(row, false);
    }
    ItemDescriptorList* rows = accounts->GetRecords();
    ASSERT_EQ(rows->size(), static_cast<size_t>(count) + 1);

    const long long before = MainThreadCpuMicroseconds();
    main->UpdateAccountViews();
    TouchScreenFrame* launcher = TouchScreenFrame::Instance;
    ASSERT_NE(launcher, nullptr);
    {
        const wxSize client = launcher->GetClientSize();
        wxBitmap canvas(client);
        wxMemoryDC dc(canvas);
        launcher->DrawContent(dc, wxRect(client));
    }
    const long long spent = MainThreadCpuMicroseconds() - before;
    std::printf("%d accounts to the menu and the launcher, drawn: %lld us of the main thread's processor time\n", count,
                spent);
    EXPECT_LT(spent, 100000);

    // And they show what they should: every account, its text, its position.
    ASSERT_EQ(launcher->GetButtonCount(), count + 1);
    EXPECT_EQ(launcher->GetButtonText(count), rows->back()->GetText());
    EXPECT_EQ(launcher->GetButtonText(1), rows->at(1)->GetText());
    recorder.commands.clear();
    launcher->PressButton(count);
    ServeQueuedEvents(main->GetEventHandler());
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].integer, count);
}

}  // namespace
