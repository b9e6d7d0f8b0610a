#include "shell/signin/automation.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/defs.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "core/crypto/bytearray.h"
#include "core/common.h"
#include "core/global.h"
#include "web/cache/httpclient.h"
#include "web/web.h"

const int KEYBOARD_ENTER = WXK_RETURN;
const int KEYBOARD_TAB = WXK_TAB;
const int KEYBOARD_SHIFT = WXK_SHIFT;
const int KEYBOARD_CONTROL = WXK_CONTROL;
const int KEYBOARD_ALT = WXK_ALT;

SignInDesktop::~SignInDesktop() = default;

// ---- key strokes ----

Automation::Automation(SignInDesktop& desktop) : desktop(desktop) {}

Automation::~Automation() = default;

bool Automation::KeyEvent(int code, bool down)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (desktop.KeyEvent(code, down))
            return true;
        desktop.Pause(5);
    }
    return false;
}

void Automation::SendKeyboardInput(char const& key, bool shift, bool ctrl, bool alt, int delay)
{
    if (shift)
        KeyEvent(KEYBOARD_SHIFT, true);
    if (ctrl)
        KeyEvent(KEYBOARD_CONTROL, true);
    if (alt)
        KeyEvent(KEYBOARD_ALT, true);
    const int code = static_cast<unsigned char>(key);
    KeyEvent(code, true);
    desktop.Pause(20);
    KeyEvent(code, false);
    desktop.Pause(delay);
    if (shift)
        KeyEvent(KEYBOARD_SHIFT, false);
    if (ctrl)
        KeyEvent(KEYBOARD_CONTROL, false);
    if (alt)
        KeyEvent(KEYBOARD_ALT, false);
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

// A paste that no program asks for within this time is not waited for any longer.
const int PasteTimeout = 2000;

}  // namespace

SignInOutcome AutomaticSignIn::Run(const SignInRequest& request, SignInDesktop& desktop)
{
    const Account& account = request.account;
    if (!desktop.LaunchBrowser(account.loginUrl))
        return SignInOutcome::BrowserNotStarted;
    if (account.automaticSignIn == wxT("0"))
        return SignInOutcome::NotTyping;
    if (!desktop.WaitForBrowser(Common::ReadBrowserDelay(account.browserDelay) * 1000))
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

    Automation automation(desktop);
    FocusRule focus(request.browserClass, request.ownPid);
    SignInOutcome outcome = SignInOutcome::Completed;
    bool offered = false;
    // Before every key, and before a secret goes on the clipboard, the focus must be on the browser.
    auto mayType = [&]() {
        if (desktop.Stopped())
            outcome = SignInOutcome::Stopped;
        else if (!focus.Allows(desktop.FocusedWindow()))
            outcome = SignInOutcome::WrongWindow;
        return outcome == SignInOutcome::Completed;
    };
    for (const Step& step : Steps(Common::ReadSignInSequence(account.signInSequence))) {
        const bool paste = step.stroke == Stroke::PasteId || step.stroke == Stroke::PastePassword;
        if (!mayType())
            break;
        if (paste) {
            offered = true;
            if (!desktop.PutOnClipboard(step.stroke == Stroke::PasteId ? account.signInId : password, true)) {
                outcome = SignInOutcome::ClipboardFailed;
                break;
            }
            if (!mayType())
                break;
            automation.SendKeyboardInput('V', false, true, false, 50);
        } else {
            const char key = static_cast<char>(step.stroke == Stroke::Tab ? KEYBOARD_TAB : KEYBOARD_ENTER);
            automation.SendKeyboardInput(key, false, false, false, 50);
        }
        if (step.pauseAfter > 0 && !desktop.Pause(step.pauseAfter)) {
            outcome = SignInOutcome::Stopped;
            break;
        }
        // The next key or clipboard change waits until the paste was served: a busy browser asks late,
        // and would otherwise get the next text, or the form sent without it.
        if (paste && !desktop.WaitForPaste(PasteTimeout - step.pauseAfter)) {
            outcome = desktop.Stopped() ? SignInOutcome::Stopped : SignInOutcome::PasteNotServed;
            break;
        }
    }
    // One space replaces the secret, whatever happened.
    if (offered)
        desktop.PutOnClipboard(wxT(" "), false);
    return outcome;
}

// ---- the worker and the main thread ----

namespace {

// One sign-in as both threads see it: its stop flag, the work it hands the main thread, and whether
// its last paste was asked for.
class SignInSession : public std::enable_shared_from_this<SignInSession> {
public:
    std::atomic<bool> stop{false};
    std::atomic<bool> typingDone{false};  // the lock is released; no key, paste or main-thread work follows
    std::atomic<bool> finished{false};    // the worker has ended
    std::atomic<bool> pasteServed{false};  // a program asked for the text offered last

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

