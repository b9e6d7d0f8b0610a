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
#include "shell/signin/freedesktop.h"
#include "core/records/accountsettings.h"

// The keys a sign-in presses, as this platform's key codes (the toolkit's; Enter and Tab are also
// their characters). A character key is its upper-case character ('V').
extern const int KEYBOARD_ENTER;
extern const int KEYBOARD_TAB;
extern const int KEYBOARD_SHIFT;
extern const int KEYBOARD_CONTROL;
extern const int KEYBOARD_ALT;

// Everything a sign-in does outside its own memory: the browser, waiting, key strokes and the paste.
// The worker's own implementation reaches the desktop (the X server through a connection of its own,
// the toolkit's parts on the main thread); tests put a double in its place.
class SignInDesktop {
public:
    virtual ~SignInDesktop();
    // Opens the address in the default browser; true when it started.
    virtual bool LaunchBrowser(const wxString& url) = 0;
    // The wait for the browser after it started; false when the sign-in was stopped meanwhile.
    virtual bool WaitForBrowser(int milliseconds) = 0;
    // A pause between key strokes; false when the sign-in was stopped meanwhile.
    virtual bool Pause(int milliseconds) = 0;
    // True once the sign-in was asked to stop (sign-out, release of the database, exit).
    virtual bool Stopped() = 0;
    // One key stroke, its presses (true) and releases in order, sent at once and only while the focused
    // window is one that allows accepts and no other program holds the keyboard.
    virtual StrokeResult SendStroke(const std::vector<std::pair<int, bool>>& events,
                                    const std::function<bool(const DesktopWindow&)>& allows) = 0;
    // Offers the text to paste; false when it could not.
    virtual bool OfferPaste(const wxString& text) = 0;
    // Hands the offered text to the program of the window, once, when it asks within the time; every
    // other program asking gets nothing. The offer ends either way; false when it was not handed over
    // or the sign-in was stopped.
    virtual bool ServePaste(unsigned long window, int milliseconds) = 0;
    // Ends an offer that will not be pasted.
    virtual void WithdrawPaste() = 0;
};

// Keys go only to the default browser's window: one of another program, whose window class is the
// browser's, and the same window throughout the sign-in.
class FocusRule {
public:
    FocusRule(const wxString& browserClass, long ownPid);
    bool Allows(const DesktopWindow& window);
    // The window the first accepted stroke went to; 0 before.
    unsigned long Window() const { return firstWindow; }

private:
    wxString browserClass;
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
    // goes anywhere but the window the focus rule accepts; then 20 ms and the delay. Sent: the result.
    virtual StrokeResult SendKeyboardInput(char const& key, bool shift, bool ctrl, bool alt, int delay);

private:
    SignInDesktop& desktop;
    FocusRule& focus;
};

// What the main thread hands the worker. It owns copies of every text and shreds them at its end.
struct SignInRequest {
    Account account;     // a copy of the account to sign into
    wxString password;   // the password it signs in with, derived on the main thread
    wxString browserClass;
    long ownPid = 0;     // this program's process
    // An account without a sign-in page: nothing is opened or typed, only the site's icons are
    // fetched (off the main thread, as after a sign-in).
    bool iconsOnly = false;
    ~SignInRequest();
};

enum class SignInOutcome {
    BrowserNotStarted,
    NotTyping,       // AutoSignIn "0": the page is opened, nothing typed
    Stopped,         // asked to stop before the last key
    TokenError,      // the security token could not be made: nothing typed
    BrowserUnknown,  // the default browser's windows cannot be told: nothing typed
    WrongWindow,     // the focus was not (or no more) on the browser's window
    KeyboardTaken,   // another program held the keyboard
    PasteNotServed,  // a paste was not asked for by the browser within 5 s
    ClipboardFailed,
    NoKeys,          // key strokes cannot be simulated (no display, no key simulation, an unknown key)
    Completed,
};

class AutomaticSignIn {
public:
    AutomaticSignIn() = delete;

    enum class Stroke { Tab, Enter, PasteId, PastePassword };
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
    // What the user is told when a sign-in ended so; "" when nothing needs saying.
    static wxString Explain(SignInOutcome outcome);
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
    // At shutdown: lets go of the sign-in's clipboard; later sign-in work for the main thread is dropped.
    static void Release();
    // After Release: sign-ins are served again (a new main window in the same process, as in tests).
    static void Restart();

    // ---- the worker ----
    static void Work(void* job);
    // How the worker waits for the browser: given the delay and a pause that returns false once the
    // sign-in was stopped. Tests end the wait on an event of their own; null restores the delay.
    using BrowserWait = std::function<bool(int milliseconds, const std::function<bool(int)>& pause)>;
    static void SetBrowserWait(BrowserWait wait);
};

#endif
