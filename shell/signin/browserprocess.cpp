#include "shell/signin/browserprocess.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// The first bytes of a regular file; "" for anything else (a FIFO named on a command line is never
// opened to wait on it).
std::string FileStart(const std::string& path, size_t count)
{
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return std::string();
    std::string start;
    struct stat info;
    if (fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
        start.resize(count);
        const ssize_t got = read(file, &start[0], count);
        start.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    close(file);
    return start;
}

// The arguments a process was started with.
std::vector<std::string> ArgumentsOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

// A process that runs a script: its executable is the interpreter, and one of its first arguments is
// the script (the kernel puts the script's path, as it was run, after the interpreter and its option;
// a relative one is the process's working folder's).
bool RunsAScript(long pid, const std::vector<std::string>& arguments)
{
    for (size_t i = 1; i < arguments.size() && i < 4; ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty() || argument[0] == '-')
            continue;
        const std::string path =
            argument[0] == '/' ? argument : "/proc/" + std::to_string(pid) + "/cwd/" + argument;
        if (FileStart(path, 2) == "#!")
            return true;
    }
    return false;
}

// What a process runs.
struct Image {
    std::string executable;
    std::vector<std::string> arguments;
    bool operator==(const Image& other) const
    {
        return executable == other.executable && arguments == other.arguments;
    }
};

// What the process runs, read so that it cannot have changed in between: its executable before and
// after its arguments, and its start time after both (it did not end and leave its id to another).
// False when it changed or ended meanwhile.
bool ReadImage(const BrowserProcess::Identity& process, Image& image)
{
    image.executable = BrowserProcess::ExecutableOf(process.first);
    if (image.executable.empty())
        return false;
    image.arguments = ArgumentsOf(process.first);
    return BrowserProcess::ExecutableOf(process.first) == image.executable &&
           BrowserProcess::IdentityOf(process.first) == process;
}

// The parent, the session and the start time of a process, from its stat line; false when it does not
// run.
bool ReadProcessStat(long pid, long& parent, unsigned long long& start, long* session = nullptr)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    // "pid (name) state ppid ... starttime ...": the name may hold anything, so the fields after its
    // last ')'; the start time is the 22nd field.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    parent = 0;
    start = 0;
    int index = 3;
    for (; index <= 22 && (fields >> field); ++index) {
        if (index == 4)
            parent = std::strtol(field.c_str(), nullptr, 10);
        else if (index == 6 && session != nullptr)
            *session = std::strtol(field.c_str(), nullptr, 10);
        else if (index == 22)
            start = std::strtoull(field.c_str(), nullptr, 10);
    }
    return index > 22;
}

struct Relations {
    long parent = 0;
    long session = 0;
};

// Every process that runs now, with its parent and its session. The list is no snapshot: the ids are
// read first, then each process's details, and on a busy machine a process may end, and another begin,
// in between.
std::map<BrowserProcess::Identity, Relations> ProcessesWithParents()
{
    std::vector<long> ids;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && end != nullptr && *end == '\0')
                ids.push_back(pid);
        }
        closedir(proc);
    }
    if (BrowserProcess::afterIdsRead)
        BrowserProcess::afterIdsRead();
    std::map<BrowserProcess::Identity, Relations> processes;
    for (long pid : ids) {
        Relations relations;
        unsigned long long start = 0;
        if (ReadProcessStat(pid, relations.parent, start, &relations.session))
            processes[{pid, start}] = relations;
    }
    return processes;
}

// The programs /etc/shells lists, their links resolved.
std::set<std::string> ListedShells()
{
    std::set<std::string> shells;
    std::ifstream in("/etc/shells");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '/')
            continue;
        char resolved[PATH_MAX];
        shells.insert(realpath(line.c_str(), resolved) != nullptr ? std::string(resolved) : line);
    }
    return shells;
}

// This program: until a process it started runs what it was given, it runs this (it was forked from
// it); it is never the browser, nor is another copy of it.
const std::string& OwnExecutable()
{
    static const std::string own = BrowserProcess::ExecutableOf(getpid());
    return own;
}

}  // namespace

