// The pictures of every record (the main window's "Download Icons and Photos"): what each record's
// pictures need, read by position and shredded again, fetched many at a time on worker threads, shown
// in the rows and the form on the main thread as they arrive, and the tally of what came of it; and
// the pictures decoded on worker threads taking their promises' places in the rows and the form.
#include "pages/recordpage.h"

#include <algorithm>
#include <memory>

#include <wx/anybutton.h>
#include <wx/statbmp.h>

#include "controls/button.h"
#include "controls/staticbitmap.h"
#include "core/app/global.h"
#include "web/cache/picturecache.h"
#include "web/cache/httpclient.h"
#include "web/cache/webbatch.h"
#include "web/web.h"

ImageRequest::~ImageRequest()
{
    CryptoHelper::ShredString(iconSource);
    for (auto& pair : icons) {
        CryptoHelper::ShredString(pair.first);
        CryptoHelper::ShredString(pair.second);
    }
    CryptoHelper::ShredString(photoUrl);
    CryptoHelper::ShredString(contactId);
}

namespace {

// Whether a position's record names an address to fetch its pictures from.
bool NamesImageAddress(const ImageRequest& request)
{
    if (!request.present)
        return false;
    if (!request.photoUrl.empty() && !request.contactId.empty())
        return true;
    for (const auto& pair : request.icons)
        if (!pair.first.empty() || !pair.second.empty())
            return true;
    return false;
}

// One position's downloads, with texts of its own for the worker thread; shredded when it goes.
struct ImageFetch {
    std::vector<std::pair<wxString, wxString>> icons;
    wxString photoUrl;
    wxString contactId;
    unsigned long photoMark = 0;
    bool planned = false;  // counted in the session's plan
    std::shared_ptr<DownloadSession> session;

    ~ImageFetch()
    {
        for (auto& pair : icons) {
            CryptoHelper::ShredString(pair.first);
            CryptoHelper::ShredString(pair.second);
        }
        CryptoHelper::ShredString(photoUrl);
        CryptoHelper::ShredString(contactId);
    }
    // The record's result: stored when every picture it names is stored; otherwise whether any site
    // of the failed ones answered.
    bool operator()() const
    {
        Web::Fetched worst = Web::Stored;
        bool any = false;
        const auto add = [&](Web::Fetched result) {
            if (result == Web::NothingToFetch)
                return;
            any = true;
            if (result != Web::Stored && (worst == Web::Stored || result > worst))
                worst = result;
        };
        if (!photoUrl.empty() && !contactId.empty())
            add(Web::FetchPhoto(photoUrl, contactId, photoMark, session.get()));
        for (const auto& pair : icons)
            add(Web::FetchIcons(pair.first, pair.second, session.get()));
        const Web::Fetched result = any ? worst : Web::NothingToFetch;
        // A record cut short by a stop is not counted.
        if (session && !HttpClient::StopRequested())
            session->RecordDone(result, planned);
        return result == Web::Stored;
    }
};

// A deep copy into an empty text: wxString copies may share their buffer, and the worker must not
// touch the main thread's.
void OwnFetchText(wxString& target, const wxString& text)
{
    target.assign(text.wc_str(), text.length());
}

}  // namespace

bool RecordPage::StartImageDownload(std::function<void()> progress, std::function<void()> finished)
{
    auto session = std::make_shared<DownloadSession>();
    if (!imageBatch)
        session->Plan(static_cast<int>(ImageRecordsToFetch()));
    return StartImageDownload(std::move(session), std::move(progress), std::move(finished));
}

size_t RecordPage::ImageRecordsToFetch() const
{
    return static_cast<size_t>(std::count_if(imageRequests.begin(), imageRequests.end(), NamesImageAddress));
}

