#include "shell/launcher/touchscreen.h"

#include <wx/colour.h>
#include <wx/dcbuffer.h>
#include <wx/time.h>
#include <wx/window.h>

#include <algorithm>
#include <set>

#include "controls/placement.h"
#include "core/crypto/bytearray.h"
#include "core/app/global.h"
#include "shell/mainframe.h"
#include "shell/signin/accountcopies.h"
#include "shell/taskbaricon.h"
#include "web/cache/picturecache.h"
#include "web/web.h"

TouchScreenFrame* TouchScreenFrame::Instance = nullptr;

namespace {

const wxColour Background(25, 25, 112);  // the named colour "MIDNIGHT BLUE"
const wxColour Border(112, 128, 176);
const wxColour PressedFace(58, 58, 150);
const wxColour Text(255, 255, 255);

const wxString Ellipsis(wxT("\u2026"));

// The text cut at its end, with an ellipsis, to fit into width, into shown (empty, storage of its own);
// always ended with one when more follows it.
void EllipsizeEnd(wxDC& dc, const wxString& text, int width, bool moreFollows, wxString& shown)
{
    shown.reserve(text.length() + Ellipsis.length() + 1);
    if (!moreFollows && dc.GetTextExtent(text).x <= width) {
        shown.append(text);
        return;
    }
    const int room = width - dc.GetTextExtent(Ellipsis).x;
    wxArrayInt extents;
    dc.GetPartialTextExtents(text, extents);
    size_t keep = 0;
    while (keep < text.length() && extents[keep] <= room)
        ++keep;
    while (keep > 0 && text[keep - 1] == ' ')
        --keep;
    shown.append(text, 0, keep);
    shown.append(Ellipsis);
}

// A row text as a label shows it: tabs and other control characters as spaces, line breaks kept.
wxString Printable(const wxString& text)
{
    wxString shown;
    shown.reserve(text.length());
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        if (v == '\n')
            shown += c;
        else if (v < 0x20 || v == 0x7f)
            shown += ' ';
        else
            shown += c;
    }
    return shown;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TouchScreenFrame, wxFrame)
    EVT_TIMER(TouchScreenFrame::AutoscrollTimerId, TouchScreenFrame::OnAutoscrollTimer)
    EVT_ICONIZE(TouchScreenFrame::OnIconized)
    EVT_SIZE(TouchScreenFrame::OnResize)
    EVT_CLOSE(TouchScreenFrame::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

TouchScreenFrame::TouchScreenFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxCLIP_CHILDREN,
              "TouchScreen"),
      scroll([this] {
          if (injectedClock)
              return injectedClock();
          return eventTime >= 0 ? eventTime : wxGetLocalTimeMillis().GetValue();
      })
{
    WindowPlacement::ShowAtOwnGeometry(this);
    rows = AccountRowsCopy::None();
    SetIcon(Global::ApplicationIcon);
    SetBackgroundColour(Background);
    autoscrollTimer = std::make_unique<wxTimer>(this, AutoscrollTimerId);
    pictureArrivals = PictureCache::AddArrivalHandler([this] { RenewIcons(); });
}

