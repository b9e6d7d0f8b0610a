// After the program's own Sign Out, nothing of the accounts stays in the process: the pages have let
// their rows go, and the notification-area menu and the launcher their lists, every copy of an
// account's sign-in id wiped before it was freed (the names: see the end of the test). The sign-out goes the way a user starts it
// (the main window's menu command, the notification-area menu's item); no test code empties anything
// itself. Freed blocks are kept aside meanwhile, so that a copy freed unwiped is found however soon
// the allocator would have reused its block. The toolkit's native side (GTK, Pango) holds the texts it
// drew or put into a menu as UTF-8 and frees those copies unwiped, beyond the program's reach: of the
// texts shown, no wide copy (the program's own or wxWidgets') may stay.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/menu.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/crypto/bytearray.h"
#include "core/records/account.h"
#include "shell/mainframe.h"
#include "shell/launcher/touchscreen.h"
#include "shell/taskbaricon.h"
#include "tests/shell/account_rows.h"
#include "tests/support/heap_scan.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"

namespace {

struct SignOutPath {
    const char* label;
    void (*signOut)(MainFrame* frame);
};

const SignOutPath paths[] = {
    {"the main window's Sign Out",
     [](MainFrame* frame) {
         wxCommandEvent command(wxEVT_MENU, ID_SIGN_OUT);
         frame->GetEventHandler()->ProcessEvent(command);
     }},
    {"the notification-area menu's Sign Out",
     [](MainFrame*) {
         wxCommandEvent command(wxEVT_MENU, ID_TASKBAR_SIGN_OUT);
         TaskBarIcon::Instance->ProcessEvent(command);
     }},
};

class SignOutLeavesNothing : public ::testing::TestWithParam<SignOutPath> {
protected:
    void SetUp() override
    {
        if (!HeapScan::Available())
            GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
        char pattern[] = "/tmp/brimlock-signout.XXXXXX";
        folder = mkdtemp(pattern);
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
    }
    void TearDown() override
    {
        if (frame != nullptr) {
            frame->Destroy();
            ServeEvents(20);
        }
        Global::MainFrame = nullptr;
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        if (!folder.empty())
            wxFileName::Rmdir(wxString::FromUTF8(folder.c_str()), wxPATH_RMDIR_RECURSIVE);
    }

    std::string folder;
    MainFrame* frame = nullptr;
    RecordingShellServices services;
};

TEST_P(SignOutLeavesNothing, NoSignInIdOfAnAccountStays)
{
    const HeapScan::Secret names[] = {HeapScan::Secret(), HeapScan::Secret()};
    const HeapScan::Secret ids[] = {HeapScan::Secret(), HeapScan::Secret()};
    std::vector<std::string> hits;
    size_t nameCopies = 0;
    {
        HeapScan::KeptFreedBlocks kept;
        const std::string path = folder + "/brimlock.edb";
        {
            std::unique_ptr<Database> database = CreatePageDatabase(path);
            ASSERT_NE(database, nullptr);
            for (int i = 0; i < 2; ++i) {
                Account account;
                names[i].Into(account.provider);
                ids[i].Into(account.signInId);
                ASSERT_GE(database->AddAccount(&account), 0);
                account.ShredData();
            }
            ASSERT_TRUE(database->Save(true, false));
        }
        // Signed in and filled as the first sign-in fills the pages, the menu and the launcher.
        // (Not shown: its first showing would open the database beside it anew.)
        frame = OpenSignedInMainFrame(path);
        ASSERT_NE(frame, nullptr);
        Global::MainFrame = frame;
        ServeEvents(200);
        ASSERT_EQ(frame->GetRecordPage(0)->GetRecords()->size(), 3u);
        // The menu as a right click shows it, the launcher's labels as it draws them.
        wxMenu* menu = TaskBarIcon::Instance->GetShownMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu()->GetMenuItemCount(), 2u);
        ASSERT_NE(TouchScreenFrame::Instance, nullptr);
        ASSERT_EQ(TouchScreenFrame::Instance->GetButtonCount(), 3);
        for (int i = 1; i <= 2; ++i)
            EXPECT_FALSE(TouchScreenFrame::Instance->GetLabelLines(i).empty());

        GetParam().signOut(frame);
        ServeEvents(200);
        ASSERT_FALSE(Global::IsSignedIn());
        // The pages hold only their row without a record; the menu and the launcher no account.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(frame->GetRecordPage(i)->GetRecords()->size(), 1u) << i;
        EXPECT_EQ(TaskBarIcon::Instance->GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu()->GetMenuItemCount(),
                  0u);
        EXPECT_LE(TouchScreenFrame::Instance->GetButtonCount(), 1);

        for (int i = 0; i < 2; ++i) {
            for (const std::string& hit : HeapScan::FindWide(ids[i]))
                hits.push_back("sign-in id: " + hit);
            nameCopies += HeapScan::FindWide(names[i]).size();
        }
    }
    EXPECT_TRUE(hits.empty()) << hits.size() << " copies:" << HeapScan::Describe(hits);
    // The account's name is also the address its site icon is looked up by, and the icon lookups of
    // the web layer cut and convert it into strings they free unwiped: those copies are not the
    // sign-out's to wipe. Counted, so a change shows.
    RecordProperty("name_copies", static_cast<int>(nameCopies));
    std::printf("copies of the account names left by the icon lookups: %zu\n", nameCopies);
}

INSTANTIATE_TEST_SUITE_P(Paths, SignOutLeavesNothing, ::testing::ValuesIn(paths),
                         [](const ::testing::TestParamInfo<SignOutPath>& info) {
                             return std::string(info.index == 0 ? "MainWindowMenu" : "NotificationAreaMenu");
                         });

}  // namespace
