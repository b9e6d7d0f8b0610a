/*
 * Converts between moments and the database's date and time texts through UTC calendar fields
 * only. Parse reads the fields with small digit and separator readers and checks them against real
 * month lengths. It then turns them into seconds since 1970 with DaysFromCivil. Format goes the
 * other way through wxDateTime's own UTC formatting.
 */
#include "core/records/calendartime.h"

#include <cstdint>

namespace CalendarTime {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Counting years from March puts the leap day at the end of a year. For 1970-01-01 the year
    // becomes 1969, the era 4, the year of era 369 and the day of year 306, so the day of era is
    // 135080 and 4 × 146097 + 135080 − 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Reads a number of minDigits to maxDigits decimal digits at position at, moving past it.
bool ReadNumber(const wxString& text, size_t& at, size_t minDigits, size_t maxDigits, int& value)
{
    size_t digits = 0;
    value = 0;
    // Reading stops after maxDigits, so "20131-01-01" reads the year 2013 and then fails on the
    // separator.
    while (at < text.length() && digits < maxDigits && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<int>(text[at] - '0');
        ++at;
        ++digits;
    }
    return digits >= minDigits;
}

bool ReadSeparator(const wxString& text, size_t& at, wxUniChar separator)
{
    if (at >= text.length() || text[at] != separator)
        return false;
    ++at;
    return true;
}

}  // namespace

wxString Format(const wxDateTime& moment, bool withTime)
{
    if (!moment.IsValid())
        return wxString();
    return moment.Format(withTime ? wxT("%Y-%m-%dT%H:%M:%S") : wxT("%Y-%m-%d"), wxDateTime::UTC);
}

bool Parse(const wxString& text, bool withTime, wxDateTime& moment)
{
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadNumber(text, at, 1, 4, year) || !ReadSeparator(text, at, '-') || !ReadNumber(text, at, 1, 2, month) ||
        !ReadSeparator(text, at, '-') || !ReadNumber(text, at, 1, 2, day))
        return false;
    if (withTime && (!ReadSeparator(text, at, 'T') || !ReadNumber(text, at, 1, 2, hour) ||
                     !ReadSeparator(text, at, ':') || !ReadNumber(text, at, 1, 2, minute) ||
                     !ReadSeparator(text, at, ':') || !ReadNumber(text, at, 1, 2, second)))
        return false;
    // The month checks come before DaysInMonth in this condition, so its table is only indexed
    // with months 1 to 12; any text left after the last field is refused here.
    if (at != text.length() || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    const int64_t seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                            hour * 3600 + minute * 60 + second;
    // wxDateTime takes milliseconds since 1970 in UTC: "1970-01-02" gives 86400 seconds, or
    // 86400000 ms.
    moment = wxDateTime(wxLongLong(seconds) * 1000);
    return true;
}

}  // namespace CalendarTime
