#include "controls/fittingtext.h"

#include <wx/dcclient.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "controls/tableview.h"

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

namespace {

// Shrinks a control's font until the toolkit's minimum width for it fits its width.
void ShrinkFontToWidth(wxControl* control)
{
    wxFont font = control->GetFont();
    while (control->GetBestSize().GetWidth() > control->GetSize().GetWidth() &&
           font.GetPointSize() > MinimumFittingPointSize) {
        font.SetPointSize(font.GetPointSize() - 1);
        control->SetFont(font);
        control->InvalidateBestSize();
    }
}

void GrowTo(wxWindow* control, bool width, bool height)
{
    // What the control needs changes with its content (a spin control's range, for one).
    control->InvalidateBestSize();
    const wxSize best = control->GetBestSize();
    wxSize size = control->GetSize();
    if (width && best.GetWidth() > size.GetWidth())
        size.SetWidth(best.GetWidth());
    if (height && best.GetHeight() > size.GetHeight())
        size.SetHeight(best.GetHeight());
    if (size != control->GetSize())
        control->SetSize(size);
}

}  // namespace

void FitControlsToText(wxWindow* parent, bool textToo)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            if (textToo && !label->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END))
                SetFittingText(label, label->GetLabelText(), label->GetLabelText().Contains(wxT("\n")));
        } else if (dynamic_cast<wxCheckBox*>(child) != nullptr || dynamic_cast<wxRadioButton*>(child) != nullptr) {
            if (textToo) {
                ShrinkFontToWidth(static_cast<wxControl*>(child));
                GrowTo(child, true, true);
            }
        } else if (auto* button = dynamic_cast<wxButton*>(child)) {
            if (textToo)
                ShrinkFontToWidth(button);
        } else if (dynamic_cast<wxSpinCtrl*>(child) != nullptr || dynamic_cast<wxSpinCtrlDouble*>(child) != nullptr) {
            GrowTo(child, true, true);
        } else if (dynamic_cast<TableView*>(child) == nullptr) {
            FitControlsToText(child, textToo);  // the controls on a panel or a notebook page
        }
    }
}
