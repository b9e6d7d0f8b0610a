// Which processes the sign-in takes for the browser: the one it started and that one's descendants (those
// an opener left behind as it ended too), and a process of the browser that ran before the sign-in
// began; not a later process of the browser's executable, and not a process that was given the id of a
// started one after it ended.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shell/signin/browserprocess.h"

namespace {

// A child process that runs a compiled program (sleep) until it is ended.
class Sleeper {
public:
    // ownSession: in a session of its own, as the opener of a page is started.
    explicit Sleeper(bool ownSession = false)
    {
        pid = fork();
        if (pid == 0) {
            if (ownSession)
                setsid();
            execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until it runs sleep, it runs this test's executable.
        for (int waited = 0; waited < 60000 && BrowserProcess::ExecutableOf(pid).find("sleep") == std::string::npos;
             waited += 5)
            usleep(5000);
    }
    ~Sleeper() { End(); }
    void End()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
    pid_t pid = 0;
};

TEST(BrowserProcesses, TheStartedOneAndABrowserThatRanBeforeButNoLaterProcessOfItsExecutable)
{
    Sleeper before;  // the browser, running before the sign-in began
    const BrowserProcess::Snapshot running = BrowserProcess::Running();
    Sleeper started;  // the process the sign-in started
    BrowserProcess browser(BrowserProcess::IdentityOf(started.pid), "/bin/sleep", running);
    browser.Watch();
    Sleeper later;  // another program runs the browser's executable after the sign-in began
    EXPECT_TRUE(browser.Owns(started.pid));
    EXPECT_TRUE(browser.Owns(before.pid));
    EXPECT_FALSE(browser.Owns(later.pid));
    EXPECT_FALSE(browser.Owns(getpid()));
    EXPECT_FALSE(browser.Owns(0));
}

// A page's opener as the program starts one: once told to go it makes its session, starts the
// browser (sleep) in the background and ends at once.
class Opener {
public:
    Opener()
    {
        if (pipe(go) != 0 || pipe(ids) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            char byte = 0;
            if (read(go[0], &byte, 1) != 1)
                _exit(1);
            setsid();
            const pid_t child = fork();
            if (child == 0) {
                execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
                _exit(127);
            }
            _exit(write(ids[1], &child, sizeof child) == sizeof child ? 0 : 1);
        }
        close(go[0]);
        close(ids[1]);
    }
    ~Opener()
    {
        close(go[1]);
        close(ids[0]);
        if (browser > 0)
            kill(browser, SIGKILL);
    }

    // Lets it run; once it has ended (and was reaped) and its browser, left to the system, runs sleep,
    // the browser's id (0 when something failed).
    pid_t Run()
    {
        if (pid <= 0 || write(go[1], "g", 1) != 1 || read(ids[0], &browser, sizeof browser) != sizeof browser)
            return 0;
        waitpid(pid, nullptr, 0);
        for (int waited = 0; waited < 60000 && (BrowserProcess::ParentOf(browser) == pid ||
                                               BrowserProcess::ExecutableOf(browser).find("sleep") == std::string::npos);
             waited += 5)
            usleep(5000);
        return BrowserProcess::ParentOf(browser) != pid ? browser : 0;
    }

    pid_t pid = -1;

private:
    int go[2] = {-1, -1}, ids[2] = {-1, -1};
    pid_t browser = 0;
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
        ASSERT_GT(opener.pid, 0);
        const BrowserProcess::Identity launched = BrowserProcess::IdentityOf(opener.pid);
        pid_t started = when == BeforeTheFirstLook ? opener.Run() : 0;
        BrowserProcess browser(launched, "", running);
        // Between the ids of the running processes and their details: the opener runs its course, so
        // the look sees neither it nor the browser.
        if (when == WhileALookReadsTheList)
            BrowserProcess::afterIdsRead = [&] { started = opener.Run(); };
        browser.Watch();  // the first look
        BrowserProcess::afterIdsRead = nullptr;
        // Until the opener runs what it was given, it runs this test's executable (as the program's
        // opener runs the program's): that is not the browser's.
        EXPECT_FALSE(browser.Owns(getpid()));
        if (when == AfterTheFirstLook)
            started = opener.Run();
        ASSERT_GT(started, 0);

        browser.Watch();
        EXPECT_TRUE(browser.Owns(started));
        Sleeper outside;  // not of the opener's session
        browser.Watch();
        EXPECT_FALSE(browser.Owns(outside.pid));
    }
}

// Inside a pid namespace of its own (as root) the started process ends and a new process is given its
// id: the new one is not the browser. The outcome is the exit status: each bit a check that failed.
int PidReuseInANamespace()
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
        const BrowserProcess::Snapshot running = BrowserProcess::Running();
        Sleeper first(true);
        BrowserProcess browser(BrowserProcess::IdentityOf(first.pid), "/bin/sleep", running);
        browser.Watch();
        int failed = 0;
        if (!browser.Owns(first.pid))
            failed |= 1;
        const pid_t id = first.pid;
        first.End();
        // Two looks in a row see neither the ended one nor a process of its session.
        browser.Watch();
        browser.Watch();
        if (browser.Owns(id))
            failed |= 2;
        // The next process takes the ended one's id, and with it the id of the ended one's session. It
        // starts a clock tick later at least, as any process given a used id does outside this test:
        // an id comes back only after the system has given out the others (pid_max of them), and a
        // start time is known to the tick.
        usleep(20000);
        std::ofstream("/proc/sys/kernel/ns_last_pid") << id - 1 << std::flush;
        Sleeper second(true);
        browser.Watch();
        if (second.pid != id)
            failed |= 4;
        else if (browser.Owns(second.pid))
            failed |= 8;
        second.End();
        _exit(failed);
    }
    int status = 0;
    waitpid(init, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 103;
}

TEST(BrowserProcesses, AProcessGivenTheIdOfAnEndedStartedOneIsNotTheBrowser)
{
    ASSERT_EQ(geteuid(), 0u) << "a pid namespace of its own needs root (the CI runs as root)";
    // In a process of its own: this one has threads, and a pid namespace is made for a single one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(PidReuseInANamespace()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
