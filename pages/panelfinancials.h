#ifndef BRIMLOCK_PAGES_PANELFINANCIALS_H
#define BRIMLOCK_PAGES_PANELFINANCIALS_H

#include "pages/recordpage.h"

// The "Financial Info" page: bank accounts and payment cards beside their form.
class PanelFinancials : public RecordPageOf<Financial> {
public:
    PanelFinancials(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);

    FinancialList* GetFinancialList() { return recordList; }
    Financial* GetCurrentFinancial() { return currentRecord; }

    static const RecordPageFacts Facts;

protected:
    void CreateForm() override;
    void DescribeRecord(ItemDescriptor* row, Financial* record) override;
};

#endif
