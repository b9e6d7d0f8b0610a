// The products page: the controls in each mode, every field surviving a save (texts longer than a
// limit included), an expiration date that changes only when the user changes it, the category
// choices offered once whatever their case, the links, and a record too long for the database.
#include "tests/pages/financials_products_fixture.h"

#include <chrono>
#include <functional>
#include <thread>

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/hyperlink.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "web/web.h"

#include "pages/panelproducts.h"

namespace {

class ProductsTest : public RecordPageFixture<PanelProducts, Product> {
public:
    // Each record is stored before the page is made, so the page finds all of them when it loads.
    // The loop copies each record because AddProduct takes a non-const pointer, which leaves the
    // caller's vector untouched. A negative result records a fatal failure and returns from Open
    // before the page is built.
    void Open(const std::vector<Product>& records)
    {
        for (Product record : records)
            ASSERT_GE(Global::DatabaseInstance->AddProduct(&record), 0);
        page = Make(10104, wxT("PageProducts"));
    }
    wxComboBox* Category() { return Find<wxComboBox>("ProductCategory"); }
    wxCheckBox* EnableDate() { return Find<wxCheckBox>("EnableDate"); }
    // SetValue on a check box raises no event, so the checkbox event is sent by hand. The page
    // then reacts as it would to a user's click, for example by showing or hiding the date picker.
    void Tick(bool ticked)
    {
        EnableDate()->SetValue(ticked);
        SendCommand(EnableDate(), wxEVT_CHECKBOX);
    }
    // Reads the combo box's list in its own order. The tests compare it with ordered vectors, so
    // both the order and any duplicate would show.
    std::vector<wxString> Choices()
    {
        std::vector<wxString> choices;
        for (unsigned i = 0; i < Category()->GetCount(); ++i)
            choices.push_back(Category()->GetString(i));
        return choices;
    }
    // The six site-icon buttons share window name and id with their links.
    wxWindow* GotoButton(int n)
    {
        // Button n has id 11755 + n, so n = 3 looks for id 11758. Only the online tab is searched,
        // so n runs from 1 to 6, and the result is nullptr when no button matches.
        for (wxWindow* child : Find("PageOnlineInfo")->GetChildren())
            if (child->GetId() == 11755 + n && dynamic_cast<wxButton*>(child) != nullptr)
                return child;
        return nullptr;
    }
    // A red square as the cached touch icon of an address's site.
    static void WriteIcon(const wxString& address, int size)
    {
        // The whole square is filled with red 200, above the 100 that Opaque needs. The file path
        // is built from the address's domain, so addresses on one site share one cached icon.
        wxImage image(size, size);
        image.SetRGB(wxRect(0, 0, size, size), 200, 0, 0);
        const wxString path = Web::GetIconFilePath(Web::GetDomain(address), wxT("png"));
        // A full mkdir creates every missing parent folder, so SaveFile does not fail on a fresh
        // cache directory.
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    }
    // Whether the middle of a picture shows something (a missing icon is transparent).
    static bool Opaque(const wxBitmap& picture)
    {
        // An invalid bitmap counts as showing nothing. Otherwise only the centre pixel is read: it
        // must be non-transparent, or the image must have no alpha at all, and its red must exceed
        // 100.
        if (!picture.IsOk())
            return false;
        const wxImage image = picture.ConvertToImage();
        const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
        return (!image.HasAlpha() || image.GetAlpha(x, y) > 0) && image.GetRed(x, y) > 100;
    }
    wxHyperlinkCtrl* Link(int n)
    {
        // Link 0 lives on the contact tab and links 1 to 6 on the online tab. They use the same
        // 11755 + n ids as the buttons, and are told apart from them by their type.
        wxWindow* parent = Find(n == 0 ? "PageContactInfo" : "PageOnlineInfo");
        for (wxWindow* child : parent->GetChildren())
            if (child->GetId() == 11755 + n && dynamic_cast<wxHyperlinkCtrl*>(child) != nullptr)
                return static_cast<wxHyperlinkCtrl*>(child);
        return nullptr;
    }
};

Product Full(const wxString& name)
{
    // Every field gets a distinct, non-empty value, so a field lost or swapped in a save shows up
    // in the comparison. The old lastUpdate lets a test see that a save writes a new stamp.
    Product r;
    r.category = wxT("Software");
    r.productName = name;
    r.version = wxT("2.4.10");
    r.provider = wxT("Acme");
    r.note = wxT("bought in spring");
    r.ownerName = wxT("me@example.com");
    r.ownerCompany = wxT("Me Ltd");
    r.productCode = wxT("ABCD-1234");
    r.registrationCode = wxT("REG-5678-&");
    r.expirationDate = wxT("2030-01-31");
    r.phone = wxT("+1 555 0100");
    r.email = wxT("support@acme.example.com");
    r.webSite = wxT("https://acme.example.com");
    r.url1 = wxT("https://social.example.com/acme");
    r.url2 = wxT("https://two.example.com");
    r.url3 = wxT("https://three.example.com");
    r.url4 = wxT("https://four.example.com");
    r.url5 = wxT("https://five.example.com");
    r.url6 = wxT("https://six.example.com");
    r.lastUpdate = wxT("2013-12-31T23:59:59");
    return r;
}

// Takes the record by value, so Full's result is changed and returned as a copy. The original
// product is never touched.
Product With(Product r, const std::function<void(Product&)>& change)
{
    change(r);
    return r;
}

// ---- the controls in each mode ----

struct ModeCase {
    // usable is checked against the text fields being enabled. editing covers editability, the
    // edit colours and the shown address boxes, and viewing covers the links and the go-to
    // buttons.
    const char* label;
    std::function<void(ProductsTest&)> enter;
    bool usable, editing, viewing;
};

class ProductModes : public ProductsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ProductModes, SetTheControlsAsTheStateTableSays)
{
    Open({Full(wxT("Editor"))});
    const ModeCase& c = GetParam();
    // The mode is entered after Open, because Select and Press need the page that Open builds.
    c.enter(*this);
    // Both the text fields and the category box must carry one background colour, chosen only by
    // whether the case is editing.
    const wxColour background = c.editing ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView;
    for (const char* name : {"ProductName", "Version", "Provider", "Note", "OwnerName", "OwnerCompany", "ProductCode",
                             "RegistrationCode", "Phone", "Email"}) {
        EXPECT_EQ(c.usable, Text(name)->IsEnabled()) << name;
        EXPECT_EQ(c.editing, Text(name)->IsEditable()) << name;
        EXPECT_EQ(background, Text(name)->GetBackgroundColour()) << name;
    }
    for (wxWindow* w : {Find("ProductCategory"), Find("EnableDate"), Find("Date")})
        EXPECT_EQ(c.editing, w->IsEnabled()) << w->GetName();
    EXPECT_EQ(background, Category()->GetBackgroundColour());
    // The picker follows the box in every mode.
    EXPECT_EQ(EnableDate()->GetValue(), Find("Date")->IsShown());
    for (const char* name : {"Url", "Url1", "Url2", "Url3", "Url4", "Url5", "Url6"})
        EXPECT_EQ(c.editing, Find(name)->IsShown()) << name;
    // Link 0 has no go-to button, so the button checks start at 1.
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(c.viewing, Link(n)->IsShown()) << n;
        if (n > 0) {
            EXPECT_EQ(c.viewing, GotoButton(n)->IsEnabled()) << n;
        }
    }
    EXPECT_EQ(c.editing, page->FindWindow(11604)->IsShown());
    EXPECT_EQ(c.editing, page->FindWindow(11605)->IsShown());
    EXPECT_EQ(!c.editing, page->FindWindow(11601)->IsEnabled());
    EXPECT_EQ(c.viewing, page->FindWindow(11602)->IsShown());
    EXPECT_EQ(!c.editing, page->tableView->IsEnabled());
    // The last-update field is read-only in every mode, whatever the case's flags say.
    EXPECT_FALSE(Text("LastUpdate")->IsEditable());
    // These ids must stay enabled in all four modes.
    for (int id : {11741, 11742, 11743, 11744, 11750, 11751, 11850, 11851})
        EXPECT_TRUE(page->FindWindow(id)->IsEnabled()) << id;
}

