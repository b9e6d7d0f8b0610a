#ifndef BRIMLOCK_SHELL_RECORDPAGES_H
#define BRIMLOCK_SHELL_RECORDPAGES_H

// The four record pages as the main window creates and drives them. This header is the one place
// that names the page classes: until the record pages with their forms exist, each page is a
// list of its records on the common page base, so the program runs and shows what it holds.

#include <wx/bitmap.h>

#include "controls/panelrecordview.h"

class InterimRecordPage : public PanelRecordView {
public:
    enum Kind { KindAccounts, KindFinancials, KindContacts, KindProducts };

    InterimRecordPage(Kind kind, wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                      const wxString& name);

    bool Init() override;
    // Fills the rows from the open database (the caller holds the synchronisation lock).
    virtual void LoadData();
    // Leaves only the row without a record.
    virtual void UnloadData();
    // Empties the detail view; the rows stay.
    virtual void HideData();

private:
    Kind kind;
};

// What the main window calls on every page alike.
using ShellPage = InterimRecordPage;
using PanelAccounts = InterimRecordPage;
using PanelFinancials = InterimRecordPage;
using PanelContacts = InterimRecordPage;
using PanelProducts = InterimRecordPage;

// Creates the page of the given kind; the main window calls Init afterwards.
InterimRecordPage* CreateRecordPage(InterimRecordPage::Kind kind, wxWindow* parent, int id, const wxPoint& pos,
                                  const wxSize& size, long style, const wxString& name);

#endif
