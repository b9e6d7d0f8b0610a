// The sign-in's key strokes on the test's own X server under a window manager, against other X clients
// that try to catch them. The browser is the tests' own sign-in window (loginwindow.cpp), a GTK program
// of its own process that logs what reaches its fields; the other programs are X clients of this test
// process: one that flips the keyboard focus between the browser and itself every 1-2 ms, one that
// holds the keyboard, one that asks for CLIPBOARD and PRIMARY naming the browser's window as the
// requestor, one that gives its window the browser's class and takes the focus, and one that puts a
// window of its own inside the browser's window.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app/global.h"
#include "shell/signin/automation.h"
#include "shell/signin/x11desktop.h"
#include "tests/shell/browserstub.h"
#include "tests/shell/programrun.h"
#include "tests/support/command_output.h"
#include "tests/support/default_handlers.h"
#include "tests/support/ping_answers.h"
#include "tests/support/window_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

void Focus(xcb_connection_t* c, xcb_window_t window)
{
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
}

// Makes the window of that title the active one, as a user's click would, and checks that it is: on a
// loaded machine a window id looked up too early can be gone by the time it is focused, and the
// sign-in then rightly refuses to type. The window is looked up again on each try. Its id.
xcb_window_t ActivateWindow(const std::string& title)
{
    for (int tries = 0; tries < 25; ++tries) {
        // Once the window manager is done placing the windows it has just shown.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const xcb_window_t window = static_cast<xcb_window_t>(std::strtoul(
            CommandOutput("xdotool search --sync --onlyvisible --name '^" + title + "$' 2>/dev/null | tail -n1").c_str(),
            nullptr, 10));
        const std::string id = std::to_string(window);
        CommandOutput("xdotool windowactivate --sync " + id + " 2>/dev/null; xdotool windowfocus --sync " + id +
                      " 2>/dev/null");
        if (window != 0 && std::strtoul(CommandOutput("xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10) == window)
            return window;
    }
    ADD_FAILURE() << "the window \"" << title << "\" never became the active one";
    return 0;
}

// The tests' sign-in window as a browser: a process of its own, its window focused as a browser that
// just opened a page has it.
class StandInBrowser {
public:
    explicit StandInBrowser(const std::string& tag, const std::string& behaviour = "") : tag(tag)
    {
        const std::string build = ProgramRun::ScriptedBuildPath();
        const std::string program = build.substr(0, build.rfind('/')) + "/brimlock_loginwindow";
        log = folder.File("login.log");
        const std::string address = "https://login.test/?case=" + tag + behaviour;
        const char* argv[] = {program.c_str(), address.c_str(), log.c_str(), nullptr};
        posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
        for (int waited = 0; ReadLog(log)[tag].shown == 0 && waited < 60000; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        TakeFocus();
    }
    ~StandInBrowser()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    void TakeFocus() { window = ActivateWindow("Sign in " + tag); }

    // What its fields hold once they hold what is expected and the form was sent, or after a minute
    // (a bound only a hang reaches).
    WindowLog Fields(const std::string& id, const std::string& password) const
    {
        WindowLog fields;
        for (int waited = 0; waited < 60000; waited += 20) {
            fields = ReadLog(log)[tag];
            if (fields.id == id && fields.password == password && fields.submitted)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fields;
    }
    WindowLog Now() const { return ReadLog(log)[tag]; }
    // Returns once the stand-in has handled every key the X server delivered to it before the call:
    // it answers a ping only after them. For a check that nothing more was typed, instead of a time.
    bool Sync() const { return PingAnswers(window).Settle(); }

    pid_t pid = 0;
    xcb_window_t window = 0;

private:
    TemporaryFolder folder;
    std::string tag;
    std::string log;
};

// An X client of this process with a mapped window (a top-level one of the given class, or a child of
// another program's window), which logs the keys reaching it on a thread of its own. It may ask for
// CLIPBOARD and PRIMARY naming another program's window as the requestor, reading the answer off that
// window's property as it changes.
class Client {
public:
    Client(const std::string& name, int x, xcb_window_t parent = 0)
    {
        c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        const uint32_t events[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                   XCB_EVENT_MASK_PROPERTY_CHANGE};
        // Inside another program's window an input-only window: it needs none of that window's visual.
        if (parent != 0)
            xcb_create_window(c, 0, window, parent, static_cast<int16_t>(x), 0, 400, 400, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
        else
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, static_cast<int16_t>(x), 300, 200, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, events);
        const std::string wmClass = name + '\0' + name + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.data());
        xcb_map_window(c, window);
        clipboard = InternAtom(c, "CLIPBOARD");
        utf8 = InternAtom(c, "UTF8_STRING");
        property = InternAtom(c, "BRIM_TEST_PASTE");
        mark = InternAtom(c, "BRIM_TEST_MARK");
        xcb_flush(c);
        for (int waited = 0; waited < 60000; waited += 10) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (viewable)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread = std::thread([this] { Run(); });
    }
    ~Client()
    {
        stop = true;
        thread.join();
        xcb_disconnect(c);
    }

    // From now on asks for CLIPBOARD and PRIMARY every 10 ms with the window as the requestor.
    void ReadSelectionsAs(xcb_window_t requestor)
    {
        std::lock_guard<std::mutex> hold(lock);
        const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, events);
        xcb_flush(c);
        namedWindow = requestor;
    }
    // Holds the keyboard as a program with an active grab does.
    bool GrabKeyboard()
    {
        std::lock_guard<std::mutex> hold(lock);
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool held = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return held;
    }
    void TakeFocus()
    {
        std::lock_guard<std::mutex> hold(lock);
        Focus(c, window);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    std::vector<std::string> Keys()
    {
        std::lock_guard<std::mutex> hold(lock);
        return keys;
    }
    // Returns once the client has read every event the X server sent it before the call: a message it
    // sends itself now comes after them (the server delivers a client's events in order). For a check
    // that nothing reached it, instead of a time.
    bool Sync()
    {
        uint32_t serial = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            serial = ++marksSent;
            const xcb_client_message_event_t message = ping_answers::Message(window, mark, serial, 0, 0);
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(c);
        }
        // Bounded against a client that stopped reading: only a hang reaches it.
        for (int waited = 0; waited < 60000; ++waited) {
            if (marksRead >= serial)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> hold(lock);
        return texts;
    }
    int Requests() const { return requests; }

    xcb_window_t window = 0;

private:
    void Run()
    {
        Clock::time_point next = Clock::now();
        while (!stop) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (namedWindow != 0 && Clock::now() >= next) {
                    for (xcb_atom_t selection : {clipboard, static_cast<xcb_atom_t>(XCB_ATOM_PRIMARY)})
                        xcb_convert_selection(c, namedWindow, selection, utf8, property, XCB_CURRENT_TIME);
                    xcb_flush(c);
                    requests += 2;
                    next = Clock::now() + std::chrono::milliseconds(10);
                }
            }
            xcb_generic_event_t* event = nullptr;
            {
                std::lock_guard<std::mutex> hold(lock);
                event = xcb_poll_for_event(c);
            }
            if (event == nullptr) {
                pollfd wait{xcb_get_file_descriptor(c), POLLIN, 0};
                poll(&wait, 1, 1);
                continue;
            }
            const uint8_t type = event->response_type & 0x7F;
            std::lock_guard<std::mutex> hold(lock);
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                keys.push_back((type == XCB_KEY_PRESS ? "+" : "-") + std::to_string(key->detail));
            } else if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(event)->type == mark) {
                marksRead = reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0];
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE) {
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(
                        c, xcb_get_property(c, 0, notify->window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
                        nullptr);
                    if (reply != nullptr && xcb_get_property_value_length(reply) > 0)
                        texts.emplace_back(static_cast<const char*>(xcb_get_property_value(reply)),
                                           static_cast<size_t>(xcb_get_property_value_length(reply)));
                    std::free(reply);
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t namedWindow = 0;
    xcb_atom_t clipboard = 0, utf8 = 0, property = 0, mark = 0;
    uint32_t marksSent = 0;
    std::atomic<uint32_t> marksRead{0};
    std::atomic<bool> stop{false};
    std::atomic<int> requests{0};
    std::mutex lock;
    std::vector<std::string> keys;
    std::vector<std::string> texts;
    std::thread thread;
};

// A helper that runs a loop on a thread of its own until it goes.
class Loop {
public:
    explicit Loop(std::function<void(const std::atomic<bool>&)> body) : thread([this, body] { body(stop); }) {}
    ~Loop()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The sign-in's desktop on the real X server: the browser is already there, pauses are short (the
// strokes' timing is not what is tried here), and a test may act at the n-th pause.
class XDesktop : public SignInDesktop {
public:
    explicit XDesktop(long browser) : browser(browser) {}

    BrowserStart LaunchBrowser(const wxString&, int) override { return BrowserStart::Started; }
    bool WaitForBrowser(int) override
    {
        if (duringTheDelay)
            duringTheDelay();
        return true;
    }
    bool Pause(int milliseconds) override
    {
        if (atPause)
            atPause(pauses);
        ++pauses;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 3)));
        return true;
    }
    bool Stopped() override { return false; }
    bool IsBrowser(long pid) override { return pid == browser; }
    StrokeResult SendKeys(const std::vector<uint32_t>& keysyms, const std::vector<uint32_t>& held,
                          const std::function<bool(const std::vector<DesktopWindow>&)>& allows) override
    {
        const int stroke = strokes++;
        if (beforeTheCheck)
            beforeTheCheck(stroke);
        return x11.Type(keysyms,
                        [&](const std::vector<DesktopWindow>& targets) {
                            const bool allowed = allows(targets);
                            if (allowed && afterTheCheck)
                                afterTheCheck(stroke);
                            return allowed;
                        },
                        held);
    }
    // As the program does: the lent key codes are given back once the browser answered that it read
    // every key; else they stay lent until this desktop goes (the program: the next sign-in, sign-out
    // or exit), after the test has read the browser's fields.
    StrokeResult EndTyping() override
    {
        const StrokeResult read = x11.ConfirmRead();
        if (x11.HasLentKeys() && x11.AllRead())
            x11.PutBackKeys();
        else if (x11.HasLentKeys())
            x11.StopListening();
        return read;
    }

    std::function<void()> duringTheDelay;
    std::function<void(int)> atPause;
    // Before the n-th stroke (from 0) is checked; once it was accepted, while the server is held.
    std::function<void(int)> beforeTheCheck, afterTheCheck;
    X11Desktop x11;

