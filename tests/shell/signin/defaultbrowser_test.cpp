// The program that opens a sign-in page, a web link or a mail address: found the way the desktop finds its
// default handler, run as its desktop entry says, with the fallbacks the desktop's opener has; and
// what the user is told when nothing on the computer can open it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/utils.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/recording_shell_services.h"
#include "web/web.h"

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
        Remember("BROWSER", "");
        Remember("PATH", root + "/bin");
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

    // A program bin/<name> (that records its arguments in <name>.called), or a link there to a path
    // under the root.
    void Program(const std::string& name, const std::string& linkTo = "") const
    {
        wxFileName::Mkdir(root + "/bin", 0755, wxPATH_MKDIR_FULL);
        const std::string path = root + "/bin/" + name;
        if (!linkTo.empty()) {
            ASSERT_EQ(symlink((root + "/" + linkTo).c_str(), path.c_str()), 0);
            return;
        }
        // Written whole, then renamed: the file is there only once it holds every argument.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" << path << ".part' && /bin/mv '" << path << ".part' '"
                            << path << ".called'\n";
        chmod(path.c_str(), 0755);
    }
    // What the program was called with, one argument a line; "" until it was.
    std::string Called(const std::string& name) const
    {
        const std::string path = root + "/bin/" + name + ".called";
        // Bounded against a stub never called: only a hang reaches it.
        for (int waited = 0; waited < 60000 && !wxFileName::FileExists(path); waited += 10)
            wxMilliSleep(10);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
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

// The command, with the root folder written as "~".
std::string Shown(const wxArrayString& command, const std::string& root)
{
    std::string text;
    for (const wxString& word : command) {
        std::string w = word.ToStdString(wxConvUTF8);
        if (w.compare(0, root.size(), root) == 0)
            w = "~" + w.substr(root.size());
        text += (text.empty() ? "" : " ") + w;
    }
    return text;
}

TEST(OpenerCommand, IsTheDefaultHandlersDesktopEntry)
{
    const char* const address = "https://login.test/?a=1";
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> programs;
        const char* desktop;  // XDG_CURRENT_DESKTOP
        const char* command;
    } cases[] = {
        {"the entry's Exec line, the address for %u",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web --new-tab %u\n"}},
         {"web"}, "", "~/bin/web --new-tab https://login.test/?a=1"},
        {"quoted words, %% and field codes without a value",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=\"web\" \"a b\" 100%% %i %U\n"}},
         {"web"}, "", "~/bin/web a b 100% https://login.test/?a=1"},
        {"the address last when the line names no place for it",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web\n"}},
         {"web"}, "", "~/bin/web https://login.test/?a=1"},
        {"the first listed entry that can run",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=gone.desktop;nobin.desktop;web.desktop;\n"},
          {"usr/applications/nobin.desktop", "[Desktop Entry]\nExec=missing %u\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\n"}},
         {"web"}, "", "~/bin/web https://login.test/?a=1"},
        {"a hidden entry is skipped",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=old.desktop;web.desktop\n"},
          {std::string(userApps) + "old.desktop", "[Desktop Entry]\nExec=old %u\nHidden=true\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web %u\n"}},
         {"web", "old"}, "", "~/bin/web https://login.test/?a=1"},
        {"the desktop's own list first",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {".config/xfce-mimeapps.list", "[Default Applications]\nx-scheme-handler/https=other.desktop\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web %u\n"},
          {std::string(userApps) + "other.desktop", "[Desktop Entry]\nExec=other %u\n"}},
         {"web", "other"}, "XFCE", "~/bin/other https://login.test/?a=1"},
        {"the user's configuration before the system's",
         {{"etc/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=other.desktop\n"},
          {".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=web.desktop\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\n"},
          {"usr/applications/other.desktop", "[Desktop Entry]\nExec=other %u\n"}},
         {"web", "other"}, "", "~/bin/web https://login.test/?a=1"},
        {"an added association when no default",
         {{".config/mimeapps.list", "[Added Associations]\nx-scheme-handler/https=web.desktop;\n"},
          {std::string(userApps) + "web.desktop", "[Desktop Entry]\nExec=web %u\n"}},
         {"web"}, "", "~/bin/web https://login.test/?a=1"},
        {"only the desktop's cache of handlers",
         {{"usr/applications/mimeinfo.cache",
           "[MIME Cache]\ntext/html=viewer.desktop;\nx-scheme-handler/https=gone.desktop;web.desktop;\n"},
          {"usr/applications/web.desktop", "[Desktop Entry]\nExec=web %u\n"}},
         {"web"}, "", "~/bin/web https://login.test/?a=1"},
        {"only an entry in the user's applications folder that says it handles web addresses",
         {{std::string(userApps) + "web.desktop",
           "[Desktop Entry]\nExec=web %u\nMimeType=text/html;x-scheme-handler/https;\n"}},
         {"web"}, "", "~/bin/web https://login.test/?a=1"},
        {"another scheme's handler is not it",
         {{".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n"},
          {std::string(userApps) + "mail.desktop", "[Desktop Entry]\nExec=mail %u\n"}},
         {"mail"}, "", ""},
        {"no list at all", {}, {}, "", ""},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        for (const auto& file : c.files)
            desktop.Write(file.first, file.second);
        for (const std::string& program : c.programs)
            desktop.Program(program);
        EXPECT_EQ(Shown(Web::OpenerCommand(address), desktop.root), c.command) << c.label;
    }
}

