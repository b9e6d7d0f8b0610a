#ifndef BRIMLOCK_WEB_ICONLINKS_H
#define BRIMLOCK_WEB_ICONLINKS_H

#include <string>
#include <vector>

// The links of a web page that matter for its icons, read with an HTML5 parser (attribute names in
// any case, either quote, comments and scripts all as a browser sees them).
class IconLinks {
public:
    // Parses the page's bytes as ASCII-compatible text: bytes that are not UTF-8 (a Latin-1 page, a
    // character cut at the end of the read) do not hide the links around them.
    static IconLinks Parse(const std::string& html);

    // The href of the first link element, in the page's order, whose rel is relValue (compared without
    // regard to ASCII case); empty when there is none or it has no href.
    std::string IconHref(const std::string& relValue) const;
    // The first non-empty href of the page, whatever element holds it.
    std::string FirstHref() const;

    // Resolves an href against the page's address as a browser does ("img/a.ico", "/a.ico",
    // "//cdn.example.com/a.ico", "../a.ico", absolute addresses). Empty when it cannot be resolved or
    // the result is not an http or https address.
    static std::string Resolve(const std::string& base, const std::string& href);

private:
    struct Link {
        std::string tag;
        std::string rel;
        std::string href;
    };
    std::vector<Link> links;  // elements with an href or a rel, in source order
};

#endif
