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

#include "tests/pages/import_dialog_buttons.h"
#include "pages/panelaccounts.h"
#include "tests/pages/financials_products_fixture.h"
#include "tests/support/answering_file_chooser.h"
#include "controls/progresswindow.h"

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
    ImportDialogButtons driver({wxT("ImportButtonFileDialog"), wxT("Save")});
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

}  // namespace
