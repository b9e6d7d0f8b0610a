#ifndef BRIMLOCK_CORE_DESKTOPSERVICES_H
#define BRIMLOCK_CORE_DESKTOPSERVICES_H

#include "core/app/shellservices.h"

// The shell's services on the desktop: real message boxes and the main window's processing timer
// (Global::ProcessingTimer). The shell installs an instance (or a subclass that also reaches the cloud
// worker, which only the shell knows) at start-up: ShellServices::Install(&services).
class DesktopShellServices : public ShellServices {
public:
    int ShowMessage(const wxString& message, const wxString& caption, long style) override;
    void StartProcessingTimer(int milliseconds, bool restartIfRunning) override;
    // No cloud worker exists in this edition: the request is dropped.
    void RequestCloudSynchronization() override;
    // Deleted on the main thread (at once when called there or before the toolkit runs).
    void ReleaseReplacedDatabase(Database* database) override;
};

#endif
