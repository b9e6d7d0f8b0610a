#include "shell/signin/automation.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/defs.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include <string.h>

#include "core/crypto/bytearray.h"
#include "core/passwords/common.h"
#include "core/app/global.h"
#include "web/cache/httpclient.h"
#include "web/web.h"
#include "core/records/accountsettings.h"
#include "shell/mainframe.h"
#include "shell/signin/browserprocess.h"
#include "controls/statusline.h"

#include <X11/keysym.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <thread>

const int KEYBOARD_ENTER = WXK_RETURN;
const int KEYBOARD_TAB = WXK_TAB;
const int KEYBOARD_SHIFT = WXK_SHIFT;
const int KEYBOARD_CONTROL = WXK_CONTROL;
const int KEYBOARD_ALT = WXK_ALT;

SignInDesktop::~SignInDesktop() = default;

// ---- key strokes ----

namespace {

// The keysym a key code of SendKeyboardInput stands for; 0 for none.
uint32_t KeysymOfKey(int code)
{
    if (code == KEYBOARD_TAB)
        return XK_Tab;
    if (code == KEYBOARD_ENTER)
        return XK_Return;
    if (code == KEYBOARD_SHIFT)
        return XK_Shift_L;
    if (code == KEYBOARD_CONTROL)
        return XK_Control_L;
    if (code == KEYBOARD_ALT)
        return XK_Alt_L;
    // A character key is its upper-case character: the key, not the capital.
    if (code >= 'A' && code <= 'Z')
        return XK_a + static_cast<uint32_t>(code - 'A');
    if (code >= 0x20 && code < 0x7f)
        return static_cast<uint32_t>(code);
    return 0;
}

}  // namespace

Automation::Automation(SignInDesktop& desktop, FocusRule& focus) : desktop(desktop), focus(focus) {}

Automation::~Automation() = default;

StrokeResult Automation::SendKeyboardInput(char const& key, bool shift, bool ctrl, bool alt, int delay)
{
    const uint32_t keysym = KeysymOfKey(static_cast<unsigned char>(key));
    if (keysym == 0)
        return StrokeResult::Failed;
    std::vector<uint32_t> held;
    if (shift)
        held.push_back(XK_Shift_L);
    if (ctrl)
        held.push_back(XK_Control_L);
    if (alt)
        held.push_back(XK_Alt_L);
    const StrokeResult result = desktop.SendKeys({keysym}, held, [this](const std::vector<DesktopWindow>& targets) {
        return focus.Allows(targets);
    });
    if (result == StrokeResult::Sent)
        desktop.Pause(20 + delay);
    return result;
}

StrokeResult Automation::TypeText(const std::vector<uint32_t>& keysyms, int delay)
{
    if (keysyms.empty())
        return StrokeResult::Sent;
    const StrokeResult result = desktop.SendKeys(keysyms, {}, [this](const std::vector<DesktopWindow>& targets) {
        return focus.Allows(targets);
    });
    if (result == StrokeResult::Sent)
        desktop.Pause(20 + delay);
    return result;
}

bool Automation::TextKeysyms(const wxString& text, std::vector<uint32_t>& keysyms)
{
    keysyms.clear();
    keysyms.reserve(text.length());
    for (wxString::const_iterator i = text.begin(); i != text.end(); ++i) {
        const uint32_t c = static_cast<uint32_t>((*i).GetValue());
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff) {
            if (!keysyms.empty())
                explicit_bzero(keysyms.data(), keysyms.size() * sizeof keysyms[0]);
            keysyms.clear();
            return false;
        }
        keysyms.push_back(KeyboardMap::KeysymOf(static_cast<char32_t>(c)));
    }
    return true;
}

// ---- where keys may go ----

FocusRule::FocusRule(std::function<bool(long)> isBrowser, long ownPid) : isBrowser(std::move(isBrowser)), ownPid(ownPid)
{
}

bool FocusRule::Allows(const std::vector<DesktopWindow>& targets)
{
    if (targets.empty() || targets.front().id == 0)
        return false;
    for (const DesktopWindow& window : targets)
        if (window.pid <= 0 || window.pid == ownPid || !isBrowser(window.pid))
            return false;
    if (firstWindow != 0)
        return targets.front().id == firstWindow;
    firstWindow = targets.front().id;
    return true;
}

SignInRequest::~SignInRequest()
{
    CryptoHelper::ShredString(password);
    account.ShredData();
}

// ---- the sign-in ----

