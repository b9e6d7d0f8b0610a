// The touch launcher: its size and slots, buttons that always stand for the rows' current
// positions, labels that show row texts as they are, real pointer presses, drags and flings, the
// signed-out view, minimising and closing.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"
#include "tests/shell/account_rows.h"
#include "tests/support/command_output.h"
#include "tests/support/delivered_input.h"
#include "tests/support/notification_area.h"
#include "tests/support/window_manager.h"
#include "web/web.h"

namespace {

class LauncherTest : public ShellFixture {
protected:
    void TearDown() override
    {
        TouchScreenFrame::Release();
        Global::ScreenWidth = 1280;
        Global::ScreenHeight = 800;
        ShellFixture::TearDown();
    }

    static TouchScreenFrame* Launcher() { return TouchScreenFrame::Instance; }

    // Waits until the launcher is on the screen and painted.
    static void WaitUntilShown()
    {
        ASSERT_TRUE(ServeEventsUntil([] { return Launcher()->GetPanel()->IsShownOnScreen(); }));
        ASSERT_TRUE(ServeRepaint(Launcher()->GetPanel()));
    }

    // What the launcher's buttons send when each is pressed in turn.
    std::vector<int> SentPositions()
    {
        recorder.commands.clear();
        for (int i = 1; i < Launcher()->GetButtonCount(); ++i)
            Launcher()->PressButton(i);
        ServeQueuedEvents(main->GetEventHandler());
        std::vector<int> sent;
        for (const CommandRecorder::Command& c : recorder.commands) {
            EXPECT_EQ(c.id, ID_TASKBAR_DYNAMIC_MENU_ITEM);
            EXPECT_EQ(c.source, Launcher());
            sent.push_back(c.integer);
        }
        return sent;
    }
};

TEST_F(LauncherTest, SizeSlotsAndScrollRangeFollowTheNumberOfAccounts)
{
    const struct {
        int accounts, screenWidth, screenHeight;
        int width, height;  // 0: no launcher
        int rowsPerColumn, scrollLimit;
    } cases[] = {
        {0, 1280, 800, 0, 0, 0, 0},
        {1, 1280, 800, 600, 440, 3, 0},
        {30, 1280, 800, 600, 440, 3, 610},   // 31 buttons in 11 columns
        {31, 1280, 800, 1200, 440, 3, 10},
        {59, 1920, 1080, 1200, 440, 3, 1000},
        {60, 1920, 1080, 1800, 440, 3, 510},
        {60, 1280, 800, 1280, 440, 3, 1030},  // never wider than the screen
        {1, 480, 320, 480, 320, 2, 0},         // a narrow screen: the launcher fits, two rows a column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accounts);
        Global::ScreenWidth = c.screenWidth;
        Global::ScreenHeight = c.screenHeight;
        AccountRows rows(AccountRows::Numbered(c.accounts));
        TouchScreenFrame::Update(rows.get());
        if (c.width == 0) {
            EXPECT_EQ(Launcher(), nullptr);
            continue;
        }
        ASSERT_NE(Launcher(), nullptr);
        EXPECT_EQ(Global::TouchScreen, Launcher());
        EXPECT_TRUE(Launcher()->IsShown());
        EXPECT_EQ(Launcher()->GetSize(), wxSize(c.width, c.height));
        // Centred on the display.
        const wxPoint centre = Launcher()->GetRect().GetPosition() + wxPoint(c.width / 2, c.height / 2);
        EXPECT_NEAR(centre.x, 640, 1);
        EXPECT_NEAR(centre.y, 400, 1);
        EXPECT_EQ(Launcher()->GetTitle(), Global::AppTitle + ": Touch Screen");
        EXPECT_EQ(Launcher()->GetRowsPerColumn(), c.rowsPerColumn);
        EXPECT_EQ(Launcher()->GetScrollLimit(), c.scrollLimit);
        ASSERT_EQ(Launcher()->GetButtonCount(), c.accounts + 1);
        // The Open button first, the accounts after it, top to bottom and then left to right.
        EXPECT_EQ(Launcher()->GetButtonText(0), "Open " + Global::AppTitle);
        EXPECT_EQ(Launcher()->GetButtonRect(0), wxRect(19, 10, 72, 72));
        EXPECT_EQ(Launcher()->GetButtonRect(1), wxRect(19, 140, 72, 72));
        // The first button of the second column, where there is one.
        EXPECT_EQ(Launcher()->GetButtonRect(c.rowsPerColumn),
                  c.accounts >= c.rowsPerColumn ? wxRect(129, 10, 72, 72) : wxRect());
        EXPECT_EQ(Launcher()->GetButtonText(c.accounts), rows->back()->GetText());
        TouchScreenFrame::Release();
        EXPECT_EQ(Launcher(), nullptr);
        EXPECT_EQ(Global::TouchScreen, nullptr);
    }
}

TEST_F(LauncherTest, ButtonsStandForTheRowsCurrentPositions)
{
    AccountRows rows({{"bank.example", "ann"}, {"mail.example", "bob"}, {"shop.example", "cid"}});
    TouchScreenFrame::Update(rows.get());
    EXPECT_EQ(SentPositions(), (std::vector<int>{1, 2, 3}));

    // A rename moves an account to the front of the sorted rows: every button shows its row's new
    // text and sends its row's position.
    ItemDescriptor* shop = rows->at(3);
    shop->title = "aardvark.example";
    rows->erase(rows->begin() + 3);
    rows->insert(rows->begin() + 1, shop);
    // A new account in the middle, and the row objects of a reload (all new, old ones deleted).
    rows.Add("ocean.example", "dee");
    std::swap(rows->at(3), rows->at(4));
    AccountRows reloaded;
    for (size_t i = 1; i < rows->size(); ++i)
        reloaded.Add(rows->at(i)->title, rows->at(i)->subtitle);
    rows.Clear();
    TouchScreenFrame::Update(reloaded.get());
    ASSERT_EQ(Launcher()->GetButtonCount(), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(Launcher()->GetButtonText(i), reloaded->at(static_cast<size_t>(i))->GetText()) << i;
    EXPECT_EQ(Launcher()->GetButtonText(1), "aardvark.example: cid");
    EXPECT_EQ(SentPositions(), (std::vector<int>{1, 2, 3, 4}));

    // The launcher keeps copies: the rows may go at once (the page unloads them) and it still draws,
    // loads its icons and sends.
    reloaded.Clear();
    Launcher()->UpdateIcons();
    Launcher()->GetPanel()->Refresh();
    Launcher()->GetPanel()->Update();
    EXPECT_EQ(Launcher()->GetButtonText(3), "ocean.example: dee");
    EXPECT_EQ(SentPositions(), (std::vector<int>{1, 2, 3, 4}));

    // An empty list (the database released) empties the launcher, which stays; the next list
    // starts again with the Open button.
    ItemDescriptorList empty;
    TouchScreenFrame::Update(&empty);
    EXPECT_EQ(Launcher()->GetButtonCount(), 0);
    AccountRows again;
    again.Add("bank.example", "ann");
    TouchScreenFrame::Update(again.get());
    EXPECT_EQ(Launcher()->GetButtonText(0), "Open " + Global::AppTitle);
    EXPECT_EQ(SentPositions(), (std::vector<int>{1}));
}

TEST_F(LauncherTest, AShrinkingListPullsTheContentBack)
{
    AccountRows rows(AccountRows::Numbered(40));
    TouchScreenFrame::Update(rows.get());
    WaitUntilShown();
    wxKeyEvent end(wxEVT_KEY_DOWN);
    end.m_keyCode = WXK_END;
    Launcher()->GetPanel()->GetEventHandler()->ProcessEvent(end);
    const int before = Launcher()->GetScrollOffset();
    EXPECT_LT(before, 0);
    AccountRows fewer(AccountRows::Numbered(12));
    TouchScreenFrame::Update(fewer.get());
    EXPECT_GE(Launcher()->GetScrollOffset(), -Launcher()->GetScrollLimit());
    EXPECT_GT(Launcher()->GetScrollOffset(), before);
}

TEST_F(LauncherTest, SixteenThousandAccounts)
{
    AccountRows rows(AccountRows::Numbered(16000));
    TouchScreenFrame::Update(rows.get());
    ASSERT_EQ(Launcher()->GetButtonCount(), 16001);
    EXPECT_EQ(Launcher()->GetSize().x, Global::ScreenWidth);
    EXPECT_EQ(Launcher()->GetButtonText(16000), "site16000.example: user");
    recorder.commands.clear();
    Launcher()->PressButton(16000);
    ServeQueuedEvents(main->GetEventHandler());
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].integer, 16000);
}

