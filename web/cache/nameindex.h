#ifndef BRIMLOCK_WEB_NAMEINDEX_H
#define BRIMLOCK_WEB_NAMEINDEX_H

// The file names of a cache folder, searched for the first name (in the folder's listing order) that
// matches, where every match holds a known fragment (a domain, a prefix). A search goes through every
// name until searches of this list have cost about what building an index costs; then an index of
// every three-byte piece of every name is built, and the names holding the fragment's rarest piece
// are the only candidates, already in listing order. Either way the answer is the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class NameIndex {
public:
    // A list of fewer names is always searched name by name: that is as fast as a look-up.
    static const size_t IndexedNamesAtLeast = 1024;
    // Building the index costs about as much as this many searches through every name.
    static const size_t ScansBeforeIndex = 64;

    NameIndex() = default;
    explicit NameIndex(std::vector<std::string> names_) : names(std::move(names_)) {}
    NameIndex(NameIndex&&) = default;
    NameIndex& operator=(NameIndex&& other)
    {
        if (this != &other) {
            Wipe();
            names = std::move(other.names);
            pieces = std::move(other.pieces);
            scanned = other.scanned;
            indexed = other.indexed;
        }
        return *this;
    }
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;
    // The names are files named after records (a contact's number, a site's host): the list and the
    // index of its pieces are wiped when they go.
    ~NameIndex() { Wipe(); }

    const std::vector<std::string>& Names() const { return names; }
    bool Indexed() const { return indexed; }

    // The first name for which match is true, or ""; every name it accepts must hold fragment.
    template <typename Match>
    std::string First(const std::string& fragment, Match match)
    {
        const std::string* found = FirstOf(fragment, match);
        return found != nullptr ? *found : std::string();
    }

    // The same, as the name in the list (null when none matches), for a fragment of any string type:
    // no copy of the fragment or of the name is made.
    template <typename Text, typename Match>
    const std::string* FirstOf(const Text& fragment, Match match)
    {
        if (!indexed && fragment.size() >= 3 && names.size() >= IndexedNamesAtLeast &&
            scanned >= ScansBeforeIndex * names.size())
            Build();
        if (indexed && fragment.size() >= 3) {
            Range rarest = Holders(Piece(fragment, 0));
            for (size_t at = 1; at + 3 <= fragment.size() && rarest.first != rarest.second; ++at) {
                const Range holders = Holders(Piece(fragment, at));
                if (holders.second - holders.first < rarest.second - rarest.first)
                    rarest = holders;
            }
            for (auto it = rarest.first; it != rarest.second; ++it) {
                const std::string& name = names[static_cast<size_t>(*it & 0xffffffffu)];
                if (match(name))
                    return &name;
            }
            return nullptr;
        }
        scanned += names.size();
        for (const std::string& name : names)
            if (match(name))
                return &name;
        return nullptr;
    }

private:
    void Wipe()
    {
        for (std::string& name : names)
            WipeNameIndexBytes(&name[0], name.capacity());
        WipeNameIndexBytes(pieces.data(), pieces.capacity() * sizeof(uint64_t));
        names.clear();
        pieces.clear();
    }
    // A wipe the optimiser keeps (the header stands alone, without the program's crypto layer).
    static void WipeNameIndexBytes(void* p, size_t n)
    {
        volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
        while (n-- > 0)
            *bytes++ = 0;
    }

    using Range = std::pair<std::vector<uint64_t>::const_iterator, std::vector<uint64_t>::const_iterator>;

    template <typename Text>
    static uint64_t Piece(const Text& text, size_t at)
    {
        return static_cast<uint64_t>(static_cast<unsigned char>(text[at])) << 16 |
               static_cast<uint64_t>(static_cast<unsigned char>(text[at + 1])) << 8 |
               static_cast<uint64_t>(static_cast<unsigned char>(text[at + 2]));
    }

    // The entries of the names that hold piece.
    Range Holders(uint64_t piece) const
    {
        return std::equal_range(pieces.cbegin(), pieces.cend(), piece << 32,
                                [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); });
    }

    void Build()
    {
        std::vector<uint64_t> built;
        size_t count = 0;
        for (const std::string& name : names)
            count += name.size() >= 3 ? name.size() - 2 : 0;
        built.reserve(count);
        for (size_t place = 0; place < names.size(); ++place)
            for (size_t at = 0; at + 3 <= names[place].size(); ++at)
                built.push_back(Piece(names[place], at) << 32 | place);
        std::sort(built.begin(), built.end());
        built.erase(std::unique(built.begin(), built.end()), built.end());
        pieces.swap(built);
        indexed = true;
    }

    std::vector<std::string> names;
    size_t scanned = 0;  // names looked at by searches through every name
    bool indexed = false;
    // (piece << 32) | the name's place in names, sorted: a name holding a text holds each of its pieces.
    std::vector<uint64_t> pieces;
};

#endif
