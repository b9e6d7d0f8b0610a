#include "web/web.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "core/app/global.h"
#include "core/crypto/bytearray.h"
#include "core/pictures/imageprobe.h"
#include "web/cache/cachefile.h"
#include "web/cache/httpclient.h"
#include "web/cache/iconlinks.h"
#include "web/cache/picturecache.h"
#include "web/cache/webpicture.h"
#include "web/exchange/wipingstorage.h"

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

bool IsFile(const char* path)
{
    struct stat info;
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFile(const std::string& path) { return IsFile(path.c_str()); }

// A text as the file system takes it, converted straight into storage that is wiped when it goes
// (no converting copy on the way); empty when the text cannot be written in that encoding.
WipingString WipedNative(const wxString& text)
{
    WipingString native;
    const wchar_t* wide = text.wc_str();
    const size_t length = wxConvFile.FromWChar(nullptr, 0, wide);
    if (length == wxCONV_FAILED || length == 0)
        return native;
    native.resize(length);
    if (wxConvFile.FromWChar(&native[0], length, wide) == wxCONV_FAILED) {
        WipeAndClear(native);
        return native;
    }
    native.resize(length - 1);  // less the terminating NUL
    return native;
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

// A cached file worth keeping: a whole picture within the limits of its role, which the loaders
// will decode.
bool HoldsPicture(const std::string& path, WebPicture::Role role)
{
    std::string bytes;
    // Only regular files are opened: a pipe under the icon's name would block the reader.
    return IsFile(path) && ReadFile(path, bytes, ImageProbe::MaxFileSize) &&
           WebPicture::IsAcceptable(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), role);
}

// Only an answer that decodes whole as a picture of its role is stored: a web page, an error page, a
// picture cut short or one too large to decode would otherwise stand in the icon's place for good.
bool DecodesAsPicture(const std::string& bytes, WebPicture::Role role)
{
    wxImage image;
    return !bytes.empty() &&
           WebPicture::Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), role, image);
}

