// Self-painted labels and pictures: what they draw and what they leave alone.
#include <wx/dcmemory.h>

#include "controls/staticbitmap.h"
#include "controls/statictext.h"
#include "controls/tableview.h"
#include "tests/controls/controls_test_support.h"

using namespace controls_test;

namespace {

// Each test gives its controls the table as parent, which makes them hosted, unlike the
// panel-parented controls near the end of the file.
class CellControlTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        table = new TableView(panel, wxID_ANY, wxPoint(0, 0), wxSize(330, 200));
    }
    // Paints the control at `origin` over a red canvas and returns the canvas.
    wxBitmap PaintOverRed(TableCellControl* control, wxSize canvas, wxPoint origin)
    {
        // The red fill means any pixel the control leaves untouched stays red, so the tests can
        // tell exactly which pixels it drew.
        wxBitmap bitmap = SolidBitmap(canvas.x, canvas.y, *wxRED);
        wxMemoryDC dc(bitmap);
        control->PaintContent(dc, origin);
        // The bitmap is deselected from the memory DC before it is returned, so it can be used on
        // its own.
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }
    TableView* table = nullptr;
};

TEST_F(CellControlTest, LabelTextIsShortenedOnlyWhenTheStyleAsks)
{
    // Eighty 'W's are relied on to be wider than the 256-pixel label, so the first case must
    // shorten them.
    const wxString longTitle = wxString('W', 80);
    struct Case {
        wxString label;
        long style;
        wxSize size;
        bool shortened;
    } cases[] = {
        {longTitle, wxST_ELLIPSIZE_END, wxSize(256, 22), true},
        {longTitle, 0, wxSize(256, 22), false},
        {longTitle, wxST_ELLIPSIZE_END, wxSize(1, 22), false},  // too narrow to shorten
        {wxS("Tom & Jerry"), wxST_ELLIPSIZE_END, wxSize(256, 22), false},
    };
    // This DC only measures text. Whether a label is shortened depends on the label's own width,
    // as the 256 and 1 pixel cases show.
    wxBitmap canvas = SolidBitmap(10, 10, *wxWHITE);
    wxMemoryDC dc(canvas);
    for (const Case& c : cases) {
        // Each case adds a new label to the table, and none of them is removed here.
        auto* label = new StaticText(table, wxID_ANY, c.label, wxPoint(0, 0), c.size, c.style);
        const wxString shown = label->GetDisplayedText(dc);
        if (c.shortened) {
            EXPECT_TRUE(shown.EndsWith("...")) << shown;
            EXPECT_LT(shown.length(), c.label.length());
        } else {
            EXPECT_EQ(shown, c.label);  // "&" stays as it is: no mnemonics
        }
    }
}

