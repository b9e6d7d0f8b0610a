// The default browser's window class, found the way the desktop finds its default handler.
#include <gtest/gtest.h>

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
    Desktop()
    {
        char pattern[] = "/tmp/brimlock-desktop.XXXXXX";
        root = mkdtemp(pattern);
        Remember("HOME", root);
        Remember("XDG_CONFIG_HOME", "");
        Remember("XDG_DATA_HOME", "");
        Remember("XDG_CONFIG_DIRS", root + "/etc");
        Remember("XDG_DATA_DIRS", root + "/usr");
        Remember("XDG_CURRENT_DESKTOP", "");
    }
    ~Desktop()
    {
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
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
        std::ofstream(path) << text;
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

const char* const userApps = ".local/share/applications/";

TEST(DefaultHandlerWindowClass, ComesFromTheDefaultHandlersDesktopEntry)
{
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
    };
    for (const auto& c : cases) {
        Desktop desktop;
        setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        for (const auto& file : c.files)
            desktop.Write(file.first, file.second);
        EXPECT_EQ(DefaultHandlerWindowClass("HTTPS"), wxString(c.windowClass)) << c.label;
    }
}

}  // namespace
