/*
 * Starts work through Thread::Start with each mix of a work function and a callback, then polls
 * shared atomic counters until the last expected call has happened. Work and Callback each stamp
 * the next value of the shared order counter, so the stamps prove the function ran first and got
 * the argument pointer, and the callback ran after it. Every case resets all four atomics before
 * starting.
 */
#include <gtest/gtest.h>

#include <wx/utils.h>

#include <atomic>

#include "shell/thread.h"

namespace {

std::atomic<int> order{0};
std::atomic<int> functionAt{0};
std::atomic<int> callbackAt{0};
std::atomic<void*> seenArgument{nullptr};

void Work(void* argument)
{
    seenArgument = argument;
    functionAt = ++order;
}

void Callback()
{
    callbackAt = ++order;
}

// Waits until the value is set, with a bound a loaded machine stays inside.
bool WaitFor(const std::atomic<int>& value)
{
    for (int i = 0; i < 6000 && value == 0; ++i)
        wxMilliSleep(10);
    return value != 0;
}

TEST(Thread, RunsTheFunctionWithItsArgumentThenTheCallback)
{
    const struct {
        bool function;
        bool callback;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    int argument = 7;
    for (const auto& c : cases) {
        order = functionAt = callbackAt = 0;
        seenArgument = nullptr;
        ASSERT_TRUE(Thread::Start(c.function ? &Work : nullptr, &argument, c.callback ? &Callback : nullptr));
        // The callback comes last when there is one, so waiting on it also covers the function's
        // stamp.
        EXPECT_TRUE(WaitFor(c.callback ? callbackAt : functionAt));
        if (c.function) {
            EXPECT_EQ(functionAt, 1);
            EXPECT_EQ(seenArgument, &argument);
        }
        if (c.callback) {
            // Without a function, the callback takes the first stamp, 1.
            EXPECT_EQ(callbackAt, c.function ? 2 : 1);
        }
    }
}

}  // namespace
