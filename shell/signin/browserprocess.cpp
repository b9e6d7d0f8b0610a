#include "shell/signin/browserprocess.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

// The arguments a process was started with.
std::vector<std::string> ArgumentsOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    return arguments;
}

bool IsScriptFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char start[2] = {};
    return in.read(start, 2) && start[0] == '#' && start[1] == '!';
}

// A process that runs a script: its executable is the interpreter, and one of its first arguments is
// the script (the kernel puts the script's path after the interpreter and its option).
bool RunsAScript(long pid)
{
    const std::vector<std::string> arguments = ArgumentsOf(pid);
    for (size_t i = 1; i < arguments.size() && i < 4; ++i)
        if (!arguments[i].empty() && arguments[i][0] == '/' && IsScriptFile(arguments[i]))
            return true;
    return false;
}

}  // namespace

namespace {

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

}  // namespace

std::function<void()> BrowserProcess::afterIdsRead;

BrowserProcess::BrowserProcess(Identity launched, const std::string& program, Snapshot before)
    : launched(launched), before(std::move(before))
{
    if (launched.first > 0)
        started.insert(launched);
    char resolved[PATH_MAX];
    if (!program.empty() && realpath(program.c_str(), resolved) != nullptr && IsCompiledProgram(resolved))
        programs.insert(resolved);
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
    for (const auto& process : ProcessesWithParents())
        running.insert(process.first);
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
    std::ifstream in(path, std::ios::binary);
    char start[4] = {};
    return in.read(start, 4) && std::memcmp(start, "\x7f" "ELF", 4) == 0;
}

void BrowserProcess::NoteExecutable(long pid)
{
    const std::string program = ExecutableOf(pid);
    // Until the started process runs what it was given, it runs this program (it was forked from it):
    // this program is never the browser, nor is another copy of it.
    static const std::string own = ExecutableOf(getpid());
    if (!program.empty() && program != own && !RunsAScript(pid) && IsCompiledProgram(program))
        programs.insert(program);
}

void BrowserProcess::Watch()
{
    std::lock_guard<std::mutex> hold(lock);
    if (launched.first <= 0)
        return;
    // The started process's descendants: a process whose parent, as it runs now, is one of them; and
    // a process of the session the launcher made for the started one, which only its descendants can
    // be in. That holds one whose parent ended before it was seen (an opener that starts the browser
    // in the background and ends at once, on a machine too busy to look in between). A session's id is
    // the id of the process that made it, and comes back only once every process of the session ended:
    // so the session counts only while it is seen to last, and only processes that started after the
    // started one. Since the list is no snapshot, a look that finds none of the session's processes
    // tells that the session ended only when the started process had ended before the look began (the
    // started one makes its session, and starts the browser, only once it runs; a busy machine may
    // delay that past a look, or let it start the browser and end while a look reads the list); and
    // only two such looks in a row end it.
    long launchedParent = 0;
    unsigned long long launchedStart = 0;
    const bool launchedRuns =
        ReadProcessStat(launched.first, launchedParent, launchedStart) && launchedStart == launched.second;
    const std::map<Identity, Relations> processes = ProcessesWithParents();
    std::map<long, Identity> byId;
    bool sessionSeen = false;
    for (const auto& process : processes) {
        byId[process.first.first] = process.first;
        sessionSeen = sessionSeen || process.second.session == launched.first;
    }
    emptyLooks = sessionSeen || launchedRuns ? 0 : emptyLooks + 1;
    sessionEnded = sessionEnded || emptyLooks >= 2;
    for (const auto& process : processes) {
        if (!sessionEnded && process.second.session == launched.first && process.first.second >= launched.second)
            started.insert(process.first);
    }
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
    for (const Identity& process : started)
        if (processes.count(process) != 0)
            NoteExecutable(process.first);
}

bool BrowserProcess::Owns(long pid)
{
    if (pid <= 0)
        return false;
    std::lock_guard<std::mutex> hold(lock);
    for (long at = pid, steps = 0; at > 0 && steps < 64; ++steps) {
        long parent = 0;
        unsigned long long start = 0;
        if (!ReadProcessStat(at, parent, start))
            return false;
        const Identity process{at, start};
        if (started.count(process) != 0)
            return true;
        // A browser that ran before the sign-in began, or a process it started.
        if (before.count(process) != 0) {
            const std::string program = ExecutableOf(at);
            if (!program.empty() && programs.count(program) != 0)
                return true;
        }
        if (at == 1)
            break;
        at = parent;
    }
    return false;
}
