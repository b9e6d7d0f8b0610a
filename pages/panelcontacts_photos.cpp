#include "pages/panelcontacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/statbmp.h>

#include "core/crypto/bytearray.h"
#include "core/app/global.h"
#include "core/pictures/imageprobe.h"
#include "web/cache/picturecache.h"
#include "web/cache/cachefile.h"
#include "web/cache/httpclient.h"
#include "web/web.h"
#include "web/cache/webbatch.h"
#include "web/cache/webpicture.h"

namespace {

// A path as the file system takes it; empty when it cannot be written in its encoding.
std::string Native(const wxString& text)
{
    const wxCharBuffer buffer = text.fn_str();
    return buffer.data() == nullptr ? std::string() : std::string(buffer.data(), buffer.length());
}

// The usual extension of a picture format, for a dropped picture whose name has none.
const char* ExtensionOf(ImageProbe::Format format)
{
    switch (format) {
    case ImageProbe::Png: return "png";
    case ImageProbe::Gif: return "gif";
    case ImageProbe::Jpeg: return "jpg";
    case ImageProbe::Bmp: return "bmp";
    case ImageProbe::Ico: return "ico";
    case ImageProbe::Cur: return "cur";
    case ImageProbe::Unknown: break;
    }
    return "";
}

// Why a file was not read whole (ReadRegularFile).
enum class FileRead { Whole, NotAFile, Empty, TooLarge, Changed };

// The whole content of a regular file of at most maxBytes; for anything else why not (a folder, a
// FIFO or a device is never read, nor waited for).

FileRead ReadRegularFile(const std::string& path, long long maxBytes, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FileRead::NotAFile;
    struct stat info;
    FileRead why = FileRead::Whole;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        why = FileRead::NotAFile;
    else if (info.st_size <= 0)
        why = FileRead::Empty;
    else if (info.st_size > maxBytes)
        why = FileRead::TooLarge;
    if (why != FileRead::Whole) {
        close(fd);
        return why;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // A file that grew or shrank while it was read is taken as it was at its end: not at all.
    char extra;
    const bool ok = done == bytes.size() && read(fd, &extra, 1) == 0;
    close(fd);
    return ok ? FileRead::Whole : FileRead::Changed;
}

}  // namespace

long long PanelContacts::MaxDroppedPhotoBytes()
{
    return HttpClient::GetSettings().maxPhotoBytes;
}
// ---------------------------------------------------------------------------------------------
// Photos

bool PanelContacts::BusyWithPhotos()
{
    return !downloads.empty() || dropping || photoPending || (thumbnails != nullptr && thumbnails->Busy());
}

void PanelContacts::RequestThumbnail(Contact* record)
{
    const auto it = known.find(record);
    if (it != known.end() && thumbnails != nullptr)
        thumbnails->Request(it->second.key, it->second.contactId);
}

void PanelContacts::ApplyThumbnail(PhotoThumbnails::Key key, const wxImage& thumbnail)
{
    // Only the row that still holds the contact asked for: a deleted or replaced one is gone from here.
    const auto it = byKey.find(key);
    if (it == byKey.end())
        return;
    ItemDescriptor* row = GetRowForObject(it->second);
    if (row == nullptr)
        return;
    row->image = wxBitmap(thumbnail);
    UpdateTableViewCell(row);
}

void PanelContacts::OnLoadPhoto(wxCommandEvent&)
{
    if (currentRecord == nullptr || photoLoaded || photoPending || downloads.count(currentContactId) != 0)
        return;
    const int position = PositionOf(currentRecord);
    if (position < 0 || Global::DatabaseInstance == nullptr)
        return;
    Global::DatabaseInstance->LoadContact(position, currentRecord);
    wxString url = currentRecord->photoUrl;
    const wxString contactId = currentRecord->contactId;
    currentRecord->ShredData();
    if (url.empty() || !Web::IsContactId(contactId)) {
        CryptoHelper::ShredString(url);
        return;
    }
    // The download runs beside the window; its result is applied by number, so a contact deleted or
    // replaced meanwhile is not mixed up with another.
    auto batch = std::make_unique<WebBatch>(1);
    const std::string number(contactId.utf8_str());
    batch->Start({WebBatch::Photo(url, contactId)}, nullptr, [this, number] {
        CallAfter([this, number] { PhotoDownloaded(wxString::FromUTF8(number.c_str())); });
    });
    downloads[contactId] = std::move(batch);
    CryptoHelper::ShredString(url);
}

void PanelContacts::ForgetPhotos(const wxString& contactId)
{
    // A download still under way would write its file after the contact went.
    StopPhotoDownload(contactId);
    // Every photo of the number goes, and fetches that read their address before now store nothing
    // (the "Download Icons and Photos" of every record runs without the lock): the next contact
    // given the number must not show this one's photo.
    for (int i = 0; i < 64 && Web::RemovePhoto(contactId); ++i) {
    }
}

void PanelContacts::StopPhotoDownload(const wxString& contactId)
{
    const auto it = downloads.find(contactId);
    if (it == downloads.end())
        return;
    // A stopped download stores nothing, and one that finished has stored its file by now.
    it->second->Stop();
    it->second->Wait();
    downloads.erase(it);
}

void PanelContacts::PhotoDownloaded(const wxString& contactId)
{
    if (downloads.erase(contactId) == 0)
        return;  // stopped: its contact went
    if (Contact* record = FindContact(contactId))
        RequestThumbnail(record);
    if (currentRecord != nullptr && currentContactId == contactId && !photoLoaded) {
        photoLoaded = Web::LoadPhoto(contactId, photo, &photoPending);
        ShowPhoto(true);
        // A stored photo is decoded on a worker: whether it shows is known when it comes back.
        tellWhenNoPhoto = photoPending;
        if (!photoLoaded && !photoPending)
            TellNoPhotoDownloaded();
    }
}

void PanelContacts::OnDropFiles(wxDropFilesEvent& event)
{
    if (event.GetNumberOfFiles() <= 0 || event.GetFiles() == nullptr)
        return;
    // A refused drop says why: otherwise the user cannot tell a refusal from a drop that did not arrive.
    const wxChar* caption = wxT("Photo");
    if (currentRecord == nullptr) {
        Tell(wxT("A photo is dropped onto a saved contact: please select the contact (or save the new one) first."),
             caption, wxOK | wxICON_INFORMATION);
        return;
    }
    if (photoLoaded || photoPending || dropping) {
        Tell(wxT("This contact has a photo already: the dropped file was not taken."), caption,
             wxOK | wxICON_INFORMATION);
        return;
    }
    if (!Web::IsContactId(currentContactId) || Global::AppDataPath.empty()) {
        Tell(wxT("The dropped file did not become the contact's photo:\n\nThis contact has no number its photo could "
                 "be stored under.\n"),
             caption, wxOK | wxICON_EXCLAMATION);
        return;
    }
    // The files are read and their pictures decoded on a worker (a picture may cost its decoder
    // seconds); the first that is a whole picture becomes the photo when it comes back.
    std::vector<std::string> paths;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
        paths.emplace_back(event.GetFiles()[i].utf8_str());
    dropping = true;
    const std::string contactId(currentContactId.utf8_str());
    const long long maxBytes = MaxDroppedPhotoBytes();
    std::shared_ptr<bool> alive = pageAlive;
    PictureWorkers::Submit([this, paths, contactId, maxBytes, alive](const std::shared_ptr<const std::atomic<bool>>& stopped) {
        auto taken = std::make_shared<DroppedPhoto>(PrepareDroppedPhotos(paths, maxBytes));
        // Also when stopped: the page learns that the drop has ended (not after the exit's Shutdown).
        PictureWorkers::HandOver(
            stopped,
            [this, taken, contactId, alive, stopped] {
                if (*alive)
                    DroppedPhotoReady(*taken, contactId, stopped->load());
            },
            true);
    });
}

PanelContacts::DroppedPhoto PanelContacts::PrepareDroppedPhotos(const std::vector<std::string>& paths,
                                                                 long long maxBytes)
{
    DroppedPhoto result;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string refusal = PrepareDroppedPhoto(paths[i], maxBytes, result);
        if (refusal.empty())
            return result;
        if (i < 5)
            result.reasons += refusal + "\n";
        else if (i == 5)
            result.reasons += "...\n";
    }
    result.stored.clear();
    return result;
}

