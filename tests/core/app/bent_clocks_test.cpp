// The program's timings under clocks bent as the system bends them: this test program runs some of
// its own tests again with a library preloaded that slews the monotonic clock, or keeps setting the
// wall clock back (tests/support/clock_shim.cpp). A wait counted on the wall clock then never ends;
// a stretch timed on the slewed clock reads shorter than its processor time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/command_output.h"

namespace {

std::string ThisProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

TEST(BentClocks, TimingsHoldWhileTheClocksAreSlewedOrSetBack)
{
    struct Case {
        const char* setting;  // the shim's setting, as an environment variable
        const char* test;     // run again under it
    };
    const Case cases[] = {
        // Time synchronisation slowing the monotonic clock by 5 % (it slews by up to 8 % while it
        // catches up): a busy stretch's wall-clock length and its processor time still agree.
        {"BRIMLOCK_SLOW_MONOTONIC_PPM=50000", "MainLoopWatchTest.TheLongestStretchIsTheMainThreadsProcessorTimeBetweenIdleMoments"},
        // The wall clock set back during the synchronisation lock's 200 ms of tries: they still end.
        {"BRIMLOCK_SET_BACK_SECONDS=3600", "SynchronizationLock.LockHeldElsewhereGivesUpAfter200msWithOneWarning"},
    };
    const std::string program = ThisProgram();
    ASSERT_FALSE(program.empty());
    for (const Case& c : cases) {
        // Its own results file is not this run's; the sanitizers' runtime is not the first library
        // loaded when the shim is preloaded. The bound is one only a wait that never ends reaches.
        const std::string command = "env -u GTEST_OUTPUT LD_PRELOAD='" BRIMLOCK_CLOCK_SHIM "' " + std::string(c.setting) +
                                    " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"" +
                                    " timeout -s KILL 60 '" + program + "' --gtest_filter='" + c.test +
                                    "' 2>&1; echo \"exit status $?\"";
        const std::string output = CommandOutput(command);
        EXPECT_NE(std::string::npos, output.find("[       OK ] " + std::string(c.test))) << c.setting << "\n" << output;
        EXPECT_NE(std::string::npos, output.find("exit status 0\n")) << c.setting << "\n" << output;
    }
}

}  // namespace
