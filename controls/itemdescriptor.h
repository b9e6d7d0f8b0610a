#ifndef BRIMLOCK_CONTROLS_ITEMDESCRIPTOR_H
#define BRIMLOCK_CONTROLS_ITEMDESCRIPTOR_H

// One entry of a list the user picks from: a row of a record page, a choice of a dialog, an account
// item of the notification-area menu or a launcher button. The list order is what the user sees.

#include <wx/bitmap.h>
#include <wx/object.h>
#include <wx/string.h>

#include <vector>

class ItemDescriptorList;

class ItemDescriptor : public wxObject {
public:
    ItemDescriptor();
    ~ItemDescriptor() override;

    // title, then prefix + subtitle + suffix when the subtitle is not empty.
    wxString GetText();

    // Comparisons in the form a sort of element pointers expects. Rows without a record come first.
    static int CompareItems(const ItemDescriptor** a, const ItemDescriptor** b);
    static int CompareGroups(const ItemDescriptor** a, const ItemDescriptor** b);

    static void SortByGroup(ItemDescriptorList* list);
    static void SortByTitle(ItemDescriptorList* list);

    wxString title;
    wxString subtitle;
    wxString subtitlePrefix;
    wxString subtitleSuffix;
    wxString group;
    void* object;  // the record shown; never owned
    int id;
    wxBitmap icon;
    wxBitmap image;
    int imageWidth;
};

// Ordered list of descriptors. It never deletes its descriptors: their owner does.
class ItemDescriptorList : public std::vector<ItemDescriptor*> {
public:
    size_t GetCount() const { return size(); }
    bool IsEmpty() const { return empty(); }
    // The descriptor at a position, or null outside the list.
    ItemDescriptor* Item(size_t index) const { return index < size() ? (*this)[index] : nullptr; }
    void Append(ItemDescriptor* item) { push_back(item); }
    // Position of the first entry that is the descriptor, or wxNOT_FOUND.
    int IndexOf(const ItemDescriptor* item) const;
    // Removes the first entry that is the descriptor (without deleting it); false when absent.
    bool DeleteObject(const ItemDescriptor* item);
    void Clear() { clear(); }
};

#endif