TouchScreenFrame::~TouchScreenFrame()
{
    PictureCache::RemoveArrivalHandler(pictureArrivals);
    // The panel outlives this part of the frame (the toolkit's frame destroys it later and may send it
    // events on the way): none of its events may reach this frame's handlers any more.
    if (panel != nullptr) {
        panel->Unbind(wxEVT_PAINT, &TouchScreenFrame::OnPaint, this);
        for (const wxEventTypeTag<wxMouseEvent>& type :
             {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
            panel->Unbind(type, &TouchScreenFrame::OnMouse, this);
        panel->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &TouchScreenFrame::OnCaptureLost, this);
        panel->Unbind(wxEVT_KEY_DOWN, &TouchScreenFrame::OnKey, this);
    }
    if (Instance == this)
        Instance = nullptr;
    if (Global::TouchScreen == this)
        Global::TouchScreen = nullptr;
}

bool TouchScreenFrame::OnInit()
{
    if (initialised)
        return true;
    SetMinClientSize(wxSize(220, 130));
    GetClientSize(&clientWidth, &clientHeight);
    panel = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(clientWidth, clientHeight),
                         wxCLIP_CHILDREN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "ScrolledPanel");
    panel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    panel->SetBackgroundColour(Background);
    panel->SetForegroundColour(Text);
    panel->Bind(wxEVT_PAINT, &TouchScreenFrame::OnPaint, this);
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION, wxEVT_MOUSEWHEEL})
        panel->Bind(type, &TouchScreenFrame::OnMouse, this);
    panel->Bind(wxEVT_MOUSE_CAPTURE_LOST, &TouchScreenFrame::OnCaptureLost, this);
    panel->Bind(wxEVT_KEY_DOWN, &TouchScreenFrame::OnKey, this);
    // The focus handlers hold the panel, never the frame: the toolkit's frame takes the focus away in
    // its own destructor, after this one has run.
    wxWindow* const focused = panel;
    panel->Bind(wxEVT_SET_FOCUS, [focused](wxFocusEvent& event) {
        focused->Refresh(false);
        event.Skip();
    });
    panel->Bind(wxEVT_KILL_FOCUS, [focused](wxFocusEvent& event) {
        focused->Refresh(false);
        event.Skip();
    });
    Bind(wxEVT_IDLE, &TouchScreenFrame::OnIdle, this);
    shownSignedIn = Global::IsSignedIn();
    initialised = true;
    LayOutSlots();
    return true;
}

bool TouchScreenFrame::Destroy()
{
    if (autoscrollTimer)
        autoscrollTimer->Stop();
    if (panel != nullptr && panel->HasCapture())
        panel->ReleaseMouse();
    DropDrawn(true);
    AccountRowsCopy::LetGo(rows);
    rows = AccountRowsCopy::None();
    if (Instance == this)
        Instance = nullptr;
    if (Global::TouchScreen == this)
        Global::TouchScreen = nullptr;
    return wxFrame::Destroy();
}

// ---- the single launcher ----

wxSize TouchScreenFrame::SizeFor(int accountCount, int screenWidth, int screenHeight)
{
    if (accountCount <= 0)
        return wxSize(0, 0);
    int width = accountCount <= 30 ? 600 : 600 * (accountCount / 30 + 1);
    // A screen smaller than the launcher gets a launcher that fits; it scrolls all the same.
    if (screenWidth > 0)
        width = std::min(width, screenWidth);
    int height = Height;
    if (screenHeight > 0)
        height = std::min(height, screenHeight);
    return wxSize(width, height);
}

bool TouchScreenFrame::Initialize(int accountCount)
{
    if (Instance != nullptr)
        return true;
    const wxSize size = SizeFor(accountCount, Global::ScreenWidth, Global::ScreenHeight);
    if (size.x <= 0)
        return false;
    const wxPoint position((Global::ScreenWidth - size.x) / 2, (Global::ScreenHeight - size.y) / 2);
    auto* launcher = new TouchScreenFrame(Global::AppTitle + ": Touch Screen", position, size);
    WindowPlacement::CentreOn(launcher, WindowPlacement::ScreenCentre());
    if (!launcher->OnInit()) {
        launcher->wxFrame::Destroy();
        return false;
    }
    Instance = launcher;
    Global::TouchScreen = launcher;
    launcher->Show(true);
    return true;
}

void TouchScreenFrame::Update(ItemDescriptorList* list)
{
    std::shared_ptr<const AccountRowsCopy> copy = AccountRowsCopy::Of(list);
    Update(copy);
    AccountRowsCopy::LetGo(copy);
}

void TouchScreenFrame::Update(const std::shared_ptr<const AccountRowsCopy>& list)
{
    if (Instance == nullptr) {
        const int accounts = list ? static_cast<int>(list->Count()) - 1 : 0;
        if (!Initialize(accounts))
            return;
    }
    Instance->UpdateAccountList(list);
}

void TouchScreenFrame::UpdateInstanceIcons()
{
    if (Instance != nullptr)
        Instance->UpdateIcons();
}

void TouchScreenFrame::Release()
{
    TouchScreenFrame* launcher = Instance;
    if (launcher == nullptr)
        return;
    Instance = nullptr;
    Global::TouchScreen = nullptr;
    launcher->Destroy();
}

// ---- the rows ----

void TouchScreenFrame::UpdateAccountList(ItemDescriptorList* list)
{
    UpdateAccountList(AccountRowsCopy::Of(list));
}

