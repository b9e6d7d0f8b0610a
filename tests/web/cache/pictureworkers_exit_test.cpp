// The exit during a running picture decode: it stops the decodes and waits for none of them. A
// decode may not look at its stop for a long while (a toolkit decoder, which cannot be stopped
// midway; a worker that a loaded machine's scheduler runs last, behind the window's thread), and the
// exit must not wait for it; nor may such a decode, still running after the exit, hand anything to
// the toolkit, which is going away.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "core/desktop/picturedecoder.h"
#include "web/cache/picturecache.h"
#include "tests/support/serve_events.h"

namespace {

// A decoder of the test's own that does not look at its stop until the test lets it go.
struct HeldDecode {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    bool ended = false;
    bool handedOver = false;
    bool sawStop = false;

    PictureWorkers::Job Job()
    {
        return [this](const std::shared_ptr<const std::atomic<bool>>& stopped) {
            std::unique_lock<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            sawStop = stopped->load();
            lock.unlock();
            // Its result, handed over as a decode's is (and as a dropped photo's is, also when stopped).
            const bool given = PictureWorkers::HandOver(stopped, [] {}) || PictureWorkers::HandOver(stopped, [] {}, true);
            lock.lock();
            handedOver = given;
            ended = true;
            changed.notify_all();
        };
    }
    void Wait(bool HeldDecode::*flag)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this, flag] { return this->*flag; });
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(PictureWorkersExit, TheExitWaitsForNoDecodeAndNothingReachesTheToolkitAfterIt)
{
    HeldDecode decode;
    PictureWorkers::Submit(decode.Job());
    decode.Wait(&HeldDecode::started);
    // A decode queued behind it never starts.
    bool queuedRan = false;
    PictureWorkers::Submit([&queuedRan](const std::shared_ptr<const std::atomic<bool>>&) { queuedRan = true; });

    // The exit returns while the decode still runs: it waited for nothing.
    PictureWorkers::Shutdown();
    EXPECT_FALSE(decode.Ended());
    EXPECT_TRUE(PictureWorkers::Idle());

    // The decode, let go after the exit, sees its stop and hands nothing over.
    decode.Release();
    decode.Wait(&HeldDecode::ended);
    EXPECT_TRUE(decode.sawStop);
    EXPECT_FALSE(decode.handedOver);
    EXPECT_FALSE(queuedRan);

    // The workers serve again (a window made anew in the same process), and their results arrive.
    std::atomic<bool> arrived{false};
    PictureWorkers::Submit([&arrived](const std::shared_ptr<const std::atomic<bool>>& stopped) {
        PictureWorkers::HandOver(stopped, [&arrived] { arrived = true; });
    });
    EXPECT_TRUE(ServeEventsUntil([&arrived] { return arrived.load(); }));
}

// ---- the end of the process while a decode runs ----
//
// The program ends as every program does: the toolkit cleans up and exit() runs the static
// destructors (the picture cache's table of refusals among them). A decode that its stop reaches late
// and that goes on into the picture cache then would use that table after its destruction. Each case
// runs in a process of its own, with a decode held until the teardown's last step (a destructor
// function runs after the static destructors): there it lets the decode go on into the cache, as a
// late decode would, and says that the teardown came while a decode ran.

// Leaked on purpose: it must outlive every static.
struct TeardownGate {
    std::atomic<bool> inJob{false};
    std::atomic<bool> letGo{false};
    std::atomic<bool> done{false};
    std::string folder;
};
TeardownGate* teardownGate = nullptr;

void WaitForTeardownFlag(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 60000 && !flag.load(); ++i)
        usleep(1000);
}

__attribute__((destructor)) void PictureWorkersExitTeardownCheck()
{
    if (teardownGate == nullptr)
        return;
    if (!teardownGate->inJob.load()) {
        std::fprintf(stderr, "the teardown came after every decode had ended\n");
        return;
    }
    teardownGate->letGo = true;
    for (int i = 0; i < 2000 && !teardownGate->done.load(); ++i)
        usleep(1000);
    std::fprintf(stderr, "a picture decode ran on while the process tore down its globals\n");
    std::fflush(stderr);
    std::_Exit(3);
}

std::string WriteNotAPictureFile(const std::string& folder, int i)
{
    const std::string path = folder + "/site" + std::to_string(i) + ".ico";
    std::ofstream(path, std::ios::binary) << "no picture at all " << i;
    return path;
}

// The program's exit while a decode runs: the window's Shutdown, the end of the program's own exit,
// and exit(). The held decode is let go right after the Shutdown (heldToTeardown false) or only at
// the teardown's last step.
[[noreturn]] void ExitWhileADecodeRuns(bool heldToTeardown, int waitMilliseconds)
{
    char pattern[] = "/tmp/pictureworkers_exit_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::_Exit(4);
    teardownGate = new TeardownGate;
    teardownGate->folder = pattern;
    // The table of refusals holds some paths, as it does after a while of browsing.
    for (int i = 0; i < 8; ++i) {
        wxImage image;
        PictureCache::DecodeFile(WriteNotAPictureFile(pattern, i), PictureCache::Icon, image);
    }
    PictureWorkers::Submit([](const std::shared_ptr<const std::atomic<bool>>&) {
        TeardownGate& gate = *teardownGate;
        gate.inJob = true;
        WaitForTeardownFlag(gate.letGo);
        wxImage image;
        PictureCache::DecodeFile(WriteNotAPictureFile(gate.folder, 100), PictureCache::Icon, image);
        gate.inJob = false;
        gate.done = true;
    });
    WaitForTeardownFlag(teardownGate->inJob);
    PictureWorkers::Shutdown();
    if (!heldToTeardown)
        teardownGate->letGo = true;
    PictureWorkers::EndOfProcess(0, waitMilliseconds);
    std::exit(0);
}

TEST(PictureWorkersExit, ADecodeStillRunningAtTheEndOfTheExitNeverMeetsTheTeardown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A decode that has not ended when the exit's short wait is over: the process ends there, before
    // any global goes, with the status the program gave.
    EXPECT_EXIT(ExitWhileADecodeRuns(true, 50), ::testing::ExitedWithCode(0), "");
    // A decode that ends within the wait: the exit goes on as usual, static destructors (and the
    // wipes they do) included, once no decode runs any more.
    EXPECT_EXIT(ExitWhileADecodeRuns(false, 60000), ::testing::ExitedWithCode(0),
                "the teardown came after every decode had ended");
}

}  // namespace