const ModeCase ModeCases[] = {
    {"ViewNoRecord", [](ProductsTest&) {}, false, false, false},
    {"ViewRecord", [](ProductsTest& t) { t.Select(wxT("Editor (2.4.10)")); }, true, false, true},
    {"Add", [](ProductsTest& t) { t.Press(11601); }, true, true, false},
    {"Edit",
     [](ProductsTest& t) {
         // A record is selected before pressing 11602. In the view case, that id is shown only
         // once a record is being viewed.
         t.Select(wxT("Editor (2.4.10)"));
         t.Press(11602);
     },
     true, true, false},
};

INSTANTIATE_TEST_SUITE_P(States, ProductModes, ::testing::ValuesIn(ModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.label); });

// ---- every field survives a save; the row texts ----

struct RoundTrip {
    const char* label;
    Product stored;
    const char* title;
    const char* subtitle;
};

class ProductRoundTrip : public ProductsTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ProductRoundTrip, ASaveWithoutChangesKeepsEveryField)
{
    const RoundTrip& c = GetParam();
    Open({c.stored});
    // The stored record is read from item 1 of the page's records. The row texts are checked
    // before the record is selected.
    ItemDescriptor* row = page->GetRecords()->Item(1);
    EXPECT_EQ(wxString::FromUTF8(c.title), row->title);
    EXPECT_EQ(wxString::FromUTF8(c.subtitle), row->subtitle);
    Select(row->title);
    EXPECT_EQ(c.stored.note, Text("Note")->GetValue());
    EXPECT_EQ(c.stored.category, Category()->GetValue());
    // Editing starts and the save follows with no control touched. Any change in the stored fields
    // must then come from loading or saving itself.
    Press(11602);
    Press(11604);
    EXPECT_TRUE(shell.Messages().empty());
    const std::vector<Product> saved = Stored();
    ASSERT_EQ(1u, saved.size());
    // Every compared field must match the stored record. lastUpdate must differ from Full's old
    // stamp, since the save writes a new one.
    EXPECT_EQ(FieldsOf(c.stored), FieldsOf(saved[0]));
    EXPECT_NE(c.stored.lastUpdate, saved[0].lastUpdate);
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
}

