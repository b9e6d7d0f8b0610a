#ifndef BRIMLOCK_CONTROLS_PLACEMENT_H
#define BRIMLOCK_CONTROLS_PLACEMENT_H

// Where the program's top-level windows stand on a desktop that has a window manager.
//
// A window manager puts a frame (title bar, borders) around each top-level window, so the outer size
// and the client area differ, and it may only learn a window's position when the window is mapped.
// These helpers give every window, dialog or main window, the same treatment:
// - ShowAtOwnGeometry: the native window is mapped at the size and position it was given. (The GTK
//   port otherwise maps a 2 x 1 pixel window first to learn the frame's size: the window manager then
//   places that window itself wherever it likes, and GTK warns about the tiny allocation.)
// - CentreOn: the outer frame is centred on a point, and stays centred when the window manager's frame
//   changes the outer size after the window appeared. Centred on another window (an owner), it
//   also follows that window's frame: a window manager under load may frame a main window that was
//   just shown only after a dialog over it appeared, which moves the main window's centre.
// - FixSize: a window that cannot grow offers no maximise and no resizing.
// Dialogs derived from Dialog get ShowAtOwnGeometry from the base; other top-level windows call it in
// their constructor.

#include <wx/gdicmn.h>

#include <functional>

class wxTopLevelWindow;
class wxWindow;

namespace WindowPlacement {

void ShowAtOwnGeometry(wxTopLevelWindow* window);
void CentreOn(wxTopLevelWindow* window, const wxPoint& centre);
// Centred on centreOf(), asked again whenever owner moves or changes its outer size while window
// still stands where it was put (a window the user moved stays where the user put it).
void CentreOn(wxTopLevelWindow* window, wxWindow* owner, const std::function<wxPoint()>& centreOf);
void FixSize(wxTopLevelWindow* window, const wxSize& size);
// The centre of the work area of the display that shows window (the first display for null or when
// none shows it).
wxPoint ScreenCentre(const wxWindow* window = nullptr);

}  // namespace WindowPlacement

#endif
