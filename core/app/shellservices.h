#ifndef BRIMLOCK_CORE_SHELLSERVICES_H
#define BRIMLOCK_CORE_SHELLSERVICES_H

#include <wx/string.h>

class CloudDataList;
class Database;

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

    // What the merge of the local and the cloud copy reports, from the cloud worker's thread. The
    // shell hands these to the cloud worker, which queues them to the main window.
    // A status (the values of the shell's CloudStatusEnum, -1 to 12). By default it is dropped.
    virtual void SendCloudStatus(int status);
    // The changes made to the open database; the list and all it holds pass to the services. By
    // default (no cloud worker to deliver it) it is deleted and Global::CloudUpdateInProgress cleared.
    virtual void SendCloudDataUpdate(CloudDataList* changes);
    // The local database that the merge replaced: other threads may still read it without the
    // synchronisation lock (the main thread, an automatic sign-in), so the shell deletes it on the
    // main thread. By default it is deleted at once.
    virtual void ReleaseReplacedDatabase(Database* database);

    // The installed services (never null).
    static ShellServices& Get();
    // Installs services (null restores the silent ones) and returns the previous ones, which the
    // caller owns again. The services object itself is owned by whoever installed it.
    static ShellServices* Install(ShellServices* services);
};

#endif
