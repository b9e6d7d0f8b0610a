#ifndef BRIMLOCK_PAGES_PANELACCOUNTS_H
#define BRIMLOCK_PAGES_PANELACCOUNTS_H

#include "pages/recordpage.h"

// The "Online Accounts" page: the list of online accounts beside the account form.
class PanelAccounts : public RecordPageOf<Account> {
public:
    PanelAccounts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name);

    AccountList* GetAccountList() { return recordList; }
    Account* GetCurrentAccount() { return currentRecord; }

    static const RecordPageFacts Facts;

protected:
    void CreateForm() override;
    void DescribeRecord(ItemDescriptor* row, Account* account) override;
};

#endif
