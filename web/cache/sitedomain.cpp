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

WipingString SiteDomain::Normalised(const WipingString& written)
{
    // Names are compared and stored as DNS compares them: without regard to case, and with the root's
    // trailing dot or without it ("EXAMPLE.COM." is example.com).
    WipingString host = written;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!host.empty() && host[0] == '[')
        return host;  // an IPv6 address
    const size_t colon = host.find(':');
    const size_t nameLength = colon == WipingString::npos ? host.size() : colon;
    if (nameLength > 1 && host[nameLength - 1] == '.' && host[nameLength - 2] != '.')
        host.erase(nameLength - 1, 1);
    return host;
}

WipingString SiteDomain::Registrable(const WipingString& written)
{
    const WipingString host = Normalised(written);
    if (!host.empty() && host[0] == '[')
        return host;  // an IPv6 address
    const size_t colon = host.find(':');
    const size_t nameLength = colon == WipingString::npos ? host.size() : colon;
    WipingString name(host, 0, nameLength);
    const auto withPort = [&host, nameLength](const WipingString& part, size_t from) {
        WipingString result;
        result.reserve(part.size() - from + host.size() - nameLength);
        result.append(part, from, WipingString::npos).append(host, nameLength, WipingString::npos);
        return result;
    };
    if (name.find('.') == WipingString::npos)
        return written;  // no host name: a provider's name, say
    in_addr address;
    if (inet_pton(AF_INET, name.c_str(), &address) == 1)
        return host;
    const psl_ctx_t* rules = Rules();
    const char* registrable = rules != nullptr ? psl_registrable_domain(rules, name.c_str()) : nullptr;
    if (registrable == nullptr && rules != nullptr)
        return host;  // a public suffix itself: nobody's registrable domain
    if (registrable == nullptr) {
        // Without the rules: the last two labels, as the cache always named sites.
        const size_t last = name.rfind('.');
        const size_t before = last == WipingString::npos || last == 0 ? WipingString::npos : name.rfind('.', last - 1);
        return withPort(name, before == WipingString::npos ? 0 : before + 1);
    }
    // The same number of labels from the name.
    size_t remaining = static_cast<size_t>(std::count(registrable, registrable + std::strlen(registrable), '.')) + 1;
    size_t start = name.size();
    while (remaining > 0) {
        const size_t dot = start == 0 ? WipingString::npos : name.rfind('.', start - 1);
        if (--remaining == 0 || dot == WipingString::npos) {
            start = dot == WipingString::npos ? 0 : dot + 1;
            break;
        }
        start = dot;
    }
    return withPort(name, start);
}
