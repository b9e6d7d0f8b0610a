// Icon links of a page as a browser reads them, and links resolved against the page's address.
#include <gtest/gtest.h>

#include <string>

#include "web/cache/iconlinks.h"

namespace {

// Each case checks two queries on one parse: IconHref matches the rel value exactly, so rel=icon
// never counts as "shortcut icon", while FirstHref takes the first href of any element, even an
// anchor. The cases show that tag and attribute names and rel values match regardless of case,
// that text inside comments and scripts is not read as links, that a link without href gives "",
// and that the first of two equal links wins.
TEST(IconLinks, TheFirstLinkWithTheRelValueWins)
{
    const struct {
        const char* html;
        const char* shortcut;  // href of rel "shortcut icon"
        const char* first;     // first href of the page
    } cases[] = {
        {"<link rel=\"shortcut icon\" href=\"/a.ico\">", "/a.ico", "/a.ico"},
        {"<LINK REL='Shortcut Icon' HREF='/caps.ico'>", "/caps.ico", "/caps.ico"},
        {"<!-- <link rel=\"shortcut icon\" href=\"/comment.ico\"> --><script>var s='<link rel=\"shortcut icon\" "
         "href=\"/script.ico\">';</script><link rel=\"shortcut icon\" href=\"/real.ico\">",
         "/real.ico", "/real.ico"},
        {"<a href=\"/page\">x</a><link rel=icon href=/icon.ico><link rel=\"shortcut icon\" href=/one.ico>"
         "<link rel=\"shortcut icon\" href=/two.ico>",
         "/one.ico", "/page"},
        // a link in the body is found where the page has it, before a later one in the head's place
        {"<body><link rel=\"shortcut icon\" href=\"/body.ico\"></body><link rel=\"shortcut icon\" href=\"/late.ico\">",
         "/body.ico", "/body.ico"},
        {"<link rel=\"icon\" href=\"/icon.ico\">", "", "/icon.ico"},
        {"<link rel=\"shortcut icon\">", "", ""},
        {"<p>no links at all</p>", "", ""},
        {"", "", ""},
        // bytes that are not UTF-8 around the link (Latin-1, a cut character) do not hide it
        {"<title>caf\xE9</title><link rel=\"shortcut icon\" href=\"/latin.ico\"><p>\xE2\x82", "/latin.ico", "/latin.ico"},
    };
    // Both queries read the same parsed result, and the html goes into the failure message so the
    // failing case is named.
    for (const auto& c : cases) {
        const IconLinks links = IconLinks::Parse(c.html);
        EXPECT_EQ(links.IconHref("shortcut icon"), c.shortcut) << c.html;
        EXPECT_EQ(links.FirstHref(), c.first) << c.html;
    }
}

// Resolve works as a browser does: "img/fav.ico" on ".../home/index.html" keeps the "/home/"
// folder, a "//" href takes the page's scheme, and surrounding spaces and newlines are dropped. An
// empty href, or any scheme other than http and https, gives "".
TEST(IconLinks, HrefsResolveAgainstThePageAsInABrowser)
{
    const struct {
        const char* base;
        const char* href;
        const char* resolved;
    } cases[] = {
        {"http://example.com", "/img/fav.ico", "http://example.com/img/fav.ico"},
        {"http://example.com", "fav.ico", "http://example.com/fav.ico"},
        {"http://example.com/", "img/fav.ico", "http://example.com/img/fav.ico"},
        {"http://example.com/home/index.html", "img/fav.ico", "http://example.com/home/img/fav.ico"},
        {"http://example.com/home/", "../fav.ico", "http://example.com/fav.ico"},
        {"https://example.com/", "//cdn.example.net/fav.ico", "https://cdn.example.net/fav.ico"},
        {"http://example.com/", "https://other.example/x.png", "https://other.example/x.png"},
        {"http://example.com/", "  /spaced.ico\n", "http://example.com/spaced.ico"},
        {"http://example.com/", "", ""},
        {"http://example.com/", "file:///etc/passwd", ""},
        {"http://example.com/", "javascript:alert(1)", ""},
        {"http://example.com/", "mailto:someone@example.com", ""},
        {"http://example.com/", "data:image/png;base64,AAAA", ""},
        {"http://example.com/", "ftp://example.com/fav.ico", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IconLinks::Resolve(c.base, c.href), c.resolved) << c.base << " + " << c.href;
}

// Degenerate pages still end with a defined answer: about 10000 bytes of unclosed link tags give
// no href, deeply nested unclosed tags still give "x", and a long href comes back whole, 5001
// characters, "/" plus 5000 'a'.
TEST(IconLinks, HostilePagesGiveAClearResult)
{
    std::string unclosed;
    while (unclosed.size() < 10000)
        unclosed += "<link rel=\"shortcut icon\" ";
    const std::string longHref = "<link rel=\"shortcut icon\" href=\"/" + std::string(5000, 'a') + "\">";
    std::string nested;
    while (nested.size() < 10000)
        nested += "<div><a href=x>";
    EXPECT_EQ(IconLinks::Parse(unclosed).IconHref("shortcut icon"), "");
    EXPECT_EQ(IconLinks::Parse(nested).FirstHref(), "x");
    EXPECT_EQ(IconLinks::Parse(longHref).IconHref("shortcut icon").size(), 5001u);
}

}  // namespace
