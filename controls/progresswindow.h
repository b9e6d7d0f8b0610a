#ifndef BRIMLOCK_CONTROLS_PROGRESSWINDOW_H
#define BRIMLOCK_CONTROLS_PROGRESSWINDOW_H

// The window that shows how far a long import or export has come, "rows done of rows", with a Cancel
// that answers at once. The work runs on a thread of its own while this thread turns the event loop
// from the start, so every window of the program keeps drawing itself and answering the window
// manager; this thread never waits for the work. The input of all other windows is held meanwhile, as
// under a modal dialog: on GTK by the toolkit's grab, which is how its modal windows hold it, and
// which leaves the windows as they are drawn (disabling the main window and enabling it again had the
// toolkit draw all its controls anew twice, a tenth of a second of this thread). Work that ends within
// about half a second never shows the window; once shown it does not take the focus from the window
// under it (which would be drawn anew twice more), the keys reach it all the same.
//
// Cancel (its button, Escape, the close box, or the program closing while it runs) asks the work to
// stop; the work looks at the request between its steps and stops there. A step that cannot be
// stopped (the save that replaces the database file) disables Cancel while it runs.

#include <atomic>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxEventLoopBase;
class wxGauge;
class wxStaticText;

class ProgressWindow : public wxDialog {
public:
    // One step of the work: its text, with "%s of %s" standing for the numbers done and in all (no
    // numbers when it has no "%s"), and whether Cancel may stop it.
    struct Step {
        wxString text;
        bool cancellable = true;
    };

    // What the work tells the window and asks it, from the work's thread.
    class Progress {
    public:
        // Enters a step (an index into the steps given to Run), with nothing of it done yet.
        void Enter(int step, size_t total = 0);
        // How much of the step is done; false once the user asked to stop.
        bool Tell(size_t done, size_t total);
        bool Cancelled() const { return cancelled.load(); }

    private:
        friend class ProgressWindow;
        std::atomic<int> step{0};
        std::atomic<size_t> done{0};
        std::atomic<size_t> total{0};
        std::atomic<bool> cancelled{false};
    };

    // Runs work on a thread of its own and returns when it has ended, showing the window over parent
    // once it has taken ShowAfterMilliseconds. Whether the work was stopped is the work's to say.
    static void Run(wxWindow* parent, const wxString& title, const std::vector<Step>& steps,
                    const std::function<void(Progress&)>& work);

    static constexpr int ShowAfterMilliseconds = 500;

    // While the work runs the window counts as modal: the program's closing ends it like any modal
    // dialog, which here asks the work to stop.
    bool IsModal() const override { return running; }
    void EndModal(int code) override;

    // The window while a Run shows it (for the tests); null otherwise.
    static ProgressWindow* Current() { return current; }

    // For the tests: called on the work's thread before the work, with its steps (holds the work of
    // one kind to make it as long as a very large one's).
    static std::function<void(const std::vector<Step>&)> beforeWork;

private:
    ProgressWindow(wxWindow* parent, const wxString& title, const std::vector<Step>& steps, Progress& progress);
    void OnTimer(wxTimerEvent& event);
    void OnFinished(wxThreadEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // Shows the step and the numbers the work last told.
    void Update();
    void RequestCancel();
    void Finish();

    std::vector<Step> steps;
    Progress& progress;
    wxStaticText* label = nullptr;
    wxGauge* gauge = nullptr;
    wxButton* cancelButton = nullptr;
    wxTimer timer;
    wxEventLoopBase* loop = nullptr;
    long long started = 0;
    bool running = false;
    int shownStep = -1;
    static ProgressWindow* current;
};

#endif
