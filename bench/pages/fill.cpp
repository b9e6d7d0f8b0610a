// Signing into a database of 10,000 records: how long the four record pages take to fill, next to
// how long the database alone takes to decrypt the four lists. The difference is what the pages add
// (rows, sorting, the table) while the window cannot repaint.
//
// Needs a display: run it as  tests/run-gui-test build/test/bench/pages_bench
#include "bench/gui_bench_main.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/benchdata.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/panelaccounts.h"
#include "pages/panelcontacts.h"
#include "pages/panelfinancials.h"
#include "pages/panelproducts.h"

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// The benchmark's 10,000 realistic records (bench/benchdata.h), opened like at sign-in.
struct Fixture {
    std::string path = BenchData::RecordsFile(10000);

    std::unique_ptr<Database> SignIn() const
    {
        Database* loaded = nullptr;
        Database::Load(loaded, wxString::FromUTF8(path.c_str()));
        std::unique_ptr<Database> database(loaded);
        if (database == nullptr || !database->SignIn(BenchData::User, BenchData::Password))
            return nullptr;
        return database;
    }
};

const Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

template <class L>
void Release(L* list)
{
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        delete node->GetData();
    delete list;
}

// What the database alone costs: the four lists decrypted and released.
void BM_DecryptFourLists(benchmark::State& state)
{
    std::unique_ptr<Database> database = TheFixture().SignIn();
    if (database == nullptr) {
        state.SkipWithError("cannot sign in");
        return;
    }
    for (auto _ : state) {
        // Argument 1: the four tables in one listing pass, as the first sign-in lists them.
        std::unique_ptr<Database::ListingPass> pass;
        if (state.range(0) == 1)
            pass = std::make_unique<Database::ListingPass>(database.get());
        Release(database->GetAccountList());
        Release(database->GetContactList());
        Release(database->GetFinancialList());
        Release(database->GetProductList());
    }
    state.counters["records"] = database->GetNumberOfRecords();
}
BENCHMARK(BM_DecryptFourLists)->ArgName("one_pass")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What the first sign-in costs the window: LoadData on the four pages, under the lock.
void BM_FillFourPages(benchmark::State& state)
{
    std::unique_ptr<Database> database = TheFixture().SignIn();
    if (database == nullptr) {
        state.SkipWithError("cannot sign in");
        return;
    }
    Global::DatabaseInstance = database.get();
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"), wxPoint(0, 0), wxSize(1120, 705));
    const wxSize size(1100, 640);
    RecordPage* pages[] = {
        new PanelAccounts(frame, 10101, wxPoint(0, 0), size, 0, wxT("PageAccounts")),
        new PanelFinancials(frame, 10102, wxPoint(0, 0), size, 0, wxT("PageFinancials")),
        new PanelContacts(frame, 10103, wxPoint(0, 0), size, 0, wxT("PageContacts")),
        new PanelProducts(frame, 10104, wxPoint(0, 0), size, 0, wxT("PageProducts")),
    };
    for (RecordPage* page : pages)
        page->Init();
    frame->Show();
    for (auto _ : state) {
        Global::SynchronizationLock->Lock();
        {
            std::unique_ptr<Database::ListingPass> pass;
            if (state.range(0) == 1)
                pass = std::make_unique<Database::ListingPass>(database.get());
            for (RecordPage* page : pages)
                page->LoadData();
        }
        Global::SynchronizationLock->Unlock();
    }
    state.counters["rows"] = static_cast<double>(pages[0]->GetRecords()->GetCount() +
                                                 pages[1]->GetRecords()->GetCount() +
                                                 pages[2]->GetRecords()->GetCount() +
                                                 pages[3]->GetRecords()->GetCount());
    frame->Destroy();
    wxTheApp->ProcessIdle();
    Global::DatabaseInstance = nullptr;
}
BENCHMARK(BM_FillFourPages)->ArgName("one_pass")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
