#include "pages/panelaccounts.h"

#include "core/global.h"

const RecordPageFacts PanelAccounts::Facts = {
    5118, 5030, 5003, 5101, "AddAccount", "EditAccount", 44, &Global::BitmapRowAccounts,
    &Global::BitmapRowAccountsSelected, 10202, nullptr, "account",
    "Cannot add an empty account into the database.\nPlease try again."};

PanelAccounts::PanelAccounts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : RecordPageOf<Account>(Facts, parent, id, pos, size, style, name)
{
}

void PanelAccounts::CreateForm()
{
    static const TextField fields[] = {
        {"Provider", 10202, "Provider", wxPoint(510, 61), wxSize(430, 22), 100, &Account::provider, true},
        {"Id", 10203, "Id (user name or email)", wxPoint(510, 86), wxSize(430, 22), 100, &Account::signInId, true},
    };
    CreateHeader();
    CreateAddEditButtons();
    CreateTextFields(fields, WXSIZEOF(fields));
    CreateSaveCancelButtons();
}

void PanelAccounts::DescribeRecord(ItemDescriptor* row, Account* account)
{
    row->title = account->provider;
    row->subtitle = account->signInId;
    row->subtitlePrefix = wxT(": ");
}
