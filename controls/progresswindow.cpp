#include "controls/progresswindow.h"

#include <dlfcn.h>

#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/numformatter.h>
#include <wx/stattext.h>
#include <wx/time.h>
#include <wx/utils.h>

ProgressWindow* ProgressWindow::current = nullptr;
std::function<void(const std::vector<ProgressWindow::Step>&)> ProgressWindow::beforeWork;

namespace {

// The gauge's range: the numbers may pass what an int holds, the gauge's value may not.
const int GaugeRange = 1000;

// Thousands separated as the user's language writes them.
wxString Number(size_t n)
{
    return wxNumberFormatter::ToString(static_cast<long>(n));
}

// Holds the input of the program's other windows while a window runs its own loop. GTK's grab sends
// every key and click of the program's windows to the window that holds it (the toolkit's modal
// dialogs hold their input so), and changes nothing else: a window made insensitive and sensitive
// again is drawn anew with all its controls each time. Where there is no grab to be had (another
// toolkit), the other windows are disabled.
class InputHold {
public:
    explicit InputHold(wxWindow* holder)
    {
        using Call = void (*)(void* widget);
        static const Call add = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "gtk_grab_add"));
        static const Call remove = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "gtk_grab_remove"));
        static const Call realize = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
        widget = add != nullptr && remove != nullptr && realize != nullptr ? holder->GetHandle() : nullptr;
        if (widget != nullptr) {
            // The events it takes need its window on the X server, mapped or not.
            realize(widget);
            add(widget);
            release = remove;
        } else {
            disabler = std::make_unique<wxWindowDisabler>(holder);
        }
    }
    ~InputHold()
    {
        if (release != nullptr)
            release(widget);
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

private:
    void* widget = nullptr;
    void (*release)(void* widget) = nullptr;
    std::unique_ptr<wxWindowDisabler> disabler;
};

}  // namespace

void ProgressWindow::Progress::Enter(int index, size_t all)
{
    done.store(0);
    total.store(all);
    step.store(index);
}

bool ProgressWindow::Progress::Tell(size_t now, size_t all)
{
    total.store(all);
    done.store(now);
    return !cancelled.load();
}

ProgressWindow::ProgressWindow(wxWindow* parent, const wxString& title, const std::vector<Step>& steps,
                               Progress& progress)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(440, 140), wxCAPTION | wxCLOSE_BOX,
               wxT("ProgressWindow")),
      steps(steps),
      progress(progress),
      timer(this)
{
    const int W = GetClientSize().GetWidth();
    label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(20, 16), wxSize(W - 40, 22),
                             wxST_NO_AUTORESIZE, wxT("Label_Progress"));
    gauge = new wxGauge(this, wxID_ANY, GaugeRange, wxPoint(20, 44), wxSize(W - 40, 20), wxGA_HORIZONTAL,
                        wxDefaultValidator, wxT("Gauge"));
    cancelButton = new wxButton(this, wxID_CANCEL, wxT("Cancel"), wxPoint(W / 2 - 60, 78), wxSize(120, 24), 0,
                                wxDefaultValidator, wxT("Cancel"));
    SetClientSize(W, 112);
    Bind(wxEVT_BUTTON, &ProgressWindow::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &ProgressWindow::OnClose, this);
    Bind(wxEVT_TIMER, &ProgressWindow::OnTimer, this);
    Bind(wxEVT_THREAD, &ProgressWindow::OnFinished, this);
    Bind(wxEVT_CHAR_HOOK, &ProgressWindow::OnCharHook, this);
    SetEscapeId(wxID_CANCEL);
    Update();
}

void ProgressWindow::Run(wxWindow* parent, const wxString& title, const std::vector<Step>& steps,
                         const std::function<void(Progress&)>& work)
{
    Progress progress;
    // Made at once, not shown: it holds the other windows' input from the first moment.
    ProgressWindow* window = new ProgressWindow(parent, title, steps, progress);
    window->started = wxGetLocalTimeMillis().GetValue();
    std::thread worker([&progress, &steps, &work, window] {
        try {
            if (beforeWork)
                beforeWork(steps);
            work(progress);
        } catch (...) {
            // The work reports its own failures; nothing may leave the thread.
        }
        // The loop ends on this: work of a moment costs a turn of the loop, not a wait. It is the last
        // this thread does, so the join below waits for no more than its end.
        wxQueueEvent(window, new wxThreadEvent());
    });
    {
        InputHold hold(window);
        wxGUIEventLoop loop;
        window->loop = &loop;
        window->running = true;
        current = window;
        window->timer.Start(40);
        // The end may have been told before the loop ran; then its first turn ends it.
        loop.Run();
        window->timer.Stop();
        window->running = false;
        window->loop = nullptr;
        current = nullptr;
    }
    // Joined whichever way the loop ended: the work uses Run's progress and arguments to its end.
    worker.join();
    window->Hide();
    window->Destroy();
}

void ProgressWindow::OnTimer(wxTimerEvent&)
{
    if (!IsShown() && wxGetLocalTimeMillis().GetValue() - started >= ShowAfterMilliseconds) {
        CentreOnParent();
        ShowWithoutActivating();
    }
    Update();
}

void ProgressWindow::OnFinished(wxThreadEvent&)
{
    Finish();
}

void ProgressWindow::OnCharHook(wxKeyEvent& event)
{
    // The keys of the held windows come here: nobody sees this window before it shows, so nothing
    // typed then may cancel the work.
    if (IsShown())
        event.Skip();
}

void ProgressWindow::Finish()
{
    timer.Stop();
    if (loop != nullptr && loop->IsRunning())
        loop->Exit();
}

void ProgressWindow::Update()
{
    const int index = progress.step.load();
    const size_t done = progress.done.load(), total = progress.total.load();
    if (index < 0 || static_cast<size_t>(index) >= steps.size())
        return;
    const Step& step = steps[static_cast<size_t>(index)];
    wxString text = step.text;
    if (progress.Cancelled() && step.cancellable)
        text = wxT("Cancelling...");
    else if (text.Find(wxT("%s")) != wxNOT_FOUND)
        text = wxString::Format(text, Number(done), Number(total));
    if (label->GetLabel() != text)
        label->SetLabel(text);
    if (total > 0)
        gauge->SetValue(static_cast<int>(static_cast<double>(std::min(done, total)) * GaugeRange /
                                         static_cast<double>(total)));
    else if (IsShown())
        gauge->Pulse();
    cancelButton->Enable(step.cancellable && !progress.Cancelled());
    shownStep = index;
}

void ProgressWindow::RequestCancel()
{
    progress.cancelled.store(true);
    Update();
}

void ProgressWindow::OnCancel(wxCommandEvent&)
{
    RequestCancel();
}

void ProgressWindow::OnClose(wxCloseEvent& event)
{
    // The window goes when the work has stopped, not before.
    if (event.CanVeto())
        event.Veto();
    RequestCancel();
}

void ProgressWindow::EndModal(int)
{
    RequestCancel();
}
