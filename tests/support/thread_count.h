#ifndef BRIMLOCK_TESTS_SUPPORT_THREAD_COUNT_H
#define BRIMLOCK_TESTS_SUPPORT_THREAD_COUNT_H

#include <fstream>
#include <string>

// The threads of this process (Linux), to see a worker start or really end.
inline int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

#endif
