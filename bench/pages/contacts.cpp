// The contacts page at sign-in with 2,500 contacts, each with a 1600 x 1200 JPEG photo:
// - how long the rows take to show, beside the same fill without photos;
// - how long until every row shows its thumbnail, and the longest the main thread was kept from its
//   events meanwhile (the thumbnails are decoded on worker threads and applied in slices);
// - one thumbnail decoded and fitted on the main thread, the way a page without workers would;
// - the group choice filled with 2,500 distinct groups: the page's way (a case-folded set beside the
//   choice) beside plain appends and beside a search of the choice per group.
//
// Needs a display: run it as
//   tests/run-gui-test build/test/bench/pages_bench --benchmark_filter=Contacts
#include "bench/gui_bench_main.h"
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/panelcontacts.h"
#include "web/cache/picturecache.h"
#include "web/web.h"

namespace {

const int Contacts = 2500;
const int DistinctPhotos = 8;  // the photo files are hard links to these

// Two application folders over one database: one with a photo per contact, one without photos.
struct ContactsFixture {
    std::string folder;
    std::string withPhotos;
    std::string withoutPhotos;
    std::string path;
    long long photoBytes = 0;

    ContactsFixture()
    {
        if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr)
            wxInitAllImageHandlers();
        char pattern[] = "/tmp/brimlock-contacts-bench-XXXXXX";
        folder = mkdtemp(pattern);
        withPhotos = folder + "/with";
        withoutPhotos = folder + "/without";
        std::filesystem::create_directories(withPhotos + "/photos");
        std::filesystem::create_directories(withoutPhotos);
        path = folder + "/bench.edb";
        std::unique_ptr<ByteArray> key(new ByteArray(Database::KeyLength));
        for (int i = 0; i < key->length; ++i)
            key->data[i] = static_cast<unsigned char>(5 * i + 3);
        std::unique_ptr<Database> database(
            Database::CreateDatabase(wxString::FromUTF8(path.c_str()), key.get(), wxT("user"), wxT("password")));
        for (int i = 0; i < Contacts; ++i) {
            const int n = (i * 7919) % Contacts;
            Contact contact;
            contact.contactId = wxString::Format(wxT("%06d"), i + 1);
            contact.firstName = wxString::Format(wxT("First%05d"), n);
            contact.lastName = wxString::Format(wxT("Last%05d"), n);
            contact.group = i % 3 == 0 ? wxT("Friend") : i % 3 == 1 ? wxT("Work") : wxT("Family");
            contact.organization = wxT("Example Company");
            contact.cellPhone = wxString::Format(wxT("+1 555 0100 %05d"), n);
            contact.photoUrl = wxT("http://photos.example.com/people/portrait.jpg");
            database->AddContact(&contact);
        }
        database->Save(true, true);

        // Camera-like pictures: smooth shading with fine grain, saved as JPEG at quality 90.
        std::string originals[DistinctPhotos];
        for (int p = 0; p < DistinctPhotos; ++p) {
            wxImage image(1600, 1200);
            unsigned char* data = image.GetData();
            unsigned seed = 12345u + static_cast<unsigned>(p);
            for (int y = 0; y < 1200; ++y)
                for (int x = 0; x < 1600; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const int grain = static_cast<int>((seed >> 16) % 24);
                    unsigned char* px = data + 3 * (y * 1600 + x);
                    px[0] = static_cast<unsigned char>((x / 7 + y / 11 + 30 * p + grain) % 256);
                    px[1] = static_cast<unsigned char>((y / 5 + 20 * p + grain) % 256);
                    px[2] = static_cast<unsigned char>((x / 9 + 200 - grain) % 256);
                }
            image.SetOption(wxIMAGE_OPTION_QUALITY, 90);
            originals[p] = folder + "/original" + std::to_string(p) + ".jpg";
            image.SaveFile(wxString::FromUTF8(originals[p].c_str()), wxBITMAP_TYPE_JPEG);
            photoBytes += static_cast<long long>(std::filesystem::file_size(originals[p]));
        }
        photoBytes /= DistinctPhotos;
        for (int i = 0; i < Contacts; ++i) {
            const std::string name = std::string(wxString::Format("%06d.jpg", i + 1).utf8_str());
            std::filesystem::create_hard_link(originals[i % DistinctPhotos], withPhotos + "/photos/" + name);
        }
    }
    ~ContactsFixture() { std::filesystem::remove_all(folder); }

