// Searching a cache folder's names: once searches build the index of name pieces, every search
// still finds what going through every name finds, the first match in listing order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/cache/nameindex.h"

namespace {

// As the icon loaders search: the first name other than the two given whose name without its last
// extension holds text.
struct Containing {
    std::string text, except1, except2;
    bool operator()(const std::string& name) const
    {
        if (name == except1 || name == except2)
            return false;
        const size_t dot = name.rfind('.');
        const size_t baseLength = dot == std::string::npos || dot == 0 ? name.size() : dot;
        const size_t at = name.find(text);
        return at != std::string::npos && at + text.size() <= baseLength;
    }
};

struct StartingWith {
    std::string prefix;
    bool operator()(const std::string& name) const { return name.compare(0, prefix.size(), prefix) == 0; }
};

// Site names as a large icon folder holds them, in no particular order: hosts of several sites,
// two kinds of icon, non-ASCII names, names too short for a piece.
std::vector<std::string> FolderNames()
{
    std::vector<std::string> names;
    unsigned state = 12345;
    const char* const hosts[] = {"www.", "login.", "", "m.", "my"};
    const char* const tlds[] = {".com", ".org", ".co.uk", ".test", ".b\xC3\xBC" "cher.de"};
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        const std::string site = "site" + std::to_string(state % 1500);
        names.push_back(hosts[(state >> 8) % 5] + site + tlds[(state >> 12) % 5] + ((state >> 16) % 2 ? ".ico" : ".png"));
    }
    names.insert(names.begin() + 1700, {"ab", "x.ico", "example.com.ico", "www.example.com.png", "myexample.com.png",
                                        "example.com"});
    return names;
}

template <typename Match>
std::string Expected(const std::vector<std::string>& names, const Match& match)
{
    for (const std::string& name : names)
        if (match(name))
            return name;
    return std::string();
}

TEST(NameIndex, FindsWhatGoingThroughEveryNameFindsBeforeAndAfterItIsBuilt)
{
    const std::vector<std::string> names = FolderNames();
    const std::vector<Containing> contained = {
        {"example.com", "", ""},                                     // several hold it: the first one
        {"example.com", "example.com.ico", "www.example.com.png"},  // skipping the two names tried
        {"site77", "", ""},                                          // also "site770" and so on
        {"site1499.org", "", ""},
        {"com.ico", "", ""},        // only across the extension: no match
        {"ico", "", ""},            // in every extension and in no base
        {"b\xC3\xBC", "", ""},      // non-ASCII bytes
        {"nothing.here", "", ""},
        {"zzz", "", ""},
        {"ab", "", ""},             // shorter than a piece
        {"site", "", ""},
    };
    const std::vector<StartingWith> prefixes = {{"www.site9"}, {"my"}, {"example.com."}, {"q"}, {"site1234.co.uk.p"}};

    NameIndex index(names);
    for (int round = 0; round < 2; ++round) {
        for (const Containing& c : contained)
            EXPECT_EQ(Expected(names, c), index.First(c.text, c)) << c.text << " round " << round;
        for (const StartingWith& p : prefixes)
            EXPECT_EQ(Expected(names, p), index.First(p.prefix, p)) << p.prefix << " round " << round;
        // Enough searches through every name to make building the index worth it.
        for (size_t i = 0; round == 0 && i < NameIndex::ScansBeforeIndex; ++i)
            index.First("absent" + std::to_string(i), Containing{"absent" + std::to_string(i), "", ""});
    }
    EXPECT_TRUE(index.Indexed());  // the second round went through the index
}

TEST(NameIndex, ASmallFolderIsNeverIndexed)
{
    std::vector<std::string> names(NameIndex::IndexedNamesAtLeast - 1, "a.example.ico");
    NameIndex index(names);
    for (size_t i = 0; i < 2 * NameIndex::ScansBeforeIndex; ++i)
        EXPECT_EQ("a.example.ico", index.First("example", Containing{"example", "", ""}));
    EXPECT_FALSE(index.Indexed());
}

}  // namespace
