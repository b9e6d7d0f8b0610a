#ifndef BRIMLOCK_TESTS_SUPPORT_DELIVERED_INPUT_H
#define BRIMLOCK_TESTS_SUPPORT_DELIVERED_INPUT_H

// Input that another X client made (xdotool, a click simulated through XTest) reaches the program as
// events the X server delivers when it gets to them. A check that such input did nothing more than it
// should waits until the server has delivered everything it generated before the check, and the
// toolkit has handled it, never for a time (a slow machine would pass a fault so).
#include <wx/app.h>
#include <wx/window.h>
#include <wx/utils.h>

#include "tests/support/serve_events.h"

// Xlib's round trip, declared here rather than through <X11/Xlib.h>, whose macros (None, Status,
// Bool) would collide with the toolkit's and GoogleTest's names in a batch of test files.
extern "C" int XSync(struct _XDisplay* display, int discard);

// A round trip to the X server on the toolkit's own connection: the events the server generated for
// the program before it are read in with its answer; then they are handled, and what their handlers
// queue (ServeQueuedEvents).
inline bool ServeDeliveredInput(wxEvtHandler* handler = wxTheApp)
{
    XSync(wxGetX11Display(), 0);
    wxTheApp->Yield(true);
    return ServeQueuedEvents(handler);
}

// Has the window painted anew (GTK draws at its frame clock's next turn, not in Update), then makes a
// round trip to the X server: the window's drawing is there, for a picture read back from it.
inline bool ServeRepaint(wxWindow* window)
{
    bool painted = false;
    const auto onPaint = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    window->Bind(wxEVT_PAINT, onPaint);
    window->Refresh();
    window->Update();
    const bool reached = ServeEventsUntil([&painted] { return painted; });
    window->Unbind(wxEVT_PAINT, onPaint);
    return reached && ServeDeliveredInput(window);
}

#endif
