#ifndef BRIMLOCK_CONTROLS_STATUSLINE_H
#define BRIMLOCK_CONTROLS_STATUSLINE_H

// What the program says in its main window's status bar about what just happened ("Password copied;
// the clipboard is cleared in 2 minutes", "This field holds at most 4 characters"), shown only while
// it holds. A text shown here goes
//   - when the user acts again: a key pressed or a mouse button pressed in any window of the program
//     (the action that follows says what it did, or nothing; an old text would tell of the one before);
//   - when its lifetime ends (a clipboard that is cleared after two minutes, say);
//   - when a later text takes its place, or the text is withdrawn by whoever showed it (a sign-in that
//     works takes back an earlier sign-in's failure).
// Every status text of the program goes through here: field 0 of the status bar of the top-level
// window of the window given. A text is shown whole or not at all: where the status bar is a
// FittingStatusBar (the main window's) that cannot show it whole, Show says so and the caller tells
// the user another way. Main thread only.

#include <wx/string.h>

class wxWindow;
class wxStatusBar;

class StatusLine {
public:
    // Lifetimes, in milliseconds.
    static constexpr int UntilNextAction = 0;   // no end of its own
    static constexpr int ShortLifetime = 10000;  // a success: long enough to be read

    // Shows text in the status bar of window's top-level window (window may be that window itself).
    // False when that window has no status bar, or a line too short for the whole text (it is longer
    // than the main window is wide): nothing is shown, and the caller tells the user another way.
    static bool Show(wxWindow* window, const wxString& text, int lifetime = ShortLifetime);
    // Takes text off the status bar, unless another text has taken its place since.
    static void Withdraw(wxWindow* window, const wxString& text);
    // The text the status bar shows now ("" when none).
    static wxString Current(wxWindow* window);

    // The status bar of window's top-level window, or null.
    static wxStatusBar* BarOf(wxWindow* window);
};

#endif
