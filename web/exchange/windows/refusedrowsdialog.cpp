/*
 * Builds the dialog that lists refused rows: a message wrapped at 520 pixels, the lines in a
 * read-only text that scrolls instead of wrapping, and Yes/No or OK below. After fitting to its
 * content, the dialog's height is capped by the display, so a long list scrolls while the buttons
 * stay in sight.
 */
#include "web/exchange/windows/refusedrowsdialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

RefusedRowsDialog::RefusedRowsDialog(wxWindow* parent, const wxString& caption, const wxString& message,
                                     const wxString& lines, bool question)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER, wxT("RefusedRowsDialog"))
{
    const int width = 520;
    auto* text = new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0, wxT("Message"));
    text->Wrap(width);
    list = new wxTextCtrl(this, wxID_ANY, lines, wxDefaultPosition, wxSize(width, 200),
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP, wxDefaultValidator, wxT("RefusedLines"));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(text, 0, wxALL, 12);
    column->Add(list, 1, wxLEFT | wxRIGHT | wxEXPAND, 12);
    column->Add(CreateSeparatedButtonSizer(question ? (wxYES | wxNO | wxNO_DEFAULT) : wxOK), 0, wxALL | wxEXPAND, 12);
    SetSizer(column);
    // For a question, Escape and the close box answer No, so closing the dialog never counts as
    // Yes.
    SetEscapeId(question ? wxID_NO : wxID_OK);
    if (question)
        SetAffirmativeId(wxID_YES);
    // The buttons answer; Yes and No end the dialog with their own ids.
    for (int id : {wxID_YES, wxID_NO}) {
        Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
    }
    Fit();
    // The list takes what the screen leaves: it scrolls, the buttons stay in sight.
    const int display = wxDisplay::GetFromWindow(parent != nullptr ? parent : this);
    // wxNOT_FOUND, for a window on no display, falls back to display 0.
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    // A client area 1080 pixels high caps the dialog at 810; one 300 high gives 240, not 225.
    const int highest = std::max(240, area.GetHeight() * 3 / 4);
    wxSize size = GetSize();
    if (size.GetHeight() > highest)
        size.SetHeight(highest);
    SetSize(size);
    // The minimum height is at most 240: a tall dialog can shrink to 240, and a short one no lower
    // than its fitted height.
    SetMinSize(wxSize(size.GetWidth(), std::min(size.GetHeight(), 240)));
    Layout();
    CentreOnScreen();
}
