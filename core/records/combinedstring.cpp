#include <climits>
#include <cstdint>

#include "core/app/global.h"
#include "core/records/recordfields.h"

namespace {

size_t Utf16Units(wchar_t c)
{
    // Where wchar_t is UTF-16 already, a surrogate pair is two wchar_t and counts itself.
    return (sizeof(wchar_t) > 2 && static_cast<uint32_t>(c) > 0xFFFF) ? 2 : 1;
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// The length in front of a field, read like the C library's _wtoi: leading white space, an optional
// sign, then digits up to the first other character; no digits read as 0. A value beyond the range
// of int saturates, as _wtoi does, so an overlong number is simply too long and never wraps.
int ParseLength(const wchar_t* s, size_t begin, size_t end)
{
    size_t i = begin;
    while (i < end && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < end && (s[i] == L'+' || s[i] == L'-')) {
        negative = s[i] == L'-';
        ++i;
    }
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    int64_t value = 0;
    for (; i < end && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        value = value * 10 + (s[i] - L'0');
        if (value > limit)
            value = limit;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

size_t CombinedString::Utf16Length(const wxString& text)
{
    const wchar_t* s = text.wc_str();
    const size_t n = text.length();
    size_t units = 0;
    for (size_t i = 0; i < n; ++i)
        units += Utf16Units(s[i]);
    return units;
}

namespace {

// Where the field that starts at pos has its text: [start, end). False when it is malformed.
bool FindField(const wxString& combined, size_t pos, size_t& start, size_t& end)
{
    const size_t n = combined.length();
    if (pos >= n)
        return false;
    const size_t semicolon = combined.find(L';', pos);
    if (semicolon == wxString::npos)
        return false;
    const wchar_t* s = combined.wc_str();
    const int length = ParseLength(s, pos, semicolon);
    if (length < 0)
        return false;
    start = semicolon + 1;
    end = start;
    size_t units = 0;
    const size_t wanted = static_cast<size_t>(length);
    while (end < n && units < wanted)
        units += Utf16Units(s[end++]);
    // Too few units left, or the count ends inside a character outside the Basic Multilingual
    // Plane: half a character cannot be held, so the field counts as malformed.
    return units == wanted;
}

}  // namespace

bool CombinedString::ExtractAt(const wxString& combined, size_t& pos, wxString& text)
{
    text.clear();
    size_t start = 0, end = 0;
    if (!FindField(combined, pos, start, end))
        return false;
    text.assign(combined.wc_str() + start, end - start);
    pos = end;
    return true;
}

bool CombinedString::SkipAt(const wxString& combined, size_t& pos)
{
    size_t start = 0, end = 0;
    if (!FindField(combined, pos, start, end))
        return false;
    pos = end;
    return true;
}

void Global::AddTextToCombinedString(wxString& combined, const wxString& text)
{
    // The length in decimal, written here: the string's own number formatting goes through the C
    // library's wide printf, which sets up its conversion state on every call, and an import makes
    // every field of every record this way on all cores at once.
    wchar_t digits[24];
    size_t at = sizeof digits / sizeof digits[0];
    size_t length = CombinedString::Utf16Length(text);
    do {
        digits[--at] = static_cast<wchar_t>(L'0' + length % 10);
        length /= 10;
    } while (length != 0);
    combined.append(digits + at, sizeof digits / sizeof digits[0] - at);
    combined << L';' << text;
}

void Global::ExtractTextFromCombinedString(wxString& combined, wxString& text)
{
    size_t pos = 0;
    if (!CombinedString::ExtractAt(combined, pos, text) || pos == 0)
        return;
    // Rebuilt rather than erased in place, so the consumed characters do not linger in the old
    // buffer's spare room.
    wxString rest(combined.wc_str() + pos, combined.length() - pos);
    CryptoHelper::ShredString(combined);
    combined.swap(rest);
}
