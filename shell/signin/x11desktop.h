#ifndef BRIMLOCK_SHELL_SIGNIN_X11DESKTOP_H
#define BRIMLOCK_SHELL_SIGNIN_X11DESKTOP_H

// What the automatic web sign-in needs of an X11 display besides the toolkit: where key strokes would
// go now and whose windows those are, as the X server knows it, and simulated key strokes. It works
// through a connection of its own, so a worker thread may use it while the main thread owns the
// toolkit's.
//
// Nothing is ever put on a selection: the server does not say which client asks for a selection, and
// a request may name any window as the one to put the answer on, the browser's included, so a served
// text can always be read by another program. The id and the password are typed as key strokes.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "shell/signin/keyboardmap.h"

struct xcb_connection_t;

// A window that key strokes would reach, and the process of the X client that made it as the server
// knows it (the X Resource extension; 0 when the server cannot tell, such as for a remote client).
struct DesktopWindow {
    unsigned long id = 0;
    long pid = 0;
};

// How a guarded key stroke went.
enum class StrokeResult {
    Sent,
    WrongWindow,    // a window the keys would reach is not one the rule accepts (or none has the focus)
    KeyboardTaken,  // another program holds the keyboard: its keys would go there
    KeysHeld,       // a modifier key is held or latched: the keys would be shortcuts
    Untypable,      // a character no key gives and no spare key code is left for
    // Another program changed the keyboard's keys after the keys were sent and before the browser read
    // them: the browser may have read other characters.
    KeyboardChanged,
    NotRead,        // the browser did not read the keys within the bound
    Failed,         // no display, no key simulation, or no keyboard description
};

class X11Desktop {
public:
    // Connects to the display of the DISPLAY variable. A Wayland session has no such display for its
    // own windows: there it is never ready.
    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // False when there is no display or it cannot simulate keys (no XTEST or XKB extension).
    bool IsReady() const;

    // The windows a key stroke would reach now: the focus window and, when the pointer is inside it,
    // every window from it down to the one under the pointer (the server hands a key to the deepest
    // of them that asks for keys, whoever made it). Empty when no window has the focus or the focus
    // follows the pointer.
    std::vector<DesktopWindow> KeyTargets();

    // Types the symbols (keysyms: a character's, Tab, Return) as key strokes, each through the key and
    // the modifier keys that give it in the active layout, Caps Lock turned off meanwhile; a symbol no
    // key gives goes through a spare key code lent to it until PutBackKeys. All of it happens while the
    // server is grabbed, after every window the keys would reach was accepted by the rule, no modifier
    // was found held and no other program was found holding the keyboard; the server has handled the
    // keys before it is let go, so no other program can move the focus or take the keyboard between
    // the check and the keys. Nothing is sent unless everything held.
    // The held symbols (modifiers such as Shift_L) are pressed before the first key and released after
    // the last.
    StrokeResult Type(const std::vector<uint32_t>& keysyms,
                      const std::function<bool(const std::vector<DesktopWindow>&)>& allows,
                      const std::vector<uint32_t>& held = {});

    // After the keys were sent and the server let go, Type waits until the browser has read them: the
    // window the keys went to (or the top-level window holding it) is sent a ping of the window
    // manager's protocol, which the browser answers only once it has handled every event before it.
    // A client reads a key's symbol from the keyboard map as the server has it when the client
    // handles the key, not when it was pressed: until then no lent key code may change, and a change
    // another program makes meanwhile may change what the browser reads. Only an answer that carries
    // the ping's random bits counts: any program can send an answer to the root window. A window that
    // takes no pings cannot tell: AllRead() is false then, and a change of the keys seen before the
    // next stroke (or at the end) that makes a stroke sent since give another symbol stops the typing
    // (KeyboardChanged), as a change before an answer does. A browser that did not answer within the
    // bound is not waited for again.
    // The bound of that wait (ms), and what ends it early (the sign-in was stopped).
    void SetReadingWait(int milliseconds, std::function<bool()> stopped);
    // Every stroke sent so far is known to have been read by the browser.
    bool AllRead() const { return allRead; }
    // After the last stroke: Sent once every stroke is known to have been read, asking the window the
    // last stroke went to for a ping if none has answered since the unanswered ones (its protocols may
    // have been set after the first keys), and for a window that takes no pings when no change of the
    // keys was seen; KeyboardChanged when one was, or came before the answer, and a stroke gives
    // another symbol now; NotRead when the browser did not answer within the bound.
    StrokeResult ConfirmRead();

    // Gives the spare key codes lent to characters their empty symbols back (once the browser has read
    // the keys: see AllRead). A lent key code another program has changed meanwhile is left as it is.
    void PutBackKeys();
    bool HasLentKeys() const { return !lent.empty(); }
    // While it only keeps lent key codes for a later PutBackKeys: no more notices of the desktop's
    // windows and keys pile up unread; the map is read again before the codes are given back.
    void StopListening();

    // The process of the X client that made the window; 0 when the server cannot tell.
    long OwnerOf(unsigned long window);

    // At the program's start: gives back the key codes that a run of it which has ended (killed, or
    // crashed) lent to characters and never gave back, as it noted them on the display; a code another
    // program has changed since is left as it is.
    static void PutBackKeysOfEndedRuns();

private:
    unsigned long Atom(const char* name);
    // Reads the events that came in: true when one says another program changed the keyboard's keys.
    bool KeysChangedSince();
    // Re-reads the keyboard map after another program changed it; lent key codes that no longer give
    // their symbols are no longer the sign-in's.
    bool Reload(uint32_t locks, uint32_t group);
    // The window that answers pings for the focused window; 0 when none does.
    unsigned long PingWindow(unsigned long focus);
    // Waits for the browser to read what was sent; what it read may have changed when another program
    // changed the keys meanwhile and one of the strokes gives another symbol now.
    StrokeResult AwaitReading(unsigned long focus);
    // Whether the strokes not known to be read still give their symbols in the map as it is now.
    StrokeResult CheckUnconfirmed();
    // Notes the lent key codes on the display (see PutBackKeysOfEndedRuns).
    void RecordLentKeys();

    xcb_connection_t* connection = nullptr;
    unsigned long root = 0;
    bool ready = false;
    KeyboardMap keyboard;
    std::vector<uint8_t> spare;                 // key codes free to lend
    std::vector<std::pair<uint8_t, uint32_t>> lent;  // key code, the symbol it was lent to
    std::set<uint8_t> recorded;                 // the lent codes noted on the display
    // A stroke sent that the browser is not known to have read, with the locks and layout it was
    // typed with.
    struct SentStroke {
        KeyboardMap::Stroke stroke;
        uint32_t keysym;
        uint32_t locks, group;
    };
    std::vector<SentStroke> unconfirmed;
    bool unanswered = false;                    // the browser did not answer a ping within the bound
    uint8_t xkbEvents = 0;                      // the keyboard extension's first event code
    int readingBound = 20000;                   // ms
    std::function<bool()> stopped;
    bool allRead = true;
    bool mapStale = false;                      // another program changed the keys since the map was read
    uint32_t pings = 0;
    unsigned long pingFocus = 0, pingTarget = 0;  // the last focus window asked and its ping window
    unsigned long lastFocus = 0;                // the window the last stroke went to
};

#endif
