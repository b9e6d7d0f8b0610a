#include "controls/itemdescriptor.h"

#include <algorithm>

ItemDescriptor::ItemDescriptor() : object(nullptr), id(0), imageWidth(0) {}

ItemDescriptor::~ItemDescriptor() = default;

wxString ItemDescriptor::GetText()
{
    if (subtitle.empty())
        return title;
    return title + subtitlePrefix + subtitle + subtitleSuffix;
}

namespace {
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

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

int CompareTexts(const ItemDescriptor* a, const ItemDescriptor* b)
{
    if (int c = Sign(a->title.CmpNoCase(b->title)))
        return c;
    if (int c = Sign(a->subtitle.CmpNoCase(b->subtitle)))
        return c;
    return (a->id > b->id) - (a->id < b->id);
}

template <typename Less>
void SortList(ItemDescriptorList* list, Less less)
{
    if (list)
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
    if (int c = Sign((*a)->group.CmpNoCase((*b)->group)))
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
