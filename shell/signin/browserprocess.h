#ifndef BRIMLOCK_SHELL_SIGNIN_BROWSERPROCESS_H
#define BRIMLOCK_SHELL_SIGNIN_BROWSERPROCESS_H

// Which processes are the browser a sign-in types into: the process the sign-in started to open the
// page and every process that one started (a wrapper script's browser, an opener's); and a process of
// the browser that already ran when the sign-in began (a browser that took the page over), with every
// process it started. A process that starts later from the browser's executable, not from one of
// these, is not the browser: any program may run that executable with a window of its own.
//
// The launched process runs in a session of its own (Web::OpenAddress makes it one): a process of that
// session is one of its descendants even when the process between them ended before it was seen.
//
// A process is held by its id together with the time it started (as the kernel has it, in clock ticks
// since boot): once it ends, a new process given its id is another process and passes no more.
// The browser's executables come from the program the opener ran, when it is one, and from what the
// started processes came to run (a wrapper script that hands over to the browser's binary); scripts
// and their interpreters never count, so a shell or a Python program is not taken for the browser.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class BrowserProcess {
public:
    // A process as it cannot be mistaken: its id and its start time (0, 0: none).
    using Identity = std::pair<long, unsigned long long>;
    using Snapshot = std::set<Identity>;

    // launched: the process the opener started (its id 0: none known); program: the executable it
    // ran; before: the processes that ran when the sign-in began.
    BrowserProcess(Identity launched, const std::string& program, Snapshot before);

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

    // Called by each look between reading the ids of the running processes and reading each one's
    // details: where tests put what a busy machine may do in between. Empty in the program.
    static std::function<void()> afterIdsRead;

private:
    void NoteExecutable(long pid);

    std::mutex lock;
    Identity launched;
    std::set<Identity> started;       // the launched process and its descendants seen so far
    Snapshot before;                  // the processes that ran when the sign-in began
    std::set<std::string> programs;   // executables that are the browser
    int emptyLooks = 0;                // looks in a row that found no process of the launched one's session
    bool sessionEnded = false;         // the session ended: its processes count no more
};

#endif
