#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/ribbon/bar.h>
#include <wx/utils.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "core/crypto/bytearray.h"
#include "core/records/configuration.h"
#include "core/store/database.h"
#include "core/global.h"
#include "shell/mainframe.h"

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
        frame->Destroy();
        Global::MainFrame = nullptr;
        hook.Unregister();
    }

    wxWindow* Page(const char* name) const { return wxWindow::FindWindowByName(name, frame); }

    CancelEveryDialog hook;
    MainFrame* frame = nullptr;
};

const int alwaysEnabled[] = {10020, wxID_EXIT, 10003, 10004, 10005, 10021, 10009,
                             10013, 10011, 10012, 10014, 9101,     wxID_ABOUT};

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
    std::atomic<bool> returned{false};
    std::atomic<bool> returnedWhileHeld{false};
    std::thread holder([&] {
        Global::AutoSigninSync->Lock();
        holding = true;
        for (int i = 0; i < 1000 && !returned; ++i)
            wxMilliSleep(10);
        returnedWhileHeld = returned.load();
        Global::AutoSigninSync->Unlock();
    });
    while (!holding)
        wxMilliSleep(1);
    frame->ReleaseDatabase();
    returned = true;
    holder.join();
    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_EQ(Global::DatabaseInstance, nullptr);
}

TEST(LoadResultMessage, NamesTheReasonOfEachResult)
{
    const struct {
        int result;
        const char* start;
    } cases[] = {
        {2, "Cannot fully load the database '/d/b.edb'. Please verify you have 'read' permission for the "
            "file/folder \n'/d'"},
        {3, "Database '/d/b.edb' loaded, but the application cannot close the file."},
        {101, "Cannot load the database '/d/b.edb'. File does not have minimal length"},
        {102, "Cannot load the database '/d/b.edb'. List of credentials does not"},
        {103, "Cannot load the database '/d/b.edb'. List of encryption keys does not"},
        {104, "Cannot load the database '/d/b.edb'. List of online accounts does not"},
        {105, "Cannot load the database '/d/b.edb'. List of financial resources does not"},
        {106, "Cannot load the database '/d/b.edb'. List of contacts does not"},
        {107, "Cannot load the database '/d/b.edb'. List of products does not"},
        {1, "Cannot open the database '/d/b.edb'. Please verify you have 'read' permission for the file/folder "
            "\n'/d'."},
        {42, "Cannot open the database '/d/b.edb'."},
    };
    for (const auto& c : cases) {
        const wxString message = MainFrame::LoadResultMessage(c.result, "/d/b.edb", "/d");
        EXPECT_TRUE(message.StartsWith(c.start)) << c.result << ": " << message;
    }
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

}  // namespace
