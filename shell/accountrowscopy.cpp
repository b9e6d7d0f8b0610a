#include "shell/accountrowscopy.h"

#include <string.h>
#include <time.h>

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

// The calling thread's processor time (nanoseconds).
long long ThreadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

std::shared_ptr<const AccountRowsCopy> AccountRowsCopy::Of(const ItemDescriptorList* list)
{
    std::shared_ptr<AccountRowsCopy> copy(new AccountRowsCopy());
    const size_t count = list != nullptr ? list->size() : 0;
    copy->Begin(count);
    if (count > 0)
        copy->CopyRows(*list, 0, count, 0);
    return copy;
}

void AccountRowsCopy::Begin(size_t count)
{
    rows.resize(count);
    size = count * 32 + 64;
    text.reset(new unsigned char[size]);
    used = 0;
    text[0] = 0;
}

void AccountRowsCopy::Room(size_t more)
{
    if (used + more + 1 <= size)
        return;
    const size_t grown = std::max(size * 2, used + more + 1);
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[grown]);
    memcpy(bigger.get(), text.get(), used);
    explicit_bzero(text.get(), size);
    text.swap(bigger);
    size = grown;
}

size_t AccountRowsCopy::CopyRows(const ItemDescriptorList& list, size_t from, size_t to, long long until)
{
    // One pass over the rows, reading each row's strings once: at 100,000 rows the time goes on
    // fetching them from memory, so the rows and their texts a few places ahead are asked for early.
    // The block grows when a row does not fit (into a new one; the old one wiped first). The whole
    // block is wiped when the copy goes. Each part as the string holds it: no converted or joined copy is made (and left unwiped).
    auto append = [this](const wxString& part) {
        const size_t length = part.length();
        Room(length * 6);
        const wchar_t* units = part.wc_str();
        unsigned char* at = text.get() + used;
        for (size_t k = 0; k < length; ++k) {
            if (static_cast<uint32_t>(units[k]) < 0x80)
                *at++ = static_cast<unsigned char>(units[k]);
            else
                at += EncodeUnit(units[k], at);
        }
        used = static_cast<size_t>(at - text.get());
    };
    const size_t count = list.size();
    const size_t rowAhead = 16, textAhead = 8;
    // The thread's clock is read every so many rows: a read costs about as much as a row.
    const size_t rowsBetweenClockReads = 64;
    size_t i = from;
    for (; i < to; ++i) {
        if (until > 0 && i > from && (i - from) % rowsBetweenClockReads == 0 && ThreadCpuNanos() >= until)
            break;
        if (i + rowAhead < count && list[i + rowAhead] != nullptr)
            __builtin_prefetch(list[i + rowAhead]);
        if (i + textAhead < count) {
            if (const ItemDescriptor* ahead = list[i + textAhead]) {
                __builtin_prefetch(ahead->title.wc_str());
                __builtin_prefetch(ahead->subtitle.wc_str());
            }
        }
        const ItemDescriptor* row = list[i];
        if (row == nullptr)
            continue;
        Row& r = rows[i];
        r.present = true;
        r.start = used;
        append(row->title);
        r.titleLength = static_cast<uint32_t>(used - r.start);
        if (!row->subtitle.empty()) {
            append(row->subtitlePrefix);
            append(row->subtitle);
            append(row->subtitleSuffix);
        }
        r.length = static_cast<uint32_t>(used - r.start);
    }
    text[used] = 0;
    return i;
}

AccountRowsCopy::Making::Making(const ItemDescriptorList* list)
    : source(list), copy(new AccountRowsCopy())
{
    if (list != nullptr)
        seen.assign(list->begin(), list->end());
    copy->Begin(seen.size());
    done = seen.empty();
}

AccountRowsCopy::Making::~Making()
{
    // What was copied so far names accounts: wiped, on the wiping thread when large.
    std::shared_ptr<const AccountRowsCopy> partial = std::move(copy);
    LetGo(partial);
}

bool AccountRowsCopy::Making::Unchanged(const ItemDescriptorList* list) const
{
    // The row pointers compared whole (a fraction of a millisecond at 100,000 rows): a row deleted or
    // added anywhere moves those after it, a reload replaces all of them.
    return list == source && list != nullptr && list->size() == seen.size() &&
           (seen.empty() || memcmp(list->data(), seen.data(), seen.size() * sizeof(ItemDescriptor*)) == 0);
}

AccountRowsCopy::Making::Result AccountRowsCopy::Making::Step(const ItemDescriptorList* list, long long budgetNanos)
{
    if (changed)
        return Changed;
    if (done)
        return Done;
    if (!Unchanged(list)) {
        changed = true;
        std::shared_ptr<const AccountRowsCopy> partial = std::move(copy);
        LetGo(partial);
        return Changed;
    }
    const long long until = ThreadCpuNanos() + std::max(1LL, budgetNanos);
    next = copy->CopyRows(*list, next, seen.size(), until);
    done = next >= seen.size();
    return done ? Done : More;
}

std::shared_ptr<const AccountRowsCopy> AccountRowsCopy::Making::Take()
{
    if (!done || changed)
        return nullptr;
    std::shared_ptr<const AccountRowsCopy> taken = std::move(copy);
    return taken;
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

bool AccountRowsCopy::BytesAre(size_t i, uint32_t length, std::initializer_list<const wxString*> parts) const
{
    const unsigned char* at = text.get() + rows[i].start;
    const unsigned char* end = at + length;
    unsigned char unit[6];
    for (const wxString* part : parts) {
        for (wxString::const_iterator c = part->begin(); c != part->end(); ++c) {
            const size_t n = EncodeUnit(static_cast<wchar_t>((*c).GetValue()), unit);
            if (static_cast<size_t>(end - at) < n || memcmp(at, unit, n) != 0)
                return false;
            at += n;
        }
    }
    return at == end;
}

bool AccountRowsCopy::TextIs(size_t i, const wxString& compared) const
{
    return Present(i) && BytesAre(i, rows[i].length, {&compared});
}

bool AccountRowsCopy::TitleIs(size_t i, const wxString& compared) const
{
    return Present(i) && BytesAre(i, rows[i].titleLength, {&compared});
}

bool AccountRowsCopy::RowIs(size_t i, const ItemDescriptor& row) const
{
    if (!Present(i))
        return false;
    if (row.subtitle.empty())
        return BytesAre(i, rows[i].length, {&row.title});
    return BytesAre(i, rows[i].length, {&row.title, &row.subtitlePrefix, &row.subtitle, &row.subtitleSuffix});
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
