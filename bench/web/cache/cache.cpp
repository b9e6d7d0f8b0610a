// Speed of the icon and photo cache (run through tests/run-gui-test; see docs/performance.md):
// - a batch of sites' icons fetched from a local server that answers each request after 20 ms, one
//   transfer at a time against 16 at once;
// - the small-icon loader over icon folders of 200 and 20,000 files: a hit, a repeated miss (the
//   rows of a page shown again), and a miss for a domain not asked for before.
#include "bench/gui_bench_main.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

#include "core/app/global.h"
#include "tests/support/local_http_server.h"
#include "web/cache/httpclient.h"
#include "web/cache/picturecache.h"
#include "web/web.h"
#include "web/cache/webbatch.h"

namespace {

std::string Png(int size)
{
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), 200, 30, 30);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

std::string MakeDataFolder()
{
    char pattern[] = "/tmp/brimlock-webbench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    Global::AppDataPath = wxString::FromUTF8(folder);
    return folder;
}

void RemoveFolder(const std::string& folder) { std::system(("rm -rf '" + folder + "'").c_str()); }

// The process's peak resident memory since the last reset, in MB (the decodes of 16 transfers at once
// are what could raise it).
void ResetPeakMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMemoryMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Arguments: number of sites, transfers at once.
void BM_BatchIcons(benchmark::State& state)
{
    const int sites = static_cast<int>(state.range(0));
    const int transfers = static_cast<int>(state.range(1));
    LocalHttpServer server;
    LocalHttpServer::Reply page(
        200, "<html><head><link rel=\"shortcut icon\" href=\"/fav.png\"><link rel=\"apple-touch-icon\" "
             "href=\"/touch.png\"></head><body>" + std::string(4000, 'x') + "</body></html>");
    LocalHttpServer::Reply small(200, Png(16)), touch(200, Png(64));
    for (LocalHttpServer::Reply* reply : {&page, &small, &touch})
        reply->delay = std::chrono::milliseconds(20);
    server.Answer(LocalHttpServer::AnyHost, "/", page);
    server.Answer(LocalHttpServer::AnyHost, "/fav.png", small);
    server.Answer(LocalHttpServer::AnyHost, "/touch.png", touch);
    HttpClient::Settings settings = HttpClient::GetSettings();
    settings.connectTo = {server.ConnectTo()};
    HttpClient::SetSettings(settings);

    std::vector<WebBatch::Task> tasks;
    for (int i = 0; i < sites; ++i)
        tasks.push_back(WebBatch::Icons(wxString::Format("site%d.test", i), ""));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = MakeDataFolder();
        ResetPeakMemory();
        state.ResumeTiming();
        std::atomic<int> fetched{0};
        {
            WebBatch batch(transfers);
            batch.Start(tasks, [&](size_t, bool ok) { fetched += ok; });
            batch.Wait();
        }
        state.PauseTiming();
        state.counters["peak MB"] = PeakMemoryMB();
        if (fetched != sites)
            state.SkipWithError("not every site's icons arrived");
        RemoveFolder(folder);
        state.ResumeTiming();
    }
    state.counters["sites/s"] = benchmark::Counter(sites, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BatchIcons)->Args({1000, 1})->Args({1000, 16})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// An icon folder of `files` cached icons (site0.test.ico, ...), last changed a few seconds ago: the
// loaders trust a listing only of a folder that has not changed within the grain of its file
// system's times.
std::string MakeIconFolder(int files)
{
    const std::string folder = MakeDataFolder();
    const std::string icons = folder + "/icons";
    mkdir(icons.c_str(), 0700);
    const std::string picture = Png(16);
    for (int i = 0; i < files; ++i)
        std::ofstream(icons + "/site" + std::to_string(i) + ".test.ico", std::ios::binary) << picture;
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    PictureCache::Clear();
    return folder;
}

void BM_SmallIconHit(benchmark::State& state)
{
    const std::string folder = MakeIconFolder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Web::LoadSmallIcon("http://www.site7.test/login"));
    RemoveFolder(folder);
}
BENCHMARK(BM_SmallIconHit)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_SmallIconRepeatedMiss(benchmark::State& state)
{
    const std::string folder = MakeIconFolder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Web::LoadSmallIcon("http://www.missing.example/login"));
    RemoveFolder(folder);
}
BENCHMARK(BM_SmallIconRepeatedMiss)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_SmallIconFirstMiss(benchmark::State& state)
{
    const std::string folder = MakeIconFolder(static_cast<int>(state.range(0)));
    Web::LoadSmallIcon("listed.example");  // the folder is listed once
    long i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Web::LoadSmallIcon(wxString::Format("missing%ld.example", i++)));
    RemoveFolder(folder);
}
BENCHMARK(BM_SmallIconFirstMiss)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

class BenchApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    HttpClient::GlobalInit();
    return RunGuiBenchmarks(argc, argv);
}
