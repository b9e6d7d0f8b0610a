/*
 * Reads an account's stored number texts in two ways. ReadWholeNumber refuses anything but a whole
 * signed number and backs ReadPasswordLength. ReadDecimalValue takes the leading number of any
 * text and backs the browser delay and the sign-in sequence. Each reader then maps values outside
 * its range onto the ones the header names.
 */
#include "core/records/accountsettings.h"

#include <climits>

#include "core/records/account.h"

bool AccountSettings::ReadWholeNumber(const wxString& stored, long& value)
{
    wxString text = stored;
    text.Trim(true).Trim(false);
    const bool negative = text.StartsWith(wxT("-"));
    size_t i = negative || text.StartsWith(wxT("+")) ? 1 : 0;
    if (i == text.length())
        return false;
    // Digits only; the value saturates, so a very long number is simply large.
    const long limit = 1000000000L;
    value = 0;
    for (; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c < wxT('0') || c > wxT('9'))
            return false;
        // Once the value reaches the limit, further characters must still be digits but are no
        // longer added: "12345678901" reads as 1234567890.
        if (value < limit)
            value = value * 10 + (c - wxT('0'));
    }
    if (negative)
        value = -value;
    return true;
}

namespace {

int ReadInRange(const wxString& stored, int min, int max, int fallback)
{
    long value = 0;
    if (!AccountSettings::ReadWholeNumber(stored, value))
        return fallback;
    return value < min ? min : value > max ? max : static_cast<int>(value);
}

}  // namespace

int AccountSettings::ReadPasswordLength(const wxString& stored)
{
    return ReadInRange(stored, PasswordLengthMin, PasswordLengthMax, PasswordLengthDefault);
}

int AccountSettings::ReadDecimalValue(const wxString& stored)
{
    size_t i = 0;
    // Only spaces and tabs are skipped, and reading stops at the first non-digit: "  -7x" gives
    // -7.
    while (i < stored.length() && (stored[i] == ' ' || stored[i] == '\t'))
        ++i;
    const bool negative = i < stored.length() && stored[i] == '-';
    if (i < stored.length() && (stored[i] == '-' || stored[i] == '+'))
        ++i;
    long long value = 0;
    for (; i < stored.length() && stored[i] >= '0' && stored[i] <= '9'; ++i) {
        value = value * 10 + (stored[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX;  // saturates: a long number is just large
    }
    return static_cast<int>(negative ? -value : value);
}

int AccountSettings::ReadBrowserDelay(const wxString& stored)
{
    const int seconds = ReadDecimalValue(stored);
    return seconds <= 0 ? BrowserDelayUnset : seconds > BrowserDelayMax ? BrowserDelayMax : seconds;
}

int AccountSettings::ReadSignInSequence(const wxString& stored)
{
    const int sequence = ReadDecimalValue(stored);
    // "15" and "-1" both read as 8, while "" and "x" read as 0 and so stay sequence 0.
    return sequence >= 0 && sequence < SignInSequenceCount ? sequence : SignInSequenceBeyondList;
}

bool AccountSettings::HasNoPassword(const Account& account)
{
    // Both conditions must hold, and the comparison is exact: "None" or " none" is not this
    // marker, so such an account reads as an ordinary length text.
    return account.password.empty() && account.passwordLength == NoPasswordLength;
}
