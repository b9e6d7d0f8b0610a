// How long the program's window leaves another client waiting for an answer, and how long a sign-out
// takes, beside KeePassXC's lock; a program of its own for bench/shell_bench.sh, run on a private X
// server (the script starts it under Xvfb):
//   shell_ping_run import  FOLDER CSV     sign in, then import the file's accounts through the dialog
//   shell_ping_run signin  FOLDER         sign in and fill the pages
//   shell_ping_run signout FOLDER         sign in, then sign out with the menu's key (Alt+O)
//   shell_ping_run lock    KDBX PASSWORD  KeePassXC: unlock, then lock with its key (Ctrl+L)
// FOLDER holds the database (brimlock.edb, user and password those of bench/benchdata.h); the program
// run is the scripted build beside this one, or the one BRIMLOCK_SCRIPTED names (another build, for a
// before). A window manager (openbox) runs on the display, as on a desktop, and another client pings
// the program's main window every 10 ms (_NET_WM_PING), as a window manager does to find a window that
// froze: the longest a ping waited for its answer, from the moment named to the end named, is the
// figure ("ping-wait ..."). The sign-out and KeePassXC's lock are timed by one rule: from the key
// pressed (XTest) to the later of the window showing it and the end of the main thread's work for it
// (the kernel's count of that thread's processor time, read every quarter of a millisecond, growing
// for the last time before QuietMilliseconds without change; the key is pressed once the thread has
// rested: KeePassXC's a fifth of a second, Brim Lock's QuietMilliseconds, as the scripted program's
// driver looks at its files every 50 ms). The window shows it: KeePassXC's title says "[Locked]"; Brim Lock, which
// draws the emptied pages in its main thread, answers a ping sent right after the key. Beside that
// figure each prints, on standard error, when the window showed it, and when every thread of the
// process had ended its work for it (a wiping thread's too).
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdata.h"
#include "tests/shell/programrun.h"
#include "tests/support/window_ping.h"

namespace {

// A connection of its own for the key presses and the timed pings.
class Desktop {
public:
    Desktop() : x(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(x))
            return;
        root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        protocols = Atom("WM_PROTOCOLS");
        ping = Atom("_NET_WM_PING");
        active = Atom("_NET_ACTIVE_WINDOW");
        clients = Atom("_NET_CLIENT_LIST");
        wmPid = Atom("_NET_WM_PID");
        wmName = Atom("_NET_WM_NAME");
        utf8 = Atom("UTF8_STRING");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x);
    }
    ~Desktop() { xcb_disconnect(x); }
    bool Ok() const { return !xcb_connection_has_error(x); }

    // The top-level windows the window manager lists for the process; the first (lowest id) first.
    std::vector<xcb_window_t> WindowsOf(pid_t pid)
    {
        std::vector<xcb_window_t> found;
        for (uint32_t window : Cardinals(root, clients)) {
            const std::vector<uint32_t> owner = Cardinals(window, wmPid);
            if (!owner.empty() && owner[0] == static_cast<uint32_t>(pid))
                found.push_back(window);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string Title(xcb_window_t window)
    {
        std::string title;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, window, wmName, utf8, 0, 1024), nullptr);
        if (reply != nullptr)
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return title;
    }

    // Asks the window manager to activate the window and waits (at most 10 s) until it is.
    bool Activate(xcb_window_t window)
    {
        for (int tries = 0; tries < 1000; ++tries) {
            const std::vector<uint32_t> now = Cardinals(root, active);
            if (!now.empty() && now[0] == window)
                return true;
            if (tries % 50 == 0) {
                xcb_client_message_event_t message{};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = window;
                message.type = active;
                message.data.data32[0] = 2;  // from a pager: honoured at once
                message.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&message));
                xcb_flush(x);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Presses the keys (keysyms, the modifier first) and lets them go.
    void Press(const std::vector<uint32_t>& keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (uint32_t keysym : keysyms)
            codes.push_back(Keycode(keysym));
        for (xcb_keycode_t code : codes)
            xcb_test_fake_input(x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(x, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(x);
    }

    // Presses the keys, then pings the window; AnswerCame tells when the answer has come.
    void PressAndPing(xcb_window_t window, const std::vector<uint32_t>& keysyms, uint32_t serial)
    {
        Drain();
        Press(keysyms);
        SendPing(window, serial);
        xcb_flush(x);
    }
    bool AnswerCame(uint32_t serial)
    {
        bool answered = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            answered = IsPingAnswer(event, serial) || answered;
            free(event);
        }
        return answered;
    }

private:
    xcb_connection_t* x;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t protocols = 0, ping = 0, active = 0, clients = 0, wmPid = 0, wmName = 0, utf8 = 0;

    xcb_atom_t Atom(const char* name) { return WindowPing::Atom(x, name); }

    std::vector<uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property)
    {
        return WindowPing::Cardinals(x, window, property);
    }

    xcb_keycode_t Keycode(uint32_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(x);
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            x, xcb_get_keyboard_mapping(x, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)), nullptr);
        xcb_keycode_t found = 0;
        if (map != nullptr) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && found == 0; ++k)
                for (int s = 0; s < map->keysyms_per_keycode; ++s)
                    if (syms[k * map->keysyms_per_keycode + s] == keysym) {
                        found = static_cast<xcb_keycode_t>(first + k);
                        break;
                    }
        }
        free(map);
        return found;
    }

    void SendPing(xcb_window_t window, uint32_t serial) { WindowPing::SendPing(x, window, serial, protocols, ping); }

    bool IsPingAnswer(xcb_generic_event_t* event, uint32_t serial) const
    {
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
        return answer->type == protocols && answer->data.data32[0] == ping && answer->data.data32[1] == serial;
    }

    void Drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x))
            free(event);
    }
};

