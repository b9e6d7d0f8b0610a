// A library a test preloads into a program of its own, to bend that program's clocks the ways the
// system can bend them:
//   BRIMLOCK_SLOW_MONOTONIC_PPM=n  the monotonic clock runs n parts per million slow, as time
//                                  synchronisation slews it (the raw monotonic clock is not slewed);
//   BRIMLOCK_SET_BACK_SECONDS=n    the wall clock goes n seconds back at every reading after the first,
//                                  as a user or time synchronisation can set it back, here without end.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

ClockGettime Real()
{
    static const ClockGettime real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

long long Setting(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoll(text) : 0;
}

std::atomic<long long> wallReadings{0};

void Bend(clockid_t id, timespec* now)
{
    long long nanoseconds = static_cast<long long>(now->tv_sec) * 1000000000LL + now->tv_nsec;
    if (id == CLOCK_MONOTONIC) {
        static const long long ppm = Setting("BRIMLOCK_SLOW_MONOTONIC_PPM");
        nanoseconds -= nanoseconds / 1000000 * ppm;
    } else if (id == CLOCK_REALTIME) {
        static const long long back = Setting("BRIMLOCK_SET_BACK_SECONDS");
        nanoseconds -= back * 1000000000LL * wallReadings++;
    } else {
        return;
    }
    now->tv_sec = static_cast<time_t>(nanoseconds / 1000000000LL);
    now->tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* now) noexcept
{
    const ClockGettime real = Real();
    if (real == nullptr)
        return -1;
    const int result = real(id, now);
    if (result == 0)
        Bend(id, now);
    return result;
}

extern "C" int gettimeofday(timeval* __restrict now, void* __restrict) noexcept
{
    timespec wall{};
    const int result = clock_gettime(CLOCK_REALTIME, &wall);
    if (result == 0) {
        now->tv_sec = wall.tv_sec;
        now->tv_usec = static_cast<suseconds_t>(wall.tv_nsec / 1000);
    }
    return result;
}
