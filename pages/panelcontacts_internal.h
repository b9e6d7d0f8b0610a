#ifndef BRIMLOCK_PAGES_PANELCONTACTS_INTERNAL_H
#define BRIMLOCK_PAGES_PANELCONTACTS_INTERNAL_H

// What the files of the contacts page share (panelcontacts.cpp, its form in panelcontacts_form.cpp and
// its photos in panelcontacts_photos.cpp): the form's command ids and the tables the form and the
// record mapping both read.

#include <wx/string.h>

#include "core/records/contact.h"

namespace ContactsPage {

enum {
    ID_CONTACT_GROUP = 11351,
    ID_TABS = 11360,
    ID_PAGE_CONTACT_INFO = 11361,
    ID_PAGE_ONLINE_INFO = 11362,
    ID_PAGE_ADDRESS = 11363,
    ID_ENABLE_BIRTH_DATE = 11412,
    ID_BIRTH_DATE = 11413,
    ID_DOWNLOAD_PHOTO = 11457,
    ID_GOTO_PHOTO_URL = 11458,
    ID_GOTO_URL = 11459,
    ID_GOTO_URL1 = 11460,
    ID_COPY_WHOLE_ADDRESS = 11477,
};

// The groups every database offers.
extern const wxString DefaultGroups[4];

// The six web addresses of the "Online presence" tab, in the order of their rows.
extern wxString Contact::*const OnlineFields[6];

}  // namespace ContactsPage

#endif
