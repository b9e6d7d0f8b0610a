// A small sign-in page of the tests' own, opened by the browser stub of the end-to-end tests:
//   brimlock_loginwindow <address> <log file>
// It shows a search field, a sign-in id field, a password field and a "Sign in" button, and appends
// what happens to the log file, one line per event, each starting with the address's "case" value and
// the wall-clock time in milliseconds:
//   <case> SHOWN                           the window is on screen
//   <case> PASTE <field>                   Control+V reached a field (a sign-in types, it never pastes)
//   <case> FIELDS\t<search>\t<id>\t<pwd>   the three fields after any change
//   <case> ENTER <field>                   Enter in a field (Enter in the id field moves on to the password)
//   <case> SUBMIT <field|button>           the form was sent
// The address's query also sets how it behaves:
//   first=search  the search field has the focus at the start (else the id field)
//   move=second   Tab in the id field opens a second window of this program and focuses it;
//                 that window logs "<case> KEY second <code>" for every key that reaches it
//   stall=<ms>    at the first key the window handles nothing for that long, as a browser busy
//                 loading a page: the keys after it wait unread in its queue
//   remap=first   at the first key, and before it handles any more, another program (setxkbmap)
//                 changes the keyboard's layout to Dvorak: the keys still queued are read through it
//   remap=tab     the same at Tab in the id field, once the id was read
// Its window class is "BrimLoginStub": the browser stub's desktop entry names it.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/uri.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

wxString logPath;
wxString caseTag;
std::map<wxString, wxString> query;

void Log(const wxString& line)
{
    FILE* file = std::fopen(logPath.utf8_str(), "a");
    if (file == nullptr)
        return;
    std::fprintf(file, "%s %lld %s\n", caseTag.utf8_str().data(), wxGetUTCTimeMillis().GetValue(),
                 line.utf8_str().data());
    std::fclose(file);
}

class LoginFrame : public wxFrame {
public:
    LoginFrame() : wxFrame(nullptr, wxID_ANY, "Sign in " + caseTag, wxPoint(100, 100), wxSize(360, 220))
    {
        auto* panel = new wxPanel(this);
        search = Field(panel, "search", 10);
        id = Field(panel, "id", 50);
        password = Field(panel, "password", 90);
        button = new wxButton(panel, wxID_ANY, "Sign in", wxPoint(10, 130), wxSize(120, 30));
        button->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { Log("SUBMIT button"); });
        Bind(wxEVT_CHAR_HOOK, &LoginFrame::OnCharHook, this);
        Show();
        (query["first"] == "search" ? search : id)->SetFocus();
        CallAfter([] { Log("SHOWN"); });
    }

private:
    wxTextCtrl* Field(wxWindow* parent, const wxString& name, int y)
    {
        auto* field = new wxTextCtrl(parent, wxID_ANY, "", wxPoint(10, y), wxSize(330, 30), wxTE_PROCESS_ENTER,
                                     wxDefaultValidator, name);
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { LogFields(); });
        field->Bind(wxEVT_TEXT_ENTER, [this, field, name](wxCommandEvent&) {
            Log("ENTER " + name);
            if (field == id)
                password->SetFocus();
            else if (field == password)
                Log("SUBMIT password");
        });
        return field;
    }

    void LogFields()
    {
        if (search == nullptr || id == nullptr || password == nullptr)
            return;
        Log("FIELDS\t" + search->GetValue() + "\t" + id->GetValue() + "\t" + password->GetValue());
    }

    // Another program changes the keyboard's layout; nothing of this window runs meanwhile.
    static void Remap()
    {
        wxArrayString output;
        wxExecute("setxkbmap -layout us -variant dvorak", output, wxEXEC_SYNC | wxEXEC_NOEVENTS);
    }

    void OnCharHook(wxKeyEvent& event)
    {
        auto* field = dynamic_cast<wxTextCtrl*>(FindFocus());
        if (!firstKey) {
            firstKey = true;
            const long stall = std::atol(query["stall"].utf8_str());
            if (stall > 0)
                wxMilliSleep(static_cast<unsigned long>(stall));
            if (query["remap"] == "first")
                Remap();
        }
        if (query["remap"] == "tab" && !remapped && field == id && event.GetKeyCode() == WXK_TAB) {
            remapped = true;
            Remap();
        }
        if (query["move"] == "second" && !moved && field == id && event.GetKeyCode() == WXK_TAB) {
            moved = true;
            auto* second = new wxFrame(nullptr, wxID_ANY, "Second " + caseTag, wxPoint(500, 100), wxSize(200, 100));
            second->Bind(wxEVT_CHAR_HOOK,
                         [](wxKeyEvent& key) { Log(wxString::Format("KEY second %d", key.GetKeyCode())); });
            (new wxTextCtrl(second, wxID_ANY, "", wxPoint(10, 10), wxSize(180, 30)))->SetFocus();
            second->Show();
            wxArrayString output;
            wxExecute("xdotool search --sync --onlyvisible --name \"^Second " + caseTag + "$\" windowfocus --sync",
                      output, wxEXEC_SYNC);
            return;
        }
        if (event.GetKeyCode() == 'V' && event.ControlDown() && field != nullptr)
            Log("PASTE " + field->GetName());
        event.Skip();
    }

    wxTextCtrl* search = nullptr;
    wxTextCtrl* id = nullptr;
    wxTextCtrl* password = nullptr;
    wxButton* button = nullptr;
    bool moved = false;
    bool firstKey = false;
    bool remapped = false;
};

class LoginApp : public wxApp {
public:
    // The window class comes from the application name, which must be set before the toolkit starts.
    LoginApp() { SetAppName("BrimLoginStub"); }

    bool OnInit() override
    {
        if (argc < 3)
            return false;
        logPath = argv[2];
        const wxURI address(argv[1]);
        wxString rest = address.GetQuery();
        while (!rest.empty()) {
            const wxString pair = rest.BeforeFirst('&');
            query[pair.BeforeFirst('=')] = pair.AfterFirst('=');
            rest = rest.AfterFirst('&');
        }
        caseTag = query["case"];
        new LoginFrame();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(LoginApp);
