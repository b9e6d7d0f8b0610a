// Which processes the sign-in takes for the browser: the one it started and that one's descendants (those
// an opener left behind as it ended too), and a process of the browser that ran before the sign-in
// began; not a later process of the browser's executable, not what such a browser started, not a
// process that was given the id of a started one after it ended, and never a shell: a wrapper script's
// shells and subshells are the shells of everything a terminal or a session script started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/signin/browserprocess.h"
#include "tests/shell/programrun.h"

extern char** environ;

namespace {

// Waits (with a bound only a hang reaches) until the condition holds.
template <class Condition>
bool WaitFor(Condition condition)
{
    for (int waited = 0; waited < 60000; waited += 2) {
        if (condition())
            return true;
        usleep(2000);
    }
    return condition();
}

// A child process of this test that runs a command until it is ended, with what it started.
class Child {
public:
    explicit Child(const std::vector<std::string>& command)
    {
        std::vector<char*> arguments;
        for (const std::string& word : command)
            arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so that what it started ends with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid, command[0].c_str(), nullptr, &attributes, arguments.data(), environ) != 0)
            pid = 0;
        posix_spawnattr_destroy(&attributes);
    }
    ~Child()
    {
        if (pid <= 0)
            return;
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The process it started that runs the program (0 when none did within the bound).
    pid_t Started(const std::string& program) const { return ChildRunning(pid, program); }

    static pid_t ChildRunning(pid_t parent, const std::string& program)
    {
        pid_t found = 0;
        WaitFor([&] {
            for (const auto& process : BrowserProcess::Running())
                if (BrowserProcess::ParentOf(process.first.first) == parent &&
                    BrowserProcess::ExecutableOf(process.first.first) == program)
                    found = static_cast<pid_t>(process.first.first);
            return found != 0;
        });
        return found;
    }

    pid_t pid = 0;
};

// Ends every process of a started one's session (its group), as the sign-in's end leaves them to the
// desktop; the started one itself is reaped by the BrowserProcess.
void EndSession(const BrowserProcess& browser)
{
    kill(-static_cast<pid_t>(browser.Pid()), SIGKILL);
}

// The browser is timeout (a compiled program that starts another): the sign-in starts one, and one ran
// before it began, which started sleep.
TEST(BrowserProcesses, TheStartedOneAndABrowserThatRanBeforeButNoLaterCopyNorWhatItStarted)
{
    Child before({"/usr/bin/timeout", "600", "/bin/sleep", "600"});
    const pid_t startedByBefore = before.Started("/usr/bin/sleep");
    ASSERT_GT(startedByBefore, 0);
    const BrowserProcess::Snapshot running = BrowserProcess::Running();
    std::unique_ptr<BrowserProcess> browser =
        BrowserProcess::Start({"/usr/bin/timeout", "600", "/usr/bin/tail", "-f", "/dev/null"}, "/usr/bin/timeout",
                              running);
    ASSERT_NE(browser, nullptr);
    const pid_t tail = Child::ChildRunning(static_cast<pid_t>(browser->Pid()), "/usr/bin/tail");
    ASSERT_GT(tail, 0);
    browser->Watch();
    Child later({"/usr/bin/timeout", "600", "/bin/sleep", "600"});  // another program runs the executable
    ASSERT_GT(later.Started("/usr/bin/sleep"), 0);
    browser->Watch();
    EXPECT_TRUE(browser->Owns(browser->Pid()));
    EXPECT_TRUE(browser->Owns(tail));
    EXPECT_TRUE(browser->Owns(before.pid));
    EXPECT_FALSE(browser->Owns(startedByBefore)) << "a program the browser that ran before started";
    EXPECT_FALSE(browser->Owns(later.pid));
    EXPECT_FALSE(browser->Owns(getpid()));
    EXPECT_FALSE(browser->Owns(0));
    EndSession(*browser);
}

// A page's opener as a desktop runs one: once told to go it starts the browser (sleep) in the
// background and ends at once.
class Opener {
public:
    Opener() : go(folder.File("go")), id(folder.File("id"))
    {
        mkfifo(go.c_str(), 0600);
        command = {"/bin/sh", "-c", "read x <\"$1\"; sleep 600 </dev/null >/dev/null 2>&1 & echo $! >\"$2\"", "sh",
                   go, id};
    }

    // Lets it run; once it has ended and its browser, left to the system, runs sleep, the browser's id
    // (0 when something failed).
    pid_t Run(long opener)
    {
        const int fifo = open(go.c_str(), O_WRONLY);
        if (fifo < 0 || write(fifo, "g\n", 2) != 2)
            return 0;
        close(fifo);
        pid_t browser = 0;
        WaitFor([&] {
            std::ifstream in(id);
            return static_cast<bool>(in >> browser);
        });
        // The opener ended (a zombie until the sign-in ends) and the browser runs sleep.
        WaitFor([&] {
            std::ifstream stat("/proc/" + std::to_string(opener) + "/stat");
            std::string line;
            std::getline(stat, line);
            return line.find(") Z ") != std::string::npos &&
                   BrowserProcess::ExecutableOf(browser) == "/usr/bin/sleep" && BrowserProcess::ParentOf(browser) != opener;
        });
        return BrowserProcess::ExecutableOf(browser) == "/usr/bin/sleep" ? browser : 0;
    }

