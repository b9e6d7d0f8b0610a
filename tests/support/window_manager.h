#ifndef BRIMLOCK_TESTS_SUPPORT_WINDOW_MANAGER_H
#define BRIMLOCK_TESTS_SUPPORT_WINDOW_MANAGER_H

// A real window manager (openbox) on the test's own display, as users have one: it frames, places
// and decorates the windows, so a window's client area is smaller than its outer size and dialogs
// stand where the window manager or the program puts them. Every GUI test process runs on a private
// Xvfb (tests/run-gui-test); a test that wants a desktop starts the window manager on it:
//
//   TEST(Layout, SomethingOnADesktop) {
//       ASSERT_TRUE(WindowManager::Start());
//       ... show a window ...
//       ASSERT_TRUE(WindowManager::WaitUntilFramed(window));
//       EXPECT_THAT(LayoutProblems(window), ::testing::IsEmpty());
//   }
//
// Every wait here waits for what the X server says, never for a time: a loaded machine makes the
// window manager slow, not different. The window manager stays until the test process ends (or
// Stop). It needs the Debian packages openbox, xdotool and x11-utils (AllowedActions) and links XCB
// (libxcb1-dev); tools/deps.sh installs them.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "tests/support/command_output.h"

class WindowManager {
public:
    // Starts openbox on $DISPLAY unless a window manager runs already; true once it manages
    // windows (a window mapped from then on is framed by it). Waits up to `milliseconds`.
    static bool Start(int milliseconds = 120000)
    {
        if (Running())
            return true;
        if (std::getenv("DISPLAY") == nullptr)
            return false;
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            // No configuration of the user's: the stock one, and no output on the test's streams.
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        Pid() = child;
        static bool registered = (std::atexit(Stop), true);
        (void)registered;
        // It announces itself before its event loop runs, and a window mapped in between is never
        // framed: it is ready once it answers a request of a window of ours for its frame's size.
        wxStopWatch watch;
        bool ready = false;
        const xcb_window_t probe = WaitForAnnouncement(child, watch, milliseconds) ? NewProbe() : 0;
        while (probe != 0 && !ready && watch.Time() < milliseconds) {
            AskFrameExtents(probe);
            wxMilliSleep(10);
            ready = !Property(probe, "_NET_FRAME_EXTENTS").empty();
        }
        if (probe != 0) {
            xcb_destroy_window(Connection(), probe);
            xcb_flush(Connection());
        }
        return ready;
    }

    static void Stop()
    {
        if (Pid() <= 0)
            return;
        kill(Pid(), SIGCONT);
        kill(Pid(), SIGTERM);
        int status = 0;
        waitpid(Pid(), &status, 0);
        Pid() = -1;
    }

    // Holds the window manager started by Start still (true) or lets it go on, as a window manager
    // that is slow under load would behave: windows mapped meanwhile wait for their frames.
    static bool Pause(bool pause)
    {
        return Pid() > 0 && kill(Pid(), pause ? SIGSTOP : SIGCONT) == 0;
    }

