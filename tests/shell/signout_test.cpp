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
#include <wx/modalhook.h>
#include <wx/statusbr.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app/wipelater.h"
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
#include "web/cache/httpclient.h"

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

class SignOutFixture : public MainFrameFolderFixture {
protected:
    void SetUp() override
    {
        if (!HeapScan::Available())
            GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
        ASSERT_NO_FATAL_FAILURE(MainFrameFolderFixture::SetUp());
    }

    RecordingShellServices services;

public:
    // What a test's helper function uses of the fixture.
    struct Access {
        std::string& folder;
        MainFrame*& frame;
    };
};

class SignOutLeavesNothing : public SignOutFixture, public ::testing::WithParamInterface<SignOutPath> {};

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
        ServeQueuedEvents();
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
        ServeQueuedEvents();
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

// The icon site of tests/support/icon_site.h, served by a child process: what the server reads of
// the requests (the host names asked for) stays out of this process's heap, which the scan reads.
class IconSiteProcess {
public:
    IconSiteProcess()
    {
        wxInitAllImageHandlers();
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        const std::string small = PngSquare(16), large = PngSquare(64);
        int toParent[2], toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0)
            return;
        child = fork();
        if (child == 0) {
            close(toParent[0]);
            close(toChild[1]);
            {
                LocalHttpServer server;
                server.Answer(LocalHttpServer::AnyHost, "/",
                              {200, "<link rel=\"shortcut icon\" href=\"/fav.ico\"><link rel=\"apple-touch-icon\" "
                                    "href=\"/touch.png\">"});
                server.Answer(LocalHttpServer::AnyHost, "/fav.ico", {200, small});
                server.Answer(LocalHttpServer::AnyHost, "/touch.png", {200, large});
                const std::string connectTo = server.ConnectTo();
                if (write(toParent[1], connectTo.c_str(), connectTo.size() + 1) < 0)
                    _exit(1);
                char ignored;
                while (read(toChild[0], &ignored, 1) > 0) {
                }
            }
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        stop = toChild[1];
        char connectTo[64] = {};
        size_t got = 0;
        while (got + 1 < sizeof connectTo) {
            const ssize_t n = read(toParent[0], connectTo + got, sizeof connectTo - 1 - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
            if (connectTo[got - 1] == '\0')
                break;
        }
        close(toParent[0]);
        saved = HttpClient::GetSettings();
        HttpClient::Settings settings = saved;
        settings.connectTo = {connectTo};
        HttpClient::SetSettings(settings);
        ready = got > 1;
    }
    ~IconSiteProcess()
    {
        if (child <= 0)
            return;
        HttpClient::SetSettings(saved);
        close(stop);
        int status = 0;
        waitpid(child, &status, 0);
    }
    IconSiteProcess(const IconSiteProcess&) = delete;
    IconSiteProcess& operator=(const IconSiteProcess&) = delete;

    bool ready = false;

private:
    pid_t child = -1;
    int stop = -1;
    HttpClient::Settings saved;
};

// Answers "Download Icons and Photos"'s question with Yes.
class AnswerDownloadQuestion : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_YES; }
    void Exit(wxDialog*) override {}
};

// The accounts are named by their sites' hosts (as most are), and their icons were downloaded from
// the sites ("Download Icons and Photos", as the user starts it) and shown before the user signs out
// from the main window's menu. Where copies of the hosts and the sign-in ids were found afterwards.
struct CopiesLeft {
    std::vector<std::string> wide;    // wchar_t: the program's or wxWidgets' own
    std::vector<std::string> narrow;  // UTF-8, but those of the menu label the toolkit drew
    std::vector<std::string> narrowIds;  // UTF-8 sign-in ids, but those of the drawn labels
};

// Whether a narrow copy of a sign-in id found by the scan is the tail of a label "host: id" as the
// toolkit drew it.
bool IdInShownLabel(const std::string& hit, const HeapScan::Secret& id, const char* tail)
{
    const size_t at = hit.rfind(" 0x");
    if (at == std::string::npos)
        return false;
    const auto* found = reinterpret_cast<const char*>(std::stoull(hit.substr(at + 1), nullptr, 16));
    const bool firstHalf = hit.find("first half") != std::string::npos;
    const char* start = firstHalf ? found : found - id.length / 2;
    const size_t tailLength = std::strlen(tail);
    return std::memcmp(start - 2, ": ", 2) == 0 && std::memcmp(start - 2 - tailLength, tail, tailLength) == 0;
}

