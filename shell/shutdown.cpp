// The main window's way out: the Exit command, the close box and the window manager's close request,
// the question about open edits that comes first (also before signing out and the welcome dialog), and
// what is released when the window goes.
#include <wx/app.h>
#include <wx/clipbrd.h>

#include "core/app/global.h"
#include "core/desktop/picturedecoder.h"
#include "shell/signin/automation.h"
#include "shell/closing.h"
#include "shell/mainframe.h"
#include "shell/mainframe_internal.h"
#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"

using MainFrameInternal::SignInStopBound;

void MainFrame::OnQuit(wxCommandEvent&)
{
    if (LeaveEdits())
        Close(true);
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !LeaveEdits()) {
        event.Veto();
        return;
    }
    Destroy();
}

void MainFrame::OnCloseRequest()
{
    // A menu or a dialog ended here returns from its own event loop only when control goes back to
    // it: the window closes from a later turn of the main loop, once nothing of the kind is open.
    if (Closing::KeepWaiting(closeRequestWaits)) {
        closeRequestTimer.StartOnce(50);
        return;
    }
    Close();
}

bool MainFrame::LeaveEdits()
{
    for (int i = 0; i < 4; ++i) {
        RecordPage* page = GetRecordPage(i);
        if (page == nullptr || page->GetEditMode() == PanelRecordView::EditModeView)
            continue;
        // The question is about the edit the user sees.
        if (IsIconized())
            Iconize(false);
        if (!IsShown())
            Show(true);
        SelectRibbonBarPage(GetRibbonPage(i));
        if (!page->LeaveEdit())
            return false;
    }
    return true;
}

void MainFrame::ReleaseResources()
{
    Global::MainFrame = nullptr;
    // A running sign-in is stopped rather than waited for: it may wait a minute for the browser, and
    // it needs this thread for the clipboard. The lock goes only once no worker can use it any more.
    const bool stopped = AutomaticSignIn::Stop(SignInStopBound);
    if (Global::AutoSigninSync != nullptr && stopped && Global::AutoSigninSync->TryLock() == wxMUTEX_NO_ERROR) {
        Global::AutoSigninSync->Unlock();
        delete Global::AutoSigninSync;
        Global::AutoSigninSync = nullptr;
    }
    if (Global::Clipboard != nullptr) {
        // Empties the clipboard only while it holds this program's own text: another program's stays.
        Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
        Global::Clipboard = nullptr;
    }
    if (Global::ProcessingTimer != nullptr) {
        Global::ProcessingTimer->Stop();
        delete Global::ProcessingTimer;
        Global::ProcessingTimer = nullptr;
    }
    // The workers end within moments once stopped, icon downloads included.
    AutomaticSignIn::Join(SignInStopBound);
    AutomaticSignIn::Release();
    TouchScreenFrame::Release();
    TaskBarIcon::Release();
}

bool MainFrame::Destroy()
{
    // Off the screen at once: the toolkit keeps the last window on show until its deletion, after the
    // pages have let every record go (a few tenths of a second at 100,000 records).
    Hide();
    StopImageDownloads();
    FinishEmptyingPages();
    // The decodes asked for the window end before the toolkit that their pictures belong to.
    PictureWorkers::Shutdown();
    // No cloud worker may report to a window that is gone.
    CloudRelease();
    CloudDatabaseRelease();
    ReleaseResources();
    const bool result = wxFrame::Destroy();
    if (wxTheApp != nullptr)
        wxTheApp->ExitMainLoop();
    return result;
}
