#ifndef BRIMLOCK_SHELL_AUTOMATION_H
#define BRIMLOCK_SHELL_AUTOMATION_H

// Automatic web sign-in: the key simulator, the twelve key sequences, and the worker that opens an
// account's sign-in page and types the sign-in id and the password into it.

#include <wx/string.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/records/account.h"
#include "shell/signin/x11desktop.h"
#include "core/records/accountsettings.h"

// The keys a sign-in presses, as this platform's key codes (the toolkit's; Enter and Tab are also
// their characters). A character key is its upper-case character ('V').
extern const int KEYBOARD_ENTER;
extern const int KEYBOARD_TAB;
extern const int KEYBOARD_SHIFT;
extern const int KEYBOARD_CONTROL;
extern const int KEYBOARD_ALT;

// How opening the sign-in page went.
enum class BrowserStart {
    Started,
    NothingSetUp,  // nothing on the computer opens a web page
    Failed,        // a browser is set up, but it did not start
};

// Everything a sign-in does outside its own memory: the browser, waiting and key strokes. The worker's
// own implementation reaches the desktop (the X server through a connection of its own, the toolkit's
// parts on the main thread); tests put a double in its place.
class SignInDesktop {
public:
    virtual ~SignInDesktop();
    // Opens the address in the default browser; the start is waited for up to the bound (ms): the
    // account's browser delay.
    virtual BrowserStart LaunchBrowser(const wxString& url, int milliseconds) = 0;
    // The wait for the browser after it started; false when the sign-in was stopped meanwhile.
    virtual bool WaitForBrowser(int milliseconds) = 0;
    // A pause between key strokes; false when the sign-in was stopped meanwhile.
    virtual bool Pause(int milliseconds) = 0;
    // True once the sign-in was asked to stop (sign-out, release of the database, exit).
    virtual bool Stopped() = 0;
    // True when the process is the browser this sign-in opened the page in: the process it started
    // or one that started, or a process of the browser that already ran when the sign-in began (or
    // one that started).
    virtual bool IsBrowser(long pid) = 0;
    // Types the symbols (X keysyms: characters, Tab, Return), the held ones pressed around them, sent
    // at once and only while every window the keys would reach is one that allows accepts, no
    // modifier is held and no other program holds the keyboard.
    virtual StrokeResult SendKeys(const std::vector<uint32_t>& keysyms, const std::vector<uint32_t>& held,
                                  const std::function<bool(const std::vector<DesktopWindow>&)>& allows) = 0;
    // After the last key sent: gives back what typing borrowed from the keyboard (key codes lent to
    // characters it lacks) once the browser has read the keys. Sent when nothing more is known;
    // KeyboardChanged when another program changed the keys before the browser was known to have read
    // them and a key gives another character now; NotRead when the browser did not answer in time.
    virtual StrokeResult EndTyping() = 0;
};

// Keys go only to windows of the browser's own process as the X server knows it (never as a window
// says of itself: its class or its _NET_WM_PID), never to this program's, and to the same focused
// window throughout the sign-in. A window another program put inside the browser's window, or one
// that carries the browser's class, is refused.
class FocusRule {
public:
    FocusRule(std::function<bool(long pid)> isBrowser, long ownPid);
    bool Allows(const std::vector<DesktopWindow>& targets);
    // The window the first accepted stroke went to; 0 before.
    unsigned long Window() const { return firstWindow; }

private:
    std::function<bool(long)> isBrowser;
    long ownPid;
    unsigned long firstWindow = 0;
};

// Simulated key strokes, each checked and sent in one step by the desktop.
class Automation {
public:
    Automation(SignInDesktop& desktop, FocusRule& focus);
    virtual ~Automation();

    // One key stroke: the modifiers pressed (Shift, Control, Alt in that order), the key pressed and
    // released, the modifiers released, all sent at once, so that no key is ever left pressed and none
    // goes anywhere but the windows the focus rule accepts; then 20 ms and the delay. Sent: the result.
    virtual StrokeResult SendKeyboardInput(char const& key, bool shift, bool ctrl, bool alt, int delay);
    // The characters of a text (keysyms, see TextKeysyms), each through the key that gives it, all sent
    // at once; then 20 ms and the delay.
    StrokeResult TypeText(const std::vector<uint32_t>& keysyms, int delay);

