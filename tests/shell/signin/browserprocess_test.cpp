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
        for (int waited = 0; waited < 5000 && BrowserProcess::ExecutableOf(pid).find("sleep") == std::string::npos;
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

// The opener of the page starts the browser in the background and ends at once, before the sign-in
// first looks (a busy machine): the browser, left to the system, is still the one the sign-in started.
TEST(BrowserProcesses, ABrowserWhoseOpenerEndedBeforeItWasSeen)
{
    const BrowserProcess::Snapshot running = BrowserProcess::Running();
    int ids[2];
    ASSERT_EQ(pipe(ids), 0);
    const pid_t opener = fork();
    ASSERT_GE(opener, 0);
    if (opener == 0) {
        setsid();  // as the page's opener is started
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (write(ids[1], &child, sizeof child) != sizeof child)
            _exit(1);
        _exit(0);
    }
    close(ids[1]);
    const BrowserProcess::Identity launched = BrowserProcess::IdentityOf(opener);
    pid_t started = 0;
    ASSERT_EQ(read(ids[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    close(ids[0]);
    waitpid(opener, nullptr, 0);
    // Left to the system, and running sleep (until then it runs this test's executable).
    for (int waited = 0; waited < 5000 && (BrowserProcess::ParentOf(started) == opener ||
                                           BrowserProcess::ExecutableOf(started).find("sleep") == std::string::npos);
         waited += 5)
        usleep(5000);
    ASSERT_NE(BrowserProcess::ParentOf(started), opener);

    BrowserProcess browser(launched, "", running);
    browser.Watch();
    EXPECT_TRUE(browser.Owns(started));
    Sleeper outside;  // not of the opener's session
    browser.Watch();
    EXPECT_FALSE(browser.Owns(outside.pid));
    kill(started, SIGKILL);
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