void TouchScreenFrame::UpdateAccountList(std::shared_ptr<const AccountRowsCopy> list)
{
    std::shared_ptr<const AccountRowsCopy> old = std::move(rows);
    rows = list ? std::move(list) : AccountRowsCopy::None();
    // What was drawn for rows that stay is kept; the rest goes, wiped, and so do the rows replaced.
    DropDrawn(false);
    AccountRowsCopy::LetGo(old);
    const int count = static_cast<int>(rows->Count());
    if (pressedButton >= count)
        pressedButton = -1;
    if (focusButton >= count)
        focusButton = count == 0 ? -1 : count - 1;
    LayOutSlots();
    if (panel != nullptr)
        panel->Refresh(false);
}

void TouchScreenFrame::DropDrawn(bool everything)
{
    for (auto it = labels.begin(); it != labels.end();) {
        if (!everything && (it->first == 0 ? rows->Count() > 0 : rows->TextIs(static_cast<size_t>(it->first), it->second.text))) {
            ++it;
            continue;
        }
        AccountCopies::Shred(it->second.text);
        AccountCopies::Shred(it->second.lines);
        it = labels.erase(it);
    }
    for (auto it = icons.begin(); it != icons.end();) {
        if (!everything && it->first > 0 && rows->TitleIs(static_cast<size_t>(it->first), it->second.title)) {
            ++it;
            continue;
        }
        AccountCopies::Shred(it->second.title);
        it = icons.erase(it);
    }
}

bool TouchScreenFrame::Present(int i) const
{
    return i == 0 ? rows->Count() > 0 : rows->Present(static_cast<size_t>(i));
}

void TouchScreenFrame::TextInto(int i, wxString& text) const
{
    if (i == 0) {
        const wxString open = "Open " + Global::AppTitle;
        text.reserve(open.length() + 1);
        text.append(open);
    } else {
        rows->TextInto(static_cast<size_t>(i), text);
    }
}

void TouchScreenFrame::UpdateIcons()
{
    for (auto& icon : icons)
        AccountCopies::Shred(icon.second.title);
    icons.clear();
    if (panel != nullptr)
        panel->Refresh(false);
}

void TouchScreenFrame::RenewIcons()
{
    bool renewed = false;
    for (auto& icon : icons) {
        const wxBitmap current = PictureCache::Current(icon.second.picture);
        if (!current.IsSameAs(icon.second.picture)) {
            icon.second.picture = current;
            renewed = true;
        }
    }
    if (renewed && panel != nullptr)
        panel->Refresh(false);
}

int TouchScreenFrame::GetButtonCount() const
{
    const int count = static_cast<int>(rows->Count());
    return shownSignedIn ? count : std::min(count, 1);
}

wxString TouchScreenFrame::GetButtonText(int i) const
{
    wxString text;
    if (i >= 0 && i < GetButtonCount())
        TextInto(i, text);
    return text;
}

wxBitmap TouchScreenFrame::GetButtonIcon(int i)
{
    return i >= 0 && i < GetButtonCount() ? IconOf(i) : wxBitmap();
}

std::vector<wxString> TouchScreenFrame::GetLabelLines(int i)
{
    if (i < 0 || i >= GetButtonCount() || panel == nullptr)
        return {};
    wxClientDC dc(panel);
    dc.SetFont(panel->GetFont());
    return LinesOf(dc, i);
}

// ---- layout ----

wxPoint TouchScreenFrame::SlotOrigin(int i) const
{
    return wxPoint(scroll.Offset() + SlotMargin + ColumnStep * (i / rowsPerColumn),
                   SlotMargin + RowStep * (i % rowsPerColumn));
}

int TouchScreenFrame::LabelLeft(const wxPoint& slot)
{
    return slot.x + ButtonInset + ButtonSize / 2 - LabelWidth / 2;
}

wxRect TouchScreenFrame::GetButtonRect(int i) const
{
    if (i < 0 || i >= GetButtonCount())
        return wxRect();
    const wxPoint slot = SlotOrigin(i);
    return wxRect(slot.x + ButtonInset, slot.y, ButtonSize, ButtonSize);
}

