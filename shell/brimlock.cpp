#include "shell/brimlock.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>

#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "controls/placement.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "core/app/mainloopwatch.h"
#include "core/app/wipelater.h"
#include "core/desktop/picturedecoder.h"
#include "shell/cloud/cloudbase.h"
#include "shell/signin/x11desktop.h"
#include "web/cache/httpclient.h"
#include "web/cache/picturecache.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

const char* const BrimlockTagline = "Password and Personal Records Manager";

namespace {

// The desktop services, plus what only the shell can give: reaching the cloud worker.
CloudShellServices programServices;

}  // namespace

bool BrimlockApp::Initialize(int& argc, wxChar** argv)
{
    // Before anything is decrypted: no core dumps, and no other process of the same user may attach
    // to this one or read its memory (a dump or a debugger would read records and keys straight out
    // of it), as password managers on this platform do.
    const struct rlimit noCoreDumps = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCoreDumps);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The leak check runs from atexit, which an exit that a running decode cuts short
    // (PictureWorkers::EndOfProcess, through quick_exit) skips: it runs there too, last.
    std::at_quick_exit([] { __lsan_do_leak_check(); });
#endif
    // libcurl's process-wide set-up, before any thread exists.
    HttpClient::GlobalInit();
    Global::PrepareProcess();
    const bool started = wxApp::Initialize(argc, argv);
    Global::ToolkitStarted();
    return started;
}

bool BrimlockApp::OnInit()
{
    singleInstanceChecker = new wxSingleInstanceChecker();
    // The lock file is a dot file in the home folder (the toolkit's default name lies visible there);
    // every copy of the program looks for the same name, so one copy per user still runs.
    if (singleInstanceChecker->Create(wxT(".") + GetAppName() + wxT("-") + wxGetUserId())) {
        if (singleInstanceChecker->IsAnotherRunning()) {
            delete singleInstanceChecker;
            singleInstanceChecker = nullptr;
            return false;
        }
    }
    if (!wxApp::OnInit())
        return false;
    // Key codes a sign-in of an earlier run lent to characters stay in the display's keyboard map when
    // that run was killed: given back now that no other copy runs.
    X11Desktop::PutBackKeysOfEndedRuns();
    // How long the main thread keeps the window from its events, readable by tests and diagnostics.
    MainLoopWatch::Install();
    wxLog::EnableLogging(false);
    wxSocketBase::Initialize();
    ShellServices::Install(&programServices);

    Global::AppFilePath = wxStandardPaths::Get().GetExecutablePath();
    wxFileName::SplitPath(Global::AppFilePath, &Global::AppPath, &Global::AppFileName, &Global::AppFileExtension);
    Global::AppDataPath = Global::AppPath;

    // The whole screen's size; a screen device context gives the same but costs about 100 ms on GTK.
    wxDisplaySize(&Global::ScreenWidth, &Global::ScreenHeight);
    Global::CreateFontsAndColours();
    wxImage::AddHandler(new wxBMPHandler());
    wxImage::AddHandler(new wxPNGHandler());
    wxImage::AddHandler(new wxJPEGHandler());
    wxImage::AddHandler(new wxGIFHandler());
    wxImage::AddHandler(new wxXPMHandler());
    wxImage::AddHandler(new wxICOHandler());
    Global::LoadBuiltInImages();

    auto* frame = new MainFrame(Global::AppTitle + " (" + BrimlockTagline + ")");
    const wxSize size(1120, 705);
    // Fixed: the window can neither grow nor shrink, so no window manager offers to maximise it.
    WindowPlacement::FixSize(frame, size);
    frame->Move(Global::ScreenWidth - 1160, Global::ScreenHeight - 745);
    frame->SetWindowStyle(wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN);
    frame->SetDoubleBuffered(true);
    frame->SetFont(Global::FontDetailLabel);
    if (!frame->OnInit()) {
        delete frame;
        return false;
    }
    frame->Show(true);

    int display = wxDisplay::GetFromWindow(frame);
    if (display == wxNOT_FOUND)
        display = 0;
    const wxRect workArea = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    Global::ScreenWidth = workArea.GetWidth();
    Global::ScreenHeight = workArea.GetHeight();

    Global::Clipboard = wxClipboard::Get();
    return true;
}

int BrimlockApp::OnRun()
{
    wxAppBase::OnRun();
    return 0;
}

int BrimlockApp::OnExit()
{
    ShellServices::Install(nullptr);
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    // What the sign-out and the closing window handed to the wiping thread is wiped before the process
    // ends; the window is gone, so nobody waits for an answer meanwhile.
    WipeLater::Finish();
    delete singleInstanceChecker;
    singleInstanceChecker = nullptr;
    // A picture decode still running would use what the toolkit's cleanup and the static destructors
    // destroy: the process waits for it a moment, then ends without them. The paths that the icon
    // look-ups keep are wiped first, as their destructors would.
    PictureCache::DropRefusals();
    PictureWorkers::EndOfProcess(0);
    return 0;
}
