#ifndef BRIMLOCK_TESTS_SHELL_PROGRAMRUN_H
#define BRIMLOCK_TESTS_SHELL_PROGRAMRUN_H

// Starts the scripted test build of the program as a process in a folder of its own and collects
// what it reports; shared by the end-to-end tests and the start-up benchmark.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/command_output.h"

// A folder of its own under /tmp for a run, removed with its contents at the end of its scope.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// The whole file's bytes ("" when it cannot be read).
std::string ReadFile(const std::string& path);

struct ProgramResult {
    int exitCode = -1;       // its exit status; -1 when a signal ended it or it had to be killed
    int signal = 0;          // the signal that ended it (SIGKILL when it had to be killed), else 0
    bool timedOut = false;
    std::vector<std::string> lines;
    std::string errors;      // its standard error, when sent to a file (SetErrorFile)

    // How it ended, for a test to compare whole: "exit 0", "exit 255", "signal 6 (Aborted)", "timed out".
    // A check of the exit status alone lets a death by a signal pass where "not 0" is expected.
    std::string Ending() const;
    // Which way the process ended once the scripted driver had started: "exit" (its atexit handlers and
    // static destructors ran), "quick_exit" (an exit that a running picture decode cut short), or ""
    // (a signal, _Exit, or an end before the driver started).
    std::string ExitPath() const;

    bool Has(const std::string& prefix) const;
    // Lines that start with the prefix.
    std::vector<std::string> Matching(const std::string& prefix) const;
    // Every line, for a failure message.
    std::string Transcript() const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

// While it lives, the sanitizers of the programs a test starts write their reports into files in a
// folder (read back with Reports(), so the test can show them), with the leak check left aside unless
// asked for; then the options the test run gave come back, so the programs the suite starts later are
// checked as every other (a report aborts them, leaks included).
class SanitizerReportFiles {
public:
    explicit SanitizerReportFiles(const std::string& folder, bool leakCheck = false);
    ~SanitizerReportFiles();
    SanitizerReportFiles(const SanitizerReportFiles&) = delete;
    SanitizerReportFiles& operator=(const SanitizerReportFiles&) = delete;
    // Every report written so far, "" when none.
    std::string Reports() const;

private:
    struct Saved {
        std::string name, value;
        bool set;
    };
    std::string folder;
    std::vector<Saved> saved;
};

class ProgramRun {
public:
    // folder: where the program is copied and runs (its database lies there); name: the program's
    // file name there; build: the build copied (the scripted build when empty).
    ProgramRun(const std::string& folder, const std::string& name = "brimlock", const std::string& build = "");

    // The scripted build next to this test's own build folder, and the build the tests of threads ask
    // for: the same program, under the sanitizers in the sanitizer build.
    static std::string ScriptedBuildPath();
    static std::string SanitizedBuildPath();

    // Copies the program into the folder (Start does it when it has not been done).
    void Install();
    // Runs the program already in the folder (a copy the program made of itself) instead of installing one.
    void UseInstalled() { installed = true; }
    // Starts the program with the script on its standard input; onLine is called for each line it
    // prints (on the caller's thread, while Wait runs).
    void Start(const std::string& script);
    // Waits for the program's end. The bound is one only a hang reaches: timeoutMs, but never less
    // than HangBoundMs, as a machine whose every core is busy stretches a run many times over (the
    // driver bounds each step that waits for something by itself, and ends the program then).
    static constexpr int HangBoundMs = 300000;
    ProgramResult Wait(int timeoutMs, const std::function<void(const std::string&)>& onLine = nullptr);

    // Runs the program to its end.
    ProgramResult Run(const std::string& script, int timeoutMs = 60000,
                      const std::function<void(const std::string&)>& onLine = nullptr);

    std::string ProgramPath() const { return folder + "/" + name; }
    // The running program's process id (-1 before Start and after Wait).
    int Pid() const { return pid; }
    // Where the program's standard error goes (the toolkit's warnings, a sanitizer's report); this
    // test's own standard error unless set. Set, the file is read into the result when the program has
    // ended and copied into the test's output too, so that a report stands in the test's log even
    // when the file is gone with its folder.
    void SetErrorFile(const std::string& path) { errorFile = path; }

private:
    std::string folder;
    std::string name;
    std::string build;
    int pid = -1;
    int output = -1;
    bool installed = false;
    std::string errorFile;
};

// ---- implementation ----

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline TemporaryFolder::TemporaryFolder()
{
    char pattern[] = "/tmp/brimlock-run.XXXXXX";
    path = mkdtemp(pattern);
}

inline TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

inline SanitizerReportFiles::SanitizerReportFiles(const std::string& folder, bool leakCheck) : folder(folder)
{
    const std::pair<const char*, std::string> options[] = {
        {"ASAN_OPTIONS", std::string("detect_leaks=") + (leakCheck ? "1" : "0") + ":log_path=" + folder + "/sanitizer"},
        {"UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1:log_path=" + folder + "/sanitizer"},
    };
    for (const auto& option : options) {
        const char* before = std::getenv(option.first);
        saved.push_back({option.first, before != nullptr ? before : "", before != nullptr});
        setenv(option.first, option.second.c_str(), 1);
    }
}

inline SanitizerReportFiles::~SanitizerReportFiles()
{
    for (const Saved& option : saved) {
        if (option.set)
            setenv(option.name.c_str(), option.value.c_str(), 1);
        else
            unsetenv(option.name.c_str());
    }
}

inline std::string SanitizerReportFiles::Reports() const
{
    std::string text;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().rfind("sanitizer.", 0) != 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

inline std::string ProgramResult::Ending() const
{
    if (timedOut)
        return "timed out";
    if (signal != 0)
        return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "exit " + std::to_string(exitCode);
}

inline std::string ProgramResult::ExitPath() const
{
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind("ENDED ", 0) == 0)
            return line->substr(6);
    }
    return {};
}

