#include "web/web.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "core/app/global.h"
#include "core/pictures/imageprobe.h"
#include "web/cache/cachefile.h"
#include "web/cache/downloadsession.h"
#include "web/cache/httpclient.h"
#include "web/cache/iconlinks.h"
#include "web/cache/picturecache.h"
#include "web/cache/sitedomain.h"
#include "web/cache/webpicture.h"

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

// A cached file worth keeping: a picture of its role in the stored form, or one that an older version
// stored as it came and that decodes within its bound (it is rewritten in the stored form now).
bool HoldsPicture(const std::string& path, WebPicture::Role role)
{
    // Only regular files are opened: a pipe under the icon's name would block the reader.
    if (!IsFile(path))
        return false;
    wxImage image;
    return PictureCache::DecodeFile(path, role == WebPicture::Icon ? PictureCache::Icon : PictureCache::Photo, image) ==
           PictureDecoder::Decoded;
}

// What the requests of one download met: whether any server answered, whether a link was refused for
// leading into the user's own network, and why a picture that came was not kept.
struct Attempt {
    bool answered = false;
    bool intoLocalNetwork = false;
    Web::Fetched refusal = Web::NothingToFetch;

    void Saw(const HttpClient::Response& response)
    {
        if (response.status != 0)
            answered = true;
        if (response.refused)
            intoLocalNetwork = true;
    }
    void Refused(PictureDecoder::Result result)
    {
        Web::Fetched why = Web::NothingToFetch;
        switch (result) {
        case PictureDecoder::TooCostly: why = Web::TooCostly; break;
        case PictureDecoder::TooLarge: why = Web::TooLarge; break;
        case PictureDecoder::CutShort: why = Web::CutShort; break;
        default: break;  // not a picture (a web page, an error page) or a stop
        }
        refusal = std::max(refusal, why);
    }
    Web::Fetched Failed() const
    {
        if (refusal != Web::NothingToFetch)
            return refusal;
        if (intoLocalNetwork)
            return Web::IntoLocalNetwork;
        return answered ? Web::NoPicture : Web::NoAnswer;
    }
};

// The photo marks: per contact number, how often its photos were removed. A photo fetch is stored
// only while its number's mark is the one read with its address, checked and stored under the lock.
std::mutex photoMarkMutex;
std::map<std::string, unsigned long> photoMarks;

struct PhotoGuard {
    std::string contactId;
    unsigned long mark;
};

unsigned long CurrentPhotoMark(const std::string& contactId)
{
    const auto it = photoMarks.find(contactId);
    return it == photoMarks.end() ? 0 : it->second;
}

// Fetches an address into folder/name, in the stored form, unless a picture is there already.
Web::Fetched FetchInto(const std::string& url, const std::string& folder, const std::string& name,
                       long long maxBytes, WebPicture::Role role, Attempt& attempt,
                       const PhotoGuard* guard = nullptr)
{
    const std::string target = folder + "/" + name;
    if (HoldsPicture(target, role))
        return Web::Stored;
    const HttpClient::Response response = HttpClient::Get(url, maxBytes);
    attempt.Saw(response);
    if (!response.complete || response.body.empty())
        return attempt.Failed();
    // Only an answer that decodes whole as a picture of its role, within its bounds, is stored: a web
    // page, an error page, a picture cut short, one too large or too costly to decode would otherwise
    // stand in the icon's place for good.
    std::string stored;
    const PictureDecoder::Result result = WebPicture::Prepare(
        reinterpret_cast<const unsigned char*>(response.body.data()), response.body.size(), role, stored);
    if (result != PictureDecoder::Decoded) {
        attempt.Refused(result);
        return attempt.Failed();
    }
    // Nothing is stored for a download that was stopped (a sign-out, the user's Stop Download).
    if (HttpClient::StopRequested())
        return attempt.Failed();
    std::unique_lock<std::mutex> lock(photoMarkMutex, std::defer_lock);
    if (guard != nullptr) {
        lock.lock();
        if (CurrentPhotoMark(guard->contactId) != guard->mark)
            return Web::NoPicture;  // the contact went while its photo was fetched
    }
    // A file that holds no picture (an error page kept by an older version, a file cut short, one too
    // large or costly to show) is replaced; a picture never is.
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (HoldsPicture(target, role))
            return Web::Stored;
        CacheFile::Remove(target);
    }
    switch (CacheFile::Publish(folder, name, stored.data(), stored.size())) {
    case CacheFile::Written: return Web::Stored;
    case CacheFile::Exists: return HoldsPicture(target, role) ? Web::Stored : Web::NoPicture;
    case CacheFile::Failed: break;
    }
    return Web::NoPicture;
}

