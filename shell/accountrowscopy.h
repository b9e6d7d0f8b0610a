#ifndef BRIMLOCK_SHELL_ACCOUNTROWSCOPY_H
#define BRIMLOCK_SHELL_ACCOUNTROWSCOPY_H

// The accounts page's rows as the notification-area menu and the touch launcher offer them: a copy
// of each row's text (the account's name and sign-in id), taken when the rows change and shared by
// both, which read from it only what they show (the launcher the buttons in view, the menu its items
// when it is about to pop up).
//
// The copy is one block of text for all the rows, each row's four parts encoded in turn (UTF-8, so
// the block is a quarter of the wide text's size: at 100,000 rows the time goes on fetching the rows
// from memory and on the fresh block's pages): about ten milliseconds of the main thread at 100,000
// accounts, where a string of its own per row (and a sorted set of them) took it a tenth of a second.
// Every code unit a string may hold comes back as it was. The page may delete or replace its rows at
// any time afterwards; the copy never points into them. Its block is wiped when the copy goes, on the
// wiping thread (core/app/wipelater.h) for a large one: the last holder lets it go there.
//
// A large list is copied a slice of the main thread's time at a time (Making), between its other
// events: on a loaded machine the copy of 100,000 rows took half a tenth of a second of the thread's
// processor time at one go. The rows are the page's and may change or go between two slices; a
// slice reads them only once it has found the list as the copy found it (the same rows at the same
// places), and gives up otherwise.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "controls/itemdescriptor.h"

class AccountRowsCopy {
public:
    // The rows of the list (row 0 carries no account; a null row stays absent). Null or empty: none.
    static std::shared_ptr<const AccountRowsCopy> Of(const ItemDescriptorList* list);
    // A copy with no rows.
    static std::shared_ptr<const AccountRowsCopy> None();

    // Lists of this many rows and more are copied in slices of this much of the main thread's
    // processor time; fewer rows are copied at once (a few milliseconds at most).
    static constexpr size_t SlicedFrom = 4096;
    static constexpr long long SliceNanos = 8000000;

    // The copy of one list in slices. The list is read by Step alone, and only while it holds the very
    // rows it held when the making began, at the same places: a row deleted, added or replaced, or the
    // list emptied or freed and made anew, and Step reads nothing and says so. What was copied so far
    // is wiped when the making goes unfinished.
    class Making {
    public:
        explicit Making(const ItemDescriptorList* list);
        ~Making();
        Making(const Making&) = delete;
        Making& operator=(const Making&) = delete;

        enum Result { More, Done, Changed };
        // Copies the rows that follow the last slice's until all are copied (Done) or the calling
        // thread has spent budgetNanos of its processor time on them (More: at least a few rows are
        // copied each time). list is where the rows are now: Changed when it is not the list as it
        // was (nothing read, nothing copied any more).
        Result Step(const ItemDescriptorList* list, long long budgetNanos);
        // The finished copy once Step said Done (the making keeps none of it); null before.
        std::shared_ptr<const AccountRowsCopy> Take();

    private:
        bool Unchanged(const ItemDescriptorList* list) const;

        const ItemDescriptorList* source;
        std::vector<const ItemDescriptor*> seen;  // the rows as the making found them
        std::shared_ptr<AccountRowsCopy> copy;
        size_t next = 0;
        bool done = false, changed = false;
    };

    ~AccountRowsCopy();
    AccountRowsCopy(const AccountRowsCopy&) = delete;
    AccountRowsCopy& operator=(const AccountRowsCopy&) = delete;

    // Rows of the list, row 0 included.
    size_t Count() const { return rows.size(); }
    // False for a position the list held no row at (or beyond the list).
    bool Present(size_t i) const { return i < rows.size() && rows[i].present; }
    // Whether row i's text is exactly text (nothing is copied).
    bool TextIs(size_t i, const wxString& text) const;
    bool TitleIs(size_t i, const wxString& title) const;
    // Whether row i's text is the text of that row (see TextInto), compared part by part.
    bool RowIs(size_t i, const ItemDescriptor& row) const;
    // Row i's text (ItemDescriptor::GetText: title, then prefix, subtitle and suffix when the subtitle is
    // not empty) and its title, into text (storage of its final size: the caller shreds it).
    void TextInto(size_t i, wxString& text) const;
    void TitleInto(size_t i, wxString& title) const;

    // Hands a copy to the wiping thread, which wipes and frees it there once nobody else holds it;
    // copy is null afterwards. (A copy let go otherwise is wiped where it goes.)
    static void LetGo(std::shared_ptr<const AccountRowsCopy>& copy);

private:
    AccountRowsCopy() = default;

    // Row i's bytes in the block: its text from start, the title its first titleLength bytes.
    struct Row {
        uint64_t start = 0;
        uint32_t length = 0;
        uint32_t titleLength = 0;
        bool present = false;
    };
    // Whether the bytes of a row's text (or title) are those of the parts, one after the other.
    bool BytesAre(size_t i, uint32_t length, std::initializer_list<const wxString*> parts) const;
    void DecodeInto(size_t i, uint32_t length, wxString& text) const;

    // Rows of a list of count rows, and a block for their texts.
    void Begin(size_t count);
    // Copies the list's rows from from on, until to or until the calling thread's processor time
    // reaches until (nanoseconds; 0: no limit); returns the first row not copied.
    size_t CopyRows(const ItemDescriptorList& list, size_t from, size_t to, long long until);
    // Makes room for more bytes after the used ones: a larger block, the old one wiped.
    void Room(size_t more);

    std::vector<Row> rows;
    std::unique_ptr<unsigned char[]> text;  // every row's text, one after the other
    size_t size = 0;                        // the block's bytes
    size_t used = 0;                        // of them, those the rows' texts take
};

#endif