std::function<void()> BrowserProcess::afterIdsRead;

bool BrowserProcess::IsInterpreter(const std::string& path)
{
    static const std::set<std::string> shells = ListedShells();
    if (shells.count(path) != 0)
        return true;
    // Shells and interpreters by name, their versions left off (python3.11, perl5.36.0, guile-3.0).
    std::string name = path.substr(path.rfind('/') + 1);
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '.' ||
                             name.back() == '-' || name.back() == '_'))
        name.pop_back();
    static const std::set<std::string> names = {
        "sh",    "ash",  "dash",  "bash",  "rbash",  "zsh",   "ksh",   "mksh",   "pdksh", "oksh", "lksh",
        "yash",  "posh", "csh",   "tcsh",  "fish",   "elvish", "xonsh", "busybox", "toybox", "python",
        "pypy",  "perl", "ruby",  "jruby", "node",   "nodejs", "deno",  "bun",    "lua",   "luajit", "tclsh",
        "wish",  "expect", "php", "php-cgi", "awk",  "gawk",  "mawk",  "nawk",   "guile", "gjs",  "cjs",
        "Rscript", "julia", "pwsh", "racket", "sbcl", "clisp", "env"};
    return names.count(name) != 0;
}

BrowserProcess::BrowserProcess(Identity launched, const std::string& program, Snapshot before)
    : launched(launched), before(std::move(before))
{
    started.insert(launched);
    char resolved[PATH_MAX];
    if (!program.empty() && realpath(program.c_str(), resolved) != nullptr) {
        // An opener that is a shell (an entry's "sh -c ...") runs everything a terminal runs.
        if (IsInterpreter(resolved))
            refused.insert(resolved);
        else if (IsCompiledProgram(resolved) && resolved != OwnExecutable())
            programs.insert(resolved);
    }
}

std::unique_ptr<BrowserProcess> BrowserProcess::Start(const std::vector<std::string>& command,
                                                      const std::string& program, Snapshot before)
{
    if (command.empty() || command[0].empty())
        return nullptr;
    std::vector<char*> arguments;
    for (const std::string& word : command)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    // A session of its own; every signal as a new program has it (this one's ignored ones would stay
    // ignored in it); this program's files other than its standard ones closed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    pid_t pid = 0;
    const int failed = command[0].find('/') != std::string::npos
                           ? posix_spawn(&pid, command[0].c_str(), &files, &attributes, arguments.data(), environ)
                           : posix_spawnp(&pid, command[0].c_str(), &files, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0 || pid <= 0)
        return nullptr;
    // Not reaped yet, so the id is the started process's, running or ended: a handle of the process
    // itself, which tells whether it was reaped (when this program leaves ended children to the system
    // its id may be another's at once).
    Identity launched = IdentityOf(pid);
    if (launched.first == 0)
        launched = {pid, 0};
    std::unique_ptr<BrowserProcess> browser(new BrowserProcess(launched, program, std::move(before)));
    browser->handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return browser;
}

BrowserProcess::~BrowserProcess()
{
    if (handle < 0)
        return;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    // Reaped now when it ended; a process still running (the opener that became the browser) is
    // reaped when it ends.
    if (waitid(P_PIDFD, static_cast<id_t>(handle), &info, WEXITED | WNOHANG) != 0 || info.si_pid != 0) {
        close(handle);
        return;
    }
    const int process = handle;
    std::thread([process] {
        siginfo_t ended;
        while (waitid(P_PIDFD, static_cast<id_t>(process), &ended, WEXITED) != 0 && errno == EINTR) {
        }
        close(process);
    }).detach();
}

