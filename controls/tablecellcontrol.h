#ifndef BRIMLOCK_CONTROLS_TABLECELLCONTROL_H
#define BRIMLOCK_CONTROLS_TABLECELLCONTROL_H

// The base of StaticText and StaticBitmap: a control that a TableView can paint on one of its cells
// without a native window of its own (see tableview.h), and that is an ordinary self-painted window
// anywhere else.

#include <wx/control.h>

class TableView;
struct Cell;

// Base of the labels and pictures that can sit on a table cell. Created with a TableView as
// parent, such a control has no native window: the table paints it (PaintContent) and hands it the
// mouse events that fall on it. Created with any other parent it is an ordinary self-painted
// window. It never takes the focus.
class TableCellControl : public wxControl {
public:
    ~TableCellControl() override;

    bool IsHosted() const { return host != nullptr; }
    // Draws the control with its top-left corner at origin; nothing but the content is drawn.
    virtual void PaintContent(wxDC& dc, const wxPoint& origin) = 0;

    bool AcceptsFocus() const override { return false; }
    bool Show(bool show = true) override;
    bool IsShown() const override;
    bool IsShownOnScreen() const override;
    bool Reparent(wxWindowBase* newParent) override;
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    void Update() override;
    bool SetFont(const wxFont& font) override;
    bool SetForegroundColour(const wxColour& colour) override;
    bool SetBackgroundColour(const wxColour& colour) override;
    wxVisualAttributes GetDefaultAttributes() const override;
    int GetCharHeight() const override;
    int GetCharWidth() const override;

protected:
    TableCellControl() = default;
    // Creates the control: hosted when the parent is a TableView, else a real window.
    bool CreateCellControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name);
    TableView* Host() const { return host; }
    // Called when something that changes the drawing (text, size, font) changed.
    virtual void ContentChanged() {}

    void DoGetPosition(int* x, int* y) const override;
    void DoGetSize(int* width, int* height) const override;
    void DoGetClientSize(int* width, int* height) const override;
    void DoSetSize(int x, int y, int width, int height, int sizeFlags = wxSIZE_AUTO) override;
    void DoSetClientSize(int width, int height) override;
    void DoMoveWindow(int x, int y, int width, int height) override;
    void DoEnable(bool enable) override;
    void DoClientToScreen(int* x, int* y) const override;
    void DoScreenToClient(int* x, int* y) const override;
    void DoGetTextExtent(const wxString& string, int* x, int* y, int* descent = nullptr,
                         int* externalLeading = nullptr, const wxFont* font = nullptr) const override;
    void DoSetToolTip(wxToolTip* tip) override;

private:
    friend class TableView;
    void OnPaintWindow(wxPaintEvent& event);
    void MoveHosted(const wxRect& rect);

    TableView* host = nullptr;  // set while hosted, for the whole life of the control
    Cell* cell = nullptr;       // the cell it is placed on, null before AddControl and once cleared
    wxRect hostedRect;          // relative to the cell once placed
    bool hostedShown = true;
};

#endif
