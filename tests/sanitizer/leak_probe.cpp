// A program that leaks on purpose, for the sanitizer build: it proves that the leak suppressions of
// tests/sanitizer/lsan.supp let no leak of the program's own code through. The block is lost in code
// the toolkit's main loop calls (an idle call or a timer, so GTK and GLib are on the allocation's
// stack, as they are under every event handler), and its size names the way it was lost; the test
// passes only when the leak report shows that size.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstring>

namespace {

void* lost = nullptr;

void Lose(size_t size)
{
    lost = ::operator new(size);
    std::memset(lost, 0x5a, size);
    lost = nullptr;
}

class LeakProbe : public wxApp {
public:
    bool OnInit() override
    {
        if (argc < 2)
            return false;
        const wxString way = argv[1];
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("leak probe"));
        frame->Show();
        if (way == wxT("idle")) {
            CallAfter([frame] {
                Lose(4241);
                frame->Close(true);
            });
        } else {
            timer.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) {
                Lose(4242);
                frame->Close(true);
            });
            timer.StartOnce(50);
        }
        return true;
    }

private:
    wxTimer timer;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(LeakProbe);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