    std::vector<std::string> command;

private:
    TemporaryFolder folder;
    std::string go, id;
};

// The opener starts the browser in the background and ends before the sign-in first looks (a busy
// machine): the browser is still the one the sign-in started. Each case runs the opener at another
// moment of the sign-in's looks; the browser is asked for after a later look.
TEST(BrowserProcesses, ABrowserWhoseOpenerEndedBeforeItWasSeen)
{
    enum When { BeforeTheFirstLook, AfterTheFirstLook, WhileALookReadsTheList };
    const char* const names[] = {"before the first look", "after the first look", "while a look reads the list"};
    for (When when : {BeforeTheFirstLook, AfterTheFirstLook, WhileALookReadsTheList}) {
        SCOPED_TRACE(names[when]);
        const BrowserProcess::Snapshot running = BrowserProcess::Running();
        Opener opener;
        std::unique_ptr<BrowserProcess> browser = BrowserProcess::Start(opener.command, "/bin/sh", running);
        ASSERT_NE(browser, nullptr);
        pid_t started = when == BeforeTheFirstLook ? opener.Run(browser->Pid()) : 0;
        // Between the ids of the running processes and their details: the opener runs its course, so
        // the look sees neither it nor the browser.
        if (when == WhileALookReadsTheList)
            BrowserProcess::afterIdsRead = [&] { started = opener.Run(browser->Pid()); };
        browser->Watch();  // the first look
        BrowserProcess::afterIdsRead = nullptr;
        if (when == AfterTheFirstLook)
            started = opener.Run(browser->Pid());
        ASSERT_GT(started, 0);

        browser->Watch();
        EXPECT_TRUE(browser->Owns(started));
        EXPECT_FALSE(browser->Owns(getpid()));
        Child outside({"/bin/sleep", "600"});  // not of the opener's session
        WaitFor([&] { return BrowserProcess::ExecutableOf(outside.pid) == "/usr/bin/sleep"; });
        browser->Watch();
        EXPECT_FALSE(browser->Owns(outside.pid));
        EndSession(*browser);
    }
}

// A wrapper script as a desktop's browser command is one: it runs subshells and shells in loops
// (command substitutions, which fork the shell and run a program in the fork, subshells that run no
// program, and shell commands run by "sh -c" or "bash -c"), run by its path or, from another script, by
// a relative one; the browser behind it is tail. (Each way took a shell for the browser within two
// looks when what a process runs was read at two moments, and a script known only by its full path.) Before the sign-in began, programs were started
// under a shell and under bash, as terminals and session scripts start them: none of them is the
// browser, nor is either shell, however often the sign-in looks.
TEST(BrowserProcesses, AWrapperScriptsShellsAreNeverTheBrowser)
{
    const struct {
        const char* label;
        const char* interpreter;
        bool relative;  // run by a relative path from another script
    } wrappers[] = {
        {"a #!/bin/sh wrapper", "/bin/sh", false},
        {"a #!/bin/bash wrapper", "/bin/bash", false},
        {"a #!/bin/sh wrapper run by a relative path", "/bin/sh", true},
        {"a #!/bin/bash wrapper run by a relative path", "/bin/bash", true},
    };
    // Started before the sign-in: sleep under each shell.
    Child underSh({"/bin/sh", "-c", "sleep 600; :"});
    Child underBash({"/bin/bash", "-c", "sleep 600; :"});
    const pid_t sleepUnderSh = underSh.Started("/usr/bin/sleep");
    const pid_t sleepUnderBash = underBash.Started("/usr/bin/sleep");
    ASSERT_GT(sleepUnderSh, 0);
    ASSERT_GT(sleepUnderBash, 0);
    const pid_t unrelated[] = {underSh.pid, sleepUnderSh, underBash.pid, sleepUnderBash};
    const char* const unrelatedNames[] = {"sh", "sleep under sh", "bash", "sleep under bash"};

    for (const auto& wrapper : wrappers) {
        SCOPED_TRACE(wrapper.label);
        TemporaryFolder folder;
        const std::string script = folder.File("browser");
        {
            std::ofstream out(script);
            out << "#!" << wrapper.interpreter << "\n"
                << "( while :; do v=$(cat /proc/self/stat); ( : ); done ) &\n"
                << "( while :; do " << wrapper.interpreter << " -c 'i=0; while [ $i -lt 2000 ]; do i=$((i+1)); done; :'; done ) &\n"
                << "echo $$ >'" << folder.File("browser.pid") << "'\n"
                << "exec /usr/bin/tail -f /dev/null\n";
        }
        chmod(script.c_str(), 0755);
        std::vector<std::string> command = {script};
        if (wrapper.relative) {
            const std::string outer = folder.File("opener");
            std::ofstream(outer) << "#!/bin/sh\ncd \"$(dirname \"$0\")\" && ./browser \"$@\"\n";
            chmod(outer.c_str(), 0755);
            command = {outer};
        }
        std::unique_ptr<BrowserProcess> browser =
            BrowserProcess::Start(command, command[0], BrowserProcess::Running());
        ASSERT_NE(browser, nullptr);
        int owned[4] = {0, 0, 0, 0};
        for (int look = 0; look < 40; ++look) {
            browser->Watch();
            for (int i = 0; i < 4; ++i)
                owned[i] += browser->Owns(unrelated[i]) ? 1 : 0;
        }
        pid_t tail = 0;
        WaitFor([&] {
            std::ifstream in(folder.File("browser.pid"));
            return in >> tail && BrowserProcess::ExecutableOf(tail) == "/usr/bin/tail";
        });
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(owned[i], 0) << unrelatedNames[i] << " was taken for the browser";
        // The browser behind the wrapper is its own.
        EXPECT_TRUE(browser->Owns(tail));
        EndSession(*browser);
    }
}

