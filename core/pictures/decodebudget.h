#ifndef BRIMLOCK_CORE_PICTURES_DECODEBUDGET_H
#define BRIMLOCK_CORE_PICTURES_DECODEBUDGET_H

#include <atomic>

// What decoding one picture may cost, counted by the decoder as it works, and the stop request that
// ends it early. A picture within every size limit may still cost minutes: a progressive JPEG whose
// thousands of scans each walk every block, a PNG whose few bytes inflate to gigabytes. So the work
// is counted in units of about one pixel's worth (a block of a scan, an inflated byte, a row's
// pixels): what a picture will cost is estimated from its headers before it is decoded
// (PictureCheck), and the decoders spend from a budget as they go and give up when it is spent.
// Neither depends on the machine's speed: a picture is refused or shown the same everywhere.
//
// A stop request (sign-out, exit, a stopped download) ends a decode within a fraction of a
// millisecond of work: the decoders look at it whenever they spend.
class DecodeBudget {
public:
    // The most work one picture may cost. The costliest pictures within it decode in about 0.7 s on one
    // core of the development machine (bench/core/pictures: a 4096 x 4096 PNG of 16-bit colour with
    // alpha, a progressive JPEG of 4096 x 4096 with as many scans as the rest of the budget allows).
    static constexpr long long MaxWork = 100LL * 1000 * 1000;

    enum Outcome { Within, OverBound, Stopped };

    // The stop flag of the thread's decodes (null: none), as set by the innermost StopScope.
    explicit DecodeBudget(long long work = MaxWork);
    DecodeBudget(long long work, const std::atomic<bool>* stop);

    // Takes the units; false (and so for good) once the budget is spent or a stop was asked for.
    bool Spend(long long units);
    // False once a stop was asked for, without spending.
    bool Check();

    Outcome Result() const { return outcome; }
    long long Spent() const { return spent; }
    long long Left() const { return left; }

    // Decodes started on this thread while a scope lives stop once its flag becomes true.
    class StopScope {
    public:
        explicit StopScope(const std::atomic<bool>* stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        const std::atomic<bool>* previous;
    };
    static const std::atomic<bool>* CurrentStop();

    // Stops every decode running now, on every thread (sign-out, exit); decodes that begin afterwards
    // run as usual.
    static void StopAllRunning();

private:
    long long left;
    long long spent = 0;
    const std::atomic<bool>* stop;
    unsigned long round;  // of StopAllRunning when the budget was made
    Outcome outcome = Within;
};

#endif