void TouchScreenFrame::LayOutSlots()
{
    if (!initialised)
        return;
    GetClientSize(&clientWidth, &clientHeight);
    if (panel != nullptr && panel->GetSize() != wxSize(clientWidth, clientHeight))
        panel->SetSize(0, 0, clientWidth, clientHeight);
    // A slot follows the one above it while it starts above clientHeight - 129.
    rowsPerColumn = 1;
    while (SlotMargin + RowStep * rowsPerColumn < clientHeight - (RowStep - 1))
        ++rowsPerColumn;
    const int shown = GetButtonCount();
    const int columns = (shown + rowsPerColumn - 1) / rowsPerColumn;
    const int limit = columns > 0 ? SlotMargin + ColumnStep * (columns - 1) + 100 - clientWidth : 0;
    scroll.SetLimit(limit);
}

int TouchScreenFrame::ButtonAt(const wxPoint& point) const
{
    const int column = (point.x - scroll.Offset() - SlotMargin);
    const int row = point.y - SlotMargin;
    if (column < 0 || row < 0)
        return -1;
    const int c = column / ColumnStep, r = row / RowStep;
    if (r >= rowsPerColumn)
        return -1;
    const int i = c * rowsPerColumn + r;
    if (i >= GetButtonCount() || !Present(i))
        return -1;
    // The button's face and the label under it; not the gaps between slots.
    const wxPoint slot = SlotOrigin(i);
    const wxRect face(slot.x + ButtonInset, slot.y, ButtonSize, ButtonSize);
    const wxRect label(LabelLeft(slot), slot.y + ButtonSize, LabelWidth, LabelHeight);
    return face.Contains(point) || label.Contains(point) ? i : -1;
}

void TouchScreenFrame::OnResize(wxSizeEvent&)
{
    LayOutSlots();
    if (panel != nullptr)
        panel->Refresh(false);
}

void TouchScreenFrame::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // Signing in or out happens elsewhere; the buttons follow at the next quiet moment.
    const bool signedIn = Global::IsSignedIn();
    if (signedIn == shownSignedIn)
        return;
    shownSignedIn = signedIn;
    pressedButton = -1;
    if (panel != nullptr && panel->HasCapture())
        panel->ReleaseMouse();
    scroll.Cancel();
    scroll.StopFling();
    LayOutSlots();
    if (panel != nullptr)
        panel->Refresh(false);
}

// ---- drawing ----

const wxBitmap& TouchScreenFrame::IconOf(int i)
{
    if (i == 0)
        return Global::ApplicationThumbnail;
    auto found = icons.find(i);
    if (found == icons.end() || !rows->TitleIs(static_cast<size_t>(i), found->second.title)) {
        if (found != icons.end()) {
            AccountCopies::Shred(found->second.title);
            icons.erase(found);
        }
        Icon icon;
        rows->TitleInto(static_cast<size_t>(i), icon.title);
        const wxBitmap loaded = Web::LoadTouchIcon(icon.title);
        icon.picture = loaded.IsOk() ? loaded : Global::GetTransparentBitmap(64, 64);
        // Moved in by swapping: a copied title would be freed unwiped.
        found = icons.emplace(i, Icon()).first;
        found->second.title.swap(icon.title);
        found->second.picture = icon.picture;
    }
    return found->second.picture;
}

const std::vector<wxString>& TouchScreenFrame::LinesOf(wxDC& dc, int i)
{
    auto found = labels.find(i);
    if (found != labels.end() && (i == 0 || rows->TextIs(static_cast<size_t>(i), found->second.text)))
        return found->second.lines;
    if (found == labels.end())
        found = labels.emplace(i, Label()).first;
    Label& label = found->second;
    AccountCopies::Shred(label.text);
    AccountCopies::Shred(label.lines);
    label.text.clear();
    TextInto(i, label.text);
    const int lineHeight = std::max(1, dc.GetCharHeight());
    label.lines = WrapLabel(dc, label.text, LabelWidth, std::max(1, LabelHeight / lineHeight));
    return label.lines;
}

