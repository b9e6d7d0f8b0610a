// The main window's side of cloud synchronisation: the status view with its fade and its travelling
// picture, the hand-over of record changes to the pages, and loading the cloud copy.
#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "controls/fittingtext.h"
#include "core/desktop/builtinimages.h"
#include "core/records/clouddataobject.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "shell/cloud/cloudbase.h"
#include "shell/mainframe.h"
#include "shell/taskbaricon.h"

namespace {

const int ViewWidth = 320;
const int ViewHeight = 80;
const int PictureSide = 60;

// A label's height: its font's line with the descenders, never less than the 28 pixels it was drawn for.
int LabelHeight(wxWindow* label)
{
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(wxT("Ag"), &width, &height);
    return std::max(28, static_cast<int>(height));
}

const float FadeSeconds = 5.0f;

const char* const statusTexts[] = {
    "Not Configured", "Configured",    "Connecting...",       "Not Available",      "Available",
    "Uploading...",   "Downloading...", "Data Uploaded",      "Data Downloaded",    "Sync Started...",
    "Local Data Updated", "Cloud Data Updated", "Data Synchronized",
};

const char* const mismatchText =
    "Database on the Device and database in the Cloud do not match. Synchronization is not possible. You have 3 "
    "options:\n\n1. Continue using database on the device without synchronization.\n2. Load database from the "
    "cloud and replace local database on the device.\n3. Manually delete database in the cloud. The database on "
    "the device will be copied to the cloud and the synchronization will be enabled.\n";

wxBitmap Picture(const BuiltInImage& image, int side)
{
    wxBitmap bitmap;
    Global::LoadBitmap(image.data, image.length, side, side, side, side, bitmap);
    return bitmap;
}

// Seconds since start on the clock, no more than length; an invalid start becomes now.
float Elapsed(wxDateTime& start, const wxDateTime& now, float length)
{
    if (!start.IsValid())
        start = now;
    const int milliseconds = static_cast<int>((now - start).GetMilliseconds().GetValue());
    const float t = static_cast<float>(milliseconds / 1000.0);
    return t > length ? length : t;
}

// Deletes a change list and every record no page took, whatever kind of list a worker sent.
void DeleteChanges(wxObjectList* list)
{
    if (list == nullptr)
        return;
    if (dynamic_cast<CloudDataList*>(list) == nullptr) {
        for (auto node = list->GetFirst(); node; node = node->GetNext()) {
            if (auto* change = dynamic_cast<CloudDataObject*>(node->GetData()))
                change->DeleteRecord();
            delete node->GetData();
        }
    }
    delete list;
}

}  // namespace

void MainFrame::SetCloudViewClock(std::function<wxDateTime()> clock)
{
    cloudClock = std::move(clock);
}

// ---- the status view ----

