// Presses the import dialog's buttons by their names, one a tick, once the dialog is shown (modally,
// from the page's import command that the test calls after making this).
#pragma once

#include <utility>
#include <vector>

#include <wx/string.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "tests/support/page_database.h"

class ImportDialogButtons : public wxTimer {
public:
    explicit ImportDialogButtons(std::vector<wxString> buttons) : buttons(std::move(buttons)) { Start(20); }
    void Notify() override
    {
        wxWindow* dialog = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (window->GetName() == wxT("ImportExportDialog") && window->IsShown())
                dialog = window;
        if (dialog == nullptr || next >= buttons.size())
            return;
        wxWindow* button = dialog->FindWindow(buttons[next++]);
        if (button != nullptr)
            SendCommand(button, wxEVT_BUTTON);
    }

private:
    std::vector<wxString> buttons;
    size_t next = 0;
};
