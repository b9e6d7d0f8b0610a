#ifndef BRIMLOCK_WEB_HTTPCLIENT_H
#define BRIMLOCK_WEB_HTTPCLIENT_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The program's one way onto the network: HTTP and HTTPS GET through libcurl, with the bounds every
// download keeps (time, size, redirects, schemes) as settings. Blocking; safe to call from any thread.
//
// Nothing found on a web page leads into the user's own network: a request whose address (the one
// really connected to, after the name was looked up) is a loopback, link-local or private address
// (127/8, ::1, 10/8, 172.16/12, 192.168/16, 169.254/16, fc00::/7, fe80::/10 and the like) is refused
// before it is sent, as browsers' private network access rules refuse it, also after a redirect.
// Only the hosts the user typed himself (an account whose own address is a router's, a photo on a
// home server) may be reached there (PrivateHostsScope), and only when their name answered such an
// address at once: a typed name keeps the addresses of its first look-up for every request of the
// scope (pinned with CURLOPT_RESOLVE), so a DNS server cannot re-point it from the web into the
// user's network between two requests. A proxy the user set up is reached wherever it is; behind it,
// names are looked up here, checked, and the request goes through a tunnel to the address checked
// (CURLOPT_CONNECT_TO with CURLOPT_HTTPPROXYTUNNEL), never by a name the proxy would look up again; a
// name that does not resolve here is not asked for. Most proxies tunnel only to port 443: where one
// refuses a tunnel for plain http, the request goes to it in absolute form for the address checked,
// with the name in the Host header ("GET http://203.0.113.7/favicon.ico", "Host: example.com"), and
// that host's later requests of the scope go so at once.
class HttpClient {
public:
    HttpClient() = delete;

    struct Settings {
        long connectTimeoutMs = 10000;
        long transferTimeoutMs = 30000;        // the whole transfer, redirects included
        long lowSpeedBytesPerSecond = 1024;    // a transfer slower than this ...
        long lowSpeedTimeMs = 10000;           // ... for this long is given up
        long maxRedirects = 5;
        long long maxIconBytes = 1LL << 20;
        long long maxPhotoBytes = 16LL << 20;
        long long maxPageBytes = 10000;        // a page is searched in its first bytes only

        // For tests: CURLOPT_CONNECT_TO entries ("HOST:PORT:CONNECT-HOST:CONNECT-PORT") that send site
        // names to a local server, and a CA file trusted instead of the system's store. The servers
        // they name stand for the sites, so they are reached wherever they listen; an address typed
        // in a link is still checked itself.
        std::vector<std::string> connectTo;
        std::string caFile;

        // For tests: the name service. When set, it answers every look-up of a name (the addresses
        // as text, in the order a resolver gives them), the client's own and libcurl's alike, in
        // place of the system's resolver; an empty answer is a name that does not resolve.
        std::function<std::vector<std::string>(const std::string& name)> lookUp;
        // For tests: addresses of this machine that stand for addresses on the web (taken as outside
        // the user's own network), so that a test's name service can answer "public" addresses that
        // lead to its own servers.
        std::vector<std::string> outsideStandIns;
    };

    static Settings GetSettings();
    static void SetSettings(const Settings& settings);

    struct Response {
        bool complete = false;   // a whole 2xx answer (for a prefix read: its wanted beginning)
        bool refused = false;    // not sent: it led to an address in the user's own network
        long status = 0;         // of the last answer; 0 when none came
        std::string body;
        std::string finalUrl;    // after redirects

        // The address names a site, often a record's (an account's name): wiped when it goes.
        Response() = default;
        Response(const Response&) = default;
        Response(Response&&) = default;
        Response& operator=(const Response&) = default;
        Response& operator=(Response&&) = default;
        ~Response();
    };

    // GETs an http or https address, following redirects within the limits. A body longer than
    // maxBytes fails the transfer; with prefixOnly its first maxBytes are kept and the transfer ends
    // there (a complete response). Answers are not decoded (no Accept-Encoding).
    static Response Get(const std::string& url, long long maxBytes, bool prefixOnly = false);

    // The longest address followed: longer ones are not links a site gives its icons or photos (and
    // servers commonly refuse them), but may be made to carry data out or to slow the parser down.
    static const size_t MaxAddressLength = 2048;

    // True for an absolute http or https address of at most MaxAddressLength bytes that libcurl can
    // parse.
    static bool IsFetchable(const std::string& url);
    // True for an address (IPv4 or IPv6, written as text) in the user's own network or the machine
    // itself: loopback, private, link-local, unique local, multicast and the unspecified address.
    static bool IsPrivateAddress(const std::string& address);
    // The host of an http or https address, lower-cased, without brackets around an IPv6 address;
    // empty when it has none.
    static std::string HostOf(const std::string& url);

    // Requests made on this thread while a scope lives may reach these hosts (names or addresses as
    // typed; compared without regard to case or a trailing dot) at private addresses: an address as
    // typed, a name at the addresses its first look-up in the scope gave, which every later request
    // of the scope to that name keeps.
    class PrivateHostsScope {
    public:
        explicit PrivateHostsScope(std::vector<std::string> hosts);
        ~PrivateHostsScope();
        PrivateHostsScope(const PrivateHostsScope&) = delete;
        PrivateHostsScope& operator=(const PrivateHostsScope&) = delete;

        // What the scope's requests share: the typed hosts, normalised, the addresses (as text) of
        // each typed name's first look-up, and the hosts ("name:port") to which the proxy refused a
        // tunnel.
        struct Typed {
            std::vector<std::string> hosts;
            std::map<std::string, std::vector<std::string>> pinned;
            std::vector<std::string> tunnelRefused;
        };

    private:
        Typed* previous;
        Typed typed;
    };

    // Requests made on this thread while a scope lives end by the deadline (incomplete), whatever
    // their own time-outs allow: what one site may take of a download in all.
    class DeadlineScope {
    public:
        explicit DeadlineScope(std::chrono::steady_clock::time_point deadline);
        ~DeadlineScope();
        DeadlineScope(const DeadlineScope&) = delete;
        DeadlineScope& operator=(const DeadlineScope&) = delete;

    private:
        std::chrono::steady_clock::time_point previous;
    };

    // Transfers started on this thread while a StopScope lives end within about 50 ms once its flag
    // becomes true (they are then incomplete), and later ones end at once.
    class StopScope {
    public:
        explicit StopScope(const std::atomic<bool>* stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        const std::atomic<bool>* previous;
    };
    static bool StopRequested();

    // libcurl's process-wide set-up: the program calls it at start-up before any thread; Get also
    // makes sure it ran.
    static void GlobalInit();
};

#endif
