#ifndef BRIMLOCK_WEB_WINDOWS_REFUSEDROWSDIALOG_H
#define BRIMLOCK_WEB_WINDOWS_REFUSEDROWSDIALOG_H

// The question after an import found many rows too long for the database: the message, the refused
// lines in a list that scrolls, and the buttons, all within the screen however many lines there are
// (a message box of a thousand line numbers grows taller than the screen and hides its buttons).

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;

class RefusedRowsDialog : public wxDialog {
public:
    // question: Yes and No (No by default); otherwise OK alone. lines: one refused row a line.
    RefusedRowsDialog(wxWindow* parent, const wxString& caption, const wxString& message, const wxString& lines,
                      bool question);

    wxTextCtrl* GetList() const { return list; }

private:
    wxTextCtrl* list = nullptr;
};

#endif
