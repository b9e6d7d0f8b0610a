// The pictures of every record (the main window's "Download Icons and Photos"): what each record's
// pictures need, read by position and shredded again, fetched many at a time on worker threads, shown
// in the rows and the form on the main thread as they arrive, and the tally of what came of it.
#include "pages/recordpage.h"

#include <memory>

#include "core/app/global.h"
#include "web/web.h"
#include "web/cache/webbatch.h"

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

// One position's downloads, with texts of its own for the worker thread; shredded when it goes.
struct ImageFetch {
    std::vector<std::pair<wxString, wxString>> icons;
    wxString photoUrl;
    wxString contactId;
    unsigned long photoMark = 0;
    std::shared_ptr<std::array<std::atomic<int>, 4>> tally;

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
            if (result != Web::Stored && (worst == Web::Stored || result == Web::NoPicture))
                worst = result;
        };
        if (!photoUrl.empty() && !contactId.empty())
            add(Web::FetchPhoto(photoUrl, contactId, photoMark));
        for (const auto& pair : icons)
            add(Web::FetchIcons(pair.first, pair.second));
        const Web::Fetched result = any ? worst : Web::NothingToFetch;
        if (tally)
            ++(*tally)[result];
        return result == Web::Stored;
    }
};

// A deep copy: wxString copies may share their buffer, and the worker must not touch the main
// thread's.
wxString Own(const wxString& text)
{
    return wxString(text.wc_str());
}

}  // namespace

bool RecordPage::StartImageDownload(std::function<void()> progress, std::function<void()> finished)
{
    if (imageBatch)
        return false;
    std::vector<WebBatch::Task> tasks;
    tasks.reserve(imageRequests.size());
    auto tally = std::make_shared<std::array<std::atomic<int>, 4>>();
    for (std::atomic<int>& count : *tally)
        count = 0;
    imageTally = tally;
    for (const ImageRequest& request : imageRequests) {
        auto fetch = std::make_shared<ImageFetch>();
        if (request.present) {
            for (const auto& pair : request.icons) {
                if (!pair.first.empty() || !pair.second.empty())
                    fetch->icons.emplace_back(Own(pair.first), Own(pair.second));
            }
            fetch->photoUrl = Own(request.photoUrl);
            fetch->contactId = Own(request.contactId);
            fetch->photoMark = request.photoMark;
        }
        fetch->tally = tally;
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

RecordPage::ImageTally& RecordPage::ImageTally::operator+=(const ImageTally& other)
{
    stored += other.stored;
    noAnswer += other.noAnswer;
    noPicture += other.noPicture;
    return *this;
}

RecordPage::ImageTally RecordPage::GetImageTally() const
{
    ImageTally tally;
    if (imageTally) {
        tally.stored = (*imageTally)[Web::Stored];
        tally.noAnswer = (*imageTally)[Web::NoAnswer];
        tally.noPicture = (*imageTally)[Web::NoPicture];
    }
    return tally;
}

wxString RecordPage::DescribeImageTally(const ImageTally& tally)
{
    wxString text = wxString::Format(wxT("%d of %d downloaded"), tally.stored,
                                     tally.stored + tally.noAnswer + tally.noPicture);
    if (tally.noAnswer > 0)
        text += wxString::Format(tally.noAnswer == 1 ? wxT("; %d site did not answer") : wxT("; %d sites did not answer"),
                                 tally.noAnswer);
    if (tally.noPicture > 0)
        text += wxString::Format(tally.noPicture == 1 ? wxT("; %d site sent no usable picture")
                                                      : wxT("; %d sites sent no usable picture"),
                                 tally.noPicture);
    return text;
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

template <class T>
void RecordPageOf<T>::ReadImageRequest(T* record, ImageRequest& request)
{
    request.icons.emplace_back(RecordKind<T>::IconSource(*record), wxString());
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
        request.iconSource = RecordKind<T>::IconSource(*source);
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
    template void RecordPageOf<T>::ShowDownloadedImages(size_t, const ImageRequest&);
RECORDPAGE_IMAGES(Account)
RECORDPAGE_IMAGES(Contact)
RECORDPAGE_IMAGES(Financial)
RECORDPAGE_IMAGES(Product)
#undef RECORDPAGE_IMAGES
