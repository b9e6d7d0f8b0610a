#include "web/cache/httpclient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/crypto/bytearray.h"
#include "web/cache/curlmemory.h"

namespace {

std::mutex settingsMutex;
HttpClient::Settings currentSettings;
thread_local const std::atomic<bool>* currentStop = nullptr;
thread_local HttpClient::PrivateHostsScope::Typed* currentTyped = nullptr;
thread_local std::chrono::steady_clock::time_point currentDeadline = std::chrono::steady_clock::time_point::max();

// How often a running transfer looks at its stop flag and its speed.
const int PollMs = 50;

struct Transfer {
    long long maxBytes = 0;
    bool prefixOnly = false;
    bool tooLarge = false;
    bool prefixFilled = false;
    std::string body;
    std::string location;  // the last answer's Location, as sent

    // The Location names a site (a record's).
    ~Transfer() { CryptoHelper::SecureZero(&location[0], location.capacity()); }
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const long long room = transfer->maxBytes - static_cast<long long>(transfer->body.size());
    if (static_cast<long long>(n) <= room) {
        transfer->body.append(data, n);
        return n;
    }
    // Counted here because CURLOPT_MAXFILESIZE does not stop a body sent without a length.
    if (transfer->prefixOnly) {
        transfer->body.append(data, static_cast<size_t>(room));
        transfer->prefixFilled = true;
    } else {
        transfer->tooLarge = true;
    }
    return 0;  // ends the transfer
}

// A new answer (after a redirect, or a 100 Continue) starts its body afresh: only the last one counts.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    const size_t n = size * count;
    auto* transfer = static_cast<Transfer*>(user);
    if (n >= 5 && std::string(data, 5) == "HTTP/") {
        transfer->body.clear();
        CryptoHelper::SecureZero(&transfer->location[0], transfer->location.capacity());
        transfer->location.clear();
    }
    // A redirect to an address longer than any followed link ends the transfer before it is followed.
    const size_t name = sizeof "location:" - 1;
    if (n > name + HttpClient::MaxAddressLength + 2 && strncasecmp(data, "location:", name) == 0)
        return 0;
    if (n > name && strncasecmp(data, "location:", name) == 0) {
        size_t from = name, to = n;
        while (from < to && (data[from] == ' ' || data[from] == '\t'))
            ++from;
        while (to > from && std::isspace(static_cast<unsigned char>(data[to - 1])))
            --to;
        CryptoHelper::SecureZero(&transfer->location[0], transfer->location.capacity());
        transfer->location.assign(data + from, to - from);
    }
    return n;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};


// ---- the user's own network ----

// An address and a port (0: any port).
struct Endpoint {
    sockaddr_storage address;
    int port;
};

bool SameAddress(const sockaddr* a, const sockaddr* b)
{
    if (a->sa_family != b->sa_family)
        return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

int PortOf(const sockaddr* a)
{
    if (a->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(a)->sin_port);
    if (a->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(a)->sin6_port);
    return 0;
}

bool IsPrivateIpv4(uint32_t a)  // host byte order
{
    const struct {
        uint32_t network;
        int bits;
    } ranges[] = {
        {0x00000000u, 8},   // "this network"; 0.0.0.0 reaches the machine itself
        {0x0A000000u, 8},   // private
        {0x64400000u, 10},  // shared address space (carrier-grade NAT)
        {0x7F000000u, 8},   // loopback
        {0xA9FE0000u, 16},  // link-local
        {0xAC100000u, 12},  // private
        {0xC0000000u, 24},  // protocol assignments
        {0xC0A80000u, 16},  // private
        {0xC6120000u, 15},  // benchmarking
        {0xE0000000u, 4},   // multicast
        {0xF0000000u, 4},   // reserved, broadcast
    };
    for (const auto& range : ranges)
        if ((a >> (32 - range.bits)) == (range.network >> (32 - range.bits)))
            return true;
    return false;
}

bool IsPrivateIpv6(const in6_addr& a)
{
    const unsigned char* b = a.s6_addr;
    static const unsigned char zeros[16] = {};
    if (std::memcmp(b, zeros, 15) == 0 && (b[15] == 0 || b[15] == 1))
        return true;  // unspecified, loopback
    // IPv4-mapped, IPv4-compatible and NAT64 addresses: the IPv4 address inside them decides.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char nat64[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, zeros, 12) == 0 || std::memcmp(b, nat64, 12) == 0)
        return IsPrivateIpv4((uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15]);
    return (b[0] & 0xFE) == 0xFC                     // unique local fc00::/7
           || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)  // link-local fe80::/10
           || (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)  // site-local fec0::/10
           || b[0] == 0xFF;                            // multicast
}

