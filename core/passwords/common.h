#ifndef BRIMLOCK_CORE_COMMON_H
#define BRIMLOCK_CORE_COMMON_H

#include <vector>

#include <wx/string.h>

#include "core/crypto/bytearray.h"

class Account;

// Generated passwords and security tokens.
class Common {
public:
    Common() = delete;

    // The account's password derived from provider, sign-in id and variation under the signed-in
    // database's master key: 512 characters, or the first length of them when 0 < length < 512.
    // "" when no database is open, nobody is signed in, or the database is damaged (Database::IsDamaged).
    static wxString GeneratePassword(const wxString& provider, const wxString& signInId, const wxString& variation,
                                     bool punctuation, int length);

    // The password the account signs in with: its custom Password when that is not empty, otherwise the
    // automatic password derived from Provider, Id and Variation as stored (untrimmed), with the
    // alphabet of Punctuation (anything but "0" is on) and the length of ReadPasswordLength. "" for an
    // automatic password while no database is open or nobody is signed in, and for an account without
    // a password (HasNoPassword), and "" for an unreadable record (its fields are stand-ins, not the
    // account's). The caller shreds it.
    static wxString AccountPassword(const Account& account);
    // Gives every account whose password is empty its generated password, as AccountPassword makes it
    // (an account marked as having no password, and an unreadable one, keeps its empty one). The passwords' cascade blocks are
    // encrypted side by side on the worker threads, so many cost little more than their cipher work.
    // Nothing happens while no database is open, nobody is signed in or the database is damaged.
    static void FillGeneratedPasswords(const std::vector<Account*>& accounts);

    // The security token for value (the account's password) under the account's certificate: token type
    // "1" carries the time and the password, "2" the time and an RSA signature of it. On failure one of
    // the error texts of SecurityTokenErrors comes back in place of the token: callers that would use
    // the result as a password must test it with IsSecurityTokenError first.
    static wxString GenerateSecurityToken(const wxString& value, const wxString& certificate,
                                          const wxString& privateKey, const wxString& tokenType);
    // True when GenerateSecurityToken's result is an error text (a token is hexadecimal digits only).
    static bool IsSecurityTokenError(const wxString& result);

    static const char* const SecurityTokenErrors[6];
};

#endif