std::vector<wxString> TouchScreenFrame::WrapLabel(wxDC& dc, const wxString& text, int width, int maxLines)
{
    // Greedy wrapping at blanks; a word wider than the label breaks after a dot, "@", "-", "_" or "/"
    // (an address between its parts), never between two letters: a word that has no such place ends
    // the label with an ellipsis there. What does not fit into maxLines ends the last line with an
    // ellipsis.
    //
    // The text names an account: every piece is cut out of it by position into storage of its final
    // size and wiped when done, so no copy of it is freed unwiped (the toolkit's string has no move,
    // and a grown or re-cut string frees its old storage).
    std::vector<wxString> lines;
    lines.reserve(static_cast<size_t>(std::max(maxLines, 1)) + 1);
    wxString shown = Printable(text);
    wxString piece;
    piece.reserve(shown.length() + 1);
    wxString rest;  // what the last allowed line must hold when the text is too long
    bool overflow = false;
    auto addLine = [&lines](const wxString& from, size_t start, size_t length) {
        lines.emplace_back();
        lines.back().reserve(length + 2);
        lines.back().append(from, start, length);
    };
    auto isBlank = [&shown](size_t at) { return shown[at] == ' '; };
    // Everything from `from` on becomes the rest the last line shows, line breaks as blanks.
    auto takeRest = [&shown, &rest, &overflow](size_t from) {
        rest.reserve(shown.length() - from + 1);
        rest.append(shown, from, shown.length() - from);
        for (wxString::iterator c = rest.begin(); c != rest.end(); ++c)
            if (*c == '\n')
                *c = ' ';
        overflow = true;
    };
    size_t paragraph = 0;
    while (paragraph <= shown.length() && !overflow) {
        size_t end = shown.find('\n', paragraph);
        if (end == wxString::npos)
            end = shown.length();
        if (end == paragraph) {
            if (static_cast<int>(lines.size()) == maxLines) {
                overflow = true;
                break;
            }
            lines.emplace_back();
        }
        size_t at = paragraph;
        while (at < end) {
            if (static_cast<int>(lines.size()) == maxLines - 1) {
                // The last line takes everything left, line breaks as blanks, ellipsized.
                takeRest(at);
                break;
            }
            piece.assign(shown, at, end - at);
            wxArrayInt extents;
            dc.GetPartialTextExtents(piece, extents);
            size_t fit = 0;
            while (fit < piece.length() && extents[fit] <= width)
                ++fit;
            if (fit == piece.length()) {
                addLine(shown, at, fit);
                at = end;
                break;
            }
            // Break at the last blank within what fits, else after the last mark between a word's parts.
            size_t cut = 0;
            for (size_t b = std::min(fit, piece.length() - 1); b > 0 && cut == 0; --b)
                if (isBlank(at + b))
                    cut = b;
            for (size_t b = fit; b > 1 && cut == 0; --b)
                if (wxString(wxT(".@-_/")).Find(shown[at + b - 1]) != wxNOT_FOUND)
                    cut = b;
            if (cut == 0) {
                // A word that cannot break: the label ends here, with an ellipsis.
                takeRest(at);
                break;
            }
            size_t length = cut;
            while (length > 0 && isBlank(at + length - 1))
                --length;
            addLine(shown, at, length);
            at += cut;
            while (at < end && isBlank(at))
                ++at;
        }
        if (end == shown.length())
            break;
        paragraph = end + 1;
    }
    if (overflow) {
        if (static_cast<int>(lines.size()) < maxLines) {
            lines.emplace_back();
            EllipsizeEnd(dc, rest, width, false, lines.back());
        } else if (!lines.empty()) {
            wxString last;
            last.reserve(lines.back().length() + 1);
            last.append(lines.back());
            CryptoHelper::ShredString(lines.back());
            EllipsizeEnd(dc, last, width, true, lines.back());
            CryptoHelper::ShredString(last);
        }
    }
    CryptoHelper::ShredString(shown);
    CryptoHelper::ShredString(piece);
    CryptoHelper::ShredString(rest);
    return lines;
}