bool ParseAddressText(const std::string& text, sockaddr_storage& storage)
{
    storage = sockaddr_storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        return true;
    }
    return false;
}

// The address as text, IPv6 without brackets.
std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    return text;
}

// The tests' name service, when they set one.
std::function<std::vector<std::string>(const std::string&)> TestLookUp()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return currentSettings.lookUp;
}

bool IsPrivate(const sockaddr* a)
{
    if (a->sa_family == AF_INET)
        return IsPrivateIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr));
    if (a->sa_family == AF_INET6)
        return IsPrivateIpv6(reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
    return true;  // no other kind of address is the web's
}

// The addresses a host names: an address literal as it is, a name looked up.
std::vector<sockaddr_storage> AddressesOf(const std::string& host)
{
    std::vector<sockaddr_storage> found;
    if (host.empty())
        return found;
    sockaddr_storage literal;
    if (ParseAddressText(host, literal)) {
        found.push_back(literal);
        return found;
    }
    if (const auto lookUp = TestLookUp()) {
        for (const std::string& text : lookUp(host))
            if (ParseAddressText(text, literal))
                found.push_back(literal);
        return found;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return found;
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, entry->ai_addr, std::min<size_t>(entry->ai_addrlen, sizeof address));
        found.push_back(address);
    }
    freeaddrinfo(list);
    return found;
}

