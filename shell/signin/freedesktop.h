#ifndef BRIMLOCK_SHELL_FREEDESKTOP_H
#define BRIMLOCK_SHELL_FREEDESKTOP_H

// What the automatic web sign-in needs of a Linux desktop besides the toolkit: which window holds the
// keyboard focus and whose it is, simulated key strokes, and the window class of the default browser.
// The X11 part works through a connection of its own, so a worker thread may use it while the main
// thread owns the toolkit's.

#include <wx/string.h>

#include <map>

struct xcb_connection_t;

// The top-level window that holds the keyboard focus.
struct DesktopWindow {
    unsigned long id = 0;  // 0: no window has the focus
    wxString instance;     // the two names of its window class (WM_CLASS)
    wxString windowClass;
    long pid = 0;  // the process it says it belongs to (_NET_WM_PID); 0 when it does not say
};

class X11Desktop {
public:
    // Connects to the display of the DISPLAY variable.
    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // False when there is no display or it cannot simulate keys (no XTEST extension).
    bool IsReady() const;

    // The focused window's top-level client window: the focus window itself or its nearest ancestor
    // that carries a window class.
    DesktopWindow FocusedWindow();

    // One key press (down) or release of a key code of Automation (KEYBOARD_*, or a letter or digit
    // as its character code); false when the key is unknown or the server refused the event.
    bool KeyEvent(int code, bool down);

private:
    unsigned char Keycode(unsigned long keysym);

    xcb_connection_t* connection = nullptr;
    unsigned long root = 0;
    unsigned long pidAtom = 0;
    bool ready = false;
    std::map<unsigned long, unsigned char> keycodes;
};

// The window class of the desktop's default handler for an address scheme ("http", "https"): the
// StartupWMClass of its desktop entry, else the file name of the program its Exec line runs; "" when
// no handler is registered. Follows the desktop's lookup order: mimeapps.list files of the user's
// and the system's configuration and data folders, desktop-specific lists first, default
// applications before added associations.
wxString DefaultHandlerWindowClass(const wxString& scheme);

#endif
