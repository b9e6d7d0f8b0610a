// Suites that misbehave the ways a test run must notice: tests/testrun/suite_runs_test.sh runs them
// through the test runner and the counting of tools/suite_runs.sh. Most misbehave on their first run
// only (FAKE_SUITES_STATE names a folder where each suite notes that it ran once), as a race does: a
// second run would pass and could hide it, so the run must fail on the first.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// True the first time the suite runs (for this state folder).
bool FirstRun(const std::string& suite)
{
    const char* folder = std::getenv("FAKE_SUITES_STATE");
    if (folder == nullptr)
        return false;
    const std::string mark = std::string(folder) + "/" + suite;
    if (std::ifstream(mark).good())
        return false;
    std::ofstream(mark).put('\n');
    return true;
}

TEST(Passes, EveryRun) {}

TEST(FailsOnce, AnAssertionOnTheFirstRun) { EXPECT_FALSE(FirstRun("FailsOnce")); }

TEST(FailsAlways, AnAssertionOnEveryRun) { ADD_FAILURE() << "fails on every run"; }

TEST(CrashesOnce, OnTheFirstRun)
{
    if (FirstRun("CrashesOnce"))
        raise(SIGSEGV);
}

TEST(KilledOnce, OnTheFirstRun)
{
    if (FirstRun("KilledOnce"))
        raise(SIGKILL);
}

TEST(HangsOnce, OnTheFirstRun)
{
    if (FirstRun("HangsOnce"))
        for (;;)
            pause();
}

// What AddressSanitizer prints and does without abort_on_error: its report, then exit status 1, as a
// failed test gives.
TEST(ReportsOnce, OnTheFirstRun)
{
    if (!FirstRun("ReportsOnce"))
        return;
    std::fprintf(stderr, "==%d==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
                         "SUMMARY: AddressSanitizer: heap-use-after-free fake_suites.cpp:70 in ReportsOnce\n",
                 static_cast<int>(getpid()));
    std::fflush(stderr);
    _exit(1);
}

// The results are written and say "passed"; then the process ends as the GUI tests' main ends it
// when the toolkit's shutdown hangs.
TEST(EndsBadlyOnce, AfterItsResultsOnTheFirstRun)
{
    if (FirstRun("EndsBadlyOnce"))
        std::atexit([] {
            std::fputs("gui_test_main: the toolkit's shutdown did not end within 30 s\n", stderr);
            std::fflush(stderr);
            _exit(3);
        });
}

// The results are written and say "passed"; then the process ends with 1, the status of a failed
// test, though no test failed (a check at the exit, a failure outside every test).
TEST(ExitsWithOneOnce, AfterItsResultsOnTheFirstRun)
{
    if (FirstRun("ExitsWithOneOnce"))
        std::atexit([] { _exit(1); });
}

// An assertion in the suite's set-up: GoogleTest counts its tests as skipped and names no failed test.
class SetUpFailsOnce : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_FALSE(FirstRun("SetUpFailsOnce")) << "the suite's set-up failed"; }
};

TEST_F(SetUpFailsOnce, AnyTestOfTheSuite) {}

// GoogleTest lists a disabled test in its results without running it.
TEST(HasADisabledTest, Runs) {}

TEST(HasADisabledTest, DISABLED_NeverRuns) { ADD_FAILURE() << "a disabled test ran"; }

// With FAKE_SUITES_FAIL_ENVIRONMENT set, a failure outside every test, in the global environment's
// set-up, on the first run: GoogleTest writes it as a test of no name.
class FailingEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("FAKE_SUITES_FAIL_ENVIRONMENT") != nullptr && FirstRun("Environment"))
            ADD_FAILURE() << "the environment's set-up failed";
    }
};

::testing::Environment* const failingEnvironment = ::testing::AddGlobalTestEnvironment(new FailingEnvironment);

TEST(Skips, WithAReason) { GTEST_SKIP() << "no <printer> & no \"scanner\" on this machine"; }

}  // namespace