std::vector<AutomaticSignIn::Step> AutomaticSignIn::Steps(int s)
{
    std::vector<Step> steps;
    if (s == 3 || s == 4 || s == 10 || s == 11)
        steps.push_back({Stroke::Tab, 100});
    steps.push_back({Stroke::TypeId, 100});
    steps.push_back({s == 2 || s == 6 || s == 7 ? Stroke::Enter : Stroke::Tab, 100});
    if (s == 5 || s == 6)
        return steps;
    steps.push_back({Stroke::TypePassword, 0});
    if (s == 1 || s == 4 || s == 9 || s == 11)
        steps.push_back({Stroke::Tab, 0});
    if (s >= 0 && s <= 4)
        steps.push_back({Stroke::Enter, 0});
    return steps;
}

namespace {

SignInOutcome OutcomeOf(StrokeResult result)
{
    switch (result) {
    case StrokeResult::Sent:
        return SignInOutcome::Completed;
    case StrokeResult::WrongWindow:
        return SignInOutcome::WrongWindow;
    case StrokeResult::KeyboardTaken:
        return SignInOutcome::KeyboardTaken;
    case StrokeResult::KeysHeld:
        return SignInOutcome::KeysHeld;
    case StrokeResult::Untypable:
        return SignInOutcome::Untypable;
    case StrokeResult::KeyboardChanged:
        return SignInOutcome::KeyboardChanged;
    case StrokeResult::NotRead:
        return SignInOutcome::NotRead;
    case StrokeResult::Failed:
        break;
    }
    return SignInOutcome::NoKeys;
}

// Keysyms that wipe themselves: they spell the id or the password.
struct SecretKeys {
    std::vector<uint32_t> keysyms;
    ~SecretKeys()
    {
        if (!keysyms.empty())
            explicit_bzero(keysyms.data(), keysyms.size() * sizeof keysyms[0]);
    }
};

}  // namespace

SignInOutcome AutomaticSignIn::Run(const SignInRequest& request, SignInDesktop& desktop)
{
    const Account& account = request.account;
    const int delay = AccountSettings::ReadBrowserDelay(account.browserDelay) * 1000;
    switch (desktop.LaunchBrowser(account.loginUrl, delay)) {
    case BrowserStart::Started:
        break;
    case BrowserStart::NothingSetUp:
        return SignInOutcome::NoBrowser;
    case BrowserStart::Failed:
        return SignInOutcome::BrowserNotStarted;
    }
    if (account.automaticSignIn == wxT("0"))
        return SignInOutcome::NotTyping;
    if (!desktop.WaitForBrowser(delay))
        return SignInOutcome::Stopped;

    wxString password = request.password;
    struct Shred {
        wxString& text;
        ~Shred() { CryptoHelper::ShredString(text); }
    } shredPassword{password};
    const wxString tokenType = account.securityTokenType.empty() ? wxString(wxT("0")) : account.securityTokenType;
    if (tokenType != wxT("0")) {
        srand(static_cast<unsigned>(Global::GenerateRandomSeed()));
        wxString token =
            Common::GenerateSecurityToken(password, account.certificate, account.privateKey, tokenType);
        CryptoHelper::ShredString(password);
        password = token;
        CryptoHelper::ShredString(token);
        // An error text is no password: typing it would send it to the site.
        if (Common::IsSecurityTokenError(password))
            return SignInOutcome::TokenError;
    }
    // Both texts are checked before the first key: a sign-in never stops half-way for a character.
    const std::vector<Step> steps = Steps(AccountSettings::ReadSignInSequence(account.signInSequence));
    bool typesPassword = false;
    for (const Step& step : steps)
        typesPassword = typesPassword || step.stroke == Stroke::TypePassword;
    SecretKeys id, secret;
    if (!Automation::TextKeysyms(account.signInId, id.keysyms) ||
        (typesPassword && !Automation::TextKeysyms(password, secret.keysyms)))
        return SignInOutcome::Untypable;

    FocusRule focus([&desktop](long pid) { return desktop.IsBrowser(pid); }, request.ownPid);
    Automation automation(desktop, focus);
    SignInOutcome outcome = SignInOutcome::Completed;
    // Every stroke is checked and sent in one step: the keys reach only the browser's windows, no
    // other program holds the keyboard. The first refusal ends the sign-in; nothing is typed after it.
    for (const Step& step : steps) {
        if (desktop.Stopped()) {
            outcome = SignInOutcome::Stopped;
            break;
        }
        if (step.stroke == Stroke::TypeId || step.stroke == Stroke::TypePassword) {
            outcome = OutcomeOf(automation.TypeText(step.stroke == Stroke::TypeId ? id.keysyms : secret.keysyms, 50));
        } else {
            const char key = static_cast<char>(step.stroke == Stroke::Tab ? KEYBOARD_TAB : KEYBOARD_ENTER);
            outcome = OutcomeOf(automation.SendKeyboardInput(key, false, false, false, 50));
        }
        if (outcome != SignInOutcome::Completed)
            break;
        if (step.pauseAfter > 0 && !desktop.Pause(step.pauseAfter)) {
            outcome = SignInOutcome::Stopped;
            break;
        }
    }
    // What the browser read may still turn out otherwise: a change of the keys seen before it was known
    // to have read them.
    const StrokeResult end = desktop.EndTyping();
    if (outcome == SignInOutcome::Completed && end != StrokeResult::Sent)
        outcome = OutcomeOf(end);
    return outcome;
}

