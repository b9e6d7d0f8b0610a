#include <gtest/gtest.h>

#include "core/records/accountsettings.h"

namespace {

// Stored numbers come from the page, imports and the cloud. A password length is a whole number
// brought into the page's range, anything else the default. The browser delay and the sign-in
// sequence are read as the sign-in reads them (the number at the start of the text): the delay at most
// a minute and 10 s when none or not above 0; a sequence beyond the list is the one that types the
// same keys (8: the id, TAB, the password).
TEST(StoredAccountNumbers, OneReadingOfEachStoredText)
{
    const struct {
        const char* stored;
        int length, delay, sequence;
    } cases[] = {{"12", 12, 12, 8},    {"4", 4, 4, 4},           {"100", 100, 60, 8},   {"500", 100, 60, 8},
                 {"99999", 100, 60, 8}, {"99999999999999999999", 100, 60, 8},      {"0", 4, 10, 0},
                 {"-3", 4, 10, 8},     {"-1", 4, 10, 8},         {"11", 11, 11, 11},    {"15", 15, 15, 8},
                 {"", 12, 10, 0},      {"abc", 12, 10, 0},       {"x", 12, 10, 0},      {"12abc", 12, 12, 8},
                 {"3rd", 12, 3, 3},    {"1 2", 12, 1, 1},        {"-", 12, 10, 0},      {" 7 ", 7, 7, 7},
                 {"+8", 8, 8, 8},      {"\t5", 5, 5, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(AccountSettings::ReadPasswordLength(c.stored), c.length) << '"' << c.stored << '"';
        EXPECT_EQ(AccountSettings::ReadBrowserDelay(c.stored), c.delay) << '"' << c.stored << '"';
        EXPECT_EQ(AccountSettings::ReadSignInSequence(c.stored), c.sequence) << '"' << c.stored << '"';
    }
}

}  // namespace
