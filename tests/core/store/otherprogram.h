#ifndef BRIMLOCK_TESTS_CORE_STORE_OTHERPROGRAM_H
#define BRIMLOCK_TESTS_CORE_STORE_OTHERPROGRAM_H

// A second program at the database: a real process (fork) that runs a body and talks with the test
// one byte at a time, and that the test may kill wherever it stands.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/store/atomicfilewriter.h"

// A child process running body; the two talk through one byte at a time.
class OtherProgram {
public:
    explicit OtherProgram(const std::function<int(OtherProgram&)>& body)
    {
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            return;
        // The child runs on after the fork with only this thread: a thread of this process inside
        // the allocator at that moment would leave its lock held in the child for good (the
        // sanitizers' allocator has no fork handler). The saves' closing thread is the one that may
        // still be at work, so it finishes first.
        AtomicFileWriter::WaitForBackgroundCloses();
        pid = ::fork();
        if (pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            const int code = body(*this);
            ::_exit(code);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
    }
    ~OtherProgram()
    {
        if (pid > 0 && exitCode < 0) {
            ::kill(pid, SIGKILL);
            Wait();
        }
        ::close(toChild[1]);
        ::close(toParent[0]);
    }
    bool Started() const { return pid > 0; }

    // From the child to the parent and back.
    void Say(char c) { (void)!::write(pid == 0 ? toParent[1] : toChild[1], &c, 1); }
    char Hear()
    {
        char c = 0;
        return ::read(pid == 0 ? toChild[0] : toParent[0], &c, 1) == 1 ? c : 0;
    }
    int Wait()
    {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid)
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode;
    }
    void Kill()
    {
        ::kill(pid, SIGKILL);
        Wait();
    }

private:
    pid_t pid = -1;
    int exitCode = -1;
    int toChild[2] = {-1, -1};
    int toParent[2] = {-1, -1};
};

#endif
