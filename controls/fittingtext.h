#ifndef BRIMLOCK_CONTROLS_FITTINGTEXT_H
#define BRIMLOCK_CONTROLS_FITTINGTEXT_H

#include <functional>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxStaticText;
class wxWindow;

// The fixed layouts were drawn for narrower fonts than a desktop may have (a larger font, or text
// scaled by the desktop). Texts keep their role's font whatever room they get: the layout makes room
// for them instead.

// Sets a label's text as it is ("&" is no mnemonic), broken into lines at the label's width when wrap is
// set; a label of several lines grows in height to hold them, descenders included.
void SetFittingText(wxStaticText* label, const wxString& text, bool wrap);

// Makes every control on parent (and on the panels and notebook pages in it) show whole at about the
// place a fixed layout gave it:
//   - a label, check box, radio button or button whose text needs more room grows: a label aligned to
//     its right edge (the form's labels before their inputs) to the left, as far as its neighbours
//     allow; a control at the parent's right edge (the Copy buttons) also to the left; any other to the
//     right;
//   - what a growing control meets on its right moves right by as much, and with it every control
//     that stood in the same column (left edges alike, or the right edges of right-aligned labels), so
//     a form's labels and inputs stay in line; an input or list that moves keeps its right edge and
//     becomes narrower, down to what it needs (a drop-down list the width of its longest choice);
//   - a control lower than its text's line, descenders included, grows in height about its middle;
//     controls the toolkit cannot draw smaller than their minimum (spin controls narrower than their
//     buttons) grow to it.
// Returns the size the controls now take on parent (their right and bottom edges), which a window
// whose content grew beyond its client area can grow to.
// With textToo false only the spin controls are checked again (their least size changes with their
// range); everything else stays as an earlier full pass left it: the cheap pass for every change of mode.
wxSize FitControlsToText(wxWindow* parent, bool textToo = true);

// The height of a line of the window's font as the screen draws it, descenders included.
int LineHeightOf(wxWindow* window);

// Calls again once window's top-level window is first shown, when its widgets measure texts and frames
// as they draw them (before, a desktop's larger text may be measured smaller); nothing when it is
// shown already.
void AgainOnceShown(wxWindow* window, const std::function<void()>& again);

class wxTextCtrl;
// Widens a field to the right, when it must, so that the whole of its value shows with the field's
// frame and margins (a time stamp whose format the locale decides).
void WidenToShowWhole(wxTextCtrl* field);

#endif
