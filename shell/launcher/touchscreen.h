#ifndef BRIMLOCK_SHELL_TOUCHSCREEN_H
#define BRIMLOCK_SHELL_TOUCHSCREEN_H

// The touch launcher: a second top-level window with one large picture button per online account,
// the account's text under it, in columns that a finger or the mouse drags sideways (with kinetic
// scrolling after a flick). The first button opens the main window; an account's button asks the
// main window to sign into that account. The launcher never touches the database: it shows copies
// of the accounts page's rows and queues commands to the main window.
//
// Buttons are drawn, not windows: the launcher is one native window whatever the number of accounts,
// so filling it, dragging it and updating it after a saved account cost the same for 30 accounts or
// for thousands. Button i always stands for row i of the last list given, shows that row's current
// text and site icon, and sends position i. The rows' texts come as one copy shared with the
// notification-area menu (shell/accountrowscopy.h); a label is laid out, and an icon loaded, only
// when its button is first drawn, and kept by position while that row's text and title stay, so an
// update costs what is in view, not what the list holds.

#include <wx/frame.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "controls/itemdescriptor.h"
#include "shell/accountrowscopy.h"
#include "shell/launcher/kineticscroll.h"

class wxWindow;

class TouchScreenFrame : public wxFrame {
public:
    // Geometry of the slots (client pixels): columns 110 apart, rows 130 apart, from (10, 10); the
    // button at (9, 0) of its slot, the label under it.
    static constexpr int SlotMargin = 10;
    static constexpr int ColumnStep = 110;
    static constexpr int RowStep = 130;
    static constexpr int ButtonInset = 9;
    static constexpr int ButtonSize = 72;
    static constexpr int LabelWidth = 100;  // centred under the button, a little wider than it
    static constexpr int LabelHeight = 44;  // two lines of the desktop's font, also scaled by 1.25
    static constexpr int Height = 440;
    // Ids of the launcher's timer and of the commands it sends (the Open button's id is the
    // notification-area menu's Open).
    static constexpr int AutoscrollTimerId = 1;

    TouchScreenFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~TouchScreenFrame() override;

    // Creates the scrolled panel once; true.
    virtual bool OnInit();
    // Shows the rows of the list: row 0 (without an account) as the Open button, row i as button i.
    // An empty list leaves no button.
    void UpdateAccountList(ItemDescriptorList* list);
    // The same from a copy of the rows (the launcher keeps it, the caller may keep it too).
    void UpdateAccountList(std::shared_ptr<const AccountRowsCopy> rows);
    // Loads every button's site icon again (after downloads).
    void UpdateIcons();
    bool Destroy() override;

    // ---- the single launcher (null until the first list with an account) ----
    static TouchScreenFrame* Instance;
    // Width and height of a launcher for that many accounts on a screen of that size: 600 x 440 up
    // to 30 accounts, then 600 more per 30, never beyond the screen; (0, 0) when there is no account.
    static wxSize SizeFor(int accountCount, int screenWidth, int screenHeight);
    // Creates, shows and publishes the launcher when accountCount is at least 1; true when it exists
    // afterwards.
    static bool Initialize(int accountCount);
    // Updates the launcher, creating it first when it does not exist and the list holds an account.
    static void Update(ItemDescriptorList* list);
    static void Update(const std::shared_ptr<const AccountRowsCopy>& rows);
    static void UpdateInstanceIcons();
    // Closes and deletes the launcher (shutdown).
    static void Release();

    // ---- what the launcher shows (tests and benchmarks) ----
    // Buttons shown: the Open button and the accounts while someone is signed in, the Open button
    // alone otherwise (nothing of the records shows for whoever sits down next).
    int GetButtonCount() const;
    // The text of button i as stored ("Open <title>" for button 0), and the lines its label draws.
    wxString GetButtonText(int i) const;
    std::vector<wxString> GetLabelLines(int i);
    // The picture button i shows (the site's touch icon, or a transparent one).
    wxBitmap GetButtonIcon(int i);
    // Button i's face in client coordinates as the launcher scrolls now.
    wxRect GetButtonRect(int i) const;
    int GetScrollOffset() const { return scroll.Offset(); }
    int GetScrollLimit() const { return scroll.Limit(); }
    bool IsFlinging() const { return scroll.Flinging(); }
    int GetRowsPerColumn() const { return rowsPerColumn; }
    wxWindow* GetPanel() const { return panel; }
    // Does what pressing button i does.
    void PressButton(int i);
    // The clock (milliseconds, never going back) that times its gestures and flings: the speed of a
    // flick and each step of the fling after it. Unset (the default), a pointer event counts from when
    // the X server saw it and a step of the fling from the local clock; a test sets its own to drive a
    // fling whatever the machine's load.
    void SetClock(KineticScroll::Clock clock) { injectedClock = std::move(clock); }
    // Draws what lies in an area of the client (what a paint does).
    void DrawContent(wxDC& dc, const wxRect& area);

private:
    // What was drawn for the button at a position, and the row text or title it was drawn from (kept
    // while the row at that position still has it).
    struct Label {
        wxString text;
        std::vector<wxString> lines;
    };
    struct Icon {
        wxString title;
        wxBitmap picture;
    };

    void OnIconized(wxIconizeEvent& event);
    void OnResize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnAutoscrollTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnIdle(wxIdleEvent& event);
    // Site icons decoded after they were asked for take their promises' places.
    void RenewIcons();
    // The moment of a pointer event on the local millisecond clock.
    long long EventTime(const wxMouseEvent& event);

    // Lays the slots out for the client size and the buttons shown; pulls the content back when it
    // became narrower than the shift.
    void LayOutSlots();
    // The slot under a client point, or -1.
    int ButtonAt(const wxPoint& point) const;
    wxPoint SlotOrigin(int i) const;
    // The left edge of the label under the button of the slot at that origin.
    static int LabelLeft(const wxPoint& slot);
    void ScrollBy(int delta);
    void MoveContent(int moved);
    void ShowButton(int i);
    void SetFocusButton(int i);
    void DrawButton(wxDC& dc, int i);
    bool Present(int i) const;
    // The text of button i as it is shown, into text (storage of its final size: shredded by the caller).
    void TextInto(int i, wxString& text) const;
    // Drops what was drawn for rows whose text or title changed, every copy wiped; all of it with
    // everything.
    void DropDrawn(bool everything);
    const wxBitmap& IconOf(int i);
    const std::vector<wxString>& LinesOf(wxDC& dc, int i);
    static std::vector<wxString> WrapLabel(wxDC& dc, const wxString& text, int width, int maxLines);

    bool initialised = false;
    wxWindow* panel = nullptr;
    std::shared_ptr<const AccountRowsCopy> rows;  // never null
    std::map<int, Icon> icons;    // by position
    int pictureArrivals = 0;  // the handler that renews the icons
    std::map<int, Label> labels;  // by position
    int clientWidth = 0;
    int clientHeight = 0;
    int rowsPerColumn = 1;
    bool shownSignedIn = false;
    KineticScroll scroll;
    std::unique_ptr<wxTimer> autoscrollTimer;
    int pressedButton = -1;
    int focusButton = -1;
    bool keyboardUsed = false;
    bool hiddenByMinimising = false;
    KineticScroll::Clock injectedClock;  // see SetClock
    long long eventTime = -1;  // of the pointer event being handled; -1 outside one
    long long serverSkew = 0;
    bool haveServerSkew = false;

    wxDECLARE_EVENT_TABLE();
};

#endif
