// The main window's web-page commands, the progress gauge on the status bar, and the download of the
// icons and photos of every record.
//
// The download reads every record's addresses while the synchronisation lock is held (each record
// decrypted and shredded again at once), releases the lock, and fetches the pictures page by page
// (accounts, financials, contacts, products) on the pages' worker threads: the window keeps
// answering and repainting, and the gauge moves as the pages report one step per position.
#include <wx/gauge.h>
#include <wx/msgdlg.h>

#include <algorithm>

#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/recordpage.h"
#include "shell/mainframe.h"
#include "shell/launcher/touchscreen.h"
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
    SetStatusText(progressFormat.Contains(wxT("%d")) ? wxString::Format(progressFormat, value, range)
                                                     : progressFormat,
                  1);
    gauge->SetValue(value);
}

void MainFrame::ProgressBarHide()
{
    SetStatusText(wxEmptyString, 1);
    if (gauge != nullptr)
        gauge->Hide();
}

// ---- icons and photos of every record ----

wxString MainFrame::DownloadQuestion(int records)
{
    const int minutes = records / 12 + 1;
    return wxString::Format(wxT("You have chosen to download Icons and Photos for all web site links present in "
                                "your database. This will take approximately %d %s (on high speed "
                                "network).\n\nStart download now?"),
                            minutes, minutes == 1 ? wxT("minute") : wxT("minutes"));
}

void MainFrame::OnDownloadImages(wxCommandEvent&)
{
    // One download at a time: the command again while one runs does nothing.
    if (!Global::IsSignedIn() || imageDownloadRunning)
        return;
    if (!Global::CloudSynchronization_TryLock())
        return;
    const int records = Global::DatabaseInstance->GetNumberOfRecords();
    bool start = false;
    if (records > 0) {
        start = wxMessageBox(DownloadQuestion(records), wxString::Format(wxT("%s: %s"), Global::AppTitle, wxT("Download")),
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
    const unsigned serial = ++imageDownloadSerial;
    // The addresses are read now, under the caller's lock; the fetching needs no lock.
    for (int i = 0; i < 4; ++i) {
        if (RecordPage* page = GetRecordPage(i))
            page->PrepareImageDownload();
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
    if (page == nullptr ||
        !page->StartImageDownload(step, [this, index, serial] { DownloadPageImages(index + 1, serial); }))
        DownloadPageImages(index + 1, serial);
}

void MainFrame::FinishImageDownload()
{
    imageDownloadRunning = false;
    // What was stored and what failed, counted by record ("3 of 7 downloaded; 4 sites did not
    // answer"): the pages report each record's result, so a download without a network never
    // reads as complete.
    RecordPage::ImageTally tally;
    for (int i = 0; i < 4; ++i) {
        if (RecordPage* page = GetRecordPage(i))
            tally += page->GetImageTally();
    }
    ProgressBarInit(RecordPage::DescribeImageTally(tally), imageDownloadRange);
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

void MainFrame::StopImageDownloads()
{
    if (!imageDownloadRunning)
        return;
    imageDownloadRunning = false;
    ++imageDownloadSerial;
    for (int i = 0; i < 4; ++i) {
        if (RecordPage* page = GetRecordPage(i))
            page->StopImageDownload();
    }
    ProgressBarHide();
}
