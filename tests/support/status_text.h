#ifndef BRIMLOCK_TESTS_SUPPORT_STATUS_TEXT_H
#define BRIMLOCK_TESTS_SUPPORT_STATUS_TEXT_H

// What a status bar's field shows, read back as a user reads it: the bar is painted, then the field's
// text must have been drawn whole (not cut off with "...", which the toolkit's bar does to a text
// wider than its field and only a tooltip then shows whole), and its width must lie inside the field
// beside the field's control. One line per problem; empty when the text shows whole.
//
//   EXPECT_THAT(StatusTextProblems(frame->GetStatusBar(), 1), ::testing::IsEmpty());

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "controls/fittingstatusbar.h"

inline std::vector<std::string> StatusTextProblems(wxStatusBar* bar, int field)
{
    std::vector<std::string> problems;
    if (bar == nullptr || field < 0 || field >= bar->GetFieldsCount())
        return {"no such status field"};
    const wxString text = bar->GetStatusText(field);
    const std::string quoted = "\"" + std::string(text.utf8_str().data()) + "\"";
    // Painted again, as the screen shows it: the toolkit paints at its next frame.
    struct Paints : wxEventFilter {
        explicit Paints(wxWindow* window) : window(window) { wxEvtHandler::AddFilter(this); }
        ~Paints() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_PAINT && event.GetEventObject() == window)
                ++count;
            return Event_Skip;
        }
        wxWindow* window;
        int count = 0;
    } paints(bar);
    bar->Refresh();
    // Bounded only against a bar that is never painted (not shown).
    for (wxStopWatch watch; paints.count == 0 && watch.Time() < 30000;) {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    wxTheApp->Yield(true);
    if (paints.count == 0)
        problems.push_back("the status bar was not painted");
    if (bar->GetField(field).IsEllipsized())
        problems.push_back("field " + std::to_string(field) + " cuts " + quoted + " with \"...\"");
    wxRect rect;
    bar->GetFieldRect(field, rect);
    wxClientDC dc(bar);
    dc.SetFont(bar->GetFont());
    const int width = dc.GetTextExtent(text).GetWidth();
    int room = rect.width;
    if (auto* fitting = dynamic_cast<FittingStatusBar*>(bar)) {
        room -= fitting->WidthNeeded(wxString(), field) - 2 * bar->GetBorderX();
        if (fitting->DrawnText(field) != text)
            problems.push_back("field " + std::to_string(field) + " drew \"" +
                               std::string(fitting->DrawnText(field).utf8_str().data()) + "\" of " + quoted);
    }
    if (width > room)
        problems.push_back("field " + std::to_string(field) + " is " + std::to_string(rect.width) +
                           " pixels wide; " + quoted + " needs " + std::to_string(width) + " of the " +
                           std::to_string(room) + " beside its margins and control");
    return problems;
}

#endif
