// Entry point of the GUI test programs: starts the toolkit on the test's own display, sends log
// output to stderr (a log window would stall a headless run), then runs the tests on the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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
    // few hundred runs, after a test had passed) is ended after 30 s with its own exit status, 3,
    // which fails the run (tests/run-test): ending with the tests' result would skip the leak check
    // without a word.
    std::fflush(nullptr);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::fputs("gui_test_main: the toolkit's shutdown did not end within 30 s\n", stderr);
        std::_Exit(3);
    }).detach();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
