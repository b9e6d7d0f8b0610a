// A scripted driver linked into a test build of the program (never into the program itself).
//
// The end-to-end tests start that build as a process beside its own database and write a script to
// its standard input; the driver answers and drives the program's modal dialogs from it and reports
// what the program shows on its standard output, one line per event:
//
//   PAINTED                      the main window was painted for the first time
//   KEY <code>                   a key went down in a window of the program (the tests type none)
//   MENUOPEN                     a menu opened (a pop-up menu, such as the notification-area icon's)
//   MODAL <name>|<title>|<text>  a modal dialog (name "message" for a message box) is about to be shown
//   CHOOSER <kind>|<message>|<default>  a folder or file chooser (kind "folder" or "file") was asked for
//   STATE ...                    the answer to a "report" step
//   DONE <step>                  a step has been carried out
//
// Steps, one per line ('#' starts a comment):
//   answer <id>        the next modal dialog returns <id> at once without being shown
//   choose <path>      the next folder or file chooser returns <path> without being shown ("choose"
//                      alone: it is cancelled); each chooser reports CHOOSER <kind>|<message>|<default>
//   wait <name>        wait until the top modal dialog has this window name ("frame": none is open
//                      and no progress window runs its loop;
//                      "message": a message box);
//                      a window that runs a modal loop of its own without ShowModal (the progress
//                      window of a long import or export, once it shows) is the top one while it runs
//   set <name>=<text>  put the text into the field of that window name in the top dialog
//   click <id>         press the button with this id in the top dialog (without one, send the dialog
//                      that button command); a radio button is chosen. The press runs inside the
//                      driver's step, and the driver takes no further step until it returns: a modal
//                      dialog the press opens can only be answered ("answer"), not waited for
//   post <id>          press that button as "click" does, but from the event queue once this step is
//                      done, so the steps that follow go on while what it opens runs: "wait" for the
//                      dialog it shows, then drive it
//   end <id>           end the top modal dialog with <id>
//   press <name>       press the button with this window name in the top dialog (or the main window),
//                      as a click does
//   activate           tell the main window it became the active window, as the window manager does
//                      when the user comes back to it from another program
//   menu <id>          queue a menu command to the main window; the next step waits until the
//                      window has begun on it
//   page <n>           show ribbon page n (0 accounts .. 3 products)
//   select <n>         click row n of the list of the record page in front (row 0: "<Hide Data>")
//   wmclose            ask the window manager to close the main window, as its close box does
//   key <keys>         press keys with xdotool (e.g. "Escape"), into the window that has the focus
//   waitmenu           wait until a menu has opened (MENUOPEN) since the last such wait
//   sleep <ms>         do nothing for a while
//   idle               wait until the event loop has gone idle after the step began: everything queued
//                      before it (events, calls after) is handled
//   settle             wait until every shown top-level window of the program that is not minimised
//                      stands framed as the X server has it (by the window manager when one runs) and
//                      the event loop has gone idle with that still so (tests/support/window_manager.h)
//   shot <path>        save a picture of the whole screen as PNG (with ImageMagick's import)
//   report             print the signed-in state, whether each page's list shows its rows, whether the
//                      process may be dumped or traced and its core size limit, seconds to a pending
//                      clipboard clearing, the main window's geometry, the record page in front and its
//                      edit mode, every menu item's state, the top dialog's name and geometry, the
//                      GDK_GL that programs it starts would inherit and, last, the status bar's text
//   copysecret <text>  copy text to the clipboard as a sensitive copy with automatic clearing
//   cleardeadline <s>  move a pending clearing deadline to <s> seconds from now
//   waitcleared        wait until no clearing of the clipboard is pending (the deadline has passed)
//   layout [screen|frame] print a LAYOUT line for every layout problem of the top window (see
//                      tests/support/layout_checks.h); with "screen" or "frame" the window must also be
//                      centred on the screen or on the main window
//   close              close the main window; prints CLOSING <wall-clock ms> first, and at the very end of
//                      the process EXITCPU <the main thread's processor time from the close on, in us>
//   holddecode         start a picture decode that never ends (as a toolkit decoder that cannot be stopped
//                      midway may not end in time), once the one before has begun: the exit is cut short
//   leak <bytes>       lose a block of that size, for the leak check to find
//   signin <position>  queue the automatic web sign-in to the account at that row of the accounts page;
//                      prints SIGNIN <wall-clock ms>
//   waitfile <path>    wait until the file exists, then delete it
//   release            end the browser wait of the automatic sign-in (the driver holds every such
//                      wait until released); prints RELEASED <wall-clock ms>
//   waitsignin         wait until no automatic sign-in is typing; prints STALL <ms>, the longest time
//                      the main loop did not run while the sign-in ran
//   save               save a clone of the open database and put it in the open one's place, as a
//                      page's change does
//   reload             the accounts page loads its rows again (every row object new, the old ones
//                      deleted), as an import does, without telling the main window
//   waitdownload       wait until the main window's download of icons and photos has ended
//   waitpictures       wait until every picture decode asked for has come back and no decode runs
//   signout            sign out as the menu does; prints SIGNEDOUT <wall-clock ms before> <after> <the
//                      main thread's processor time it took, in microseconds>
//   eventnames         print EVENTS <name>=<number> ... for the event types a "busy" step names most
//   busy               print BUSY <cpu us> <wall us> <events> <stretches> <main-thread work> <what>: the
//                      longest stretch of the main thread between two idle moments of its event loop
//                      since the last "busy" step (core/app/mainloopwatch.h), in processor time, its
//                      wall-clock length and the events in it, how many stretches ended, and how often
//                      work that must stay off the main thread ran there (the first word of the last
//                      one's name, or "-"), then the longest stretch's longest step: its processor time
//                      in us, the type of the event that began it and the class it was sent to ("-"
//                      for none); last, the longest stretch by the wall clock: its wall-clock length
//                      and its processor time in us (a long one with little processor time is a
//                      wait of the main thread); then the longest step of any stretch by processor
//                      time (its us, event type and class); then the count starts afresh
//   holdlisting <n>    the next listing of a page's records (after an import) is held on its worker
//                      for <n> ticks of the driver's timer, as a very large one takes long (counted in
//                      the program's own timer turns, so a busy machine stretches it as it stretches
//                      every wait of the program)
//   waitprogress <text> wait until the status bar's second field (see "progress") starts with the text
//   progress           print PROGRESS <text>: the status bar's second field, where a download's
//                      progress and its end message stand
//   hide <name>        hide the shown top-level window of that name (e.g. "TouchScreen", which stands
//                      over the main window after sign-in), so a picture shows what lies beneath
//   show <name>        show the top-level window of that name again, in front
//   traymenu           press the right button on the program's icon in the notification area (the
//                      first icon of trayer's panel), which opens its menu
//   layout launcher    print a LAYOUT line for every label of the launcher that does not show whole: a
//                      line wider than the label, more lines than its height holds, or a line broken
//                      between two letters of a word
// The program's downloads are sent to a closed local port (or to what BRIMLOCK_SCRIPT_CONNECT_TO names,
// in libcurl's connect-to form, such as a test's own server on 127.0.0.1): nothing leaves the machine.
// A step that waits gives up after 30 s; the driver then prints TIMEOUT and ends the process.
// Once the driver has started, the process's last line says which way it ended: ENDED exit (its
// atexit handlers ran, the static destructors with them) or ENDED quick_exit (an exit that a running
// picture decode cut short, PictureWorkers::EndOfProcess); neither when a signal or _Exit ended it.
#include <wx/textctrl.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textentry.h>
#include <wx/utils.h>
#include <wx/timer.h>
#include <wx/time.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "controls/placement.h"
#include "controls/tableview.h"
#include "core/store/database.h"
#include "controls/filechooser.h"
#include "core/app/global.h"
#include "core/app/mainloopwatch.h"
#include "shell/signin/automation.h"
#include "shell/brimlock.h"
#include "shell/launcher/touchscreen.h"
#include "shell/mainframe.h"
#include "tests/support/layout_checks.h"
#include "tests/support/window_manager.h"
#include "web/cache/httpclient.h"
#include "web/cache/picturecache.h"
#include "core/desktop/picturedecoder.h"
#include "controls/progresswindow.h"

