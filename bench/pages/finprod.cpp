// The financials and products pages on a large database: the category choice filled from 2,500
// distinct categories (the page's case-folded set against a search of the choice per record, beside
// appending alone), selecting a product (one record decrypted and seven large site icons, with 1,000
// files in the icon folder) beside decrypting that record alone, and filling 2,500 financials and
// 2,500 products whose 2,500 distinct sites have 1,000 cached icons, with the icon folder and without.
//
// Built into pages_bench (bench/pages/fill.cpp has its main); needs a display:
//   tests/run-gui-test build/test/bench/pages_bench --benchmark_filter='Category|Product|FillFinancials'
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "controls/tableview.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/panelfinancials.h"
#include "pages/panelproducts.h"
#include "web/cache/picturecache.h"
#include "tests/support/page_database.h"
#include "web/web.h"

namespace {

const int Records = 2500;      // of each kind
const int IconFiles = 1000;    // sites with a cached icon
const int Categories = 2500;   // distinct categories

wxString Site(int n)
{
    return wxString::Format(wxT("https://www.site%04d.test/"), n);
}

wxString CategoryName(int n)
{
    return wxString::Format(wxT("Category %04d"), (n * 7919) % Categories);
}

// A database of 2,500 financials and 2,500 products, and an icon folder beside it.
struct Fixture {
    std::string folder;
    std::string path;

