#include "web/web.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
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
#include "web/cache/downloadsession.h"
#include "web/cache/httpclient.h"
#include "web/cache/iconlinks.h"
#include "web/cache/picturecache.h"
#include "web/cache/sitedomain.h"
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

// The reverse of WipedNative: one text made, the caller's to wipe (the wide form on the way is wiped).
wxString FromWipedNative(const WipingString& native)
{
    wxString text;
    const size_t length = wxConvFile.ToWChar(nullptr, 0, native.c_str());
    if (length == wxCONV_FAILED || length <= 1)
        return text;
    WipingText wide(length);
    if (wxConvFile.ToWChar(wide.data(), length, native.c_str()) != wxCONV_FAILED) {
        text.reserve(length - 1);
        text.append(wide.data(), length - 1);
    }
    return text;
}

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

// A text made of a site's host (an address, a file's path) wiped whichever way the function that made
// it returns.
struct WebTextWipedOnReturn {
    std::string& text;
    ~WebTextWipedOnReturn() { CryptoHelper::SecureZero(&text[0], text.capacity()); }
};

// A site's host (made of a record's field: an account's name) as a std::string for the HTTP client,
// converted without a copy on the way, and wiped when it goes.
struct WipedHostText {
    std::string text;
    explicit WipedHostText(const wxString& domain)
    {
        const WipingString native = WipedNative(domain);
        text.reserve(native.size());
        text.append(native.data(), native.size());
    }
    ~WipedHostText() { CryptoHelper::SecureZero(&text[0], text.capacity()); }
    WipedHostText(const WipedHostText&) = delete;
    WipedHostText& operator=(const WipedHostText&) = delete;
};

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
    std::string target = folder + "/" + name;
    const WebTextWipedOnReturn targetWiped{target};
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
        std::string normalised = IconLinks::Resolve(address, address);
        const WebTextWipedOnReturn normalisedWiped{normalised};
        std::string url = normalised.empty() ? address : normalised;
        const WebTextWipedOnReturn urlWiped{url};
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
            if (page.finalUrl != url)
                pages.try_emplace(page.finalUrl, page);  // a link to where a redirect led is not read again
        }
        return pages.try_emplace(url, std::move(page)).first->second;
    }

    // The pages' addresses name the sites.
    ~PageReader()
    {
        for (auto& known : pages) {
            std::string& address = const_cast<std::string&>(known.first);
            CryptoHelper::SecureZero(&address[0], address.capacity());
            CryptoHelper::SecureZero(&known.second.finalUrl[0], known.second.finalUrl.capacity());
        }
    }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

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
    std::string href = page.links.IconHref(rel);
    const WebTextWipedOnReturn hrefWiped{href};
    std::string url = href.empty() ? std::string() : IconLinks::Resolve(page.finalUrl, href);
    if (!url.empty() || !followFirstLink)
        return url;
    std::string next = IconLinks::Resolve(page.finalUrl, page.links.FirstHref());
    const WebTextWipedOnReturn nextWiped{next};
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
    std::string page = scheme + "://" + host;
    const WebTextWipedOnReturn pageWiped{page};
    std::string url = IconUrlOfPage(reader, page, kind.rel, true);
    const WebTextWipedOnReturn urlWiped{url};
    if (url.empty() && !literal) {
        std::string wwwPage = scheme + "://www." + host;
        const WebTextWipedOnReturn wwwPageWiped{wwwPage};
        url = IconUrlOfPage(reader, wwwPage, kind.rel, true);
    }
    if (url.empty()) {
        // The fallback address (Web::IconUrl's form, "http://www.host/favicon.ico", over either
        // scheme; an address without "www."), made in place: no wide or growing copy of the host.
        const char* const file = kind.fallbackBaseName;
        url.reserve(scheme.size() + 7 + host.size() + 1 + std::strlen(file) + 1 + std::strlen(kind.extension));
        url.append(scheme).append(literal ? "://" : "://www.").append(host).append(1, '/').append(file);
        url.append(1, '.').append(kind.extension);
    }
    // Made without growing: "host + ..." would copy the host alone first, and free that copy unwiped.
    std::string name;
    name.reserve(host.size() + 1 + std::strlen(kind.extension));
    name.append(host).append(1, '.').append(kind.extension);
    const WebTextWipedOnReturn nameWiped{name};
    return FetchInto(url, folder, name, HttpClient::GetSettings().maxIconBytes, WebPicture::Icon, attempt);
}