const RoundTrip RoundTrips[] = {
    {"Full", Full(wxT("Editor")), "Editor (2.4.10)", "Software - Acme"},
    {"LongTexts",
     With(Full(wxT("Editor")),
          [](Product& r) {
              r.note = wxString(wxT('N'), 150);
              r.category = wxString(wxT('C'), 40);
              r.phone = wxString(wxT('5'), 30);
          }),
     "Editor (2.4.10)", "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC - Acme"},
    {"ExpiryWithTrailingText", With(Full(wxT("Editor")), [](Product& r) { r.expirationDate = wxT("2016-01-01x"); }),
     "Editor (2.4.10)", "Software - Acme"},
    {"NoExpiryVersionOrProvider",
     With(Full(wxT("Editor")),
          [](Product& r) {
              r.expirationDate.clear();
              r.version.clear();
              r.provider.clear();
          }),
     "Editor", "Software"},
    {"BlanksKept", With(Full(wxT("Editor")), [](Product& r) { r.category = wxT(" Software "); }),
     "Editor (2.4.10)", " Software  - Acme"},
};

INSTANTIATE_TEST_SUITE_P(Records, ProductRoundTrip, ::testing::ValuesIn(RoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.label); });

// ---- the expiration date ----

TEST_F(ProductsTest, TheExpirationDateChangesOnlyWhenTheUserChangesIt)
{
    Open({With(Full(wxT("Bad")), [](Product& r) { r.expirationDate = wxT("2016-01-01x"); }),
          With(Full(wxT("None")), [](Product& r) { r.expirationDate.clear(); })});
    // A stored date that cannot be read still ticks the box, but the picker falls back to today.
    Select(wxT("Bad (2.4.10)"));
    EXPECT_TRUE(EnableDate()->GetValue());
    EXPECT_EQ(wxDateTime::Today(), Find<wxDatePickerCtrl>("Date")->GetValue());
    // A picked date is stored.
    Press(11602);
    // 29 February 2028 exists because 2028 is a leap year, and it must be stored as "2028-02-29".
    PickDate(Find<wxDatePickerCtrl>("Date"), wxDateTime(29, wxDateTime::Feb, 2028));
    Press(11604);
    EXPECT_EQ(wxT("2028-02-29"), Stored()[0].expirationDate);
    // A cleared box stores none, whatever the picker shows; loading it hides the picker.
    Press(11602);
    Tick(false);
    EXPECT_FALSE(Find("Date")->IsShown());
    Press(11604);
    EXPECT_EQ(wxEmptyString, Stored()[0].expirationDate);
    // Stored() keeps insertion order, so index 0 is "Bad" and index 1 is "None".
    Select(wxT("None (2.4.10)"));
    EXPECT_FALSE(EnableDate()->GetValue());
    EXPECT_FALSE(Find("Date")->IsShown());
    // Ticking the box stores the picker's date.
    Press(11602);
    Tick(true);
    EXPECT_TRUE(Find("Date")->IsShown());
    Press(11604);
    // The box was ticked while the picker still held its start value, so today's date is stored.
    EXPECT_EQ(Today(), Stored()[1].expirationDate);
    // A new product without the box has none.
    Press(11601);
    Category()->ChangeValue(wxT("Games"));
    Type("ProductName", wxT("Chess"));
    Press(11604);
    // The new "Chess" product comes third in Stored(), with no expiry because its box was never
    // ticked.
    EXPECT_EQ(wxEmptyString, Stored()[2].expirationDate);
}

