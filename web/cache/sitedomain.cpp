#include "web/cache/sitedomain.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace {

const psl_ctx_t* Rules()
{
    static const psl_ctx_t* rules = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // The system's list when it is there (kept current by its package), else the one built into
        // the library.
        rules = psl_latest(nullptr);
        if (rules == nullptr)
            rules = psl_builtin();
    });
    return rules;
}

}  // namespace

std::string SiteDomain::Registrable(const std::string& host)
{
    std::string name = host, port;
    if (!name.empty() && name[0] == '[')
        return host;  // an IPv6 address
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        port = name.substr(colon);
        name.resize(colon);
    }
    in_addr address;
    if (name.find('.') == std::string::npos || inet_pton(AF_INET, name.c_str(), &address) == 1)
        return host;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const psl_ctx_t* rules = Rules();
    const char* registrable = rules != nullptr ? psl_registrable_domain(rules, lower.c_str()) : nullptr;
    if (registrable == nullptr && rules != nullptr)
        return host;  // a public suffix itself: nobody's registrable domain
    if (registrable == nullptr) {
        // Without the rules: the last two labels, as the cache always named sites.
        const size_t last = name.rfind('.');
        const size_t before = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('.', last - 1);
        return (before == std::string::npos ? name : name.substr(before + 1)) + port;
    }
    // The same number of labels from the name as written.
    size_t remaining = static_cast<size_t>(std::count(registrable, registrable + std::strlen(registrable), '.')) + 1;
    size_t start = name.size();
    while (remaining > 0) {
        const size_t dot = start == 0 ? std::string::npos : name.rfind('.', start - 1);
        if (--remaining == 0 || dot == std::string::npos) {
            start = dot == std::string::npos ? 0 : dot + 1;
            break;
        }
        start = dot;
    }
    return name.substr(start) + port;
}
