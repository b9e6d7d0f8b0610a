/*
 * Defines the storage and starting values of Global's static members, and the code behind a few of
 * its helpers. PrepareProcess runs before the toolkit starts and ToolkitStarted runs after it.
 * They share glDisabledHere, so the second call undoes only what the first one set. The string
 * helpers depend on no other state.
 */
#include "core/app/global.h"

#include <malloc.h>

#include <cstdlib>

// Members are defined in the order their values depend on each other.
wxDEFINE_EVENT(EVT_PROGRESSBAR, wxCommandEvent);

wxString Global::BundleIdentifier;
wxString Global::Version = wxT("1.3.6");
wxString Global::AppTitle = wxT("Brim Lock");
wxString Global::UrlEmpty = wxT("<empty>");
wxString Global::UrlHome = wxT("https://www.brimlock.example");
// Within one file, dynamic initialisation follows the order of definition, so UrlHome must be
// defined above this line or its text is still empty here.
wxString Global::UrlDownload = Global::UrlHome + wxT("/Download.aspx");
wxString Global::UrlTipsAndTricks = Global::UrlHome + wxT("/TipsAndTricks.aspx");
wxString Global::UrlAppStoreiOS = wxT("https://apps.brimlock.example/ios");

const unsigned char Global::DatabaseVersionMajor = 1;
const unsigned char Global::DatabaseVersionMinor = 3;
const unsigned char Global::DatabaseVersionBuild = 6;

wxString Global::AppFilePath;
wxString Global::AppPath;
wxString Global::AppFileName;
wxString Global::AppFileExtension;
wxString Global::AppDataPath;
wxString Global::DatabaseFileName;
wxString Global::DatabasePath;

wxMutex* Global::AutoSigninSync = new wxMutex();
wxMutex* Global::SynchronizationLock = new wxMutex();
wxString Global::CloudDatabaseName;

wxString Global::CloudServiceName_Disabled = wxT("Disabled");
wxString Global::CloudServiceName_Apple = wxT("Apple iCloud");
wxString Global::CloudServiceName_Dropbox = wxT("Dropbox");
// Copies the Apple service name's value at start-up, so a later change to CloudServiceName_Apple
// does not carry over to the default.
wxString Global::CloudServiceName_Default = Global::CloudServiceName_Apple;

wxMutex* Global::ClipboardLock = new wxMutex();
wxDateTime Global::ClipboardAutoClearTime;
wxString Global::SkypePath;
// The toolkit's own width, and the height of the drop-down lists beside the forms' fields: its own
// least height (34 pixels in GTK's usual theme) reached over the next row, 25 pixels below.
wxSize Global::ControlDatePickerSize = wxSize(-1, 24);

Database* Global::DatabaseInstance = nullptr;
Database* Global::CloudDatabaseInstance = nullptr;
CloudBase* Global::CloudInstance = nullptr;
::MainFrame* Global::MainFrame = nullptr;
TouchScreenFrame* Global::TouchScreen = nullptr;
wxClipboard* Global::Clipboard = nullptr;
wxTimer* Global::ProcessingTimer = nullptr;
bool Global::CloudCredentialsUpdated = false;
bool Global::CloudUpdateInProgress = false;
std::atomic<unsigned> Global::OpenDatabaseGeneration{0};
int Global::ExitCode = 0;
int Global::ScreenWidth = 1024;
int Global::ScreenHeight = 768;

namespace {
// True only when PrepareProcess itself set GDK_GL, so that a value the user set is never removed.
bool glDisabledHere = false;
}

void Global::PrepareProcess()
{
#ifdef M_ARENA_MAX
    ::mallopt(M_ARENA_MAX, 2);
#endif
    if (::getenv("GDK_GL") == nullptr)
        glDisabledHere = ::setenv("GDK_GL", "disable", 0) == 0;
}

void Global::ToolkitStarted()
{
    // A second call finds the flag cleared and leaves any GDK_GL set since then alone.
    if (glDisabledHere)
        ::unsetenv("GDK_GL");
    glDisabledHere = false;
}

wxString Global::GetUrlHyperlinkText(wxString url)
{
    return url.length() > 0 ? url : UrlEmpty;
}

wxString Global::ConverStringToMultilineText(const wxString& text, int width)
{
    wxString result;
    // A width of zero would keep p from advancing and loop forever, so zero or less returns the
    // text unchanged.
    if (width <= 0)
        return text;
    const size_t n = text.length();
    // For example, "abcdefg" with width 3 gives "abc\ndef\ng", and an empty text gives an empty
    // result.
    for (size_t p = 0; p < n; p += static_cast<size_t>(width)) {
        if (!result.empty())
            result += wxT("\n");
        result += text.Mid(p, width);
    }
    return result;
}