TEST_F(LauncherTest, LabelsShowRowTextsAsTheyAre)
{
    const wxString thousand(wxT('x'), 1000);
    const struct {
        wxString provider;
        std::vector<wxString> lines;  // empty: only checked to fit
    } cases[] = {
        {"AT&T", {"AT&T: bob"}},
        {"_x_", {"_x_: bob"}},
        {"tab\tx", {"tab x: bob"}},
        {"two\nlines", {"two", "lines: bob"}},
        {wxString::FromUTF8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), {wxString::FromUTF8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d: bob")}},
        {wxString::FromUTF8("\xf0\x9f\x94\x91"), {wxString::FromUTF8("\xf0\x9f\x94\x91: bob")}},
        // Wider than the label, without a blank: broken between the address's parts, not its letters.
        {"accounts.bank.example.org", {}},
        {"averyveryverylongwordwithoutabreak.example", {}},
        {thousand, {}},
    };
    AccountRows rows;
    for (const auto& c : cases)
        rows.Add(c.provider, "bob");
    TouchScreenFrame::Update(rows.get());
    wxClientDC dc(Launcher()->GetPanel());
    dc.SetFont(Launcher()->GetPanel()->GetFont());
    const int maxLines = std::max(1, TouchScreenFrame::LabelHeight / dc.GetCharHeight());
    for (size_t i = 0; i < WXSIZEOF(cases); ++i) {
        SCOPED_TRACE(i);
        const std::vector<wxString> lines = Launcher()->GetLabelLines(static_cast<int>(i) + 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(static_cast<int>(lines.size()), maxLines);
        for (const wxString& line : lines)
            EXPECT_LE(dc.GetTextExtent(line).x, TouchScreenFrame::LabelWidth) << line;
        // No line ends between two letters that stand side by side in the text.
        const wxString text = cases[i].provider + ": bob";
        for (size_t k = 0; k + 1 < lines.size() && !lines[k].empty() && !lines[k + 1].empty(); ++k) {
            const bool letters = wxIsalnum(lines[k].Last()) && wxIsalnum(lines[k + 1][0]);
            EXPECT_FALSE(letters && text.Contains(lines[k] + lines[k + 1].Left(1)))
                << "\"" << lines[k] << "\" | \"" << lines[k + 1] << "\"";
        }
        if (!cases[i].lines.empty()) {
            EXPECT_EQ(lines, cases[i].lines);
        }
    }
    // A long text shows its beginning and ends with an ellipsis.
    const std::vector<wxString> longest = Launcher()->GetLabelLines(static_cast<int>(WXSIZEOF(cases)));
    EXPECT_TRUE(longest.front().StartsWith("xxx"));
    EXPECT_TRUE(longest.back().EndsWith(wxT("\u2026")));
}

TEST_F(LauncherTest, MissingOrDamagedIconsShowTheTransparentPicture)
{
    char pattern[] = "/tmp/brimlock-launcher-icons.XXXXXX";
    const std::string folder = mkdtemp(pattern);
    Global::AppDataPath = wxString::FromUTF8(folder.c_str());
    const struct {
        const char* site;
        std::string bytes;  // the cached touch icon; empty: none
    } cases[] = {
        {"missing.example", ""},
        {"garbage.example", "not a picture at all"},
        {"cut.example", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x10\0", 20)},
    };
    AccountRows rows;
    for (const auto& c : cases) {
        rows.Add(c.site, "bob");
        if (c.bytes.empty())
            continue;
        const wxString path = Web::GetIconFilePath(c.site, "png");
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        std::ofstream(path.utf8_str().data(), std::ios::binary) << c.bytes;
    }
    TouchScreenFrame::Update(rows.get());
    for (int i = 1; i <= 3; ++i) {
        const wxBitmap icon = Launcher()->GetButtonIcon(i);
        ASSERT_TRUE(icon.IsOk()) << i;
        const wxImage image = icon.ConvertToImage();
        EXPECT_TRUE(image.IsTransparent(image.GetWidth() / 2, image.GetHeight() / 2)) << i;
    }
    // And the launcher draws them.
    wxBitmap canvas(Launcher()->GetClientSize());
    wxMemoryDC dc(canvas);
    Launcher()->DrawContent(dc, wxRect(Launcher()->GetClientSize()));
    Global::AppDataPath.clear();
    wxFileName::Rmdir(wxString::FromUTF8(folder.c_str()), wxPATH_RMDIR_RECURSIVE);
}

TEST_F(LauncherTest, SignedOutItShowsOnlyTheOpenButton)
{
    AccountRows rows(AccountRows::Numbered(3));
    TouchScreenFrame::Update(rows.get());
    WaitUntilShown();
    SignOut();
    ServeQueuedEvents();
    EXPECT_EQ(Launcher()->GetButtonCount(), 1);
    EXPECT_EQ(Launcher()->GetButtonText(1), wxString());
    EXPECT_EQ(Launcher()->GetScrollLimit(), 0);
    recorder.commands.clear();
    Launcher()->PressButton(2);
    ServeQueuedEvents(main->GetEventHandler());
    EXPECT_TRUE(recorder.commands.empty());
    // Open brings the main window and its sign-in.
    Launcher()->PressButton(0);
    ServeQueuedEvents(main->GetEventHandler());
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].id, ID_SIGN_IN);
    EXPECT_TRUE(main->IsShown());

    ASSERT_TRUE(Global::DatabaseInstance->SignIn("alice", "pw"));
    ServeQueuedEvents();
    EXPECT_EQ(Launcher()->GetButtonCount(), 4);
    EXPECT_EQ(Launcher()->GetButtonText(3), "site0003.example: user");
}

// Real pointer events: the X server's pointer pressed, moved and released over the launcher.
class LauncherPointerTest : public LauncherTest {
protected:
    void Show(int accounts)
    {
        rows = std::make_unique<AccountRows>(AccountRows::Numbered(accounts));
        TouchScreenFrame::Update(rows->get());
        WaitUntilShown();
        Launcher()->GetPanel()->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
            ++motions;
            event.Skip();
        });
        recorder.commands.clear();
    }

    wxPoint OnScreen(int button, int dx = 0, int dy = 0) const
    {
        return Launcher()->GetPanel()->ClientToScreen(Launcher()->GetButtonRect(button).GetPosition() + wxPoint(36 + dx, 36 + dy));
    }

    // Moves the pointer and waits until the launcher has seen the motion (the bounds here are ones
    // only a lost event reaches: a busy machine delivers them late).
    void MoveTo(const wxPoint& at)
    {
        const int before = motions;
        simulator.MouseMove(at);
        EXPECT_TRUE(ServeEventsUntil([&] { return motions > before && wxGetMousePosition() == at; }, 60000));
    }

    // The first account button wholly in the window now.
    int VisibleButton() const
    {
        for (int i = 1; i < Launcher()->GetButtonCount(); ++i)
            if (Launcher()->GetButtonRect(i).x >= 0)
                return i;
        return -1;
    }

    // The launcher holds the pointer from a press to its release.
    void Down()
    {
        simulator.MouseDown();
        EXPECT_TRUE(ServeEventsUntil([&] { return Launcher()->GetPanel()->HasCapture(); }, 60000));
    }
    void Up()
    {
        simulator.MouseUp();
        EXPECT_TRUE(ServeEventsUntil([&] { return !Launcher()->GetPanel()->HasCapture(); }, 60000));
        ServeDeliveredInput(main->GetEventHandler());
    }

    int motions = 0;
    std::unique_ptr<AccountRows> rows;
    wxUIActionSimulator simulator;
};

