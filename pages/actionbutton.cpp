#include "pages/actionbutton.h"

#include <wx/button.h>

wxButton* CreateActionButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size,
                             const wxString& name, const wxBitmap& picture)
{
    auto* button = new wxButton(parent, id, label, pos, size, 0, wxDefaultValidator, name);
    if (picture.IsOk()) {
        button->SetBitmap(picture, wxLEFT);
        button->SetBitmapMargins(0, 0);
    }
    // A picture makes the toolkit grow the button; the form places it at its own size.
    button->SetClientSize(size);
    return button;
}
