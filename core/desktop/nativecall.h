#ifndef BRIMLOCK_CORE_DESKTOP_NATIVECALL_H
#define BRIMLOCK_CORE_DESKTOP_NATIVECALL_H

#include <dlfcn.h>

// The few GTK 3 calls the program makes itself are looked up in the toolkit that the process has
// loaded already: the program is built without GTK's headers. On another port of the toolkit a call
// is absent (null), and every caller checks what it found before it uses it.
template <class F>
void FindNativeCall(F& function, const char* name)
{
    function = reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

#endif
