#ifndef BRIMLOCK_PAGES_ACTIONBUTTON_H
#define BRIMLOCK_PAGES_ACTIONBUTTON_H

// The button every record page shows its actions with (Add, Edit, Save, Cancel, Copy, Call): a
// picture left of its label. Both the page lifecycle (recordpage.h) and the record actions
// (recordactions.h) make such buttons, and neither needs the other for it.

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxButton;
class wxWindow;

// A button with a picture left of its label, the way the record pages show their actions.
wxButton* CreateActionButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size,
                             const wxString& name, const wxBitmap& picture);

#endif