struct Page {
    bool ok = false;
    std::string finalUrl;
    IconLinks links;
};

// The pages one download reads: each at most once, whichever icons are looked for in it.
class PageReader {
public:
    explicit PageReader(Attempt& attempt) : attempt(attempt) {}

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
        attempt.Saw(response);
        if (response.complete) {
            page.ok = true;
            page.finalUrl = response.finalUrl.empty() ? url : response.finalUrl;
            page.links = IconLinks::Parse(response.body);
            pages.emplace(page.finalUrl, page);  // a link to where a redirect led is not read again
        }
        return pages.insert_or_assign(url, std::move(page)).first->second;
    }

private:
    Attempt& attempt;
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

// The host part of a domain (without its port): an IPv4 address, or an IPv6 address in brackets.
bool IsAddressLiteral(const std::string& domain)
{
    std::string host = domain;
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        host = host.substr(1, close - 1);
        in6_addr address;
        return inet_pton(AF_INET6, host.c_str(), &address) == 1;
    }
    const size_t colon = host.find(':');
    if (colon != std::string::npos)
        host.resize(colon);
    in_addr address;
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// A site's icon over one scheme: its pages' links, else the fallback address. A host given as an IP
// address has no "www." variant.
Web::Fetched DownloadIconOver(const std::string& scheme, PageReader& reader, Attempt& attempt,
                              const std::string& folder, const std::string& host, const IconKind& kind)
{
    const bool literal = IsAddressLiteral(host);
    std::string url = IconUrlOfPage(reader, scheme + "://" + host, kind.rel, true);
    if (url.empty() && !literal)
        url = IconUrlOfPage(reader, scheme + "://www." + host, kind.rel, true);
    if (url.empty()) {
        const std::string file = std::string(kind.fallbackBaseName) + "." + kind.extension;
        if (literal)
            url = scheme + "://" + host + "/" + file;
        else if (scheme == "http")
            url = Native(wxString::Format(Web::IconUrl, wxString::FromUTF8(host), kind.fallbackBaseName,
                                          kind.extension));
        else
            url = scheme + "://www." + host + "/" + file;
    }
    return FetchInto(url, folder, host + "." + kind.extension, HttpClient::GetSettings().maxIconBytes,
                     WebPicture::Icon, attempt);
}

Web::Fetched DownloadIcon(PageReader& reader, Attempt& attempt, const wxString& domain, bool secure,
                          const IconKind& kind)
{
    const std::string folder = Native(Web::GetIconFolderPath());
    const std::string host = Native(domain);
    if (HoldsPicture(folder + "/" + host + "." + kind.extension, WebPicture::Icon))
        return Web::Stored;
    // An https site's icons come over https; plain http is the fallback.
    if (secure && DownloadIconOver("https", reader, attempt, folder, host, kind) == Web::Stored)
        return Web::Stored;
    return DownloadIconOver("http", reader, attempt, folder, host, kind);
}

