#ifndef BRIMLOCK_PAGES_PANELCONTACTS_H
#define BRIMLOCK_PAGES_PANELCONTACTS_H

#include "pages/recordpage.h"

// The "Contacts" page: the list of contacts beside the contact form.
class PanelContacts : public RecordPageOf<Contact> {
public:
    PanelContacts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);

    ContactList* GetContactList() { return recordList; }
    Contact* GetCurrentContact() { return currentRecord; }

    // The import and export commands (pages/importexport.cpp): true when records were imported (the
    // rows are then reloaded) or a file was written. Imported contacts are numbered after the highest
    // contact number in use.
    bool ImportContacts();
    bool ExportContacts();

    static const RecordPageFacts Facts;

protected:
    void CreateForm() override;
    void DescribeRecord(ItemDescriptor* row, Contact* record) override;
};

#endif
