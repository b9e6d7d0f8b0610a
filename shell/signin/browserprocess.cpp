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

BrowserProcess::BrowserProcess(long launched, const std::string& program) : launched(launched)
{
    if (launched > 0)
        started.insert(launched);
    char resolved[PATH_MAX];
    if (!program.empty() && realpath(program.c_str(), resolved) != nullptr && IsCompiledProgram(resolved))
        programs.insert(resolved);
}

long BrowserProcess::ParentOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (name) state ppid ...": the name may hold anything, so the fields after its last ')'.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(end + 1));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    return parent;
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
    if (!program.empty() && !RunsAScript(pid) && IsCompiledProgram(program))
        programs.insert(program);
}

bool BrowserProcess::Descends(long pid)
{
    for (long at = pid, steps = 0; at > 1 && steps < 64; ++steps) {
        if (started.count(at) != 0)
            return true;
        at = ParentOf(at);
    }
    return false;
}

void BrowserProcess::Watch()
{
    std::lock_guard<std::mutex> hold(lock);
    if (launched <= 0)
        return;
    // Every process's parent, to find the started process's descendants.
    std::map<long, long> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && end != nullptr && *end == '\0')
                parents[pid] = ParentOf(pid);
        }
        closedir(proc);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& process : parents) {
            if (started.count(process.first) == 0 && started.count(process.second) != 0) {
                started.insert(process.first);
                grew = true;
            }
        }
    }
    for (long pid : started)
        if (parents.count(pid) != 0)
            NoteExecutable(pid);
}

bool BrowserProcess::Owns(long pid)
{
    if (pid <= 0)
        return false;
    std::lock_guard<std::mutex> hold(lock);
    if (Descends(pid))
        return true;
    const std::string program = ExecutableOf(pid);
    return !program.empty() && programs.count(program) != 0;
}

bool BrowserProcess::Known()
{
    std::lock_guard<std::mutex> hold(lock);
    return !started.empty() || !programs.empty();
}