    bool WaitForPaste(int milliseconds)
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return pasteServed || stop; });
        return pasteServed;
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

// A data object that passes everything to the one it wraps and tells the sign-in when a program asks
// for its text: an X11 paste is served only when the pasting program asks, which a busy one does late.
class RequestSeeingDataObject : public wxDataObject {
public:
    RequestSeeingDataObject(wxDataObject* inner, std::shared_ptr<SignInSession> session)
        : inner(inner), session(std::move(session))
    {
    }

    ~RequestSeeingDataObject() override
    {
        // The toolkit frees the text without wiping it: overwrite it in place first.
        if (auto* composite = dynamic_cast<wxDataObjectComposite*>(inner.get()))
            if (auto* text = dynamic_cast<wxTextDataObject*>(composite->GetObject(wxDF_UNICODETEXT)))
                text->SetText(wxString(wxT(' '), text->GetTextLength() - 1));
    }

    wxDataFormat GetPreferredFormat(Direction dir) const override { return inner->GetPreferredFormat(dir); }
    size_t GetFormatCount(Direction dir) const override { return inner->GetFormatCount(dir); }
    void GetAllFormats(wxDataFormat* formats, Direction dir) const override { inner->GetAllFormats(formats, dir); }
    size_t GetDataSize(const wxDataFormat& format) const override { return inner->GetDataSize(format); }
    bool GetDataHere(const wxDataFormat& format, void* buffer) const override
    {
        const bool given = inner->GetDataHere(format, buffer);
        if (given && format.GetType() != wxDF_PRIVATE && session)
            session->Set(session->pasteServed);
        return given;
    }
    bool SetData(const wxDataFormat& format, size_t length, const void* buffer) override
    {
        return inner->SetData(format, length, buffer);
    }

private:
    std::unique_ptr<wxDataObject> inner;
    std::shared_ptr<SignInSession> session;
};

// The sign-in's own clipboard object (main thread). The toolkit serves the desktop's clipboard
// through its one clipboard object only (a second one on GTK gets the other's notifications), so this
// one hands everything to it, wrapping what is copied so that the sign-in sees the paste requests.
// It is kept for the program's run.
class SignInClipboard : public wxClipboard {
public:
    std::shared_ptr<SignInSession> session;

    bool Open() override { return wxTheClipboard->Open(); }
    void Close() override { wxTheClipboard->Close(); }
    bool IsOpened() const override { return wxTheClipboard->IsOpened(); }
    bool SetData(wxDataObject* data) override { return wxTheClipboard->SetData(Watch(data)); }
    bool AddData(wxDataObject* data) override { return wxTheClipboard->AddData(Watch(data)); }
    bool IsSupported(const wxDataFormat& format) override { return wxTheClipboard->IsSupported(format); }
    bool GetData(wxDataObject& data) override { return wxTheClipboard->GetData(data); }
    bool Flush() override { return wxTheClipboard->Flush(); }
    void Clear() override { wxTheClipboard->Clear(); }

private:
    wxDataObject* Watch(wxDataObject* data)
    {
        if (data == nullptr || dynamic_cast<RequestSeeingDataObject*>(data) != nullptr)
            return data;
        return new RequestSeeingDataObject(data, session);
    }
};

SignInClipboard* signInClipboard = nullptr;
bool released = false;  // shutdown has begun: no more main-thread work for sign-ins

AutomaticSignIn::BrowserWait browserWait;
std::mutex browserWaitLock;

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
    DesktopWindow FocusedWindow() override { return x11.FocusedWindow(); }
    bool KeyEvent(int code, bool down) override { return x11.KeyEvent(code, down); }

    bool PutOnClipboard(const wxString& text, bool secret) override
    {
        // The copy lives until the main thread used it, also when this thread gave up waiting.
        struct Secret {
            wxString text;
            ~Secret() { CryptoHelper::ShredString(text); }
        };
        auto copy = std::make_shared<Secret>();
        copy->text = text;
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<SignInSession> owner = session;
        session->Set(session->pasteServed, false);
        // The space that replaces a secret goes on the clipboard also when the sign-in was stopped.
        return session->RunOnMainThread(
                   [copy, secret, done, owner] {
                       if (released)
                           return;
                       if (signInClipboard == nullptr)
                           signInClipboard = new SignInClipboard();
                       signInClipboard->session = owner;
                       Global::CopyToClipboard(signInClipboard, copy->text, secret);
                       signInClipboard->session.reset();
                       CryptoHelper::ShredString(copy->text);
                       *done = true;
                   },
                   !secret) &&
               *done;
    }

    bool WaitForPaste(int milliseconds) override { return session->WaitForPaste(milliseconds); }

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
    delete signInClipboard;
    signInClipboard = nullptr;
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
        Run(*job->request, desktop);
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