// ---- the category choices ----

TEST_F(ProductsTest, CategoriesAreOfferedOnceWhateverTheirCaseOrBlanks)
{
    Open({With(Full(wxT("A")), [](Product& r) { r.category = wxT("Software"); }),
          With(Full(wxT("B")), [](Product& r) { r.category = wxT("software "); }),
          With(Full(wxT("C")), [](Product& r) { r.category = wxT(" SOFTWARE"); }),
          With(Full(wxT("D")), [](Product& r) { r.category = wxT("Games"); }),
          With(Full(wxT("E")), [](Product& r) { r.category.clear(); })});
    // Three spellings of Software collapse into the first one seen, and the empty category is not
    // offered. "Games" follows in its first-seen place.
    EXPECT_EQ((std::vector<wxString>{wxT("Software"), wxT("Games")}), Choices());

    Press(11601);
    Category()->ChangeValue(wxT("  games "));
    Type("ProductName", wxT("Go"));
    Press(11604);
    // The typed category is stored trimmed but in its own case. The choices still show the "Games"
    // already offered.
    EXPECT_EQ(wxT("games"), Stored().back().category);
    EXPECT_EQ((std::vector<wxString>{wxT("Software"), wxT("Games")}), Choices());
    Press(11601);
    Category()->ChangeValue(wxT("Tools"));
    Type("ProductName", wxT("Saw"));
    Press(11604);
    // A category not offered yet is added at the end of the list.
    EXPECT_EQ((std::vector<wxString>{wxT("Software"), wxT("Games"), wxT("Tools")}), Choices());

    // The choices belong to the database that is open.
    page->UnloadData();
    // After the data is unloaded the list is empty, so choices never carry over from one database
    // to the next.
    EXPECT_TRUE(Choices().empty());
}

TEST_F(ProductsTest, MissingCategoryAndNameAreColouredAtOnceAndEditedTextsTrimmed)
{
    Open({});
    Press(11601);
    // A category and a name of blanks count as missing once trimmed.
    Category()->ChangeValue(wxT("   "));
    Type("ProductName", wxT("  "));
    Type("Version", wxT(" 1.0 "));
    Press(11604);
    // Both missing fields are coloured by a single save attempt. Only the trimmed texts are
    // written back, so the category box becomes empty and " 1.0 " becomes "1.0".
    EXPECT_EQ(Global::ColourInputBackgroundError, Category()->GetBackgroundColour());
    EXPECT_EQ(Global::ColourInputBackgroundError, Text("ProductName")->GetBackgroundColour());
    EXPECT_EQ(wxEmptyString, Category()->GetValue());
    EXPECT_EQ(wxT("1.0"), Text("Version")->GetValue());
    // The page stays in add mode with its events on, and no message box is shown.
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    EXPECT_TRUE(page->controlEventsEnabled);
    EXPECT_TRUE(shell.Messages().empty());

    // The next attempt resets both and colours only what is still missing.
    Category()->ChangeValue(wxT("Tools"));
    Press(11604);
    // The category, now filled, returns to the edit colour, and the still-blank name stays
    // coloured. Nothing is stored.
    EXPECT_EQ(Global::ColourInputBackgroundEdit, Category()->GetBackgroundColour());
    EXPECT_EQ(Global::ColourInputBackgroundError, Text("ProductName")->GetBackgroundColour());
    EXPECT_TRUE(Stored().empty());
}

// ---- links, go-to buttons, adding ----

