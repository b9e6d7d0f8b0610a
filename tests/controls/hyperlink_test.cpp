/*
 * Tests HyperlinkCtrl with its static OpenAddress hook swapped for a recorder, so a click lists
 * the address instead of opening it. SetUp installs the recorder and TearDown puts the saved hook
 * back. Each test gets a link made on the fixture's panel with no label and no address. ClickLink
 * raises the click event through the link's own handler. The tests check when a label shows, which
 * addresses AddressToOpen accepts and how it rewrites them, and that a handler on the panel stops
 * the link from opening anything.
 */
#include <vector>

#include "controls/hyperlink.h"
#include "tests/controls/controls_test_support.h"

using namespace controls_test;

namespace {

class HyperlinkCtrlTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // The recorder captures this fixture, so the hook must be put back in TearDown; a later
        // test would otherwise call into a destroyed fixture.
        saved = HyperlinkCtrl::OpenAddress;
        HyperlinkCtrl::OpenAddress = [this](const wxString& url) {
            opened.push_back(url);
            return true;
        };
        link = new HyperlinkCtrl(panel, 10305, "", "", wxPoint(10, 10), wxSize(430, 24),
                                 wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER);
    }
    void TearDown() override
    {
        HyperlinkCtrl::OpenAddress = saved;
        FrameFixture::TearDown();
    }
    void ClickLink()
    {
        // The event carries the address the link holds at the moment of the click.
        wxHyperlinkEvent event(link, link->GetId(), link->GetURL());
        link->GetEventHandler()->ProcessEvent(event);
    }

    std::function<bool(const wxString&)> saved;
    std::vector<wxString> opened;
    HyperlinkCtrl* link = nullptr;
};

TEST_F(HyperlinkCtrlTest, NewLabelShowsOnlyOnceTheAddressIsSet)
{
    // Made without label or address, the link shows nothing (the toolkit would show a blank).
    EXPECT_EQ(link->GetLabel(), "");
    link->SetLabelText("Tom & Jerry");
    // A label set before any address stays hidden.
    EXPECT_EQ(link->GetLabel(), "");
    link->SetURL("https://example.com/");
    EXPECT_EQ(link->GetLabel(), "Tom && Jerry");  // escaped, so the "&" shows as it is
    EXPECT_EQ(link->GetURL(), "https://example.com/");
    // A label set with SetLabel is kept as given when the address changes, unlike the empty-label
    // case above.
    link->SetLabel("plain");
    link->SetURL("https://example.org/");
    EXPECT_EQ(link->GetLabel(), "plain");
}

TEST_F(HyperlinkCtrlTest, OnlyWebAndMailAddressesAreOpened)
{
    struct Case {
        const char* url;
        const char* opens;
    } cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"  https://a.example/b?c=d ", "https://a.example/b?c=d"},
        {"HTTP://A.EXAMPLE", "HTTP://A.EXAMPLE"},
        {"mailto:ann@example.com", "mailto:ann@example.com"},
        {"ftp://files.example", "ftp://files.example"},
        {"example.com:8080/x", "http://example.com:8080/x"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"smb://host/share", ""},
        {"   ", ""},
    };
    // Streaming the address names the failing case in the report.
    for (const Case& c : cases)
        EXPECT_EQ(HyperlinkCtrl::AddressToOpen(c.url), c.opens) << c.url;
}

TEST_F(HyperlinkCtrlTest, ClickOpensUnlessAWindowAboveHandlesIt)
{
    link->SetURL("example.com");
    ClickLink();
    // A file: address is refused, so this second click adds nothing to opened.
    link->SetURL("file:///bin/sh");
    ClickLink();
    EXPECT_EQ(opened, (std::vector<wxString>{"http://example.com"}));
    int handledAbove = 0;
    // This handler does not Skip; the click is counted here, and the link then opens nothing.
    panel->Bind(wxEVT_HYPERLINK, [&](wxHyperlinkEvent&) { ++handledAbove; });
    link->SetURL("example.com");
    ClickLink();
    EXPECT_EQ(handledAbove, 1);
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
