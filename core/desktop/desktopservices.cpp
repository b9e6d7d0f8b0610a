/*
 * Desktop versions of the shell services: messages go to a parentless message box, timer requests
 * start Global::ProcessingTimer once, cloud requests are dropped, and replaced databases are
 * deleted on the main thread.
 */
#include "core/desktop/desktopservices.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "core/store/database.h"
#include "core/app/global.h"

int DesktopShellServices::ShowMessage(const wxString& message, const wxString& caption, long style)
{
    return wxMessageBox(message, caption, style, nullptr);
}

void DesktopShellServices::StartProcessingTimer(int milliseconds, bool restartIfRunning)
{
    wxTimer* timer = Global::ProcessingTimer;
    // A null timer drops the request, and a running timer keeps its deadline unless a restart is
    // asked for.
    if (timer == nullptr || (timer->IsRunning() && !restartIfRunning))
        return;
    timer->StartOnce(milliseconds);
}

void DesktopShellServices::RequestCloudSynchronization() {}

void DesktopShellServices::ReleaseReplacedDatabase(Database* database)
{
    if (database == nullptr)
        return;
    if (wxTheApp == nullptr || wxThread::IsMain()) {
        delete database;
        return;
    }
    // From another thread, the deletion is queued to run later on the main thread.
    wxTheApp->CallAfter([database] { delete database; });
}
