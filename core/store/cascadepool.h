#ifndef BRIMLOCK_CORE_CASCADEPOOL_H
#define BRIMLOCK_CORE_CASCADEPOOL_H

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/crypto/bytearray.h"
#include "core/crypto/cascadelanes.h"
#include "core/crypto/cascadesteps.h"
#include "core/crypto/crypto.h"

// The keyed cascades of one signed-in key, kept for the whole session: keying the cascade costs as
// much as encrypting a few hundred bytes, so it is done once per thread and key, not per call.
// A cascade serves one thread at a time, so the pool lends each caller its own (making a new one
// when all are lent) and takes it back when the lease ends; any thread may lease.
class CascadePool {
public:
    CascadePool() = default;
    ~CascadePool();
    CascadePool(const CascadePool&) = delete;
    CascadePool& operator=(const CascadePool&) = delete;

    // Borrows key (the owner keeps and shreds it); null empties the pool. Cascades made from the
    // previous key are wiped.
    void Reset(const ByteArray* key);
    bool HasKey();
    // The key's decryption keys for stepwise decryption (made on first use, shared by all threads
    // until the key changes); null without a key.
    std::shared_ptr<const CascadeStepKeys> StepKeys();
    // The key's encryption keys for many texts side by side (made on first use, shared likewise).
    std::shared_ptr<const CascadeLaneKeys> LaneKeys();

    class Lease {
    public:
        explicit Lease(CascadePool& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Null when the pool has no key.
        KeyedCascade* operator->() { return cascade.get(); }
        KeyedCascade* get() { return cascade.get(); }
        explicit operator bool() const { return cascade != nullptr; }

    private:
        CascadePool& pool;
        std::unique_ptr<KeyedCascade> cascade;
        unsigned generation;
    };

private:
    std::mutex lock;
    std::unique_ptr<ByteArray> key;  // a private copy, so a lease never reads a released key
    std::vector<std::unique_ptr<KeyedCascade>> idle;
    unsigned generation = 0;  // counts the keys, so a cascade of a replaced key is never lent again
    std::shared_ptr<const CascadeStepKeys> stepKeys;
    std::shared_ptr<const CascadeLaneKeys> laneKeys;
};

// Runs body on up to threads threads at once (the calling thread is one of them) and returns when
// every run has ended. The bodies share their work through state of the caller (an atomic index).
// If the system refuses a thread, fewer run; the calling thread always runs body.
void RunOnThreads(int threads, const std::function<void()>& body);

// As RunOnThreads, but body runs on threads new threads while the calling thread watches: it calls
// watch at once, then about every interval until every run has ended (watch may tell the bodies,
// through state of the caller, to stop early). If the system refuses every thread, the calling
// thread runs body itself between a first and a last call of watch.
void RunOnThreadsWatched(int threads, const std::function<void()>& body, const std::function<void()>& watch,
                         std::chrono::milliseconds interval);

// The number of threads the listing and sign-in use: the setting, or when it is 0 every core this
// process may run on.
int WorkerThreadCount(int setting);

#endif