bool IsIpLiteral(const std::string& host)
{
    in_addr v4;
    in6_addr v6;
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// A connect-to entry ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"): which requests it routes (an empty
// host: any) and where to.
struct Route {
    std::string host;
    std::string connectHost;
    int connectPort = 0;
};

bool ParseRoute(const std::string& entry, Route& route)
{
    const size_t first = entry[0] == '[' ? entry.find(']') + 1 : entry.find(':');
    if (first == std::string::npos || first >= entry.size() || entry[first] != ':')
        return false;
    route.host = entry.substr(0, first);
    if (route.host.size() > 2 && route.host.front() == '[')
        route.host = route.host.substr(1, route.host.size() - 2);
    const size_t lastColon = entry.rfind(':');
    route.connectPort = std::atoi(entry.c_str() + lastColon + 1);
    const std::string front = entry.substr(0, lastColon);
    if (!front.empty() && front.back() == ']') {
        const size_t open = front.rfind('[');
        if (open == std::string::npos)
            return false;
        route.connectHost = front.substr(open + 1, front.size() - open - 2);
    } else {
        const size_t colon = front.rfind(':');
        route.connectHost = colon == std::string::npos ? front : front.substr(colon + 1);
    }
    return !route.connectHost.empty();
}

// The proxies the environment names (libcurl reads them itself; HTTP_PROXY is set here).
std::vector<std::string> ProxyHosts()
{
    std::vector<std::string> hosts;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        std::string url = value;
        if (url.find("://") == std::string::npos)
            url = "http://" + url;
        std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
        char* host = nullptr;
        if (handle && curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            std::string text = host;
            curl_free(host);
            if (text.size() > 2 && text.front() == '[')
                text = text.substr(1, text.size() - 2);
            hosts.push_back(text);
        }
    }
    return hosts;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// What one request may connect to: checked when libcurl opens a socket, on the address it is about to
// connect to, after the name was looked up.
struct Reach {
    bool hostTyped = false;          // the request's host is one the user typed: anything goes
    std::vector<Endpoint> standIns;  // test servers of the connect-to setting
    std::vector<Endpoint> proxies;
    std::vector<sockaddr_storage> outside;  // test servers standing for addresses on the web
    std::vector<sockaddr_storage> pinned;   // a typed name's addresses: the only ones it may reach
    bool refused = false;

    // An address in the user's own network (a test's stand-in for the web aside).
    bool Inside(const sockaddr* address) const
    {
        if (!IsPrivate(address))
            return false;
        for (const sockaddr_storage& standIn : outside)
            if (SameAddress(reinterpret_cast<const sockaddr*>(&standIn), address))
                return false;
        return true;
    }

    bool Permits(const sockaddr* address) const
    {
        if (!Inside(address))
            return true;
        // A typed address, or a typed name at an address its first look-up gave.
        if (hostTyped && (pinned.empty() || std::any_of(pinned.begin(), pinned.end(), [address](const sockaddr_storage& p) {
                              return SameAddress(reinterpret_cast<const sockaddr*>(&p), address);
                          })))
            return true;
        for (const std::vector<Endpoint>* list : {&standIns, &proxies})
            for (const Endpoint& endpoint : *list)
                if (SameAddress(reinterpret_cast<const sockaddr*>(&endpoint.address), address) &&
                    (endpoint.port == 0 || endpoint.port == PortOf(address)))
                    return true;
        return false;
    }
};

curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address)
{
    auto* reach = static_cast<Reach*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && !reach->Permits(&address->addr)) {
        reach->refused = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A host as names are compared: lower-cased, without brackets around an IPv6 address and without
// the trailing dot of a fully qualified name.
std::string NormalisedHost(const std::string& host)
{
    std::string h = Lower(host);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    if (h.size() > 1 && h.back() == '.')
        h.pop_back();
    return h;
}

// The addresses and hosts of a request name a site, often a record's (an account's name): wiped
// whichever way the function that made them returns.
struct HttpTextWipedOnReturn {
    std::string& text;
    ~HttpTextWipedOnReturn() { CryptoHelper::SecureZero(&text[0], text.capacity()); }
};

bool HostTyped(const std::string& host)
{
    if (currentTyped == nullptr)
        return false;
    std::string h = NormalisedHost(host);
    const HttpTextWipedOnReturn wiped{h};
    return std::find(currentTyped->hosts.begin(), currentTyped->hosts.end(), h) != currentTyped->hosts.end();
}

// The addresses of a typed name: those of its first look-up in the scope, looked up now when this is
// the first. A look-up that found nothing is no answer: the next request looks again.
std::vector<sockaddr_storage> PinnedAddressesOf(const std::string& host)
{
    std::vector<sockaddr_storage> addresses;
    std::string key = NormalisedHost(host);
    const HttpTextWipedOnReturn keyWiped{key};
    const auto known = currentTyped->pinned.find(key);
    if (known != currentTyped->pinned.end()) {
        for (const std::string& text : known->second) {
            sockaddr_storage address;
            if (ParseAddressText(text, address))
                addresses.push_back(address);
        }
        return addresses;
    }
    addresses = AddressesOf(host);
    if (!addresses.empty()) {
        std::vector<std::string>& texts = currentTyped->pinned[key];
        for (const sockaddr_storage& address : addresses)
            texts.push_back(AddressText(address));
    }
    return addresses;
}

}  // namespace

void HttpClient::GlobalInit()
{
    static std::once_flag once;
    // libcurl copies the addresses it is given (made of records' fields): its memory is wiped.
    std::call_once(once, [] { CurlMemory::GlobalInit(CURL_GLOBAL_DEFAULT); });
}

HttpClient::Settings HttpClient::GetSettings()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return currentSettings;
}

void HttpClient::SetSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    currentSettings = settings;
}

HttpClient::StopScope::StopScope(const std::atomic<bool>* stop) : previous(currentStop) { currentStop = stop; }

HttpClient::StopScope::~StopScope() { currentStop = previous; }

bool HttpClient::StopRequested() { return currentStop != nullptr && currentStop->load(); }

bool HttpClient::IsFetchable(const std::string& url)
{
    if (url.empty() || url.size() > MaxAddressLength)
        return false;
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    const std::string s = scheme;
    curl_free(scheme);
    return s == "http" || s == "https";
}

bool HttpClient::IsPrivateAddress(const std::string& address)
{
    sockaddr_storage storage;
    return ParseAddressText(address, storage) && IsPrivate(reinterpret_cast<const sockaddr*>(&storage));
}

std::string HttpClient::HostOf(const std::string& url)
{
    GlobalInit();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    char* host = nullptr;
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::string();
    std::string text = Lower(host);
    curl_free(host);
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    return text;
}

HttpClient::PrivateHostsScope::PrivateHostsScope(std::vector<std::string> hosts) : previous(currentTyped)
{
    typed.hosts.reserve(hosts.size());
    for (std::string& host : hosts) {
        typed.hosts.push_back(NormalisedHost(host));
        CryptoHelper::SecureZero(&host[0], host.capacity());
    }
    currentTyped = &typed;
}