    Fixture()
    {
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxInitAllImageHandlers();
        char pattern[] = "/tmp/brimlock-finprod-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/bench.edb";
        std::unique_ptr<Database> database = CreatePageDatabase(path);
        for (int i = 0; i < Records; ++i) {
            Financial financial;
            financial.accountType = i % 2 == 0 ? wxT("0") : wxT("1");
            financial.title = wxString::Format(wxT("Account %04d"), i);
            financial.accountNumber = wxString::Format(wxT("0000 1111 %04d"), i);
            financial.routingNumber = wxT("123456789");
            financial.date = i % 2 == 0 ? wxT("2016-02-29") : wxT("05/2030");
            financial.webSite = Site(i);
            database->AddFinancial(&financial);
            Product product;
            product.category = CategoryName(i);
            product.productName = wxString::Format(wxT("Product %04d"), i);
            product.productCode = wxT("ABCD-EFGH-IJKL");
            product.webSite = Site(i);
            wxString Product::*const more[] = {&Product::url1, &Product::url2, &Product::url3,
                                               &Product::url4, &Product::url5, &Product::url6};
            for (int k = 0; k < 6; ++k)
                product.*more[k] = Site((i + 400 * (k + 1)) % Records);
            database->AddProduct(&product);
        }
        database->Save(true, true);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    // The icon folder with a touch icon for the first 1,000 sites, or none.
    void Icons(bool present) const
    {
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        std::filesystem::remove_all(folder + "/icons");
        PictureCache::Clear();
        if (!present)
            return;
        wxFileName::Mkdir(Web::GetIconFolderPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxImage image(32, 32);
        for (int i = 0; i < IconFiles; ++i) {
            image.SetRGB(wxRect(0, 0, 32, 32), static_cast<unsigned char>(i), 80, 160);
            image.SaveFile(Web::GetIconFilePath(Web::GetDomain(Site(i)), wxT("png")), wxBITMAP_TYPE_PNG);
        }
    }

    std::unique_ptr<Database> SignIn() const { return OpenPageDatabase(path); }
};

const Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

std::vector<wxString> DistinctCategories()
{
    std::vector<wxString> names;
    for (int i = 0; i < Categories; ++i)
        names.push_back(CategoryName(i));
    return names;
}

// ---- the category choice ----

// Every category appended to a bare choice, with or without a search of its items (ignoring case,
// as the choice would be searched per record) before each.
void FillBareChoice(benchmark::State& state, bool search)
{
    const std::vector<wxString> names = DistinctCategories();
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"));
    auto* choice = new wxComboBox(frame, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(260, 24), 0, nullptr,
                                  wxCB_DROPDOWN);
    for (auto _ : state) {
        choice->Clear();
        for (const wxString& name : names)
            if (!search || choice->FindString(name, false) == wxNOT_FOUND)
                choice->Append(name);
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

// What the toolkit costs alone.
void BM_CategoryChoiceAppendOnly(benchmark::State& state)
{
    FillBareChoice(state, false);
}
BENCHMARK(BM_CategoryChoiceAppendOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CategoryChoiceFindStringEach(benchmark::State& state)
{
    FillBareChoice(state, true);
}
BENCHMARK(BM_CategoryChoiceFindStringEach)->Unit(benchmark::kMillisecond)->Iterations(3);

// The products page's own way: a case-folded set beside the choice.
void BM_CategoryChoicePage(benchmark::State& state)
{
    const std::vector<wxString> names = DistinctCategories();
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"), wxPoint(0, 0), wxSize(1120, 705));
    auto* page = new PanelProducts(frame, 10104, wxPoint(0, 0), wxSize(1100, 640), 0, wxT("PageProducts"));
    page->Init();
    for (auto _ : state) {
        state.PauseTiming();
        page->UnloadData();  // also drops the choices
        state.ResumeTiming();
        for (const wxString& name : names)
            page->AddCategory(name);
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(BM_CategoryChoicePage)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- selecting a product ----

// One record decrypted, what selecting a row cannot do without.
void BM_LoadOneProduct(benchmark::State& state)
{
    std::unique_ptr<Database> database = TheFixture().SignIn();
    if (database == nullptr) {
        state.SkipWithError("cannot sign in");
        return;
    }
    Product product;
    int i = 0;
    for (auto _ : state) {
        database->LoadProduct(i++ % Records, &product);
        product.ShredData();
    }
}
BENCHMARK(BM_LoadOneProduct)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A click on a product's row: the record reloaded, the form filled, seven large icons (three of them
// cached, four missing) looked up among 1,000 icon files.
void BM_SelectProduct(benchmark::State& state)
{
    std::unique_ptr<Database> database = TheFixture().SignIn();
    if (database == nullptr) {
        state.SkipWithError("cannot sign in");
        return;
    }
    TheFixture().Icons(true);
    Global::DatabaseInstance = database.get();
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"), wxPoint(0, 0), wxSize(1120, 705));
    auto* page = new PanelProducts(frame, 10104, wxPoint(0, 0), wxSize(1100, 640), 0, wxT("PageProducts"));
    page->Init();
    frame->Show();
    Global::SynchronizationLock->Lock();
    page->LoadData();
    Global::SynchronizationLock->Unlock();
    int row = 1;
    for (auto _ : state) {
        ClickRow(page, row);
        row = row % Records + 1;
    }
    frame->Destroy();
    wxTheApp->ProcessIdle();
    Global::DatabaseInstance = nullptr;
}
BENCHMARK(BM_SelectProduct)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- filling the two pages ----

// LoadData on both pages, with 1,000 cached icons (argument 1) or no icon folder (0).
void BM_FillFinancialsAndProducts(benchmark::State& state)
{
    std::unique_ptr<Database> database = TheFixture().SignIn();
    if (database == nullptr) {
        state.SkipWithError("cannot sign in");
        return;
    }
    TheFixture().Icons(state.range(0) != 0);
    Global::DatabaseInstance = database.get();
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"), wxPoint(0, 0), wxSize(1120, 705));
    const wxSize size(1100, 640);
    RecordPage* pages[] = {
        new PanelFinancials(frame, 10102, wxPoint(0, 0), size, 0, wxT("PageFinancials")),
        new PanelProducts(frame, 10104, wxPoint(0, 0), size, 0, wxT("PageProducts")),
    };
    for (RecordPage* page : pages)
        page->Init();
    frame->Show();
    for (auto _ : state) {
        // Each fill starts cold: nothing decoded or listed yet.
        state.PauseTiming();
        PictureCache::Clear();
        state.ResumeTiming();
        Global::SynchronizationLock->Lock();
        for (RecordPage* page : pages)
            page->LoadData();
        Global::SynchronizationLock->Unlock();
    }
    state.counters["rows"] =
        static_cast<double>(pages[0]->GetRecords()->GetCount() + pages[1]->GetRecords()->GetCount());
    frame->Destroy();
    wxTheApp->ProcessIdle();
    Global::DatabaseInstance = nullptr;
}
BENCHMARK(BM_FillFinancialsAndProducts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
