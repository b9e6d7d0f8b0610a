#ifndef BRIMLOCK_SHELL_BRIMLOCK_H
#define BRIMLOCK_SHELL_BRIMLOCK_H

#include <wx/app.h>
#include <wx/snglinst.h>

#include "shell/mainframe.h"

// The program's one-line tagline, shown in the main window's title.
extern const char* const BrimlockTagline;

// The application object: start-up prepares everything the rest of the program reads from Global,
// then creates, places and shows the main window; exit frees the open database.
class BrimlockApp : public wxApp {
public:
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    wxSingleInstanceChecker* singleInstanceChecker = nullptr;
};

wxDECLARE_APP(BrimlockApp);

#endif