Web::Fetched DownloadIconsOfDomain(const wxString& domain, bool secure, DownloadSession* session)
{
    if (!Web::IsCacheableDomain(domain) || Native(domain).empty())
        return Web::NothingToFetch;
    const std::string site = Native(domain);
    Web::Fetched known = Web::NothingToFetch;
    if (session != nullptr && session->KnownFailure(site, known))
        return known;
    // A site that trickles its answers holds the record this long at most, all its requests together.
    HttpClient::DeadlineScope deadline(std::chrono::steady_clock::now() +
                                       std::chrono::seconds(DownloadSession::SiteSeconds));
    Attempt attempt;
    PageReader reader(attempt);
    const Web::Fetched shortcut = DownloadIcon(reader, attempt, domain, secure, ShortcutIcon);
    const Web::Fetched touch = DownloadIcon(reader, attempt, domain, secure, TouchIcon);
    const Web::Fetched result = shortcut == Web::Stored || touch == Web::Stored ? Web::Stored : attempt.Failed();
    if (session != nullptr && !HttpClient::StopRequested())
        session->SiteDone(site, result);
    return result;
}

// The hosts of the addresses the user typed (and the site domain and its "www." host fetched for
// them): requests to them may reach the user's own network, since he named it himself.
std::vector<std::string> TypedHosts(std::initializer_list<wxString> addresses)
{
    std::vector<std::string> hosts;
    for (const wxString& address : addresses) {
        if (address.empty())
            continue;
        for (const wxString& host : {Web::GetHost(address), Web::GetSiteDomain(address)}) {
            std::string name = Native(host);
            const size_t colon = name.rfind(':');
            if (colon != std::string::npos && (name[0] != '[' || name.find(']') < colon))
                name.resize(colon);
            if (name.empty())
                continue;
            hosts.push_back(name);
            hosts.push_back("www." + name);
        }
    }
    return hosts;
}

bool IsSecureAddress(const wxString& address) { return address.Lower().StartsWith(wxT("https://")); }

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
    // An IP address names one machine: shortening it would name another.
    if (IsAddressLiteral(Native(text)))
        return text;
    for (;;) {
        const int first = text.Find('.');
        const int last = text.Find('.', true);
        if (first <= 0 || first >= last)
            break;
        text = text.Mid(first + 1);
    }
    return text;
}

wxString Web::GetHost(const wxString& address)
{
    wxString text = address;
    const int scheme = text.Find(wxT("://"));
    if (scheme != wxNOT_FOUND)
        text = text.Mid(scheme + 3);
    const size_t end = text.find_first_of(wxT("/?#\\"));
    if (end != wxString::npos)
        text = text.Left(end);
    const int at = text.Find('@', true);
    if (at != wxNOT_FOUND)
        text = text.Mid(at + 1);
    return text;
}

wxString Web::GetSiteDomain(const wxString& address)
{
    const wxString host = GetHost(address);
    const std::string native = Native(host);
    if (native.empty())
        return host;
    return wxString(SiteDomain::Registrable(native).c_str(), wxConvFile);
}

bool Web::IsCacheableDomain(const wxString& domain)
{
    // The domain names a file in the icon folder and the host asked for: a host name of letters,
    // digits, "-", "_" and inner full stops, with an optional port of digits. A name without a full
    // stop (a provider's name, "localhost") names no site on the web: it is never asked for.
    if (domain.empty() || domain.length() > 260 || domain[0] == '.' || domain.Find(wxT("..")) != wxNOT_FOUND)
        return false;
    wxString host = domain;
    int colon = domain.Find(':');
    if (domain[0] == '[') {
        // An IPv6 address: the brackets hold hexadecimal digits, colons and full stops only (what the
        // address parser takes), and only a port may follow.
        const int close = domain.Find(']');
        if (close == wxNOT_FOUND || !IsAddressLiteral(Native(domain.Left(close + 1))))
            return false;
        if (static_cast<size_t>(close) + 1 == domain.length())
            return true;
        if (domain[close + 1] != ':')
            return false;
        colon = close + 1;
    }
    if (colon != wxNOT_FOUND) {
        const wxString port = domain.Mid(colon + 1);
        if (port.empty() || port.length() > 5 || !port.IsNumber() || port.Find('-') != wxNOT_FOUND ||
            port.Find('+') != wxNOT_FOUND)
            return false;
        host = domain.Left(colon);
        if (host[0] == '[')
            return true;
    }
    if (host.empty() || host.Last() == '.' || host.Find('.') == wxNOT_FOUND)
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

wxString Web::PhotoExtension(const wxString& url)
{
    // The path's last segment, a query or a fragment aside (an address that libcurl cannot read is
    // cut at its first "?" or "#").
    std::string path;
    HttpClient::GlobalInit();
    std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), curl_url_cleanup);
    char* text = nullptr;
    const std::string native = Native(url);
    if (handle && curl_url_set(handle.get(), CURLUPART_URL, native.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(handle.get(), CURLUPART_PATH, &text, 0) == CURLUE_OK) {
        path = text;
        curl_free(text);
    } else {
        path = native.substr(0, native.find_first_of("?#"));
        const size_t scheme = path.find("://");
        const size_t slash = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    const std::string segment = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const size_t dot = segment.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= segment.size())
        return wxString();
    const wxString extension = wxString::FromUTF8(segment.substr(dot + 1).c_str()).Lower();
    for (const char* accepted : {"png", "jpg", "jpeg", "gif"})
        if (extension == accepted)
            return extension;
    return wxString();
}