// Without a default handler that can run: the desktop's opener, then $BROWSER's programs, then the
// x-www-browser alternative; only web addresses fall back to a browser.
TEST(OpenerCommand, FallsBackToTheOpenerThenTheSystemsBrowser)
{
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> programs;  // name, link target ("" for a file)
        const char* browser;                                        // $BROWSER
        const char* command;
        const char* mailCommand;
    } cases[] = {
        {"the desktop's opener", {{"xdg-open", ""}, {"chromium", ""}}, "chromium", "~/bin/xdg-open https://a.test/",
         "~/bin/xdg-open mailto:ann@a.test"},
        {"$BROWSER without the opener", {{"chromium", ""}, {"firefox-esr", ""}, {"x-www-browser", "bin/firefox-esr"}},
         "gone %s:chromium --incognito %s", "~/bin/chromium --incognito https://a.test/", ""},
        {"$BROWSER without %s", {{"chromium", ""}}, "chromium", "~/bin/chromium https://a.test/", ""},
        {"only the alternative", {{"firefox-esr", ""}, {"x-www-browser", "bin/firefox-esr"}}, "",
         "~/bin/x-www-browser https://a.test/", ""},
        {"nothing at all", {}, "", "", ""},
    };
    for (const auto& c : cases) {
        Desktop desktop;
        setenv("BROWSER", c.browser, 1);
        for (const auto& program : c.programs)
            desktop.Program(program.first, program.second);
        EXPECT_EQ(Shown(Web::OpenerCommand("https://a.test/"), desktop.root), c.command) << c.label;
        EXPECT_EQ(Shown(Web::OpenerCommand("mailto:ann@a.test"), desktop.root), c.mailCommand) << c.label;
    }
}

// Opening runs the command and tells the process it started and the program it runs (a link's target);
// with nothing to open a page or a mail the user is told what is missing, and nothing runs.
TEST(OpenAddress, RunsTheOpenerOrTellsWhatIsMissing)
{
    {
        Desktop desktop;
        // It records its arguments, then its process id and its session's: a session of its own,
        // which whatever it starts stays in. Written whole, then renamed, as the other stubs do: the
        // file is there only once it holds them.
        const std::string browser = desktop.root + "/bin/firefox-esr";
        desktop.Write("bin/firefox-esr", "#!/bin/sh\nread -r stat </proc/$$/stat\nset -- \"$@\" $stat\n"
                                         "printf '%s\\n' \"$1\" \"$$ $7\" >'" + browser + ".part' && /bin/mv '" +
                                             browser + ".part' '" + browser + ".called'\n");
        chmod(browser.c_str(), 0755);
        desktop.Program("x-www-browser", "bin/firefox-esr");
        long pid = 0;
        wxString program;
        EXPECT_EQ(Web::OpenAddress("https://a.test/", &pid, &program), Web::Opened);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(program, wxString(browser));
        EXPECT_EQ(desktop.Called("firefox-esr"),
                  "https://a.test/\n" + std::to_string(pid) + " " + std::to_string(pid) + "\n");
    }
    {
        Desktop desktop;
        desktop.Program("chromium");
        setenv("BROWSER", "chromium", 1);
        RecordingShellServices services;
        EXPECT_TRUE(Web::LaunchBrowser("a.test/page"));
        EXPECT_EQ(desktop.Called("chromium"), "http://a.test/page\n");
        EXPECT_TRUE(services.Messages().empty());
    }
    {
        Desktop desktop;
        RecordingShellServices services;
        EXPECT_FALSE(Web::LaunchBrowser("https://a.test/"));
        EXPECT_FALSE(Web::SendEmail("ann@a.test"));
        ASSERT_EQ(services.Messages().size(), 2u);
        EXPECT_EQ(services.Messages()[0].text, "No web browser is set up on this computer.");
        EXPECT_EQ(services.Messages()[1].text, "No mail program is set up on this computer.");
        // A refused address is no missing browser.
        EXPECT_FALSE(Web::LaunchBrowser("file:///etc/passwd"));
        EXPECT_EQ(services.Messages().size(), 2u);
    }
}

}  // namespace