wxString AutomaticSignIn::Explain(SignInOutcome outcome, bool passwordTyped)
{
    switch (outcome) {
    case SignInOutcome::Completed:
        return passwordTyped ? wxT("The sign-in id and the password were typed into the browser's window.")
                             : wxT("The sign-in id was typed into the browser's window.");
    case SignInOutcome::KeyboardChanged:
        return wxT("The sign-in stopped: another program changed the keyboard's keys while the browser was "
                   "reading them, so the browser may have received other characters. Nothing more was typed.");
    case SignInOutcome::NotRead: {
        const int seconds = (ReadingBound() + 999) / 1000;
        return wxString::Format(wxT("The sign-in stopped: the browser did not take the keys within %d %s. Nothing "
                                    "more was typed."),
                                seconds, seconds == 1 ? wxT("second") : wxT("seconds"));
    }
    case SignInOutcome::NoBrowser:
        return Web::NoBrowserMessage;
    case SignInOutcome::BrowserNotStarted:
        return wxT("The web browser could not be started; nothing was typed.");
    case SignInOutcome::WrongWindow:
        return wxT("The sign-in stopped: the keys would have gone to a window that is not the browser's (the "
                   "browser or another program moved the keyboard focus, or another program put a window there). "
                   "Nothing more was typed.");
    case SignInOutcome::KeyboardTaken:
        return wxT("The sign-in stopped: another program holds the keyboard. Nothing more was typed.");
    case SignInOutcome::KeysHeld:
        return wxT("The sign-in stopped: a key such as Shift, Control or Alt was held down. Nothing more was "
                   "typed.");
    case SignInOutcome::Untypable:
        return wxT("The sign-in stopped: the sign-in id or the password holds a character that cannot be typed. "
                   "Nothing more was typed.");
    case SignInOutcome::NoKeys:
        return wxT("The sign-in stopped: key strokes cannot be simulated on this desktop. Nothing more was "
                   "typed.");
    default:
        return wxString();
    }
}

// ---- the worker and the main thread ----

namespace {

// One sign-in as both threads see it: its stop flag and the work it hands the main thread.
class SignInSession : public std::enable_shared_from_this<SignInSession> {
public:
    std::atomic<bool> stop{false};
    std::atomic<bool> typingDone{false};  // the lock is released; no key, paste or main-thread work follows
    std::atomic<bool> finished{false};    // the worker has ended

    // Sets one of the flags and wakes whoever waits for a change.
    void Set(std::atomic<bool>& flag, bool value = true)
    {
        std::lock_guard<std::mutex> hold(mutex);
        flag = value;
        changed.notify_all();
    }

    // Worker: waits; false when stopped.
    bool Wait(int milliseconds)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return !changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return stop.load(); });
    }

    // Worker: has the main thread run the task and waits for it, at most the bound (ms); false when it
    // did not run by then. A task the main thread has begun is waited for to its end: what it does
    // (a browser it starts) is never left unknown. A task that is not evenWhenStopped is dropped when
    // the sign-in is stopped before it began, or when the worker stopped waiting for it; one that is
    // runs whenever the main thread can.
    bool RunOnMainThread(std::function<void()> task, bool evenWhenStopped, int boundMilliseconds = 2000)
    {
        auto queued = std::make_shared<Task>();
        queued->work = std::move(task);
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (stop && !evenWhenStopped)
                return false;
            tasks.push_back(queued);
        }
        if (wxTheApp != nullptr) {
            std::shared_ptr<SignInSession> self = shared_from_this();
            wxTheApp->CallAfter([self] { self->RunTasks(); });
        }
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::milliseconds(boundMilliseconds),
                         [&] { return queued->done || queued->begun || (stop && !evenWhenStopped); });
        if (queued->begun)
            changed.wait(hold, [&] { return queued->done; });
        if (!evenWhenStopped)
            queued->cancelled = !queued->done;
        return queued->done;
    }

    // Main thread: runs the tasks handed over so far.
    void RunTasks()
    {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::lock_guard<std::mutex> hold(mutex);
                if (tasks.empty())
                    return;
                task = tasks.front();
                tasks.pop_front();
                if (task->cancelled)
                    continue;
                task->begun = true;
                changed.notify_all();
            }
            task->work();
            std::lock_guard<std::mutex> hold(mutex);
            task->done = true;
            changed.notify_all();
        }
    }