std::string PanelContacts::PrepareDroppedPhoto(const std::string& path, long long maxBytes, DroppedPhoto& result)
{
    const std::string shown = "'" + path + "'";
    if (path.empty())
        return "A file without a name cannot be read.";
    // Only a regular file that holds a whole picture the program shows, within the size of a photo
    // (a photo beyond the photo limits would never be shown), decoded within its bound.
    std::string bytes;
    switch (ReadRegularFile(Native(wxString::FromUTF8(path.c_str())), maxBytes, bytes)) {
    case FileRead::Whole:
        break;
    case FileRead::NotAFile:
        return shown + " is not a file that can be read (a folder, a device, or a file that is gone).";
    case FileRead::Empty:
        return shown + " is empty.";
    case FileRead::TooLarge:
        return shown + " is larger than a photo may be (" + std::to_string(maxBytes) + " bytes at most).";
    case FileRead::Changed:
        return shown + " changed while it was read.";
    }
    const std::string notAPicture =
        shown + " is not a picture: only pictures (PNG, JPEG, GIF, BMP or ICO) become a contact's photo.";
    ImageProbe probe;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!probe.Probe(data, bytes.size()))
        return notAPicture;
    switch (WebPicture::Prepare(data, bytes.size(), WebPicture::Photo, result.stored)) {
    case PictureDecoder::Decoded:
        break;
    case PictureDecoder::TooCostly:
        return shown + " would take too long to decode, so it cannot be shown.";
    case PictureDecoder::Stopped:
        return shown + " was not read to its end.";
    default:
        return shown + " is cut short, damaged or larger than " + std::to_string(WebPicture::PhotoMaxSide) + " x " +
               std::to_string(WebPicture::PhotoMaxSide) + " pixels, so it cannot be shown.";
    }
    // The file keeps its own extension; one without gets its format's.
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    result.extension = dot == std::string::npos || dot == 0 ? ExtensionOf(probe.format) : name.substr(dot + 1);
    result.shown = shown;
    return std::string();
}

