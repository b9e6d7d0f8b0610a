#ifndef BRIMLOCK_SHELL_SIGNIN_BROWSERPROCESS_H
#define BRIMLOCK_SHELL_SIGNIN_BROWSERPROCESS_H

// Which processes are the browser a sign-in types into: the process the sign-in started to open the
// page, every process that one started (a wrapper script's browser, an opener's), and every process
// that runs the browser's executable (a browser that was running already and took the page over).
// The executables come from the program the opener ran, when it is one, and from what the started
// processes came to run (a wrapper script that hands over to the browser's binary); scripts and their
// interpreters never count, so a shell or a Python program is not taken for the browser.

#include <mutex>
#include <set>
#include <string>

class BrowserProcess {
public:
    // launched: the process the opener started (0: none known); program: the executable it ran.
    BrowserProcess(long launched, const std::string& program);

    // Notes the started process's descendants and the executables they run now. Called while the
    // sign-in waits for the browser and before each key, from any thread.
    void Watch();
    // True when the process is the browser: started by the sign-in (or by what it started), or running
    // the browser's executable.
    bool Owns(long pid);
    // Something is known to go by.
    bool Known();

    // The parent of a process, 0 when it cannot be read.
    static long ParentOf(long pid);
    // The executable a process runs, its links resolved; "" when it cannot be read.
    static std::string ExecutableOf(long pid);
    // True for a compiled program (an ELF file), false for a script or anything unreadable.
    static bool IsCompiledProgram(const std::string& path);

private:
    bool Descends(long pid);
    void NoteExecutable(long pid);

    std::mutex lock;
    long launched;
    std::set<long> started;           // the launched process and its descendants seen so far
    std::set<std::string> programs;   // executables that are the browser
};

#endif