TEST_F(LauncherPointerTest, APressIsAClickWithinFivePixels)
{
    const struct {
        int dx, dy;
        bool click;
    } cases[] = {{0, 0, true}, {5, 0, true}, {-5, 5, true}, {0, -5, true}, {6, 0, false}, {-6, 0, false}, {0, 6, false}};
    Show(40);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        recorder.commands.clear();
        MoveTo(OnScreen(4));
        Down();
        MoveTo(OnScreen(4, c.dx, c.dy));
        Up();
        if (c.click) {
            ASSERT_TRUE(ServeEventsUntil([&] { return !recorder.commands.empty(); }));
            ASSERT_EQ(recorder.commands.size(), 1u);
            EXPECT_EQ(recorder.commands[0].integer, 4);
        } else {
            EXPECT_TRUE(recorder.commands.empty());
        }
        // Back to the start for the next case.
        ASSERT_TRUE(ServeEventsUntil([&] { return !Launcher()->IsFlinging(); }));
        wxKeyEvent home(wxEVT_KEY_DOWN);
        home.m_keyCode = WXK_HOME;
        Launcher()->GetPanel()->GetEventHandler()->ProcessEvent(home);
        ServeQueuedEvents();
    }
}

// A suite of its own (the flick's speed is timed): the launcher takes its time from the test's clock,
// which moves only where the test moves it, so the speed, the fling's steps and the catch are the same
// on any machine, however late the events come.
class LauncherFlickTest : public LauncherPointerTest {
protected:
    long long now = 100000;  // the launcher's milliseconds
};

