// The sign-in's key strokes and paste on the test's own X server under a window manager, against other
// X clients that try to catch them: one that flips the keyboard focus between the browser and itself
// every 1-2 ms, one that holds the keyboard, and one that reads the clipboard every 10 ms. The browser
// is a stand-in client that logs every key reaching its window and asks for the clipboard on
// Control+V, late when told so.
#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "core/app/global.h"
#include "shell/signin/automation.h"
#include "shell/signin/freedesktop.h"
#include "tests/support/default_handlers.h"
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

xcb_keycode_t KeycodeOf(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t found = 0;
    if (mapping != nullptr) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int i = 0; i < count && found == 0; ++i)
            if (keysyms[i * mapping->keysyms_per_keycode] == keysym)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    }
    std::free(mapping);
    return found;
}

// One X client of its own with a mapped top-level window of the given class, which logs the key events
// reaching it and the clipboard texts it got, on a thread of its own.
class Client {
public:
    Client(const std::string& name, int x, bool pastes = false) : pastes(pastes)
    {
        c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        const uint32_t events[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                   XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, static_cast<int16_t>(x), 300, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, events);
        const std::string wmClass = name + '\0' + name + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.data());
        xcb_map_window(c, window);
        clipboard = InternAtom(c, "CLIPBOARD");
        utf8 = InternAtom(c, "UTF8_STRING");
        pasteProperty = InternAtom(c, "BRIM_TEST_PASTE");
        control = KeycodeOf(c, XK_Control_L);
        v = KeycodeOf(c, XK_v);
        xcb_flush(c);
        // Under a window manager the window shows once the manager has framed it.
        for (int waited = 0; waited < 3000; waited += 10) {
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

    // Asks for the clipboard now, as a clipboard reader does (on the client's own thread).
    void ReadClipboard() { readNow = true; }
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

    std::vector<std::string> Keys()
    {
        std::lock_guard<std::mutex> hold(lock);
        return keys;
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> hold(lock);
        return texts;
    }
    int Reads() const { return reads; }

    std::atomic<int> lateMilliseconds{0};
    xcb_window_t window = 0;
    xcb_keycode_t control = 0, v = 0;

private:
    void Run()
    {
        Clock::time_point pasteAt{};
        bool pasteDue = false, asked = false;
        while (!stop) {
            if (readNow.exchange(false) || (pasteDue && Clock::now() >= pasteAt && !asked)) {
                std::lock_guard<std::mutex> hold(lock);
                xcb_convert_selection(c, window, clipboard, utf8, pasteProperty, XCB_CURRENT_TIME);
                xcb_flush(c);
                asked = true;
                pasteDue = false;
                ++reads;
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
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                std::lock_guard<std::mutex> hold(lock);
                keys.push_back((type == XCB_KEY_PRESS ? "+" : "-") + std::to_string(key->detail));
                if (pastes && type == XCB_KEY_PRESS && key->detail == v && (key->state & XCB_MOD_MASK_CONTROL)) {
                    pasteDue = true;
                    pasteAt = Clock::now() + std::chrono::milliseconds(lateMilliseconds.load());
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                std::lock_guard<std::mutex> hold(lock);
                asked = false;
                if (notify->property != XCB_NONE) {
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(
                        c, xcb_get_property(c, 1, window, notify->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
                        nullptr);
                    if (reply != nullptr)
                        texts.emplace_back(static_cast<const char*>(xcb_get_property_value(reply)),
                                           static_cast<size_t>(xcb_get_property_value_length(reply)));
                    std::free(reply);
                }
            }
            std::free(event);
        }
    }

    bool pastes;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clipboard = 0, utf8 = 0, pasteProperty = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> readNow{false};
    std::atomic<int> reads{0};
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
// strokes' timing is not what is tried here).
class XDesktop : public SignInDesktop {
public:
    bool LaunchBrowser(const wxString&) override { return true; }
    bool WaitForBrowser(int) override { return true; }
    bool Pause(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 3)));
        return true;
    }
    bool Stopped() override { return false; }
    StrokeResult SendStroke(const std::vector<std::pair<int, bool>>& events,
                            const std::function<bool(const DesktopWindow&)>& allows) override
    {
        return x11.SendStroke(events, allows);
    }
    bool OfferPaste(const wxString& text) override { return x11.OfferPaste(text.ToStdString(wxConvUTF8)); }
    bool ServePaste(unsigned long window, int milliseconds) override
    {
        return x11.ServePaste(window, milliseconds, [] { return false; });
    }
    void WithdrawPaste() override { x11.WithdrawPaste(); }

    X11Desktop x11;
};

SignInRequest Request(const char* id, const char* password)
{
    SignInRequest request;
    request.account.loginUrl = "https://login.test/";
    request.account.signInId = id;
    request.account.signInSequence = "0";  // Id TAB Pwd ENTER
    request.password = wxString::FromUTF8(password);
    request.browserClass = "StandIn";
    request.ownPid = 1;
    return request;
}

void Focus(xcb_connection_t* c, xcb_window_t window)
{
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
}

// Gives the window the focus once a window manager, if one runs, is done focusing the windows it has
// just shown.
void FocusSettled(xcb_connection_t* c, xcb_window_t window)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Focus(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// Another program flips the focus between the browser's window (2 ms) and its own (1 ms) during
// every sign-in: no key and no pasted text reaches it or the clipboard reader, and what the browser
// gets is only ever the right id and password, each whole.
TEST(SignInOnAHostileDesktop, AFocusFlipperGetsNoKeyAndNoText)
{
    ASSERT_TRUE(WindowManager::Start());
    Client browser("StandIn", 50, true);
    Client other("Other", 400);
    Client reader("Reader", 750);
    xcb_connection_t* flipper = xcb_connect(nullptr, nullptr);
    FocusSettled(flipper, browser.window);
    std::atomic<int> flips{0};
    int completed = 0, refused = 0;
    {
        Loop flipping([&](const std::atomic<bool>& stop) {
            while (!stop) {
                Focus(flipper, browser.window);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                Focus(flipper, other.window);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++flips;
            }
        });
        Loop reading([&](const std::atomic<bool>& stop) {
            while (!stop) {
                reader.ReadClipboard();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        for (int i = 0; i < 60; ++i) {
            XDesktop desktop;
            const SignInRequest request = Request("flip-id", "flip-secret");
            const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
            EXPECT_TRUE(outcome == SignInOutcome::Completed || outcome == SignInOutcome::WrongWindow)
                << static_cast<int>(outcome);
            (outcome == SignInOutcome::Completed ? completed : refused) += 1;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xcb_disconnect(flipper);

    EXPECT_GT(flips.load(), 100);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(other.Keys().empty()) << other.Keys().size() << " key events reached the other window";
    EXPECT_GT(reader.Reads(), 10);
    EXPECT_TRUE(reader.Texts().empty()) << reader.Texts().front();
    EXPECT_FALSE(browser.Keys().empty());
    for (const std::string& text : browser.Texts())
        EXPECT_TRUE(text == "flip-id" || text == "flip-secret") << text;
    // A sign-in that completed pasted both into the browser.
    EXPECT_GE(static_cast<int>(browser.Texts().size()), 2 * completed);
    std::printf("%d sign-ins completed, %d stopped, %d focus flips\n", completed, refused, flips.load());
}

// A program holding the keyboard would get every key, whatever window has the focus: nothing is typed
// and the sign-in ends with a reason the user is told.
TEST(SignInOnAHostileDesktop, AKeyboardGrabStopsItBeforeAnyKey)
{
    ASSERT_TRUE(WindowManager::Start());
    Client browser("StandIn", 50, true);
    Client grabber("Grabber", 400);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    FocusSettled(c, browser.window);
    ASSERT_TRUE(grabber.GrabKeyboard());
    XDesktop desktop;
    const SignInRequest request = Request("grab-id", "grab-secret");
    const SignInOutcome outcome = AutomaticSignIn::Run(request, desktop);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xcb_disconnect(c);
    EXPECT_EQ(outcome, SignInOutcome::KeyboardTaken);
    EXPECT_EQ(AutomaticSignIn::Explain(outcome),
              "The sign-in stopped: another program holds the keyboard. Nothing more was typed.");
    EXPECT_TRUE(grabber.Keys().empty()) << grabber.Keys().size() << " key events reached the grabbing program";
    EXPECT_TRUE(browser.Keys().empty());
    EXPECT_TRUE(browser.Texts().empty());
}

// The same through the worker as a command starts it: the keyboard is taken during the browser's
// delay; nothing reaches the browser or the grabbing program, and the user is told why.
TEST(SignInOnAHostileDesktop, AKeyboardGrabDuringTheDelayIsToldToTheUser)
{
    ASSERT_TRUE(WindowManager::Start());
    DefaultHandlers handlers;
    handlers.AddProgram("browser");
    handlers.Register("browser", {"http", "https"}, "StandIn");
    Client browser("StandIn", 50, true);
    Client grabber("Grabber", 400);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    FocusSettled(c, browser.window);
    std::atomic<bool> grabbed{false};
    AutomaticSignIn::SetBrowserWait([&](int, const std::function<bool(int)>&) {
        grabbed = grabber.GrabKeyboard();
        return true;
    });
    // An earlier main window of this process may have ended: its shutdown releases sign-ins and
    // deletes their lock.
    AutomaticSignIn::Restart();
    if (Global::AutoSigninSync == nullptr)
        Global::AutoSigninSync = new wxMutex();
    std::vector<wxString> told;
    AutomaticSignIn::SetNotice([&](const wxString& text) { told.push_back(text); });

    auto request = std::make_unique<SignInRequest>(Request("worker-id", "worker-secret"));
    request->browserClass = DefaultHandlerWindowClass("https");
    void* job = AutomaticSignIn::Prepare(std::move(request));
    std::thread worker([job] { AutomaticSignIn::Work(job); });
    // The main loop runs meanwhile: the worker has it start the browser, and the notice comes through it.
    for (int waited = 0; told.empty() && waited < 20000; waited += 10) {
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(AutomaticSignIn::Join(5000));
    worker.join();
    AutomaticSignIn::SetBrowserWait(nullptr);
    AutomaticSignIn::SetNotice(nullptr);
    xcb_disconnect(c);

    EXPECT_TRUE(grabbed.load());
    // The browser's start is recorded by the program itself, once it ran.
    for (int waited = 0; handlers.Calls("browser").empty() && waited < 10000; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(handlers.Calls("browser").size(), 1u);
    EXPECT_EQ(told, (std::vector<wxString>{
                        "The sign-in stopped: another program holds the keyboard. Nothing more was typed."}));
    EXPECT_TRUE(grabber.Keys().empty());
    EXPECT_TRUE(browser.Keys().empty());
}

// A clipboard reader polling every 10 ms reads nothing, while a browser that asks for each paste 400 ms
// late still gets the id and the password, and the form is sent after both.
TEST(SignInOnAHostileDesktop, AClipboardReaderReadsNothingAndALateBrowserGetsBoth)
{
    ASSERT_TRUE(WindowManager::Start());
    Client browser("StandIn", 50, true);
    Client reader("Reader", 400);
    browser.lateMilliseconds = 400;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    FocusSettled(c, browser.window);
    SignInOutcome outcome;
    {
        Loop reading([&](const std::atomic<bool>& stop) {
            while (!stop) {
                reader.ReadClipboard();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        XDesktop desktop;
        const SignInRequest request = Request("late-id", "late-secret \xC3\xA9\xE2\x82\xAC");
        outcome = AutomaticSignIn::Run(request, desktop);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    xcb_disconnect(c);
    EXPECT_EQ(outcome, SignInOutcome::Completed);
    EXPECT_EQ(browser.Texts(), (std::vector<std::string>{"late-id", "late-secret \xC3\xA9\xE2\x82\xAC"}));
    EXPECT_GT(reader.Reads(), 50);
    EXPECT_FALSE(Contains(reader.Texts(), "late")) << reader.Texts().front();
    // Control+V, Tab, Control+V, Enter, each pressed and released.
    EXPECT_EQ(browser.Keys().size(), 12u);
}

}  // namespace