// What the requests of one download met: whether any server answered.
struct Attempt {
    bool answered = false;
    Web::Fetched Failed() const { return answered ? Web::NoPicture : Web::NoAnswer; }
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

// Fetches an address into folder/name unless a picture is there already.
Web::Fetched FetchInto(const std::string& url, const std::string& folder, const std::string& name,
                       long long maxBytes, WebPicture::Role role, Attempt& attempt,
                       const PhotoGuard* guard = nullptr)
{
    const std::string target = folder + "/" + name;
    if (HoldsPicture(target, role))
        return Web::Stored;
    const HttpClient::Response response = HttpClient::Get(url, maxBytes);
    if (response.status != 0)
        attempt.answered = true;
    if (!response.complete || !DecodesAsPicture(response.body, role))
        return attempt.Failed();
    std::unique_lock<std::mutex> lock(photoMarkMutex, std::defer_lock);
    if (guard != nullptr) {
        lock.lock();
        if (CurrentPhotoMark(guard->contactId) != guard->mark)
            return Web::NoPicture;  // the contact went while its photo was fetched
    }
    // A file that holds no picture (an error page kept by an older version, a file cut short, one too
    // large to show) is replaced; a picture never is.
    struct stat info;
    if (lstat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (HoldsPicture(target, role))
            return Web::Stored;
        CacheFile::Remove(target);
    }
    switch (CacheFile::Publish(folder, name, response.body.data(), response.body.size())) {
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
        if (response.status != 0)
            attempt.answered = true;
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
// Looked at in a buffer on the stack, wiped afterwards: the domain may come from an account's name.
bool IsAddressLiteral(const char* domain, size_t length)
{
    const bool bracketed = length > 0 && domain[0] == '[';
    const char* stop = static_cast<const char*>(std::memchr(domain, bracketed ? ']' : ':', length));
    if (bracketed && stop == nullptr)
        return false;
    const char* from = bracketed ? domain + 1 : domain;
    const size_t n = static_cast<size_t>((stop != nullptr ? stop : domain + length) - from);
    char host[64];
    if (n >= sizeof host)
        return false;  // longer than any address written out
    std::memcpy(host, from, n);
    host[n] = '\0';
    in6_addr address6;
    in_addr address4;
    const bool literal =
        bracketed ? inet_pton(AF_INET6, host, &address6) == 1 : inet_pton(AF_INET, host, &address4) == 1;
    CryptoHelper::SecureZero(host, sizeof host);
    return literal;
}

bool IsAddressLiteral(const std::string& domain) { return IsAddressLiteral(domain.data(), domain.size()); }

// The same of characters [begin, end) of a text, read in place: an address is ASCII up to its port.
bool IsAddressLiteral(const wxString& text, size_t begin, size_t end)
{
    if (end <= begin)
        return false;
    const bool bracketed = text[begin] == '[';
    size_t stop = text.find(bracketed ? ']' : ':', begin);
    if (stop == wxString::npos || stop >= end) {
        if (bracketed)
            return false;
        stop = end;
    } else if (bracketed) {
        ++stop;
    }
    char narrow[64];
    if (stop - begin >= sizeof narrow)
        return false;
    bool ascii = true;
    for (size_t i = begin; i < stop && ascii; ++i) {
        const wxUint32 c = static_cast<wxUint32>(text[i].GetValue());
        ascii = c > 0 && c < 0x80;
        narrow[i - begin] = static_cast<char>(c);
    }
    const bool literal = ascii && IsAddressLiteral(narrow, stop - begin);
    CryptoHelper::SecureZero(narrow, sizeof narrow);
    return literal;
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

Web::Fetched DownloadIconsOfDomain(const wxString& domain, bool secure)
{
    if (!Web::IsCacheableDomain(domain) || Native(domain).empty())
        return Web::NothingToFetch;
    Attempt attempt;
    PageReader reader(attempt);
    const Web::Fetched shortcut = DownloadIcon(reader, attempt, domain, secure, ShortcutIcon);
    const Web::Fetched touch = DownloadIcon(reader, attempt, domain, secure, TouchIcon);
    return shortcut == Web::Stored || touch == Web::Stored ? Web::Stored : attempt.Failed();
}

bool IsSecureAddress(const wxString& address) { return address.Lower().StartsWith(wxT("https://")); }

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
    // An account's name is the address its icon is looked up by: only positions into the address are
    // moved, and one text is made, the caller's to wipe (a cut copy on the way would be freed
    // unwiped; one returned object, as wxString has no move).
    size_t begin = 0, end = address.length();
    const size_t scheme = address.find(wxT("://"));
    if (scheme != wxString::npos && scheme + 3 < end)
        begin = scheme + 3;
    const size_t slash = address.find('/', begin);
    if (slash != wxString::npos && slash > begin)
        end = slash;
    // An IP address names one machine: shortening it would name another.
    if (!IsAddressLiteral(address, begin, end)) {
        for (;;) {
            size_t first = address.find('.', begin);
            if (first >= end)
                first = wxString::npos;
            size_t last = end > begin ? address.rfind('.', end - 1) : wxString::npos;
            if (last != wxString::npos && last < begin)
                last = wxString::npos;
            if (first == wxString::npos || first == begin || first >= last)
                break;
            begin = first + 1;
        }
    }
    wxString domain;
    if (end > begin) {
        domain.reserve(end - begin);
        domain.append(address, begin, end - begin);
    }
    return domain;
}

bool Web::IsCacheableDomain(const wxString& domain)
{
    // The domain names a file in the icon folder and the host asked for: a host name of letters,
    // digits, "-", "_" and inner full stops, with an optional port of digits. Read in place: the
    // domain may be an account's name, and a cut copy would be freed unwiped.
    const size_t length = domain.length();
    if (length == 0 || length > 260 || domain[0] == '.' || domain.find(wxT("..")) != wxString::npos)
        return false;
    size_t hostEnd = length;
    size_t colon = domain.find(':');
    if (domain[0] == '[') {
        // An IPv6 address: the brackets hold hexadecimal digits, colons and full stops only (what the
        // address parser takes), and only a port may follow.
        const size_t close = domain.find(']');
        if (close == wxString::npos || !IsAddressLiteral(domain, 0, close + 1))
            return false;
        if (close + 1 == length)
            return true;
        if (domain[close + 1] != ':')
            return false;
        colon = close + 1;
    }
    if (colon != wxString::npos) {
        const size_t port = length - colon - 1;
        if (port == 0 || port > 5)
            return false;
        for (size_t i = colon + 1; i < length; ++i)
            if (domain[i] < '0' || domain[i] > '9')
                return false;
        hostEnd = colon;
        if (domain[0] == '[')
            return true;
    }
    if (hostEnd == 0 || domain[hostEnd - 1] == '.')
        return false;
    for (size_t i = 0; i < hostEnd; ++i) {
        const unsigned long code = domain[i].GetValue();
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
    return FetchIcons(firstAddress, secondAddress) == Stored;
}

Web::Fetched Web::FetchIcons(const wxString& firstAddress, const wxString& secondAddress)
{
    // Off the main thread a toolkit log message would later pop up as a message box.
    wxLogNull quiet;
    wxString first = GetDomain(firstAddress), second = GetDomain(secondAddress);
    bool firstSecure = IsSecureAddress(firstAddress), secondSecure = IsSecureAddress(secondAddress);
    if (first.empty()) {
        first = second;
        firstSecure = secondSecure;
        second.clear();
    }
    if (first.empty() || (!IsCacheableDomain(first) && !IsCacheableDomain(second)))
        return NothingToFetch;
    if (Global::AppDataPath.empty() || !wxFileName::DirExists(Global::AppDataPath) ||
        !CacheFile::MakeFolder(Native(GetIconFolderPath())))
        return NoPicture;
    const Fetched result = DownloadIconsOfDomain(first, firstSecure);
    if (result == Stored || second.empty() || second == first)
        return result;
    // The better of the two: an answer from either site is an answer.
    return std::max(result, DownloadIconsOfDomain(second, secondSecure));
}

bool Web::FetchPhoto(const wxString& url, const wxString& contactId)
{
    return FetchPhoto(url, contactId, PhotoMark(contactId)) == Stored;
}

Web::Fetched Web::FetchPhoto(const wxString& url, const wxString& contactId, unsigned long mark)
{
    wxLogNull quiet;
    if (url.empty() || !IsContactId(contactId))
        return NothingToFetch;
    if (Global::AppDataPath.empty())
        return NoPicture;
    const wxString extension = PhotoExtension(url);
    const std::string folder = Native(GetPhotoFolderPath());
    if (extension.empty() || !CacheFile::MakeFolder(folder))
        return NoPicture;
    Attempt attempt;
    const PhotoGuard guard{Native(contactId), mark};
    return FetchInto(Native(url), folder, Native(contactId + wxT(".") + extension),
                     HttpClient::GetSettings().maxPhotoBytes, WebPicture::Photo, attempt, &guard);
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
    if (!IsCacheableDomain(domain) || Global::AppDataPath.empty())
        return PictureCache::Transparent(maxWidth, maxHeight);
    // The domain is an account's name as often as not: its narrow forms and the paths made of it
    // are wiped when they go.
    const WipingString host = WipedNative(domain);
    if (host.empty())
        return PictureCache::Transparent(maxWidth, maxHeight);
    const std::string folder = Native(GetIconFolderPath());
    const auto name = [&host](const wxString& extension) {
        const std::string tail = "." + Native(extension);
        WipingString made;
        made.reserve(host.size() + tail.size());
        made.append(host).append(tail.data(), tail.size());
        return made;
    };
    const auto inFolder = [&folder](const WipingString& file) {
        WipingString path;
        path.reserve(folder.size() + 1 + file.size());
        path.append(folder.data(), folder.size()).append("/").append(file);
        return path;
    };
    const WipingString firstName = name(firstExtension);
    const WipingString secondName = name(secondExtension);
    wxBitmap bitmap;
    if (PictureCache::Load(inFolder(firstName).c_str(), PictureCache::Icon, maxWidth, maxHeight, minWidth, minHeight,
                           bitmap))
        return bitmap;
    WipingString path = inFolder(secondName);
    if (!IsFile(path.c_str())) {
        // Any cached icon whose name holds the domain (another host of the same site).
        const WipingString other = PictureCache::FirstBaseNameContaining(folder, host, firstName, secondName);
        path = other.empty() ? WipingString() : inFolder(other);
    }
    PictureCache::Load(path.c_str(), PictureCache::Icon, maxWidth, maxHeight, minWidth, minHeight, bitmap);
    return bitmap;
}

namespace {

// An icon of an address's site: the domain cut from it is wiped after the look-up.
wxBitmap LoadIconOfAddress(const wxString& address, const wxString& first, const wxString& second, int maxSide,
                           int minSide)
{
    wxString domain = Web::GetDomain(address);
    wxBitmap icon = Web::LoadDownloadedIcon(domain, first, second, maxSide, maxSide, minSide, minSide);
    CryptoHelper::ShredString(domain);
    return icon;
}

}  // namespace

wxBitmap Web::LoadSmallIcon(const wxString& address)
{
    return LoadIconOfAddress(address, wxT("ico"), wxT("png"), 24, 16);
}

wxBitmap Web::LoadLargeIcon(const wxString& address)
{
    return LoadIconOfAddress(address, wxT("png"), wxT("ico"), 32, 32);
}

wxBitmap Web::LoadTouchIcon(const wxString& address)
{
    return LoadIconOfAddress(address, wxT("png"), wxT("ico"), 64, 64);
}

bool Web::LoadPhoto(const wxString& contactId, wxBitmap& bitmap)
{
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = IsContactId(contactId) && !Global::AppDataPath.empty()
                                 ? PictureCache::FirstStartingWith(folder, Native(contactId) + ".")
                                 : std::string();
    const std::string path = name.empty() ? std::string() : folder + "/" + name;
    return PictureCache::Load(path.c_str(), PictureCache::Photo, 240, 180, 240, 180, bitmap);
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
    // A photo too large to decode, or cut short, is not shown (and never decoded).
    wxImage image;
    if (!WebPicture::Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), WebPicture::Photo,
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
    // Under the lock a fetch stores under: one that read its address before this stores nothing now.
    std::lock_guard<std::mutex> lock(photoMarkMutex);
    ++photoMarks[Native(contactId)];
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = PictureCache::FirstStartingWith(folder, Native(contactId) + ".");
    return !name.empty() && CacheFile::Remove(folder + "/" + name);
}
