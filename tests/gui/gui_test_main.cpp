// Entry point of the GUI test programs: starts the toolkit on the test's own display, sends log
// output to stderr (a log window would stall a headless run), then runs the tests on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <time.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "core/app/global.h"

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    Global::PrepareProcess();
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    Global::ToolkitStarted();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    // The results are in, but the process is not done: the toolkit's shutdown and, under the
    // sanitizers, the leak check at the exit still come. A shutdown that never ends (seen once in a
    // few hundred runs, after a test had passed) is ended with its own exit status, 3, which fails the
    // run (tests/run-test): ending with the tests' result would skip the leak check without a word.
    // A slow end is no fault: on a machine whose every core is busy the leak check's scan alone can
    // take longer than the whole end does on a quiet one. So what ends it is what only a hang does:
    // a minute of the process's own processor time (a loop), or five minutes without ending (stuck).
    std::fflush(nullptr);
    std::thread([] {
        const auto processorTime = [] {
            timespec now{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
        };
        const double begun = processorTime();
        for (int second = 1;; ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double used = processorTime() - begun;
            if (used < 60 && second < 300)
                continue;
            std::fprintf(stderr, "gui_test_main: the toolkit's shutdown did not end (%d s, %.0f s of processor time)\n",
                         second, used);
            std::_Exit(3);
        }
    }).detach();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
