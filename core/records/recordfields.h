#ifndef BRIMLOCK_CORE_RECORDFIELDS_H
#define BRIMLOCK_CORE_RECORDFIELDS_H

// The machinery that the six record classes share. Each record lists its fields once, as a table of
// member pointers in stored order; writing, reading, copying and shredding walk that table, so the
// order of the text form is written down in exactly one place per record.

#include <array>
#include <cstddef>

#include <wx/string.h>

#include "core/crypto/bytearray.h"
#include "core/app/global.h"

namespace CombinedString {

// Length of a text as the combined string counts it: UTF-16 code units, so a character outside the
// Basic Multilingual Plane counts two although a wxString holds it as one code point.
size_t Utf16Length(const wxString& text);

// Reads the field that starts at `pos` (the rules of Global::ExtractTextFromCombinedString) into
// `text` and moves `pos` past it. Returns false, leaving `pos` where it was and `text` empty, when
// the field is malformed and so is not consumed.
bool ExtractAt(const wxString& combined, size_t& pos, wxString& text);
// The same without copying the field's text: only moves pos past a well-formed field.
bool SkipAt(const wxString& combined, size_t& pos);

}  // namespace CombinedString

namespace RecordText {

template <class R, size_t N>
using FieldTable = std::array<wxString R::*, N>;

template <class R, size_t N>
wxString Combine(const R& record, const FieldTable<R, N>& fields)
{
    // Room for everything up front: a string that grows leaves copies of the record behind in
    // freed memory, where no shred reaches them.
    size_t capacity = 0;
    for (auto field : fields)
        capacity += (record.*field).length() + 24;
    wxString combined;
    combined.reserve(capacity);
    for (auto field : fields)
        Global::AddTextToCombinedString(combined, record.*field);
    return combined;
}

// Fills a new record from the text. A malformed field is not consumed, so it and every later field
// stay empty; stopping at the first one gives the same record without rereading. A text that does not
// hold every field (a slot that did not decrypt reads as an empty or garbled text) marks the record
// unreadable: its empty fields are not what was stored.
template <class R, size_t N>
R* Read(const wxString& text, const FieldTable<R, N>& fields)
{
    R* record = new R();
    size_t pos = 0;
    for (auto field : fields) {
        if (!CombinedString::ExtractAt(text, pos, record->*field)) {
            record->unreadable = true;
            break;
        }
    }
    return record;
}

template <class R, size_t N>
void Shred(R& record, const FieldTable<R, N>& fields)
{
    for (auto field : fields)
        CryptoHelper::ShredString(record.*field);
}

template <class R, size_t N>
void Assign(const R& source, R& destination, const FieldTable<R, N>& fields)
{
    for (auto field : fields) {
        // The destination's old text is wiped before the new one takes its place.
        CryptoHelper::ShredString(destination.*field);
        destination.*field = source.*field;
    }
}

}  // namespace RecordText

// Defines what BRIMLOCK_DECLARE_RECORD_OPERATIONS (core/records/recordclass.h) declares, over the class's
// field table `Fields`.
#define BRIMLOCK_DEFINE_RECORD_OPERATIONS(R)                          \
    R::R() = default;                                                 \
    R::~R() { ShredData(); }                                          \
    void R::ShredData() { RecordText::Shred(*this, Fields); }         \
    void R::Copy(R* source, R* destination)                           \
    {                                                                 \
        if (source == nullptr || destination == nullptr || source == destination) \
            return;                                                   \
        RecordText::Assign(*source, *destination, Fields);            \
        destination->unreadable = source->unreadable;                 \
    }                                                                 \
    wxString R::GetCombinedString() const { return RecordText::Combine(*this, Fields); }

#endif
