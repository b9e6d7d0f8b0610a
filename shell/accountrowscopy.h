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

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/itemdescriptor.h"

class AccountRowsCopy {
public:
    // The rows of the list (row 0 carries no account; a null row stays absent). Null or empty: none.
    static std::shared_ptr<const AccountRowsCopy> Of(const ItemDescriptorList* list);
    // A copy with no rows.
    static std::shared_ptr<const AccountRowsCopy> None();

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
    // Whether the bytes of a row's text (or title) are those of text.
    bool BytesAre(size_t i, uint32_t length, const wxString& text) const;
    void DecodeInto(size_t i, uint32_t length, wxString& text) const;

    std::vector<Row> rows;
    std::unique_ptr<unsigned char[]> text;  // every row's text, one after the other
    size_t size = 0;                        // the block's bytes
};

#endif
