// Making room for texts in a fixed layout (controls/fittingtext.h), on small forms drawn the way the
// record pages and dialogs are, in a font larger than they were drawn for.
#include "controls/fittingtext.h"

#include <functional>

#include <gmock/gmock.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/tableview.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/layout_checks.h"

using namespace controls_test;

namespace {

class FittingTextTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        frame->SetClientSize(1100, 600);
        panel->SetSize(frame->GetClientSize());
        // Larger than the layout below was drawn for, as a desktop's text scaling makes it.
        panel->SetFont(font);
    }

    wxStaticText* Label(const wxString& text, const wxPoint& at, const wxSize& size, long style = wxALIGN_RIGHT)
    {
        auto* label = new wxStaticText(panel, wxID_ANY, wxEmptyString, at, size, style | wxST_NO_AUTORESIZE);
        SetFittingText(label, text, false);
        return label;
    }
    wxTextCtrl* Input(const wxPoint& at, int width)
    {
        return new wxTextCtrl(panel, wxID_ANY, wxEmptyString, at, wxSize(width, 22));
    }
    int TextWidth(wxWindow* window, const wxString& text)
    {
        return layout_checks::TextExtent(window, text).GetWidth();
    }
    std::vector<std::string> Problems() { return layout_checks::LayoutProblems(frame); }

    wxFont font{wxFontInfo(15).Family(wxFONTFAMILY_ROMAN)};
};

// A form as the record pages have it: the list, right-aligned labels before their inputs, Copy
// buttons at the right edge. A label too long for its column moves the whole input column right
// (inputs keep their right edge); every text keeps the one font of its role; rows whose fields grew
// taller than the rows' spacing move apart.
TEST_F(FittingTextTest, ALongLabelMovesTheInputColumnAndTheTextsKeepTheirFont)
{
    auto* list = new TableView(panel, wxID_ANY, wxPoint(0, 0), wxSize(330, 560), 0, wxS("TableView"));
    wxStaticText* shortLabel = Label(wxS("Provider"), wxPoint(340, 64), wxSize(160, 22));
    wxStaticText* longLabel = Label(wxS("Id (user name or email)"), wxPoint(340, 89), wxSize(160, 22));
    wxTextCtrl* provider = Input(wxPoint(510, 61), 430);
    wxTextCtrl* id = Input(wxPoint(510, 86), 430);
    auto* copy = new wxButton(panel, wxID_ANY, wxS("Copy"), wxPoint(970, 85), wxSize(120, 24));
    ASSERT_GT(TextWidth(longLabel, longLabel->GetLabelText()), 160 + 5);  // it did not fit where drawn

    FitControlsToText(panel);

    EXPECT_THAT(Problems(), ::testing::IsEmpty());
    // The labels end together, right of where they ended, not over the list.
    EXPECT_EQ(shortLabel->GetRect().GetRight(), longLabel->GetRect().GetRight());
    EXPECT_GT(longLabel->GetRect().GetRight(), 499);
    EXPECT_GE(longLabel->GetRect().x, list->GetRect().GetRight());
    // The inputs start together after them and end where they ended.
    EXPECT_EQ(provider->GetRect().x, id->GetRect().x);
    EXPECT_GE(id->GetRect().x, longLabel->GetRect().GetRight() + 1);
    EXPECT_EQ(provider->GetRect().GetRight(), 939);
    EXPECT_EQ(id->GetRect().GetRight(), 939);
    EXPECT_EQ(copy->GetRect().GetRight(), 1089);
    // Grown to their font's line, the fields no longer fit their rows 25 pixels apart: the lower row
    // moved down clear of the upper (Problems() sees fields over each other), its label and its Copy
    // button with it.
    ASSERT_GT(id->GetSize().GetHeight(), 25 - 3);
    EXPECT_EQ(longLabel->GetRect().y - id->GetRect().y, shortLabel->GetRect().y - provider->GetRect().y);
    auto middle = [](wxWindow* window) { return window->GetRect().y + window->GetRect().height / 2; };
    EXPECT_NEAR(middle(copy), middle(id), 1);
    // No text was made smaller to fit.
    for (wxWindow* window : {static_cast<wxWindow*>(shortLabel), static_cast<wxWindow*>(longLabel)})
        EXPECT_EQ(window->GetFont().GetPointSize(), 15);
}

