#ifndef BRIMLOCK_SHELL_MAINFRAME_INTERNAL_H
#define BRIMLOCK_SHELL_MAINFRAME_INTERNAL_H

// What the main window's own files share and no other code needs.
namespace MainFrameInternal {

// How long signing out, releasing the database and the exit wait for an automatic sign-in to stop.
const int SignInStopBound = 1000;  // ms

}  // namespace MainFrameInternal

#endif