bool BrowserProcess::LaunchedIdHeld() const
{
    if (handle < 0)
        return false;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    return waitid(P_PIDFD, static_cast<id_t>(handle), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

BrowserProcess::Identity BrowserProcess::IdentityOf(long pid)
{
    long parent = 0;
    unsigned long long start = 0;
    if (pid <= 0 || !ReadProcessStat(pid, parent, start))
        return {0, 0};
    return {pid, start};
}

BrowserProcess::Snapshot BrowserProcess::Running()
{
    Snapshot running;
    for (const auto& process : ProcessesWithParents()) {
        std::string executable = ExecutableOf(process.first.first);
        // One that ended meanwhile left its id to another, which may run anything.
        if (IdentityOf(process.first.first) != process.first)
            executable.clear();
        running[process.first] = executable;
    }
    return running;
}

long BrowserProcess::ParentOf(long pid)
{
    long parent = 0;
    unsigned long long start = 0;
    return ReadProcessStat(pid, parent, start) ? parent : 0;
}

std::string BrowserProcess::ExecutableOf(long pid)
{
    char path[PATH_MAX];
    const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    return path;
}

bool BrowserProcess::IsCompiledProgram(const std::string& path)
{
    return FileStart(path, 4) == std::string("\x7f" "ELF", 4);
}

void BrowserProcess::NoteExecutable(const Identity& process, const Identity& parent)
{
    Image image;
    if (!ReadImage(process, image) || image.executable == OwnExecutable() || refused.count(image.executable) != 0)
        return;
    if (IsInterpreter(image.executable) || RunsAScript(process.first, image.arguments)) {
        refused.insert(image.executable);
        programs.erase(image.executable);
        return;
    }
    // A fork that has not run its program yet runs its parent's, with its parent's arguments.
    Image parentImage;
    if (parent.first > 0 && ReadImage(parent, parentImage) && parentImage == image)
        return;
    if (IsCompiledProgram(image.executable))
        programs.insert(image.executable);
}

void BrowserProcess::Watch()
{
    std::lock_guard<std::mutex> hold(lock);
    if (launched.first <= 0)
        return;
    const std::map<Identity, Relations> processes = ProcessesWithParents();
    // Only now, after the look: while the started process is unreaped no other process can have its
    // id, so a session of that id is its own, and each process the look found in it is one of its
    // descendants (one that started after it: none of the session is older).
    const bool sessionIsItsOwn = LaunchedIdHeld();
    std::map<long, Identity> byId;
    for (const auto& process : processes)
        byId[process.first.first] = process.first;
    if (sessionIsItsOwn)
        for (const auto& process : processes)
            if (process.second.session == launched.first && process.first.second >= launched.second)
                started.insert(process.first);
    // The started process's descendants: a process whose parent, as it runs now, is one of them.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& process : processes) {
            const auto parent = byId.find(process.second.parent);
            if (started.count(process.first) == 0 && parent != byId.end() && started.count(parent->second) != 0) {
                started.insert(process.first);
                grew = true;
            }
        }
    }
    for (const auto& process : processes) {
        if (started.count(process.first) == 0)
            continue;
        const auto parent = byId.find(process.second.parent);
        NoteExecutable(process.first, parent != byId.end() ? parent->second : Identity{0, 0});
    }
}

bool BrowserProcess::RunsBrowserExecutable(const Identity& process) const
{
    const std::string executable = ExecutableOf(process.first);
    return !executable.empty() && programs.count(executable) != 0 && IdentityOf(process.first) == process;
}

bool BrowserProcess::Owns(long pid)
{
    if (pid <= 0)
        return false;
    std::lock_guard<std::mutex> hold(lock);
    // A started process or one of its descendants; or a process of a browser that ran before the
    // sign-in began (it ran a browser executable then), reached from the process through processes
    // that all run a browser executable: not a program merely started by one.
    bool browserLine = true;
    for (long at = pid, steps = 0; at > 0 && steps < 64; ++steps) {
        long parent = 0;
        unsigned long long start = 0;
        if (!ReadProcessStat(at, parent, start))
            return false;
        const Identity process{at, start};
        if (started.count(process) != 0)
            return true;
        browserLine = browserLine && RunsBrowserExecutable(process);
        if (browserLine) {
            const auto ran = before.find(process);
            if (ran != before.end() && programs.count(ran->second) != 0)
                return true;
        }
        if (at == 1)
            break;
        at = parent;
    }
    return false;
}
