#ifndef BRIMLOCK_CONTROLS_FITTINGSTATUSBAR_H
#define BRIMLOCK_CONTROLS_FITTINGSTATUSBAR_H

// The main window's status bar, whose texts are read whole: its fields, side by side on one line,
// are as wide as their texts need, so an outcome ("Download stopped: 3 of 7 records downloaded; 1 site
// sent a picture too costly to decode", a sign-in that stopped) is never cut off with "...".
//   - While every text fits, the fields that need less than an equal share of the line get that share
//     (the bar looks as a bar of equal fields does) and the others what they need.
//   - When the texts together need more than the line, the outcome shown last keeps its whole width
//     and the other texts yield for as long as it shows: shortened with "...", whole in the bar's
//     tooltip. A text that only passes by (a running download's progress, SetPassingText) never takes
//     the room of an outcome.
//   - A control of the program's own can stand at the start of a field (the download's gauge): the
//     field's text follows it while it is shown.
// Fits tells whether a text would show whole in a field; one that cannot (longer than the whole line)
// is for the caller to tell another way, in a message box (StatusLine::Show says so). Main thread only.

#include <vector>

#include <wx/statusbr.h>

class FittingStatusBar : public wxStatusBar {
public:
    FittingStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name);

    // Sets a field's text as SetStatusText does, but as a text passing by, not an outcome: it yields
    // to any outcome the line cannot hold beside it.
    void SetPassingText(const wxString& text, int field);

    // True when text, set now in field as an outcome, would show whole: the other fields' texts yield
    // to it, down to the room their controls take.
    bool Fits(const wxString& text, int field) const;

    // What the bar drew in a field the last time it was painted: the field's text, on one line, or
    // the part of it that showed before its "..." when it yielded; "" for an empty field.
    wxString DrawnText(int field) const;

    // The room in pixels a text needs in a field: the text on one line, its margins and the field's
    // control when one is shown.
    int WidthNeeded(const wxString& text, int field) const;

    // Puts control (a child of the bar) at the start of field, centred in height; while it is shown the
    // field's text follows it.
    void PlaceAtStart(int field, wxWindow* control);

    // The text's margin on either side inside its field, and the gap between a field's control and
    // its text.
    static constexpr int TextMargin = 4;
    static constexpr int ControlGap = 8;

protected:
    void DoUpdateStatusText(int field) override;
    void DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) override;

private:
    struct Field {
        unsigned shownAt = 0;  // when it was last given an outcome (0: never, or a passing text)
        wxWindow* control = nullptr;
        wxString drawn;
    };

    // Sets the fields' widths from their texts and puts their controls in place.
    void FitFields();
    // The line's width that the fields share.
    int LineWidth() const;
    // The width a field keeps however little room it gets: its control's room and its margins.
    int LeastWidth(int field) const;
    int ControlRoom(int field) const;
    Field& At(int field);
    const Field* Find(int field) const;

    std::vector<Field> fields;
    unsigned clock = 0;
    bool passing = false;
};

#endif
