#include "controls/fittingtext.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

namespace {
// Below this a text shrunk to fit its label would be too small to read.
const int MinimumFittingPointSize = 7;
}  // namespace

void SetFittingText(wxStaticText* label, const wxString& text, bool wrap)
{
    const wxSize room = label->GetClientSize();
    wxFont font = label->GetFont();
    for (;;) {
        label->SetFont(font);
        label->SetLabelText(text);
        if (wrap)
            label->Wrap(room.GetWidth());
        wxClientDC dc(label);
        dc.SetFont(font);
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(label->GetLabelText(), &width, &height);
        if ((width <= room.GetWidth() && height <= room.GetHeight()) || font.GetPointSize() <= MinimumFittingPointSize)
            return;
        font.SetPointSize(font.GetPointSize() - 1);
    }
}
