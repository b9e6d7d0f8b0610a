/*
 * Retries take until it succeeds or the timeout passes. The second overload passes the steady
 * clock and a thread sleep to the first, which does the counting.
 */
#include "core/store/lockwait.h"

#include <chrono>
#include <thread>

namespace LockWait {

bool TryFor(const std::function<bool()>& take, long long timeoutMilliseconds, long long intervalMilliseconds,
            const Clock& clock, const Pause& pause)
{
    const long long start = clock();
    // An interval of 0 or less becomes 1 ms, so failed tries never spin without a pause.
    const long long interval = intervalMilliseconds > 0 ? intervalMilliseconds : 1;
    while (!take()) {
        // Checked only after a failed try, so take always runs at least once; with a timeout of 0
        // it runs exactly once.
        if (timeoutMilliseconds <= 0 || clock() - start > timeoutMilliseconds)
            return false;
        pause(interval);
    }
    return true;
}

bool TryFor(const std::function<bool()>& take, long long timeoutMilliseconds, long long intervalMilliseconds)
{
    // Only differences between readings are used, so the clock's epoch does not matter.
    const Clock steady = [] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    };
    const Pause sleep = [](long long milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
    return TryFor(take, timeoutMilliseconds, intervalMilliseconds, steady, sleep);
}

}  // namespace LockWait
