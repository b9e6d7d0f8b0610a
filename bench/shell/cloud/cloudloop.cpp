// The cloud worker's loop while it has nothing to do: the processor time it takes per second of
// waiting (the thread wakes ten times a second to count down to its next step), as a share of one
// core. The worker's step is empty, as in a worker whose service is unreachable.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <wx/init.h>

#include "shell/cloud/cloudbase.h"

namespace {

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_IdleCloudLoop(benchmark::State& state)
{
    wxInitializer toolkit;
    auto* worker = new CloudBase();
    worker->Start();
    const auto wait = std::chrono::seconds(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(wait);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - before;
    }
    worker->Stop();
    CloudBase::Delete(worker);
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_IdleCloudLoop)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
