#ifndef BRIMLOCK_TESTS_CONTROLS_SUPPORT_H
#define BRIMLOCK_TESTS_CONTROLS_SUPPORT_H

// Small helpers shared by the control tests: a shown frame with a panel, solid-colour bitmaps,
// waiting for the event loop, and a toolkit assertion handler that fails the running test
// (a debug assertion would otherwise open a dialog and stall the headless run).

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <functional>

#include "tests/support/delivered_input.h"

namespace controls_test {

inline void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion " << cond << " in " << func << " at " << file << ":" << line << ": "
                  << msg;
}

inline void Pump()
{
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = WaitHangBoundMs)
{
    wxStopWatch watch;
    while (watch.Time() < milliseconds) {
        Pump();
        if (condition())
            return true;
        wxMilliSleep(5);
    }
    return condition();
}

inline void PumpFor(int milliseconds)
{
    WaitFor([] { return false; }, milliseconds);
}

inline wxBitmap SolidBitmap(int width, int height, const wxColour& colour)
{
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

inline wxColour PixelAt(const wxBitmap& bitmap, int x, int y)
{
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// A shown top-level window with a panel to put controls on; destroyed with the fixture.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousAssertHandler = wxSetAssertHandler(FailOnAssert);
        frame = new wxFrame(nullptr, wxID_ANY, wxS("test"), wxPoint(20, 20), wxSize(700, 600));
        panel = new wxPanel(frame, wxID_ANY);
        frame->Show();
        WaitFor([this] { return frame->IsShownOnScreen(); });
    }
    void TearDown() override
    {
        frame->Destroy();
        Pump();
        wxSetAssertHandler(previousAssertHandler);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxAssertHandler_t previousAssertHandler = nullptr;
};

}  // namespace controls_test

#endif
