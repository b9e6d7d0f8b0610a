#ifndef BRIMLOCK_TESTS_SUPPORT_DEFAULT_HANDLERS_H
#define BRIMLOCK_TESTS_SUPPORT_DEFAULT_HANDLERS_H

// Recording programs registered as the desktop's default handlers in the test's own HOME (every GUI
// test process has a temporary one): a .desktop file per program in ~/.local/share/applications and
// its schemes in ~/.config/mimeapps.list, plus programs on PATH (a recording xdg-open). Each call of
// a program leaves one file with its arguments, so a test reads exactly what each program received.
//
// Each instance keeps its programs and their calls in a folder of its own, which goes with it, and
// puts PATH back: a later test in the same process finds neither its programs nor their calls. Each
// call runs in a process group of its own, and what is still running of it when the instance goes
// (a window a program left behind, say) is ended then, so no later test meets it. What
// it registered stays, naming programs that no longer exist, so the launcher finds no handler there;
// a later registration of the same name replaces it. (The desktop's launcher keeps an index of the
// desktop entries and of mimeapps.list between launches, which it renews from file-change notices that
// may come a moment late; an entry's own text it reads at every launch. So a test that expects no
// handler registers the names all the same, without adding their programs.)

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

class DefaultHandlers {
public:
    DefaultHandlers()
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home != nullptr ? home : "/tmp") + "/handlers.XXXXXX";
        root = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string("/tmp");
        for (const std::string& dir : {Bin(), root + "/calls", root + "/tmp"})
            mkdir(dir.c_str(), 0755);
        MakeDirs(std::string(home) + "/.local/share/applications");
        MakeDirs(std::string(home) + "/.config");
        const char* path = std::getenv("PATH");
        hadPath = path != nullptr;
        if (hadPath)
            savedPath = path;
    }
    ~DefaultHandlers()
    {
        std::ifstream groups(root + "/groups");
        for (pid_t group; groups >> group;)
            if (group > 1)
                kill(-group, SIGTERM);
        if (hadPath)
            setenv("PATH", savedPath.c_str(), 1);
        else
            unsetenv("PATH");
        if (root != "/tmp")
            RemoveAll(root);
    }
    DefaultHandlers(const DefaultHandlers&) = delete;
    DefaultHandlers& operator=(const DefaultHandlers&) = delete;

    // The folder of the programs, to put first on PATH.
    std::string Bin() const { return root + "/bin"; }

    // Writes an executable program bin/<name> that records its arguments and then runs the shell lines
    // of then (with "$@" still its arguments).
    void AddProgram(const std::string& name, const std::string& then = "")
    {
        const std::string path = Bin() + "/" + name;
        std::ofstream out(path, std::ios::trunc);
        // It keeps none of its caller's outputs open: a caller reading them would wait for it. Its
        // own process group (setsid keeps the process) holds whatever it leaves running. Started in a
        // session of its own already (the program opens pages so), it stays in that one: setsid would
        // move it to a child in another, which the program rightly does not take for what it started.
        out << "#!/bin/sh\n[ -n \"$BRIMLOCK_HANDLER_GROUP\" ] || [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] ||"
               " BRIMLOCK_HANDLER_GROUP=1 exec setsid -w \"$0\" \"$@\"\n"
            << "echo $$ >>'" << root << "/groups'\n"
            << "exec </dev/null >/dev/null 2>&1\n"
            << "t=$(mktemp '" << root << "/tmp/call.XXXXXX')\n"
            << "printf '%s\\0' \"$@\" > \"$t\"\n"
            << "mv \"$t\" '" << root << "/calls/" << name << ".'\"${t##*.}\"\n"
            << then << "\n";
        out.close();
        chmod(path.c_str(), 0755);
    }

    // Registers bin/<name> as the default handler of the schemes, with an optional window class (a name
    // without its program added is a handler that cannot run).
    void Register(const std::string& name, const std::vector<std::string>& schemes,
                  const std::string& startupWMClass = "")
    {
        const char* home = std::getenv("HOME");
        std::ofstream desktop(std::string(home) + "/.local/share/applications/" + name + ".desktop", std::ios::trunc);
        desktop << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << Bin() << "/" << name << " %u\n";
        if (!startupWMClass.empty())
            desktop << "StartupWMClass=" << startupWMClass << "\n";
        desktop << "MimeType=";
        for (const std::string& scheme : schemes)
            desktop << "x-scheme-handler/" << scheme << ";";
        desktop << "\n";
        for (const std::string& scheme : schemes)
            defaults[scheme] = name + ".desktop";
        std::ofstream list(std::string(home) + "/.config/mimeapps.list", std::ios::trunc);
        list << "[Default Applications]\n";
        for (const auto& entry : defaults)
            list << "x-scheme-handler/" << entry.first << "=" << entry.second << "\n";
    }

    // Puts bin first on PATH, before the rest of PATH or, with systemOnly, before the system folders only.
    void PutOnPath(bool systemOnly = false) const
    {
        const char* path = std::getenv("PATH");
        const std::string rest = systemOnly || path == nullptr ? "/usr/bin:/bin" : path;
        setenv("PATH", (Bin() + ":" + rest).c_str(), 1);
    }

    // The arguments of every call of the program so far (in no particular order).
    std::vector<std::vector<std::string>> Calls(const std::string& name) const
    {
        std::vector<std::vector<std::string>> calls;
        for (const std::string& file : Files(name)) {
            std::ifstream in(root + "/calls/" + file, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            const std::string bytes = s.str();
            std::vector<std::string> arguments;
            size_t start = 0;
            for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
                arguments.push_back(bytes.substr(start, end - start));
            calls.push_back(arguments);
        }
        return calls;
    }

    // Waits until the program was called count times in all; false after timeoutMs (a bound only a
    // hang reaches).
    bool WaitForCalls(const std::string& name, size_t count, int timeoutMs = 60000) const
    {
        for (int waited = 0; Files(name).size() < count; waited += 10) {
            if (waited >= timeoutMs)
                return false;
            wxMilliSleep(10);
        }
        return true;
    }

    // Forgets every call so far.
    void Forget() const
    {
        for (const std::string& file : Files(""))
            std::remove((root + "/calls/" + file).c_str());
    }

private:
    static void RemoveAll(const std::string& path)
    {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                const std::string child = path + "/" + name;
                struct stat info;
                if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                    RemoveAll(child);
                else
                    unlink(child.c_str());
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    }

    static void MakeDirs(const std::string& path)
    {
        for (size_t at = 1; at != std::string::npos;) {
            at = path.find('/', at + 1);
            mkdir(path.substr(0, at).c_str(), 0755);
        }
    }

    std::vector<std::string> Files(const std::string& name) const
    {
        std::vector<std::string> files;
        DIR* dir = opendir((root + "/calls").c_str());
        if (dir == nullptr)
            return files;
        while (dirent* entry = readdir(dir)) {
            const std::string file = entry->d_name;
            if (file != "." && file != ".." && file.compare(0, name.size(), name) == 0 &&
                (name.empty() || file[name.size()] == '.'))
                files.push_back(file);
        }
        closedir(dir);
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string root;
    std::map<std::string, std::string> defaults;
    bool hadPath = false;
    std::string savedPath;
};

#endif
