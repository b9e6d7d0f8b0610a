#ifndef BRIMLOCK_DIALOGS_WELCOME_H
#define BRIMLOCK_DIALOGS_WELCOME_H

// The dialog shown when the program starts without a usable database, or when the user asks for it:
// three rows (create a new database, load the existing file, load from the cloud). A click on a row
// ends the dialog with the row's id; the dialog performs none of the actions itself.

#include "controls/dialog.h"
#include "controls/itemdescriptor.h"

enum {
    ID_WELCOME_CREATE_DATABASE = 8002,
    ID_WELCOME_LOAD_DATABASE = 8003,
    ID_WELCOME_LOAD_CLOUD_DATABASE = 8004,
};

class WelcomeDialog : public Dialog {
public:
    WelcomeDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);
    ~WelcomeDialog() override;

    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnTableViewCellSelected(wxTableViewEvent& event) override;
    void UpdateTableViewCell(int row, int column, int layout, void* data) override;

    // The three choices, in row order; null until the dialog is initialised.
    ItemDescriptorList* GetItems() const { return items; }

protected:
    ItemDescriptorList* items = nullptr;

private:
    ItemDescriptor* ItemAt(int row) const;

    wxDECLARE_EVENT_TABLE();
};

#endif
