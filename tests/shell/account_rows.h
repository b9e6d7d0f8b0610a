#ifndef BRIMLOCK_TESTS_SHELL_ACCOUNT_ROWS_H
#define BRIMLOCK_TESTS_SHELL_ACCOUNT_ROWS_H

// What the notification-area icon and the touch launcher tests share: the program's pictures, a
// signed-in database in memory, rows as the accounts page makes them ("<Hide Data>" first, then
// "provider: sign-in id"), and a main window whose commands are recorded instead of carried out.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <time.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/itemdescriptor.h"
#include "core/crypto/bytearray.h"
#include "core/records/account.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "shell/mainframe.h"
#include "tests/support/page_database.h"
#include "tests/support/delivered_input.h"
#include "tests/support/window_manager.h"

// The texts a menu's native items hold of their labels (UTF-8): each item's label as set and as shown.
inline std::vector<const char*> NativeLabelTexts(wxMenu* menu)
{
    using Child = void* (*)(void*);
    using GetText = const char* (*)(void*);
    const auto child = reinterpret_cast<Child>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
    const auto text = reinterpret_cast<GetText>(dlsym(RTLD_DEFAULT, "gtk_label_get_text"));
    const auto label = reinterpret_cast<GetText>(dlsym(RTLD_DEFAULT, "gtk_label_get_label"));
    std::vector<const char*> texts;
    if (menu == nullptr || child == nullptr || text == nullptr || label == nullptr)
        return texts;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        void* shown = item->GetMenuItem() != nullptr ? child(item->GetMenuItem()) : nullptr;
        if (shown == nullptr)
            continue;
        texts.push_back(text(shown));
        texts.push_back(label(shown));
    }
    return texts;
}

// Rows owned by the test, in the order the accounts page would list them.
class AccountRows {
public:
    explicit AccountRows(const std::vector<std::pair<wxString, wxString>>& accounts = {})
    {
        auto* hide = new ItemDescriptor();
        hide->title = "<Hide Data>";
        hide->subtitle = "Clear fields and shred memory";
        hide->subtitlePrefix = " - ";
        list.Append(hide);
        for (const auto& account : accounts)
            Add(account.first, account.second);
    }
    // n accounts "site0001.example" ... with the sign-in id "user".
    static std::vector<std::pair<wxString, wxString>> Numbered(int n)
    {
        std::vector<std::pair<wxString, wxString>> accounts;
        for (int i = 1; i <= n; ++i)
            accounts.emplace_back(wxString::Format("site%04d.example", i), "user");
        return accounts;
    }
    ~AccountRows() { Clear(); }
    AccountRows(const AccountRows&) = delete;
    AccountRows& operator=(const AccountRows&) = delete;

    ItemDescriptor* Add(const wxString& provider, const wxString& id)
    {
        auto* row = new ItemDescriptor();
        row->title = provider;
        row->subtitle = id;
        row->subtitlePrefix = ": ";
        row->id = static_cast<int>(list.GetCount()) - 1;
        list.Append(row);
        return row;
    }
    // Deletes every row, as a reload of the page does.
    void Clear()
    {
        for (ItemDescriptor* row : list)
            delete row;
        list.Clear();
    }
    ItemDescriptorList* operator->() { return &list; }
    ItemDescriptorList* get() { return &list; }

private:
    ItemDescriptorList list;
};

// Records the menu commands that reach the main window and keeps them from running.
class CommandRecorder : public wxEvtHandler {
public:
    struct Command {
        int id;
        int integer;
        wxObject* source;
    };
    std::vector<Command> commands;

    bool ProcessEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU &&
            (event.GetId() == ID_SIGN_IN || event.GetId() == ID_SIGN_OUT ||
             event.GetId() == ID_TASKBAR_DYNAMIC_MENU_ITEM)) {
            commands.push_back({event.GetId(), static_cast<wxCommandEvent&>(event).GetInt(), event.GetEventObject()});
            return true;
        }
        return wxEvtHandler::ProcessEvent(event);
    }
};

// Writes a database file with one account (sign-in id "ann") per provider; false when it cannot.
inline bool SaveAccountsDatabase(const std::string& path, std::initializer_list<const char*> providers)
{
    std::unique_ptr<Database> database = CreatePageDatabase(path);
    for (const char* provider : providers) {
        Account account;
        account.provider = provider;
        account.signInId = "ann";
        database->AddAccount(&account);
    }
    return database->Save(true, false);
}

// The main window with its pages over the database file at path (user "user", "pass"), signed in and
// filled as the first sign-in fills them, the sign-in dialog left out; null when it cannot be opened.
inline MainFrame* OpenSignedInMainFrame(const std::string& path)
{
    Global::DatabaseInstance = OpenPageDatabase(path).release();
    if (Global::DatabaseInstance == nullptr)
        return nullptr;
    auto* frame = new MainFrame("Brim Lock");
    frame->SetSize(1120, 705);
    frame->OnInit();
    for (int i = 0; i < 4; ++i)
        frame->GetRecordPage(i)->LoadData();
    frame->UpdateAccountViews();
    return frame;
}

// The calling thread's processor time (the main thread's, called there): what the program controls of
// a step's length, whatever the machine's load makes of the wall clock.
inline long long MainThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A folder of the test's own for the program's files (Global::AppDataPath), and the main window a test
// opens there; the window, the open database and the folder go when the test ends. A fixture's own
// SetUp calls this one through ASSERT_NO_FATAL_FAILURE, so it stops where no folder could be made.
class MainFrameFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
        char pattern[] = "/tmp/brimlock-frame.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << "no test folder";
        folder = pattern;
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
};

// Waits until a shown window is on the screen: hiding it before the X server mapped it would leave
// the toolkit believing it shown once the late map arrives.
inline bool WaitUntilMapped(wxWindow* window)
{
    // As the X server has it: mapped, where the toolkit has it, twice with the event loop run between.
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    const bool mapped = top != nullptr ? WindowManager::WaitUntilFramed(top)
                                       : ServeEventsUntil([window] { return window->IsShownOnScreen(); });
    ServeDeliveredInput();
    return mapped;
}

// The pictures, a signed-in database and a main window (without its pages) that records commands.
class ShellFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
        Global::ScreenWidth = 1280;
        Global::ScreenHeight = 800;
    }

    void SetUp() override
    {
        std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
        std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
        Global::DatabaseInstance = Database::CreateDatabase("/nonexistent/test.edb", key.get(), "alice", "pw");
        ASSERT_NE(Global::DatabaseInstance, nullptr);
        main = new MainFrame("Brim Lock");
        main->PushEventHandler(&recorder);
        Global::MainFrame = main;
    }

    void TearDown() override
    {
        if (Global::MainFrame != nullptr) {
            main->PopEventHandler();
            Global::MainFrame = nullptr;
            main->Destroy();
        }
        ServeEvents(20);
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
    }

    void SignOut() { Global::DatabaseInstance->SignOut(); }

    MainFrame* main = nullptr;
    CommandRecorder recorder;
};

#endif
