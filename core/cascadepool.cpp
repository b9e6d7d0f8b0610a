/*
 * Keeps reusable KeyedCascade objects for one key. A Lease takes an idle cascade, or makes one
 * from the current key, and returns it when destroyed. Reset replaces the key and bumps a
 * generation number that makes leases taken under the old key drop theirs. Two helpers run a body
 * on several threads and choose the thread count.
 */
#include "core/cascadepool.h"

#include <system_error>
#include <thread>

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
    ++generation;
    // A key shorter than 32 bytes is not stored, leaving the pool keyless, so later leases hold no
    // cascade.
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
    // Derived on first request from the current key and shared until the next Reset clears it.
    if (stepKeys == nullptr && key != nullptr)
        stepKeys = std::make_shared<const CascadeStepKeys>(key->data, key->length);
    return stepKeys;
}

CascadePool::Lease::Lease(CascadePool& owner) : pool(owner), generation(0)
{
    std::lock_guard<std::mutex> guard(pool.lock);
    generation = pool.generation;
    if (!pool.idle.empty()) {
        cascade = std::move(pool.idle.back());
        pool.idle.pop_back();
    } else if (pool.key != nullptr) {
        // With neither an idle cascade nor a key the lease holds null.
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

void RunOnThreads(int threads, const std::function<void()>& body)
{
    std::vector<std::thread> workers;
    // The caller's thread runs body too, so threads - 1 extra threads are started; when starting
    // one fails, fewer run, down to just the caller.
    for (int i = 1; i < threads; ++i) {
        try {
            workers.emplace_back(body);
        } catch (const std::system_error&) {
            break;
        }
    }
    body();
    for (std::thread& worker : workers)
        worker.join();
}

int WorkerThreadCount(int setting)
{
    if (setting > 0)
        return setting;
    const unsigned cores = std::thread::hardware_concurrency();
    // A setting of 0 or less means one thread per core, and 1 when the core count is unknown.
    return cores > 0 ? static_cast<int>(cores) : 1;
}