HttpClient::PrivateHostsScope::~PrivateHostsScope()
{
    currentTyped = previous;
    // The hosts are made of records' fields (an account's name is its site's host), and so are the
    // pinned names; their addresses tell the hosts as well.
    for (std::string& host : typed.hosts)
        CryptoHelper::SecureZero(&host[0], host.capacity());
    for (auto& entry : typed.pinned) {
        std::string& name = const_cast<std::string&>(entry.first);
        CryptoHelper::SecureZero(&name[0], name.capacity());
        for (std::string& address : entry.second)
            CryptoHelper::SecureZero(&address[0], address.capacity());
    }
    for (std::string& key : typed.tunnelRefused)
        CryptoHelper::SecureZero(&key[0], key.capacity());
}

HttpClient::DeadlineScope::DeadlineScope(std::chrono::steady_clock::time_point deadline)
    : previous(currentDeadline)
{
    currentDeadline = std::min(deadline, previous);
}

HttpClient::DeadlineScope::~DeadlineScope() { currentDeadline = previous; }

namespace {

// A text libcurl made (a part of an address, which names a site) as a std::string; its own copy is
// wiped and freed.
std::string TakeCurlText(char* text)
{
    std::string value = text;
    CryptoHelper::SecureZero(text, std::strlen(text));
    curl_free(text);
    return value;
}

// A part of an address (empty when it has none), as libcurl reads it.
std::string UrlPart(const std::string& url, CURLUPart part, unsigned int flags = 0)
{
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    char* text = nullptr;
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(handle.get(), part, &text, flags) != CURLUE_OK)
        return std::string();
    return TakeCurlText(text);
}

// The port an address names, its scheme's when it names none.
int UrlPort(const std::string& url) { return std::atoi(UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str()); }

// The address with one part set anew (a host; or, for the whole address, another one taken as a
// browser takes a link on that page, relative to it); empty when it cannot be made.
std::string WithPart(const std::string& url, CURLUPart part, const std::string& value, unsigned int flags = 0)
{
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    char* text = nullptr;
    if (value.empty() || !handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.get(), part, value.c_str(), flags) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        return std::string();
    return TakeCurlText(text);
}

// The Host header of a request for the address: its host, as the name server knows it, and its port
// unless it is the scheme's.
std::string HostHeader(const std::string& url)
{
#ifdef CURLU_PUNYCODE
    std::string host = UrlPart(url, CURLUPART_HOST, CURLU_PUNYCODE);
#else
    std::string host = UrlPart(url, CURLUPART_HOST);
#endif
    const HttpTextWipedOnReturn hostWiped{host};
    const std::string port = UrlPart(url, CURLUPART_PORT);
    std::string header;
    header.reserve(6 + host.size() + 1 + port.size());
    header.append("Host: ").append(host);
    if (!port.empty() && port != "80")
        header.append(1, ':').append(port);
    return header;
}

// An address as a host in a libcurl setting: IPv6 in brackets.
std::string HostText(const sockaddr_storage& address)
{
    const std::string text = AddressText(address);
    return address.ss_family == AF_INET6 ? "[" + text + "]" : text;
}

// A CURLOPT_RESOLVE entry that gives a name and port these addresses; empty for none.
std::string ResolveEntry(const std::string& host, int port, const std::vector<sockaddr_storage>& addresses)
{
    std::string list;
    for (const sockaddr_storage& address : addresses)
        list += (list.empty() ? "" : ",") + HostText(address);
    return list.empty() ? std::string() : host + ":" + std::to_string(port) + ":" + list;
}

// The hosts (and ports) of the scope's requests whose proxy refused a tunnel (most tunnel only to
// 443): plain http goes to them in absolute form from then on, without a tunnel asked for first. Kept
// for one download only: the proxy settings may change, and the names are records' fields.
std::string TunnelKey(const std::string& host, int port)
{
    std::string name = NormalisedHost(host);
    const HttpTextWipedOnReturn nameWiped{name};
    const std::string number = std::to_string(port);
    std::string key;
    key.reserve(name.size() + 1 + number.size());
    key.append(name).append(1, ':').append(number);
    return key;
}

