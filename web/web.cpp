#include "web/web.h"

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "core/global.h"
#include "core/imageprobe.h"
#include "web/cache/cachefile.h"
#include "web/cache/httpclient.h"
#include "web/cache/iconlinks.h"
#include "web/cache/picturecache.h"

const wxString Web::IconUrl = wxT("http://www.%s/%s.%s");
const wxString Web::IconFolder = wxT("icons");
const wxString Web::PhotoFolder = wxT("photos");

namespace {

// A path or name as the file system takes it; empty when the text cannot be written in its encoding.
std::string Native(const wxString& text)
{
    const wxCharBuffer buffer = text.fn_str();
    return buffer.data() == nullptr ? std::string() : std::string(buffer.data(), buffer.length());
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadFile(const std::string& path, std::string& bytes, long long maxBytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    bytes.clear();
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0 && static_cast<long long>(bytes.size()) <= maxBytes)
        bytes.append(buffer, n);
    fclose(file);
    return static_cast<long long>(bytes.size()) <= maxBytes;
}

// A cached file worth keeping: one whose headers name a picture the loaders will decode.
bool HoldsPicture(const std::string& path)
{
    std::string bytes;
    ImageProbe probe;
    // Only regular files are opened: a pipe under the icon's name would block the reader.
    return IsFile(path) && ReadFile(path, bytes, ImageProbe::MaxFileSize) &&
           probe.Probe(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Only an answer that decodes as a picture is stored: a web page, an error page or a cut-off picture
// would otherwise stand in the icon's place for good.
bool DecodesAsPicture(const std::string& bytes)
{
    wxImage image;
    return !bytes.empty() && Global::LoadImageW(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), image);
}

// Fetches an address into folder/name unless a picture is there already; true when one is there now.
bool FetchInto(const std::string& url, const std::string& folder, const std::string& name, long long maxBytes)
{
    const std::string target = folder + "/" + name;
    if (HoldsPicture(target))
        return true;
    const HttpClient::Response response = HttpClient::Get(url, maxBytes);
    if (!response.complete || !DecodesAsPicture(response.body))
        return false;
    // A file that holds no picture (an error page kept by an older version, a file cut short) is
    // replaced; a picture never is.
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (HoldsPicture(target))
            return true;
        CacheFile::Remove(target);
    }
    switch (CacheFile::Publish(folder, name, response.body.data(), response.body.size())) {
    case CacheFile::Written: return true;
    case CacheFile::Exists: return HoldsPicture(target);
    case CacheFile::Failed: break;
    }
    return false;
}

struct Page {
    bool ok = false;
    std::string finalUrl;
    IconLinks links;
};

// The pages one download reads: each at most once, whichever icons are looked for in it.
class PageReader {
public:
    const Page& Read(const std::string& address)
    {
        // "http://example.com" and "http://example.com/" are one page.
        const std::string normalised = IconLinks::Resolve(address, address);
        const std::string url = normalised.empty() ? address : normalised;
        const auto known = pages.find(url);
        if (known != pages.end())
            return known->second;
        Page page;
        const HttpClient::Response response =
            HttpClient::Get(url, HttpClient::GetSettings().maxPageBytes, true);
        if (response.complete) {
            page.ok = true;
            page.finalUrl = response.finalUrl.empty() ? url : response.finalUrl;
            page.links = IconLinks::Parse(response.body);
            pages.emplace(page.finalUrl, page);  // a link to where a redirect led is not read again
        }
        return pages.insert_or_assign(url, std::move(page)).first->second;
    }

private:
    std::map<std::string, Page> pages;
};

// The address of the icon that a page links with the rel value; when the page links none, the
// page's first link is followed once and searched the same way.
std::string IconUrlOfPage(PageReader& reader, const std::string& pageUrl, const std::string& rel, bool followFirstLink)
{
    const Page& page = reader.Read(pageUrl);
    if (!page.ok)
        return std::string();
    const std::string href = page.links.IconHref(rel);
    const std::string url = href.empty() ? std::string() : IconLinks::Resolve(page.finalUrl, href);
    if (!url.empty() || !followFirstLink)
        return url;
    const std::string next = IconLinks::Resolve(page.finalUrl, page.links.FirstHref());
    return next.empty() ? std::string() : IconUrlOfPage(reader, next, rel, false);
}

struct IconKind {
    const char* rel;
    const char* fallbackBaseName;
    const char* extension;
};
const IconKind ShortcutIcon{"shortcut icon", "favicon", "ico"};
const IconKind TouchIcon{"apple-touch-icon", "apple-touch-icon", "png"};

bool DownloadIcon(PageReader& reader, const wxString& domain, const IconKind& kind)
{
    const std::string folder = Native(Web::GetIconFolderPath());
    const std::string host = Native(domain);
    const std::string name = host + "." + kind.extension;
    if (HoldsPicture(folder + "/" + name))
        return true;
    std::string url = IconUrlOfPage(reader, "http://" + host, kind.rel, true);
    if (url.empty())
        url = IconUrlOfPage(reader, "http://www." + host, kind.rel, true);
    if (url.empty())
        url = Native(wxString::Format(Web::IconUrl, domain, kind.fallbackBaseName, kind.extension));
    return FetchInto(url, folder, name, HttpClient::GetSettings().maxIconBytes);
}

bool DownloadIconsOfDomain(PageReader& reader, const wxString& domain)
{
    if (!Web::IsCacheableDomain(domain) || Native(domain).empty())
        return false;
    const bool shortcut = DownloadIcon(reader, domain, ShortcutIcon);
    const bool touch = DownloadIcon(reader, domain, TouchIcon);
    return shortcut || touch;
}

// The photo's extension from its address: after the last full stop, lower-cased; empty unless it
// is one of the picture types the contacts page shows.
wxString PhotoExtension(const wxString& url)
{
    const int dot = url.Find('.', true);
    if (dot <= 0 || static_cast<size_t>(dot) + 1 >= url.length())
        return wxString();
    const wxString extension = url.Mid(dot + 1).Lower();
    for (const char* accepted : {"png", "jpg", "jpeg", "gif"})
        if (extension == accepted)
            return extension;
    return wxString();
}

}  // namespace

