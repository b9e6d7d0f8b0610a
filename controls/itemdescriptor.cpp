#include "controls/itemdescriptor.h"

#include <algorithm>
#include <cwctype>

ItemDescriptor::ItemDescriptor() : object(nullptr), id(0), imageWidth(0) {}

ItemDescriptor::~ItemDescriptor() = default;

wxString ItemDescriptor::GetText()
{
    if (subtitle.empty())
        return title;
    return title + subtitlePrefix + subtitle + subtitleSuffix;
}

namespace {
// Steps shared by both orders: null first, then rows without a record before rows with one.
// Returns true with *result set when these decide.
bool ComparePresence(const ItemDescriptor* a, const ItemDescriptor* b, int* result)
{
    if (!a || !b) {
        *result = (a ? 1 : 0) - (b ? 1 : 0);
        return true;
    }
    const bool aHas = a->object != nullptr, bHas = b->object != nullptr;
    if (aHas != bHas) {
        *result = aHas ? 1 : -1;
        return true;
    }
    return false;
}

// Case-insensitive comparison, character by character after lower-casing, as the toolkit's
// CmpNoCase but without its per-character overhead: sorting a long list calls this a lot.
int CompareNoCase(const wxString& a, const wxString& b)
{
    const wxStringCharType* pa = a.wx_str();
    const wxStringCharType* pb = b.wx_str();
    const size_t la = a.length(), lb = b.length(), n = std::min(la, lb);
    for (size_t i = 0; i < n; ++i) {
        wchar_t ca = pa[i], cb = pb[i];
        if (ca == cb)
            continue;
        ca = (ca < 128) ? ((ca >= 'A' && ca <= 'Z') ? ca + 32 : ca) : wchar_t(std::towlower(ca));
        cb = (cb < 128) ? ((cb >= 'A' && cb <= 'Z') ? cb + 32 : cb) : wchar_t(std::towlower(cb));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return (la > lb) - (la < lb);
}

int CompareTexts(const ItemDescriptor* a, const ItemDescriptor* b)
{
    if (int c = CompareNoCase(a->title, b->title))
        return c;
    if (int c = CompareNoCase(a->subtitle, b->subtitle))
        return c;
    return (a->id > b->id) - (a->id < b->id);
}

// A page adds one row to a sorted list and sorts again: that case moves the one row into place.
template <typename Less>
void SortList(ItemDescriptorList* list, Less less)
{
    if (!list || list->size() < 2)
        return;
    auto unsorted = std::is_sorted_until(list->begin(), list->end(), less);
    if (unsorted == list->end())
        return;
    if (unsorted + 1 == list->end()) {
        auto place = std::upper_bound(list->begin(), unsorted, *unsorted, less);
        std::rotate(place, unsorted, list->end());
        return;
    }
    std::sort(list->begin(), list->end(), less);
}
}  // namespace

int ItemDescriptor::CompareItems(const ItemDescriptor** a, const ItemDescriptor** b)
{
    int result;
    if (ComparePresence(*a, *b, &result))
        return result;
    return CompareTexts(*a, *b);
}

int ItemDescriptor::CompareGroups(const ItemDescriptor** a, const ItemDescriptor** b)
{
    int result;
    if (ComparePresence(*a, *b, &result))
        return result;
    if (int c = CompareNoCase((*a)->group, (*b)->group))
        return c;
    return CompareTexts(*a, *b);
}

void ItemDescriptor::SortByGroup(ItemDescriptorList* list)
{
    SortList(list, [](const ItemDescriptor* a, const ItemDescriptor* b) { return CompareGroups(&a, &b) < 0; });
}

void ItemDescriptor::SortByTitle(ItemDescriptorList* list)
{
    SortList(list, [](const ItemDescriptor* a, const ItemDescriptor* b) { return CompareItems(&a, &b) < 0; });
}

int ItemDescriptorList::IndexOf(const ItemDescriptor* item) const
{
    auto it = std::find(begin(), end(), item);
    return it == end() ? wxNOT_FOUND : int(it - begin());
}

bool ItemDescriptorList::DeleteObject(const ItemDescriptor* item)
{
    auto it = std::find(begin(), end(), item);
    if (it == end())
        return false;
    erase(it);
    return true;
}
