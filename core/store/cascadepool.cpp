#include "core/store/cascadepool.h"

#include <condition_variable>
#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

CascadePool::~CascadePool()
{
    Reset(nullptr);
}

void CascadePool::Reset(const ByteArray* newKey)
{
    std::lock_guard<std::mutex> guard(lock);
    idle.clear();
    key.reset();
    stepKeys.reset();
    laneKeys.reset();
    ++generation;
    if (newKey != nullptr && newKey->length >= 32)
        key.reset(const_cast<ByteArray*>(newKey)->Clone());
}

bool CascadePool::HasKey()
{
    std::lock_guard<std::mutex> guard(lock);
    return key != nullptr;
}

std::shared_ptr<const CascadeStepKeys> CascadePool::StepKeys()
{
    std::lock_guard<std::mutex> guard(lock);
    if (stepKeys == nullptr && key != nullptr)
        stepKeys = std::make_shared<const CascadeStepKeys>(key->data, key->length);
    return stepKeys;
}

std::shared_ptr<const CascadeLaneKeys> CascadePool::LaneKeys()
{
    std::lock_guard<std::mutex> guard(lock);
    if (laneKeys == nullptr && key != nullptr)
        laneKeys = std::make_shared<const CascadeLaneKeys>(key->data, key->length);
    return laneKeys;
}

CascadePool::Lease::Lease(CascadePool& owner) : pool(owner), generation(0)
{
    std::lock_guard<std::mutex> guard(pool.lock);
    generation = pool.generation;
    if (!pool.idle.empty()) {
        cascade = std::move(pool.idle.back());
        pool.idle.pop_back();
    } else if (pool.key != nullptr) {
        cascade.reset(new KeyedCascade(pool.key.get()));
    }
}

CascadePool::Lease::~Lease()
{
    if (cascade == nullptr)
        return;
    std::lock_guard<std::mutex> guard(pool.lock);
    // A cascade of a key that was replaced meanwhile is dropped (and wiped), not returned.
    if (pool.generation == generation)
        pool.idle.push_back(std::move(cascade));
}

namespace {

// Overwrites the stack below the caller's frame, as deep as a worker's decryption goes. Plain text
// can be left there without any code of ours putting it there: when a thread first calls a function
// of a shared library, the loader saves every vector register on the stack, and the registers may
// hold text the string functions just moved. A thread's stack outlives the thread (the C library
// keeps it for the next one), so each worker wipes its own before it ends.
__attribute__((noinline)) void WipeStackBelow()
{
    unsigned char area[128 * 1024];
    CryptoHelper::SecureZero(area, sizeof area);
}

}  // namespace

void RunOnThreads(int threads, const std::function<void()>& body)
{
    std::vector<std::thread> workers;
    try {
        workers.reserve(threads > 1 ? static_cast<size_t>(threads - 1) : 0);
    } catch (const std::bad_alloc&) {
        threads = 1;
    }
    for (int i = 1; i < threads; ++i) {
        // A thread that cannot start (no threads or memory left) leaves its share to the others;
        // the room reserved above keeps the started ones from being dropped unjoined.
        try {
            workers.emplace_back([&body] {
                body();
                WipeStackBelow();
            });
        } catch (...) {
            break;
        }
    }
    body();
    for (std::thread& worker : workers)
        worker.join();
}

void RunOnThreadsWatched(int threads, const std::function<void()>& body, const std::function<void()>& watch,
                         std::chrono::milliseconds interval)
{
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    std::vector<std::thread> workers;
    try {
        workers.reserve(threads > 0 ? static_cast<size_t>(threads) : 0);
    } catch (const std::bad_alloc&) {
        threads = 0;
    }
    // The first look comes before any worker starts, so it sees none of the work done (a busy machine
    // can run the workers a long while before this thread is scheduled again).
    watch();
    for (int i = 0; i < threads; ++i) {
        try {
            {
                std::lock_guard<std::mutex> guard(lock);
                ++running;
            }
            workers.emplace_back([&] {
                body();
                WipeStackBelow();
                std::lock_guard<std::mutex> guard(lock);
                --running;
                ended.notify_all();
            });
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            --running;
            break;
        }
    }
    if (workers.empty()) {
        body();
        watch();
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    while (running > 0) {
        ended.wait_for(guard, interval);
        guard.unlock();
        watch();
        guard.lock();
    }
    guard.unlock();
    for (std::thread& worker : workers)
        worker.join();
}

int WorkerThreadCount(int setting)
{
    if (setting > 0)
        return setting;
#if defined(__linux__)
    // The cores this process may run on (a limit set with taskset or a container's CPU set), not
    // all the machine has: more threads than cores only take turns.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}
