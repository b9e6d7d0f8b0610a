/*
 * Reads a contact id as a decimal number, clamped to INT_MAX.
 */
#include "core/records/contactnumber.h"

#include <climits>

int ReadContactNumber(const wxString& contactId)
{
    if (contactId.empty())
        return 0;
    long long value = 0;
    for (const wxUniChar c : contactId) {
        if (c < '0' || c > '9')
            return 0;
        // Growth stops once past INT_MAX, so long ids cannot overflow, yet later characters are
        // still checked: "12x" gives 0.
        if (value <= INT_MAX)
            value = value * 10 + (c.GetValue() - '0');
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