void PanelContacts::DroppedPhotoReady(const DroppedPhoto& taken, const std::string& contactId, bool stopped)
{
    dropping = false;
    if (stopped || currentRecord == nullptr || currentContactId != wxString::FromUTF8(contactId.c_str()) ||
        photoLoaded)
        return;  // signed out, or another contact is shown now
    const wxChar* caption = wxT("Photo");
    wxString refusal;
    if (!taken.stored.empty()) {
        const std::string name = Native(currentContactId + wxT(".") + wxString::FromUTF8(taken.extension.c_str()));
        const std::string folder = Native(Web::GetPhotoFolderPath());
        if (name.empty() || name.find('/') != std::string::npos)
            refusal = wxString::FromUTF8(taken.shown.c_str()) +
                      wxT(" is not a picture: only pictures (PNG, JPEG, GIF, BMP or ICO) become a contact's photo.");
        else if (folder.empty() || !CacheFile::MakeFolder(folder) ||
                 CacheFile::Publish(folder, name, taken.stored.data(), taken.stored.size()) != CacheFile::Written)
            refusal = wxString::FromUTF8(taken.shown.c_str()) + wxT(" could not be stored in the photo folder '") +
                      Web::GetPhotoFolderPath() + wxT("'.");
        if (refusal.empty()) {
            photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
            ShowPhoto(true);
            return;
        }
    }
    Tell(wxT("The dropped file did not become the contact's photo:\n\n") + wxString::FromUTF8(taken.reasons.c_str()) +
             (refusal.empty() ? wxString() : refusal + wxT("\n")),
         caption, wxOK | wxICON_EXCLAMATION);
}