bool RecordPage::StartImageDownload(std::shared_ptr<DownloadSession> session, std::function<void()> progress,
                                    std::function<void()> finished)
{
    if (imageBatch || !session)
        return false;
    std::vector<WebBatch::Task> tasks;
    tasks.reserve(imageRequests.size());
    imageSession = session;
    for (const ImageRequest& request : imageRequests) {
        auto fetch = std::make_shared<ImageFetch>();
        if (request.present) {
            // Made in place (a copy of a returned text, or a grown list, would free one unwiped).
            fetch->icons.reserve(request.icons.size());
            for (const auto& pair : request.icons) {
                if (!pair.first.empty() || !pair.second.empty()) {
                    fetch->icons.emplace_back();
                    OwnFetchText(fetch->icons.back().first, pair.first);
                    OwnFetchText(fetch->icons.back().second, pair.second);
                }
            }
            OwnFetchText(fetch->photoUrl, request.photoUrl);
            OwnFetchText(fetch->contactId, request.contactId);
            fetch->photoMark = request.photoMark;
            fetch->planned = NamesImageAddress(request);
        }
        fetch->session = session;
        tasks.push_back([fetch] { return (*fetch)(); });
    }
    imageProgress = std::move(progress);
    imagesFinished = std::move(finished);
    imageBatch = std::make_unique<WebBatch>();
    const unsigned download = ++imageDownload;
    // The batch's callbacks run on its workers: they only hand over to the main thread.
    imageBatch->Start(
        std::move(tasks),
        [this, download](size_t position, bool) { CallAfter([this, download, position] { ImageArrived(download, position); }); },
        [this, download] { CallAfter([this, download] { ImagesDone(download); }); });
    return true;
}

RecordPage::ImageTally RecordPage::GetImageTally() const
{
    return imageSession ? imageSession->GetTally() : ImageTally();
}

wxString RecordPage::DescribeImageTally(const ImageTally& tally)
{
    return DownloadSession::Describe(tally);
}

bool RecordPage::DownloadAllImages(std::function<void()> progress, std::function<void()> finished)
{
    if (imageBatch)
        return false;
    PrepareImageDownload();
    return StartImageDownload(std::move(progress), std::move(finished));
}

void RecordPage::ImageArrived(unsigned download, size_t position)
{
    if (download != imageDownload || !imageBatch || position >= imageRequests.size())
        return;
    const ImageRequest& request = imageRequests[position];
    if (request.present && preparedListVersion == recordListVersion)
        ShowDownloadedImages(position, request);
    if (imageProgress)
        imageProgress();
}

void RecordPage::ImagesDone(unsigned download)
{
    if (download != imageDownload || !imageBatch)
        return;
    imageBatch.reset();
    imageRequests.clear();
    imageProgress = nullptr;
    UpdateTableView();
    Refresh();
    std::function<void()> finished;
    finished.swap(imagesFinished);
    if (finished)
        finished();
}

void RecordPage::DropImageDownload()
{
    ++imageDownload;
    if (imageBatch) {
        imageBatch->Stop();
        imageBatch.reset();
    }
    imageRequests.clear();
    imageProgress = nullptr;
    imagesFinished = nullptr;
}

void RecordPage::StopImageDownload()
{
    if (!imageBatch)
        return;
    std::function<void()> finished;
    finished.swap(imagesFinished);
    DropImageDownload();
    if (finished)
        finished();
}

// ---- pictures decoded after they were asked for ----

RecordPage::PictureRenewal::PictureRenewal(RecordPage* page)
    : handler(PictureCache::AddArrivalHandler([page] { page->RenewPictures(); }))
{
}

RecordPage::PictureRenewal::~PictureRenewal() { PictureCache::RemoveArrivalHandler(handler); }

void RecordPage::RenewWindowPictures(wxWindow* window)
{
    if (window == nullptr)
        return;
    const auto renewed = [](const wxBitmap& bitmap, wxBitmap& current) {
        current = PictureCache::Current(bitmap);
        return bitmap.IsOk() && !current.IsSameAs(bitmap);
    };
    wxBitmap current;
    if (auto* picture = dynamic_cast<wxStaticBitmap*>(window)) {
        if (renewed(picture->GetBitmap(), current))
            picture->SetBitmap(current);
    } else if (auto* own = dynamic_cast<StaticBitmap*>(window)) {
        if (renewed(own->GetBitmap(), current))
            own->SetBitmap(current);
    } else if (auto* button = dynamic_cast<Button*>(window)) {
        if (renewed(button->GetBitmap(), current))
            button->SetBitmapLabel(current);
    } else if (auto* native = dynamic_cast<wxAnyButton*>(window)) {
        if (renewed(native->GetBitmapDisabled(), current))
            native->SetBitmapDisabled(current);
        if (renewed(native->GetBitmapLabel(), current))
            native->SetBitmapLabel(current);
    }
    for (wxWindow* child : window->GetChildren())
        RenewWindowPictures(child);
}

