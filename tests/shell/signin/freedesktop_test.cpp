// The default browser's window class, found the way the desktop finds its default handler.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/signin/freedesktop.h"

namespace {

// A temporary HOME with its own configuration and data folders, and no system ones.
class Desktop {
public:
    // Each variable is saved before it is overwritten, so the destructor can restore its old value
    // or unset it if it was not set. With XDG_CONFIG_HOME and XDG_DATA_HOME empty, the XDG rules
    // fall back to HOME's .config and .local/share, which is where the cases write their user
    // lists and entries.
    Desktop()
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/brimlock-desktop.XXXXXX";
        root = mkdtemp(pattern);
        Remember("HOME", root);
        Remember("XDG_CONFIG_HOME", "");
        Remember("XDG_DATA_HOME", "");
        // The system configuration and data folders point inside the root, so no list or desktop
        // entry installed on the machine running the test can change a case's outcome.
        Remember("XDG_CONFIG_DIRS", root + "/etc");
        Remember("XDG_DATA_DIRS", root + "/usr");
        Remember("XDG_CURRENT_DESKTOP", "");
        Remember("BROWSER", "");
        // PATH holds only root/bin, so the only programs the fallbacks can find are those made by
        // Program.
        Remember("PATH", root + "/bin");
    }
    // Variables are restored before the folder goes, so a later Desktop starts from the
    // environment the test began with.
    ~Desktop()
    {
        // The tests' own setenv calls change only variables already saved by the constructor, so
        // they are undone here too.
        for (const auto& saved : environment) {
            if (saved.set)
                setenv(saved.name.c_str(), saved.value.c_str(), 1);
            else
                unsetenv(saved.name.c_str());
        }
        wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
    }

    void Write(const std::string& relative, const std::string& text) const
    {
        const std::string path = root + "/" + relative;
        // Every missing parent folder is created first, so a deep relative path such as
        // ".local/share/applications/web.desktop" can be written into a fresh root.
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the function under test reads it.
        std::ofstream(path) << text;
    }

    // A program bin/<name>, or a link there to a path under the root.
    void Program(const std::string& name, const std::string& linkTo = "") const
    {
        wxFileName::Mkdir(root + "/bin", 0755, wxPATH_MKDIR_FULL);
        const std::string path = root + "/bin/" + name;
        if (!linkTo.empty()) {
            // The target is taken relative to the root: "bin/firefox-esr" links to
            // root/bin/firefox-esr. A failed ASSERT_EQ returns from this void method and skips the
            // rest of it.
            ASSERT_EQ(symlink((root + "/" + linkTo).c_str(), path.c_str()), 0);
            return;
        }
        // Only a shebang line is written: the tests here need the file to exist and be executable,
        // and none of them runs it.
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), 0755);
    }

    std::string root;

private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };
    void Remember(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        environment.push_back({name, old != nullptr, old != nullptr ? old : ""});
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<Saved> environment;
};

// This is relative to HOME: with XDG_DATA_HOME empty, the user's own desktop entries are looked up
// here.
const char* const userApps = ".local/share/applications/";