private:
    long browser;
    int pauses = 0;
    int strokes = 0;
};

SignInRequest Request(const std::string& id, const std::string& password)
{
    SignInRequest request;
    request.account.loginUrl = "https://login.test/";
    request.account.signInId = wxString::FromUTF8(id.c_str());
    request.account.signInSequence = "0";  // Id TAB Pwd ENTER
    request.password = wxString::FromUTF8(password.c_str());
    request.ownPid = 1;  // this test process stands for another program
    return request;
}

// A selection owner of this process holding a text of the user's, as a program the user copied from.
class UsersClipboard {
public:
    explicit UsersClipboard(const std::string& text)
    {
        CommandOutput("printf '%s' \"" + text + "\" | xclip -selection clipboard -i -loops 0 >/dev/null 2>&1 &");
        // Once xclip holds the selection (bounded against one that never does: only a hang reaches it).
        for (int waited = 0; Read() != text && waited < 60000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static std::string Read() { return CommandOutput("xclip -o -selection clipboard 2>/dev/null"); }
};

// A sign-in through the worker as a command starts it, the browser started through the desktop's
// default handler (a wrapper script that starts the sign-in window and creates ready); inTheDelay runs
// once it is ready, in the browser's delay. Finish runs the main loop meanwhile (the worker has it
// start the browser, and the notice comes through it) until the user was told something.
class WorkerSignIn {
public:
    WorkerSignIn(const std::string& ready, const std::function<void()>& inTheDelay = [] {})
    {
        AutomaticSignIn::SetBrowserWait([ready, inTheDelay](int, const std::function<bool(int)>& pause) {
            for (int waited = 0; access(ready.c_str(), F_OK) != 0 && waited < 60000; waited += 10)
                if (!pause(10))
                    return false;
            inTheDelay();
            return true;
        });
        // An earlier main window of this process may have ended: its shutdown releases sign-ins and
        // deletes their lock.
        AutomaticSignIn::Restart();
        if (Global::AutoSigninSync == nullptr)
            Global::AutoSigninSync = new wxMutex();
        AutomaticSignIn::SetNotice([this](const wxString& text) { told.push_back(text); });
    }
    ~WorkerSignIn()
    {
        if (worker.joinable())
            Finish();
        AutomaticSignIn::SetBrowserWait(nullptr);
        AutomaticSignIn::SetNotice(nullptr);
    }
    void Start(std::unique_ptr<SignInRequest> request)
    {
        void* job = AutomaticSignIn::Prepare(std::move(request));
        worker = std::thread([job] { AutomaticSignIn::Work(job); });
    }
    // What the user was told.
    std::vector<wxString> Finish()
    {
        for (int waited = 0; told.empty() && waited < 30000; waited += 10) {
            wxTheApp->ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(AutomaticSignIn::Join(5000));
        worker.join();
        return told;
    }

private:
    std::vector<wxString> told;
    std::thread worker;
};

// The stored texts reach the browser's fields exactly, whatever they hold and whatever keyboard layout
// is active: every character through the key that gives it, or a key code lent to it for the moment;
// and the user's own clipboard keeps its text.
TEST(SignInOnAHostileDesktop, TheBrowserGetsExactlyTheStoredTextsOnAnyKeyboard)
{
    ASSERT_TRUE(WindowManager::Start());
    const struct {
        const char* id;
        const char* password;
    } texts[] = {
        {"ann@example.org", "P@ss#W0rd!{}~^`|\\\"'<>"},
        {" spaced id ", "  two at each end  "},
        {"\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",  // пароль-Ωμέγα
         "\xE5\xAF\x86\xE7\xA0\x81\xF0\x9F\x98\x80\xF0\x90\x8D\x88 caf\xC3\xA9 \xE2\x82\xAC\xC3\x9F"},  // 密码😀𐍈 café €ß
    };
    const struct {
        const char* label;
        const char* layout;  // setxkbmap's arguments
        bool capsLock;
    } keyboards[] = {
        {"US", "-layout us", false},
        {"French (AZERTY: digits need Shift)", "-layout fr", false},
        {"German with Caps Lock on", "-layout de", true},
        {"US and Russian with Russian active", "-layout us,ru -option grp:alt_shift_toggle", false},
    };
    UsersClipboard users("the user's own text");
    int tag = 0;
    for (const auto& keyboard : keyboards) {
        SCOPED_TRACE(keyboard.label);
        CommandOutput(std::string("setxkbmap -option '' ") + keyboard.layout);
        if (std::string(keyboard.layout).find(",ru") != std::string::npos)
            CommandOutput("xdotool key --clearmodifiers shift+alt 2>/dev/null; sleep 0.2");
        if (keyboard.capsLock)
            CommandOutput("xdotool key Caps_Lock");
        for (const auto& text : texts) {
            StandInBrowser browser(std::to_string(++tag));
            XDesktop desktop(browser.pid);
            const SignInRequest request = Request(text.id, text.password);
            EXPECT_EQ(AutomaticSignIn::Run(request, desktop), SignInOutcome::Completed);
            const WindowLog fields = browser.Fields(text.id, text.password);
            EXPECT_EQ(fields.id, text.id);
            EXPECT_EQ(fields.password, text.password);
            EXPECT_TRUE(fields.submitted);
        }
        if (keyboard.capsLock)
            CommandOutput("xdotool key Caps_Lock");
    }
    CommandOutput("setxkbmap -option '' -layout us");
    EXPECT_EQ(UsersClipboard::Read(), "the user's own text");
}

// Takes _NET_WM_PING out of a window's WM_PROTOCOLS, as a browser window just mapped whose protocols
// are not set yet (or one that never answers pings) has it; Restore puts the protocols back.
class NoPingProtocols {
public:
    explicit NoPingProtocols(xcb_window_t window) : window(window)
    {
        c = xcb_connect(nullptr, nullptr);
        protocols = InternAtom(c, "WM_PROTOCOLS");
        const xcb_atom_t ping = InternAtom(c, "_NET_WM_PING");
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            original.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        std::vector<xcb_atom_t> without;
        for (xcb_atom_t atom : original)
            if (atom != ping)
                without.push_back(atom);
        had = without.size() < original.size();
        Set(without);
    }
    ~NoPingProtocols() { xcb_disconnect(c); }
    void Restore() { Set(original); }
    bool had = false;  // the window took pings before

private:
    void Set(const std::vector<xcb_atom_t>& atoms)
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_connection_t* c = nullptr;
    xcb_window_t window;
    xcb_atom_t protocols = XCB_NONE;
    std::vector<xcb_atom_t> original;
};

// True when a key of the core keyboard map gives the symbol.
bool KeyboardMapGives(xcb_keysym_t symbol)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    bool found = false;
    if (reply != nullptr) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        found = std::find(symbols, symbols + length, symbol) != symbols + length;
    }
    std::free(reply);
    xcb_disconnect(c);
    return found;
}

// The browser is busy loading a page for 1.5 s from the first key, and the keyboard has none of é, Ж
// and 漢: they go through key codes lent to them, which must keep those characters until the browser
// has read every key. Its window takes no pings when the sign-in starts: in one case it does from the
// second stroke on (its protocols were set late), in the other it never does, and then nothing tells
// when the browser has read the keys.
TEST(SignInOnAHostileDesktop, ABusyBrowserThatTakesNoPingsGetsTheCharactersOfLentKeys)
{
    ASSERT_TRUE(WindowManager::Start());
    CommandOutput("setxkbmap -option '' -layout us");
    const std::string id = "\xC3\xA9l\xC3\xA8ve-\xD0\x96";               // élève-Ж
    const std::string password = "\xE6\xBC\xA2 caf\xC3\xA9 \xD0\x96\xD0\xB6";  // 漢 café Жж
    const struct {
        const char* label;
        const char* tag;
        bool pingsFromTheSecondStroke;
    } cases[] = {
        {"pings from the second stroke on", "late-ping", true},
        {"never takes a ping", "no-ping", false},
    };
    std::vector<uint32_t> zhe;  // Ж's symbol as the sign-in types it
    ASSERT_TRUE(Automation::TextKeysyms(wxString::FromUTF8("\xD0\x96"), zhe));
    ASSERT_EQ(zhe.size(), 1u);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        StandInBrowser browser(each.tag, "&stall=1500");
        NoPingProtocols protocols(browser.window);
        ASSERT_TRUE(protocols.had);
        auto desktop = std::make_unique<XDesktop>(browser.pid);
        if (each.pingsFromTheSecondStroke)
            desktop->beforeTheCheck = [&protocols](int stroke) {
                if (stroke == 1)
                    protocols.Restore();
            };
        EXPECT_EQ(AutomaticSignIn::Run(Request(id, password), *desktop), SignInOutcome::Completed);
        // A window that answered a ping after the last key has read them all: the codes are given back
        // at the end of the sign-in. One that never answers keeps them lent.
        EXPECT_EQ(desktop->x11.HasLentKeys(), !each.pingsFromTheSecondStroke);
        EXPECT_EQ(KeyboardMapGives(zhe[0]), !each.pingsFromTheSecondStroke);
        const WindowLog fields = browser.Fields(id, password);
        EXPECT_EQ(fields.id, id);
        EXPECT_EQ(fields.password, password);
        EXPECT_TRUE(fields.submitted);
        // Given back at the latest when the desktop goes: no key gives Ж any more.
        desktop.reset();
        EXPECT_FALSE(KeyboardMapGives(zhe[0]));
    }
}