bool TunnelRefusedBefore(const std::string& host, int port)
{
    if (currentTyped == nullptr)
        return false;
    std::string key = TunnelKey(host, port);
    const HttpTextWipedOnReturn keyWiped{key};
    const auto& refused = currentTyped->tunnelRefused;
    return std::find(refused.begin(), refused.end(), key) != refused.end();
}

void RememberRefusedTunnel(const std::string& host, int port)
{
    if (currentTyped == nullptr || TunnelRefusedBefore(host, port))
        return;
    std::vector<std::string>& refused = currentTyped->tunnelRefused;
    if (refused.size() == refused.capacity()) {
        // Grown by hand: a vector that grows itself frees its old block unwiped.
        std::vector<std::string> larger;
        larger.reserve(2 * refused.size() + 4);
        for (std::string& key : refused)
            larger.push_back(std::move(key));
        refused.swap(larger);
    }
    refused.push_back(TunnelKey(host, port));
}

// One request, without following a redirect: the answer, and where a redirect points.
struct Hop {
    CURLcode result = CURLE_OK;
    bool aborted = false;
    bool refused = false;
    bool tunnelRefused = false;  // the proxy would not open a tunnel to the address
    long status = 0;
    std::string redirect;

    // Where a redirect points names a site (a record's), whichever way the request ends.
    Hop() = default;
    Hop(const Hop&) = default;
    Hop& operator=(const Hop&) = default;
    ~Hop() { CryptoHelper::SecureZero(&redirect[0], redirect.capacity()); }
};

// Where a request goes: to the addresses checked (a typed name's pinned ones; behind a proxy, a
// name's as looked up and checked here), or wherever libcurl's own look-up leads (checked when it
// connects).
struct Destination {
    bool routed = false;        // a test's connect-to route decides
    bool pinned = false;        // to `addresses` only
    bool behindProxy = false;
    // Behind a proxy, plain http: the proxy is asked in absolute form for the address checked, the
    // name in the Host header, instead of for a tunnel to it.
    bool absoluteForm = false;
    std::vector<sockaddr_storage> addresses;
};

