#include "shell/accountrowscopy.h"

#include <string.h>

#include <algorithm>

#include "core/app/wipelater.h"

namespace {

// A code unit as UTF-8 (up to six bytes: every value a wide character of 31 bits may have, surrogates
// included, comes back as it was); a negative one as U+FFFD. Returns the bytes written.
inline size_t EncodeUnit(wchar_t unit, unsigned char* to)
{
    uint32_t c = unit < 0 ? 0xFFFDu : static_cast<uint32_t>(unit);
    if (c < 0x80) {
        to[0] = static_cast<unsigned char>(c);
        return 1;
    }
    size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    for (size_t k = n - 1; k > 0; --k) {
        to[k] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    to[0] = static_cast<unsigned char>(lead[n] | c);
    return n;
}

// The code unit at from (which EncodeUnit wrote), and how many bytes it took.
inline wchar_t DecodeUnit(const unsigned char* from, size_t& used)
{
    const unsigned char b = from[0];
    if (b < 0x80) {
        used = 1;
        return static_cast<wchar_t>(b);
    }
    const size_t n = b >= 0xFC ? 6 : b >= 0xF8 ? 5 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    static const unsigned char mask[] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    uint32_t c = b & mask[n];
    for (size_t k = 1; k < n; ++k)
        c = (c << 6) | (from[k] & 0x3F);
    used = n;
    return static_cast<wchar_t>(c);
}

}  // namespace

std::shared_ptr<const AccountRowsCopy> AccountRowsCopy::Of(const ItemDescriptorList* list)
{
    std::shared_ptr<AccountRowsCopy> copy(new AccountRowsCopy());
    const size_t count = list != nullptr ? list->size() : 0;
    copy->rows.resize(count);
    // One pass over the rows, reading each row's strings once: at 100,000 rows the time goes on
    // fetching them from memory, so the rows and their texts a few places ahead are asked for early.
    // The block grows when a row does not fit (into a new one; the old one wiped first).
    size_t capacity = count * 32 + 64, total = 0;
    std::unique_ptr<unsigned char[]> text(new unsigned char[capacity]);
    auto room = [&](size_t more) {
        if (total + more + 1 <= capacity)
            return;
        const size_t grown = std::max(capacity * 2, total + more + 1);
        std::unique_ptr<unsigned char[]> bigger(new unsigned char[grown]);
        memcpy(bigger.get(), text.get(), total);
        explicit_bzero(text.get(), capacity);
        text.swap(bigger);
        capacity = grown;
    };
    // Each part as the string holds it: no converted or joined copy is made (and left unwiped).
    auto append = [&](const wxString& part) {
        const size_t length = part.length();
        room(length * 6);
        const wchar_t* from = part.wc_str();
        unsigned char* to = text.get() + total;
        for (size_t k = 0; k < length; ++k) {
            if (static_cast<uint32_t>(from[k]) < 0x80)
                *to++ = static_cast<unsigned char>(from[k]);
            else
                to += EncodeUnit(from[k], to);
        }
        total = static_cast<size_t>(to - text.get());
    };
    const size_t rowAhead = 16, textAhead = 8;
    for (size_t i = 0; i < count; ++i) {
        if (i + rowAhead < count && (*list)[i + rowAhead] != nullptr)
            __builtin_prefetch((*list)[i + rowAhead]);
        if (i + textAhead < count) {
            if (const ItemDescriptor* ahead = (*list)[i + textAhead]) {
                __builtin_prefetch(ahead->title.wc_str());
                __builtin_prefetch(ahead->subtitle.wc_str());
            }
        }
        const ItemDescriptor* row = (*list)[i];
        if (row == nullptr)
            continue;
        Row& r = copy->rows[i];
        r.present = true;
        r.start = total;
        append(row->title);
        r.titleLength = static_cast<uint32_t>(total - r.start);
        if (!row->subtitle.empty()) {
            append(row->subtitlePrefix);
            append(row->subtitle);
            append(row->subtitleSuffix);
        }
        r.length = static_cast<uint32_t>(total - r.start);
    }
    text[total] = 0;
    copy->text.swap(text);
    copy->size = capacity;  // the whole block is wiped
    return copy;
}

std::shared_ptr<const AccountRowsCopy> AccountRowsCopy::None()
{
    return Of(nullptr);
}

AccountRowsCopy::~AccountRowsCopy()
{
    if (text)
        explicit_bzero(text.get(), size);
}

bool AccountRowsCopy::BytesAre(size_t i, uint32_t length, const wxString& compared) const
{
    const unsigned char* at = text.get() + rows[i].start;
    const unsigned char* end = at + length;
    unsigned char unit[6];
    for (wxString::const_iterator c = compared.begin(); c != compared.end(); ++c) {
        const size_t n = EncodeUnit(static_cast<wchar_t>((*c).GetValue()), unit);
        if (static_cast<size_t>(end - at) < n || memcmp(at, unit, n) != 0)
            return false;
        at += n;
    }
    return at == end;
}

bool AccountRowsCopy::TextIs(size_t i, const wxString& compared) const
{
    return Present(i) && BytesAre(i, rows[i].length, compared);
}

bool AccountRowsCopy::TitleIs(size_t i, const wxString& compared) const
{
    return Present(i) && BytesAre(i, rows[i].titleLength, compared);
}

void AccountRowsCopy::DecodeInto(size_t i, uint32_t length, wxString& into) const
{
    // Never more characters than bytes: reserved once, so the text is never moved (and a copy left).
    into.reserve(into.length() + length + 1);
    const unsigned char* at = text.get() + rows[i].start;
    const unsigned char* end = at + length;
    while (at < end) {
        size_t used = 1;
        into.append(1, DecodeUnit(at, used));
        at += used;
    }
}

void AccountRowsCopy::TextInto(size_t i, wxString& into) const
{
    if (Present(i))
        DecodeInto(i, rows[i].length, into);
}

void AccountRowsCopy::TitleInto(size_t i, wxString& into) const
{
    if (Present(i))
        DecodeInto(i, rows[i].titleLength, into);
}

void AccountRowsCopy::LetGo(std::shared_ptr<const AccountRowsCopy>& copy)
{
    if (!copy)
        return;
    std::shared_ptr<const AccountRowsCopy> held;
    held.swap(copy);
    // The last holder lets it go on the wiping thread; another holder keeps it meanwhile.
    const size_t bytes = held->size + held->rows.size() * sizeof(Row);
    WipeLater::HandOrRun(bytes, [held]() mutable { held.reset(); });
}