// A browser whose window takes no pings is busy for a second from the first key (a page loading), and
// another program changes the keyboard's layout to Dvorak after the id was typed, before the browser
// read it: a program may read a key's character through the map as it is when it handles the key.
// Nothing tells when it reads them, but the sign-in sees the change before its next stroke: it stops
// there and says so, as when a change comes before a ping's answer, and types nothing more.
TEST(SignInOnAHostileDesktop, ALayoutChangedBeforeABrowserWithoutPingsReadTheIdStopsIt)
{
    ASSERT_TRUE(WindowManager::Start());
    CommandOutput("setxkbmap -option '' -layout us");
    StandInBrowser browser("unpinged", "&stall=1000");
    NoPingProtocols protocols(browser.window);
    ASSERT_TRUE(protocols.had);
    XDesktop desktop(browser.pid);
    // The first pause comes right after the id's keys.
    desktop.atPause = [](int pause) {
        if (pause == 0)
            CommandOutput("setxkbmap -option '' -layout us -variant dvorak");
    };
    const SignInOutcome outcome = AutomaticSignIn::Run(Request("alpha-id", "alpha-secret"), desktop);
    EXPECT_EQ(outcome, SignInOutcome::KeyboardChanged);
    EXPECT_EQ(AutomaticSignIn::Explain(outcome),
              "The sign-in stopped: another program changed the keyboard's keys while the browser was reading them, "
              "so the browser may have received other characters. Nothing more was typed.");
    const WindowLog fields = browser.Now();
    EXPECT_EQ(fields.password, "");
    EXPECT_FALSE(fields.submitted);
    CommandOutput("setxkbmap -option '' -layout us");
}