// What a text needs beyond its box: a label's text that runs under the control beside it moves that
// control clear; a label beside another label pushes it; a list needing more than its column takes
// the free room on its row; a read-only value widened to show whole keeps its width.
TEST_F(FittingTextTest, TextsPushTheirNeighboursAndListsTakeTheFreeRoomOfTheirRow)
{
    // The radio buttons stood over the end of the label's box, where the text was short.
    wxStaticText* separator = Label(wxS("Separator"), wxPoint(10, 64), wxSize(70, 22), 0);
    auto* comma = new wxRadioButton(panel, wxID_ANY, wxS("Comma"), wxPoint(60, 61), wxSize(120, 22), wxRB_GROUP);
    // Two labels side by side, the first too narrow.
    wxStaticText* userId = Label(wxS("User Id (name or alias)"), wxPoint(10, 110), wxSize(120, 22), 0);
    wxStaticText* computer = Label(wxS("Computer Id"), wxPoint(140, 110), wxSize(200, 22), 0);
    // A list of long choices in the input column, nothing else on its row.
    wxStaticText* sequenceLabel = Label(wxS("Sequence"), wxPoint(340, 160), wxSize(160, 22));
    const wxString choices[] = {wxS("1: <SignInId> TAB <Password> ENTER"),
                                wxS("12: TAB <SignInId> TAB <Password> TAB <continue manually>")};
    auto* sequence = new wxComboBox(panel, wxID_ANY, wxEmptyString, wxPoint(510, 200), wxSize(300, 24), 2, choices,
                                    wxCB_READONLY);
    sequence->SetSelection(1);
    // A time stamp in a box drawn for a smaller font.
    auto* stamp = new wxTextCtrl(panel, wxID_ANY, wxS("12/31/26, 23:58:58"), wxPoint(510, 240), wxSize(120, 22),
                                 wxTE_READONLY);
    WidenToShowWhole(stamp);
    (void)sequenceLabel;

    FitControlsToText(panel);

    EXPECT_THAT(Problems(), ::testing::IsEmpty());
    EXPECT_GE(comma->GetRect().x, separator->GetRect().x + TextWidth(separator, wxS("Separator")));
    EXPECT_GE(computer->GetRect().x, userId->GetRect().GetRight() + 1);
    EXPECT_GE(sequence->GetSize().GetWidth(), sequence->GetBestSize().GetWidth());
    EXPECT_LE(sequence->GetRect().GetRight(), 1090);
    EXPECT_GE(stamp->GetSize().GetWidth(),
              stamp->GetSizeFromTextSize(TextWidth(stamp, stamp->GetValue())).GetWidth());
}

// A label of several lines grows downwards and what stood below it moves down with it; a label given
// a longer text once laid out gets its room then.
TEST_F(FittingTextTest, LinesPushWhatStandsBelowAndALaterLongerTextGetsItsRoom)
{
    auto* info = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxPoint(10, 10), wxSize(400, 40),
                                  wxST_NO_AUTORESIZE);
    SetFittingText(info,
                   wxS("Database Key - used for internal processing. You don't have to remember it. The key is "
                       "generated randomly and assures that no two users have database encrypted the same way."),
                   true);
    wxStaticText* keyLabel = Label(wxS("Database Key"), wxPoint(10, 60), wxSize(160, 22));
    wxTextCtrl* key = Input(wxPoint(180, 57), 300);
    auto middle = [](wxWindow* window) { return window->GetRect().y + window->GetRect().height / 2; };
    const int gap = middle(key) - 50;

    FitControlsToText(panel);

    EXPECT_THAT(Problems(), ::testing::IsEmpty());
    EXPECT_GE(keyLabel->GetRect().y, info->GetRect().GetBottom());
    EXPECT_EQ(middle(key) - info->GetRect().GetBottom() - 1, gap);

    // The group's label changes its text: the column makes room again.
    SetFittingText(keyLabel, wxS("Randomly generated database key"), false);
    EXPECT_THAT(Problems(), ::testing::IsEmpty());
    EXPECT_GE(key->GetRect().x, keyLabel->GetRect().GetRight() + 1);
}

