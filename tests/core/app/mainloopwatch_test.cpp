// The watch of the main thread's event loop: a handler that spends processor time between two idle
// moments is the longest stretch whatever else the machine does, one that only waits is not (it is the
// longest by the wall clock, where a blocked main thread shows); work
// that must stay off the main thread is counted when it runs there, and only there.
#include <gtest/gtest.h>

#include <time.h>

#include <functional>
#include <thread>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "core/app/mainloopwatch.h"

namespace {

long long WatchTestThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Spends that much of this thread's processor time (however long the machine makes it take).
void SpendProcessorTime(long long microseconds)
{
    const long long until = WatchTestThreadCpuMicroseconds() + microseconds;
    volatile unsigned sink = 0;
    while (WatchTestThreadCpuMicroseconds() < until)
        for (int i = 0; i < 1000; ++i)
            sink = sink + static_cast<unsigned>(i);
}

class MainLoopWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainLoopWatch::Install();
        MainLoopWatch::Install();  // a second install changes nothing
        handler.Bind(wxEVT_THREAD, [this](wxThreadEvent&) { work(); });
    }
    void TearDown() override { MainLoopWatch::Uninstall(); }

    // One pass of the loop: the event's handler runs, then the loop goes idle.
    void Pass(std::function<void()> what)
    {
        work = std::move(what);
        wxThreadEvent event;
        handler.ProcessEvent(event);
        wxAppConsole::GetInstance()->ProcessIdle();
    }

    wxInitializer toolkit;
    wxEvtHandler handler;
    std::function<void()> work;
};

TEST_F(MainLoopWatchTest, TheLongestStretchIsTheMainThreadsProcessorTimeBetweenIdleMoments)
{
    ASSERT_TRUE(MainLoopWatch::Installed());
    wxAppConsole::GetInstance()->ProcessIdle();
    MainLoopWatch::Reset();
    Pass([] { SpendProcessorTime(20000); });
    Pass([] { SpendProcessorTime(300000); });
    Pass([] { SpendProcessorTime(20000); });
    MainLoopWatch::Stretch longest = MainLoopWatch::Longest();
    EXPECT_GE(longest.cpuMicroseconds, 300000);
    EXPECT_LT(longest.cpuMicroseconds, 1000000);
    // Two clocks, read a moment apart at each end, whose rates need not match to the microsecond: a
    // stretch spent wholly busy agrees with its wall-clock length to within a hundredth, not exactly.
    EXPECT_GE(longest.wallMicroseconds, longest.cpuMicroseconds - longest.cpuMicroseconds / 100);
    EXPECT_EQ(longest.events, 1);
    EXPECT_EQ(MainLoopWatch::Stretches(), 3);

    // A handler that waits spends no processor time: its stretch is long on the wall clock only.
    MainLoopWatch::Reset();
    EXPECT_EQ(MainLoopWatch::Longest().cpuMicroseconds, 0);
    Pass([] { SpendProcessorTime(20000); });
    Pass([] { wxMilliSleep(300); });
    longest = MainLoopWatch::Longest();
    EXPECT_GE(longest.cpuMicroseconds, 20000);
    // It shows as the longest stretch by the wall clock, a wait: long, with little processor time.
    const MainLoopWatch::Stretch waited = MainLoopWatch::LongestWall();
    EXPECT_GE(waited.wallMicroseconds, 300000);
    EXPECT_LT(waited.cpuMicroseconds, 100000);
    EXPECT_EQ(waited.events, 1);

    // Several events before the loop goes idle make one stretch.
    MainLoopWatch::Reset();
    work = [] { SpendProcessorTime(60000); };
    for (int i = 0; i < 3; ++i) {
        wxThreadEvent event;
        handler.ProcessEvent(event);
    }
    wxAppConsole::GetInstance()->ProcessIdle();
    longest = MainLoopWatch::Longest();
    EXPECT_GE(longest.cpuMicroseconds, 180000);
    EXPECT_EQ(longest.events, 3);

    // The longest step of all is found in whichever stretch it came: here not in the stretch with the
    // most processor time (three steps of 60 ms), but alone in a shorter one, and with the event that
    // began it.
    MainLoopWatch::Reset();
    Pass([] { SpendProcessorTime(120000); });
    work = [] { SpendProcessorTime(60000); };
    for (int i = 0; i < 3; ++i) {
        wxThreadEvent event;
        handler.ProcessEvent(event);
    }
    wxAppConsole::GetInstance()->ProcessIdle();
    EXPECT_GE(MainLoopWatch::Longest().cpuMicroseconds, 180000);
    EXPECT_LT(MainLoopWatch::Longest().longestStepCpuMicroseconds, 120000);
    const MainLoopWatch::Step step = MainLoopWatch::LongestStep();
    EXPECT_GE(step.cpuMicroseconds, 120000);
    EXPECT_LT(step.cpuMicroseconds, 180000);
    EXPECT_EQ(step.eventType, static_cast<int>(wxEVT_THREAD));
    EXPECT_EQ(step.object, "");
    MainLoopWatch::Reset();
    EXPECT_EQ(MainLoopWatch::LongestStep().cpuMicroseconds, 0);

    // Not watching, nothing is counted.
    MainLoopWatch::Uninstall();
    MainLoopWatch::Reset();
    Pass([] { SpendProcessorTime(150000); });
    EXPECT_EQ(MainLoopWatch::Longest().cpuMicroseconds, 0);
    EXPECT_EQ(MainLoopWatch::LongestWall().wallMicroseconds, 0);
    EXPECT_EQ(MainLoopWatch::LongestStep().cpuMicroseconds, 0);
    EXPECT_EQ(MainLoopWatch::Stretches(), 0);
}

TEST_F(MainLoopWatchTest, WorkThatMustStayOffTheMainThreadIsCountedOnTheMainThreadOnly)
{
    MainLoopWatch::Reset();
    std::thread worker([] { MainLoopWatch::NoteOffMainThreadWork("on a worker"); });
    worker.join();
    EXPECT_EQ(MainLoopWatch::MainThreadWorkCount(), 0);
    EXPECT_EQ(MainLoopWatch::LastMainThreadWork(), "");
    MainLoopWatch::NoteOffMainThreadWork("decode");
    MainLoopWatch::NoteOffMainThreadWork("decode again");
    EXPECT_EQ(MainLoopWatch::MainThreadWorkCount(), 2);
    EXPECT_EQ(MainLoopWatch::LastMainThreadWork(), "decode again");
    MainLoopWatch::Reset();
    EXPECT_EQ(MainLoopWatch::MainThreadWorkCount(), 0);
}

}  // namespace
