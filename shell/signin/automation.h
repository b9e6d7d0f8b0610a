#ifndef BRIMLOCK_SHELL_AUTOMATION_H
#define BRIMLOCK_SHELL_AUTOMATION_H

// Automatic web sign-in: the key simulator, the twelve key sequences, and the worker that opens an
// account's sign-in page and types the sign-in id and the password into it.

#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/records/account.h"
#include "shell/signin/freedesktop.h"

// The keys a sign-in presses, as this platform's key codes (the toolkit's; Enter and Tab are also
// their characters). A character key is its upper-case character ('V').
extern const int KEYBOARD_ENTER;
extern const int KEYBOARD_TAB;
extern const int KEYBOARD_SHIFT;
extern const int KEYBOARD_CONTROL;
extern const int KEYBOARD_ALT;

// Everything a sign-in does outside its own memory: the browser, waiting, the keyboard focus, key
// strokes and the clipboard. The worker's own implementation reaches the desktop (the toolkit's parts
// on the main thread); tests put a double in its place.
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
    virtual DesktopWindow FocusedWindow() = 0;
    // One key press or release; false when it was refused.
    virtual bool KeyEvent(int code, bool down) = 0;
    // Offers the text on the clipboard (a secret marked so, so clipboard managers skip it); false
    // when it could not.
    virtual bool PutOnClipboard(const wxString& text, bool secret) = 0;
    // Waits until a program has asked for the text offered last, at most the time given; false when
    // none did, or the sign-in was stopped.
    virtual bool WaitForPaste(int milliseconds) = 0;
};

// Simulated key strokes.
class Automation {
public:
    explicit Automation(SignInDesktop& desktop);
    virtual ~Automation();

    // One key stroke: the modifiers held (Shift, Control, Alt in that order), the key pressed, 20 ms,
    // released, the delay, then the modifiers released. A stroke always ends with every key it pressed
    // released, even when the sign-in is stopped meanwhile.
    virtual void SendKeyboardInput(char const& key, bool shift, bool ctrl, bool alt, int delay);
    // One press (down) or release of a key code, tried up to 20 times 5 ms apart; false when every
    // try was refused.
    bool KeyEvent(int code, bool down);

private:
    SignInDesktop& desktop;
};

// Keys go only to the default browser's window: one of another program, whose window class is the
// browser's, and the same window throughout the sign-in.
class FocusRule {
public:
    FocusRule(const wxString& browserClass, long ownPid);
    bool Allows(const DesktopWindow& window);

private:
    wxString browserClass;
    long ownPid;
    unsigned long firstWindow = 0;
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
    WrongWindow,     // the focus was not (or no more) on the browser's window
    PasteNotServed,  // a paste was not asked for within 2 s
    ClipboardFailed,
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
    // The stored SignInSequence and BrowserDelay are read by Common::ReadSignInSequence and
    // Common::ReadBrowserDelay, as the accounts page reads them to show them.
    static std::vector<Step> Steps(int sequence);

    // The sign-in after the worker took the sign-in lock: opens the page, waits for the browser, makes
    // the security token and types the sequence.
    static SignInOutcome Run(const SignInRequest& request, SignInDesktop& desktop);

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

    // ---- the worker ----
    static void Work(void* job);
    // How the worker waits for the browser: given the delay and a pause that returns false once the
    // sign-in was stopped. Tests end the wait on an event of their own; null restores the delay.
    using BrowserWait = std::function<bool(int milliseconds, const std::function<bool(int)>& pause)>;
    static void SetBrowserWait(BrowserWait wait);
};

#endif