    std::unique_ptr<Database> SignIn() const
    {
        Database* loaded = nullptr;
        Database::Load(loaded, wxString::FromUTF8(path.c_str()));
        std::unique_ptr<Database> database(loaded);
        if (database == nullptr || !database->SignIn(wxT("user"), wxT("password")))
            return nullptr;
        return database;
    }
};

const ContactsFixture& TheFixture()
{
    static ContactsFixture fixture;
    return fixture;
}

// The page in a shown frame over the signed-in database, released when the benchmark ends.
struct PageUnderTest {
    std::unique_ptr<Database> database;
    wxFrame* frame = nullptr;
    PanelContacts* page = nullptr;

    explicit PageUnderTest(const std::string& appData)
    {
        Global::AppDataPath = wxString::FromUTF8(appData.c_str());
        database = TheFixture().SignIn();
        Global::DatabaseInstance = database.get();
        frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"), wxPoint(0, 0), wxSize(1120, 705));
        page = new PanelContacts(frame, 10103, wxPoint(0, 0), wxSize(1100, 640), 0, wxT("PageContacts"));
        page->Init();
        frame->Show();
    }
    ~PageUnderTest()
    {
        frame->Destroy();
        wxTheApp->ProcessIdle();
        Global::DatabaseInstance = nullptr;
    }
    bool Ok() const { return database != nullptr; }
    void Load()
    {
        Global::SynchronizationLock->Lock();
        page->LoadData();
        Global::SynchronizationLock->Unlock();
    }
};

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until the page has made every thumbnail; gives the longest time the main
// thread did not get to a 5 ms timer, beyond the timer's own period.
double RunUntilThumbnailsShown(PanelContacts* page)
{
    using Clock = std::chrono::steady_clock;
    wxGUIEventLoop loop;
    wxTimer timer;
    Clock::time_point last = Clock::now();
    double longest = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count() - 5.0);
        last = now;
        if (!page->BusyWithPhotos())
            loop.Exit();
    });
    timer.Start(5);
    loop.Run();
    timer.Stop();
    return longest;
}

size_t RowsWithThumbnail(PanelContacts* page)
{
    size_t count = 0;
    for (ItemDescriptor* row : *page->GetRecords())
        if (row->object != nullptr && row->image.IsOk() && row->image.GetWidth() == 66)
            ++count;
    return count;
}

