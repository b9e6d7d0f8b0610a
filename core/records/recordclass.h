#ifndef BRIMLOCK_CORE_RECORDCLASS_H
#define BRIMLOCK_CORE_RECORDCLASS_H

// What every record class declares besides its fields and its decoder. A record is plain text
// fields, all empty after construction, and shreds them when destroyed.
//   Fields              the N fields in stored order: the order of the combined string and the
//                       positions other code refers to (position i is Fields[i])
//   ShredData()         every field is overwritten and left empty
//   Copy(source, dest)  assigns every field; nothing when both are the same object or either is null
//   GetCombinedString() the combined string of all fields in stored order
//   unreadable          true when the record stands for a slot that did not decrypt, or whose text did
//                       not decode into every field: its fields are empty stand-ins, not the record, and
//                       nothing (a copy, a sign-in, an export, a generated password) may be made of them.
//                       Copy carries it; ShredData leaves it (it is no secret).
// The definitions come from BRIMLOCK_DEFINE_RECORD_OPERATIONS (core/records/recordfields.h).

#include <array>

#include <wx/list.h>
#include <wx/string.h>

#define BRIMLOCK_DECLARE_RECORD_OPERATIONS(R, N)         \
    bool unreadable = false;                              \
    static const std::array<wxString R::*, N> Fields;     \
    R();                                                  \
    virtual ~R();                                         \
    void ShredData();                                     \
    static void Copy(R* source, R* destination);          \
    wxString GetCombinedString() const

#endif