namespace {

// The driver's timer ticks so far (read by a worker that "holdlisting" holds).
std::atomic<long> driverTicks{0};

wxString OneLine(wxString text)
{
    text.Replace("\n", "\\n");
    return text;
}

void Report(const wxString& line)
{
    std::printf("%s\n", line.utf8_str().data());
    std::fflush(stdout);
}

long long WallClockMilliseconds()
{
    return wxGetUTCTimeMillis().GetValue();
}

// The calling thread's processor time (the main thread's, where the steps run).
long long MainThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The main thread's processor time when the "close" step closed the main window.
long long closingCpu = 0;

// The "leak" step's block, lost as soon as it is made.
void* lostBlock = nullptr;

// Set by the "holddecode" step's decode once it runs.
std::atomic<bool> decodeHeld{false};

// Set by the "release" step; an automatic sign-in's browser wait ends once it is set.
std::atomic<bool> browserWaitReleased{false};

class ScriptDriver : public wxModalDialogHook, public wxEventFilter, public wxEvtHandler, public DesktopFileChooser {
public:
    ScriptDriver()
    {
        wxModalDialogHook::Register();
        wxEvtHandler::AddFilter(this);
        FileChooser::Install(this);
    }

    ~ScriptDriver() override
    {
        FileChooser::Install(nullptr);
        wxEvtHandler::RemoveFilter(this);
        wxModalDialogHook::Unregister();
    }

    bool ChooseFolder(const Request& request, wxString& path) override
    {
        return Choose("folder", request, path) ? !path.empty() : DesktopFileChooser::ChooseFolder(request, path);
    }
    bool ChooseFile(const Request& request, wxString& path) override
    {
        return Choose("file", request, path) ? !path.empty() : DesktopFileChooser::ChooseFile(request, path);
    }

