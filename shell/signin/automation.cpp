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

const int KEYBOARD_ENTER = WXK_RETURN;
const int KEYBOARD_TAB = WXK_TAB;
const int KEYBOARD_SHIFT = WXK_SHIFT;
const int KEYBOARD_CONTROL = WXK_CONTROL;
const int KEYBOARD_ALT = WXK_ALT;

SignInDesktop::~SignInDesktop() = default;

// ---- key strokes ----

Automation::Automation(SignInDesktop& desktop, FocusRule& focus) : desktop(desktop), focus(focus) {}

Automation::~Automation() = default;

StrokeResult Automation::SendKeyboardInput(char const& key, bool shift, bool ctrl, bool alt, int delay)
{
    std::vector<std::pair<int, bool>> events;
    const int modifiers[] = {shift ? KEYBOARD_SHIFT : 0, ctrl ? KEYBOARD_CONTROL : 0, alt ? KEYBOARD_ALT : 0};
    for (int modifier : modifiers)
        if (modifier != 0)
            events.emplace_back(modifier, true);
    const int code = static_cast<unsigned char>(key);
    events.emplace_back(code, true);
    events.emplace_back(code, false);
    for (int modifier : modifiers)
        if (modifier != 0)
            events.emplace_back(modifier, false);
    const StrokeResult result =
        desktop.SendStroke(events, [this](const DesktopWindow& window) { return focus.Allows(window); });
    if (result == StrokeResult::Sent)
        desktop.Pause(20 + delay);
    return result;
}

// ---- where keys may go ----

FocusRule::FocusRule(const wxString& browserClass, long ownPid) : browserClass(browserClass), ownPid(ownPid) {}

bool FocusRule::Allows(const DesktopWindow& window)
{
    if (window.id == 0 || browserClass.empty() || (window.pid != 0 && window.pid == ownPid))
        return false;
    if (firstWindow != 0)
        return window.id == firstWindow;
    if (!window.instance.IsSameAs(browserClass, false) && !window.windowClass.IsSameAs(browserClass, false))
        return false;
    firstWindow = window.id;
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
    steps.push_back({Stroke::PasteId, 100});
    steps.push_back({s == 2 || s == 6 || s == 7 ? Stroke::Enter : Stroke::Tab, 100});
    if (s == 5 || s == 6)
        return steps;
    steps.push_back({Stroke::PastePassword, 0});
    if (s == 1 || s == 4 || s == 9 || s == 11)
        steps.push_back({Stroke::Tab, 0});
    if (s >= 0 && s <= 4)
        steps.push_back({Stroke::Enter, 0});
    return steps;
}

namespace {

// A paste that the browser does not ask for within this time is withdrawn.
const int PasteTimeout = 5000;

SignInOutcome OutcomeOf(StrokeResult result)
{
    switch (result) {
    case StrokeResult::Sent:
        return SignInOutcome::Completed;
    case StrokeResult::WrongWindow:
        return SignInOutcome::WrongWindow;
    case StrokeResult::KeyboardTaken:
        return SignInOutcome::KeyboardTaken;
    case StrokeResult::Failed:
        break;
    }
    return SignInOutcome::NoKeys;
}

}  // namespace

SignInOutcome AutomaticSignIn::Run(const SignInRequest& request, SignInDesktop& desktop)
{
    const Account& account = request.account;
    if (!desktop.LaunchBrowser(account.loginUrl))
        return SignInOutcome::BrowserNotStarted;
    if (account.automaticSignIn == wxT("0"))
        return SignInOutcome::NotTyping;
    // Without the browser's window class no window can be told to be the browser's.
    if (request.browserClass.empty())
        return SignInOutcome::BrowserUnknown;
    if (!desktop.WaitForBrowser(AccountSettings::ReadBrowserDelay(account.browserDelay) * 1000))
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

    FocusRule focus(request.browserClass, request.ownPid);
    Automation automation(desktop, focus);
    SignInOutcome outcome = SignInOutcome::Completed;
    // Every stroke is checked and sent in one step: the focus on the browser's window, no other
    // program holding the keyboard. The first refusal ends the sign-in; nothing is typed after it.
    for (const Step& step : Steps(AccountSettings::ReadSignInSequence(account.signInSequence))) {
        if (desktop.Stopped()) {
            outcome = SignInOutcome::Stopped;
            break;
        }
        if (step.stroke == Stroke::PasteId || step.stroke == Stroke::PastePassword) {
            if (!desktop.OfferPaste(step.stroke == Stroke::PasteId ? account.signInId : password)) {
                outcome = SignInOutcome::ClipboardFailed;
                break;
            }
            outcome = OutcomeOf(automation.SendKeyboardInput('V', false, true, false, 50));
            if (outcome != SignInOutcome::Completed) {
                desktop.WithdrawPaste();
                break;
            }
            // The next key waits until the browser took the text: a busy browser asks late, and would
            // otherwise get the form sent without it. Only the window's own program gets it.
            if (!desktop.ServePaste(focus.Window(), PasteTimeout)) {
                outcome = desktop.Stopped() ? SignInOutcome::Stopped : SignInOutcome::PasteNotServed;
                break;
            }
        } else {
            const char key = static_cast<char>(step.stroke == Stroke::Tab ? KEYBOARD_TAB : KEYBOARD_ENTER);
            outcome = OutcomeOf(automation.SendKeyboardInput(key, false, false, false, 50));
            if (outcome != SignInOutcome::Completed)
                break;
        }
        if (step.pauseAfter > 0 && !desktop.Pause(step.pauseAfter)) {
            outcome = SignInOutcome::Stopped;
            break;
        }
    }
    return outcome;
}

