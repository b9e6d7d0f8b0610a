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
// The window manager stays until the test process ends (or Stop). It needs the Debian packages
// openbox and wmctrl (tools/deps.sh installs them).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "tests/support/command_output.h"

class WindowManager {
public:
    // Starts openbox on $DISPLAY unless it runs already; true once it manages windows.
    static bool Start()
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
        wxStopWatch watch;
        while (watch.Time() < 10000) {
            if (Running()) {
                // It announces itself a moment before it takes over mapping windows.
                wxMilliSleep(200);
                return true;
            }
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                Pid() = -1;
                return false;
            }
            wxMilliSleep(20);
        }
        return false;
    }

    static void Stop()
    {
        if (Pid() <= 0)
            return;
        kill(Pid(), SIGTERM);
        int status = 0;
        waitpid(Pid(), &status, 0);
        Pid() = -1;
    }

    // True while a window manager that follows the desktop conventions runs on the display.
    static bool Running()
    {
        return CommandOutput("wmctrl -m 2>/dev/null").find("Name:") != std::string::npos;
    }

    // Waits until the window manager has framed the shown window and the toolkit has taken in the
    // frame (the window's outer size and position stay put for a moment); the event loop runs
    // meanwhile. False when that did not happen within the time.
    static bool WaitUntilFramed(wxTopLevelWindow* window, int milliseconds = 5000)
    {
        wxStopWatch watch;
        wxRect last;
        long stableSince = -1;
        bool remapped = false;
        while (watch.Time() < milliseconds) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessPendingEvents();
            const bool framed = window->IsShownOnScreen() && IsManaged(window->GetTitle());
            if (!framed && !remapped && watch.Time() > 1000) {
                // Mapped in the moment the window manager took over: map it again for it to see.
                remapped = true;
                window->Hide();
                window->Show();
            }
            const wxRect now = window->GetScreenRect();
            if (!framed || now != last) {
                last = now;
                stableSince = framed ? watch.Time() : -1;
            } else if (stableSince >= 0 && watch.Time() - stableSince >= 150) {
                return true;
            }
            wxMilliSleep(10);
        }
        return false;
    }

    // True when the window manager lists a window with exactly this title among the ones it manages.
    static bool IsManaged(const wxString& title)
    {
        const std::string list = CommandOutput("wmctrl -l 2>/dev/null");
        const std::string wanted = " " + std::string(title.utf8_str().data());
        size_t at = 0;
        while ((at = list.find(wanted, at)) != std::string::npos) {
            const size_t end = at + wanted.size();
            if (end == list.size() || list[end] == '\n')
                return true;
            at = end;
        }
        return false;
    }

    // What the window manager lets the user do with the window of this title (the names of
    // _NET_WM_ALLOWED_ACTIONS, such as "_NET_WM_ACTION_MAXIMIZE_HORZ"); empty when there is none.
    static std::string AllowedActions(const wxString& title)
    {
        const std::string id = CommandOutput("xdotool search --name '^" + Quoted(title) + "$' 2>/dev/null | head -n1");
        if (id.empty())
            return std::string();
        return CommandOutput("xprop -id " + id.substr(0, id.find('\n')) + " _NET_WM_ALLOWED_ACTIONS 2>/dev/null");
    }

private:
    static pid_t& Pid()
    {
        static pid_t pid = -1;
        return pid;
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