bool Web::DownloadIcons(const wxString& firstAddress, const wxString& secondAddress)
{
    return FetchIcons(firstAddress, secondAddress) == Stored;
}

Web::Fetched Web::FetchIcons(const wxString& firstAddress, const wxString& secondAddress)
{
    return FetchIcons(firstAddress, secondAddress, nullptr);
}

Web::Fetched Web::FetchIcons(const wxString& firstAddress, const wxString& secondAddress, DownloadSession* session)
{
    // Off the main thread a toolkit log message would later pop up as a message box.
    wxLogNull quiet;
    wxString first = GetSiteDomain(firstAddress), second = GetSiteDomain(secondAddress);
    bool firstSecure = IsSecureAddress(firstAddress), secondSecure = IsSecureAddress(secondAddress);
    if (first.empty()) {
        first = second;
        firstSecure = secondSecure;
        second.clear();
    }
    // A provider's name that is no host ("Example Bank", "Chase") is no address: nothing is asked.
    if (!IsCacheableDomain(first)) {
        first = second;
        firstSecure = secondSecure;
        second.clear();
    }
    if (!IsCacheableDomain(second))
        second.clear();
    if (first.empty() || !IsCacheableDomain(first))
        return NothingToFetch;
    if (Global::AppDataPath.empty() || !wxFileName::DirExists(Global::AppDataPath) ||
        !CacheFile::MakeFolder(Native(GetIconFolderPath())))
        return NoPicture;
    HttpClient::PrivateHostsScope typed(TypedHosts({firstAddress, secondAddress}));
    const Fetched result = DownloadIconsOfDomain(first, firstSecure, session);
    if (result == Stored || second.empty() || second == first)
        return result;
    // The better of the two: an answer from either site is an answer.
    return std::max(result, DownloadIconsOfDomain(second, secondSecure, session));
}

bool Web::FetchPhoto(const wxString& url, const wxString& contactId)
{
    return FetchPhoto(url, contactId, PhotoMark(contactId)) == Stored;
}

Web::Fetched Web::FetchPhoto(const wxString& url, const wxString& contactId, unsigned long mark,
                             DownloadSession* session)
{
    wxLogNull quiet;
    if (url.empty() || !IsContactId(contactId))
        return NothingToFetch;
    // An address that names no picture the contacts page shows is not asked for.
    const wxString extension = PhotoExtension(url);
    if (extension.empty())
        return NothingToFetch;
    if (Global::AppDataPath.empty())
        return NoPicture;
    const std::string folder = Native(GetPhotoFolderPath());
    if (!CacheFile::MakeFolder(folder))
        return NoPicture;
    HttpClient::PrivateHostsScope typed(TypedHosts({url}));
    HttpClient::DeadlineScope deadline(std::chrono::steady_clock::now() +
                                       std::chrono::seconds(DownloadSession::SiteSeconds));
    Attempt attempt;
    const PhotoGuard guard{Native(contactId), mark};
    const Fetched result = FetchInto(Native(url), folder, Native(contactId + wxT(".") + extension),
                                     HttpClient::GetSettings().maxPhotoBytes, WebPicture::Photo, attempt, &guard);
    if (session != nullptr && !HttpClient::StopRequested())
        session->SiteDone(HttpClient::HostOf(Native(url)), result);
    return result;
}