// The rows shown at sign-in (LoadData), with or without a photo per contact.
void BM_ContactsFill(benchmark::State& state)
{
    const bool photos = state.range(0) != 0;
    PageUnderTest t(photos ? TheFixture().withPhotos : TheFixture().withoutPhotos);
    if (!t.Ok()) {
        state.SkipWithError("cannot sign in");
        return;
    }
    double rows = 0, thumbnails = 0;
    for (auto _ : state) {
        t.Load();
        state.PauseTiming();
        RunUntilThumbnailsShown(t.page);  // the workers do not run into the next fill
        rows = static_cast<double>(t.page->GetRecords()->GetCount() - 1);
        thumbnails = static_cast<double>(RowsWithThumbnail(t.page));
        // A sign-in fills an empty page: the previous fill's rows and thumbnails go outside the timing.
        t.page->UnloadData();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["thumbnails"] = thumbnails;
}
BENCHMARK(BM_ContactsFill)->Arg(0)->Arg(1)->ArgName("photos")->Unit(benchmark::kMillisecond)->Iterations(12);

// From the start of the fill until every row shows its thumbnail; the longest stall of the main
// thread after the rows were shown.
void BM_ContactsThumbnailsShown(benchmark::State& state)
{
    PageUnderTest t(TheFixture().withPhotos);
    if (!t.Ok()) {
        state.SkipWithError("cannot sign in");
        return;
    }
    double stall = 0;
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (auto _ : state) {
        t.Load();
        stall = std::max(stall, RunUntilThumbnailsShown(t.page));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // How many cores the process had on average: far below the workers' count on a busy machine.
    state.counters["cores_used"] = (ProcessCpuSeconds() - cpuBefore) / wall;
    state.counters["stall_ms"] = stall;
    state.counters["thumbnails"] = static_cast<double>(RowsWithThumbnail(t.page));
    state.counters["workers"] = static_cast<double>(std::max(1u, std::thread::hardware_concurrency()));
    state.counters["photo_kB"] = static_cast<double>(TheFixture().photoBytes) / 1024.0;
}
BENCHMARK(BM_ContactsThumbnailsShown)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One thumbnail the way a page without workers makes it: the photo decoded and fitted on the main
// thread, then fitted into the row. Times 2,500 it is what such a sign-in would freeze the window for.
void BM_ContactsThumbnailOnMainThread(benchmark::State& state)
{
    Global::AppDataPath = wxString::FromUTF8(TheFixture().withPhotos.c_str());
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PictureCache::Clear();  // a sign-in decodes every photo once: no picture is kept from before
        state.ResumeTiming();
        wxBitmap photo;
        Web::LoadPhoto(wxString::Format(wxT("%06d"), 1 + (i++ % Contacts)), photo);
        benchmark::DoNotOptimize(Web::GetPhotoThumbnail(photo));
    }
}
BENCHMARK(BM_ContactsThumbnailOnMainThread)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What the page's workers do per contact (decode and fit as an image), on 1 to 8 threads at once:
// items per second is the throughput, to set against the one-thread figure.
void BM_ContactsThumbnailImages(benchmark::State& state)
{
    int i = state.thread_index() * 977;
    for (auto _ : state) {
        wxImage thumbnail;
        Web::LoadPhotoThumbnail(wxString::Format(wxT("%06d"), 1 + (i++ % Contacts)), thumbnail);
        benchmark::DoNotOptimize(thumbnail.GetData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContactsThumbnailImages)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->Setup([](const benchmark::State&) {
        Global::AppDataPath = wxString::FromUTF8(TheFixture().withPhotos.c_str());
    });

wxString GroupName(int i)
{
    return wxString::Format(wxT("Group %05d of the people I know"), (i * 7919) % Contacts);
}

// The group choice filled with 2,500 distinct groups, three ways.
void BM_ContactsGroupChoice(benchmark::State& state)
{
    const int way = static_cast<int>(state.range(0));
    PageUnderTest t(TheFixture().withoutPhotos);
    auto* choice = new wxComboBox(t.frame, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(260, 24), 0, nullptr,
                                  wxCB_DROPDOWN);
    std::vector<wxString> groups;
    for (int i = 0; i < Contacts; ++i)
        groups.push_back(GroupName(i));
    for (auto _ : state) {
        state.PauseTiming();
        choice->Clear();
        t.page->UnloadData();
        state.ResumeTiming();
        for (const wxString& group : groups) {
            switch (way) {
            case 0:  // plain appends, no search
                choice->Append(group);
                break;
            case 1:  // the page: a case-folded set beside the choice
                t.page->AddGroup(group);
                break;
            default:  // a search of the choice per group
                if (choice->FindString(group) == wxNOT_FOUND)
                    choice->Append(group);
                break;
            }
        }
    }
    state.SetLabel(way == 0 ? "plain appends" : way == 1 ? "page (set)" : "FindString per group");
}
BENCHMARK(BM_ContactsGroupChoice)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
