/*
 * Desktop shell services: parentless modal message boxes, a one-shot start of the shared
 * processing timer, and a cloud synchronization request that does nothing.
 */
#include "core/desktopservices.h"

#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "core/global.h"

int DesktopShellServices::ShowMessage(const wxString& message, const wxString& caption, long style)
{
    return wxMessageBox(message, caption, style, nullptr);
}

void DesktopShellServices::StartProcessingTimer(int milliseconds, bool restartIfRunning)
{
    wxTimer* timer = Global::ProcessingTimer;
    // A running timer keeps its deadline unless restartIfRunning.
    if (timer == nullptr || (timer->IsRunning() && !restartIfRunning))
        return;
    timer->StartOnce(milliseconds);
}

void DesktopShellServices::RequestCloudSynchronization() {}
