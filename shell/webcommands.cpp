// The main window's web-page commands, the progress gauge on the status bar, and the download of the
// icons and photos of every record.
//
// The download reads every record's addresses while the synchronisation lock is held (each record
// decrypted and shredded again at once), releases the lock, and fetches the pictures page by page
// (accounts, financials, contacts, products) on the pages' worker threads: the window keeps
// answering and repainting, and the gauge moves as the pages report one step per position, with the
// time left measured from the records done so far. While it runs, the menu item that started it
// stops it.
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>

#include "controls/fittingstatusbar.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/recordpage.h"
#include "shell/mainframe.h"
#include "shell/launcher/touchscreen.h"
#include "web/cache/downloadsession.h"
#include "web/cache/picturecache.h"
#include "web/web.h"

namespace {
const int ID_DOWNLOAD_IMAGES = 10006;
const int ID_DOWNLOAD_URL = 10011;
const int ID_HOME_URL = 10012;
const int ID_TIPS_AND_TRICKS_URL = 10013;
const int ID_APP_STORE_IOS_URL = 10014;
}  // namespace

void MainFrame::BindWebCommands()
{
    Bind(wxEVT_MENU, &MainFrame::OnTipsAndTricksUrl, this, ID_TIPS_AND_TRICKS_URL);
    Bind(wxEVT_MENU, &MainFrame::OnDownloadUrl, this, ID_DOWNLOAD_URL);
    Bind(wxEVT_MENU, &MainFrame::OnHomeUrl, this, ID_HOME_URL);
    Bind(wxEVT_MENU, &MainFrame::OnAppStoreiOSUrl, this, ID_APP_STORE_IOS_URL);
    Bind(wxEVT_MENU, &MainFrame::OnDownloadImages, this, ID_DOWNLOAD_IMAGES);
    Bind(EVT_PROGRESSBAR, &MainFrame::ProgressBarStep, this);
}

// ---- web pages: a browser that does not start is not reported ----

void MainFrame::OnTipsAndTricksUrl(wxCommandEvent&)
{
    Web::LaunchBrowser(Global::UrlTipsAndTricks);
}

void MainFrame::OnDownloadUrl(wxCommandEvent&)
{
    Web::LaunchBrowser(Global::UrlDownload + wxT("?CurrentVersion=") + Global::Version);
}

void MainFrame::OnHomeUrl(wxCommandEvent&)
{
    Web::LaunchBrowser(Global::UrlHome);
}

void MainFrame::OnAppStoreiOSUrl(wxCommandEvent&)
{
    Web::LaunchBrowser(Global::UrlAppStoreiOS);
}

// ---- progress gauge ----

void MainFrame::ProgressBarInit(const wxString& format, int range)
{
    progressFormat = format;
    if (gauge == nullptr)
        return;
    gauge->SetRange(range);
    gauge->SetValue(0);
    gauge->Show();
}

void MainFrame::ProgressBarStep(wxCommandEvent& event)
{
    if (gauge == nullptr)
        return;
    const int range = gauge->GetRange();
    const int value = std::min(gauge->GetValue() + event.GetInt(), range);
    // The end of a download names its numbers itself.
    wxString status = progressFormat.Contains(wxT("%d")) ? wxString::Format(progressFormat, value, range)
                                                         : progressFormat;
    // While it runs: the time left at the speed of the records done so far.
    if (imageDownloadRunning && imageSession && value > 0 && value < range) {
        const double perSecond = imageSession->RecordsPerSecond(value);
        if (perSecond > 0)
            status += wxT(", ") + DescribeDuration((range - value) / perSecond) + wxT(" left");
    }
    // The progress passes by; what the download came to is an outcome, to be read whole.
    auto* fitting = dynamic_cast<FittingStatusBar*>(GetStatusBar());
    if (!progressFormat.Contains(wxT("%d")))
        ShowDownloadOutcome(status);
    else if (fitting != nullptr)
        fitting->SetPassingText(status, 1);
    else
        SetStatusText(status, 1);
    gauge->SetValue(value);
}

void MainFrame::ShowDownloadOutcome(const wxString& text)
{
    auto* fitting = dynamic_cast<FittingStatusBar*>(GetStatusBar());
    if (fitting == nullptr || text.empty() || fitting->Fits(text, 1)) {
        SetStatusText(text, 1);
        return;
    }
    // Too long for the line (many kinds of failure): the field keeps the records downloaded, the
    // message says it all, once, after the handler that ended the download has returned.
    SetStatusText(text.BeforeFirst(wxT(';')), 1);
    if (text == toldDownloadOutcome)
        return;
    toldDownloadOutcome = text;
    CallAfter([this, text] { Message(text, wxT("Download"), wxOK | wxICON_INFORMATION, this); });
}

void MainFrame::ProgressBarHide()
{
    SetStatusText(wxEmptyString, 1);
    if (gauge != nullptr)
        gauge->Hide();
}

// ---- icons and photos of every record ----

const char* const MainFrame::DownloadImagesLabel = "&Download Icons and Photos";
const char* const MainFrame::StopDownloadLabel = "&Stop Download";

wxString MainFrame::DescribeDuration(double seconds)
{
    if (seconds < 60) {
        const int whole = std::max(1, static_cast<int>(std::ceil(seconds)));
        return wxString::Format(whole == 1 ? wxT("about %d second") : wxT("about %d seconds"), whole);
    }
    const int minutes = static_cast<int>(std::ceil(seconds / 60));
    return wxString::Format(minutes == 1 ? wxT("about %d minute") : wxT("about %d minutes"), minutes);
}