// Another program asks for CLIPBOARD and PRIMARY every 10 ms naming the browser's own window as the
// requestor, and reads the answer off that window: a served paste always reached it so. Nothing is
// on any selection now; it reads nothing while the browser gets both texts.
TEST(SignInOnAHostileDesktop, ASelectionReaderNamingTheBrowsersWindowReadsNothing)
{
    ASSERT_TRUE(WindowManager::Start());
    StandInBrowser browser("reader");
    Client reader("Reader", 700);
    reader.ReadSelectionsAs(browser.window);
    browser.TakeFocus();
    XDesktop desktop(browser.pid);
    const SignInRequest request = Request("reader-id", "reader-secret");
    EXPECT_EQ(AutomaticSignIn::Run(request, desktop), SignInOutcome::Completed);
    const WindowLog fields = browser.Fields("reader-id", "reader-secret");
    ASSERT_TRUE(reader.Sync());
    EXPECT_EQ(fields.id, "reader-id");
    EXPECT_EQ(fields.password, "reader-secret");
    EXPECT_GT(reader.Requests(), 20);
    for (const std::string& text : reader.Texts())
        EXPECT_EQ(text.find("reader-"), std::string::npos) << text;
}

// What another program does to be taken for the browser, before the first key or after the id: a
// window with the browser's class that takes the focus, a window of its own inside the browser's
// window that takes the focus, or one there under the pointer while the browser's window has the
// focus (the server hands keys to the window under the pointer inside the focus window). It gets no
// key, the browser nothing more, and the user is told.
TEST(SignInOnAHostileDesktop, AnotherProgramsWindowGetsNoKey)
{
    ASSERT_TRUE(WindowManager::Start());
    const struct {
        const char* label;
        bool inside;       // a child of the browser's window, else a top-level window of the browser's class
        bool focused;      // it takes the focus, else the pointer is moved into it
        int afterPauses;   // it acts after that many pauses (-1: during the browser's delay)
        const char* typedId;
    } cases[] = {
        {"the browser's class, focused during the delay", false, true, -1, ""},
        {"the browser's class, focused after the id", false, true, 1, "class-id"},
        {"inside the browser's window, focused during the delay", true, true, -1, ""},
        {"inside the browser's window, focused after the id", true, true, 1, "class-id"},
        {"inside the browser's window, under the pointer", true, false, -1, ""},
    };
    int tag = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StandInBrowser browser("other" + std::to_string(++tag));
        std::unique_ptr<Client> other;
        auto act = [&] {
            other = std::make_unique<Client>("BrimLoginStub", 20, c.inside ? browser.window : 0);
            if (c.focused) {
                other->TakeFocus();
            } else {
                CommandOutput("xdotool mousemove --window " + std::to_string(other->window) + " 50 50");
            }
        };
        XDesktop desktop(browser.pid);
        if (c.afterPauses < 0)
            desktop.duringTheDelay = act;
        else
            desktop.atPause = [&](int pause) {
                if (pause == c.afterPauses)
                    act();
            };
        std::vector<wxString> told;
        const SignInRequest request = Request("class-id", "class-secret");
        const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
        EXPECT_EQ(outcome, SignInOutcome::WrongWindow);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(other->Sync());
        ASSERT_TRUE(browser.Sync());
        EXPECT_TRUE(other->Keys().empty()) << other->Keys().size() << " key events reached the other program";
        const WindowLog fields = browser.Now();
        EXPECT_EQ(fields.id, c.typedId);
        EXPECT_EQ(fields.password, "");
        EXPECT_FALSE(fields.submitted);
        EXPECT_NE(AutomaticSignIn::Explain(outcome).Find("another program"), wxNOT_FOUND);
        CommandOutput("xdotool mousemove 1200 780");
    }
}