constexpr uint32_t KeyAltL = 0xffe9, KeyControlL = 0xffe3, KeyO = 0x006f, KeyL = 0x006c;

// Signs in; the main-loop watch counts from the press of OK on.
std::string SignInSteps()
{
    return std::string("wait SignIn\nset UserId=") + BenchData::User + "\nset Password=" + BenchData::Password +
           "\nbusy\nclick 5100\n";
}

// Runs the scripted program in folder with the script; the pings go to its main window all along.
// onLine sees each line the program prints with the moment it came (WindowPing::Now()).
int RunPinged(const std::string& folder, const std::string& script, WindowPing*& pinging,
              const std::function<void(const std::string&, long long)>& onLine)
{
    const char* other = std::getenv("BRIMLOCK_SCRIPTED");
    ProgramRun program(folder, "brimlock", other != nullptr ? other : "");
    program.Start(script);
    WindowPing ping(program.Pid(), 10);
    ping.Start();
    pinging = &ping;
    const ProgramResult run =
        program.Wait(600000, [&](const std::string& line) { onLine(line, WindowPing::Now()); });
    ping.Stop();
    pinging = nullptr;
    if (run.timedOut || run.exitCode != 0) {
        std::fprintf(stderr, "the program did not end well:\n%s\n", run.Transcript().c_str());
        return 1;
    }
    for (const std::string& line : run.Matching("BUSY "))
        std::fprintf(stderr, "%s\n", line.c_str());
    for (const std::string& line : run.Matching("EVENTS "))
        std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

// The longest wait of a ping sent from the line that starts with `from` to the next that starts with
// `to` after it.
int PingWait(const std::string& name, const std::string& folder, const std::string& script, const std::string& from,
             const std::string& to)
{
    long long started = 0, ended = 0;
    long long longest = -1;
    WindowPing* ping = nullptr;
    const int result = RunPinged(folder, script, ping, [&](const std::string& line, long long now) {
        if (started == 0 && line.rfind(from, 0) == 0)
            started = now;
        else if (started > 0 && ended == 0 && line.rfind(to, 0) == 0) {
            ended = now;
            longest = ping->LongestWait(started, ended);
        }
    });
    if (result != 0 || longest < 0)
        return 1;
    std::printf("ping-wait %s %lld\n", name.c_str(), longest);
    std::fprintf(stderr, "%s: %lld ms from the start to the end named (%lld to %lld)\n", name.c_str(), ended - started,
                 started, ended);
    return 0;
}

// How long a thread, or every thread of a process, has run so far (the kernel's count, nanoseconds).
unsigned long long RunTime(const std::string& schedstat)
{
    unsigned long long ns = 0;
    std::ifstream(schedstat) >> ns;
    return ns;
}
unsigned long long ProcessRunTime(pid_t pid)
{
    unsigned long long ns = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* folder = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.')
                ns += RunTime(tasks + "/" + entry->d_name + "/schedstat");
        closedir(folder);
    }
    return ns;
}