wxString AutomaticSignIn::Explain(SignInOutcome outcome)
{
    switch (outcome) {
    case SignInOutcome::BrowserUnknown:
        return wxT("The default browser could not be identified; nothing was typed.");
    case SignInOutcome::WrongWindow:
        return wxT("The sign-in stopped: the keyboard focus was not on the browser's window. Nothing more was "
                   "typed.");
    case SignInOutcome::KeyboardTaken:
        return wxT("The sign-in stopped: another program holds the keyboard. Nothing more was typed.");
    case SignInOutcome::PasteNotServed:
        return wxT("The sign-in stopped: the browser did not take the pasted text. Nothing more was typed.");
    case SignInOutcome::ClipboardFailed:
        return wxT("The sign-in stopped: the text to paste could not be offered. Nothing more was typed.");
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

    // Worker: has the main thread run the task and waits for it, at most 2 s; false when it did not
    // run by then. A task that is not evenWhenStopped is dropped when the sign-in is stopped before it
    // ran, or when the worker stopped waiting for it; one that is runs whenever the main thread can.
    bool RunOnMainThread(std::function<void()> task, bool evenWhenStopped)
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
        changed.wait_for(hold, std::chrono::milliseconds(2000),
                         [&] { return queued->done || (stop && !evenWhenStopped); });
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
AutomaticSignIn::Notice notice;
std::mutex noticeLock;

// Main thread: tells the user how a sign-in ended, in the main window's status bar, or in a message
// when the window is hidden (a sign-in from the notification area or the launcher).
void Tell(const wxString& text)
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
    auto* frame = wxDynamicCast(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, wxFrame);
    if (frame != nullptr && frame->IsShown() && frame->GetStatusBar() != nullptr)
        frame->SetStatusText(text, 0);
    else
        wxMessageBox(text, Global::AppTitle, wxOK | wxICON_WARNING);
}

// A text as UTF-8 in storage of its final size, so that no grown copy is left behind unwiped.
std::string Utf8Of(const wxString& text)
{
    std::string utf8;
    utf8.reserve(text.length() * 4 + 1);
    for (wxString::const_iterator i = text.begin(); i != text.end(); ++i) {
        const wxUint32 c = static_cast<wxUint32>((*i).GetValue());
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

// The worker's desktop: the X11 connection of its own for the focus and the keys, the main thread
// for the browser and the clipboard.
class WorkerDesktop : public SignInDesktop {
public:
    explicit WorkerDesktop(std::shared_ptr<SignInSession> session) : session(std::move(session)) {}

    bool LaunchBrowser(const wxString& url) override
    {
        auto started = std::make_shared<std::atomic<bool>>(false);
        const wxString address = url;
        return session->RunOnMainThread(
                   [started, address] {
                       if (!released)
                           *started = Web::LaunchBrowser(address);
                   },
                   false) &&
               *started;
    }

    bool WaitForBrowser(int milliseconds) override
    {
        AutomaticSignIn::BrowserWait wait;
        {
            std::lock_guard<std::mutex> hold(browserWaitLock);
            wait = browserWait;
        }
        auto pause = [this](int ms) { return session->Wait(ms); };
        return wait ? wait(milliseconds, pause) && !Stopped() : pause(milliseconds);
    }

    bool Pause(int milliseconds) override { return session->Wait(milliseconds); }
    bool Stopped() override { return session->stop; }

    StrokeResult SendStroke(const std::vector<std::pair<int, bool>>& events,
                            const std::function<bool(const DesktopWindow&)>& allows) override
    {
        return x11.SendStroke(events, allows);
    }

    bool OfferPaste(const wxString& text) override
    {
        std::string utf8 = Utf8Of(text);
        const bool offered = x11.OfferPaste(utf8);
        if (!utf8.empty())
            explicit_bzero(&utf8[0], utf8.size());
        return offered;
    }

    bool ServePaste(unsigned long window, int milliseconds) override
    {
        return x11.ServePaste(window, milliseconds, [this] { return session->stop.load(); });
    }

    void WithdrawPaste() override { x11.WithdrawPaste(); }

private:
    std::shared_ptr<SignInSession> session;
    X11Desktop x11;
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
        const wxString text = Explain(Run(*job->request, desktop));
        if (!text.empty() && wxTheApp != nullptr)
            wxTheApp->CallAfter([text] { Tell(text); });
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