TEST_F(LauncherFlickTest, AFlickFlingsAndAPressDuringTheFlingSendsNothing)
{
    Show(1000);
    Launcher()->SetClock([this] { return now; });
    const wxPoint start = OnScreen(7);
    MoveTo(start);
    // Pressed, then five steps of 40 pixels to the left 20 ms apart, and let go at once: 2000 pixels a
    // second over the last two steps, a fling of a fifth of that.
    Down();
    for (int step = 1; step <= 5; ++step) {
        now += 20;
        MoveTo(start - wxPoint(40 * step, 0));
    }
    Up();
    ASSERT_TRUE(Launcher()->IsFlinging());
    const int offset = Launcher()->GetScrollOffset();
    EXPECT_EQ(offset, -200);
    // Half a second later the fling has slowed by 50 pixels a second and moved the content on.
    now += 500;
    ASSERT_TRUE(ServeEventsUntil([&] { return Launcher()->GetScrollOffset() != offset; }));
    EXPECT_EQ(Launcher()->GetScrollOffset(), offset - 175);
    ASSERT_TRUE(Launcher()->IsFlinging());
    // Pressing a button while the content moves only catches it.
    MoveTo(Launcher()->GetPanel()->ClientToScreen(Launcher()->GetButtonRect(VisibleButton()).GetPosition() +
                                                  wxPoint(36, 36)));
    Down();
    EXPECT_FALSE(Launcher()->IsFlinging());
    Up();
    EXPECT_FALSE(Launcher()->IsFlinging());
    EXPECT_TRUE(recorder.commands.empty());
    // The content stays where it was caught, and the next press is a click again.
    const int caught = Launcher()->GetScrollOffset();
    now += 1000;
    // A tick of the fling's timer, as one that was due would come, however late: it moves nothing.
    wxTimer fling(Launcher(), TouchScreenFrame::AutoscrollTimerId);  // never started: its id, for the tick
    wxTimerEvent tick(fling);
    Launcher()->GetEventHandler()->ProcessEvent(tick);
    ServeQueuedEvents();
    EXPECT_EQ(Launcher()->GetScrollOffset(), caught);
    const int button = VisibleButton();
    MoveTo(OnScreen(button));
    Down();
    Up();
    ASSERT_TRUE(ServeEventsUntil([&] { return !recorder.commands.empty(); }));
    ServeDeliveredInput(main->GetEventHandler());
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].integer, button);
}

