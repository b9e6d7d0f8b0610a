#ifndef BRIMLOCK_CORE_SHELLSERVICES_H
#define BRIMLOCK_CORE_SHELLSERVICES_H

#include <wx/string.h>

// What the core and the pictures/clipboard helpers ask of the application shell: telling the user
// something, starting the processing timer, and handing a synchronisation request to the cloud
// worker. The core cannot reach windows or the shell's classes, so it calls through this interface;
// brimlock_core_ui supplies the desktop implementation (DesktopShellServices), the shell installs it
// (or its own subclass) at start-up, and tests install a double.
//
// Until something is installed, a silent implementation answers: messages are dropped (wxOK is
// returned), the timer is not started and requests are dropped.
class ShellServices {
public:
    virtual ~ShellServices();

    // A message box without parent window; style is a combination of wxOK, wxYES_NO, wxNO_DEFAULT and
    // the wxICON_* flags. Returns the button pressed (wxOK, wxYES, wxNO, wxCANCEL).
    virtual int ShowMessage(const wxString& message, const wxString& caption, long style) = 0;

    // Starts the main window's processing timer as a one-shot timer; when the timer already runs it is
    // restarted only if restartIfRunning is true. Nothing happens while there is no timer.
    virtual void StartProcessingTimer(int milliseconds, bool restartIfRunning) = 0;

    // Called off the main thread: asks the cloud worker (Global::CloudInstance) to synchronise soon.
    virtual void RequestCloudSynchronization() = 0;

    // The installed services (never null).
    static ShellServices& Get();
    // Installs services (null restores the silent ones) and returns the previous ones, which the
    // caller owns again. The services object itself is owned by whoever installed it.
    static ShellServices* Install(ShellServices* services);
};

#endif
