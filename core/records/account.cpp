/*
 * Gives Account its list type and its table of fields in stored order, in which passwordLength
 * comes before punctuation unlike the declarations. The record operations that the macro defines
 * and the text reader both work from that table, so the table alone fixes the order of the
 * combined string.
 */
#include "core/records/account.h"

#include <wx/listimpl.cpp>

#include "core/records/recordfields.h"

WX_DEFINE_LIST(AccountList);

const std::array<wxString Account::*, 17> Account::Fields = {{
    &Account::provider,
    &Account::signInId,
    &Account::accountInfo,
    &Account::loginUrl,
    &Account::variation,
    &Account::passwordLength,
    &Account::punctuation,
    &Account::password,
    &Account::oldPassword,
    &Account::automaticSignIn,
    &Account::browserDelay,
    &Account::signInSequence,
    &Account::securityTokenType,
    &Account::certificate,
    &Account::privateKey,
    &Account::lastPasswordChange,
    &Account::lastUpdate,
}};

BRIMLOCK_DEFINE_RECORD_OPERATIONS(Account)

Account* Account::GetObjectFromCombinedString(const wxString& text, bool& upgraded)
{
    upgraded = false;
    return RecordText::Read(text, Fields);
}
