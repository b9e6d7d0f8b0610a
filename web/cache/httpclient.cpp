#include "web/cache/httpclient.h"

#include <curl/curl.h>
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::mutex settingsMutex;
HttpClient::Settings currentSettings;
thread_local const std::atomic<bool>* currentStop = nullptr;

// How often a running transfer looks at its stop flag and its speed.
const int PollMs = 50;

struct Transfer {
    long long maxBytes = 0;
    bool prefixOnly = false;
    bool tooLarge = false;
    bool prefixFilled = false;
    std::string body;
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
    if (n >= 5 && std::string(data, 5) == "HTTP/")
        static_cast<Transfer*>(user)->body.clear();
    // A redirect to an address longer than any followed link ends the transfer before it is followed.
    const size_t name = sizeof "location:" - 1;
    if (n > name + HttpClient::MaxAddressLength + 2 && strncasecmp(data, "location:", name) == 0)
        return 0;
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

}  // namespace

void HttpClient::GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

HttpClient::Response HttpClient::Get(const std::string& url, long long maxBytes, bool prefixOnly)
{
    GlobalInit();
    Response response;
    if (StopRequested() || maxBytes <= 0 || !IsFetchable(url))
        return response;
    const Settings settings = GetSettings();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return response;
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.prefixOnly = prefixOnly;

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only the web: no file:, ftp: or other scheme, neither asked for nor reached by a redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, settings.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, settings.transferTimeoutMs);
    if (!prefixOnly)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "BrimLock");
    std::unique_ptr<curl_slist, ListDeleter> connectTo;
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
    using Clock = std::chrono::steady_clock;
    auto windowStart = Clock::now();
    size_t windowBytes = 0;
    int running = 1;
    CURLcode result = CURLE_OK;
    bool aborted = false;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        if (running == 0)
            break;
        if (StopRequested()) {
            aborted = true;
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
                aborted = true;
                break;
            }
            windowStart = now;
            windowBytes = transfer.body.size();
        }
        curl_multi_poll(multi.get(), nullptr, 0, PollMs, nullptr);
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
        response.finalUrl = effective;
    curl_multi_remove_handle(multi.get(), e);

    const bool finished = !aborted && (result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.prefixFilled));
    response.complete = finished && !transfer.tooLarge && response.status >= 200 && response.status < 300;
    if (response.complete)
        response.body.swap(transfer.body);
    return response;
}