void TouchScreenFrame::DrawButton(wxDC& dc, int i)
{
    const wxPoint slot = SlotOrigin(i);
    const wxRect face(slot.x + ButtonInset, slot.y, ButtonSize, ButtonSize);
    dc.SetPen(wxPen(Border));
    dc.SetBrush(wxBrush(i == pressedButton && !scroll.Dragged() ? PressedFace : Background));
    dc.DrawRectangle(face);
    const wxBitmap& icon = IconOf(i);
    if (icon.IsOk())
        dc.DrawBitmap(icon, face.x + (ButtonSize - icon.GetWidth()) / 2, face.y + (ButtonSize - icon.GetHeight()) / 2,
                      true);
    if (i == focusButton && keyboardUsed && panel->HasFocus()) {
        dc.SetPen(wxPen(Text, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(face).Inflate(3));
    }

    const std::vector<wxString>& lines = LinesOf(dc, i);
    const int lineHeight = dc.GetCharHeight();
    int y = slot.y + ButtonSize + (LabelHeight - lineHeight * static_cast<int>(lines.size())) / 2;
    const int left = LabelLeft(slot);
    dc.SetClippingRegion(left, slot.y + ButtonSize, LabelWidth, LabelHeight);
    for (const wxString& line : lines) {
        const int w = dc.GetTextExtent(line).x;
        dc.DrawText(line, left + (LabelWidth - w) / 2, y);
        y += lineHeight;
    }
    dc.DestroyClippingRegion();
}

void TouchScreenFrame::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(panel);
    DrawContent(dc, panel->GetUpdateRegion().GetBox());
}

void TouchScreenFrame::DrawContent(wxDC& dc, const wxRect& area)
{
    dc.SetBackground(wxBrush(Background));
    dc.Clear();
    dc.SetFont(panel->GetFont());
    dc.SetTextForeground(Text);
    const int shown = GetButtonCount();
    // Only the columns in the area are drawn.
    const int firstColumn = std::max(0, (area.GetLeft() - scroll.Offset() - SlotMargin) / ColumnStep);
    const int lastColumn = (area.GetRight() - scroll.Offset() - SlotMargin) / ColumnStep;
    for (int c = firstColumn; c <= lastColumn; ++c) {
        for (int r = 0; r < rowsPerColumn; ++r) {
            const int i = c * rowsPerColumn + r;
            if (i >= shown)
                return;
            if (Present(i))
                DrawButton(dc, i);
        }
    }
}

// ---- pointer and keys ----

void TouchScreenFrame::ScrollBy(int delta)
{
    MoveContent(scroll.ScrollBy(delta));
}

void TouchScreenFrame::MoveContent(int moved)
{
    // What is on the screen moves along; only the strip that comes into view is drawn.
    if (moved != 0)
        panel->ScrollWindow(moved, 0);
}

long long TouchScreenFrame::EventTime(const wxMouseEvent& event)
{
    // A gesture is timed by when the X server saw the pointer, not by when this busy program got to
    // the event: the server's clock is turned into local time by the smallest difference seen.
    const long long now = wxGetLocalTimeMillis().GetValue();
    const unsigned long stamp = static_cast<unsigned long>(event.GetTimestamp()) & 0xffffffffUL;
    if (stamp == 0)
        return now;
    const long long skew = now - static_cast<long long>(stamp);
    // The server's clock wraps every 49 days, and may be restarted: a jump starts afresh.
    if (!haveServerSkew || skew < serverSkew || skew - serverSkew > 60000) {
        serverSkew = skew;
        haveServerSkew = true;
    }
    return static_cast<long long>(stamp) + serverSkew;
}

void TouchScreenFrame::OnMouse(wxMouseEvent& event)
{
    struct Timed {
        long long& time;
        ~Timed() { time = -1; }
    } timed{eventTime};
    eventTime = EventTime(event);
    const wxPoint at = event.GetPosition();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOUSEWHEEL) {
        // One column per notch, as a wheel or a touchpad turns it.
        const int notches = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
        ScrollBy(notches * ColumnStep);
        return;
    }
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        panel->SetFocus();
        keyboardUsed = false;
        const bool caught = scroll.Press(at.x, at.y);
        autoscrollTimer->Stop();
        pressedButton = caught ? -1 : ButtonAt(at);
        if (!panel->HasCapture())
            panel->CaptureMouse();
        panel->Refresh(false);
        return;
    }
    if (type == wxEVT_MOTION) {
        if (!scroll.Pressed() || !event.LeftIsDown())
            return;
        const bool wasDragged = scroll.Dragged();
        MoveContent(scroll.Move(at.x, at.y));
        // A press that became a drag no longer shows its button pressed.
        if (scroll.Dragged() != wasDragged && pressedButton >= 0)
            panel->RefreshRect(GetButtonRect(pressedButton).Inflate(4), false);
        return;
    }
    if (type == wxEVT_LEFT_UP) {
        if (panel->HasCapture())
            panel->ReleaseMouse();
        if (!scroll.Pressed())
            return;
        const int pressed = pressedButton;
        pressedButton = -1;
        const bool click = scroll.Release(at.x, at.y);
        panel->Refresh(false);
        if (scroll.Flinging())
            autoscrollTimer->StartOnce(KineticScroll::TickInterval);
        if (click && pressed >= 0 && ButtonAt(at) == pressed)
            PressButton(pressed);
    }
}

