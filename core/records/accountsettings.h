#ifndef BRIMLOCK_CORE_ACCOUNTSETTINGS_H
#define BRIMLOCK_CORE_ACCOUNTSETTINGS_H

#include <wx/string.h>

class Account;

// The rules of an account's stored settings texts.
class AccountSettings {
public:
    AccountSettings() = delete;

    // The stored number texts of an account (PasswordLength, BrowserDelay, SignInSequence) come from
    // the accounts page, imports and the cloud. These readers are the one reading of each, shared by the
    // accounts page (which shows them and the password) and the automatic sign-in (which waits and types
    // by them), so both act alike on any stored text.
    // A whole decimal number, blanks around it allowed; false for anything else ("", "abc", "12abc").
    // Very long numbers saturate.
    static bool ReadWholeNumber(const wxString& stored, long& value);
    // The decimal value at the start of a text, after blanks and an optional sign; 0 when the text does
    // not begin with one ("", "x"); "12abc" is 12. Very long numbers saturate. The automatic sign-in
    // reads its numbers so.
    static int ReadDecimalValue(const wxString& stored);
    // The lengths an automatic password may have, and the one a new account starts with.
    static const int PasswordLengthMin = 4;
    static const int PasswordLengthMax = 100;
    static const int PasswordLengthDefault = 12;
    // A number is brought into the range ("500" gives 100, "0" and "-3" give 4); anything else is not a
    // length and gives the default.
    static int ReadPasswordLength(const wxString& stored);
    // Seconds to wait for the browser (1 to 60; a new account starts with 5): the decimal value, at
    // most a minute (a larger one would hold the sign-in, and the exit waiting for it, for days); 10
    // when it is 0 or less, empty or no number.
    static const int BrowserDelayMin = 1;
    static const int BrowserDelayMax = 60;
    static const int BrowserDelayDefault = 5;
    static const int BrowserDelayUnset = 10;
    static int ReadBrowserDelay(const wxString& stored);
    // The sign-in sequence 0 to 11 that a stored text types: its decimal value (0 when empty or no
    // number). Any other value (12 or more, negative) types the id, TAB and the password, which is
    // what sequence 8 types: it reads as 8, so the page's list shows what the sign-in does.
    static const int SignInSequenceCount = 12;
    static const int SignInSequenceBeyondList = 8;
    static int ReadSignInSequence(const wxString& stored);
    // An account without any password (one imported from an entry that had none) stores an empty
    // Password and the password length NoPasswordLength: nothing is derived for it, so it shows, copies
    // and types no password. No form, and no import before this one (they cut the length to three
    // characters), could store that text, so no stored automatic password changes meaning. Other copies
    // of the program read it as an automatic password of the default length.
    static constexpr const wxChar* NoPasswordLength = wxT("none");
    static bool HasNoPassword(const Account& account);
};

#endif