wxString MainFrame::DownloadQuestion(int records, double recordsPerSecond)
{
    // No time is promised that was not measured: the speed depends on the sites far more than on
    // the number of records.
    const wxString time =
        recordsPerSecond > 0
            ? wxString::Format(wxT("At the speed of the last download this will take %s."),
                               DescribeDuration(records / recordsPerSecond))
            : wxString(wxT("The time left is shown in the status bar while it runs, and \"Stop Download\" in the "
                           "Tools menu ends it."));
    return wxT("You have chosen to download Icons and Photos for all web site links present in your database. ") +
           time + wxT("\n\nStart download now?");
}

void MainFrame::ShowDownloadMenuItem(bool running)
{
    wxMenuBar* menuBar = GetMenuBar();
    if (menuBar == nullptr || menuBar->FindItem(ID_DOWNLOAD_IMAGES) == nullptr)
        return;
    menuBar->SetLabel(ID_DOWNLOAD_IMAGES, running ? StopDownloadLabel : DownloadImagesLabel);
    menuBar->SetHelpString(ID_DOWNLOAD_IMAGES, running ? wxT("Stop downloading icons and photos")
                                                       : wxT("Download images for all your web links"));
}

void MainFrame::OnDownloadImages(wxCommandEvent&)
{
    // While a download runs the item stops it.
    if (imageDownloadRunning) {
        const DownloadSession::Tally tally = imageSession ? imageSession->GetTally() : DownloadSession::Tally();
        EndImageDownload(wxT("Download stopped: ") + DownloadSession::Describe(tally));
        return;
    }
    if (!Global::IsSignedIn())
        return;
    if (!Global::CloudSynchronization_TryLock())
        return;
    const int records = Global::DatabaseInstance->GetNumberOfRecords();
    bool start = false;
    if (records > 0) {
        start = wxMessageBox(DownloadQuestion(records, measuredRecordsPerSecond),
                             wxString::Format(wxT("%s: %s"), Global::AppTitle, wxT("Download")),
                             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
    }
    if (start)
        DownloadImagesInBackground();
    Global::CloudSynchronization_Unlock();
}

void MainFrame::DownloadImagesInBackground()
{
    if (Global::DatabaseInstance == nullptr || imageDownloadRunning)
        return;
    imageDownloadRange = Global::DatabaseInstance->GetNumberOfRecords();
    ProgressBarInit(wxT("Downloading images: %d of %d"), imageDownloadRange);
    imageDownloadRunning = true;
    imageSession = std::make_shared<DownloadSession>();
    ShowDownloadMenuItem(true);
    const unsigned serial = ++imageDownloadSerial;
    // The addresses are read now, under the caller's lock; the fetching needs no lock.
    // A stopped download counts what it reached against every record it was to fetch for.
    for (int i = 0; i < 4; ++i) {
        if (RecordPage* page = GetRecordPage(i)) {
            page->PrepareImageDownload();
            imageSession->Plan(static_cast<int>(page->ImageRecordsToFetch()));
        }
    }
    DownloadPageImages(0, serial);
}

void MainFrame::DownloadPageImages(int index, unsigned serial)
{
    if (serial != imageDownloadSerial || !imageDownloadRunning)
        return;
    if (index >= 4) {
        FinishImageDownload();
        return;
    }
    auto step = [this] {
        auto* event = new wxCommandEvent(EVT_PROGRESSBAR, 0);
        event->SetInt(1);
        GetEventHandler()->QueueEvent(event);
    };
    RecordPage* page = GetRecordPage(index);
    if (page == nullptr || !page->StartImageDownload(imageSession, step, [this, index, serial] {
            DownloadPageImages(index + 1, serial);
        }))
        DownloadPageImages(index + 1, serial);
}

void MainFrame::FinishImageDownload()
{
    imageDownloadRunning = false;
    ShowDownloadMenuItem(false);
    // What was stored and what failed, records counted as records and sites as sites ("3 of 7
    // records downloaded; 4 sites did not answer"): a download without a network never reads as
    // complete.
    const DownloadSession::Tally tally = imageSession ? imageSession->GetTally() : DownloadSession::Tally();
    if (imageSession)
        measuredRecordsPerSecond = imageSession->RecordsPerSecond(std::max(1, imageDownloadRange));
    ProgressBarInit(DownloadSession::Describe(tally), imageDownloadRange);
    // Queued, so it comes after the steps still queued: the gauge ends full beside the summary.
    auto* complete = new wxCommandEvent(EVT_PROGRESSBAR, 0);
    complete->SetInt(imageDownloadRange);
    GetEventHandler()->QueueEvent(complete);
    // The launcher renews its icons, then the menu and the launcher take the rows as they are now.
    TouchScreenFrame::UpdateInstanceIcons();
    UpdateAccountViews();
    ProgressBarHide();
    Refresh(true);
}

void MainFrame::EndImageDownload(const wxString& status)
{
    if (!imageDownloadRunning)
        return;
    imageDownloadRunning = false;
    ++imageDownloadSerial;
    // Each page's batch stops its transfers and decodes and waits for its workers: nothing they
    // fetched is stored after this.
    for (int i = 0; i < 4; ++i) {
        if (RecordPage* page = GetRecordPage(i))
            page->StopImageDownload();
    }
    ShowDownloadMenuItem(false);
    progressFormat = status;
    if (gauge != nullptr)
        gauge->Hide();
    ShowDownloadOutcome(status);
}

void MainFrame::StopImageDownloads()
{
    EndImageDownload(wxT("Download of icons and photos stopped."));
    // The pictures being decoded for the rows, the form and the launcher stop too, and nothing kept
    // of them stays: nothing of the records is decoded, shown or written for a user who signed out.
    PictureCache::Forget();
}
