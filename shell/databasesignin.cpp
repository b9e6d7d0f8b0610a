// Signing into and out of the open database: the Sign In and Sign Out commands, the sign-in dialog and
// what follows it (the pages filled at the first sign-in, the menus, the launcher brought forward), and
// the sign-out, which stops whatever still works for the user who leaves and lets every row go.
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/wupdlock.h>

#include "core/store/database.h"
#include "core/app/global.h"
#include "controls/placement.h"
#include "controls/statusline.h"
#include "dialogs/signin.h"
#include "shell/closing.h"
#include "shell/signin/automation.h"
#include "shell/mainframe.h"
#include "shell/mainframe_internal.h"
#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"
#include "web/cache/picturecache.h"

using MainFrameInternal::SignInStopBound;

namespace {

// Whether the database at path holds more records than the main thread lists at once within a few
// milliseconds: every record takes a slot of 4,160 bytes in the file, so 2,000 records (8 MB) and up.
bool FillsInSlices(const wxString& path)
{
    const wxULongLong size = wxFileName::GetSize(path);
    return size != wxInvalidSize && size >= wxULongLong(4160) * 2000;
}

}  // namespace

void MainFrame::SignIn()
{
    // The notification-area menu and the launcher stay usable while the sign-in dialog is up: a
    // request to sign in (or into an account) then is this sign-in, not a second dialog.
    if (Global::DatabaseInstance == nullptr || signingIn)
        return;
    struct Flag {
        bool& flag;
        ~Flag() { flag = false; }
    } during{signingIn};
    signingIn = true;
    const wxSize size(450, 150);
    const wxPoint centre = GetWindowCenterPosition();
    int result;
    {
        SignInDialog dialog(nullptr, wxID_ANY, Global::AppTitle + ": Sign In",
                            wxPoint(centre.x - size.GetWidth() / 2, centre.y - size.GetHeight() / 2), size,
                            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "SignIn");
        // Follows the main window: at start-up the window manager may frame it only after this
        // dialog appeared.
        WindowPlacement::CentreOn(&dialog, this, [this] { return GetWindowCenterPosition(); });
        result = dialog.ShowModal();
    }
    if (result == wxID_EXIT) {
        Close(true);
        return;
    }
    if (result != wxID_OK)
        return;
    if (Global::CloudInstance == nullptr)
        CloudConfigure();
    // A page the last sign-out has not emptied yet is emptied before it is filled or shown again.
    FinishEmptyingPages();
    if (dataLoaded) {
        HideDataOnPages();
    } else {
        if (Global::SynchronizationLock->Lock() == wxMUTEX_NO_ERROR) {
            {
                // The four tables are decrypted together while the pages fill one after the other. A
                // large database's pages take their rows in slices of the main thread's time between
                // its other events (the tables decrypted on the workers of the first page's listing,
                // a progress window after half a second): the window answers all along (100,000
                // records kept it from its events for more than a second at once). A small one's fill
                // at once, in less time than a slice's hand-over costs.
                const bool inSlices = FillsInSlices(Global::DatabaseInstance->GetDatabasePath());
                Database::ListingPass lists(Global::DatabaseInstance);
                for (int i = 0; i < 4; ++i) {
                    if (inSlices)
                        GetRecordPage(i)->Refill();
                    else
                        GetRecordPage(i)->LoadData();
                }
            }
            // The pages now show the open database as it is: cloud updates made before apply no more.
            ++Global::OpenDatabaseGeneration;
            UpdateAccountViews();
            Global::SynchronizationLock->Unlock();
        }
        dataLoaded = true;
    }
    ToggleMenuItems(true);
    StatusLine::Show(this, wxT("Signed in"));
    // Its records cannot be read, and nothing may be stored under a key from a wrong date.
    if (Global::DatabaseInstance->IsDamaged())
        Message(Database::DamagedText(Global::DatabasePath), "Warning", wxOK | wxICON_EXCLAMATION, this);
    // The file may have been written while the sign-in dialog was up: told once the loop is idle.
    Global::DatabaseInstance->InspectFile();
    if (raiseLauncher && TouchScreenFrame::Instance != nullptr) {
        // The launcher comes to the front at the first sign-in of the run that has one.
        TouchScreenFrame::Instance->Raise();
        raiseLauncher = false;
    } else if (IsShown() && !IsIconized()) {
        Raise();
    }
}

