#ifndef BRIMLOCK_TESTS_SHELL_BROWSERSTUB_H
#define BRIMLOCK_TESTS_SHELL_BROWSERSTUB_H

// The default browser of the automatic sign-in's end-to-end tests and benchmark: a recording program
// registered for http and https that opens the tests' own sign-in window (loginwindow.cpp) and
// focuses it, and the reading of that window's log. Shared by tests/shell and bench/.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "programrun.h"
#include "tests/support/command_output.h"
#include "tests/support/default_handlers.h"

extern char** environ;

// What one case's window logged (the address's "case" value): its last fields, its pastes, keys that
// reached its second window, whether it was sent, and when (wall-clock milliseconds).
struct WindowLog {
    int shown = 0;
    std::string search, id, password;
    bool submitted = false;
    std::vector<std::string> pastes;
    std::vector<std::string> strayKeys;
    long long started = 0;  // the browser stub began
    long long submittedAt = 0;
};

inline std::map<std::string, WindowLog> ReadLog(const std::string& path)
{
    std::map<std::string, WindowLog> logs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // "<case> <time> <event>"
        const size_t space = line.find(' ');
        const size_t second = line.find(' ', space + 1);
        if (space == std::string::npos || second == std::string::npos)
            continue;
        WindowLog& log = logs[line.substr(0, space)];
        const long long time = std::atoll(line.substr(space + 1, second - space - 1).c_str());
        const std::string event = line.substr(second + 1);
        if (event == "STARTED") {
            log.started = time;
        } else if (event == "SHOWN") {
            ++log.shown;
        } else if (event.rfind("FIELDS\t", 0) == 0) {
            std::vector<std::string> fields;
            std::stringstream s(event.substr(7));
            for (std::string field; std::getline(s, field, '\t');)
                fields.push_back(field);
            fields.resize(3);
            log.search = fields[0];
            log.id = fields[1];
            log.password = fields[2];
        } else if (event.rfind("SUBMIT", 0) == 0) {
            log.submitted = true;
            log.submittedAt = time;
        } else if (event.rfind("KEY", 0) == 0) {
            log.strayKeys.push_back(event);
        } else if (event.rfind("PASTE", 0) == 0) {
            log.pastes.push_back(event);
        }
    }
    return logs;
}

// The browser stub: logs when it began, starts the sign-in window and focuses it, as a browser that
// takes the focus does (detach in the address: from a process that ends at once, so the window's
// process is left to the system before the sign-in can see whose it is); then, if the address asks,
// focuses another window (steal=xev: the window of a KeyLogger the test started, steal=self: the
// program's main window); then creates ready. The windows it steals the focus for are not its own:
// none of them is a process it started.
inline void AddBrowserStub(DefaultHandlers& handlers, const std::string& log, const std::string& ready)
{
    const std::string build = ProgramRun::ScriptedBuildPath();
    const std::string loginWindow = build.substr(0, build.rfind('/')) + "/brimlock_loginwindow";
    handlers.AddProgram(
        "browser",
        "start=$(date +%s%3N)\n"
        "tag=$(printf '%s' \"$1\" | sed -n 's/.*[?&]case=\\([^&]*\\).*/\\1/p')\n"
        "printf '%s %s STARTED\\n' \"$tag\" \"$start\" >>'" +
            log + "'\n"
            "case \"$1\" in\n"
            "*detach*) ('" + loginWindow + "' \"$1\" '" + log + "' &) ;;\n"
            "*) '" + loginWindow + "' \"$1\" '" + log + "' & ;;\n"
            "esac\n"
            "xdotool search --sync --onlyvisible --name \"^Sign in $tag\\$\" windowfocus --sync\n"
            "case \"$1\" in\n"
            "*steal=xev*) xdotool search --sync --onlyvisible --name '^Event Tester$' windowfocus --sync ;;\n"
            "*steal=self*) xdotool search --sync --onlyvisible --name 'Personal Records Manager' "
            "windowfocus --sync ;;\n"
            "esac\n"
            "touch '" +
            ready + "'\n");
    handlers.Register("browser", {"http", "https"}, "BrimLoginStub");
    handlers.PutOnPath();
}

// Another program that logs the keys reaching its window (xev, by default "Event Tester"), started by
// the test: no process of the browser's. It runs under a shell (/bin/sh unless told), as a terminal or
// a session script starts a program: the shell stays its parent (the browser stub is a /bin/sh script
// too).
class KeyLogger {
public:
    explicit KeyLogger(const std::string& log, const std::string& shell = "/bin/sh",
                       const std::string& name = "Event Tester")
        : log(log)
    {
        const std::string command = "stdbuf -oL xev -name '" + name + "' -event keyboard >'" + log + "' 2>&1; :";
        const char* argv[] = {shell.c_str(), "-c", command.c_str(), nullptr};
        // A process group of its own, which ends with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn(&pid, shell.c_str(), nullptr, &attributes, const_cast<char**>(argv), environ);
        posix_spawnattr_destroy(&attributes);
        CommandOutput("xdotool search --sync --onlyvisible --name '^" + name + "$' >/dev/null");
    }
    ~KeyLogger()
    {
        if (pid > 0) {
            kill(-pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string Events() const
    {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string log;
    pid_t pid = 0;
};

#endif
