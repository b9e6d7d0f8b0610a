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

inline int RunGuiBenchmarks(int argc, char** argv, void (*prepare)() = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxTheApp->CallOnInit();
    if (prepare != nullptr)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

#endif
