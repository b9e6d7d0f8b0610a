// The page refilled after a large import: the rows come while the window keeps answering. What is
// measured is what the program controls, the main thread's own processor time between one event it
// handles and the next (the longest stretch in which it could answer nothing), not the scheduler's
// time, so a busy machine neither fails it nor lets a long stretch pass.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "pages/panelaccounts.h"
#include "tests/pages/financials_products_fixture.h"
#include "tests/support/answering_file_chooser.h"
#include "web/exchange/windows/progresswindow.h"

namespace {

long long MainThreadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The main thread's processor time from each event it handles to the next, the longest while on.
class MainThreadStretches : public wxEventFilter {
public:
    MainThreadStretches() { wxEvtHandler::AddFilter(this); }
    ~MainThreadStretches() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent&) override
    {
        if (on && wxThread::IsMain()) {
            Mark();
            // The measure ends with the first event after the rows are listed.
            if (until && until())
                on = false;
        }
        return Event_Skip;
    }
    std::function<bool()> until;
    void Start()
    {
        on = true;
        last = MainThreadCpuNanos();
    }
    void Stop()
    {
        if (on)
            Mark();
        on = false;
    }
    long long longest = 0;
    long long events = 0;

private:
    void Mark()
    {
        const long long now = MainThreadCpuNanos();
        longest = std::max(longest, now - last);
        last = now;
        ++events;
    }
    bool on = false;
    long long last = 0;
};

// Presses the import dialog's buttons, one a tick, once it is shown.
class RefillDialogDriver : public wxTimer {
public:
    explicit RefillDialogDriver(std::vector<wxString> buttons) : buttons(std::move(buttons)) { Start(20); }
    void Notify() override
    {
        wxWindow* dialog = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (window->GetName() == wxT("ImportExportDialog") && window->IsShown())
                dialog = window;
        if (dialog == nullptr || next >= buttons.size())
            return;
        wxWindow* button = dialog->FindWindow(buttons[next++]);
        if (button != nullptr)
            SendCommand(button, wxEVT_BUTTON);
    }

private:
    std::vector<wxString> buttons;
    size_t next = 0;
};

// Answers every message box with OK, keeps its text, and starts the measure at the import's count:
// what follows it is the refill of the page.
class CountThenMeasure : public wxModalDialogHook {
public:
    explicit CountThenMeasure(MainThreadStretches& stretches) : stretches(stretches) { Register(); }
    ~CountThenMeasure() override { Unregister(); }
    std::vector<wxString> shown;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        shown.push_back(box->GetMessage());
        stretches.Start();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    MainThreadStretches& stretches;
};

class ImportRefillTest : public RecordPageFixture<PanelAccounts, Account> {};