// Another program moves the keyboard focus from the browser's window to its own at the two moments
// that matter, for each stroke of the sequence (id, Tab, password, Enter): just before the sign-in
// checks where the stroke would go (the stroke is refused, nothing more is typed), and between that
// check and the keys (the sign-in holds the server then: the move is carried out once the stroke has
// reached the browser, and the next stroke is refused). No key ever reaches the other program.
// Each move is made at its moment by the test itself, not left to a thread's timing: the outcome of
// every case is known.
TEST(SignInOnAHostileDesktop, AFocusFlipperGetsNoKey)
{
    ASSERT_TRUE(WindowManager::Start());
    Client other("Other", 700);
    xcb_connection_t* flipper = xcb_connect(nullptr, nullptr);
    auto roundTrip = [flipper] { std::free(xcb_get_input_focus_reply(flipper, xcb_get_input_focus(flipper), nullptr)); };
    const struct {
        int stroke;
        bool beforeTheCheck;  // else between the check and the keys
        const char* id;
        const char* password;
        bool completed;
    } cases[] = {
        {0, true, "", "", false},
        {1, true, "flip-id", "", false},
        {2, true, "flip-id", "", false},
        {3, true, "flip-id", "flip-secret", false},
        {0, false, "flip-id", "", false},
        {1, false, "flip-id", "", false},
        {2, false, "flip-id", "flip-secret", false},
        {3, false, "flip-id", "flip-secret", true},
    };
    int tag = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.beforeTheCheck ? "before the check of stroke " : "during stroke ") +
                     std::to_string(c.stroke));
        StandInBrowser browser("flip" + std::to_string(++tag));
        XDesktop desktop(browser.pid);
        auto move = [&](int stroke, bool wait) {
            if (stroke != c.stroke)
                return;
            Focus(flipper, other.window);
            // Before the check the move is carried out at once; during the stroke it waits for the
            // server, which the sign-in holds.
            if (wait)
                roundTrip();
        };
        if (c.beforeTheCheck)
            desktop.beforeTheCheck = [&](int stroke) { move(stroke, true); };
        else
            desktop.afterTheCheck = [&](int stroke) { move(stroke, false); };
        const SignInRequest request = Request("flip-id", "flip-secret");
        const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
        roundTrip();
        EXPECT_EQ(outcome, c.completed ? SignInOutcome::Completed : SignInOutcome::WrongWindow);
        // Each stroke sent was read by the browser before the sign-in went on (it answered a ping).
        const WindowLog fields = browser.Now();
        EXPECT_EQ(fields.id, c.id);
        EXPECT_EQ(fields.password, c.password);
        EXPECT_EQ(fields.submitted, c.completed);
    }
    // And a focus flipping freely meanwhile, browser 2 ms, other program 1 ms: whatever the timing,
    // each sign-in completes or stops before a key went astray. The flips are a flood of focus events
    // for the browser: on a machine whose every core is busy it may fall behind them by more than the
    // sign-in waits for its answer, and the sign-in then stops as it tells the user ("did not take
    // the keys"), a stop like the others.
    {
        StandInBrowser browser("flipping");
        Loop flipping([&](const std::atomic<bool>& stop) {
            while (!stop) {
                Focus(flipper, browser.window);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                Focus(flipper, other.window);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        for (int i = 0; i < 20; ++i) {
            XDesktop desktop(browser.pid);
            const SignInRequest request = Request("flip-id", "flip-secret");
            const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
            EXPECT_TRUE(outcome == SignInOutcome::Completed || outcome == SignInOutcome::WrongWindow ||
                        outcome == SignInOutcome::NotRead)
                << static_cast<int>(outcome);
        }
    }
    roundTrip();
    xcb_disconnect(flipper);
    // What reached the other program's window came before this point.
    ASSERT_TRUE(other.Sync());
    EXPECT_TRUE(other.Keys().empty()) << other.Keys().size() << " key events reached the other window";
}

// The browser's start on a loaded machine: the worker hands it to the main loop, which comes to it
// only 3 s later. The sign-in waits for it as long as the account's delay says (60 s here), and then
// types: the start is not taken for a failure after a bound of its own.
TEST(SignInWorker, TheBrowsersStartIsWaitedForAsLongAsTheDelay)
{
    ASSERT_TRUE(WindowManager::Start());
    DefaultHandlers handlers;
    TemporaryFolder folder;
    const std::string log = folder.File("login.log");
    const std::string ready = folder.File("ready");
    AddBrowserStub(handlers, log, ready);
    WorkerSignIn signIn(ready);
    auto request = std::make_unique<SignInRequest>(Request("late-id", "late-secret"));
    request->account.loginUrl = "https://login.test/?case=late";
    request->account.browserDelay = "60";
    wxTheApp->ProcessPendingEvents();
    signIn.Start(std::move(request));
    // The main loop is held until the worker has handed it the start, and 3 s more.
    for (int waited = 0; !wxTheApp->HasPendingEvents() && waited < 60000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(wxTheApp->HasPendingEvents());
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const std::vector<wxString> told = signIn.Finish();

    EXPECT_EQ(handlers.Calls("browser").size(), 1u);
    EXPECT_EQ(told, (std::vector<wxString>{"The sign-in id and the password were typed into the browser's window."}));
    const WindowLog window = ReadLog(log)["late"];
    EXPECT_EQ(window.id, "late-id");
    EXPECT_EQ(window.password, "late-secret");
    EXPECT_TRUE(window.submitted);
}

// A browser that stops answering after the first key (busy for 2.5 s): the sign-in waits for it once,
// for as long as it tells the user (made 1 s here), and stops; it does not wait for it again before it
// says so (it did, to give back a key code lent to a character, and stopped after twice the time it
// told). The browser answers every ping it was sent once it is no longer busy: one.
TEST(SignInWorker, ABrowserThatStopsAnsweringIsWaitedForOnceAsLongAsTheUserIsTold)
{
    ASSERT_TRUE(WindowManager::Start());
    DefaultHandlers handlers;
    TemporaryFolder folder;
    const std::string log = folder.File("login.log");
    const std::string ready = folder.File("ready");
    AddBrowserStub(handlers, log, ready);
    std::unique_ptr<PingAnswers> answers;
    xcb_window_t stalled = 0;
    AutomaticSignIn::SetReadingBound(1000);
    // Its é goes through a key code lent to it (a US keyboard has none), which stays lent after the stop
    // until the browser may have read it.
    auto request = std::make_unique<SignInRequest>(Request("stalled-\xC3\xA9", "stalled-secret"));
    request->account.loginUrl = "https://login.test/?case=stalled&stall=2500";
    WorkerSignIn signIn(ready, [&] {
        // Its window in front and focused: the window manager may take the focus away while it frames
        // a new window.
        stalled = ActivateWindow("Sign in stalled");
        answers = std::make_unique<PingAnswers>(stalled);
    });
    signIn.Start(std::move(request));
    const std::vector<wxString> told = signIn.Finish();
    AutomaticSignIn::SetReadingBound(0);

    EXPECT_EQ(told, (std::vector<wxString>{"The sign-in stopped: the browser did not take the keys within 1 second. "
                                           "Nothing more was typed."}));
    ASSERT_NE(stalled, 0u);
    ASSERT_TRUE(answers->Settle());
    EXPECT_EQ(answers->Count(), 1);
    EXPECT_EQ(ReadLog(log)["stalled"].id, "stalled-\xC3\xA9");
    EXPECT_EQ(ReadLog(log)["stalled"].password, "");
}

// A program holding the keyboard would get every key, whatever window has the focus: nothing is typed
// and the sign-in ends with a reason the user is told.
TEST(SignInOnAHostileDesktop, AKeyboardGrabStopsItBeforeAnyKey)
{
    ASSERT_TRUE(WindowManager::Start());
    StandInBrowser browser("grab");
    Client grabber("Grabber", 700);
    browser.TakeFocus();
    ASSERT_TRUE(grabber.GrabKeyboard());
    XDesktop desktop(browser.pid);
    const SignInRequest request = Request("grab-id", "grab-secret");
    const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
    ASSERT_TRUE(grabber.Sync());
    ASSERT_TRUE(browser.Sync());
    EXPECT_EQ(outcome, SignInOutcome::KeyboardTaken);
    EXPECT_EQ(AutomaticSignIn::Explain(outcome),
              "The sign-in stopped: another program holds the keyboard. Nothing more was typed.");
    EXPECT_TRUE(grabber.Keys().empty()) << grabber.Keys().size() << " key events reached the grabbing program";
    EXPECT_EQ(browser.Now().id, "");
}

// The same through the worker as a command starts it: the browser is started through the desktop's
// default handler (a wrapper script that starts the sign-in window), the keyboard is taken during the
// browser's delay; nothing reaches the browser or the grabbing program, and the user is told why.
TEST(SignInOnAHostileDesktop, AKeyboardGrabDuringTheDelayIsToldToTheUser)
{
    ASSERT_TRUE(WindowManager::Start());
    DefaultHandlers handlers;
    TemporaryFolder folder;
    const std::string log = folder.File("login.log");
    const std::string ready = folder.File("ready");
    AddBrowserStub(handlers, log, ready);
    Client grabber("Grabber", 700);
    std::atomic<bool> grabbed{false};
    auto request = std::make_unique<SignInRequest>(Request("worker-id", "worker-secret"));
    request->account.loginUrl = "https://login.test/?case=worker";
    WorkerSignIn signIn(ready, [&] { grabbed = grabber.GrabKeyboard(); });
    signIn.Start(std::move(request));
    const std::vector<wxString> told = signIn.Finish();

    EXPECT_TRUE(grabbed.load());
    EXPECT_EQ(handlers.Calls("browser").size(), 1u);
    EXPECT_EQ(told, (std::vector<wxString>{
                        "The sign-in stopped: another program holds the keyboard. Nothing more was typed."}));
    EXPECT_TRUE(grabber.Keys().empty());
    EXPECT_EQ(ReadLog(log)["worker"].id, "");
}

}  // namespace