void TouchScreenFrame::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    scroll.Cancel();
    pressedButton = -1;
    panel->Refresh(false);
}

void TouchScreenFrame::OnAutoscrollTimer(wxTimerEvent&)
{
    if (!scroll.Flinging())
        return;
    MoveContent(scroll.Tick());
    if (scroll.Flinging())
        autoscrollTimer->StartOnce(KineticScroll::TickInterval);
}

void TouchScreenFrame::ShowButton(int i)
{
    const wxPoint slot = SlotOrigin(i);
    if (slot.x < 0)
        ScrollBy(-slot.x + SlotMargin / 2);
    else if (slot.x + 100 > clientWidth)
        ScrollBy(clientWidth - slot.x - 100);
}

void TouchScreenFrame::SetFocusButton(int i)
{
    const int shown = GetButtonCount();
    if (shown == 0)
        return;
    focusButton = std::max(0, std::min(shown - 1, i));
    keyboardUsed = true;
    ShowButton(focusButton);
    panel->Refresh(false);
}

void TouchScreenFrame::OnKey(wxKeyEvent& event)
{
    // The launcher is usable without a pointer: arrows move between buttons, Enter or Space presses.
    const int shown = GetButtonCount();
    const int current = focusButton >= 0 && focusButton < shown ? focusButton : 0;
    switch (event.GetKeyCode()) {
    case WXK_LEFT: SetFocusButton(current - rowsPerColumn); break;
    case WXK_RIGHT: SetFocusButton(current + rowsPerColumn); break;
    case WXK_UP: SetFocusButton(current - 1); break;
    case WXK_DOWN: SetFocusButton(current + 1); break;
    case WXK_HOME: SetFocusButton(0); break;
    case WXK_END: SetFocusButton(shown - 1); break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_SPACE:
        if (shown > 0)
            PressButton(current);
        break;
    default: event.Skip(); break;
    }
}

// ---- commands ----

void TouchScreenFrame::PressButton(int i)
{
    if (i < 0 || i >= GetButtonCount() || !Present(i))
        return;
    if (i == 0) {
        OpenMainWindow(this);
        return;
    }
    // The button shows the account the launcher's copy of the rows holds at its position; the page's
    // rows may have moved on since (a large list's copy comes some turns of the loop after the rows
    // changed): a button that names another account than the page now lists there sends nothing.
    if (Global::MainFrame != nullptr && Global::MainFrame->OtherAccountAt(static_cast<size_t>(i), *rows))
        return;
    QueueMainWindowCommand(ID_TASKBAR_DYNAMIC_MENU_ITEM, i, this);
}

// ---- window ----

void TouchScreenFrame::OnIconized(wxIconizeEvent& event)
{
    // Minimised, the launcher leaves the task bar only when the notification-area icon is there to
    // bring it back.
    if (event.IsIconized()) {
        if (TaskBarIcon::Instance != nullptr && TaskBarIcon::Instance->IsShownInNotificationArea()) {
            hiddenByMinimising = true;
            Show(false);
        }
    } else if (hiddenByMinimising) {
        // Only what minimising hid comes back: the desktop also reports "not minimised" for a
        // launcher that was hidden on purpose.
        hiddenByMinimising = false;
        Show(true);
    }
}

void TouchScreenFrame::OnClose(wxCloseEvent& event)
{
    // Closing the launcher closes the program; the main window's shutdown releases the launcher.
    wxFrame* main = Global::MainFrame;
    if (main != nullptr && event.CanVeto()) {
        if (!main->Close(false))
            event.Veto();
        return;
    }
    Destroy();
}