Hop PerformOne(const std::string& url, const HttpClient::Settings& settings, Transfer& transfer, Reach& reach,
               std::chrono::steady_clock::time_point deadline, const Destination& destination)
{
    Hop hop;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        hop.aborted = true;
        return hop;
    }
    using Clock = std::chrono::steady_clock;
    const long leftMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (leftMs <= 0) {
        hop.aborted = true;
        return hop;
    }
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only the web: no file:, ftp: or other scheme, neither asked for nor reached by a redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed one at a time by the caller, each checked as the first request is.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(settings.connectTimeoutMs, leftMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, leftMs);
    if (!transfer.prefixOnly)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &reach);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "BrimLock");
    std::unique_ptr<curl_slist, ListDeleter> resolve;
    std::unique_ptr<curl_slist, ListDeleter> connectTo;
    std::string host = HttpClient::HostOf(url);
    const HttpTextWipedOnReturn hostWiped{host};
    const int port = UrlPort(url);
    const auto resolveTo = [&](const std::vector<sockaddr_storage>& addresses) {
        // The name as libcurl compares it, with and without a trailing dot.
        for (const std::string& name : {host, NormalisedHost(host)}) {
            const std::string entry = ResolveEntry(name, port, addresses);
            if (!entry.empty())
                resolve.reset(curl_slist_append(resolve.release(), entry.c_str()));
            if (name == NormalisedHost(host))
                break;
        }
        if (resolve)
            curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
    };
    std::unique_ptr<curl_slist, ListDeleter> headers;
    std::string addressUrl;
    const HttpTextWipedOnReturn addressUrlWiped{addressUrl};
    if (destination.pinned && destination.behindProxy && destination.absoluteForm) {
        // "GET http://203.0.113.7/favicon.ico" with "Host: example.com": the proxy connects to the
        // address checked, as a proxy takes any address it is given, and never looks the name up.
        addressUrl = WithPart(url, CURLUPART_HOST, HostText(destination.addresses.front()));
        std::string header = HostHeader(url);
        const HttpTextWipedOnReturn headerWiped{header};
        if (addressUrl.empty()) {
            hop.aborted = true;
            return hop;
        }
        curl_easy_setopt(e, CURLOPT_URL, addressUrl.c_str());
        headers.reset(curl_slist_append(nullptr, header.c_str()));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    } else if (destination.pinned) {
        // No look-up of libcurl's own: the connection goes to the addresses checked.
        resolveTo(destination.addresses);
        if (destination.behindProxy) {
            // The proxy is asked for a tunnel to the address checked, not for the name, which it
            // would look up again.
            const std::string entry = host + ":" + std::to_string(port) + ":" +
                                      HostText(destination.addresses.front()) + ":" + std::to_string(port);
            connectTo.reset(curl_slist_append(nullptr, entry.c_str()));
            curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
        }
    } else if (settings.lookUp && !destination.routed && !destination.behindProxy && !IsIpLiteral(host)) {
        // The tests' name service answers libcurl's own look-up of the name, as a resolver would now.
        resolveTo(AddressesOf(host));
    }
    for (const std::string& entry : settings.connectTo)
        connectTo.reset(curl_slist_append(connectTo.release(), entry.c_str()));
    if (connectTo)
        curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo.get());
    if (!settings.caFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
    // libcurl reads only the lower-case variable for plain HTTP; the upper-case one is honoured too.
    if (const char* proxy = std::getenv("HTTP_PROXY"); proxy != nullptr && *proxy != '\0')
        curl_easy_setopt(e, CURLOPT_PROXY, proxy);

    curl_multi_add_handle(multi.get(), e);
    auto windowStart = Clock::now();
    size_t windowBytes = 0;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE)
                hop.result = message->data.result;
        if (running == 0)
            break;
        if (HttpClient::StopRequested() || Clock::now() >= deadline) {
            hop.aborted = true;
            break;
        }
        // A transfer that keeps delivering, but too slowly, is given up (libcurl's own check counts
        // whole seconds only).
        const auto now = Clock::now();
        const long elapsedMs =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - windowStart).count());
        if (elapsedMs >= settings.lowSpeedTimeMs) {
            const size_t got = transfer.body.size() > windowBytes ? transfer.body.size() - windowBytes : 0;
            if (static_cast<double>(got) * 1000.0 < static_cast<double>(settings.lowSpeedBytesPerSecond) * elapsedMs) {
                hop.aborted = true;
                break;
            }
            windowStart = now;
            windowBytes = transfer.body.size();
        }
        curl_multi_poll(multi.get(), nullptr, 0, PollMs, nullptr);
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &hop.status);
    if (hop.status >= 300 && hop.status < 400) {
        char* redirect = nullptr;
        if (destination.absoluteForm)
            // libcurl's would name the address: the Location is taken as libcurl takes it, on the page
            // as the site knows it.
            hop.redirect = WithPart(url, CURLUPART_URL, transfer.location, CURLU_URLENCODE | CURLU_ALLOW_SPACE);
        else if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr)
            hop.redirect = redirect;
    }
    long tunnelStatus = 0;
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    curl_multi_remove_handle(multi.get(), e);
    hop.refused = reach.refused;
    // A proxy refuses a tunnel by its answer (403 and the like) or by closing the connection
    // without one.
    hop.tunnelRefused = destination.pinned && destination.behindProxy && !destination.absoluteForm &&
                        !hop.aborted && !hop.refused && hop.result != CURLE_OK && hop.status == 0 &&
                        (tunnelStatus >= 300 || (tunnelStatus == 0 && (hop.result == CURLE_RECV_ERROR ||
                                                                      hop.result == CURLE_GOT_NOTHING)));
    return hop;
}

// Endpoints of hosts (literals or names), with their ports.
std::vector<Endpoint> EndpointsOf(const std::vector<std::pair<std::string, int>>& hosts)
{
    std::vector<Endpoint> endpoints;
    for (const auto& host : hosts)
        for (const sockaddr_storage& address : AddressesOf(host.first))
            endpoints.push_back({address, host.second});
    return endpoints;
}

}  // namespace

HttpClient::Response::~Response() { CryptoHelper::SecureZero(&finalUrl[0], finalUrl.capacity()); }