inline bool ProgramResult::Has(const std::string& prefix) const
{
    return !Matching(prefix).empty();
}

inline std::vector<std::string> ProgramResult::Matching(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    }
    return found;
}

inline ProgramRun::ProgramRun(const std::string& folder, const std::string& name, const std::string& build)
    : folder(folder), name(name), build(build.empty() ? ScriptedBuildPath() : build)
{
}

inline std::string ProgramRun::ScriptedBuildPath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = '\0';
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));  // <build>/tests
    dir = dir.substr(0, dir.rfind('/'));  // <build>
    return dir + "/shell/brimlock_scripted";
}

inline std::string ProgramRun::SanitizedBuildPath()
{
    // The sanitizer build (tools/test.sh) instruments the whole scripted program: the tests that ask
    // for it run there on the same program as every other.
    return ScriptedBuildPath();
}

inline void ProgramRun::Install()
{
    {
        std::ifstream in(build, std::ios::binary);
        std::ofstream out(ProgramPath(), std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    chmod(ProgramPath().c_str(), 0755);
    installed = true;
}

inline void ProgramRun::Start(const std::string& script)
{
    if (!installed)
        Install();

    int input[2];
    int out[2];
    if (pipe(input) != 0 || pipe(out) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(out[1], 1);
        if (!errorFile.empty()) {
            const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (errors >= 0)
                dup2(errors, 2);
        }
        close(input[1]);
        close(out[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const std::string path = ProgramPath();
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(out[1]);
    // The whole script goes in at once; the driver reads it to the end before its first step.
    size_t written = 0;
    while (written < script.size()) {
        const ssize_t w = write(input[1], script.data() + written, script.size() - written);
        if (w <= 0)
            break;
        written += static_cast<size_t>(w);
    }
    close(input[1]);
    output = out[0];
}

inline ProgramResult ProgramRun::Wait(int timeoutMs, const std::function<void(const std::string&)>& onLine)
{
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, HangBoundMs));
    std::string pending;
    bool open = output >= 0;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n <= 0) {
            open = false;
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            result.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (onLine)
                onLine(result.lines.back());
        }
    }
    if (output >= 0)
        close(output);
    output = -1;
    if (pid > 0) {
        if (result.timedOut)
            kill(pid, SIGKILL);
        int status = 0;
        // The process closes its output when it ends; it is reaped once it has ended (checked often:
        // the exit benchmark times the end), with a bound that a loaded machine stays well inside
        // (a sanitized build's exit checks take seconds there).
        for (int i = 0; i < 60000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                if (WIFEXITED(status) && !result.timedOut)
                    result.exitCode = WEXITSTATUS(status);
                else if (WIFSIGNALED(status))
                    result.signal = WTERMSIG(status);
                pid = -1;
                break;
            }
            usleep(1000);
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = -1;
            result.timedOut = true;
            result.signal = SIGKILL;
        }
        if (!errorFile.empty()) {
            std::ifstream in(errorFile, std::ios::binary);
            result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!result.errors.empty())
                std::fprintf(stderr, "---- standard error of %s ----\n%s%s---- end of its standard error ----\n",
                             ProgramPath().c_str(), result.errors.c_str(), result.errors.back() == '\n' ? "" : "\n");
        }
        // Whatever the test expects, an end other than a clean exit is said in its log.
        if (result.Ending() != "exit 0" || result.ExitPath() != "exit")
            std::fprintf(stderr, "programrun: %s ended: %s%s\n", ProgramPath().c_str(), result.Ending().c_str(),
                         result.ExitPath().empty() ? "" : (" through " + result.ExitPath()).c_str());
    }
    return result;
}

inline ProgramResult ProgramRun::Run(const std::string& script, int timeoutMs,
                              const std::function<void(const std::string&)>& onLine)
{
    Start(script);
    return Wait(timeoutMs, onLine);
}


#endif