TEST_F(ProductsTest, LinksShowTheAddressesOrEmptyAndTheGotoButtonsTheirSitesIcons)
{
    // Cached icons of the home page's and the first address's sites; none of the others'.
    Product stored = With(Full(wxT("Editor")), [](Product& r) {
        r.webSite = wxT("https://www.acme.test/");
        r.url1 = wxT("https://social.test/acme");
        r.url3.clear();
    });
    // Only the home page's site gets a 64-pixel icon and the first address's site a 32-pixel one.
    // url3 is cleared so that one link shows an empty address.
    WriteIcon(stored.webSite, 64);
    WriteIcon(stored.url1, 32);
    Open({stored});
    // The row icon comes from the home page's cached icon, scaled from 64 down to 24 pixels wide.
    EXPECT_TRUE(Opaque(page->GetRecords()->Item(1)->icon));
    EXPECT_EQ(24, page->GetRecords()->Item(1)->icon.GetWidth());
    // With the data hidden, every link must be blank and no button may show an icon.
    page->HideData();
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(wxEmptyString, Link(n)->GetURL()) << n;
        EXPECT_EQ(wxEmptyString, Link(n)->GetLabelText()) << n;
    }
    for (int n = 1; n <= 6; ++n)
        EXPECT_FALSE(Opaque(static_cast<wxButton*>(GotoButton(n))->GetBitmap())) << n;
    Select(wxT("Editor (2.4.10)"));
    EXPECT_TRUE(Opaque(Find<wxStaticBitmap>("BitmapIcon")->GetBitmap()));
    const wxString addresses[] = {stored.webSite, stored.url1, stored.url2, stored.url3,
                                  stored.url4, stored.url5, stored.url6};
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(addresses[n], Link(n)->GetURL()) << n;
        EXPECT_EQ(addresses[n], Link(n)->GetLabelText()) << n;  // an empty address shows nothing
        if (n > 0) {
            const wxBitmap picture = static_cast<wxButton*>(GotoButton(n))->GetBitmap();
            // Each button's picture is 32 pixels wide even when no icon is cached. Only button 1,
            // whose site has a cached icon, shows red.
            EXPECT_EQ(32, picture.GetWidth()) << n;
            EXPECT_EQ(n == 1, Opaque(picture)) << n;
        }
    }
}

TEST_F(ProductsTest, AddingStartsOnTheFirstTabAndARecordTooLongIsRefusedAsTooLong)
{
    Open({});
    // ChangeSelection moves to the third tab without a page-change event. Starting to add must
    // still bring back tab 0.
    Find<wxNotebook>("ProductTabs")->ChangeSelection(2);
    Press(11601);
    EXPECT_EQ(0, Find<wxNotebook>("ProductTabs")->GetSelection());
    // CJK text at every limit: about 1,630 characters, over 4,096 bytes once encoded.
    const wxString cjk = wxString::FromUTF8("\xE6\xBC\xA2");
    // cjk[0] is the single character repeated. The category gets 30 of it, the fields in the list
    // 100 each and the version 50.
    Category()->ChangeValue(wxString(cjk[0], 30));
    for (const char* name : {"ProductName", "Provider", "Note", "OwnerName", "OwnerCompany", "ProductCode",
                             "RegistrationCode", "Email", "Url", "Url1", "Url2", "Url3", "Url4", "Url5", "Url6"})
        Type(name, wxString(cjk[0], 100));
    Type("Version", wxString(cjk[0], 50));
    Press(11604);
    // The page answers with exactly one message, the too-long text, and stores nothing.
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(RecordPage::AddTooLongText, shell.Messages()[0].text);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    // The refused record stays in the form: the note still holds all 100 characters, so the user
    // can shorten it.
    EXPECT_EQ(100u, Text("Note")->GetValue().length());
}

// A key refused at a field's limit is told in the status bar, and only until the next key: a remark
// that stays on tells of a key long gone.
TEST_F(ProductsTest, AKeyRefusedAtTheLimitIsToldUntilTheNextKey)
{
    // The remark needs a status bar on the frame to be written to.
    frame->CreateStatusBar();
    Open({});
    Press(11601);
    wxTextCtrl* version = Text("Version");  // takes 50 characters
    version->ChangeValue(wxString(wxT('v'), 50));
    // The frame is raised, the field focused and the caret set at the end, so the simulated keys
    // reach the full field.
    frame->Raise();
    version->SetFocus();
    version->SetInsertionPointEnd();
    auto said = [this] { return frame->GetStatusBar()->GetStatusText(0); };
    // Yields so that the simulated input and the page's events are handled, for at most 60
    // seconds. It then returns the condition's final value.
    auto waitFor = [](const std::function<bool()>& reached) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!reached() && std::chrono::steady_clock::now() < deadline) {
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return reached();
    };
    ASSERT_TRUE(waitFor([&] { return version->HasFocus(); }));
    wxUIActionSimulator keys;
    // The field already holds 50 characters, so 'x' is refused and the value stays unchanged.
    keys.Char('x');
    EXPECT_TRUE(waitFor([&] { return said().StartsWith(wxT("This field holds at most 50 characters")); })) << said();
    EXPECT_EQ(wxString(wxT('v'), 50), version->GetValue());
    // The left-arrow key adds no text, yet it must still clear the remark.
    keys.Char(WXK_LEFT);
    EXPECT_TRUE(waitFor([&] { return said().empty(); })) << said();
}