wxString Web::GetIconFolderPath()
{
    return Global::AppDataPath + wxFileName::GetPathSeparator() + IconFolder;
}

wxString Web::GetPhotoFolderPath()
{
    return Global::AppDataPath + wxFileName::GetPathSeparator() + PhotoFolder;
}

wxString Web::GetIconFilePath(const wxString& baseName, const wxString& extension)
{
    return GetIconFolderPath() + wxT("/") + baseName + wxT(".") + extension;
}

wxString Web::GetPhotoFilePath(const wxString& baseName, const wxString& extension)
{
    return GetPhotoFolderPath() + wxT("/") + baseName + wxT(".") + extension;
}

wxString Web::GetDomain(const wxString& address)
{
    if (address.empty())
        return wxString();
    wxString text = address;
    const int scheme = text.Find(wxT("://"));
    if (scheme != wxNOT_FOUND && static_cast<size_t>(scheme) + 3 < text.length())
        text = text.Mid(scheme + 3);
    const int slash = text.Find('/');
    if (slash > 0)
        text = text.Left(slash);
    for (;;) {
        const int first = text.Find('.');
        const int last = text.Find('.', true);
        if (first <= 0 || first >= last)
            break;
        text = text.Mid(first + 1);
    }
    return text;
}

bool Web::IsCacheableDomain(const wxString& domain)
{
    // The domain names a file in the icon folder and the host asked for: a host name of letters,
    // digits, "-", "_" and inner full stops, with an optional port of digits.
    if (domain.empty() || domain.length() > 260 || domain[0] == '.' || domain.Find(wxT("..")) != wxNOT_FOUND)
        return false;
    wxString host = domain;
    const int colon = domain.Find(':');
    if (colon != wxNOT_FOUND) {
        const wxString port = domain.Mid(colon + 1);
        if (port.empty() || port.length() > 5 || !port.IsNumber() || port.Find('-') != wxNOT_FOUND ||
            port.Find('+') != wxNOT_FOUND)
            return false;
        host = domain.Left(colon);
    }
    if (host.empty() || host.Last() == '.')
        return false;
    for (const wxUniChar c : host) {
        const unsigned long code = c.GetValue();
        if (code < 0x80) {
            if (!((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') ||
                  code == '-' || code == '_' || code == '.'))
                return false;
        } else if (code < 0xA1 || (code >= 0x2000 && code <= 0x206F) || code == 0x3000 || code == 0xFEFF) {
            return false;  // controls, blanks and invisible marks; other letters of any script are fine
        }
    }
    return true;
}

bool Web::IsContactId(const wxString& contactId)
{
    if (contactId.empty() || contactId.length() > 20)
        return false;
    for (const wxUniChar c : contactId)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool Web::DownloadIcons(const wxString& firstAddress, const wxString& secondAddress)
{
    // Off the main thread a toolkit log message would later pop up as a message box.
    wxLogNull quiet;
    wxString first = GetDomain(firstAddress), second = GetDomain(secondAddress);
    if (first.empty()) {
        first = second;
        second.clear();
    }
    if (first.empty() || (!IsCacheableDomain(first) && !IsCacheableDomain(second)))
        return false;
    if (Global::AppDataPath.empty() || !wxFileName::DirExists(Global::AppDataPath) ||
        !CacheFile::MakeFolder(Native(GetIconFolderPath())))
        return false;
    PageReader reader;
    if (DownloadIconsOfDomain(reader, first))
        return true;
    return !second.empty() && second != first && DownloadIconsOfDomain(reader, second);
}

bool Web::FetchPhoto(const wxString& url, const wxString& contactId)
{
    wxLogNull quiet;
    if (url.empty() || !IsContactId(contactId) || Global::AppDataPath.empty())
        return false;
    const wxString extension = PhotoExtension(url);
    const std::string folder = Native(GetPhotoFolderPath());
    if (extension.empty() || !CacheFile::MakeFolder(folder))
        return false;
    return FetchInto(Native(url), folder, Native(contactId + wxT(".") + extension),
                     HttpClient::GetSettings().maxPhotoBytes);
}

void Web::DownloadPhoto(const wxString& url, const wxString& contactId) { FetchPhoto(url, contactId); }

wxBitmap Web::LoadDownloadedIcon(const wxString& domain, const wxString& firstExtension,
                                 const wxString& secondExtension, int maxWidth, int maxHeight, int minWidth,
                                 int minHeight)
{
    const std::string host = Native(domain);
    if (!IsCacheableDomain(domain) || host.empty() || Global::AppDataPath.empty())
        return PictureCache::Transparent(maxWidth, maxHeight);
    const std::string folder = Native(GetIconFolderPath());
    const std::string firstName = host + "." + Native(firstExtension);
    const std::string secondName = host + "." + Native(secondExtension);
    wxBitmap bitmap;
    if (PictureCache::Load(folder + "/" + firstName, maxWidth, maxHeight, minWidth, minHeight, bitmap))
        return bitmap;
    std::string path = folder + "/" + secondName;
    if (!IsFile(path)) {
        // Any cached icon whose name holds the domain (another host of the same site).
        const std::string other = PictureCache::FirstBaseNameContaining(folder, host, firstName, secondName);
        path = other.empty() ? std::string() : folder + "/" + other;
    }
    PictureCache::Load(path, maxWidth, maxHeight, minWidth, minHeight, bitmap);
    return bitmap;
}

wxBitmap Web::LoadSmallIcon(const wxString& address)
{
    return LoadDownloadedIcon(GetDomain(address), wxT("ico"), wxT("png"), 24, 24, 16, 16);
}

wxBitmap Web::LoadLargeIcon(const wxString& address)
{
    return LoadDownloadedIcon(GetDomain(address), wxT("png"), wxT("ico"), 32, 32, 32, 32);
}

wxBitmap Web::LoadTouchIcon(const wxString& address)
{
    return LoadDownloadedIcon(GetDomain(address), wxT("png"), wxT("ico"), 64, 64, 64, 64);
}

bool Web::LoadPhoto(const wxString& contactId, wxBitmap& bitmap)
{
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = IsContactId(contactId) && !Global::AppDataPath.empty()
                                 ? PictureCache::FirstStartingWith(folder, Native(contactId) + ".")
                                 : std::string();
    return PictureCache::Load(name.empty() ? std::string() : folder + "/" + name, 240, 180, 240, 180, bitmap);
}

wxBitmap Web::GetPhotoThumbnail(wxBitmap bitmap)
{
    wxBitmap thumbnail;
    if (!bitmap.IsOk() || !Global::LoadBitmapFromImage(bitmap.ConvertToImage(), 66, 50, 66, 50, thumbnail))
        return wxBitmap();
    return thumbnail;
}

bool Web::LoadPhotoThumbnail(const wxString& contactId, wxImage& thumbnail)
{
    thumbnail = wxImage();
    if (!IsContactId(contactId) || Global::AppDataPath.empty())
        return false;
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = PictureCache::FirstStartingWith(folder, Native(contactId) + ".");
    std::string bytes;
    if (name.empty() || !IsFile(folder + "/" + name) || !ReadFile(folder + "/" + name, bytes, ImageProbe::MaxFileSize))
        return false;
    wxImage image;
    if (!Global::LoadImageW(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                            image) ||
        !Global::FitImage(image, 240, 180, 240, 180) || !Global::FitImage(image, 66, 50, 66, 50))
        return false;
    thumbnail = image;
    return true;
}

bool Web::RemovePhoto(const wxString& contactId)
{
    if (!IsContactId(contactId) || Global::AppDataPath.empty())
        return false;
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = PictureCache::FirstStartingWith(folder, Native(contactId) + ".");
    return !name.empty() && CacheFile::Remove(folder + "/" + name);
}