void DownloadIconsThenSignOut(SignOutFixture::Access& fixture, CopiesLeft& left)
{
    const char* const hostLetters = "abcdefghijkmnopqrstuvwxyz23456789";
    const HeapScan::Secret names[] = {HeapScan::Secret(hostLetters), HeapScan::Secret(hostLetters)};
    const HeapScan::Secret ids[] = {HeapScan::Secret(), HeapScan::Secret()};
    const char* const tail = ".example";
    IconSiteProcess site;
    ASSERT_TRUE(site.ready);
    AnswerDownloadQuestion answer;
    answer.Register();
    {
        HeapScan::KeptFreedBlocks kept;
        const std::string path = fixture.folder + "/brimlock.edb";
        {
            std::unique_ptr<Database> database = CreatePageDatabase(path);
            ASSERT_NE(database, nullptr);
            for (int i = 0; i < 2; ++i) {
                Account account;
                wxString name;
                name.reserve(names[i].length + std::strlen(tail));
                name.append(names[i].wide, names[i].length).append(tail);
                account.provider.swap(name);
                ids[i].Into(account.signInId);
                ASSERT_GE(database->AddAccount(&account), 0);
                account.ShredData();
            }
            ASSERT_TRUE(database->Save(true, false));
        }
        MainFrame*& frame = fixture.frame;
        frame = OpenSignedInMainFrame(path);
        ASSERT_NE(frame, nullptr);
        Global::MainFrame = frame;
        ServeQueuedEvents();
        wxCommandEvent download(wxEVT_MENU, 10006);  // "Download Icons and Photos"
        frame->GetEventHandler()->ProcessEvent(download);
        ASSERT_TRUE(frame->IsDownloadingImages());
        ASSERT_TRUE(ServeEventsUntil([&] { return !frame->IsDownloadingImages(); }));
        ServeQueuedEvents();
        ASSERT_TRUE(WaitForPictures());
        ASSERT_EQ(frame->GetStatusBar()->GetStatusText(1), "2 of 2 records downloaded");
        // The rows show the icons downloaded.
        ASSERT_EQ(frame->GetRecordPage(0)->GetRecords()->size(), 3u);
        for (size_t i = 1; i < 3; ++i) {
            const wxImage icon = frame->GetRecordPage(0)->GetRecords()->at(i)->icon.ConvertToImage();
            EXPECT_FALSE(icon.IsTransparent(icon.GetWidth() / 2, icon.GetHeight() / 2)) << i;
        }

        wxCommandEvent signOut(wxEVT_MENU, ID_SIGN_OUT);
        frame->GetEventHandler()->ProcessEvent(signOut);
        ServeQueuedEvents();
        ASSERT_FALSE(Global::IsSignedIn());

        for (int i = 0; i < 2; ++i) {
            for (const std::string& hit : HeapScan::FindWide(ids[i]))
                left.wide.push_back("sign-in id: " + hit);
            for (const std::string& hit : HeapScan::FindWide(names[i]))
                left.wide.push_back("host name: " + hit);
            for (const std::string& hit : HeapScan::Find(names[i])) {
                if (hit.compare(0, 5, "UTF-8") != 0 || InShownLabel(hit, names[i], tail, ids[i]))
                    continue;
                left.narrow.push_back("host name: " + hit);
            }
            for (const std::string& hit : HeapScan::Find(ids[i])) {
                if (hit.compare(0, 5, "UTF-8") == 0 && !IdInShownLabel(hit, ids[i], tail))
                    left.narrowIds.push_back("sign-in id: " + hit);
            }
        }
    }
    answer.Unregister();
}

// No wide copy: the look-ups, the download's tasks and domains, the typed-hosts list and the
// conversions to the file system's encoding make none that goes unwiped.
TEST_F(SignOutFixture, AfterTheIconsWereDownloadedNoWideCopyOfAHostStays)
{
    Access access{folder, frame};
    CopiesLeft left;
    DownloadIconsThenSignOut(access, left);
    EXPECT_TRUE(left.wide.empty()) << left.wide.size() << " copies:" << HeapScan::Describe(left.wide);
}