void MainFrame::SignOut()
{
    if (!Global::CloudSynchronization_TryLock())
        return;
    const bool signedIn = Global::IsSignedIn();
    // Nothing more is typed, or fetched, for a user who signed out.
    AutomaticSignIn::Stop(SignInStopBound);
    StopImageDownloads();
    if (Global::DatabaseInstance != nullptr)
        Global::DatabaseInstance->SignOut();
    ToggleMenuItems(false);
    // Nothing is drawn until every shown record has gone, and then once, in a later turn of the loop:
    // the status bar draws itself at once when its text changes (below), and the toolkit with it the
    // whole changed window, in the middle of the sign-out.
    wxWindowUpdateLocker drawnOnce(this);
    // Nothing of the records stays in the process for whoever sits down next: the pages empty their
    // forms and let their rows go (the next sign-in fills them again), and the notification-area menu
    // and the launcher their lists, every copy wiped. What shows goes now: the form of the page on
    // show (its list, signed out, shows none of its rows from here on) and the menu's and the
    // launcher's accounts; the rows and the hidden pages follow in the next idle turns.
    for (int i = 0; i < 4; ++i)
        pageEmptying[i] = PageFormAndRowsLeft;
    for (int i = 0; i < 4; ++i) {
        RecordPage* page = GetRecordPage(i);
        if (page->IsShown())
            EmptyPageStep(i);
        else if (page->tableView != nullptr)
            // A hidden page's list stops drawing its rows now too (a flag), whatever brings it forward
            // before its turn.
            page->tableView->SetContentHidden(true, RecordPage::SignedOutNotice);
    }
    // The icon look-ups keep the paths they read (made of the sites' names, an account's name among
    // them): dropped and wiped too.
    PictureCache::Clear();
    dataLoaded = false;
    ++Global::OpenDatabaseGeneration;
    // Signed out, the menu and the launcher get no account, whatever rows the page still holds.
    UpdateAccountViews();
    Global::CloudSynchronization_Unlock();
    // Also takes off any text that named a record.
    if (signedIn)
        StatusLine::Show(this, wxT("Signed out: the records are hidden until you sign in again"),
                         StatusLine::UntilNextAction);
}

bool MainFrame::EmptyPageStep(int index)
{
    RecordPage* page = GetRecordPage(index);
    switch (pageEmptying[index]) {
    case PageFormAndRowsLeft:
        pageEmptying[index] = PageRowsLeft;
        page->HideData();
        return true;
    case PageRowsLeft:
        pageEmptying[index] = PageEmptied;
        page->UnloadData();
        return true;
    case PageEmptied:
        break;
    }
    return false;
}

void MainFrame::FinishEmptyingPage(int index)
{
    while (EmptyPageStep(index)) {
    }
}

void MainFrame::FinishEmptyingPages()
{
    for (int i = 0; i < 4; ++i)
        FinishEmptyingPage(i);
}

void MainFrame::OnIdleEmptyPages(wxIdleEvent& event)
{
    event.Skip();
    // The rows of a page whose form went first (the page on show), then the hidden pages in turn.
    for (const PageEmptying first : {PageRowsLeft, PageFormAndRowsLeft}) {
        for (int i = 0; i < 4; ++i) {
            if (pageEmptying[i] == first && EmptyPageStep(i)) {
                event.RequestMore();
                return;
            }
        }
    }
}

void MainFrame::DropAccountViews()
{
    accountRowsMaking.reset();
    ItemDescriptorList none;
    TaskBarIcon::UpdateMenu(&none);
    TouchScreenFrame::Update(&none);
}

void MainFrame::OnSignIn(wxCommandEvent&)
{
    if (IsShown() && !Global::IsSignedIn())
        SignIn();
}

void MainFrame::OnSignOut(wxCommandEvent&)
{
    RequestSignOut();
}

void MainFrame::RequestSignOut()
{
    // Sign Out reaches here from the notification-area menu and the launcher while a dialog or a
    // question holds the program: that ends first, as Cancel would, and the sign-out follows from a
    // later turn of the main loop, once each of them returned from its own loop.
    if (Closing::KeepWaiting(signOutWaits)) {
        signOutTimer.StartOnce(50);
        return;
    }
    if (LeaveEdits())
        SignOut();
}
