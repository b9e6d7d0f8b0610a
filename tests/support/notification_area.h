#ifndef BRIMLOCK_TESTS_SUPPORT_NOTIFICATION_AREA_H
#define BRIMLOCK_TESTS_SUPPORT_NOTIFICATION_AREA_H

// A notification area on the test's own display: Debian's trayer (an XEmbed tray) docked at the top
// left corner. Bare Xvfb has none, so without it wxTaskBarIcon::IsAvailable() is false; with it the
// program's icon is embedded there and xdotool presses reach it.
//
//   ASSERT_TRUE(NotificationArea::Start());
//   ... put the icon in ...
//   wxPoint icon;
//   ASSERT_TRUE(NotificationArea::WaitForIcon(icon));   // the centre of the first icon, on screen
//
// The tray stays until the test process ends (or Stop). It needs the Debian packages trayer and
// xdotool (tools/deps.sh installs them).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/taskbar.h>
#include <wx/utils.h>

#include "tests/support/command_output.h"

class NotificationArea {
public:
    // Starts trayer on $DISPLAY unless it runs already; true once the toolkit sees a notification area.
    static bool Start()
    {
        if (wxTaskBarIcon::IsAvailable())
            return true;
        if (std::getenv("DISPLAY") == nullptr)
            return false;
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("trayer", "trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height",
                   "32", "--expand", "false", "--SetDockType", "true", static_cast<char*>(nullptr));
            _exit(127);
        }
        Pid() = child;
        static bool registered = (std::atexit(Stop), true);
        (void)registered;
        wxStopWatch watch;
        while (watch.Time() < 60000) {  // only a hang reaches it
            if (wxTaskBarIcon::IsAvailable())
                return true;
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

    // Waits (serving the toolkit's events) until an icon sits in the tray; its centre in screen
    // coordinates. False when none came within the time (by default a bound only a hang reaches).
    static bool WaitForIcon(wxPoint& centre, int milliseconds = 60000)
    {
        wxStopWatch watch;
        while (watch.Time() < milliseconds) {
            wxTheApp->Yield(true);
            // trayer's panel grows from its empty width to hold the embedded icon.
            const std::string shell = CommandOutput(
                "for w in $(xdotool search --onlyvisible --class trayer 2>/dev/null); do "
                "xdotool getwindowgeometry --shell $w; done 2>/dev/null | tr '\\n' ' '");
            int x = 0, y = 0, width = 0, height = 0;
            if (std::sscanf(Field(shell, "X=").c_str(), "%d", &x) == 1 &&
                std::sscanf(Field(shell, "Y=").c_str(), "%d", &y) == 1 &&
                std::sscanf(Field(shell, "WIDTH=").c_str(), "%d", &width) == 1 &&
                std::sscanf(Field(shell, "HEIGHT=").c_str(), "%d", &height) == 1 && width >= 16) {
                centre = wxPoint(x + width / 2, y + height / 2);
                return true;
            }
            wxMilliSleep(20);
        }
        return false;
    }

private:
    static pid_t& Pid()
    {
        static pid_t pid = -1;
        return pid;
    }

    static std::string Field(const std::string& text, const std::string& name)
    {
        const size_t at = text.find(name);
        return at == std::string::npos ? std::string() : text.substr(at + name.size());
    }
};

#endif
