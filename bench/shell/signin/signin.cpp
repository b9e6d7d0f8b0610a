// Automatic web sign-in, timed at the tests' own sign-in window: the program (its scripted test build)
// signs into accounts whose sign-in page the browser stub of the end-to-end tests opens. Run with
// bench/signin_bench.sh (a private display and HOME).
//
// SequenceZero signs in ten times with sequence 0 ("<SignInId> TAB <Password> ENTER") and reports, as
// medians and maxima over the ten:
//   launch_ms  from command 16000 to the browser stub's start
//   type_ms    from the end of the browser delay to the form's submission by ENTER (the iteration time)
//   stall_ms   the longest time the main loop did not run during a sign-in (5 ms timer ticks)
// CloseWhileWaitingForTheBrowser times the exit from the close command to the process's end while a
// sign-in waits for the browser.
#include "bench/gui_bench_main.h"
#include <benchmark/benchmark.h>

#include <wx/time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/shell/browserstub.h"
#include "tests/shell/programrun.h"
#include "core/records/account.h"
#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"

namespace {

const int signIns = 10;

// A database with the accounts "Case 01" ... (row positions 1 ...), sequence 0 and a stored password.
void MakeDatabase(const std::string& folder, int accounts)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(
        Database::CreateDatabase(folder + "/brimlock.edb", key.get(), "alice", "bench password"));
    for (int i = 1; i <= accounts; ++i) {
        Account account;
        account.provider = wxString::Format("Case %02d", i);
        account.signInId = wxString::Format("user%d@example.org", i);
        account.password = "correct horse battery staple";
        account.loginUrl = wxString::Format("https://login.test/?case=%d", i);
        account.signInSequence = "0";
        account.browserDelay = "60";
        database->AddAccount(&account);
    }
    database->Save(true, true);
}

const char* const signIn = "wait SignIn\nset UserId=alice\nset Password=bench password\nclick 5100\nwait frame\n";

long long Number(const std::string& line)
{
    return std::atoll(line.substr(line.find(' ') + 1).c_str());
}

double Median(std::vector<long long> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[values.size() / 2]);
}

double Max(const std::vector<long long>& values)
{
    return values.empty() ? 0 : static_cast<double>(*std::max_element(values.begin(), values.end()));
}

void SequenceZero(benchmark::State& state)
{
    const TemporaryFolder temporary;
    const std::string& folder = temporary.path;
    DefaultHandlers handlers;
    const std::string log = folder + "/login.log";
    const std::string ready = folder + "/ready";
    AddBrowserStub(handlers, log, ready);
    MakeDatabase(folder, signIns);
    std::string script = signIn;
    for (int i = 1; i <= signIns; ++i)
        script += "signin " + std::to_string(i) + "\nwaitfile " + ready + "\nrelease\nwaitsignin\n";
    script += "close\n";
    for (auto _ : state) {
        const ProgramResult run = ProgramRun(folder).Run(script, 120000);
        const auto commands = run.Matching("SIGNIN ");
        const auto releases = run.Matching("RELEASED ");
        const auto stalls = run.Matching("STALL ");
        auto windows = ReadLog(log);
        if (run.timedOut || commands.size() != signIns || releases.size() != signIns || stalls.size() != signIns) {
            state.SkipWithError("the sign-ins did not all run");
            break;
        }
        std::vector<long long> launch, type, stall;
        for (int i = 0; i < signIns; ++i) {
            const WindowLog& window = windows[std::to_string(i + 1)];
            if (!window.submitted) {
                state.SkipWithError("a sign-in did not submit the form");
                break;
            }
            launch.push_back(window.started - Number(commands[i]));
            type.push_back(window.submittedAt - Number(releases[i]));
            stall.push_back(Number(stalls[i]));
        }
        state.SetIterationTime(Median(type) / 1000.0);
        state.counters["launch_ms_median"] = Median(launch);
        state.counters["launch_ms_max"] = Max(launch);
        state.counters["type_ms_median"] = Median(type);
        state.counters["type_ms_max"] = Max(type);
        state.counters["stall_ms_max"] = Max(stall);
    }
}
BENCHMARK(SequenceZero)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void CloseWhileWaitingForTheBrowser(benchmark::State& state)
{
    const TemporaryFolder temporary;
    const std::string& folder = temporary.path;
    DefaultHandlers handlers;
    const std::string ready = folder + "/ready";
    AddBrowserStub(handlers, folder + "/login.log", ready);
    MakeDatabase(folder, 1);
    ProgramRun program(folder);
    program.Install();
    for (auto _ : state) {
        program.Start(std::string(signIn) + "signin 1\nwaitfile " + ready + "\nclose\n");
        long long closing = 0;
        const ProgramResult run = program.Wait(60000, [&](const std::string& line) {
            if (line.rfind("CLOSING ", 0) == 0)
                closing = Number(line);
        });
        const long long ended = wxGetUTCTimeMillis().GetValue();
        if (run.timedOut || closing == 0) {
            state.SkipWithError("the program did not close");
            break;
        }
        state.SetIterationTime(static_cast<double>(ended - closing) / 1000.0);
    }
}
BENCHMARK(CloseWhileWaitingForTheBrowser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
