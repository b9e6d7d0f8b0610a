#ifndef BRIMLOCK_TESTS_SUPPORT_SERVE_EVENTS_H
#define BRIMLOCK_TESTS_SUPPORT_SERVE_EVENTS_H

// Lets the toolkit handle what is queued (events, CallAfter, timers, paints) until a condition holds
// or the time is up, for GUI tests that wait for something the event loop brings.
//
// A wait's bound is one only a hang reaches (WaitHangBoundMs): a machine whose every core is busy
// stretches every wait many times over, and a test that gives up early fails there on right code. A
// check that something did NOT happen never waits a fixed time for it (a slow machine would pass a
// fault so): it waits for an event that comes after it would have: ServeQueuedEvents and
// ServeEventsPastTimers below, or ServeDeliveredInput (tests/support/delivered_input.h) for what the
// X server delivers.
#include <memory>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

// A bound that only a wait that never ends reaches: a minute.
constexpr int WaitHangBoundMs = 60000;

// True once done() holds; false when milliseconds passed first.
template <class Done>
inline bool ServeEventsUntil(Done done, int milliseconds = WaitHangBoundMs)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > milliseconds)
            return false;
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(2);
    }
    return true;
}

inline void ServeEvents(int milliseconds = 50)
{
    ServeEventsUntil([] { return false; }, milliseconds);
}

// Serves events until everything queued to the handler before the call (events, CallAfter) has been
// handled: a call queued to it now comes after them, as a handler's queue is first in, first out.
// What other handlers have queued is handled too (the toolkit empties every queue in one pass), and
// what all that queues in turn, `rounds` deep.
inline bool ServeQueuedEvents(wxEvtHandler* handler = wxTheApp, int rounds = 3)
{
    for (int round = 0; round < rounds; ++round) {
        auto reached = std::make_shared<bool>(false);
        handler->CallAfter([reached] { *reached = true; });
        if (!ServeEventsUntil([reached] { return *reached; }))
            return false;
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}

// Serves events until a timer of `milliseconds` started now has fired, and what it queued is handled:
// a timer of the program's started before with no longer a time has fired by then, as the toolkit's
// timers fire in the order they fall due. For a check that a timer's end did nothing.
inline bool ServeEventsPastTimers(int milliseconds)
{
    wxTimer sentinel;
    bool fired = false;
    sentinel.Bind(wxEVT_TIMER, [&fired](wxTimerEvent&) { fired = true; });
    sentinel.StartOnce(milliseconds);
    return ServeEventsUntil([&fired] { return fired; }) && ServeQueuedEvents();
}

#endif
