#include "pages/panelcontacts.h"

#include "core/global.h"

const RecordPageFacts PanelContacts::Facts = {
    11301, 11302, 11304, 11305, "Add", "Edit", 66, &Global::BitmapRowContacts, &Global::BitmapRowContactsSelected,
    11351, "ContactTabs", "contact",
    "Cannot add empty contact information into the database.\nPlease try again."};

PanelContacts::PanelContacts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : RecordPageOf<Contact>(Facts, parent, id, pos, size, style, name)
{
}

void PanelContacts::CreateForm()
{
    static const TextField fields[] = {
        {"ContactGroup", 11351, "Group", wxPoint(510, 60), wxSize(260, 24), 30, &Contact::group, false},
        {"FirstName", 11401, "First name", wxPoint(510, 91), wxSize(260, 22), 50, &Contact::firstName, false},
        {"MiddleName", 11402, "Middle name", wxPoint(510, 116), wxSize(260, 22), 50, &Contact::middleName, false},
        {"LastName", 11403, "Last name", wxPoint(510, 141), wxSize(260, 22), 50, &Contact::lastName, false},
    };
    CreateHeader();
    CreateAddEditButtons();
    CreateTextFields(fields, WXSIZEOF(fields));
    CreateSaveCancelButtons();
}

void PanelContacts::DescribeRecord(ItemDescriptor* row, Contact* contact)
{
    for (const wxString* name : {&contact->firstName, &contact->middleName, &contact->lastName}) {
        if (name->empty())
            continue;
        if (!row->title.empty())
            row->title += wxT(" ");
        row->title += *name;
    }
    row->subtitle = contact->group == wxT("Work") || contact->group == wxT("School") ? contact->organization
                                                                                     : contact->group;
    row->subtitlePrefix = wxT(" (");
    row->subtitleSuffix = wxT(")");
}
