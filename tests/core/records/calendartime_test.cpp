// Stored time stamps and dates are calendar fields, the same under every local time zone: a stamp
// that names an hour the local zone skips (spring) or repeats (autumn), or a midnight it skips,
// reads and writes back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "core/records/calendartime.h"
#include "tests/support/local_zone.h"

namespace {

const char* const Zones[] = {"UTC", "America/New_York", "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe"};

// Texts that name a skipped or repeated local hour somewhere above, and ordinary ones.
const char* const Stamps[] = {
    "2021-03-14T02:30:00",  // New York skips 02:00-03:00
    "2021-11-07T01:30:00",  // New York has 01:00-02:00 twice
    "2021-03-28T02:15:00",  // Berlin skips 02:00-03:00
    "2021-10-31T02:45:59",  // Berlin has 02:00-03:00 twice
    "2018-11-04T00:30:00",  // Sao Paulo skipped midnight to 01:00
    "2021-10-03T02:10:00",  // Lord Howe skips half an hour
    "2013-12-31T08:05:09", "2000-02-29T23:59:59", "1969-12-31T23:59:59", "9999-12-31T00:00:00",
};

TEST(CalendarTime, StampsAndDatesReadAndWriteBackUnderEveryZone)
{
    for (const char* zone : Zones) {
        LocalZone local(zone);
        for (const char* stamp : Stamps) {
            SCOPED_TRACE(std::string(zone) + " " + stamp);
            wxDateTime moment;
            ASSERT_TRUE(CalendarTime::Parse(stamp, true, moment));
            EXPECT_EQ(CalendarTime::Format(moment, true), wxString(stamp));
            const wxString date = wxString(stamp).Left(10);
            ASSERT_TRUE(CalendarTime::Parse(date, false, moment));
            EXPECT_EQ(CalendarTime::Format(moment, false), date);
            EXPECT_EQ(CalendarTime::Format(moment, true), date + "T00:00:00");
        }
    }
}

TEST(CalendarTime, OnlyAWholeTextOfARealDayAndTimeIsRead)
{
    const struct {
        const char* text;
        bool withTime;
        const char* readAs;  // null: refused
    } cases[] = {
        {"2021-3-4T5:06:07", true, "2021-03-04T05:06:07"},  // short fields, as the toolkit's reader took them
        {"2021-03-14", false, "2021-03-14"},
        {"2021-03-14T02:30:00", false, nullptr},  // more than a date
        {"2021-03-14", true, nullptr},            // no time
        {"2021-03-14T02:30:00Z", true, nullptr},
        {" 2021-03-14", false, nullptr},
        {"2021-02-29", false, nullptr},
        {"2020-02-29", false, "2020-02-29"},
        {"2021-13-01", false, nullptr},
        {"2021-04-31", false, nullptr},
        {"2021-04-30T24:00:00", true, nullptr},
        {"2021-04-30T23:60:00", true, nullptr},
        {"2021-04-30T23:59:60", true, nullptr},
        {"20210-04-30", false, nullptr},
        {"", false, nullptr},
        {"--", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wxDateTime moment = wxDateTime(wxLongLong(42000));
        const bool read = CalendarTime::Parse(c.text, c.withTime, moment);
        EXPECT_EQ(read, c.readAs != nullptr);
        if (read)
            EXPECT_EQ(CalendarTime::Format(moment, c.withTime), wxString(c.readAs));
        else
            EXPECT_EQ(moment, wxDateTime(wxLongLong(42000)));  // untouched
    }
    EXPECT_EQ(CalendarTime::Format(wxDefaultDateTime, true), wxString());
}

}  // namespace