Web::Fetched DownloadIcon(PageReader& reader, Attempt& attempt, const wxString& domain, bool secure,
                          const IconKind& kind)
{
    const std::string folder = Native(Web::GetIconFolderPath());
    // Converted without wxWidgets' converting copies (freed unwiped); the host is wiped when it goes.
    const WipedHostText host(domain);
    std::string stored = folder + "/" + host.text + "." + kind.extension;
    const WebTextWipedOnReturn storedWiped{stored};
    if (HoldsPicture(stored, WebPicture::Icon))
        return Web::Stored;
    // An https site's icons come over https; plain http is the fallback.
    if (secure && DownloadIconOver("https", reader, attempt, folder, host.text, kind) == Web::Stored)
        return Web::Stored;
    return DownloadIconOver("http", reader, attempt, folder, host.text, kind);
}

Web::Fetched DownloadIconsOfDomain(const wxString& domain, bool secure, DownloadSession* session)
{
    if (!Web::IsCacheableDomain(domain))
        return Web::NothingToFetch;
    const WipedHostText site(domain);
    if (site.text.empty())
        return Web::NothingToFetch;
    Web::Fetched known = Web::NothingToFetch;
    if (session != nullptr && session->KnownFailure(site.text, known))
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
        session->SiteDone(site.text, result);
    return result;
}

// The hosts of the addresses the user typed: requests to them may reach the user's own network,
// since he named it himself. Only the host as typed: the names made of it (its "www." name, its
// site's domain and that domain's "www." name) are a site's names like any its pages link, and a
// site's DNS may point them anywhere, so they are checked as linked names are.
// The addresses are records' fields (an account's name): every text made on the way is wiped, and
// the list is made without growing (HttpClient wipes it when its scope ends).
std::vector<std::string> TypedHosts(std::initializer_list<const wxString*> addresses)
{
    std::vector<std::string> hosts;
    hosts.reserve(addresses.size());
    for (const wxString* given : addresses) {
        const wxString& address = *given;
        if (address.empty())
            continue;
        wxString host = Web::GetHost(address);
        WipingString name = WipedNative(host);
        CryptoHelper::ShredString(host);
        const size_t colon = name.rfind(':');
        if (colon != WipingString::npos && (name[0] != '[' || name.find(']') < colon))
            name.resize(colon);
        if (name.empty())
            continue;
        hosts.emplace_back();
        hosts.back().reserve(name.size());
        hosts.back().append(name.data(), name.size());
    }
    return hosts;
}

