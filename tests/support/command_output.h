#ifndef BRIMLOCK_TESTS_SUPPORT_COMMAND_OUTPUT_H
#define BRIMLOCK_TESTS_SUPPORT_COMMAND_OUTPUT_H

#include <cstdio>
#include <string>

// Runs a shell command of the test's own (xclip and the like) and returns its standard output.
inline std::string CommandOutput(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return text;
    char buffer[1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

#endif
