#include "core/app/wipelater.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct WipingThread {
    std::mutex mutex;
    std::condition_variable handed, done;
    std::deque<std::function<void()>> queue;
    size_t pending = 0;  // queued, and the one running
    bool started = false;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            handed.wait(lock, [this] { return !queue.empty(); });
            std::function<void()> work = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            try {
                work();
            } catch (...) {
                // Freeing throws nothing; a work that did is not the others' business.
            }
            // What the work captured goes here, on this thread, before it counts as done.
            work = nullptr;
            lock.lock();
            --pending;
            if (pending == 0)
                done.notify_all();
        }
    }
};

// Lives to the end of the process: the thread waits on it until then, never joined.
WipingThread& TheWipingThread()
{
    static WipingThread* wiping = new WipingThread();
    return *wiping;
}

}  // namespace

void WipeLater::Hand(std::function<void()> work)
{
    if (!work)
        return;
    WipingThread& wiping = TheWipingThread();
    {
        std::lock_guard<std::mutex> lock(wiping.mutex);
        if (!wiping.started) {
            try {
                std::thread([&wiping] { wiping.Run(); }).detach();
                wiping.started = true;
            } catch (const std::system_error&) {
                // No thread to be had: the work is done at once, as it was before there was one.
            }
        }
        if (wiping.started) {
            wiping.queue.push_back(std::move(work));
            ++wiping.pending;
            wiping.handed.notify_one();
            return;
        }
    }
    work();
}

void WipeLater::HandOrRun(size_t bytes, std::function<void()> work)
{
    if (bytes >= HandOverBytes)
        Hand(std::move(work));
    else if (work)
        work();
}

void WipeLater::Finish()
{
    WipingThread& wiping = TheWipingThread();
    std::unique_lock<std::mutex> lock(wiping.mutex);
    wiping.done.wait(lock, [&wiping] { return wiping.pending == 0; });
}

size_t WipeLater::Pending()
{
    WipingThread& wiping = TheWipingThread();
    std::lock_guard<std::mutex> lock(wiping.mutex);
    return wiping.pending;
}