TEST(DefaultHandlerWindowClass, ComesFromTheDefaultHandlersDesktopEntry)
{
    // Each case lists the files written under the root, the desktop names, and the class expected;
    // "" means no handler is found.
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        const char* desktop;  // XDG_CURRENT_DESKTOP
        const char* windowClass;
    } cases[] = {
        {"StartupWMClass",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=/opt/web/bin/web %u\nStartupWMClass=Web-Browser\n"}},
         "", "Web-Browser"},
        {"else the program's file name",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=env LANG=C \"/opt/web/bin/web-esr\" %u\n"}},
         "", "web-esr"},
        {"the first listed entry that exists",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=gone.desktop;web.desktop;\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\n"}},
         "", "web"},
        {"a hidden entry is skipped",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=old.desktop;web.desktop\n"},
          {std::string(userApps) + "old.desktop", "[Desktop Entry]\nExec=old %u\nHidden=true\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web %u\n"}},
         "", "web"},
        {"the desktop's own list first",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {".config/xfce-mimeapps.list", "[Default Applications]\nx-scheme-handler/https=other.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web %u\n"},
          {std::string(userApps) + "other.desktop", "[Desktop Entry]\nExec=other %u\n"}},
         "XFCE", "other"},
        {"the user's configuration before the system's",
         {{"etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=other.desktop\n"},
          {".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\n"},
          {"usr/applications/other.desktop", "[Desktop Entry]\nExec=other %u\n"}},
         "", "web"},
        {"configuration folders before the applications folders' lists",
         {{"etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=other.desktop\n"},
          {std::string(userApps) + "mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web %u\n"},
          {std::string(userApps) + "other.desktop", "[Desktop Entry]\nExec=other %u\n"}},
         "", "other"},
        {"an added association when no default",
         {{".config/mimeapps.list", "[Added Associations]\nx-scheme-handler/https=web.desktop;\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web %u\n"}},
         "", "web"},
        {"another scheme's handler is not it",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n"},
          {std::string(userApps) + "mail.desktop", "[Desktop Entry]\nExec=mail %u\n"}},
         "", ""},
        {"no list at all", {}, "", ""},
        {"only the system's list",
         {{"etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=/usr/lib/web/web-bin %u\n"}},
         "", "web-bin"},
        {"the desktop's own list among the system's",
         {{"etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {"etc/lxde-mimeapps.list", "[Default Applications]\nx-scheme-handler/https=other.desktop\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\n"},
          {"usr/applications/other.desktop", "[Desktop Entry]\nExec=other %u\nStartupWMClass=Other\n"}},
         "LXDE:GNOME", "Other"},
        {"only the desktop's cache of handlers",
         {{"usr/applications/mimeinfo.cache",
           "[MIME Cache]\ntext/html=viewer.desktop;\nx-scheme-handler/https=gone.desktop;web.desktop;\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\nStartupWMClass=WebCached\n"}},
         "", "WebCached"},
        {"a list's default before the cache",
         {{"usr/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/https=other.desktop;\n"},
          {"etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\n"},
          {"usr/applications/other.desktop", "[Desktop Entry]\nExec=other %u\n"}},
         "", "web"},
    };
    for (const auto& c : cases) {
        // A fresh Desktop for each case, so no list, entry or variable carries over to the next
        // case.
        Desktop desktop;
        // This picks which desktop-specific lists are read first. "XFCE" makes
        // .config/xfce-mimeapps.list win, and "LXDE:GNOME" is expected to find
        // etc/lxde-mimeapps.list ahead of etc/mimeapps.list.
        setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        for (const auto& file : c.files)
            desktop.Write(file.first, file.second);
        // The scheme is given in capitals, but the lists name x-scheme-handler/https, so the
        // lookup is expected to match whatever the scheme's case. The class is StartupWMClass when
        // the entry has one; otherwise it is the file name of the program the Exec line runs. For
        // example, env LANG=C "/opt/web/bin/web-esr" %u gives "web-esr".
        EXPECT_EQ(DefaultHandlerWindowClass("HTTPS"), wxString(c.windowClass)) << c.label;
    }
}

// Without a registered handler, the browser the desktop's opener falls back to: $BROWSER's programs
// when it is set, else the x-www-browser alternative, its links followed to the program they name.
TEST(DefaultHandlerWindowClass, FallsBackToTheSystemsBrowser)
{
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> programs;  // name, link target ("" for a file)
        // $BROWSER is a colon-separated list of commands. In "gone %s:chromium %s", gone is not on
        // PATH, so chromium, the next command, gives the class.
        const char* browser;                                        // $BROWSER
        const char* windowClass;
    } cases[] = {
        {"only the alternative",
         {{"firefox-esr", ""}, {"alternative", "bin/firefox-esr"}, {"x-www-browser", "bin/alternative"}}, "",
         "firefox-esr"},
        {"$BROWSER before the alternative",
         {{"chromium", ""}, {"firefox-esr", ""}, {"x-www-browser", "bin/firefox-esr"}}, "gone %s:chromium %s",
         "chromium"},
        {"an alternative leading nowhere", {{"x-www-browser", "bin/removed"}}, "", ""},
        {"nothing at all", {}, "", ""},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        // This is set after the Desktop saved the variable, so the destructor restores it.
        setenv("BROWSER", c.browser, 1);
        // In "only the alternative", x-www-browser links to alternative, which links to
        // firefox-esr; the whole chain must be followed to reach "firefox-esr". "bin/removed"
        // names no file, so that case gives an empty class.
        for (const auto& program : c.programs)
            desktop.Program(program.first, program.second);
        // Here the scheme is in lower case; the mailto check below, with the same programs and
        // $BROWSER, must still give nothing.
        EXPECT_EQ(DefaultHandlerWindowClass("https"), wxString(c.windowClass)) << c.label;
        // Only web addresses fall back to a browser.
        EXPECT_EQ(DefaultHandlerWindowClass("mailto"), wxString()) << c.label;
    }
}

}  // namespace
