/*
 * Counts a decode's work against a limit and stops it on request: a per-thread flag installed by
 * StopScope, or a shared round counter that StopAllRunning bumps. A budget keeps the round it was
 * made in, so only budgets made before a bump see the mismatch and stop.
 */
#include "core/pictures/decodebudget.h"

namespace {
thread_local const std::atomic<bool>* currentStop = nullptr;
std::atomic<unsigned long> stopRound{0};
}  // namespace

// Takes the thread's flag as it stands now, so scopes opened later do not reach this budget.
DecodeBudget::DecodeBudget(long long work) : DecodeBudget(work, currentStop) {}

DecodeBudget::DecodeBudget(long long work, const std::atomic<bool>* stop_)
    : left(work), stop(stop_), round(stopRound.load())
{
}

bool DecodeBudget::Check()
{
    // Once the outcome leaves Within, it never returns.
    if (outcome == Within && ((stop != nullptr && stop->load(std::memory_order_relaxed)) ||
                              stopRound.load(std::memory_order_relaxed) != round))
        outcome = Stopped;
    return outcome == Within;
}

void DecodeBudget::StopAllRunning() { ++stopRound; }

bool DecodeBudget::Spend(long long units)
{
    if (!Check())
        return false;
    if (units > 0) {
        spent += units;
        left -= units;
        // With 10 units left, spending 15 leaves -5: OverBound, and spent still counts all 15.
        if (left < 0)
            outcome = OverBound;
    }
    return outcome == Within;
}

DecodeBudget::StopScope::StopScope(const std::atomic<bool>* stop) : previous(currentStop) { currentStop = stop; }

DecodeBudget::StopScope::~StopScope() { currentStop = previous; }

const std::atomic<bool>* DecodeBudget::CurrentStop() { return currentStop; }
