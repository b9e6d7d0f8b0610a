// Start-up and sign-in of the program. Run under Xvfb with a 1280x800 screen, for example:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/release/bench/shell_bench
//
// StartupToShownMainWindow starts the program (its scripted test build, which reports the main
// window's first paint) as a process and times it up to that first paint.
// CloseToProcessEnd times the exit: from the main window's closing to the end of the process.
// SignInAndLoadPages loads a database of N realistic records (bench/benchdata.h) from its file,
// signs in and fills the four pages, as the first sign-in does; its counters split the time into
// loading, signing in and filling.
#include "bench/gui_bench_main.h"
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "tests/shell/programrun.h"
#include "bench/benchdata.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "shell/mainframe.h"

namespace {

std::string NewFolder()
{
    char pattern[] = "/tmp/brimlock-bench.XXXXXX";
    return mkdtemp(pattern);
}

// A database file with no records, for the start-up.
std::string MakeEmptyDatabase(const std::string& folder)
{
    const std::string path = folder + "/brimlock.edb";
    BenchData::WriteDatabase(path, {}, BenchData::User, BenchData::Password);
    return path;
}

void StartupToShownMainWindow(benchmark::State& state)
{
    const std::string folder = NewFolder();
    MakeEmptyDatabase(folder);
    ProgramRun run(folder);
    run.Install();
    for (auto _ : state) {
        std::chrono::steady_clock::time_point painted;
        const auto start = std::chrono::steady_clock::now();
        run.Start("wait SignIn\nend 5101\nwait frame\nclose\n");
        const ProgramResult result = run.Wait(30000, [&](const std::string& line) {
            if (line == "PAINTED")
                painted = std::chrono::steady_clock::now();
        });
        if (result.timedOut || !result.Has("PAINTED")) {
            state.SkipWithError("the program did not show its main window");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
    }
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
BENCHMARK(StartupToShownMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// From the main window's closing (the scripted build reports it) to the end of the process, signed in
// to a database of N records with a secret on the clipboard: the exit clears the clipboard and frees
// the database.
void CloseToProcessEnd(benchmark::State& state)
{
    const std::string folder = NewFolder();
    const int records = static_cast<int>(state.range(0));
    if (records == 0)
        MakeEmptyDatabase(folder);
    else
        wxCopyFile(wxString::FromUTF8(BenchData::RecordsFile(records).c_str()),
                   wxString::FromUTF8((folder + "/brimlock.edb").c_str()));
    ProgramRun run(folder);
    run.Install();
    const std::string script = std::string("wait SignIn\nset UserId=") + BenchData::User +
                               "\nset Password=" + BenchData::Password +
                               "\nclick 5100\nwait frame\ncopysecret bench secret\nsleep 200\nclose\n";
    for (auto _ : state) {
        std::chrono::steady_clock::time_point closed;
        run.Start(script);
        const ProgramResult result = run.Wait(60000, [&](const std::string& line) {
            if (line == "DONE close")
                closed = std::chrono::steady_clock::now();
        });
        const auto ended = std::chrono::steady_clock::now();
        if (result.timedOut || result.exitCode != 0 || !result.Has("DONE close")) {
            state.SkipWithError("the program did not sign in and end");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - closed).count());
    }
    state.counters["records"] = static_cast<double>(records);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
BENCHMARK(CloseToProcessEnd)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void SignInAndLoadPages(benchmark::State& state)
{
    const std::string path = BenchData::RecordsFile(static_cast<int>(state.range(0)));
    auto* frame = new MainFrame("bench");
    frame->SetSize(1120, 705);
    frame->OnInit();
    double load = 0, signIn = 0, fill = 0;
    for (auto _ : state) {
        Database* database = nullptr;
        const auto start = std::chrono::steady_clock::now();
        const int loaded = Database::Load(database, path);
        const auto signingIn = std::chrono::steady_clock::now();
        if (loaded != 0 || !database->SignIn(BenchData::User, BenchData::Password)) {
            state.SkipWithError("cannot sign in");
            break;
        }
        const auto filling = std::chrono::steady_clock::now();
        Global::DatabaseInstance = database;
        {
            // As the main window fills its pages at the first sign-in.
            Database::ListingPass lists(database);
            for (int i = 0; i < 4; ++i)
                frame->GetRecordPage(i)->LoadData();
        }
        const auto filled = std::chrono::steady_clock::now();
        load += Milliseconds(signingIn - start);
        signIn += Milliseconds(filling - signingIn);
        fill += Milliseconds(filled - filling);
        state.PauseTiming();
        for (int i = 0; i < 4; ++i)
            frame->GetRecordPage(i)->UnloadData();
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(state.range(0));
    // The three parts, mean per iteration: loading the file, signing in, filling the pages.
    state.counters["load_ms"] = benchmark::Counter(load, benchmark::Counter::kAvgIterations);
    state.counters["signin_ms"] = benchmark::Counter(signIn, benchmark::Counter::kAvgIterations);
    state.counters["fill_ms"] = benchmark::Counter(fill, benchmark::Counter::kAvgIterations);
    frame->Destroy();
    Global::MainFrame = nullptr;
}
BENCHMARK(SignInAndLoadPages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    return RunGuiBenchmarks(argc, argv, [] {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
    });
}