HttpClient::Response HttpClient::Get(const std::string& url, long long maxBytes, bool prefixOnly)
{
    GlobalInit();
    Response response;
    if (StopRequested() || maxBytes <= 0 || !IsFetchable(url))
        return response;
    const Settings settings = GetSettings();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        std::min(currentDeadline, Clock::now() + std::chrono::milliseconds(settings.transferTimeoutMs));

    std::vector<Route> routes;
    for (const std::string& entry : settings.connectTo) {
        Route route;
        if (ParseRoute(entry, route))
            routes.push_back(route);
    }
    std::vector<std::pair<std::string, int>> proxies;
    for (const std::string& proxy : ProxyHosts())
        proxies.emplace_back(proxy, 0);
    const bool behindProxy = !proxies.empty();
    Reach reach;
    reach.proxies = EndpointsOf(proxies);
    for (const std::string& text : settings.outsideStandIns) {
        sockaddr_storage address;
        if (ParseAddressText(text, address))
            reach.outside.push_back(address);
    }

    std::string current = url;
    const HttpTextWipedOnReturn currentWiped{current};
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.prefixOnly = prefixOnly;
    Hop hop;
    for (long redirects = 0;; ++redirects) {
        std::string host = HostOf(current);
        const HttpTextWipedOnReturn hostWiped{host};
        const bool literal = IsIpLiteral(host);
        reach.hostTyped = HostTyped(host);
        reach.refused = false;
        // The tests' servers stand for the sites they are routed for, and only for those.
        std::vector<std::pair<std::string, int>> standIns;
        for (const Route& route : routes)
            if (route.host.empty() || Lower(route.host) == host)
                standIns.emplace_back(route.connectHost, route.connectPort);
        reach.standIns = EndpointsOf(standIns);
        Destination destination;
        destination.routed = !standIns.empty();
        destination.behindProxy = behindProxy;
        // A typed name goes where its first look-up pointed, for every request of the download;
        // behind a proxy, which looks names up itself, any name goes to the address looked up and
        // checked here.
        if (!literal && !destination.routed && (reach.hostTyped || behindProxy)) {
            destination.pinned = true;
            destination.addresses = reach.hostTyped ? PinnedAddressesOf(host) : AddressesOf(host);
            if (destination.addresses.empty()) {
                hop = Hop();
                hop.aborted = true;  // no address to check: not asked for
                break;
            }
        }
        reach.pinned = reach.hostTyped && destination.pinned ? destination.addresses : std::vector<sockaddr_storage>();
        // An address written in the link is checked as written (a test's connect-to setting would
        // otherwise carry it to its own server), a name looked up here as it was looked up.
        if (!reach.hostTyped) {
            sockaddr_storage written;
            bool refused = literal && ParseAddressText(host, written) &&
                           reach.Inside(reinterpret_cast<const sockaddr*>(&written));
            for (const sockaddr_storage& address : destination.addresses)
                refused = refused || reach.Inside(reinterpret_cast<const sockaddr*>(&address));
            if (refused) {
                response.refused = true;
                return response;
            }
        }
        // Plain http needs no tunnel: where the proxy refused one to this port, it is asked in
        // absolute form for the address checked.
        const bool plain = destination.pinned && behindProxy && UrlPart(current, CURLUPART_SCHEME) == "http";
        const int port = plain ? UrlPort(current) : 0;
        destination.absoluteForm = plain && TunnelRefusedBefore(host, port);
        transfer.body.clear();
        transfer.tooLarge = transfer.prefixFilled = false;
        hop = PerformOne(current, settings, transfer, reach, deadline, destination);
        if (plain && hop.tunnelRefused) {
            RememberRefusedTunnel(host, port);
            destination.absoluteForm = true;
            transfer.body.clear();
            transfer.tooLarge = transfer.prefixFilled = false;
            hop = PerformOne(current, settings, transfer, reach, deadline, destination);
        }
        response.status = hop.status;
        response.finalUrl = current;
        if (hop.refused) {
            response.refused = true;
            return response;
        }
        if (hop.aborted || hop.redirect.empty() || hop.result != CURLE_OK)
            break;
        if (redirects >= settings.maxRedirects || !IsFetchable(hop.redirect))
            return response;
        CryptoHelper::SecureZero(&current[0], current.capacity());
        current = hop.redirect;
        CryptoHelper::SecureZero(&hop.redirect[0], hop.redirect.capacity());
    }
    const bool finished =
        !hop.aborted && (hop.result == CURLE_OK || (hop.result == CURLE_WRITE_ERROR && transfer.prefixFilled));
    response.complete = finished && !transfer.tooLarge && response.status >= 200 && response.status < 300;
    if (response.complete)
        response.body.swap(transfer.body);
    return response;
}
