#ifndef BRIMLOCK_SHELL_SIGNIN_BROWSERPROCESS_H
#define BRIMLOCK_SHELL_SIGNIN_BROWSERPROCESS_H

// Which processes are the browser a sign-in types into: the process the sign-in started to open the
// page and every process that one started (a wrapper script's browser, an opener's); and a process of
// the browser that already ran when the sign-in began (a browser that took the page over). A process
// that starts later from the browser's executable, not from one of these, is not the browser: any
// program may run that executable with a window of its own.
//
// The started process runs in a session of its own: a process of that session is one of its
// descendants even when the process between them ended before it was seen. A session's id is the id
// of the process that made it, and a new process could be given that id once the started one was
// reaped, make a session of its own and so pass for the browser: the started process is therefore
// not reaped while the sign-in runs (an ended one stays a zombie till then, holding its id), and a
// session's process counts only when the started one was found unreaped after the look that saw it.
//
// A process is held by its id together with the time it started (as the kernel has it, in clock ticks
// since boot): once it ends, a new process given its id is another process and passes no more.
//
// The browser's executables come from the program the opener ran, when it is one, and from what the
// started processes came to run (a wrapper script that hands over to the browser's binary). What a
// process runs is read so that it cannot have changed in between (its executable before and after its
// arguments, its start time after both), and nothing is learnt from a process that runs what its
// parent runs (a fork that has not run its program yet). A shell or another interpreter of scripts
// never counts, whether it was read running a script, a command line or nothing yet: it is the
// interpreter of everything on the desktop that a script or a terminal started. A process that ran
// before the sign-in counts as the browser only when it ran a browser executable then and runs one now,
// and so does a process it started only when every process between them runs one: never a process
// that merely descends from one.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BrowserProcess {
public:
    // A process as it cannot be mistaken: its id and its start time (0, 0: none).
    using Identity = std::pair<long, unsigned long long>;
    // The processes that run at a moment, each with the executable it ran then ("" when unreadable).
    using Snapshot = std::map<Identity, std::string>;

    // Starts the command (the program's path, then its arguments) in a session of its own, as the opener
    // of a page, with this program's standard input and outputs and none of its other files; program:
    // the executable the command names (itself when it is a compiled program); before: the processes
    // that ran when the sign-in began. Null when it could not be started.
    static std::unique_ptr<BrowserProcess> Start(const std::vector<std::string>& command, const std::string& program,
                                                 Snapshot before);
    // Reaps the started process, at once when it ended, else when it ends (from a thread of its own).
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // The started process's id.
    long Pid() const { return launched.first; }

    // Notes the started process's descendants and the executables they run now. Called while the
    // sign-in waits for the browser and before each key, from any thread.
    void Watch();
    // True when the process (as it runs now) is the browser.
    bool Owns(long pid);

    // The process that has the id now; (0, 0) when none does.
    static Identity IdentityOf(long pid);
    // Every process that runs now.
    static Snapshot Running();
    // The parent of a process, 0 when it cannot be read.
    static long ParentOf(long pid);
    // The executable a process runs, its links resolved; "" when it cannot be read.
    static std::string ExecutableOf(long pid);
    // True for a compiled program (an ELF file), false for a script or anything unreadable.
    static bool IsCompiledProgram(const std::string& path);
    // True for a shell (one /etc/shells lists, or a shell's name) or another interpreter of scripts
    // (Python, Perl, awk, ...), by the executable's path.
    static bool IsInterpreter(const std::string& path);

    // Called by each look between reading the ids of the running processes and reading each one's
    // details: where tests put what a busy machine may do in between. Empty in the program.
    static std::function<void()> afterIdsRead;

private:
    BrowserProcess(Identity launched, const std::string& program, Snapshot before);

    // Whether the started process is still unreaped (running or a zombie): its id is not another's.
    // False when that cannot be told.
    bool LaunchedIdHeld() const;
    // Notes what the process runs as one of the browser's executables, when it may be one.
    void NoteExecutable(const Identity& process, const Identity& parent);
    // The process runs a browser executable now; the identity is confirmed after the executable was
    // read.
    bool RunsBrowserExecutable(const Identity& process) const;

    std::mutex lock;
    Identity launched;
    std::set<Identity> started;       // the launched process and its descendants seen so far
    Snapshot before;                  // the processes that ran when the sign-in began
    std::set<std::string> programs;   // executables that are the browser
    std::set<std::string> refused;    // executables seen as interpreters: never the browser
    int handle = -1;                  // the started process's pidfd (-1: none)
};

#endif