unsigned long Web::PhotoMark(const wxString& contactId)
{
    std::lock_guard<std::mutex> lock(photoMarkMutex);
    return CurrentPhotoMark(Native(contactId));
}

void Web::DownloadPhoto(const wxString& url, const wxString& contactId) { FetchPhoto(url, contactId); }

wxBitmap Web::LoadDownloadedIcon(const wxString& domain, const wxString& firstExtension,
                                 const wxString& secondExtension, int maxWidth, int maxHeight, int minWidth,
                                 int minHeight)
{
    const std::string host = Native(domain);
    if (!IsCacheableDomain(domain) || host.empty() || Global::AppDataPath.empty())
        return PictureCache::Transparent(maxWidth, maxHeight);
    // The host's own icons, then its registrable domain's: never another site's whose name merely
    // holds the same letters.
    const std::string folder = Native(GetIconFolderPath());
    std::vector<std::string> paths;
    for (const std::string& name : {host, SiteDomain::Registrable(host)}) {
        for (const wxString& extension : {firstExtension, secondExtension}) {
            const std::string path = folder + "/" + name + "." + Native(extension);
            if (std::find(paths.begin(), paths.end(), path) == paths.end())
                paths.push_back(path);
        }
    }
    wxBitmap bitmap;
    PictureCache::Load(paths, PictureCache::Icon, maxWidth, maxHeight, minWidth, minHeight, bitmap);
    return bitmap;
}

wxBitmap Web::LoadSmallIcon(const wxString& address)
{
    return LoadDownloadedIcon(GetHost(address), wxT("ico"), wxT("png"), 24, 24, 16, 16);
}

wxBitmap Web::LoadLargeIcon(const wxString& address)
{
    return LoadDownloadedIcon(GetHost(address), wxT("png"), wxT("ico"), 32, 32, 32, 32);
}

wxBitmap Web::LoadTouchIcon(const wxString& address)
{
    return LoadDownloadedIcon(GetHost(address), wxT("png"), wxT("ico"), 64, 64, 64, 64);
}

bool Web::LoadPhoto(const wxString& contactId, wxBitmap& bitmap, bool* pending)
{
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = IsContactId(contactId) && !Global::AppDataPath.empty()
                                 ? PictureCache::FirstStartingWith(folder, Native(contactId) + ".")
                                 : std::string();
    const PictureCache::State state =
        PictureCache::Load(std::vector<std::string>{name.empty() ? std::string() : folder + "/" + name},
                           PictureCache::Photo, 240, 180, 240, 180, bitmap);
    if (pending != nullptr)
        *pending = state == PictureCache::Pending;
    return state == PictureCache::Shown;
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
    // A photo too large, too costly to decode, or cut short, is not shown (and decoded once at most).
    wxImage image;
    if (name.empty() || PictureCache::DecodeFile(folder + "/" + name, PictureCache::Photo, image) != PictureDecoder::Decoded ||
        !Global::FitImage(image, 240, 180, 240, 180) || !Global::FitImage(image, 66, 50, 66, 50))
        return false;
    thumbnail = image;
    return true;
}

bool Web::RemovePhoto(const wxString& contactId)
{
    if (!IsContactId(contactId) || Global::AppDataPath.empty())
        return false;
    // Under the lock a fetch stores under: one that read its address before this stores nothing now.
    std::lock_guard<std::mutex> lock(photoMarkMutex);
    ++photoMarks[Native(contactId)];
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = PictureCache::FirstStartingWith(folder, Native(contactId) + ".");
    return !name.empty() && CacheFile::Remove(folder + "/" + name);
}