// What was measured before a window was first shown is measured again once it is: once, after the
// show, on the window's own event loop turn; not for a window shown already, nor for one gone before.
TEST_F(FittingTextTest, MeasuredAgainOnceTheWindowIsFirstShown)
{
    auto* dialog = new wxDialog(frame, wxID_ANY, wxS("later"), wxPoint(40, 40), wxSize(300, 200));
    auto* field = new wxTextCtrl(dialog, wxID_ANY, wxS("12/31/26, 23:58:58"), wxPoint(10, 10), wxSize(60, 22),
                                 wxTE_READONLY);
    int calls = 0;
    bool shownAtCall = false;
    AgainOnceShown(field, [&] {
        ++calls;
        shownAtCall = dialog->IsShown();
    });
    ServeDeliveredInput(field);
    EXPECT_EQ(calls, 0);  // not shown yet
    dialog->Show();
    EXPECT_TRUE(WaitFor([&] { return calls > 0; }));
    EXPECT_TRUE(shownAtCall);
    dialog->Hide();
    dialog->Show();
    ServeDeliveredInput(field);
    EXPECT_EQ(calls, 1);
    // Registered on a window that is shown: nothing to do again.
    AgainOnceShown(field, [&] { ++calls; });
    ServeDeliveredInput(field);
    EXPECT_EQ(calls, 1);

    // A window destroyed before its dialog shows takes the call with it.
    auto* second = new wxDialog(frame, wxID_ANY, wxS("gone"), wxPoint(40, 40), wxSize(300, 200));
    auto* gone = new wxTextCtrl(second, wxID_ANY, wxS("x"), wxPoint(10, 10), wxSize(60, 22));
    AgainOnceShown(gone, [&] { ++calls; });
    delete gone;
    second->Show();
    ServeDeliveredInput(second);
    EXPECT_EQ(calls, 1);

    // A read-only field widened before the show keeps showing its whole value after it.
    auto* third = new wxDialog(frame, wxID_ANY, wxS("stamp"), wxPoint(40, 40), wxSize(100, 100));
    third->SetFont(font);
    auto* stamp = new wxTextCtrl(third, wxID_ANY, wxS("12/31/26, 23:58:58"), wxPoint(10, 10), wxSize(60, 22),
                                 wxTE_READONLY);
    WidenToShowWhole(stamp);
    third->Show();
    ServeDeliveredInput(stamp);
    EXPECT_GE(stamp->GetSize().GetWidth(),
              stamp->GetSizeFromTextSize(TextWidth(stamp, stamp->GetValue())).GetWidth());
    EXPECT_GE(third->GetClientSize().GetWidth(), stamp->GetRect().GetRight() + 1);
    for (wxDialog* window : {dialog, second, third})
        window->Destroy();
    Pump();
}

// The checks the screenshot script fails on see what a user sees cut: a line clipped in height (its
// descenders), a line partly behind a later control, a word cut in width, a read-only value cut, a field
// too low for its line. Each fault alone on the panel, then the same controls with room.
TEST_F(FittingTextTest, TheLayoutChecksSeeClippedDescendersAndHiddenLines)
{
    const int line = LineHeightOf(panel);
    struct Case {
        const char* name;
        std::function<void(wxWindow*, bool room)> build;
        const char* seen;
    };
    const Case cases[] = {
        {"descenders clipped",
         [line](wxWindow* parent, bool room) {
             new wxStaticText(parent, wxID_ANY, wxS("bank.example.org"), wxPoint(10, 10),
                              wxSize(400, room ? line : line - 4), wxST_NO_AUTORESIZE);
         },
         "in height"},
        {"line behind a button",
         [line](wxWindow* parent, bool room) {
             new wxStaticText(parent, wxID_ANY, wxS("Repeat password"), wxPoint(10, 10), wxSize(300, line),
                              wxST_NO_AUTORESIZE);
             new wxButton(parent, wxID_ANY, wxS("Save"), wxPoint(100, room ? 10 + line + 4 : 10 + line / 2),
                          wxSize(120, 30));
         },
         "partly hidden"},
        {"word cut",
         [line](wxWindow* parent, bool room) {
             new wxStaticText(parent, wxID_ANY, wxS("Expiration Date"), wxPoint(10, 10),
                              wxSize(room ? 400 : 40, line), wxST_NO_AUTORESIZE);
         },
         "cuts its text"},
        {"read-only value cut",
         [line](wxWindow* parent, bool room) {
             new wxTextCtrl(parent, wxID_ANY, wxS("12/31/26, 23:58:58"), wxPoint(10, 10),
                            wxSize(room ? 400 : 60, line + 12), wxTE_READONLY);
         },
         "cuts its read-only value"},
        {"field too low",
         [line](wxWindow* parent, bool room) {
             new wxTextCtrl(parent, wxID_ANY, wxS("alice"), wxPoint(10, 10), wxSize(300, room ? line + 12 : line - 6));
         },
         "too low"},
    };
    for (const Case& c : cases) {
        for (bool room : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (room ? " (with room)" : ""));
            auto* holder = new wxPanel(panel, wxID_ANY, wxPoint(0, 0), wxSize(600, 200));
            holder->SetFont(font);
            c.build(holder, room);
            const std::vector<std::string> problems = Problems();
            if (room)
                EXPECT_THAT(problems, ::testing::IsEmpty());
            else
                EXPECT_THAT(problems, ::testing::Contains(::testing::HasSubstr(c.seen)));
            holder->Destroy();
            Pump();
        }
    }
}

}  // namespace