private:
    struct Task {
        std::function<void()> work;
        bool begun = false;
        bool done = false;
        bool cancelled = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Task>> tasks;
};

bool released = false;  // shutdown has begun: no more main-thread work for sign-ins

AutomaticSignIn::BrowserWait browserWait;
std::mutex browserWaitLock;
constexpr int DefaultReadingBound = 20000;  // ms
std::atomic<int> readingBound{DefaultReadingBound};
AutomaticSignIn::Notice notice;
std::mutex noticeLock;

// Main thread: the sign-in message the status bar shows now, "" when none.
wxString shownNotice;

// Main thread: tells the user how a sign-in ended, in the main window's status bar, or in a message
// when the window is hidden (a sign-in from the notification area or the launcher). What a completed
// sign-in typed is no warning: it shows in the status bar for a while, and never as a message over the
// browser. A later text takes an earlier sign-in's message away: it no longer holds.
void Tell(const wxString& text, bool warning)
{
    if (released)
        return;
    AutomaticSignIn::Notice told;
    {
        std::lock_guard<std::mutex> hold(noticeLock);
        told = notice;
    }
    if (told) {
        told(text);
        return;
    }
    wxFrame* frame = Global::MainFrame;
    if (frame != nullptr && !shownNotice.empty())
        StatusLine::Withdraw(frame, shownNotice);
    shownNotice.clear();
    if (text.empty())
        return;
    const bool shown = frame != nullptr && frame->IsShown() && !frame->IsIconized();
    if (shown && StatusLine::Show(frame, text, warning ? StatusLine::UntilNextAction : StatusLine::ShortLifetime))
        shownNotice = text;
    else if (warning)
        wxMessageBox(text, Global::AppTitle, wxOK | wxICON_WARNING);
}

// Key codes lent to characters by a sign-in whose browser never told that it read the keys (its
// window takes no pings, or did not answer one): kept lent, with the connection that lent them, until
// the next sign-in begins or the sign-ins are stopped (sign-out, exit). A browser busy loading a page
// may read its queued keys seconds later; no guess of time gives them back before.
std::mutex unreadKeysLock;
std::unique_ptr<X11Desktop> unreadKeysDesktop;

void PutBackUnreadLentKeys()
{
    std::unique_ptr<X11Desktop> held;
    {
        std::lock_guard<std::mutex> hold(unreadKeysLock);
        held = std::move(unreadKeysDesktop);
    }
    // Its end gives the key codes their empty symbols back.
}

// The worker's desktop: the X11 connection of its own for the focus and the keys, the main thread
// for starting the browser.
class WorkerDesktop : public SignInDesktop {
public:
    explicit WorkerDesktop(std::shared_ptr<SignInSession> session) : session(std::move(session))
    {
        // How long a stroke waits for the browser to read it; a stop (sign-out, exit) ends the wait.
        SignInSession* own = this->session.get();
        PutBackUnreadLentKeys();
        x11 = std::make_unique<X11Desktop>();
        x11->SetReadingWait(AutomaticSignIn::ReadingBound(), [own] { return own->stop.load(); });
    }