void MainFrame::CreateCloudStatusView()
{
    const int x = static_cast<int>((clientWidth - ViewWidth) * 0.5);
    const int y = ribbonBar != nullptr ? ribbonBar->GetClientSize().GetHeight() : 0;
    cloudStatusView = new wxPanel(this, wxID_ANY, wxPoint(x, y), wxSize(ViewWidth, ViewHeight),
                                  wxTRANSPARENT_WINDOW | wxTAB_TRAVERSAL, "View_CloudStatus");
    cloudStatusView->Hide();
    cloudStatusView->SetBackgroundStyle(wxBG_STYLE_PAINT);
    cloudStatusView->SetBackgroundColour(wxTheColourDatabase->Find("GRAY"));
    cloudStatusView->Bind(wxEVT_PAINT, &MainFrame::OnCloudViewPaint, this);

    // Each label as the view's text: white service name in 18 points, yellow status in 14, each
    // followed by the explicit resizes the view and the label get after creation.
    // A label is as tall as its font's line, descenders included, never less than 28 pixels; the
    // status stands below the service name whatever height the name's font takes.
    const auto label = [this](const char* name, int y, const char* colour, int points) {
        auto* text = new wxStaticText(cloudStatusView, wxID_ANY, wxEmptyString, wxPoint(80, y), wxSize(160, 28),
                                      wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, name);
        text->SetForegroundColour(wxTheColourDatabase->Find(colour));
        text->SetFont(wxFont(points, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString));
        cloudStatusView->SetSize(ViewWidth, ViewHeight);
        text->SetSize(160, LabelHeight(text));
        return text;
    };
    cloudServiceLabel = label("Label_CloudServiceName", 10, "WHITE", 18);
    cloudStatusLabel = label("Label_CloudStatus", 10 + cloudServiceLabel->GetSize().GetHeight(), "YELLOW", 14);
    cloudLogoBitmap = new wxStaticBitmap(cloudStatusView, wxID_ANY, Picture(giCloudIcon, PictureSide), wxPoint(10, 10),
                                         wxSize(PictureSide, PictureSide), wxALIGN_CENTRE, "BitmapCloudLogo");
    cloudStatusView->SetSize(ViewWidth, ViewHeight);
    cloudDeviceBitmap = new wxStaticBitmap(cloudStatusView, wxID_ANY, Picture(giPadIcon, PictureSide),
                                           wxPoint(250, 10), wxSize(PictureSide, PictureSide), wxALIGN_CENTRE,
                                           "BitmapCloudDevice");
    cloudStatusView->SetSize(ViewWidth, ViewHeight);
    cloudStatusBitmap = new wxStaticBitmap(this, wxID_ANY, Picture(giApplication, PictureSide), wxPoint(10, 10),
                                           wxSize(PictureSide, PictureSide), wxALIGN_CENTRE, "BitmapCloudStatus");
    // Its size follows the trip, below the size it was created with too.
    cloudStatusBitmap->SetMinSize(wxDefaultSize);
    cloudStatusBitmap->Hide();
    Global::LoadImageW(giApplication.data, giApplication.length, cloudThumbnail);
}

