// The form's common parts (recordpage_form.cpp): the records' time stamps.
#include <gtest/gtest.h>

#include <wx/datetime.h>
#include <wx/string.h>

#include "pages/recordpage.h"
#include "tests/support/local_zone.h"

namespace {

// A record's time stamp names UTC calendar fields, whatever the local zone: also in the hour that a
// zone skips in spring or repeats in autumn. Anything but a whole, real time stamp is refused.
TEST(RecordPageTimeStamps, ReadAsUtcFieldsInAnyLocalZone)
{
    const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        const char* stamp;
        long long seconds;  // -1: refused
    } cases[] = {
        {"2021-03-28T02:30:00", 1616898600}, {"2021-10-31T02:30:00", 1635647400},
        {"2013-12-31T23:59:59", 1388534399}, {"2020-02-29T12:00:00", 1582977600},
        {"2013-01-31T17:51", -1},            {"2013-02-30T00:00:00", -1},
        {"2013-01-31T24:00:00", -1},         {"2013-01-31 17:51:00", -1},
        {"2013-01-31T17:51:00Z", -1},        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        wxDateTime moment(static_cast<time_t>(7));
        const bool read = RecordPage::ReadTimeStamp(wxString::FromUTF8(c.stamp), moment);
        EXPECT_EQ(c.seconds >= 0, read);
        EXPECT_EQ(c.seconds >= 0 ? c.seconds : 7, static_cast<long long>(moment.GetTicks()));
        if (read) {
            EXPECT_EQ(wxString::FromUTF8(c.stamp), RecordPage::FormatTimeStamp(moment));
        }
    }
}

}  // namespace