TEST_F(LauncherTest, MinimisingHidesItOnlyWithANotificationArea)
{
    AccountRows rows(AccountRows::Numbered(2));
    TouchScreenFrame::Update(rows.get());
    for (bool tray : {false, true}) {
        SCOPED_TRACE(tray);
        if (tray) {
            ASSERT_TRUE(NotificationArea::Start());
            TaskBarIcon::Initialize();
        }
        wxIconizeEvent minimised(Launcher()->GetId(), true);
        Launcher()->ProcessWindowEvent(minimised);
        EXPECT_EQ(Launcher()->IsShown(), !tray);
        wxIconizeEvent restored(Launcher()->GetId(), false);
        Launcher()->ProcessWindowEvent(restored);
        EXPECT_TRUE(Launcher()->IsShown());
    }
    TaskBarIcon::Release();
}

class DesktopLauncherTest : public LauncherTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowManager::Start());
        LauncherTest::SetUp();
    }
};

TEST_F(DesktopLauncherTest, ClosingTheLauncherClosesTheProgram)
{
    AccountRows rows(AccountRows::Numbered(2));
    TouchScreenFrame::Update(rows.get());
    ASSERT_TRUE(WindowManager::WaitUntilFramed(Launcher()));
    main->PopEventHandler();
    CommandOutput("wmctrl -c '" + std::string((Global::AppTitle + ": Touch Screen").utf8_str().data()) + "'");
    ASSERT_TRUE(ServeEventsUntil([] { return Global::MainFrame == nullptr; }));
    EXPECT_EQ(Launcher(), nullptr);
    EXPECT_EQ(Global::TouchScreen, nullptr);
}

}  // namespace
