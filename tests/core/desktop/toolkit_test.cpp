// The process set-up every window of the program starts from (Global::PrepareProcess): the toolkit
// draws without OpenGL, so it never loads a graphics driver (with the software renderer of a server
// without a graphics card, some 55 MB with LLVM), and programs started later do not inherit the
// setting.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/app/global.h"

namespace {

std::string LoadedGraphicsDriver()
{
    std::ifstream maps("/proc/self/maps");
    std::string entry;
    while (std::getline(maps, entry))
        if (entry.find("_dri.so") != std::string::npos || entry.find("libGLX_mesa") != std::string::npos ||
            entry.find("libLLVM") != std::string::npos)
            return entry;
    return {};
}

TEST(Toolkit, DrawsAWindowWithoutLoadingAGraphicsDriver)
{
    // This process was set up as the program sets itself up (tests/gui/gui_test_main.cpp).
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("Brim Lock"), wxPoint(10, 10), wxSize(300, 200));
    frame->Show();
    frame->Update();
    wxYield();
    EXPECT_EQ("", LoadedGraphicsDriver());
    EXPECT_EQ(nullptr, ::getenv("GDK_GL")) << "programs started from here would inherit it";
    frame->Destroy();
}

}  // namespace
