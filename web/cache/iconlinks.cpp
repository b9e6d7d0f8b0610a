#include "web/cache/iconlinks.h"

#include <curl/curl.h>
#include <gumbo.h>

#include <algorithm>
#include <memory>

#include "core/crypto/bytearray.h"
#include "web/cache/httpclient.h"

namespace {

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsAsciiBlank(text[begin]))
        ++begin;
    while (end > begin && IsAsciiBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Attribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute == nullptr ? std::string() : std::string(attribute->value);
}

}  // namespace

IconLinks IconLinks::Parse(const std::string& html)
{
    IconLinks result;
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output)
        return result;
    struct Found {
        unsigned offset;
        Link link;
    };
    std::vector<Found> found;
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement& element = node->v.element;
        const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
        const GumboAttribute* rel = gumbo_get_attribute(&element.attributes, "rel");
        if (href != nullptr || rel != nullptr)
            found.push_back({element.start_pos.offset,
                             {gumbo_normalized_tagname(element.tag), Attribute(element, "rel"), Attribute(element, "href")}});
        for (unsigned i = element.children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
    }
    // The parser may move elements (a link after the body's start goes into the body); the page's
    // own order decides which link comes first.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.offset < b.offset; });
    for (Found& f : found)
        result.links.push_back(std::move(f.link));
    return result;
}

std::string IconLinks::IconHref(const std::string& relValue) const
{
    for (const Link& link : links)
        if (link.tag == "link" && EqualsIgnoringAsciiCase(Trimmed(link.rel), relValue))
            return Trimmed(link.href);
    return std::string();
}

std::string IconLinks::FirstHref() const
{
    for (const Link& link : links) {
        const std::string href = Trimmed(link.href);
        if (!href.empty())
            return href;
    }
    return std::string();
}

std::string IconLinks::Resolve(const std::string& base, const std::string& href)
{
    // Either address may name a site (often a record's: an account's name): the texts made of
    // them are made without growing and wiped.
    std::string trimmed = Trimmed(href);
    std::string cleaned;
    cleaned.reserve(trimmed.size());
    for (char c : trimmed)
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    CryptoHelper::SecureZero(&trimmed[0], trimmed.capacity());
    if (cleaned.empty())
        return std::string();
    HttpClient::GlobalInit();
    std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
    const bool set = url && curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
                     curl_url_set(url.get(), CURLUPART_URL, cleaned.c_str(), CURLU_URLENCODE) == CURLUE_OK;
    CryptoHelper::SecureZero(&cleaned[0], cleaned.capacity());
    if (!set)
        return std::string();
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        return std::string();
    std::string result = text;
    curl_free(text);
    if (!HttpClient::IsFetchable(result)) {
        // The address names a site (often a record's: an account's name): not left behind.
        CryptoHelper::SecureZero(&result[0], result.capacity());
        return std::string();
    }
    return result;
}
