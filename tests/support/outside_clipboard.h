#ifndef BRIMLOCK_TESTS_SUPPORT_OUTSIDE_CLIPBOARD_H
#define BRIMLOCK_TESTS_SUPPORT_OUTSIDE_CLIPBOARD_H

// Reads the clipboard as another program sees it (xclip), for GUI tests.
#include <chrono>
#include <future>
#include <string>

#include <wx/evtloop.h>

#include "tests/support/command_output.h"

// Runs a command on another thread while this (the main) thread keeps serving the toolkit's events, so
// another program can read the clipboard this process owns. Returns the command's standard output.
inline std::string RunServingEvents(const std::string& command)
{
    using namespace std::chrono_literals;
    auto result = std::async(std::launch::async, [command] { return CommandOutput(command); });
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    // Past the command's own bound (ReadFromOutside's 60 s): only a hang reaches it.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (result.wait_for(5ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
        loop.YieldFor(wxEVT_CATEGORY_ALL);
    return result.get();
}

// What another program reads from the clipboard, in the given format.
inline std::string ReadFromOutside(const std::string& target = "UTF8_STRING")
{
    return RunServingEvents("timeout 60 xclip -o -selection clipboard -t " + target + " 2>/dev/null");
}

#endif
