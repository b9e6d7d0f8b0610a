// The exit during a running picture decode: it stops the decodes and waits for none of them. A
// decode may not look at its stop for a long while (a toolkit decoder, which cannot be stopped
// midway; a worker that a loaded machine's scheduler runs last, behind the window's thread), and the
// exit must not wait for it; nor may such a decode, still running after the exit, hand anything to
// the toolkit, which is going away.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/desktop/picturedecoder.h"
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

}  // namespace