// Nor a narrow one, of a host or of a sign-in id: the download's addresses, pages' and icons' URLs,
// the requests' hosts and the stored files' paths (web/web.cpp's download, HttpClient::Get,
// IconLinks::Resolve, CacheFile::Publish) are made without growing copies and wiped when they go;
// libcurl's own copies are wiped by its allocator. 188 places before.
TEST_F(SignOutFixture, AfterTheIconsWereDownloadedNoNarrowCopyOfAHostStays)
{
    Access access{folder, frame};
    CopiesLeft left;
    DownloadIconsThenSignOut(access, left);
    EXPECT_TRUE(left.narrow.empty()) << left.narrow.size() << " copies:" << HeapScan::Describe(left.narrow);
    EXPECT_TRUE(left.narrowIds.empty()) << left.narrowIds.size() << " copies:" << HeapScan::Describe(left.narrowIds);
}

// An import's many accounts: the copy of their rows that the menu and the launcher share is large, so
// it is wiped on the wiping thread (core/app/wipelater.h), not on the main thread, once both let it go
// at the sign-out. When that thread has done what it was handed, nothing of the accounts stays: no wide
// copy of the name or the sign-in id the scan looks for, whose label the launcher laid out, and no
// narrow one but those the toolkit made of the label as it measured it.
TEST(SignOutOfManyAccounts, TheMenusAndTheLaunchersCopyIsWipedOffTheMainThread)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    Global::CreateFontsAndColours();
    Global::LoadBuiltInImages();
    const HeapScan::Secret name, id;
    std::vector<std::string> hits;
    {
        HeapScan::KeptFreedBlocks kept;
        {
            std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
            std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
            std::unique_ptr<Database> signedIn(Database::CreateDatabase("/nonexistent/many.edb", key.get(), "alice", "pw"));
            ASSERT_NE(signedIn, nullptr);
            Global::DatabaseInstance = signedIn.get();
            AccountRows rows(AccountRows::Numbered(20000));
            // The account looked for comes first, where the launcher draws it.
            auto* secret = new ItemDescriptor();
            secret->title = name.wide;  // assigned in place: a temporary would be freed unwiped
            secret->subtitle = id.wide;
            secret->subtitlePrefix = wxT(": ");
            rows->insert(rows->begin() + 1, secret);
            ItemDescriptorList signedOut;
            signedOut.Append(rows->front());

            auto* icon = new TaskBarIcon();
            auto* launcher = new TouchScreenFrame(wxT("Touch Screen"), wxPoint(0, 0), wxSize(600, 440));
            launcher->OnInit();
            icon->UpdateAccountList(rows.get());
            launcher->UpdateAccountList(rows.get());
            EXPECT_FALSE(launcher->GetLabelLines(1).empty());
            // Signed out: both take the list without accounts and let the copy go.
            Global::DatabaseInstance->SignOut();
            icon->UpdateAccountList(&signedOut);
            launcher->UpdateAccountList(&signedOut);
            launcher->Destroy();
            delete icon;
            wxTheApp->ProcessIdle();
            Global::DatabaseInstance = nullptr;
            CryptoHelper::ShredString(secret->title);
            CryptoHelper::ShredString(secret->subtitle);
        }
        WipeLater::Finish();
        for (const HeapScan::Secret* secret : {&name, &id}) {
            for (const std::string& hit : HeapScan::FindWide(*secret))
                hits.push_back((secret == &name ? "name: " : "id: ") + hit);
        }
        // The narrow copies of the name: only those the toolkit made of the label it measured
        // ("name: id", UTF-8), beyond the program's reach.
        for (const std::string& hit : HeapScan::Find(name)) {
            if (hit.compare(0, 5, "UTF-8") == 0 && !InShownLabel(hit, name, "", id))
                hits.push_back("name, narrow: " + hit);
        }
    }
    EXPECT_TRUE(hits.empty()) << hits.size() << " copies:" << HeapScan::Describe(hits);
}

}  // namespace
