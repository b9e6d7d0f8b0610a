#ifndef BRIMLOCK_CORE_CONTACTNUMBER_H
#define BRIMLOCK_CORE_CONTACTNUMBER_H

// A contact's number: the id a contact record carries ("000012") read as the number it stands for.
// The contacts page and the import both number new contacts above the highest number in use, so
// both read ids by this one rule.

#include <wx/string.h>

// The number a contact id stands for: its digits as a decimal number, at most INT_MAX; 0 for an
// id that is not all digits.
int ReadContactNumber(const wxString& contactId);

#endif
