#ifndef BRIMLOCK_TESTS_SUPPORT_WINDOW_PING_H
#define BRIMLOCK_TESTS_SUPPORT_WINDOW_PING_H

// Whether a program's windows answer, measured the way a window manager measures it: it sends a
// top-level window of the program the _NET_WM_PING message every few milliseconds, and the toolkit
// sends it back to the root window from the program's event loop. A ping answered late (or not at
// all) is a window that froze: openbox and others then offer to kill the program.
//
//   WindowPing ping(programPid);
//   ping.Start();                        // from when a window of the program is mapped
//   ... drive the program ...
//   ping.Stop();
//   EXPECT_LT(ping.LongestWait(from, to), 100);   // wall-clock milliseconds
//
// It talks to the X server through a connection of its own on a thread of its own, so a test can
// wait for the program meanwhile.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

class WindowPing {
public:
    explicit WindowPing(pid_t pid_, int intervalMs_ = 20) : pid(pid_), intervalMs(intervalMs_) {}
    ~WindowPing() { Stop(); }
    WindowPing(const WindowPing&) = delete;
    WindowPing& operator=(const WindowPing&) = delete;

    static long long Now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void Start()
    {
        running = true;
        worker = std::thread([this] { Run(); });
    }
    void Stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    // The longest a ping sent between from and to (wall-clock milliseconds) waited for its answer;
    // one never answered counts until the pinging stopped (or until `to` for one sent at the end).
    long long LongestWait(long long from, long long to) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        long long longest = 0;
        for (const auto& ping : pings) {
            if (ping.second.sent < from || ping.second.sent > to)
                continue;
            const long long answered = ping.second.answered > 0 ? ping.second.answered : std::max(stopped, to);
            longest = std::max(longest, answered - ping.second.sent);
        }
        return longest;
    }
    // The share (0..1) of the pings sent between from and to that were answered within ms.
    double ShareWithin(long long from, long long to, long long ms) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int sent = 0, within = 0;
        for (const auto& ping : pings) {
            if (ping.second.sent < from || ping.second.sent > to)
                continue;
            ++sent;
            if (ping.second.answered > 0 && ping.second.answered - ping.second.sent <= ms)
                ++within;
        }
        return sent == 0 ? 0 : static_cast<double>(within) / sent;
    }
    // Pings sent and answered between from and to.
    int Answered(long long from, long long to) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const auto& ping : pings)
            if (ping.second.sent >= from && ping.second.sent <= to && ping.second.answered > 0)
                ++count;
        return count;
    }
    // When the first ping sent at or after `from` was answered (0 when none was).
    long long FirstAnswerAfter(long long from) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& ping : pings)
            if (ping.second.sent >= from && ping.second.answered > 0)
                return ping.second.answered;
        return 0;
    }
    bool FoundWindow() const { return found; }

    // An atom's number, and a window's property as 32-bit values (for other X clients of a test).
    static xcb_atom_t Atom(xcb_connection_t* x, const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    static std::vector<uint32_t> Cardinals(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property)
    {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    // Sends the window a ping numbered serial (not flushed); the toolkit answers it to the root window.
    static void SendPing(xcb_connection_t* x, xcb_window_t target, uint32_t serial, xcb_atom_t protocols,
                         xcb_atom_t ping)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = serial;
        message.data.data32[2] = target;
        xcb_send_event(x, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }

private:
    struct Ping {
        long long sent = 0;
        long long answered = 0;
    };

    const pid_t pid;
    const int intervalMs;
    std::atomic<bool> running{false};
    std::atomic<bool> found{false};
    std::thread worker;
    mutable std::mutex mutex;
    std::map<uint32_t, Ping> pings;
    long long stopped = 0;

    // The program's first top-level window as the window manager lists its clients: its main window,
    // which lives as long as the program (dialogs come and go).
    xcb_window_t FindWindow(xcb_connection_t* x, xcb_window_t root, xcb_atom_t clients, xcb_atom_t wmPid)
    {
        xcb_window_t first = XCB_WINDOW_NONE;
        for (uint32_t window : Cardinals(x, root, clients)) {
            const std::vector<uint32_t> owner = Cardinals(x, window, wmPid);
            if (!owner.empty() && owner[0] == static_cast<uint32_t>(pid) && (first == XCB_WINDOW_NONE || window < first))
                first = window;
        }
        return first;
    }

    void Run()
    {
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        if (x == nullptr || xcb_connection_has_error(x)) {
            if (x != nullptr)
                xcb_disconnect(x);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const xcb_atom_t protocols = Atom(x, "WM_PROTOCOLS"), ping = Atom(x, "_NET_WM_PING");
        const xcb_atom_t clients = Atom(x, "_NET_CLIENT_LIST"), wmPid = Atom(x, "_NET_WM_PID");
        // The answers go to the root window, to those who listen to its children's changes.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x);
        xcb_window_t target = XCB_WINDOW_NONE;
        uint32_t next = 1;
        auto lastSent = std::chrono::steady_clock::now() - std::chrono::hours(1);
        while (running) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastSent >= std::chrono::milliseconds(intervalMs))
                target = FindWindow(x, root, clients, wmPid);
            found = found || target != XCB_WINDOW_NONE;
            if (target != XCB_WINDOW_NONE && now - lastSent >= std::chrono::milliseconds(intervalMs)) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    pings[next].sent = Now();
                }
                SendPing(x, target, next, protocols, ping);
                ++next;
                xcb_flush(x);
                lastSent = now;
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    if (answer->type == protocols && answer->data.data32[0] == ping) {
                        std::lock_guard<std::mutex> lock(mutex);
                        auto it = pings.find(answer->data.data32[1]);
                        if (it != pings.end() && it->second.answered == 0)
                            it->second.answered = Now();
                    }
                }
                free(event);
            }
            if (xcb_connection_has_error(x))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = Now();
        }
        xcb_disconnect(x);
    }
};

#endif
