// After the program's own Sign Out, nothing of the accounts stays in the process: the pages have let
// their rows go, and the notification-area menu and the launcher their lists, every copy of an
// account's name and sign-in id wiped before it was freed, those the site-icon look-ups made of the
// name (its domain, the icon files' paths) as well. The sign-out goes the way a user starts it (the
// main window's menu command, the notification-area menu's item); no test code empties anything
// itself, nor asks for the menu again before the scan (that rebuilds it, as only the next right-click
// does: the menu built for the last right-click must go at the sign-out). Freed blocks are kept aside
// meanwhile, so that a copy freed unwiped is found however soon the allocator would have reused its
// block. The toolkit's native side (GTK, Pango) holds the texts it drew or put into a menu as UTF-8:
// the texts a menu item holds while it lives (its label as set and as shown) are wiped before the menu
// goes, while the copies it made and freed on its own while measuring them are beyond the program's
// reach: of the texts shown, no wide copy (the program's own or wxWidgets') may stay, and no narrow
// copy of a name but those of the menu item's text.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/menu.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "core/crypto/bytearray.h"
#include "core/records/account.h"
#include "shell/mainframe.h"
#include "shell/launcher/touchscreen.h"
#include "shell/taskbaricon.h"
#include "tests/shell/account_rows.h"
#include "tests/support/heap_scan.h"
#include "tests/support/icon_site.h"
#include "tests/support/picture_arrivals.h"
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

// What follows the random part of each account's name: the second is a host of a site whose icon is
// cached (its registrable domain's), so that the look-up goes all the way (the host's and the
// domain's paths, the decode on a worker); the first names no site.
const char* const nameTails[] = {"", ".example.com"};

// Whether a narrow copy of an account's name that the scan found is part of the text of the account's
// menu item as the toolkit holds it ("name: id", UTF-8): the name is followed there by ": " and the id.
bool InShownLabel(const std::string& hit, const HeapScan::Secret& name, const char* tail, const HeapScan::Secret& id)
{
    const size_t at = hit.rfind(" 0x");
    if (at == std::string::npos)
        return false;
    const auto* found = reinterpret_cast<const char*>(std::stoull(hit.substr(at + 1), nullptr, 16));
    const size_t half = name.length / 2;
    const bool firstHalf = hit.find("first half") != std::string::npos;
    const char* end = found + (firstHalf ? name.length : name.length - half);
    end += std::strlen(tail);
    return std::memcmp(end, ": ", 2) == 0 && std::memcmp(end + 2, id.utf8, half) == 0;
}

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

TEST_P(SignOutLeavesNothing, NoNameOrSignInIdOfAnAccountStays)
{
    const HeapScan::Secret names[] = {HeapScan::Secret(), HeapScan::Secret()};
    const HeapScan::Secret ids[] = {HeapScan::Secret(), HeapScan::Secret()};
    std::vector<std::string> hits;
    {
        HeapScan::KeptFreedBlocks kept;
        const std::string path = folder + "/brimlock.edb";
        {
            std::unique_ptr<Database> database = CreatePageDatabase(path);
            ASSERT_NE(database, nullptr);
            for (int i = 0; i < 2; ++i) {
                Account account;
                // Made in place: a grown copy would be freed unwiped by the test itself.
                wxString name;
                name.reserve(names[i].length + std::strlen(nameTails[i]));
                name.append(names[i].wide, names[i].length).append(nameTails[i]);
                account.provider.swap(name);
                ids[i].Into(account.signInId);
                ASSERT_GE(database->AddAccount(&account), 0);
                account.ShredData();
            }
            ASSERT_TRUE(database->Save(true, false));
        }
        const std::string icons = folder + "/icons";
        ASSERT_EQ(mkdir(icons.c_str(), 0700), 0);
        {
            std::ofstream icon(icons + "/example.com.png", std::ios::binary);
            icon << PngSquare(32);
        }
        // Signed in and filled as the first sign-in fills the pages, the menu and the launcher.
        // (Not shown: its first showing would open the database beside it anew.)
        frame = OpenSignedInMainFrame(path);
        ASSERT_NE(frame, nullptr);
        Global::MainFrame = frame;
        ServeEvents(200);
        ASSERT_TRUE(WaitForPictures());
        ASSERT_EQ(frame->GetRecordPage(0)->GetRecords()->size(), 3u);
        // The menu as a right click shows it, the launcher's labels as it draws them.
        wxMenu* menu = TaskBarIcon::Instance->GetShownMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu()->GetMenuItemCount(), 2u);
        // Where the native items hold their labels now (UTF-8, "name: id").
        const std::vector<const char*> held = NativeLabelTexts(menu->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu());
        ASSERT_EQ(held.size(), 4u);
        ASSERT_NE(TouchScreenFrame::Instance, nullptr);
        ASSERT_EQ(TouchScreenFrame::Instance->GetButtonCount(), 3);
        for (int i = 1; i <= 2; ++i)
            EXPECT_FALSE(TouchScreenFrame::Instance->GetLabelLines(i).empty());

        GetParam().signOut(frame);
        ServeEvents(200);
        ASSERT_FALSE(Global::IsSignedIn());
        // The pages hold only their row without a record; the launcher no account.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(frame->GetRecordPage(i)->GetRecords()->size(), 1u) << i;
        EXPECT_LE(TouchScreenFrame::Instance->GetButtonCount(), 1);
        // The labels the menu's items held were wiped (their blocks are kept aside, so still readable).
        for (const char* text : held) {
            for (int i = 0; i < 2; ++i)
                EXPECT_NE(std::memcmp(text, names[i].utf8, names[i].length / 2), 0)
                    << "a menu label still names account " << i << " after the sign-out";
        }

        for (int i = 0; i < 2; ++i) {
            for (const std::string& hit : HeapScan::FindWide(ids[i]))
                hits.push_back("sign-in id: " + hit);
            for (const std::string& hit : HeapScan::FindWide(names[i]))
                hits.push_back("account name: " + hit);
            // The narrow copies of a name: only those of the menu label GTK drew ("name: id").
            for (const std::string& hit : HeapScan::Find(names[i])) {
                if (hit.compare(0, 5, "UTF-8") == 0 && !InShownLabel(hit, names[i], nameTails[i], ids[i]))
                    hits.push_back("account name, narrow: " + hit);
            }
        }
        // The next right-click's menu names no account.
        EXPECT_EQ(TaskBarIcon::Instance->GetShownMenu()->FindItem(ID_TASKBAR_ACCOUNTS)->GetSubMenu()->GetMenuItemCount(),
                  0u);
    }
    EXPECT_TRUE(hits.empty()) << hits.size() << " copies:" << HeapScan::Describe(hits);
}

INSTANTIATE_TEST_SUITE_P(Paths, SignOutLeavesNothing, ::testing::ValuesIn(paths),
                         [](const ::testing::TestParamInfo<SignOutPath>& info) {
                             return std::string(info.index == 0 ? "MainWindowMenu" : "NotificationAreaMenu");
                         });

}  // namespace
