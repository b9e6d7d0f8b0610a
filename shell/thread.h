#ifndef BRIMLOCK_SHELL_THREAD_H
#define BRIMLOCK_SHELL_THREAD_H

#include <wx/thread.h>

// A detached worker that runs one function with one argument, then an optional callback, and
// deletes itself when it ends. The creator sets the members before it calls Create and Run.
class Thread : public wxThread {
public:
    Thread();
    ~Thread() override;

    void* argument = nullptr;               // handed to function, which owns it
    void (*function)(void*) = nullptr;      // the work, or null
    void (*callback)() = nullptr;           // run after function, or null

    // Creates and runs a detached worker; false (and the object deleted) when the system refused.
    static bool Start(void (*function)(void*), void* argument, void (*callback)());

protected:
    ExitCode Entry() override;
};

#endif