    BrowserStart LaunchBrowser(const wxString& url, int milliseconds) override
    {
        struct Started {
            std::atomic<int> opening{Web::NotStarted};
            std::unique_ptr<BrowserProcess> browser;
        };
        // The processes that run as the sign-in begins: a browser among them may take the page over.
        auto before = std::make_shared<BrowserProcess::Snapshot>(BrowserProcess::Running());
        auto started = std::make_shared<Started>();
        const wxString address = Web::GetBrowserAddress(url);
        // The main thread may be slow to come to it (a loaded machine): the start is waited for as long
        // as the account's delay. The opener is started as the desktop's own would run it, by the
        // sign-in itself, which keeps it unreaped while it runs (see BrowserProcess).
        if (!session->RunOnMainThread(
                [started, address, before] {
                    if (released || address.empty())
                        return;
                    const wxArrayString command = Web::OpenerCommand(address);
                    if (command.empty()) {
                        started->opening = Web::NothingSetUp;
                        return;
                    }
                    std::vector<std::string> words;
                    for (const wxString& word : command)
                        words.push_back(word.ToStdString(wxConvUTF8));
                    started->browser = BrowserProcess::Start(
                        words, Web::OpenerProgram(command).ToStdString(wxConvUTF8), std::move(*before));
                    started->opening = started->browser ? Web::Opened : Web::NotStarted;
                },
                false, std::max(milliseconds, 2000)))
            return BrowserStart::Failed;
        if (started->opening == Web::NothingSetUp)
            return BrowserStart::NothingSetUp;
        if (started->opening != Web::Opened)
            return BrowserStart::Failed;
        browser = std::move(started->browser);
        browser->Watch();
        return BrowserStart::Started;
    }

    bool WaitForBrowser(int milliseconds) override
    {
        AutomaticSignIn::BrowserWait wait;
        {
            std::lock_guard<std::mutex> hold(browserWaitLock);
            wait = browserWait;
        }
        // Meanwhile the browser's processes are followed: a wrapper hands over to the browser's
        // program, an opener to a browser that may already run.
        auto pause = [this](int ms) {
            Watch();
            return session->Wait(std::min(ms, 100)) && (ms <= 100 || session->Wait(ms - 100));
        };
        const bool waited = wait ? wait(milliseconds, pause) && !Stopped() : WaitWatching(milliseconds);
        Watch(true);
        return waited;
    }

    bool Pause(int milliseconds) override { return session->Wait(milliseconds); }
    bool Stopped() override { return session->stop; }
    bool IsBrowser(long pid) override { return browser && browser->Owns(pid); }

    StrokeResult SendKeys(const std::vector<uint32_t>& keysyms, const std::vector<uint32_t>& held,
                          const std::function<bool(const std::vector<DesktopWindow>&)>& allows) override
    {
        Watch(true);
        return x11->Type(keysyms, allows, held);
    }

    StrokeResult EndTyping() override
    {
        // A stop (sign-out, exit) gives the lent codes back at once: the user's characters leave the
        // keyboard map.
        if (session->stop) {
            x11->PutBackKeys();
            return StrokeResult::Sent;
        }
        // The browser reads a key's symbol only when it handles the key: the lent key codes keep their
        // characters until it answered a ping sent after the last of them. A window that answers none
        // cannot tell: the codes stay lent past this sign-in (see unreadKeysDesktop).
        const StrokeResult read = x11->ConfirmRead();
        if (!x11->HasLentKeys())
            return read;
        // A stop during the last ping ends it unanswered: asked again after it.
        if (x11->AllRead() || session->stop) {
            x11->PutBackKeys();
            return read;
        }
        x11->SetReadingWait(0, nullptr);
        x11->StopListening();
        std::lock_guard<std::mutex> hold(unreadKeysLock);
        unreadKeysDesktop = std::move(x11);
        return read;
    }

private:
    void Watch(bool now = false)
    {
        const auto at = std::chrono::steady_clock::now();
        if (!browser || (!now && at - lastWatch < std::chrono::milliseconds(50)))
            return;
        lastWatch = at;
        browser->Watch();
    }

    bool WaitWatching(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            Watch();
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return true;
            if (!session->Wait(static_cast<int>(std::min<long long>(left, 100))))
                return false;
        }
    }

    std::shared_ptr<SignInSession> session;
    std::unique_ptr<BrowserProcess> browser;
    std::chrono::steady_clock::time_point lastWatch{};
    std::unique_ptr<X11Desktop> x11;  // null once it was handed on with keys still lent
};

struct SignInJob {
    std::unique_ptr<SignInRequest> request;
    std::shared_ptr<SignInSession> session;
};

// The registered sign-ins; main thread only.
std::vector<std::shared_ptr<SignInSession>> sessions;

// Main thread: does the sessions' main-thread work until done() or the bound.
bool WaitDoingTheirWork(const std::function<bool()>& done, int boundMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMilliseconds);
    for (;;) {
        for (const auto& session : sessions)
            session->RunTasks();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        wxMilliSleep(2);
    }
}

}  // namespace

