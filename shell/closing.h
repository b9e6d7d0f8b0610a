#ifndef BRIMLOCK_SHELL_CLOSING_H
#define BRIMLOCK_SHELL_CLOSING_H

#include <functional>

class wxTopLevelWindow;

// Closing the main window from the desktop (its close box, a taskbar's or the window manager's
// Close) must end the program whatever holds it at that moment. A pop-up menu, a modal dialog of the
// program and the toolkit's own message boxes and choosers each run an event loop of their own, in
// which the toolkit ignores the main window's close request (or closes the window and then waits in
// that loop for ever, with the icon and the single-instance lock still held).
namespace Closing {

// Ends every pop-up menu, modal dialog, message box and chooser that is open, each as its Cancel or
// Escape would end it; true when there was one. Their event loops return once control goes back to
// them, so a close is best carried out from a later turn of the main loop.
bool DismissModalStates();

// True while a modal dialog of the program, or a message box or chooser of the toolkit, is open.
bool ModalStateOpen();

// From now on the window manager's close request of the window calls `request` (from the event loop)
// instead of reaching the toolkit, also while a modal dialog or a pop-up menu holds the program.
void RouteCloseRequests(wxTopLevelWindow* window, std::function<void()> request);

}  // namespace Closing

#endif
