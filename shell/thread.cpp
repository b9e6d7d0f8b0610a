#include "shell/thread.h"

Thread::Thread() : wxThread(wxTHREAD_DETACHED) {}

Thread::~Thread() = default;

wxThread::ExitCode Thread::Entry()
{
    if (function != nullptr)
        function(argument);
    if (callback != nullptr)
        callback();
    return nullptr;
}

bool Thread::Start(void (*function)(void*), void* argument, void (*callback)())
{
    auto* thread = new Thread();
    thread->function = function;
    thread->argument = argument;
    thread->callback = callback;
    // A detached thread that was created but never ran must be deleted by hand; once it runs it
    // deletes itself.
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        delete thread;
        return false;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        delete thread;
        return false;
    }
    return true;
}
