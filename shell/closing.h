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

// What a close or a sign-out asks before it goes on: ends what holds the program (as
// DismissModalStates) and says whether to come back from a later turn of the main loop. `waits`
// counts the turns: a flow that keeps opening dialogs does not keep the caller waiting for ever. A
// long import's or listing's work is waited for however long it takes (it ends on its own: a step
// that can be cancelled at once, the rest when done), since what runs it is still on the stack below
// (the window that goes with the close, the lock that the sign-out takes). `waits` is reset once the
// caller may go on.
bool KeepWaiting(int& waits);

// True while a modal dialog of the program, or a message box or chooser of the toolkit, is open.
bool ModalStateOpen();

// From now on the window manager's close request of the window calls `request` (from the event loop)
// instead of reaching the toolkit, also while a modal dialog or a pop-up menu holds the program.
void RouteCloseRequests(wxTopLevelWindow* window, std::function<void()> request);

}  // namespace Closing

#endif