void MainFrame::OnCloudViewPaint(wxPaintEvent&)
{
    wxPaintDC dc(cloudStatusView);
    // The view comes opaque and fades into the window behind it as its background's alpha rises.
    const wxColour grey = cloudStatusView->GetBackgroundColour();
    const wxColour behind = GetBackgroundColour();
    const double shown = 1.0 - cloudViewAlpha / 255.0;
    const auto mix = [shown](unsigned char front, unsigned char back) {
        return static_cast<unsigned char>(std::lround(front * shown + back * (1.0 - shown)));
    };
    const wxColour colour(mix(grey.Red(), behind.Red()), mix(grey.Green(), behind.Green()),
                          mix(grey.Blue(), behind.Blue()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(wxPoint(0, 0), cloudStatusView->GetClientSize());
}

void MainFrame::CloudStatusChanged(wxCommandEvent& event)
{
    const int status = event.GetInt();
    if (status == CloudStatusMismatch) {
        Message(mismatchText, "Info", wxOK | wxICON_INFORMATION, this);
        return;
    }
    const bool locked = cloudViewLock->Lock() == wxMUTEX_NO_ERROR;
    if (cloudStatusView == nullptr)
        CreateCloudStatusView();
    // Shown whole: in a smaller font where the desktop's font is wider than the view was drawn for
    // ("Data Synchronized" does not fit 160 pixels in every 14-point serif font).
    SetFittingText(cloudServiceLabel, Global::CloudInstance != nullptr ? Global::CloudInstance->serviceName : wxString(),
                   false);
    SetFittingText(cloudStatusLabel, wxEmptyString, false);
    if (status >= 0 && status <= CloudStatusDataSynchronized)
        SetFittingText(cloudStatusLabel, statusTexts[status], false);
    if (cloudStatusLabel->GetLabelText().empty()) {
        cloudStatusView->Hide();
        if (locked)
            cloudViewLock->Unlock();
        return;
    }
    cloudStatusView->SetSize(static_cast<int>((clientWidth - ViewWidth) * 0.5),
                             ribbonBar != nullptr ? ribbonBar->GetClientSize().GetHeight() : 0, ViewWidth, ViewHeight);
    cloudLogoBitmap->SetSize(10, 10, PictureSide, PictureSide);
    cloudDeviceBitmap->SetSize(250, 10, PictureSide, PictureSide);
    // The fitted fonts may differ from those of creation: the heights follow them.
    const int serviceHeight = LabelHeight(cloudServiceLabel);
    cloudServiceLabel->SetSize(80, 10, 160, serviceHeight);
    cloudStatusLabel->SetSize(80, 10 + serviceHeight, 160, LabelHeight(cloudStatusLabel));
    cloudStatusBitmap->Hide();
    cloudViewAlpha = 255;
    cloudStatusView->Show();
    cloudStatusView->Raise();

    switch (status) {
    case CloudStatusDataUploaded:
    case CloudStatusCloudDataUpdated:
        CloudViewAnimation(false, false, 2.0f);
        break;
    case CloudStatusDataDownloaded:
    case CloudStatusLocalDataUpdated:
        CloudViewAnimation(true, false, 2.0f);
        break;
    case CloudStatusDataSynchronized:
        CloudViewAnimation(true, true, 1.0f);
        break;
    default:
        break;
    }
    CloudViewTransparency(FadeSeconds);
    if (Global::ProcessingTimer != nullptr)
        Global::ProcessingTimer->StartOnce(1);
    if (locked)
        cloudViewLock->Unlock();
}

void MainFrame::CloudViewTransparency(float seconds)
{
    cloudViewFadeSeconds = seconds;
    cloudViewFadeStart = cloudClock ? cloudClock() : wxDateTime::UNow();
    cloudViewFading = true;
    // The fade starts where its first step would put it.
    cloudViewAlpha = 0;
}

void MainFrame::CloudViewAnimation(bool forward, bool returnTrip, float seconds)
{
    cloudAnimationForward = forward;
    cloudAnimationReturn = returnTrip;
    cloudAnimationSeconds = seconds;
    cloudAnimationStart = cloudClock ? cloudClock() : wxDateTime::UNow();
    cloudAnimationRunning = true;
    if (cloudStatusView == nullptr || cloudStatusBitmap == nullptr)
        return;
    const int w = cloudStatusView->GetSize().GetWidth();
    const wxPoint p = cloudStatusView->GetPosition();
    if (cloudThumbnail.IsOk())
        cloudStatusBitmap->SetBitmap(wxBitmap(cloudThumbnail.Scale(30, 30, wxIMAGE_QUALITY_HIGH)));
    cloudStatusBitmap->SetSize(forward ? p.x + 25 : p.x + w - 55, p.y + 25, 30, 30);
    cloudStatusBitmap->Show();
    cloudStatusBitmap->Raise();
}

void MainFrame::CloudViewStep()
{
    if (cloudStatusView == nullptr || cloudViewLock == nullptr || cloudViewLock->TryLock() != wxMUTEX_NO_ERROR)
        return;
    const wxDateTime now = cloudClock ? cloudClock() : wxDateTime::UNow();
    if (cloudViewFading) {
        const float t = Elapsed(cloudViewFadeStart, now, cloudViewFadeSeconds);
        cloudViewAlpha = cloudViewFadeSeconds > 0 ? static_cast<int>(t / cloudViewFadeSeconds * 255) : 255;
        const wxColour grey = wxTheColourDatabase->Find("GRAY");
        cloudStatusView->SetBackgroundColour(wxColour(grey.Red(), grey.Green(), grey.Blue(), cloudViewAlpha));
        if (t >= cloudViewFadeSeconds) {
            cloudViewFading = false;
            cloudStatusView->Hide();
        }
    }
    if (cloudAnimationRunning) {
        const float length = cloudAnimationSeconds;
        const float t = Elapsed(cloudAnimationStart, now, length);
        const float p = length > 0 ? t / length : 1.0f;
        const int w = cloudStatusView->GetSize().GetWidth();
        const wxPoint at = cloudStatusView->GetPosition();
        const float q = 0.5f - std::fabs(0.5f - p);
        const float side = 60 * q + 30;
        const float cx = 40 + (w - 80) * (cloudAnimationForward ? p : 1 - p);
        const float cy = 40 - 60 * q;
        const int s = static_cast<int>(side);
        if (cloudThumbnail.IsOk() && s > 0)
            cloudStatusBitmap->SetBitmap(wxBitmap(cloudThumbnail.Scale(s, s, wxIMAGE_QUALITY_HIGH)));
        cloudStatusBitmap->SetSize(at.x + static_cast<int>(cx - side / 2), at.y + static_cast<int>(cy - side / 2), s, s);
        if (t >= length) {
            if (cloudAnimationReturn) {
                cloudAnimationReturn = false;
                CloudViewAnimation(!cloudAnimationForward, false, length);
            } else {
                cloudAnimationRunning = false;
                cloudStatusBitmap->Hide();
            }
        }
    }
    if ((cloudViewFading || cloudAnimationRunning) && Global::ProcessingTimer != nullptr &&
        !Global::ProcessingTimer->IsRunning())
        Global::ProcessingTimer->StartOnce(20);
    cloudStatusView->Refresh(true);
    cloudViewLock->Unlock();
}

// ---- record changes ----

void MainFrame::CloudDataUpdated(wxCommandEvent& event)
{
    auto* list = static_cast<wxObjectList*>(event.GetClientData());
    if (list == nullptr)
        return;
    event.SetClientData(nullptr);
    const bool locked = Global::SynchronizationLock->Lock() == wxMUTEX_NO_ERROR;

    // The indices in a change list are slots of the database the merge changed, as the pages showed
    // it then. After the database was released or another one opened, or the pages were filled
    // anew, they would remove wrong rows: such a list is dropped.
    auto* changes = dynamic_cast<CloudDataList*>(list);
    const bool current = changes != nullptr && dataLoaded && Global::DatabaseInstance != nullptr &&
                         changes->generation == Global::OpenDatabaseGeneration.load();
    RecordPage* pages[] = {pageAccounts, pageFinancials, pageContacts, pageProducts};
    bool touched[4] = {false, false, false, false};
    bool saveNeeded = false;
    for (auto node = list->GetFirst(); current && node; node = node->GetNext()) {
        auto* change = dynamic_cast<CloudDataObject*>(node->GetData());
        if (change == nullptr)
            continue;
        switch (change->dataType) {
        case CloudDataTypeCredentials:
            Global::CloudCredentialsUpdated = true;
            break;
        case CloudDataTypeAccounts:
        case CloudDataTypeFinancials:
        case CloudDataTypeContacts:
        case CloudDataTypeProducts: {
            const int page = change->dataType - CloudDataTypeAccounts;
            touched[page] = true;
            const bool changedInPlace = pages[page]->CloudUpdate(change);
            if (change->dataType == CloudDataTypeContacts && changedInPlace)
                saveNeeded = true;
            break;
        }
        default:
            break;
        }
    }
    for (int page = 0; page < 4; ++page) {
        if (!touched[page])
            continue;
        pages[page]->CloudUpdateComplete();
        if (page == 0)
            UpdateAccountViews();
    }
    Global::CloudUpdateInProgress = false;

    // A page changed the open database in place (a contact renumbered): it is saved as every change
    // is, through a clone that replaces the open copy only once written.
    bool requestSynchronization = false;
    if (saveNeeded) {
        std::unique_ptr<Database> copy(Global::DatabaseInstance->Clone());
        if (copy->Save(true, false)) {
            Global::ReplaceDatabaseInstance(copy.release());
            requestSynchronization = true;
        } else {
            Message(RecordPage::SaveFailedText(copy->GetLastSaveResult()), "Alert", wxOK | wxICON_ERROR, nullptr);
        }
    }
    if (locked)
        Global::SynchronizationLock->Unlock();
    if (requestSynchronization)
        Global::CloudSynchronizationRequest();
    DeleteChanges(list);
}

// ---- the cloud copy ----

int MainFrame::CloudDatabaseLoad()
{
    delete Global::CloudDatabaseInstance;
    Global::CloudDatabaseInstance = nullptr;
    Database* loaded = nullptr;
    const int result = Database::Load(loaded, Global::CloudDatabaseName);
    Global::CloudDatabaseInstance = loaded;
    return result;
}
