#ifndef BRIMLOCK_BENCH_GUI_BENCH_MAIN_H
#define BRIMLOCK_BENCH_GUI_BENCH_MAIN_H

// The start of every benchmark program that draws windows: the toolkit on the current display, its
// log on stderr (a log window would stall a headless run), then the benchmarks named on the command
// line. Each program keeps its own wxApp; prepare runs after the app's OnInit.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "core/app/global.h"

// What benchmarks that keep windows between runs must release while the toolkit still runs: each
// registers its release here, and RunGuiBenchmarks calls them, last registered first.
inline std::vector<std::function<void()>>& GuiBenchReleases()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

inline int RunGuiBenchmarks(int argc, char** argv, void (*prepare)() = nullptr)
{
    benchmark::Initialize(&argc, argv);
    Global::PrepareProcess();
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    Global::ToolkitStarted();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxTheApp->CallOnInit();
    if (prepare != nullptr)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    for (auto release = GuiBenchReleases().rbegin(); release != GuiBenchReleases().rend(); ++release)
        (*release)();
    GuiBenchReleases().clear();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

#endif