// A thread's work has ended once it has rested this long. The scripted program's driver looks at its
// files every 50 ms (a moment's work), KeePassXC's text cursor blinks twice a second.
constexpr int QuietMilliseconds = 40;

struct Timed {
    double shown = -1;     // ms from the key to the window showing it
    double mainDone = 0;   // to the main thread's last work before its rest
    double allDone = -1;   // to every thread's (-1: the process did not rest within 10 s)
    double mainCpu = 0;    // the main thread's processor time in that, ms
    long long Figure() const { return static_cast<long long>(std::max(shown, mainDone) + 0.5); }
};

// Waits until the process's main thread has rested for restBefore (at most two minutes), calls press,
// then times the window showing it (shown(), asked until it says so) and the work for it.
Timed TimeToRest(pid_t pid, std::chrono::milliseconds restBefore, const std::function<void()>& press,
                 const std::function<bool()>& shown)
{
    const std::string main = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from).count() / 1000.0;
    };
    unsigned long long last = RunTime(main);
    for (auto quietFrom = Clock::now(), waiting = quietFrom; Clock::now() - waiting < std::chrono::minutes(2);) {
        const unsigned long long now = RunTime(main);
        if (now != last) {
            last = now;
            quietFrom = Clock::now();
        } else if (Clock::now() - quietFrom > restBefore) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    Timed timed;
    const unsigned long long before = last;
    unsigned long long all = ProcessRunTime(pid);
    const auto start = Clock::now();
    press();
    auto mainQuiet = start, allQuiet = start;
    double allLast = 0;
    const auto quiet = std::chrono::milliseconds(QuietMilliseconds);
    for (int round = 0; Clock::now() - start < std::chrono::seconds(30); ++round) {
        const unsigned long long now = RunTime(main);
        if (now != last) {
            last = now;
            timed.mainDone = since(start);
            mainQuiet = Clock::now();
        }
        if (round % 4 == 0) {
            const unsigned long long every = ProcessRunTime(pid);
            if (every != all) {
                all = every;
                allLast = since(start);
                allQuiet = Clock::now();
            }
        }
        if (timed.shown < 0 && shown())
            timed.shown = since(start);
        if (timed.shown >= 0 && Clock::now() - mainQuiet > quiet) {
            if (Clock::now() - allQuiet > quiet) {
                timed.allDone = allLast;
                break;
            }
            if (Clock::now() - start > std::chrono::seconds(10))
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    timed.mainCpu = static_cast<double>(last - before) / 1e6;
    return timed;
}

void Tell(const char* what, const Timed& timed)
{
    std::fprintf(stderr,
                 "%s: shown after %.1f ms, its main thread's work ended after %.1f ms (%.1f ms of its processor "
                 "time), every thread's after %.1f ms\n",
                 what, timed.shown, timed.mainDone, timed.mainCpu, timed.allDone);
}

int SignOut(const std::string& folder)
{
    const std::string mark = folder + "/signed-out";
    std::remove(mark.c_str());
    const std::string script = SignInSteps() + "wait frame\nsleep 1000\nbusy\nwaitfile " + mark + "\nbusy\nreport\nclose\n";
    Timed timed;
    bool signedOut = false;
    pid_t pid = -1;
    std::thread presser;
    const char* other = std::getenv("BRIMLOCK_SCRIPTED");
    ProgramRun program(folder, "brimlock", other != nullptr ? other : "");
    program.Start(script);
    pid = program.Pid();
    const ProgramResult run = program.Wait(600000, [&](const std::string& line) {
        if (line == "DONE sleep 1000") {
            presser = std::thread([&] {
                Desktop desktop;
                const std::vector<xcb_window_t> windows = desktop.WindowsOf(pid);
                if (desktop.Ok() && !windows.empty() && desktop.Activate(windows.front())) {
                    // The window has done what it does after the sign-in and its activation: the
                    // driver's look every 50 ms is all its main thread still does.
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    const uint32_t serial = 900000001;
                    timed = TimeToRest(
                        pid, std::chrono::milliseconds(QuietMilliseconds), [&] { desktop.PressAndPing(windows.front(), {KeyAltL, KeyO}, serial); },
                        [&] { return desktop.AnswerCame(serial); });
                }
                std::ofstream(mark) << "done";
            });
        }
        if (line.rfind("STATE ", 0) == 0)
            signedOut = line.find("signedin=0") != std::string::npos;
    });
    if (presser.joinable())
        presser.join();
    if (run.timedOut || run.exitCode != 0 || !signedOut || timed.shown < 0) {
        std::fprintf(stderr, "no sign-out timed (signed out: %d):\n%s\n", signedOut ? 1 : 0, run.Transcript().c_str());
        return 1;
    }
    for (const std::string& line : run.Matching("BUSY "))
        std::fprintf(stderr, "%s\n", line.c_str());
    Tell("Brim Lock's sign-out", timed);
    std::printf("signout %lld\n", timed.Figure());
    return 0;
}

int Lock(const std::string& kdbx, const std::string& password)
{
    int input[2];
    if (pipe(input) != 0)
        return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], 0);
        close(input[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("keepassxc", "keepassxc", "--pw-stdin", kdbx.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    const std::string line = password + "\n";
    if (write(input[1], line.data(), line.size()) < 0)
        return 1;
    close(input[1]);
    const std::string base = kdbx.substr(kdbx.rfind('/') + 1);
    Desktop desktop;
    xcb_window_t window = XCB_WINDOW_NONE;
    // Unlocked: the title names the database without "[Locked]" (a few seconds at 100,000 entries).
    for (int tries = 0; tries < 12000 && window == XCB_WINDOW_NONE; ++tries) {
        for (xcb_window_t w : desktop.WindowsOf(pid)) {
            const std::string title = desktop.Title(w);
            if (title.rfind(base, 0) == 0 && title.find("[Locked]") == std::string::npos &&
                title.find("KeePassXC") != std::string::npos)
                window = w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Timed timed;
    if (window != XCB_WINDOW_NONE && desktop.Activate(window)) {
        // Qt's window answers no ping sent from here: its title says it is locked.
        // It has done what it does after unlocking once its main thread rests a fifth of a second.
        timed = TimeToRest(
            pid, std::chrono::milliseconds(200), [&] { desktop.Press({KeyControlL, KeyL}); },
            [&] { return desktop.Title(window).find("[Locked]") != std::string::npos; });
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (timed.shown < 0) {
        std::fprintf(stderr, "KeePassXC's lock was not timed\n");
        return 1;
    }
    Tell("KeePassXC's lock", timed);
    std::printf("keepassxc-lock %lld\n", timed.Figure());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lock" && argc == 4)
        return Lock(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: shell_ping_run import FOLDER CSV | signin FOLDER | signout FOLDER | lock KDBX PASSWORD\n");
        return 2;
    }
    // The program runs in its own folder: every path it is given is whole.
    char* whole = realpath(argv[2], nullptr);
    const std::string folder = whole != nullptr ? whole : argv[2];
    free(whole);
    std::string file = argc > 3 ? argv[3] : "";
    if (char* wholeFile = argc > 3 ? realpath(argv[3], nullptr) : nullptr) {
        file = wholeFile;
        free(wholeFile);
    }
    // The number of records, for the figure's name.
    const std::string size = mode == "import" ? (argc > 4 ? argv[4] : "100000") : (argc > 3 ? argv[3] : "100000");
    if (mode == "signin")
        return PingWait("signin-" + size, folder, SignInSteps() + "wait frame\nbusy\neventnames\nclose\n", "DONE click 5100",
                        "DONE wait frame");
    if (mode == "signout")
        return SignOut(folder);
    if (mode == "import" && argc > 3)
        return PingWait("import-" + size, folder,
                        SignInSteps() + "wait frame\nsettle\nmenu 10050\nwait ImportExportDialog\nclick 10720\nchoose " +
                            file + "\nbusy\nclick 5003\nanswer 5100\nwait frame\nbusy\nclose\n",
                        "DONE click 10720", "DONE wait frame");
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
