#ifndef BRIMLOCK_TESTS_SUPPORT_PICTURE_ARRIVALS_H
#define BRIMLOCK_TESTS_SUPPORT_PICTURE_ARRIVALS_H

// The main thread decodes no picture: a page, the launcher or a loader asks, a worker decodes, and
// the picture takes its promise's place when it arrives. Tests that look at pictures wait for that.
#include <wx/app.h>

#include "tests/support/serve_events.h"
#include "web/cache/picturecache.h"

// True once every decode asked for on the main thread has come back and the pages were told.
inline bool WaitForPictures(int milliseconds = 20000)
{
    if (!ServeEventsUntil([] { return !PictureCache::Decoding(); }, milliseconds))
        return false;
    // The notice to the pages is queued after the last picture.
    for (int i = 0; i < 3; ++i)
        wxTheApp->ProcessPendingEvents();
    return true;
}

#endif
