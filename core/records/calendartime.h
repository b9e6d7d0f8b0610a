#ifndef BRIMLOCK_CORE_CALENDARTIME_H
#define BRIMLOCK_CORE_CALENDARTIME_H

// The time stamps and dates the database keeps as text ("%Y-%m-%d" and "%Y-%m-%dT%H:%M:%S") are
// calendar fields of UTC: they are read into and written from a moment as those fields are, never
// through the local time zone. (A text read as local time moves by an hour when it names an hour that
// the local zone skips in spring, and may land on either of the hours it repeats in autumn; every save
// would then write the moved stamp back.)

#include <wx/datetime.h>
#include <wx/string.h>

namespace CalendarTime {

// The moment's UTC date ("2013-12-31"), or with its time of day ("2013-12-31T08:05:09"); empty for
// an invalid moment.
wxString Format(const wxDateTime& moment, bool withTime);

// Reads a whole text of that form (year of up to four digits, the other fields of one or two) into
// the moment whose UTC fields it names; false, and moment unchanged, when the text is anything else
// or names no real day or time.
bool Parse(const wxString& text, bool withTime, wxDateTime& moment);

}  // namespace CalendarTime

#endif
