#include "core/records/contactnumber.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A contact id is read digit by digit: signs, blanks and digits of other scripts make it no number
// (a library conversion would take "+1", " 12" or "-1"), and a number past INT_MAX stops there
// instead of wrapping round to a number some contact may hold.
TEST(ContactNumber, ReadsOnlyPlainDigitsAndStopsAtIntMax)
{
    const struct {
        const char* id;  // UTF-8
        int value;
    } cases[] = {
        {"000012", 12},
        {"000000", 0},
        {"7", 7},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"4294967308", INT_MAX},  // 2^32 + 12: wraps round to 12 in 32 bits
        {"", 0},
        {"12a", 0},
        {"+1", 0},
        {"-1", 0},
        {" 12", 0},
        {"12 ", 0},
        {"1.5", 0},
        {"\xD9\xA3", 0},      // ARABIC-INDIC DIGIT THREE
        {"\xEF\xBC\x91", 0},  // FULLWIDTH DIGIT ONE
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, ReadContactNumber(wxString::FromUTF8(c.id))) << c.id;
}

}  // namespace
