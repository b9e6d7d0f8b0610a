#ifndef BRIMLOCK_SHELL_FREEDESKTOP_H
#define BRIMLOCK_SHELL_FREEDESKTOP_H

// What the automatic web sign-in needs of a Linux desktop besides the toolkit: which window holds the
// keyboard focus and whose it is, simulated key strokes, and the window class of the default browser.
// The X11 part works through a connection of its own, so a worker thread may use it while the main
// thread owns the toolkit's.

#include <wx/string.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct xcb_connection_t;

// The top-level window that holds the keyboard focus.
struct DesktopWindow {
    unsigned long id = 0;  // 0: no window has the focus
    wxString instance;     // the two names of its window class (WM_CLASS)
    wxString windowClass;
    long pid = 0;  // the process it says it belongs to (_NET_WM_PID); 0 when it does not say
};

// How a guarded key stroke went.
enum class StrokeResult {
    Sent,
    WrongWindow,    // the focus was not on a window the rule accepts (or on no window)
    KeyboardTaken,  // another program holds the keyboard: its keys would go there
    Failed,         // no display, no key simulation, or a key without a key code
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

    // One key stroke: its presses and releases (key codes of Automation: KEYBOARD_*, or a letter or
    // digit as its character code), in order. They are sent while the server is grabbed, after the
    // focus was read and accepted by the rule and no other program was found holding the keyboard, and
    // the server has handled them before it is let go: no other program can move the focus or take the
    // keyboard between the check and the keys. Nothing is sent unless everything held.
    StrokeResult SendStroke(const std::vector<std::pair<int, bool>>& events,
                            const std::function<bool(const DesktopWindow&)>& allows);

    // The paste, served by this connection itself rather than by the toolkit: OfferPaste takes the
    // CLIPBOARD selection with the text (UTF-8); ServePaste answers requests for it only from the
    // program that made the window (the window a stroke was accepted for), hands the text over once
    // and gives the selection up at once; every other program asking (a clipboard reader, a clipboard
    // manager) gets nothing. False when that program did not ask within the time, the selection was
    // taken over, or stopped() said so; the selection is given up and the text wiped either way.
    bool OfferPaste(const std::string& text);
    bool ServePaste(unsigned long window, int milliseconds, const std::function<bool()>& stopped);
    void WithdrawPaste();

private:
    unsigned char Keycode(unsigned long keysym);
    unsigned long Atom(const char* name);
    bool StillOwner();
    // Answers one selection request; true when it handed the text over.
    bool Answer(const void* request, unsigned long window);

    xcb_connection_t* connection = nullptr;
    unsigned long root = 0;
    unsigned long pidAtom = 0;
    unsigned long owner = 0;  // this connection's window that owns the selection while a paste is offered
    bool ready = false;
    bool offered = false;
    std::string pasteText;
    std::map<unsigned long, unsigned char> keycodes;
};

// The window class of the desktop's default handler for an address scheme ("http", "https"): the
// StartupWMClass of its desktop entry, else the file name of the program its Exec line runs; "" when
// no handler is found. Follows the desktop's lookup order: mimeapps.list files of the user's and the
// system's configuration and data folders, desktop-specific lists first, default applications before
// added associations; then the data folders' mimeinfo.cache; then, for web addresses, the programs
// of $BROWSER when it is set, else x-www-browser (its links followed to the program they name).
wxString DefaultHandlerWindowClass(const wxString& scheme);

#endif
