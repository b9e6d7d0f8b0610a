// The configuration's time stamps are calendar fields, the same under every local time zone, through a
// database's sign-in and save.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/records/calendartime.h"
#include "core/records/configuration.h"
#include "core/store/database.h"
#include "tests/core/store/database_fixture.h"
#include "tests/support/local_zone.h"

namespace {

// The configuration's stamps survive a sign-in and a save under each zone: before, a stamp in a
// skipped hour moved by an hour on every save.
TEST(CalendarTime, ConfigurationStampsSurviveSignInAndSaveUnderEveryZone)
{
    for (const char* zone : {"America/New_York", "Europe/Berlin", "America/Sao_Paulo"}) {
        LocalZone local(zone);
        for (const char* stamp : {"2021-03-14T02:30:00", "2021-03-28T02:15:00", "2021-11-07T01:30:00",
                                  "2018-11-04T00:30:00"}) {
            SCOPED_TRACE(std::string(zone) + " " + stamp);
            TempFolder folder;
            const std::string path = folder.File("stamps.edb");
            std::unique_ptr<Database> created = NewDatabase(path);
            ASSERT_NE(created, nullptr);
            wxDateTime moment;
            ASSERT_TRUE(CalendarTime::Parse(stamp, true, moment));
            created->SetDates(moment, moment, wxT("A"), wxT("B"));
            ASSERT_TRUE(created->Save(false, false));
            created.reset();  // the open file is the next instance's alone

            for (int save = 0; save < 2; ++save) {
                std::unique_ptr<Database> loaded = LoadFile(path);
                ASSERT_NE(loaded, nullptr);
                ASSERT_TRUE(loaded->SignIn(wxT("alice"), wxT("secret")));
                EXPECT_EQ(CalendarTime::Format(loaded->GetLastUpdate(), true), wxString(stamp));
                std::unique_ptr<Configuration> configuration(loaded->GetConfiguration());
                ASSERT_NE(configuration, nullptr);
                EXPECT_EQ(configuration->lastUpdate, wxString(stamp));
                EXPECT_EQ(configuration->previousUpdate, wxString(stamp));
                ASSERT_TRUE(loaded->Save(false, false));  // keeps the stamps, rewrites them
            }
        }
    }
}

}  // namespace