    // True while a window manager runs on the display: one client redirects the mapping of the
    // root's children (only a window manager can) and it announces itself the standard way.
    static bool Running()
    {
        xcb_connection_t* x = Connection();
        if (x == nullptr)
            return false;
        const xcb_window_t root = Root();
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, root), nullptr));
        if (!attributes || (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) == 0)
            return false;
        return !Property(root, "_NET_SUPPORTING_WM_CHECK").empty();
    }

    // True when the window is shown and framed as the X server has it, and the toolkit has taken
    // that in: the native window is mapped (inside the window manager's frame when one runs) and the
    // window's outer rectangle is the frame's rectangle on the X server. Without a window manager
    // the frame is the window itself.
    static bool IsFramed(wxTopLevelWindow* window)
    {
        if (window == nullptr || !window->IsShown() || Connection() == nullptr)
            return false;
        const bool managed = Running();
        for (const xcb_window_t client : ClientWindows(window->GetTitle())) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(Connection(), xcb_get_window_attributes(Connection(), client), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const xcb_window_t frame = TopAncestor(client);
            if (managed && frame == client)
                continue;  // mapped before the window manager took over: never framed
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), frame), nullptr));
            if (!geometry)
                continue;
            const int border = 2 * geometry->border_width;
            if (window->GetRect() == wxRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border))
                return true;
        }
        return false;
    }

    // Where the X server has the window's clients and their frames, for a report of a window that
    // did not stand framed: "map state, frame x,y wxh" for each client of its title.
    static std::string Describe(wxTopLevelWindow* window)
    {
        std::string said;
        if (window == nullptr || Connection() == nullptr)
            return said;
        for (const xcb_window_t client : ClientWindows(window->GetTitle())) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(Connection(), xcb_get_window_attributes(Connection(), client), nullptr));
            const xcb_window_t frame = TopAncestor(client);
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), frame), nullptr));
            said += "[map " + std::to_string(attributes ? attributes->map_state : -1) +
                    (frame == client ? " unframed" : " framed");
            if (geometry)
                said += " " + std::to_string(geometry->x) + "," + std::to_string(geometry->y) + " " +
                        std::to_string(geometry->width) + "x" + std::to_string(geometry->height) + " border " +
                        std::to_string(geometry->border_width);
            said += "]";
        }
        return said;
    }

    // Waits until IsFramed holds twice in a row with the event loop run in between (idle time
    // included, so that what the toolkit does on the new frame is done), running the event loop
    // meanwhile; false when that did not happen within the time.
    // (The default bound is one only a window never framed reaches: a busy machine's window manager
    // frames late.)
    static bool WaitUntilFramed(wxTopLevelWindow* window, int milliseconds = 120000)
    {
        wxStopWatch watch;
        bool held = false;
        while (watch.Time() < milliseconds) {
            wxTheApp->Yield(true);
            if (IsFramed(window)) {
                if (held)
                    return true;
                held = true;
            } else {
                held = false;
            }
            wxMilliSleep(5);
        }
        return false;
    }

    // Framed is not yet sized: on a slow run (the sanitizers) the toolkit hands a framed window its
    // client area a few turns of the loop later. Waits, running the event loop, until the client area
    // is at least `least`; false when that did not happen within the time (a bound only a hang reaches).
    static bool WaitUntilSized(wxTopLevelWindow* window, wxSize least, int milliseconds = 120000)
    {
        wxStopWatch watch;
        for (;;) {
            const wxSize client = window->GetClientSize();
            if (client.x >= least.x && client.y >= least.y)
                return true;
            if (watch.Time() >= milliseconds)
                return false;
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
    }

    // What the window manager lets the user do with the window of this title (the names of
    // _NET_WM_ALLOWED_ACTIONS, such as "_NET_WM_ACTION_MAXIMIZE_HORZ"); empty when there is none
    // within `milliseconds` (a loaded window manager sets them a moment after it framed the window).
    static std::string AllowedActions(const wxString& title, int milliseconds = 60000)
    {
        wxStopWatch watch;
        for (;;) {
            const std::string actions = AllowedActionsNow(title);
            if (!actions.empty() || watch.Time() >= milliseconds)
                return actions;
            wxMilliSleep(50);
        }
    }

private:
    // The X windows (decimal ids) whose name is the title.
    static std::vector<std::string> WindowsNamed(const wxString& title)
    {
        const std::string ids = CommandOutput("xdotool search --name '^" + Quoted(title) + "$' 2>/dev/null");
        std::vector<std::string> windows;
        std::string::size_type start = 0;
        while (start < ids.size()) {
            std::string::size_type end = ids.find('\n', start);
            if (end == std::string::npos)
                end = ids.size();
            if (end > start)
                windows.push_back(ids.substr(start, end - start));
            start = end + 1;
        }
        return windows;
    }

    static std::string AllowedActionsNow(const wxString& title)
    {
        // Several X windows can carry the title (the toolkit's own besides the one the window manager
        // frames): the actions are those of the first that has any.
        for (const std::string& id : WindowsNamed(title)) {
            const std::string actions = CommandOutput("xprop -id " + id + " _NET_WM_ALLOWED_ACTIONS 2>/dev/null");
            if (actions.find("_NET_WM_ACTION_") != std::string::npos)
                return actions;
        }
        return std::string();
    }

    template <class T>
    struct FreeReply {
        void operator()(T* reply) const { std::free(reply); }
    };
    template <class T>
    using Reply = std::unique_ptr<T, FreeReply<T>>;

    static pid_t& Pid()
    {
        static pid_t pid = -1;
        return pid;
    }

    static bool WaitForAnnouncement(pid_t child, const wxStopWatch& watch, int milliseconds)
    {
        while (watch.Time() < milliseconds) {
            if (Running())
                return true;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                Pid() = -1;
                return false;
            }
            wxMilliSleep(10);
        }
        return false;
    }

    // A small window of the test's own that is never shown.
    static xcb_window_t NewProbe()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
        const xcb_window_t probe = xcb_generate_id(Connection());
        xcb_create_window(Connection(), XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_flush(Connection());
        return probe;
    }

    // Asks the window manager to put the size of the frame it would give the window on the window.
    static void AskFrameExtents(xcb_window_t window)
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(Connection(), 0, Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(Connection());
    }

    // A connection of the test's own to the display, kept for the process.
    static xcb_connection_t* Connection()
    {
        static xcb_connection_t* connection = nullptr;
        if (connection == nullptr && std::getenv("DISPLAY") != nullptr) {
            connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(connection) != 0) {
                xcb_disconnect(connection);
                connection = nullptr;
            }
        }
        return connection;
    }

    static xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root; }

    static xcb_atom_t Atom(const std::string& name)
    {
        static std::map<std::string, xcb_atom_t> known;
        const auto at = known.find(name);
        if (at != known.end())
            return at->second;
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            Connection(), xcb_intern_atom(Connection(), 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
        const xcb_atom_t value = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        if (value != XCB_ATOM_NONE)
            known[name] = value;
        return value;
    }

    // The raw value of a window's property (any type); empty when it has none.
    static std::string Property(xcb_window_t window, const char* name)
    {
        Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            Connection(), xcb_get_property(Connection(), 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr));
        if (!property)
            return std::string();
        const int length = xcb_get_property_value_length(property.get());
        return std::string(static_cast<const char*>(xcb_get_property_value(property.get())), length > 0 ? length : 0);
    }

    static std::vector<xcb_window_t> Children(xcb_window_t window)
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), window), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_window_t> windows;
        for (int i = 0; i < count; ++i)
            windows.push_back(children[i]);
        return windows;
    }

    // The window's ancestor that is a child of the root: the window manager's frame around it, or
    // the window itself when nobody framed it.
    static xcb_window_t TopAncestor(xcb_window_t window)
    {
        for (;;) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), window), nullptr));
            if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
                return window;
            window = tree->parent;
        }
    }

    // This process's top-level windows of this title, framed or not (the root's children and the
    // windows inside the window manager's frames).
    static std::vector<xcb_window_t> ClientWindows(const wxString& title)
    {
        const std::string wanted(title.utf8_str().data());
        uint32_t pid = static_cast<uint32_t>(getpid());
        const std::string pidValue(reinterpret_cast<const char*>(&pid), sizeof pid);
        std::vector<xcb_window_t> found;
        std::vector<xcb_window_t> candidates;
        for (const xcb_window_t top : Children(Root())) {
            candidates.push_back(top);
            for (const xcb_window_t inner : Children(top))
                candidates.push_back(inner);
        }
        for (const xcb_window_t window : candidates) {
            if (Property(window, "_NET_WM_PID") == pidValue && Property(window, "_NET_WM_NAME") == wanted)
                found.push_back(window);
        }
        return found;
    }

    // The title as a literal in a regular expression, inside single quotes.
    static std::string Quoted(const wxString& title)
    {
        std::string out;
        for (char c : std::string(title.utf8_str().data())) {
            if (c == '\'')
                out += "'\\''";
            else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
                out += std::string("\\") + c;
            else
                out += c;
        }
        return out;
    }
};

#endif