// A paste longer than what a field still takes, pressed as Ctrl+V: what fits goes in at the caret
// and the status bar says that the rest was left out; a paste that fits goes in whole, unremarked.
TEST_F(ProductsTest, APasteLongerThanTheFieldTakesWhatFitsAndSaysSo)
{
    frame->CreateStatusBar();
    Open({});
    Press(11601);
    wxTextCtrl* version = Text("Version");  // takes 50 characters
    const struct {
        const char* label;
        wxString before;
        wxString pasted;
        wxString after;
        bool told;
    } cases[] = {
        {"longer than the field", wxT(""), wxString(wxT('a'), 30) + wxString(wxT('z'), 50), wxString(wxT('a'), 30) +
                                                                                              wxString(wxT('z'), 20),
         true},
        {"beside a text", wxT("v1."), wxString(wxT('b'), 60), wxT("v1.") + wxString(wxT('b'), 47), true},
        {"fitting", wxT("v"), wxT("2.0"), wxT("v2.0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        frame->Raise();
        version->SetFocus();
        version->ChangeValue(c.before);
        version->SetInsertionPointEnd();
        // The status text is cleared, so a remark left by an earlier case is not counted.
        frame->SetStatusText(wxEmptyString);
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object given to SetData.
        wxTheClipboard->SetData(new wxTextDataObject(c.pasted));
        wxTheClipboard->Close();
        wxUIActionSimulator keys;
        keys.Char('v', wxMOD_CONTROL);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits until the paste has changed the field, or the deadline passes.
        while (version->GetValue() == c.before && std::chrono::steady_clock::now() < deadline) {
            wxYield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(c.after, version->GetValue());
        // A paste counts as a user edit, so the field must be marked modified.
        EXPECT_TRUE(version->IsModified());
        const wxString said = frame->GetStatusBar()->GetStatusText(0);
        EXPECT_EQ(c.told, !said.empty()) << said;
        if (c.told) {
            // A remark must name the limit of 50.
            EXPECT_NE(wxString::npos, said.find(wxT("50"))) << said;
        }
    }
    // The clipboard is cleared, so the test leaves no pasted text behind.
    wxTheClipboard->Clear();
}

// A saved record's note names it; a long name is shortened in its middle, so that the note's own words
// show whole on the status line, whatever its font.
TEST_F(ProductsTest, ASavedRecordsNoteShortensALongNameInItsMiddle)
{
    frame->CreateStatusBar();
    Open({});
    // The third name has 30 + 53 + 17 = 100 characters. The note keeps its first 30 and its last
    // 17 around an ellipsis, while the 48-character name shows whole.
    const wxString a30(wxT('a'), 30), b18(wxT('b'), 18), c53(wxT('c'), 53);
    const struct {
        wxString name;
        wxString said;
    } cases[] = {
        {wxT("Editor"), wxT("Product \"Editor\" added and saved")},
        {a30 + b18, wxT("Product \"") + a30 + b18 + wxT("\" added and saved")},  // 48: whole
        {a30 + c53 + b18.Right(17), wxT("Product \"") + a30 + wxT("\u2026") + b18.Right(17) + wxT("\" added and saved")},
    };
    for (const auto& c : cases) {
        // Each case adds a new record with a category, so the save succeeds and writes its note.
        // The status text is cleared first so that only this save's note is read.
        Press(11601);
        Category()->ChangeValue(wxT("Tools"));
        Type("ProductName", c.name);
        frame->SetStatusText(wxEmptyString);
        Press(11604);
        EXPECT_EQ(c.said, frame->GetStatusBar()->GetStatusText(0));
    }
}

}  // namespace