bool AutomaticSignIn::Busy()
{
    for (const auto& session : sessions)
        if (!session->typingDone)
            return true;
    return false;
}

void* AutomaticSignIn::Prepare(std::unique_ptr<SignInRequest> request)
{
    Forget();
    auto* job = new SignInJob();
    job->request = std::move(request);
    job->session = std::make_shared<SignInSession>();
    sessions.push_back(job->session);
    return job;
}

void AutomaticSignIn::Abandon(void* job)
{
    std::unique_ptr<SignInJob> owned(static_cast<SignInJob*>(job));
    if (!owned)
        return;
    for (auto i = sessions.begin(); i != sessions.end(); ++i) {
        if (*i == owned->session) {
            sessions.erase(i);
            break;
        }
    }
}

bool AutomaticSignIn::Stop(int boundMilliseconds)
{
    // A sign-in that finished typing is left to fetch its icons.
    for (const auto& session : sessions)
        if (!session->typingDone)
            session->Set(session->stop);
    const bool stopped = WaitDoingTheirWork([] { return !Busy(); }, boundMilliseconds);
    Forget();
    PutBackUnreadLentKeys();
    return stopped;
}

bool AutomaticSignIn::Join(int boundMilliseconds)
{
    for (const auto& session : sessions)
        session->Set(session->stop);
    const bool joined = WaitDoingTheirWork(
        [] {
            for (const auto& session : sessions)
                if (!session->finished)
                    return false;
            return true;
        },
        boundMilliseconds);
    Forget();
    PutBackUnreadLentKeys();
    return joined;
}

void AutomaticSignIn::Forget()
{
    for (auto i = sessions.begin(); i != sessions.end();)
        i = (*i)->finished ? sessions.erase(i) : i + 1;
}

void AutomaticSignIn::Release()
{
    released = true;
}

void AutomaticSignIn::Restart()
{
    released = false;
}

void AutomaticSignIn::SetNotice(Notice told)
{
    std::lock_guard<std::mutex> hold(noticeLock);
    notice = std::move(told);
}

void AutomaticSignIn::SetBrowserWait(BrowserWait wait)
{
    std::lock_guard<std::mutex> hold(browserWaitLock);
    browserWait = std::move(wait);
}

void AutomaticSignIn::SetReadingBound(int milliseconds)
{
    readingBound = milliseconds > 0 ? milliseconds : DefaultReadingBound;
}

int AutomaticSignIn::ReadingBound()
{
    return readingBound;
}

void AutomaticSignIn::Work(void* argument)
{
    std::unique_ptr<SignInJob> job(static_cast<SignInJob*>(argument));
    if (!job)
        return;
    std::shared_ptr<SignInSession> session = job->session;

    // One sign-in at a time. The lock is only tried, so that a stop also ends this wait.
    wxMutex* lock = nullptr;
    while (!session->stop) {
        wxMutex* candidate = Global::AutoSigninSync;
        if (candidate == nullptr)
            break;
        const wxMutexError result = candidate->TryLock();
        if (result == wxMUTEX_NO_ERROR) {
            lock = candidate;
            break;
        }
        if (result != wxMUTEX_BUSY)
            break;
        session->Wait(10);
    }

    if (lock != nullptr && !job->request->iconsOnly) {
        WorkerDesktop desktop(session);
        const SignInOutcome outcome = Run(*job->request, desktop);
        bool passwordTyped = false;
        for (const Step& step : Steps(AccountSettings::ReadSignInSequence(job->request->account.signInSequence)))
            passwordTyped = passwordTyped || step.stroke == Stroke::TypePassword;
        const wxString text = Explain(outcome, passwordTyped);
        // What was typed is no warning: said in the status bar, never in a message over the browser.
        const bool warning = outcome != SignInOutcome::Completed;
        if (outcome != SignInOutcome::Stopped && wxTheApp != nullptr)
            wxTheApp->CallAfter([text, warning] { Tell(text, warning); });
    }
    const wxString provider = job->request->account.provider;
    const wxString url = job->request->account.loginUrl;
    job.reset();  // shreds the account and the password
    if (lock != nullptr)
        lock->Unlock();
    session->Set(session->typingDone);

    // Then the site's icons, unless the sign-in was stopped; a stop (exit) ends the downloads within
    // moments.
    if (lock != nullptr && !session->stop) {
        HttpClient::StopScope stopScope(&session->stop);
        Web::DownloadIcons(provider, url);
    }
    session->Set(session->finished);
}
