#include "controls/progresswindow.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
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
    SetEscapeId(wxID_CANCEL);
    Update();
}

void ProgressWindow::Run(wxWindow* parent, const wxString& title, const std::vector<Step>& steps,
                         const std::function<void(Progress&)>& work)
{
    Progress progress;
    std::mutex mutex;
    std::condition_variable ended;
    ProgressWindow* window = nullptr;
    std::thread worker([&] {
        try {
            if (beforeWork)
                beforeWork(steps);
            work(progress);
        } catch (...) {
            // The work reports its own failures; nothing may leave the thread.
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            progress.finished.store(true);
        }
        ended.notify_all();
        wxWakeUpIdle();
    });
    {
        // Work of a moment ends here without a window or a turn of the event loop.
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait_for(lock, std::chrono::milliseconds(30), [&] { return progress.finished.load(); });
    }
    if (!progress.finished.load()) {
        window = new ProgressWindow(parent, title, steps, progress);
        window->started = wxGetLocalTimeMillis().GetValue();
        {
            // Every other window is disabled while the work runs, shown or not.
            wxWindowDisabler disabler(window);
            wxGUIEventLoop loop;
            window->loop = &loop;
            window->running = true;
            current = window;
            window->timer.Start(40);
            loop.Run();
            window->timer.Stop();
            window->running = false;
            window->loop = nullptr;
            current = nullptr;
        }
    }
    worker.join();
    if (window != nullptr) {
        window->Hide();
        window->Destroy();
    }
}

void ProgressWindow::OnTimer(wxTimerEvent&)
{
    if (progress.finished.load()) {
        Finish();
        return;
    }
    if (!IsShown() && wxGetLocalTimeMillis().GetValue() - started >= ShowAfterMilliseconds) {
        CentreOnParent();
        Show();
        Raise();
    }
    Update();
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