void RecordPage::RenewPictures()
{
    if (rows != nullptr) {
        for (ItemDescriptor* row : *rows) {
            if (row == nullptr)
                continue;
            const wxBitmap icon = PictureCache::Current(row->icon), image = PictureCache::Current(row->image);
            if (icon.IsSameAs(row->icon) && image.IsSameAs(row->image))
                continue;
            row->icon = icon;
            row->image = image;
            UpdateTableViewCell(row);
        }
    }
    RenewWindowPictures(this);
}

template <class T>
void RecordPageOf<T>::RenewPictures()
{
    rowIcon = PictureCache::Current(rowIcon);
    RecordPage::RenewPictures();
}

template <class T>
void RecordPageOf<T>::ReadImageRequest(T* record, ImageRequest& request)
{
    // Made in place: a copy of the returned text would be freed unwiped (an account's name).
    request.icons.emplace_back();
    CryptoHelper::ReplaceString(request.icons.back().first, RecordKind<T>::IconSource(*record));
}

template <class T>
size_t RecordPageOf<T>::PrepareImageDownload()
{
    imageRequests.clear();
    preparedListVersion = recordListVersion;
    Database* database = Global::DatabaseInstance;
    if (recordList == nullptr)
        return 0;
    imageRequests.resize(recordList->GetCount());
    if (database == nullptr)
        return imageRequests.size();
    // One listing pass decrypts every record on all cores; loading the page's records one by one on
    // this thread froze the window for about a second per thousand records. Position i of the fresh
    // list is slot i, as in the page's list; its records are shredded when it goes.
    std::unique_ptr<List> fresh(RecordKind<T>::GetList(*database));
    if (fresh != nullptr)
        fresh->DeleteContents(true);
    const bool listed = fresh != nullptr && fresh->GetCount() == recordList->GetCount();
    auto freshNode = listed ? fresh->GetFirst() : nullptr;
    int position = 0;
    for (auto node = recordList->GetFirst(); node != nullptr; node = node->GetNext(), ++position) {
        T* record = node->GetData();
        T* source = freshNode != nullptr ? freshNode->GetData() : nullptr;
        if (freshNode != nullptr)
            freshNode = freshNode->GetNext();
        if (record == nullptr)
            continue;
        if (!listed) {
            RecordKind<T>::Load(*database, position, record);
            source = record;
        }
        if (source == nullptr)
            continue;
        ImageRequest& request = imageRequests[static_cast<size_t>(position)];
        request.present = true;
        request.record = record;
        CryptoHelper::ReplaceString(request.iconSource, RecordKind<T>::IconSource(*source));
        ReadImageRequest(source, request);
        source->ShredData();
    }
    return imageRequests.size();
}

template <class T>
void RecordPageOf<T>::ShowDownloadedImages(size_t, const ImageRequest& request)
{
    // Called only while the list is as it was read: the record read is still at its position.
    T* record = static_cast<T*>(const_cast<void*>(request.record));
    if (record == nullptr)
        return;
    // rowIcon is also the shown record's: another record's icon passes through it only for a moment.
    const wxBitmap shown = rowIcon;
    rowIcon = LoadRowIcon(request.iconSource);
    if (ItemDescriptor* row = GetRowForObject(record)) {
        SetRowPictures(row, record, false);
        row->imageWidth = facts.imageWidth;
        UpdateTableViewCell(row);
    }
    if (record == currentRecord)
        ShowCurrentRecordImages(request);
    else
        rowIcon = shown;
}

// The members defined here, for each record kind (recordpage.cpp instantiates the class).
#define RECORDPAGE_IMAGES(T) \
    template void RecordPageOf<T>::ReadImageRequest(T*, ImageRequest&); \
    template size_t RecordPageOf<T>::PrepareImageDownload(); \
    template void RecordPageOf<T>::ShowDownloadedImages(size_t, const ImageRequest&); \
    template void RecordPageOf<T>::RenewPictures();
RECORDPAGE_IMAGES(Account)
RECORDPAGE_IMAGES(Contact)
RECORDPAGE_IMAGES(Financial)
RECORDPAGE_IMAGES(Product)
#undef RECORDPAGE_IMAGES