// Inside a pid namespace of its own (as root), where the id the next process gets can be set, another
// process tries to take the id of the started process once it ended, and with it the id of its
// session (setsid): while the sign-in runs, the ended one is not reaped, so the id is not given out; and
// when this program leaves ended children to the system (SIGCHLD ignored), the id comes back but the
// session's processes no longer count. Either way the new process is not the browser, and the id is
// given out again once the sign-in has ended. The outcome is the exit status: each bit a check that
// failed.
int PidReuseInANamespace(bool childrenLeftToTheSystem)
{
    // The children of this process go into the new namespace; the first one becomes its init.
    if (unshare(CLONE_NEWPID) != 0)
        return 100;
    const pid_t init = fork();
    if (init < 0)
        return 101;
    if (init == 0) {
        // The namespace's first process (a single thread), with a /proc of its own.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("proc", "/proc", "proc", 0, nullptr) != 0)
            _exit(102);
        if (childrenLeftToTheSystem)
            signal(SIGCHLD, SIG_IGN);
        auto takeId = [](long id) {
            // The next process takes the ended one's id when it is free. It starts a clock tick later at
            // least, as any process given a used id does outside this test: an id comes back only after
            // the system has given out the others (pid_max of them), and a start time is known to the tick.
            usleep(20000);
            std::ofstream("/proc/sys/kernel/ns_last_pid") << id - 1 << std::flush;
            const pid_t taker = fork();
            if (taker == 0) {
                setsid();
                execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
                _exit(127);
            }
            WaitFor([&] { return BrowserProcess::ExecutableOf(taker) == "/usr/bin/sleep"; });
            return taker;
        };
        int failed = 0;
        long id = 0;
        {
            std::unique_ptr<BrowserProcess> browser =
                BrowserProcess::Start({"/bin/sleep", "600"}, "/bin/sleep", BrowserProcess::Running());
            if (browser == nullptr)
                _exit(103);
            id = browser->Pid();
            browser->Watch();
            if (!browser->Owns(id))
                failed |= 1;
            kill(static_cast<pid_t>(id), SIGKILL);
            WaitFor([&] {
                std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
                std::string line;
                return !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
            });
            browser->Watch();
            const pid_t taker = takeId(id);
            if ((taker == id) != childrenLeftToTheSystem)
                failed |= 2;
            browser->Watch();
            browser->Watch();
            if (browser->Owns(taker))
                failed |= 4;
            kill(taker, SIGKILL);
            waitpid(taker, nullptr, 0);
        }
        // The sign-in has ended: its started process was reaped, and its id is free again.
        const pid_t next = takeId(id);
        if (next != id)
            failed |= 8;
        kill(next, SIGKILL);
        _exit(failed);
    }
    int status = 0;
    waitpid(init, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 104;
}

TEST(BrowserProcesses, AProcessGivenTheIdOfAnEndedStartedOneIsNotTheBrowser)
{
    ASSERT_EQ(geteuid(), 0u) << "a pid namespace of its own needs root (the CI runs as root)";
    // In a process of its own: this one has threads, and a pid namespace is made for a single one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool leftToTheSystem : {false, true}) {
        SCOPED_TRACE(leftToTheSystem ? "ended children left to the system" : "ended children kept till reaped");
        EXPECT_EXIT(std::_Exit(PidReuseInANamespace(leftToTheSystem)), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