TEST_F(CellControlTest, LabelDrawsOnlyItsLettersAndFollowsLabelChanges)
{
    // wxST_NO_AUTORESIZE keeps the label at its given 100 x 22, so the width that decides
    // shortening stays fixed.
    auto* label = new StaticText(table, wxID_ANY, wxS("Hi"), wxPoint(0, 0), wxSize(100, 22),
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    EXPECT_TRUE(label->HasFlag(wxTRANSPARENT_WINDOW));
    EXPECT_TRUE(label->HasFlag(wxST_NO_AUTORESIZE));
    label->SetForegroundColour(*wxWHITE);
    // Painted at (5, 5), the label covers canvas pixels 5 to 104 across and 5 to 26 down.
    wxBitmap painted = PaintOverRed(label, wxSize(120, 30), wxPoint(5, 5));
    EXPECT_EQ(PixelAt(painted, 2, 2), *wxRED);    // nothing drawn outside the label
    // The point (90, 20) lies inside the label but past the end of "Hi", so its background must
    // stay red.
    EXPECT_EQ(PixelAt(painted, 90, 20), *wxRED);  // nor behind or after the letters
    wxImage image = painted.ConvertToImage();
    int lit = 0;
    // White letters have green above 128, while the red canvas has none, so this loop counts the
    // letter pixels at the start of the label.
    for (int y = 5; y < 27; ++y)
        for (int x = 5; x < 30; ++x)
            lit += image.GetGreen(x, y) > 128;
    EXPECT_GT(lit, 5);
    // The new label is checked against the same fixed 100-pixel width.
    label->SetLabel(wxString('W', 80));
    wxBitmap canvas = SolidBitmap(10, 10, *wxWHITE);
    wxMemoryDC dc(canvas);
    EXPECT_TRUE(label->GetDisplayedText(dc).EndsWith("..."));
    // Only the displayed text is shortened. The stored label keeps all 80 characters.
    EXPECT_EQ(label->GetLabel(), wxString('W', 80));
}

TEST_F(CellControlTest, PictureIsCentredWhenAskedEvenWhenLargerThanTheControl)
{
    struct Case {
        long style;
        wxSize bitmap;
        wxPoint firstBlue;  // top-left of the drawn picture on the canvas
    } cases[] = {
        {wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, wxSize(30, 30), wxPoint(5, 5)},
        {wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, wxSize(10, 6), wxPoint(15, 17)},
        {0, wxSize(10, 6), wxPoint(10, 10)},
        {wxALIGN_CENTRE_VERTICAL, wxSize(10, 6), wxPoint(10, 17)},
    };
    // The control sits at (10, 10) with size 20 x 20. A centred 30 x 30 picture starts at 10 + (20
    // - 30) / 2 = 5, and a centred 10 x 6 picture at (15, 17). With no alignment it stays at (10,
    // 10).
    for (const Case& c : cases) {
        auto* picture = new StaticBitmap(table, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(20, 20), c.style);
        EXPECT_TRUE(picture->HasFlag(wxBORDER_NONE));
        picture->SetBitmap(SolidBitmap(c.bitmap.x, c.bitmap.y, *wxBLUE));
        wxBitmap painted = PaintOverRed(picture, wxSize(40, 40), wxPoint(10, 10));
        EXPECT_EQ(PixelAt(painted, c.firstBlue.x, c.firstBlue.y), *wxBLUE);
        // The pixel diagonally up and to the left must still be red, which proves the checked
        // point is the picture's corner.
        EXPECT_EQ(PixelAt(painted, c.firstBlue.x - 1, c.firstBlue.y - 1), *wxRED);
    }
}

TEST_F(CellControlTest, EmptyPictureDrawsNothing)
{
    auto* picture = new StaticBitmap(table, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(20, 20));
    EXPECT_FALSE(picture->GetBitmap().IsOk());
    wxBitmap painted = PaintOverRed(picture, wxSize(30, 30), wxPoint(0, 0));
    // The point (10, 10) lies inside the 20 x 20 control, yet nothing is drawn there.
    EXPECT_EQ(PixelAt(painted, 10, 10), *wxRED);
}

TEST_F(CellControlTest, OutsideATableTheyAreOrdinaryPaintedWindows)
{
    // With the panel as parent, the control is an ordinary window with a native handle, not
    // hosted.
    auto* label = new StaticText(panel, wxID_ANY, wxS("Label & more"), wxPoint(350, 10), wxSize(200, 22));
    auto* picture = new StaticBitmap(panel, wxID_ANY, wxEmptyString, wxPoint(350, 40), wxSize(40, 40),
                                     wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL);
    picture->SetBitmap(SolidBitmap(16, 16, *wxBLUE));
    EXPECT_NE(label->GetHandle(), nullptr);
    EXPECT_FALSE(label->IsHosted());
    EXPECT_EQ(label->GetParent(), panel);
    EXPECT_EQ(label->GetPosition(), wxPoint(350, 10));
    EXPECT_FALSE(label->AcceptsFocus());
    label->Refresh();
    picture->Refresh();
    label->Update();
    picture->Update();
    // Events are served so the repaints requested above are actually handled.
    ServeDeliveredInput();
    label->SetLabel(wxS("changed"));
    EXPECT_EQ(label->GetLabel(), "changed");
}

TEST_F(CellControlTest, HostedControlsKeepTheirGeometryWithoutAWindow)
{
    // The id, the name and the position are kept even though a hosted control has no native
    // window.
    auto* label = new StaticText(table, 42, wxS("x"), wxPoint(54, 2), wxSize(256, 22), 0, wxS("Label_Record_Title"));
    EXPECT_TRUE(label->IsHosted());
    EXPECT_EQ(label->GetId(), 42);
    EXPECT_EQ(label->GetName(), "Label_Record_Title");
    EXPECT_EQ(label->GetPosition(), wxPoint(54, 2));
    label->Move(wxPoint(6, 9));
    // The expected rect of 32 x 32 shows that the client size set here becomes the whole control
    // size.
    label->SetClientSize(32, 32);
    EXPECT_EQ(label->GetRect(), wxRect(6, 9, 32, 32));
    EXPECT_TRUE(label->SetFont(wxFontInfo(14).Family(wxFONTFAMILY_ROMAN)));
    EXPECT_GT(label->GetCharHeight(), 0);
    label->Destroy();  // an owner may free a control before attaching it
}

}  // namespace