// Read in place: a lower-cased copy of the address (a record's field) would be freed unwiped.
bool IsSecureAddress(const wxString& address)
{
    static const char scheme[] = "https://";
    if (address.length() < sizeof scheme - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof scheme; ++i)
        if (static_cast<wxUint32>(wxTolower(address[i])) != static_cast<wxUint32>(scheme[i]))
            return false;
    return true;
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

wxString Web::GetHost(const wxString& address)
{
    // As GetDomain: positions are moved, and one text is made, the caller's to wipe.
    size_t begin = 0, end = address.length();
    const size_t scheme = address.find(wxT("://"));
    if (scheme != wxString::npos)
        begin = scheme + 3;
    const size_t stop = begin < end ? address.find_first_of(wxT("/?#\\"), begin) : wxString::npos;
    if (stop != wxString::npos)
        end = stop;
    if (end > begin) {
        const size_t at = address.rfind('@', end - 1);
        if (at != wxString::npos && at >= begin)
            begin = at + 1;
    }
    wxString host;
    if (end > begin) {
        host.reserve(end - begin);
        host.append(address, begin, end - begin);
    }
    return host;
}

wxString Web::GetSiteDomain(const wxString& address)
{
    // The host and its narrow forms are wiped when they go: the address may be an account's name.
    wxString host = GetHost(address);
    const WipingString native = WipedNative(host);
    if (native.empty())
        return host;
    CryptoHelper::ShredString(host);
    return FromWipedNative(SiteDomain::Registrable(native));
}

bool Web::IsCacheableDomain(const wxString& domain)
{
    // The domain names a file in the icon folder and the host asked for: a host name of letters,
    // digits, "-", "_" and inner full stops, with an optional port of digits. A name without a full
    // stop (a provider's name, "localhost") names no site on the web: it is never asked for. Read in
    // place: the domain may be an account's name, and a cut copy would be freed unwiped.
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
    const size_t dot = domain.find('.');
    if (dot == wxString::npos || dot >= hostEnd)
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
    // The domains are made of records' fields (an account's name): wiped when they go, never copied.
    struct Domains {
        wxString first, second;
        ~Domains()
        {
            CryptoHelper::ShredString(first);
            CryptoHelper::ShredString(second);
        }
        void SecondFirst()
        {
            first.swap(second);
            CryptoHelper::ShredString(second);
        }
    } domains{GetSiteDomain(firstAddress), GetSiteDomain(secondAddress)};
    wxString& first = domains.first;
    wxString& second = domains.second;
    bool firstSecure = IsSecureAddress(firstAddress), secondSecure = IsSecureAddress(secondAddress);
    if (first.empty()) {
        domains.SecondFirst();
        firstSecure = secondSecure;
    }
    // A provider's name that is no host ("Example Bank", "Chase") is no address: nothing is asked.
    if (!IsCacheableDomain(first)) {
        domains.SecondFirst();
        firstSecure = secondSecure;
    }
    if (!IsCacheableDomain(second))
        CryptoHelper::ShredString(second);
    if (first.empty() || !IsCacheableDomain(first))
        return NothingToFetch;
    if (Global::AppDataPath.empty() || !wxFileName::DirExists(Global::AppDataPath) ||
        !CacheFile::MakeFolder(Native(GetIconFolderPath())))
        return NoPicture;
    HttpClient::PrivateHostsScope typed(TypedHosts({&firstAddress, &secondAddress}));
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
    HttpClient::PrivateHostsScope typed(TypedHosts({&url}));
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
    if (Global::AppDataPath.empty())
        return PictureCache::Transparent(maxWidth, maxHeight);
    // The domain is an account's name as often as not: its narrow forms and the paths made of it
    // are wiped when they go. Its icons are stored under the name lower-cased, without a trailing dot.
    const WipingString host = SiteDomain::Normalised(WipedNative(domain));
    wxString normalised = FromWipedNative(host);
    const bool cacheable = IsCacheableDomain(normalised);
    CryptoHelper::ShredString(normalised);
    if (host.empty() || !cacheable)
        return PictureCache::Transparent(maxWidth, maxHeight);
    // The host's own icons, then its registrable domain's: never another site's whose name merely
    // holds the same letters.
    const WipingString site = SiteDomain::Registrable(host);
    const std::string folder = Native(GetIconFolderPath());
    const std::string extensions[] = {"." + Native(firstExtension), "." + Native(secondExtension)};
    std::vector<WipingString> paths;
    paths.reserve(4);
    for (const WipingString* name : {&host, &site}) {
        for (const std::string& extension : extensions) {
            WipingString path;
            path.reserve(folder.size() + 1 + name->size() + extension.size());
            path.append(folder.data(), folder.size()).append(1, '/').append(*name).append(extension.data(),
                                                                                       extension.size());
            if (std::find(paths.begin(), paths.end(), path) == paths.end())
                paths.push_back(std::move(path));
        }
    }
    wxBitmap bitmap;
    PictureCache::Load(paths, PictureCache::Icon, maxWidth, maxHeight, minWidth, minHeight, bitmap);
    return bitmap;
}

namespace {

// An icon of an address's host: the host cut from it is wiped after the look-up.
wxBitmap LoadIconOfAddress(const wxString& address, const wxString& first, const wxString& second, int maxSide,
                           int minSide)
{
    wxString host = Web::GetHost(address);
    wxBitmap icon = Web::LoadDownloadedIcon(host, first, second, maxSide, maxSide, minSide, minSide);
    CryptoHelper::ShredString(host);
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

bool Web::LoadPhoto(const wxString& contactId, wxBitmap& bitmap, bool* pending)
{
    const std::string folder = Native(GetPhotoFolderPath());
    const std::string name = IsContactId(contactId) && !Global::AppDataPath.empty()
                                 ? PictureCache::FirstStartingWith(folder, Native(contactId) + ".")
                                 : std::string();
    const PictureCache::State state =
        PictureCache::Load(std::vector<WipingString>{name.empty() ? WipingString() : WipingString(folder + "/" + name)},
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