    // The keysyms that type the text; false when it holds a character that is no key's (a control
    // character: a tab or a line break would move on or send the form).
    static bool TextKeysyms(const wxString& text, std::vector<uint32_t>& keysyms);

private:
    SignInDesktop& desktop;
    FocusRule& focus;
};

// What the main thread hands the worker. It owns copies of every text and shreds them at its end.
struct SignInRequest {
    Account account;     // a copy of the account to sign into
    wxString password;   // the password it signs in with, derived on the main thread
    long ownPid = 0;     // this program's process
    // An account without a sign-in page: nothing is opened or typed, only the site's icons are
    // fetched (off the main thread, as after a sign-in).
    bool iconsOnly = false;
    ~SignInRequest();
};

enum class SignInOutcome {
    NoBrowser,          // nothing on the computer opens a web page
    BrowserNotStarted,  // the browser did not start
    NotTyping,          // AutoSignIn "0": the page is opened, nothing typed
    Stopped,            // asked to stop before the last key
    TokenError,         // the security token could not be made: nothing typed
    WrongWindow,        // a window the keys would reach was not (or no more) the browser's
    KeyboardTaken,      // another program held the keyboard
    KeysHeld,           // a modifier key was held
    KeyboardChanged,    // another program changed the keys while the browser read them
    NotRead,            // the browser did not read the keys
    Untypable,          // the id or the password holds a character that cannot be typed
    NoKeys,             // key strokes cannot be simulated (no display, no key simulation)
    Completed,
};

class AutomaticSignIn {
public:
    AutomaticSignIn() = delete;

    enum class Stroke { Tab, Enter, TypeId, TypePassword };
    struct Step {
        Stroke stroke;
        int pauseAfter;  // ms
    };
    // The key sequence of a SignInSequence index: a leading TAB for 3, 4, 10 and 11; the id; ENTER
    // after it for 2, 6 and 7, TAB otherwise; no password for 5 and 6; TAB after the password for 1, 4,
    // 9 and 11; then ENTER for 0 to 4.
    // The stored SignInSequence and BrowserDelay are read by AccountSettings::ReadSignInSequence and
    // AccountSettings::ReadBrowserDelay, as the accounts page reads them to show them.
    static std::vector<Step> Steps(int sequence);

    // The sign-in after the worker took the sign-in lock: opens the page, waits for the browser, makes
    // the security token and types the sequence.
    static SignInOutcome Run(const SignInRequest& request, SignInDesktop& desktop);
    // What the user is told when a sign-in ended so (passwordTyped: its sequence types a password);
    // "" when nothing needs saying (and an earlier sign-in's message is taken away). A completed one
    // says what the program knows: what it typed into the browser's window, not that the site took it.
    static wxString Explain(SignInOutcome outcome, bool passwordTyped = true);
    // Where the worker tells it (on the main thread); tests take the notices themselves; null
    // restores the main window's status bar.
    using Notice = std::function<void(const wxString& text)>;
    static void SetNotice(Notice notice);

    // ---- the running sign-ins (main thread) ----
    // True while a sign-in has not finished typing.
    static bool Busy();
    // Registers a sign-in and returns the worker's argument for MainFrame::NavigateToAccount; Abandon
    // takes it back when the worker could not be started.
    static void* Prepare(std::unique_ptr<SignInRequest> request);
    static void Abandon(void* job);
    // Asks every sign-in that has not finished typing to stop and waits, doing their work for the
    // main thread, until none types any more; false when one still did after the bound.
    static bool Stop(int boundMilliseconds);
    // At exit: stops every worker, icon downloads included, and waits, doing their work for the main
    // thread, until all ended; false when one still ran after the bound.
    static bool Join(int boundMilliseconds);
    // Forgets the workers that ended.
    static void Forget();
    // At shutdown: later sign-in work for the main thread is dropped.
    static void Release();
    // After Release: sign-ins are served again (a new main window in the same process, as in tests).
    static void Restart();

    // ---- the worker ----
    static void Work(void* job);
    // How the worker waits for the browser: given the delay and a pause that returns false once the
    // sign-in was stopped. Tests end the wait on an event of their own; null restores the delay.
    using BrowserWait = std::function<bool(int milliseconds, const std::function<bool(int)>& pause)>;
    static void SetBrowserWait(BrowserWait wait);
    // How long a sign-in waits for the browser to read its keys (ms) before it stops, as the user is
    // told; tests make it shorter, 0 restores 20 seconds.
    static void SetReadingBound(int milliseconds);
    static int ReadingBound();
};

#endif