    int FilterEvent(wxEvent& event) override
    {
        if (!started && wxTheApp != nullptr && Global::MainFrame != nullptr) {
            started = true;
            // Registered first, so printed last; after the toolkit has gone: plain C output.
            std::atexit([] {
                std::printf("ENDED exit\n");
                std::fflush(stdout);
            });
            std::at_quick_exit([] {
                std::printf("ENDED quick_exit\n");
                std::fflush(stdout);
            });
            LoadScript();
            HttpClient::Settings settings = HttpClient::GetSettings();
            // A test that serves the sites itself names its local server here.
            const char* serve = std::getenv("BRIMLOCK_SCRIPT_CONNECT_TO");
            settings.connectTo = {serve != nullptr && *serve != '\0' ? serve : "::127.0.0.1:9"};
            HttpClient::SetSettings(settings);
            AutomaticSignIn::SetBrowserWait([](int, const std::function<bool(int)>& pause) {
                while (!browserWaitReleased.exchange(false)) {
                    if (!pause(2))
                        return false;
                }
                return true;
            });
            // The timer can only be made once the toolkit runs.
            timer = new wxTimer(this);
            Bind(wxEVT_TIMER, &ScriptDriver::OnTick, this);
            timer->Start(50);
        }
        if (event.GetEventType() == wxEVT_IDLE) {
            idleSinceFramed = true;
            idleSinceStep = true;
            ++idleEvents;
        }
        if (event.GetEventType() == wxEVT_KEY_DOWN)
            Report(wxString::Format("KEY %d", static_cast<wxKeyEvent&>(event).GetKeyCode()));
        // A queued menu command has reached the main window: the steps after it see what it did.
        if (event.GetEventType() == wxEVT_MENU && event.GetId() == queuedMenu)
            queuedMenu = 0;
        if (event.GetEventType() == wxEVT_MENU_OPEN) {
            menuOpened = true;
            Report("MENUOPEN");
        }
        if (!painted && event.GetEventType() == wxEVT_PAINT && Global::MainFrame != nullptr) {
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (window != nullptr && wxGetTopLevelParent(window) == Global::MainFrame) {
                painted = true;
                Report("PAINTED");
            }
        }
        return Event_Skip;
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        wxString name = dialog->GetName();
        wxString text;
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            name = "message";
            text = box->GetMessage();
        }
        Report("MODAL " + name + "|" + dialog->GetTitle() + "|" + OneLine(text));
        LoadScript();
        if (next < steps.size() && Verb(steps[next]) == "answer") {
            const long id = Number(steps[next]);
            Done(steps[next++]);
            return static_cast<int>(id);
        }
        stack.push_back(dialog);
        return wxID_NONE;
    }

    // Reports the chooser and, when the script's next step answers it, takes that answer (true).
    bool Choose(const wxString& kind, const Request& request, wxString& path)
    {
        Report("CHOOSER " + kind + "|" + OneLine(request.message) + "|" + request.defaultPath);
        LoadScript();
        if (next >= steps.size() || Verb(steps[next]) != "choose")
            return false;
        path = Argument(steps[next]);
        Done(steps[next++]);
        return true;
    }

    void Exit(wxDialog* dialog) override
    {
        for (size_t i = stack.size(); i > 0; --i) {
            if (stack[i - 1] == dialog) {
                stack.erase(stack.begin() + static_cast<long>(i - 1));
                break;
            }
        }
    }

private:
    static wxString Verb(const wxString& step) { return step.BeforeFirst(' '); }
    static wxString Argument(const wxString& step) { return step.AfterFirst(' '); }
    static long Number(const wxString& step)
    {
        long value = 0;
        Argument(step).ToLong(&value);
        return value;
    }
    static void Done(const wxString& step) { Report("DONE " + step); }

    void LoadScript()
    {
        if (loaded)
            return;
        loaded = true;
        std::string line;
        while (std::getline(std::cin, line)) {
            wxString step = wxString::FromUTF8(line.c_str()).Trim(true).Trim(false);
            if (!step.empty() && !step.StartsWith("#"))
                steps.push_back(step);
        }
    }

