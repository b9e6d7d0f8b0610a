#ifndef BRIMLOCK_TESTS_SUPPORT_SERVE_EVENTS_H
#define BRIMLOCK_TESTS_SUPPORT_SERVE_EVENTS_H

// Lets the toolkit handle what is queued (events, CallAfter, timers, paints) until a condition holds
// or the time is up, for GUI tests that wait for something the event loop brings.
#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

// True once done() holds; false when milliseconds passed first.
template <class Done>
inline bool ServeEventsUntil(Done done, int milliseconds = 20000)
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

#endif
