#ifndef BRIMLOCK_SHELL_SIGNIN_ACCOUNTCOPIES_H
#define BRIMLOCK_SHELL_SIGNIN_ACCOUNTCOPIES_H

// The copies of the accounts' names and sign-in ids that the notification-area menu and the touch
// launcher keep to offer a sign-in: made without temporary copies, and wiped before they are let go,
// so that none stays readable in freed memory after a sign-out.

#include <wx/string.h>

#include <map>
#include <set>
#include <vector>

#include "controls/itemdescriptor.h"
#include "core/crypto/bytearray.h"

namespace AccountCopies {

// A row's text as ItemDescriptor::GetText makes it (title, then prefix, subtitle and suffix when the
// subtitle is not empty), in storage of its final size.
inline wxString RowText(const ItemDescriptor& row)
{
    wxString text;
    const bool withSubtitle = !row.subtitle.empty();
    text.reserve(row.title.length() +
                 (withSubtitle ? row.subtitlePrefix.length() + row.subtitle.length() + row.subtitleSuffix.length() : 0));
    text += row.title;
    if (withSubtitle) {
        text += row.subtitlePrefix;
        text += row.subtitle;
        text += row.subtitleSuffix;
    }
    return text;
}

// Wipes a kept text that is about to go, also one held as a set's or a map's key (its container is
// emptied or the element erased right after, so its order no longer matters).
inline void Shred(const wxString& text)
{
    CryptoHelper::ShredString(const_cast<wxString&>(text));
}

inline void Shred(const std::vector<wxString>& texts)
{
    for (const wxString& text : texts)
        Shred(text);
}

inline void Shred(const std::set<wxString>& texts)
{
    for (const wxString& text : texts)
        Shred(text);
}

// A map's value: wiped when it is text (a label's lines), left as it is otherwise (a picture).
inline void ShredValue(const std::vector<wxString>& lines)
{
    Shred(lines);
}

template <class Other>
void ShredValue(const Other&)
{
}

// Erases a map's element, its key wiped first (and its value, when that is text).
template <class Value>
typename std::map<wxString, Value>::iterator Erase(std::map<wxString, Value>& map,
                                                  typename std::map<wxString, Value>::iterator element)
{
    Shred(element->first);
    ShredValue(element->second);
    return map.erase(element);
}

// Empties a map, every key (and text value) wiped.
template <class Value>
void Clear(std::map<wxString, Value>& map)
{
    for (auto element = map.begin(); element != map.end();)
        element = Erase(map, element);
}

}  // namespace AccountCopies

#endif