    wxWindow* Target() const
    {
        // A dialog that counts as modal while it runs its own loop (the progress window) never passes
        // through ShowModal and the hook: it stands over the dialog that started it.
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog != nullptr && dialog->IsShown() && dialog->IsModal() &&
                std::find(stack.begin(), stack.end(), dialog) == stack.end())
                return dialog;
        }
        if (!stack.empty())
            return stack.back();
        return Global::MainFrame;
    }

    void OnTick(wxTimerEvent&)
    {
        ++driverTicks;
        Tick();
        // The next tick comes a full period after this one ended: a tick's look at the X server can
        // take longer than the period on a busy machine, and a timer always due would keep the event
        // loop from ever going idle (its idle work runs below timers), which a "settle" waits for.
        if (timer != nullptr)
            timer->Start(50);
    }

    void Tick()
    {
        if (next >= steps.size())
            return;
        // The next step waits until the main window has begun on the menu command queued before it
        // (a busy machine can bring a tick first). A command that runs a loop of its own (a dialog)
        // lets the steps run inside it; one that does not is done by then.
        if (queuedMenu != 0) {
            if (++menuWaitedTicks > 600) {
                Report(wxString::Format("TIMEOUT menu %d", queuedMenu));
                std::_Exit(3);
            }
            return;
        }
        menuWaitedTicks = 0;
        const wxString step = steps[next];
        const wxString verb = Verb(step);
        if (verb == "answer" || verb == "choose")
            return;  // waits for the next modal dialog or chooser
        if (verb == "wait") {
            const wxString name = Argument(step);
            wxWindow* top = Target();
            // "frame" waits out a progress window's own loop too, shown yet or not: the work it
            // watches (a page's refill after an import, say) is part of the step before.
            WaitUntil(name == "frame" ? stack.empty() && ProgressWindow::Current() == nullptr && Global::MainFrame != nullptr
                                      : top != nullptr && top != Global::MainFrame && NameOf(top) == name);
            return;
        }
        if (verb == "waitcleared") {
            bool pending = true;
            if (Global::ClipboardLock->TryLock() == wxMUTEX_NO_ERROR) {
                pending = Global::ClipboardAutoClearTime.IsValid();
                Global::ClipboardLock->Unlock();
            }
            WaitUntil(!pending);
            return;
        }
        if (verb == "waitmenu") {
            const bool opened = menuOpened;
            if (opened)
                menuOpened = false;
            WaitUntil(opened);
            return;
        }
        if (verb == "waitprogress") {
            WaitUntil(ProgressText().StartsWith(Argument(step)));
            return;
        }
        if (verb == "waitdownload") {
            WaitUntil(Global::MainFrame == nullptr || !Global::MainFrame->IsDownloadingImages());
            return;
        }
        if (verb == "waitpictures") {
            WaitUntil(!PictureCache::Decoding() && PictureWorkers::Idle());
            return;
        }
        if (verb == "waitfile" || verb == "waitsignin") {
            const bool reached = verb == "waitsignin" ? !AutomaticSignIn::Busy() : wxFileExists(Argument(step));
            if (reached && verb == "waitfile")
                wxRemoveFile(Argument(step));
            if (reached && verb == "waitsignin")
                StopStallWatch();
            WaitUntil(reached);
            return;
        }
        if (verb == "settle") {
            // Framed twice, with the event loop gone idle in between: what the toolkit does on a new
            // frame (a dialog centred anew) is done and seen by the X server.
            bool reached = false;
            if (!AllWindowsFramed()) {
                ++settleUnframedTicks;
                framedBefore = false;
            } else if (!framedBefore) {
                framedBefore = true;
                idleSinceFramed = false;
                // The toolkit goes idle only after an event of its own: a tick of this timer is none,
                // and with no input (another program's window has the focus) none may come.
                wxWakeUpIdle();
            } else if (idleSinceFramed) {
                framedBefore = false;
                reached = true;
            }
            WaitUntil(reached);
            return;
        }
        if (verb == "idle") {
            // The toolkit goes idle only once nothing is queued: what came before this step is handled.
            if (!idleAwaited) {
                idleAwaited = true;
                idleSinceStep = false;
                wxWakeUpIdle();
                return;
            }
            if (idleSinceStep)
                idleAwaited = false;
            WaitUntil(idleSinceStep);
            return;
        }
        if (verb == "sleep") {
            if (sleepUntil == 0) {
                sleepUntil = wxGetLocalTimeMillis() + Number(step);
                return;
            }
            if (wxGetLocalTimeMillis() < sleepUntil)
                return;
            sleepUntil = 0;
            Done(steps[next++]);
            return;
        }
        ++next;
        Run(step);
        Done(step);
    }

    // The main loop's longest pause while a sign-in runs, from a 5 ms timer's ticks.
    void StartStallWatch()
    {
        longestStall = 0;
        lastTick = std::chrono::steady_clock::now();
        if (stallTimer == nullptr) {
            stallTimer = new wxTimer();
            stallTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
                const auto now = std::chrono::steady_clock::now();
                longestStall = std::max(longestStall, static_cast<long long>(std::chrono::duration_cast<
                                                                                std::chrono::milliseconds>(now - lastTick)
                                                                                .count()));
                lastTick = now;
            });
        }
        stallTimer->Start(5);
    }

    void StopStallWatch()
    {
        if (stallTimer == nullptr || !stallTimer->IsRunning())
            return;
        stallTimer->Stop();
        Report(wxString::Format("STALL %lld", longestStall));
    }

    // A waiting step: done once reached; after 30 s the driver gives up and ends the process.
    void WaitUntil(bool reached)
    {
        if (!reached) {
            if (++waitedTicks > 600) {
                Report("TIMEOUT " + steps[next]);
                if (Verb(steps[next]) == "settle") {
                    Report(wxString::Format("SETTLE unframed ticks %d idle events %ld", settleUnframedTicks, idleEvents));
                    ReportUnframed();
                }
                std::_Exit(3);
            }
            return;
        }
        waitedTicks = 0;
        Done(steps[next++]);
    }

    void Run(const wxString& step)
    {
        const wxString verb = Verb(step);
        wxWindow* target = Target();
        if (verb == "set") {
            const wxString assignment = Argument(step);
            wxWindow* field = target ? ShownWindow(target, [&](wxWindow* w) { return w->GetName() == assignment.BeforeFirst('='); })
                                     : nullptr;
            if (auto* entry = dynamic_cast<wxTextEntry*>(field)) {
                entry->SetValue(assignment.AfterFirst('='));
                if (auto* text = dynamic_cast<wxTextCtrl*>(field))
                    text->MarkDirty();  // as typing does
            } else
                Report("MISSING " + step);
        } else if (verb == "click") {
            Click(step);
        } else if (verb == "post") {
            // The timer that takes the steps does not fire again while one of its ticks runs, so a
            // modal loop opened inside a tick would take the script with it.
            CallAfter([this, step] { Click(step); });
        } else if (verb == "press") {
            wxWindow* button = target ? ShownWindow(target, [&](wxWindow* w) { return w->GetName() == Argument(step); })
                                      : nullptr;
            if (button == nullptr) {
                Report("MISSING " + step);
                return;
            }
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        } else if (verb == "activate") {
            if (Global::MainFrame != nullptr) {
                wxActivateEvent active(wxEVT_ACTIVATE, true, Global::MainFrame->GetId());
                active.SetEventObject(Global::MainFrame);
                Global::MainFrame->GetEventHandler()->ProcessEvent(active);
            }
        } else if (verb == "end") {
            if (auto* dialog = dynamic_cast<wxDialog*>(target))
                dialog->EndModal(static_cast<int>(Number(step)));
        } else if (verb == "menu") {
            if (Global::MainFrame != nullptr) {
                queuedMenu = static_cast<int>(Number(step));
                Global::MainFrame->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, queuedMenu));
            }
        } else if (verb == "page") {
            if (Global::MainFrame != nullptr)
                Global::MainFrame->SelectRibbonBarPage(Global::MainFrame->GetRibbonPage(static_cast<int>(Number(step))));
        } else if (verb == "select") {
            for (int i = 0; Global::MainFrame != nullptr && i < 4; ++i) {
                RecordPage* page = Global::MainFrame->GetRecordPage(i);
                if (page == nullptr || !page->IsShown())
                    continue;
                wxTableViewEvent click(wxEVT_TABLEVIEW);
                click.row = static_cast<int>(Number(step));
                click.column = 0;
                page->OnTableViewCellSelected(click);
            }
        } else if (verb == "wmclose") {
            // The window manager sends the window its close request, as a click on the close box does.
            wxArrayString output;
            if (Global::MainFrame == nullptr ||
                wxExecute(wxString("wmctrl -c \"") + BrimlockTagline + "\"", output, wxEXEC_SYNC | wxEXEC_NOEVENTS) != 0)
                Report("MISSING " + step);
        } else if (verb == "key") {
            wxArrayString output;
            wxExecute("xdotool key " + Argument(step), output, wxEXEC_SYNC | wxEXEC_NOEVENTS);
        } else if (verb == "shot") {
            // Read back from the X server, as the user sees it (a toolkit screen copy can be stale).
            // "shot FILE" takes the screen; "shot FILE top" only the window in front (a dialog, else
            // the main window) and "shot FILE launcher" the launcher, each with its frame. "shot FILE
            // active" takes the window the window manager has active, with its frame: a window the
            // toolkit shows on its own, such as a message box, which the program cannot place.
            wxString file = Argument(step);
            wxRect crop;
            const wxString which = file.AfterLast(' ');
            if (file.Contains(" ") && which == "active") {
                file = file.BeforeLast(' ');
                // xwininfo gives the client's place on the screen (xdotool's adds the frame's offset
                // once more under a reparenting window manager), _NET_FRAME_EXTENTS the frame around it.
                const wxString command =
                    "w=$(xdotool getactivewindow) && "
                    "set -- $(xwininfo -id \"$w\" | awk '/Absolute upper-left X/ {x = $NF} "
                    "/Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF} "
                    "END {print x, y, w, h}') $(xprop -id \"$w\" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g') && "
                    "[ $# -eq 8 ] && import -window root png:- | convert png:- -crop "
                    "$(($3 + $5 + $6 + 4))x$(($4 + $7 + $8 + 4))+$(($1 - $5 - 2))+$(($2 - $7 - 2)) +repage '" +
                    file + "'";
                const wxScopedCharBuffer utf8 = command.utf8_str();
                const char* const shell[] = {"sh", "-c", utf8.data(), nullptr};
                if (wxExecute(shell, wxEXEC_SYNC | wxEXEC_NOEVENTS) != 0)
                    Report("MISSING " + step);
                return;
            }
            if (file.Contains(" ") && (which == "top" || which == "launcher")) {
                file = file.BeforeLast(' ');
                wxWindow* window = which == "top" ? Target() : TouchScreenFrame::Instance;
                if (window != nullptr && window->IsShown())
                    crop = window->GetScreenRect().Inflate(2).Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
                else
                    Report("MISSING " + step);
            }
            wxString command = "import -window root '" + file + "'";
            if (!crop.IsEmpty())
                command = wxString::Format("import -window root png:- | convert png:- -crop %dx%d+%d+%d +repage '",
                                           crop.width, crop.height, crop.x, crop.y) +
                          file + "'";
            const wxScopedCharBuffer utf8 = command.utf8_str();
            const char* const shell[] = {"sh", "-c", utf8.data(), nullptr};
            wxExecute(shell, wxEXEC_SYNC | wxEXEC_NOEVENTS);
        } else if (verb == "report") {
            ReportState();
        } else if (verb == "copysecret") {
            Global::CopyToClipboard(Global::Clipboard, Argument(step), true);
            Global::SetClipboardAutoClear();
        } else if (verb == "cleardeadline") {
            if (Global::ClipboardLock->TryLock() == wxMUTEX_NO_ERROR) {
                if (Global::ClipboardAutoClearTime.IsValid())
                    Global::ClipboardAutoClearTime = wxDateTime::Now() + wxTimeSpan::Seconds(Number(step));
                Global::ClipboardLock->Unlock();
            }
        } else if (verb == "signin") {
            if (Global::MainFrame != nullptr) {
                auto* command = new wxCommandEvent(wxEVT_MENU, ID_TASKBAR_DYNAMIC_MENU_ITEM);
                command->SetInt(static_cast<int>(Number(step)));
                Report(wxString::Format("SIGNIN %lld", WallClockMilliseconds()));
                Global::MainFrame->GetEventHandler()->QueueEvent(command);
                StartStallWatch();
            }
        } else if (verb == "release") {
            browserWaitReleased = true;
            Report(wxString::Format("RELEASED %lld", WallClockMilliseconds()));
        } else if (verb == "save") {
            Database* clone = Global::DatabaseInstance != nullptr ? Global::DatabaseInstance->Clone() : nullptr;
            if (clone != nullptr && clone->Save(true, false)) {
                delete Global::DatabaseInstance;
                Global::DatabaseInstance = clone;
            } else {
                delete clone;
                Report("MISSING " + step);
            }
        } else if (verb == "reload") {
            if (RecordPage* accounts = Global::MainFrame != nullptr ? Global::MainFrame->GetRecordPage(0) : nullptr) {
                Global::SynchronizationLock->Lock();
                accounts->LoadData();
                Global::SynchronizationLock->Unlock();
            }
        } else if (verb == "hide") {
            wxWindow* window = nullptr;
            for (wxWindow* top : wxTopLevelWindows)
                if (top->IsShown() && top->GetName() == Argument(step))
                    window = top;
            if (window != nullptr)
                window->Hide();
            else
                Report("MISSING " + step);
        } else if (verb == "show") {
            wxWindow* window = nullptr;
            for (wxWindow* top : wxTopLevelWindows)
                if (top->GetName() == Argument(step))
                    window = top;
            if (window != nullptr) {
                window->Show();
                window->Raise();
            } else {
                Report("MISSING " + step);
            }
        } else if (verb == "traymenu") {
            // The icon sits in trayer's panel; its menu opens on the right button, as a user opens it.
            const char* const press[] = {
                "sh", "-c",
                "w=$(xdotool search --onlyvisible --class trayer | head -n1); [ -n \"$w\" ] || exit 1; "
                "eval \"$(xdotool getwindowgeometry --shell \"$w\")\"; "
                "xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3",
                nullptr};
            if (wxExecute(press, wxEXEC_SYNC | wxEXEC_NOEVENTS) != 0)
                Report("MISSING " + step);
        } else if (verb == "layout" && Argument(step) == "launcher") {
            ReportLauncherLayout();
        } else if (verb == "progress") {
            Report("PROGRESS " + OneLine(ProgressText()));
        } else if (verb == "layout") {
            ReportLayout(Argument(step));
        } else if (verb == "signout") {
            if (Global::MainFrame != nullptr) {
                const long long before = WallClockMilliseconds(), cpuBefore = MainThreadCpuMicroseconds();
                wxCommandEvent command(wxEVT_MENU, 10002);  // Sign Out
                Global::MainFrame->GetEventHandler()->ProcessEvent(command);
                Report(wxString::Format("SIGNEDOUT %lld %lld %lld", before, WallClockMilliseconds(),
                                        MainThreadCpuMicroseconds() - cpuBefore));
            }
        } else if (verb == "holdlisting") {
            const long ticks = Number(step);
            ProgressWindow::beforeWork = [ticks](const std::vector<ProgressWindow::Step>& steps) {
                if (std::none_of(steps.begin(), steps.end(), [](const ProgressWindow::Step& listed) {
                        return listed.text.StartsWith(wxT("Listing the records"));
                    }))
                    return;
                const long until = driverTicks.load() + ticks;  // the hook ends with this call
                ProgressWindow::beforeWork = nullptr;
                // Bounded against a timer that stopped: only a hang reaches it.
                for (int waited = 0; driverTicks.load() < until && waited < 120000; waited += 5)
                    wxMilliSleep(5);
            };
        } else if (verb == "holddecode") {
            PictureWorkers::Submit([](const std::shared_ptr<const std::atomic<bool>>&) {
                decodeHeld = true;
                for (;;)
                    wxMilliSleep(1000);
            });
            // Queued behind a decode still running it would be dropped at the exit; bounded against
            // workers that never start: only a hang reaches it.
            for (int waited = 0; !decodeHeld && waited < 120000; waited += 5)
                wxMilliSleep(5);
            if (!decodeHeld)
                Report("MISSING " + step);
        } else if (verb == "leak") {
            lostBlock = ::operator new(static_cast<size_t>(Number(step)));
            std::memset(lostBlock, 0x5a, static_cast<size_t>(Number(step)));
            lostBlock = nullptr;
        } else if (verb == "eventnames") {
            // The numbers of the event types a "busy" step names most often.
            const struct {
                wxEventType type;
                const char* name;
            } known[] = {{wxEVT_IDLE, "idle"}, {wxEVT_TIMER, "timer"}, {wxEVT_PAINT, "paint"},
                         {wxEVT_ERASE_BACKGROUND, "erase"}, {wxEVT_SIZE, "size"}, {wxEVT_MOVE, "move"},
                         {wxEVT_ACTIVATE, "activate"}, {wxEVT_SHOW, "show"}, {wxEVT_MENU, "menu"},
                         {wxEVT_THREAD, "thread"}, {wxEVT_ASYNC_METHOD_CALL, "callafter"},
                         {wxEVT_UPDATE_UI, "updateui"}, {wxEVT_SET_FOCUS, "setfocus"},
                         {wxEVT_KILL_FOCUS, "killfocus"}, {wxEVT_BUTTON, "button"}, {wxEVT_CLOSE_WINDOW, "close"},
                         {wxEVT_DESTROY, "destroy"}, {wxEVT_CREATE, "create"}, {wxEVT_ICONIZE, "iconize"}};
            wxString line = "EVENTS";
            for (const auto& k : known)
                line += wxString::Format(" %s=%d", k.name, static_cast<int>(k.type));
            Report(line);
        } else if (verb == "busy") {
            const MainLoopWatch::Stretch longest = MainLoopWatch::Longest();
            const MainLoopWatch::Stretch waited = MainLoopWatch::LongestWall();
            const std::string work = MainLoopWatch::LastMainThreadWork();
            const MainLoopWatch::Step step = MainLoopWatch::LongestStep();
            auto named = [](const std::string& object) {
                return object.empty() ? wxString("-") : wxString::FromUTF8(object.c_str());
            };
            Report(wxString::Format("BUSY %lld %lld %lld %lld %lld %s %lld %d %s %lld %lld %lld %d %s",
                                    longest.cpuMicroseconds, longest.wallMicroseconds, longest.events,
                                    MainLoopWatch::Stretches(), MainLoopWatch::MainThreadWorkCount(),
                                    work.empty() ? wxString("-") : wxString::FromUTF8(work.c_str()).BeforeFirst(' '),
                                    longest.longestStepCpuMicroseconds, longest.longestStepEventType,
                                    named(longest.longestStepObject), waited.wallMicroseconds, waited.cpuMicroseconds,
                                    step.cpuMicroseconds, step.eventType, named(step.object)));
            MainLoopWatch::Reset();
        } else if (verb == "close") {
            Report(wxString::Format("CLOSING %lld", WallClockMilliseconds()));
            closingCpu = MainThreadCpuMicroseconds();
            // After the toolkit has gone: plain C output. An exit that a running picture decode cuts
            // short (PictureWorkers::EndOfProcess) runs the quick-exit handlers instead.
            static const auto reportExitCpu = [] {
                std::printf("EXITCPU %lld\n", MainThreadCpuMicroseconds() - closingCpu);
                std::fflush(stdout);
            };
            std::atexit([] { reportExitCpu(); });
            std::at_quick_exit([] { reportExitCpu(); });
            if (Global::MainFrame != nullptr)
                Global::MainFrame->Close(true);
        } else {
            Report("UNKNOWN " + step);
        }
    }

    // The status bar's second field, where a download's progress and its end message stand.
    static wxString ProgressText()
    {
        if (Global::MainFrame != nullptr && Global::MainFrame->GetStatusBar() != nullptr &&
            Global::MainFrame->GetStatusBar()->GetFieldsCount() > 1)
            return Global::MainFrame->GetStatusBar()->GetStatusText(1);
        return wxString();
    }

    // A dialog's name as the MODAL lines give it: "message" for a message box.
    static wxString NameOf(wxWindow* window)
    {
        return dynamic_cast<wxMessageDialogBase*>(window) != nullptr ? wxString("message") : window->GetName();
    }

    // Presses the button of a "click" or "post" step in the window in front.
    void Click(const wxString& step)
    {
        wxWindow* target = Target();
        const long id = Number(step);
        wxWindow* button = target ? ShownWindow(target, [id](wxWindow* w) { return w->GetId() == id; }) : nullptr;
        if (button == nullptr && target != nullptr) {
            // A control the dialog paints itself (such as a label on a table cell) has no window of
            // its own: its command goes to the dialog, as a click on it would send it.
            wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(id));
            click.SetEventObject(target);
            if (!target->GetEventHandler()->ProcessEvent(click))
                Report("MISSING " + step);
            return;
        }
        if (button == nullptr) {
            Report("MISSING " + step);
            return;
        }
        // A radio button is chosen as a click chooses it: it is set, then tells its handlers.
        auto* radio = dynamic_cast<wxRadioButton*>(button);
        if (radio != nullptr)
            radio->SetValue(true);
        wxCommandEvent click(radio != nullptr ? wxEVT_RADIOBUTTON : wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        if (radio != nullptr)
            click.SetInt(1);
        button->GetEventHandler()->ProcessEvent(click);
    }

    // The first window below parent that matches and that the user can see (the hidden pages carry the
    // same names and ids); the first that matches when none shows.
    static wxWindow* ShownWindow(wxWindow* parent, const std::function<bool(wxWindow*)>& matches)
    {
        std::vector<wxWindow*> pending(parent->GetChildren().begin(), parent->GetChildren().end());
        wxWindow* hidden = nullptr;
        for (size_t i = 0; i < pending.size(); ++i) {
            wxWindow* window = pending[i];
            if (matches(window)) {
                if (window->IsShownOnScreen())
                    return window;
                if (hidden == nullptr)
                    hidden = window;
            }
            pending.insert(pending.end(), window->GetChildren().begin(), window->GetChildren().end());
        }
        return hidden;
    }

    // Every shown top-level window of the program stands framed as the X server has it.
    static bool AllWindowsFramed()
    {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* top = dynamic_cast<wxTopLevelWindow*>(window);
            if (top != nullptr && top->IsShown() && !top->IsIconized() && !WindowManager::IsFramed(top))
                return false;
        }
        return true;
    }

    // What a "settle" that never ended waited for: each shown window the X server has not framed
    // where the toolkit says it stands.
    static void ReportUnframed()
    {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* top = dynamic_cast<wxTopLevelWindow*>(window);
            if (top == nullptr || !top->IsShown() || top->IsIconized() || WindowManager::IsFramed(top))
                continue;
            const wxRect rect = top->GetRect();
            Report(wxString::Format("UNFRAMED %s|%s|%d,%d %dx%d|active=%d|%s", top->GetClassInfo()->GetClassName(),
                                    top->GetTitle(), rect.x, rect.y, rect.width, rect.height, top->IsActive() ? 1 : 0,
                                    WindowManager::Describe(top)));
        }
    }

    void ReportLayout(const wxString& centring)
    {
        auto* window = dynamic_cast<wxTopLevelWindow*>(Target());
        if (window == nullptr)
            return;
        std::vector<std::string> problems = layout_checks::LayoutProblems(window);
        wxPoint centre;
        if (centring == "screen")
            centre = WindowPlacement::ScreenCentre(Global::MainFrame);
        else if (centring == "frame" && Global::MainFrame != nullptr)
            centre = Global::MainFrame->GetWindowCenterPosition();
        if (centring == "screen" || centring == "frame") {
            const std::string problem = layout_checks::CentringProblem(window, centre);
            if (!problem.empty())
                problems.push_back(problem);
        }
        for (const std::string& problem : problems)
            Report("LAYOUT " + wxString::FromUTF8(problem.c_str()));
    }

    // The launcher paints its labels itself: each label's lines fit its box and break between words.
    static void ReportLauncherLayout()
    {
        TouchScreenFrame* launcher = TouchScreenFrame::Instance;
        if (launcher == nullptr || launcher->GetPanel() == nullptr) {
            Report("MISSING layout launcher");
            return;
        }
        for (const std::string& problem : layout_checks::LayoutProblems(launcher))
            Report("LAYOUT " + wxString::FromUTF8(problem.c_str()));
        wxClientDC dc(launcher->GetPanel());
        dc.SetFont(launcher->GetPanel()->GetFont());
        const int lineHeight = dc.GetCharHeight();
        for (int i = 0; i < launcher->GetButtonCount(); ++i) {
            const wxString text = launcher->GetButtonText(i);
            const std::vector<wxString> lines = launcher->GetLabelLines(i);
            const wxString which = wxString::Format("launcher label %d \"%s\"", i, text);
            if (static_cast<int>(lines.size()) * lineHeight > TouchScreenFrame::LabelHeight)
                Report(wxString::Format("LAYOUT %s has %d lines of %d pixels, more than its %d pixels hold", which,
                                        static_cast<int>(lines.size()), lineHeight, TouchScreenFrame::LabelHeight));
            for (size_t k = 0; k < lines.size(); ++k) {
                if (dc.GetTextExtent(lines[k]).x > TouchScreenFrame::LabelWidth)
                    Report("LAYOUT " + which + " cuts its line \"" + lines[k] + "\"");
                if (k + 1 < lines.size() && !lines[k].empty() && !lines[k + 1].empty() &&
                    wxIsalnum(lines[k].Last()) && wxIsalnum(lines[k + 1][0]) &&
                    text.Contains(lines[k] + lines[k + 1].Left(1)))
                    Report("LAYOUT " + which + " breaks a word between \"" + lines[k] + "\" and \"" + lines[k + 1] +
                           "\"");
            }
        }
    }

    void ReportState()
    {
        struct rlimit core = {};
        ::getrlimit(RLIMIT_CORE, &core);
        wxString line = wxString::Format("STATE signedin=%d database=%d dumpable=%d corelimit=%lu",
                                         Global::IsSignedIn() ? 1 : 0, Global::DatabaseInstance != nullptr ? 1 : 0,
                                         ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), static_cast<unsigned long>(core.rlim_cur));
        // The GDK_GL that programs started from here would inherit.
        line += wxString::Format(" gdkgl=%s", ::getenv("GDK_GL") != nullptr ? ::getenv("GDK_GL") : "unset");
        if (Global::ClipboardLock->TryLock() == wxMUTEX_NO_ERROR) {
            if (Global::ClipboardAutoClearTime.IsValid())
                line += wxString::Format(" clearin=%lld",
                                         (Global::ClipboardAutoClearTime - wxDateTime::Now()).GetSeconds().GetValue());
            Global::ClipboardLock->Unlock();
        }
        MainFrame* frame = Global::MainFrame;
        if (frame != nullptr) {
            // Whether each page's list draws its rows (0 while nobody is signed in).
            line += " lists=";
            for (int i = 0; i < 4; ++i) {
                RecordPage* page = frame->GetRecordPage(i);
                line += page != nullptr && page->tableView != nullptr && !page->tableView->IsContentHidden() ? "1" : "0";
            }
            const wxRect r = frame->GetRect();
            line += wxString::Format(" frame=%d,%d,%d,%d shown=%d", r.x, r.y, r.width, r.height,
                                     frame->IsShown() ? 1 : 0);
            // The record page in front and its edit mode.
            for (int i = 0; i < 4; ++i) {
                RecordPage* page = frame->GetRecordPage(i);
                if (page != nullptr && page->IsShown())
                    line += wxString::Format(" page=%d mode=%d", i, page->GetEditMode());
            }
            if (wxMenuBar* bar = frame->GetMenuBar()) {
                line += " menus=";
                for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
                    for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
                        if (!item->IsSeparator())
                            line += wxString::Format("%d:%d,", item->GetId(), item->IsEnabled() ? 1 : 0);
                    }
                }
            }
        }
        if (!stack.empty()) {
            const wxRect r = stack.back()->GetRect();
            line += wxString::Format(" top=%s@%d,%d,%d,%d", stack.back()->GetName(), r.x, r.y, r.width, r.height);
        }
        // Last, as it may hold blanks: what the status bar says.
        if (frame != nullptr && frame->GetStatusBar() != nullptr)
            line += " status=" + OneLine(frame->GetStatusBar()->GetStatusText(0));
        Report(line);
    }

    std::vector<wxString> steps;
    size_t next = 0;
    bool loaded = false;
    bool started = false;
    bool painted = false;
    bool menuOpened = false;
    int queuedMenu = 0;  // the id of a menu command queued and not yet begun
    int menuWaitedTicks = 0;
    int waitedTicks = 0;
    bool framedBefore = false;     // the "settle" step found the windows framed at the last tick
    int settleUnframedTicks = 0;   // for a report of a "settle" that never ended
    long idleEvents = 0;
    bool idleSinceFramed = false;  // and the event loop has gone idle since
    bool idleAwaited = false;      // an "idle" step has begun
    bool idleSinceStep = false;    // and the event loop has gone idle since
    wxLongLong sleepUntil = 0;
    std::vector<wxDialog*> stack;
    wxTimer* timer = nullptr;
    wxTimer* stallTimer = nullptr;
    std::chrono::steady_clock::time_point lastTick;
    long long longestStall = 0;
};

ScriptDriver* driver = new ScriptDriver();

}  // namespace
