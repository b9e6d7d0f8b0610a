// Waiting for a lock by trying it again and again: the clock and the pause between tries are given,
// so the wait is counted in milliseconds on a clock that never goes back, and a test can count it.
#pragma once

#include <functional>

namespace LockWait {

using Clock = std::function<long long()>;      // milliseconds, never going back
using Pause = std::function<void(long long)>;  // waits that many milliseconds

// Tries take until it succeeds (true) or, after a failed try, more than timeoutMilliseconds have passed
// since the first (false); pauses intervalMilliseconds (at least 1) between tries. A timeout of 0 or
// less tries once.
bool TryFor(const std::function<bool()>& take, long long timeoutMilliseconds, long long intervalMilliseconds,
            const Clock& clock, const Pause& pause);

// The same on the steady clock, pausing with the thread asleep.
bool TryFor(const std::function<bool()>& take, long long timeoutMilliseconds, long long intervalMilliseconds);

}  // namespace LockWait
