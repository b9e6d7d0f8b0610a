#ifndef BRIMLOCK_TESTS_SUPPORT_PING_ANSWERS_H
#define BRIMLOCK_TESTS_SUPPORT_PING_ANSWERS_H

// The answers to the window manager's _NET_WM_PING as any other X client sees them: a client sends a
// ping back whole to the root window, where every client that listens to the root window's children
// gets it, and where any client can send one of its own.
//
//   PingForger forger;                    // answers for tokens 1-10, every 2 ms, for the focused window
//   PingAnswers answers(window);          // the answers naming that window, and a ping of one's own
//   answers.Settle();                     // once the window has handled every event sent to it so far
//   answers.Count();
//
// Each talks to the X server through a connection of its own on a thread of its own.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace ping_answers {

inline xcb_atom_t Atom(xcb_connection_t* x, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

inline xcb_client_message_event_t Message(xcb_window_t window, xcb_atom_t protocols, xcb_atom_t ping, uint32_t token,
                                          xcb_window_t named)
{
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = token;
    message.data.data32[2] = named;
    return message;
}

}  // namespace ping_answers

// Another program that forges answers to pings: every 2 ms, for the window that has the keyboard focus
// and each window above it up to the root, an answer for each of the tokens 1 to 10, sent to the root
// window as a client sends its answers.
class PingForger {
public:
    PingForger()
        : thread([this] { Run(); })
    {
    }
    ~PingForger()
    {
        stop = true;
        thread.join();
    }
    // Forged answers sent so far.
    int Sent() const { return sent; }

private:
    void Run()
    {
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const xcb_atom_t protocols = ping_answers::Atom(x, "WM_PROTOCOLS");
        const xcb_atom_t ping = ping_answers::Atom(x, "_NET_WM_PING");
        while (!stop) {
            std::vector<xcb_window_t> windows;
            xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
            for (xcb_window_t window = focus != nullptr ? focus->focus : XCB_NONE;
                 window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root && windows.size() < 8;) {
                windows.push_back(window);
                xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr);
                window = tree != nullptr ? tree->parent : XCB_NONE;
                std::free(tree);
            }
            std::free(focus);
            for (xcb_window_t window : windows) {
                for (uint32_t token = 1; token <= 10; ++token) {
                    const xcb_client_message_event_t answer = ping_answers::Message(root, protocols, ping, token, window);
                    xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                   reinterpret_cast<const char*>(&answer));
                    ++sent;
                }
            }
            xcb_flush(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        xcb_disconnect(x);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread thread;
};

// The answers to pings that name a window, as a client listening to the root window gets them.
class PingAnswers {
public:
    explicit PingAnswers(xcb_window_t window) : window(window)
    {
        x = xcb_connect(nullptr, nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        protocols = ping_answers::Atom(x, "WM_PROTOCOLS");
        ping = ping_answers::Atom(x, "_NET_WM_PING");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
        thread = std::thread([this] { Run(); });
    }
    ~PingAnswers()
    {
        stop = true;
        thread.join();
        xcb_disconnect(x);
    }

    // Pings the window itself, with a token no one else uses, and waits (a bound only a hang reaches)
    // for its answer: the window has then handled every event that came before, earlier pings too.
    bool Settle()
    {
        const uint32_t token = 0x7e57ab1e;
        {
            std::lock_guard<std::mutex> hold(lock);
            const xcb_client_message_event_t message = ping_answers::Message(window, protocols, ping, token, window);
            xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(x);
        }
        for (int waited = 0; waited < 60000; waited += 5) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (marked)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The answers naming the window so far, the test's own left out.
    int Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return count;
    }

private:
    void Run()
    {
        while (!stop) {
            xcb_generic_event_t* event = nullptr;
            {
                std::lock_guard<std::mutex> hold(lock);
                event = xcb_poll_for_event(x);
            }
            if (event == nullptr) {
                pollfd wait{xcb_get_file_descriptor(x), POLLIN, 0};
                poll(&wait, 1, 2);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (answer->type == protocols && answer->format == 32 && answer->data.data32[0] == ping &&
                    answer->data.data32[2] == window) {
                    std::lock_guard<std::mutex> hold(lock);
                    if (answer->data.data32[1] == 0x7e57ab1e)
                        marked = true;
                    else
                        ++count;
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window;
    xcb_atom_t protocols = 0, ping = 0;
    std::atomic<bool> stop{false};
    std::mutex lock;
    bool marked = false;
    int count = 0;
    std::thread thread;
};

#endif
