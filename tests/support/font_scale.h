#ifndef BRIMLOCK_TESTS_SUPPORT_FONT_SCALE_H
#define BRIMLOCK_TESTS_SUPPORT_FONT_SCALE_H

// Runs one test of the running test program again in a process of its own whose fonts are `scale`
// times as large (GDK_DPI_SCALE, as a desktop's text scaling gives; the toolkit reads it only when it
// starts), on this test's display:
//
//   TEST(SomethingAtOneAndAQuarter, ShowsWhole) {
//       std::string output;
//       EXPECT_TRUE(RunAtFontScale("SomethingTest.ShowsWhole", "1.25", output)) << output;
//   }

#include <unistd.h>

#include <string>

#include "tests/support/command_output.h"

// True when the test ran and passed there; output holds what it printed.
inline bool RunAtFontScale(const std::string& test, const char* scale, std::string& output)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    self[n] = '\0';
    // Its results are its output: it writes no results file of the run's.
    output = CommandOutput(std::string("env -u GTEST_OUTPUT -u BRIMLOCK_TEST_RESULTS -u BRIMLOCK_TEST_NAME "
                                       "GDK_DPI_SCALE=") +
                           scale + " '" + self + "' --gtest_filter=" + test + " 2>&1; echo \"[exit $?]\"");
    const std::string passed = "[exit 0]\n";
    return output.size() >= passed.size() && output.compare(output.size() - passed.size(), passed.size(), passed) == 0 &&
           output.find("[  PASSED  ] 1 test") != std::string::npos;
}

#endif