// An import of many accounts through the dialog: from the count's message until the rows are listed,
// no event of the main thread waits behind more than 100 ms of its own work (what the window does once
// they are, closing the progress window, is not the refill's), and the rows are those
// a sign-in lists (sorted, each with its record, every record shredded again).
TEST_F(ImportRefillTest, ManyImportedRowsAreListedWithTheWindowAnswering)
{
    page = Make(10101, wxT("PageAccounts"));
    const int count = 30000;
    const std::string file = folder + "/accounts.csv";
    {
        std::ofstream out(file);
        out << "Provider,\"Id (user name, email)\",Password\n";
        // Not in sorted order: the rows must be.
        for (int i = 0; i < count; ++i)
            out << "site" << (i * 7919) % count << ".example.org,user" << i << "@example.org,pass phrase " << i << "\n";
    }
    AnsweringFileChooser chooser;
    chooser.answers.push_back(wxString::FromUTF8(file.c_str()));
    MainThreadStretches stretches;
    stretches.until = [&] { return page->GetRecords()->GetCount() == static_cast<size_t>(count) + 1; };
    CountThenMeasure messages(stretches);
    RefillDialogDriver driver({wxT("ImportButtonFileDialog"), wxT("Save")});
    EXPECT_TRUE(page->ImportAccounts());
    stretches.Stop();
    driver.Stop();
    ASSERT_EQ(messages.shown, std::vector<wxString>{wxT("30000 online accounts imported; 1 header row skipped.")});

    ItemDescriptorList* rows = page->GetRecords();
    ASSERT_EQ(rows->GetCount(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(rows->Item(0)->object, nullptr);
    AccountList* list = page->GetAccountList();
    ASSERT_EQ(list->GetCount(), static_cast<size_t>(count));
    std::set<const void*> records;
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        records.insert(node->GetData());
    for (size_t i = 1; i < rows->GetCount(); ++i) {
        ASSERT_EQ(records.erase(rows->Item(i)->object), 1u) << i;
        const ItemDescriptor* before = rows->Item(i - 1);
        const ItemDescriptor* row = rows->Item(i);
        ASSERT_LE(ItemDescriptor::CompareGroups(&before, &row), 0) << i;
    }
    EXPECT_EQ(rows->Item(1)->title, wxT("site0.example.org"));
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        ASSERT_TRUE(node->GetData()->provider.empty() && node->GetData()->password.empty());
    EXPECT_EQ(ProgressWindow::Current(), nullptr);
    // The lock taken for the refill is free again.
    ASSERT_EQ(wxMUTEX_NO_ERROR, Global::SynchronizationLock->TryLock());
    Global::SynchronizationLock->Unlock();

    EXPECT_LT(stretches.longest, 100000000LL)
        << "the main thread worked " << stretches.longest / 1000000 << " ms without turning its event loop ("
        << stretches.events << " events)";
}

// A row as the user sees it and the slot it stands for.
std::vector<wxString> RefillRowTexts(ItemDescriptorList* rows)
{
    std::vector<wxString> texts;
    for (size_t i = 0; i < rows->GetCount(); ++i) {
        const ItemDescriptor* row = rows->Item(i);
        texts.push_back(wxString::Format(wxT("%d|%s|%s|%s|%s|%s"), row->id, row->title, row->subtitlePrefix,
                                         row->subtitle, row->subtitleSuffix, row->group));
    }
    return texts;
}

// Answers every message box with OK and notes whether the database, once the import's clone took its
// place, held the new records' texts for the page's list (the refill comes after the count).
class CountAndCheckKept : public wxModalDialogHook {
public:
    CountAndCheckKept() { Register(); }
    ~CountAndCheckKept() override { Unregister(); }
    std::vector<wxString> shown;
    bool kept = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        shown.push_back(box->GetMessage());
        kept = Global::DatabaseInstance != nullptr && Global::DatabaseInstance->HoldsKeptSlotTexts();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// The page lists the imported records from the texts the import kept rather than decrypting their
// slots again: its rows must be exactly those a sign-in lists from the saved file, in the same order,
// also where the page had records before, names repeat (among the old records and the new) and texts
// are odd; the kept texts are gone once listed.
TEST_F(ImportRefillTest, RowsFromTheImportAreThoseASignInLists)
{
    const char* before[][2] = {{"shop.example.org", "ann"}, {"bank.example.org", "zed"}, {"shop.example.org", "ann"}};
    for (const auto& pair : before) {
        Account account;
        account.provider = wxString::FromUTF8(pair[0]);
        account.signInId = wxString::FromUTF8(pair[1]);
        ASSERT_GE(Global::DatabaseInstance->AddAccount(&account), 0);
    }
    ASSERT_TRUE(Global::DatabaseInstance->Save(true, false));
    page = Make(10101, wxT("PageAccounts"));
    ASSERT_EQ(page->GetRecords()->GetCount(), 4u);

    const std::string file = folder + "/accounts.csv";
    {
        std::ofstream out(file);
        out << "Provider,\"Id (user name, email)\",Password,Account info\n";
        // Names repeating those already listed and each other, letters beyond ASCII, a comma, quotes and
        // a tab inside a field, blanks around, an empty id, letter case that sorts apart.
        out << "shop.example.org,ann,pw1,\n";
        out << "shop.example.org,ann,pw2,other\n";
        out << "Shop.example.org,Ann,pw3,\n";
        out << "Z\xC3\xBC" "rich \xE6\x9D\xB1\xE4\xBA\xAC" ".example,\"b\xC3\xB6" "b, jr\",pw4,\n";
        out << "\"quote \"\"site\"\"\",\"tab\there\",pw5,\n";
        out << "  spaced.example.org  ,  padded  ,pw6,\n";
        out << "empty-id.example.org,,pw7,\n";
        out << "bank.example.org,amy,pw8,\n";
        for (int i = 0; i < 600; ++i)
            out << "site" << (i * 37) % 50 << ".example.org,user" << (i % 7) << ",p" << i << ",\n";
    }
    AnsweringFileChooser chooser;
    chooser.answers.push_back(wxString::FromUTF8(file.c_str()));
    CountAndCheckKept messages;
    RefillDialogDriver driver({wxT("ImportButtonFileDialog"), wxT("Save")});
    EXPECT_TRUE(page->ImportAccounts());
    driver.Stop();
    ASSERT_EQ(messages.shown, std::vector<wxString>{wxT("608 online accounts imported; 1 header row skipped.")});
    EXPECT_TRUE(messages.kept) << "the page decrypted the imported slots again";
    EXPECT_FALSE(Global::DatabaseInstance->HoldsKeptSlotTexts());
    const std::vector<wxString> listed = RefillRowTexts(page->GetRecords());
    ASSERT_EQ(listed.size(), 612u);

    // A sign-in to the saved file, on a page of its own.
    Database* imported = Global::DatabaseInstance;
    std::unique_ptr<Database> reopened = OpenPageDatabase(path);
    ASSERT_NE(nullptr, reopened);
    Global::DatabaseInstance = reopened.get();
    Exposed* fresh = Make(10102, wxT("PageAccountsFresh"));
    const std::vector<wxString> signedIn = RefillRowTexts(fresh->GetRecords());
    Global::DatabaseInstance = imported;
    EXPECT_EQ(listed, signedIn);
    // Every record the page holds is shredded again, as after any listing.
    AccountList* list = page->GetAccountList();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        ASSERT_TRUE(node->GetData()->provider.empty() && node->GetData()->password.empty());
}

}  // namespace
