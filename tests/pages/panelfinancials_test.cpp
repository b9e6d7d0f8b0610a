// The financials page: the controls in each mode, the switch between a bank account and a card, the
// number caches, dates that change only when the user changes them, and every field surviving a
// save, including texts the form could not type (longer than a limit, a year outside the list).
#include "tests/pages/financials_products_fixture.h"

#include <functional>

#include <wx/clipbrd.h>
#include <wx/combo.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>

#include "pages/panelfinancials.h"
#include "tests/support/font_scale.h"
#include "tests/support/outside_clipboard.h"

namespace {

// The page with its number caches in reach.
class FinancialsPage : public PanelFinancials {
public:
    using PanelFinancials::PanelFinancials;
    using PanelFinancials::accountNumber2Cache;
    using PanelFinancials::accountNumber3Cache;
};

// Fixture for the financials page: it stores records through the database, builds the page over
// them and offers helpers for the expiry choices, the kind radios and label texts.
class FinancialsTest : public RecordPageFixture<FinancialsPage, Financial> {
public:
    // Stores the records, then makes the page.
    void Open(const std::vector<Financial>& records)
    {
        // Each record is taken by value because AddFinancial wants a non-const pointer; a failed
        // add returns from Open at once, before any page is made.
        for (Financial record : records)
            ASSERT_GE(Global::DatabaseInstance->AddFinancial(&record), 0);
        // The page is built only after the records are stored, so its list starts out holding
        // them.
        page = Make(10102, wxT("PageFinancials"));
    }
    // Both expiry choices share the window name "ExpirationMonth": month first, then year.
    std::vector<wxComboBox*> Expiry()
    {
        // The two expiry choices share one window name, so they are told apart only by their order
        // among the page's children.
        std::vector<wxComboBox*> choices;
        for (wxWindow* child : page->GetChildren())
            if (child->GetName() == wxT("ExpirationMonth"))
                choices.push_back(static_cast<wxComboBox*>(child));
        // Month and Year below take the first and second match; with fewer than two matches, at()
        // throws std::out_of_range.
        return choices;
    }
    wxComboBox* Month() { return Expiry().at(0); }
    wxComboBox* Year() { return Expiry().at(1); }
    // SetValue on a radio button sends no event, so the command event is sent by hand to make the
    // page react as it would to a click.
    void ChooseKind(bool card)
    {
        auto* radio = Find<wxRadioButton>(card ? "PaymentCard" : "BankAccount");
        radio->SetValue(true);
        SendCommand(radio, wxEVT_RADIOBUTTON);
    }
    wxString Label(const char* name) { return Find<wxStaticText>(name)->GetLabel(); }
    // GetMonth counts from zero, so one is added, and %02d pads the result: the third month reads
    // "03", matching the strings in the month list.
    static wxString ThisMonth() { return wxString::Format(wxT("%02d"), wxDateTime::Now().GetMonth() + 1); }
    static wxString ThisYear() { return wxString::Format(wxT("%d"), wxDateTime::Now().GetYear()); }
};

// A bank-account record (kind "0") with every field filled, dated on a leap day, so a date that
// only a leap year has must survive the picker.
Financial Bank(const wxString& title)
{
    Financial r;
    r.accountType = wxT("0");
    r.title = title;
    r.accountNumber = wxT("000123456");
    r.routingNumber = wxT("123456789");
    r.bicCode = wxT("DEUTDEFF");
    r.iban = wxT("DE89370400440532013000");
    r.date = wxT("2016-02-29");
    r.note = wxT("daily limit 500");
    r.name = wxT("A. Owner");
    r.address1 = wxT("1 Main St");
    r.address2 = wxT("Suite 2");
    r.city = wxT("Springfield");
    r.state = wxT("IL");
    r.postalCode = wxT("62701");
    r.country = wxT("USA");
    r.phone = wxT("+1 555 0100");
    r.email = wxT("bank@bank.example.com");
    r.webSite = wxT("https://bank.example.com");
    r.lastUpdate = wxT("2013-12-31T23:59:59");
    return r;
}

// Built from Bank so that the address and contact fields match; in card mode number 2 is the
// security code and number 3 the PIN, which here live in routingNumber and bicCode, and the expiry
// text is stored as given, unparsed.
Financial Card(const wxString& title, const wxString& code, const wxString& expiry)
{
    Financial r = Bank(title);
    r.accountType = wxT("1");
    r.accountNumber = wxT("4111111111111111");
    r.routingNumber = code;
    r.bicCode = wxT("4321");
    r.iban.clear();
    r.date = expiry;
    return r;
}

// ---- the controls in each mode ----

struct ModeCase {
    // Used only to name the instantiated test.
    const char* label;
    // Brings the freshly opened page into the mode under test.
    std::function<void(FinancialsTest&)> enter;
    // The expected flags: fields enabled, fields editable, and a record being viewed.
    bool usable, editing, viewing;
};

// Each ModeCase runs as its own instance of the fixture, on a fresh page.
class FinancialModes : public FinancialsTest, public ::testing::WithParamInterface<ModeCase> {};

// Every case opens the same single record and differs only in the steps taken before the checks.
TEST_P(FinancialModes, SetTheControlsAsTheStateTableSays)
{
    Open({Bank(wxT("Savings"))});
    GetParam().enter(*this);
    const ModeCase& c = GetParam();
    // Fields take the edit background only while editing; in both view cases, with or without a
    // record, they take the view background.
    const wxColour background = c.editing ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundView;
    for (const char* name : {"AccountTitle", "AccountNumber1", "AccountNumber2", "AccountNumber3", "AccountNumber4",
                             "Note", "Name", "Address1", "Address2", "City", "State", "PostalCode", "Country",
                             "Phone", "Email"}) {
        // Only the view without a selected record leaves the fields disabled; all other modes
        // enable them.
        EXPECT_EQ(c.usable, Text(name)->IsEnabled()) << name;
        EXPECT_EQ(c.editing, Text(name)->IsEditable()) << name;
        EXPECT_EQ(background, Text(name)->GetBackgroundColour()) << name;
    }
    // The kind radios, the date picker and both expiry choices accept input only while editing,
    // even when the other date control is hidden.
    for (wxWindow* w : {Find("BankAccount"), Find("PaymentCard"), Find("Date"), static_cast<wxWindow*>(Month()),
                        static_cast<wxWindow*>(Year())})
        EXPECT_EQ(c.editing, w->IsEnabled()) << w->GetName();
    // The address is an editable text while editing and a link while a record is viewed; with no
    // record, neither is shown.
    EXPECT_EQ(c.editing, Find("Url")->IsShown());
    EXPECT_EQ(c.viewing, Find("GotoUrl")->IsShown());
    // The windows 11004 and 11005 are shown only while editing.
    EXPECT_EQ(c.editing, page->FindWindow(11004)->IsShown());
    EXPECT_EQ(c.editing, page->FindWindow(11005)->IsShown());
    // 11001 is enabled in both view cases and disabled while editing.
    EXPECT_EQ(!c.editing, page->FindWindow(11001)->IsEnabled());
    // 11002 is shown and enabled only while a record is viewed.
    EXPECT_EQ(c.viewing, page->FindWindow(11002)->IsShown());
    EXPECT_EQ(c.viewing, page->FindWindow(11002)->IsEnabled());
    // The record list is locked for as long as an edit is open.
    EXPECT_EQ(!c.editing, page->tableView->IsEnabled());
    // The last-update stamp is never editable, whatever the mode.
    EXPECT_FALSE(Text("LastUpdate")->IsEditable());
    // Copy, call and mail buttons stay usable in every mode.
    for (int id : {11152, 11153, 11154, 11155, 11156, 11157, 11166, 11265, 11266})
        EXPECT_TRUE(page->FindWindow(id)->IsEnabled() && page->FindWindow(id)->IsShown()) << id;
}

// With no step after Open, nothing is selected, which gives the view-without-record state.
const ModeCase ModeCases[] = {
    {"ViewNoRecord", [](FinancialsTest&) {}, false, false, false},
    {"ViewRecord", [](FinancialsTest& t) { t.Select(wxT("Savings")); }, true, false, true},
    {"Add", [](FinancialsTest& t) { t.Press(11001); }, true, true, false},
    {"Edit",
     [](FinancialsTest& t) {
         t.Select(wxT("Savings"));
         t.Press(11002);
     },
     true, true, false},
};

// The parameter's label becomes the test name, so labels must be unique and valid in a gtest name.
INSTANTIATE_TEST_SUITE_P(States, FinancialModes, ::testing::ValuesIn(ModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.label); });

// ---- the bank-account and card switch ----

struct KindCase {
    // Which kind's radio is chosen.
    bool card;
    const char* labels[4];  // numbers 1 to 3 and the date row
    // Expected field widths in pixels; 0 means the same width as the account-number field.
    int number2Width, number3Width;
    // Expected typing limits, in characters, of numbers 2 and 3.
    size_t number2Limit, number3Limit;
    // Expected tooltips of numbers 1 to 3.
    const char* tips[3];
};

// A bank account keeps numbers 2 and 3 at the column width with 50 characters each; a card narrows
// number 2 to 80 pixels and limits it to 4 characters and the PIN to 20.
const KindCase KindCases[] = {
    {false,
     {"Account number", "Routing number", "SWIFT/BIC", "Date"},
     0,
     0,
     50,
     50,
     {"Bank account number", "Routing number. Identifies financial institution managing the bank account.",
      "Optional. SWIFT code used to process financial transactions."}},
    {true,
     {"Credit/Debit card number", "CSC (card security code)", "PIN (ATM access code)", "Expiration Date"},
     80,
     0,
     4,
     20,
     {"Credit/Debit card number. It is recommended to enter number without spaces and other separators, you will be "
      "able to copy the number to clipboard and on most websites simply paste into the field.",
      "Optional. Card security code - 3 digit number from reverse side of the card is used in online transactions for "
      "enhanced security.",
      "Optional. PIN used for ATM transactions."}},
};

// Runs once for the bank kind and once for the card kind.
class FinancialKinds : public FinancialsTest, public ::testing::WithParamInterface<KindCase> {};

// Starts a new record, since the kind radios are usable only while editing.
TEST_P(FinancialKinds, LabelsLimitsSizesTooltipsAndVisibilityFollowTheChosenKind)
{
    const KindCase& c = GetParam();
    Open({});
    Press(11001);
    // The other kind is chosen first, so every checked property has been set by a switch into it,
    // not left over from the form's start.
    ChooseKind(true);  // from the other kind and back, so nothing is left of the first
    ChooseKind(false);
    ChooseKind(c.card);
    const char* numbers[] = {"AccountNumber1", "AccountNumber2", "AccountNumber3"};
    const char* labels[] = {"Label_AccountNumber1", "Label_AccountNumber2", "Label_AccountNumber3", "Label_Date"};
    // The four labels change with the kind: the three number rows and the date row.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wxString::FromUTF8(c.labels[i]), Label(labels[i]));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wxString::FromUTF8(c.tips[i]), Text(numbers[i])->GetToolTipText());
    // (0: as wide as the account number)
    const int column = Text("AccountNumber1")->GetSize().x;
    EXPECT_EQ(c.number2Width != 0 ? c.number2Width : column, Text("AccountNumber2")->GetSize().x);
    EXPECT_EQ(c.number3Width != 0 ? c.number3Width : column, Text("AccountNumber3")->GetSize().x);
    // Number 2 starts at the same point in both kinds, so the narrower card field does not move
    // the column.
    EXPECT_EQ(wxPoint(600, 136), Text("AccountNumber2")->GetPosition());
    // The fourth number row, its copy button and the date picker belong to a bank account only; a
    // card shows the two expiry choices in their place.
    for (const char* name : {"Label_AccountNumber4", "AccountNumber4", "CopyAccountNumber4", "Date"})
        EXPECT_EQ(!c.card, Find(name)->IsShown()) << name;
    EXPECT_EQ(c.card, Month()->IsShown());
    EXPECT_EQ(c.card, Year()->IsShown());

    // Typing stops at the kind's limit; number 1 keeps 50 in both kinds.
    const std::pair<const char*, size_t> limits[] = {
        {"AccountNumber1", 50}, {"AccountNumber2", c.number2Limit}, {"AccountNumber3", c.number3Limit}};
    // Each number field is emptied without an event, focused and then written one character at a
    // time, 60 in all, which is more than any limit.
    for (const auto& limit : limits) {
        wxTextCtrl* input = Text(limit.first);
        input->ChangeValue(wxEmptyString);
        input->SetFocus();
        for (int i = 0; i < 60; ++i)  // key by key, as typing does
            input->WriteText(wxT("7"));
        // For a card, number 2 keeps 4 characters of the 60 written; for a bank account it keeps
        // 50.
        EXPECT_EQ(limit.second, input->GetValue().length()) << limit.first;
    }
}

INSTANTIATE_TEST_SUITE_P(BankAndCard, FinancialKinds, ::testing::ValuesIn(KindCases),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.card ? "Card" : "Bank");
                         });

// A freshly built page with no records starts in bank mode with both expiry choices hidden and
// empty.
TEST_F(FinancialsTest, AfterInitTheEmptyFormIsABankAccountWithNothingUsable)
{
    Open({});
    EXPECT_TRUE(Find<wxRadioButton>("BankAccount")->GetValue());
    EXPECT_EQ(wxT("Routing number"), Label("Label_AccountNumber2"));
    EXPECT_TRUE(Find("Date")->IsShown());
    EXPECT_FALSE(Month()->IsShown());
    EXPECT_EQ(wxEmptyString, Month()->GetValue());
    EXPECT_EQ(wxEmptyString, Year()->GetValue());
}

// The stored card is edited later in this test; the first part works on a new record.
TEST_F(FinancialsTest, TheCachesGiveBackWhatWasTypedAfterASwitchToTheOtherKindAndBack)
{
    Open({Card(wxT("Visa"), wxT("321"), wxT("05/2016"))});
    Press(11001);
    // A 9-character routing number and a SWIFT code are typed into the bank form of the new
    // record.
    Type("AccountNumber2", wxT("123456789"));
    Type("AccountNumber3", wxT("DEUTDEFF"));
    ChooseKind(true);
    // The card field's 4-character limit shows only the first four digits, "1234", of the 9 typed.
    EXPECT_EQ(wxT("1234"), Text("AccountNumber2")->GetValue());
    ChooseKind(false);
    // Going back to a bank account restores the full 9 digits and the SWIFT code, so the cut was
    // made to the display only and the cache kept the typed text.
    EXPECT_EQ(wxT("123456789"), Text("AccountNumber2")->GetValue());
    EXPECT_EQ(wxT("DEUTDEFF"), Text("AccountNumber3")->GetValue());
    // This ends the new record, so the card can be selected from the list next.
    Press(11005);

    // Editing a card: the bank form shows the card's code and PIN, the card form gives them back.
    Select(wxT("Visa"));
    // The card's stored code and PIN go into the same two fields that a bank account uses for its
    // routing number and SWIFT code.
    Press(11002);
    ChooseKind(false);
    EXPECT_EQ(wxT("321"), Text("AccountNumber2")->GetValue());
    EXPECT_EQ(wxT("4321"), Text("AccountNumber3")->GetValue());
    // A routing number typed in bank mode is cut to "9876" in card mode and comes back whole
    // afterwards, just as for a new record.
    Type("AccountNumber2", wxT("987654321"));
    ChooseKind(true);
    EXPECT_EQ(wxT("9876"), Text("AccountNumber2")->GetValue());
    ChooseKind(false);
    EXPECT_EQ(wxT("987654321"), Text("AccountNumber2")->GetValue());

    // A card's secrets do not outlive the edit: cancel, hiding and a save shred the caches.
    EXPECT_FALSE(page->accountNumber2Cache.empty());
    // Hiding the data empties both caches at once.
    page->HideData();
    EXPECT_TRUE(page->accountNumber2Cache.empty());
    EXPECT_TRUE(page->accountNumber3Cache.empty());
    // The edit is ended without a save, and the caches are empty afterwards.
    Select(wxT("Visa"));
    Press(11002);
    Press(11005);
    EXPECT_TRUE(page->accountNumber2Cache.empty() && page->accountNumber3Cache.empty());
    Select(wxT("Visa"));
    // The edit is ended with a save this time, which must succeed without any message and still
    // leave both caches empty.
    Press(11002);
    Press(11004);
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_TRUE(page->accountNumber2Cache.empty() && page->accountNumber3Cache.empty());
    // Showing records fills no cache.
    Select(wxT("Visa"));
    page->HideData();
    Select(wxT("Visa"));
    EXPECT_TRUE(page->accountNumber2Cache.empty() && page->accountNumber3Cache.empty());
}

// A 4-digit card code fills the card's 4-character limit exactly and must not be cut; the bank
// record that follows must show its full routing number.
TEST_F(FinancialsTest, ARoutingNumberShowsWholeAfterACardAndAFourDigitCodeIsNeitherCutNorLost)
{
    Open({Card(wxT("Visa"), wxT("1234"), wxT("05/2016")), Bank(wxT("Savings"))});
    Select(wxT("Visa"));
    // The card's code appears whole in the narrow card field.
    EXPECT_EQ(wxT("1234"), Text("AccountNumber2")->GetValue());
    Select(wxT("Savings"));
    // After the card, number 2 shows all 9 digits, so no card limit is left behind on the field.
    EXPECT_EQ(wxT("123456789"), Text("AccountNumber2")->GetValue());
    // The routing number was shown, so an edit of another field validates and saves it.
    Press(11002);
    Type("Note", wxT("changed"));
    Press(11004);
    EXPECT_TRUE(shell.Messages().empty());
    // Stored() lists the records in the order they were added, so index 1 is the bank record
    // Savings.
    EXPECT_EQ(wxT("123456789"), Stored().at(1).routingNumber);
    EXPECT_EQ(wxT("changed"), Stored().at(1).note);

    // The card again, in a wider field: all four digits, after view and edit alike.
    Select(wxT("Visa"));
    EXPECT_EQ(wxT("1234"), Text("AccountNumber2")->GetValue());
    EXPECT_EQ(wxT("Optional. Card security code - 3 digit number from reverse side of the card is used in online "
                  "transactions for enhanced security."),
              Text("AccountNumber2")->GetToolTipText());
    Press(11002);
    EXPECT_EQ(wxT("1234"), Text("AccountNumber2")->GetValue());
}

// ---- every field survives a save ----

struct RoundTrip {
    // Names the instantiated test.
    const char* label;
    // The record as stored before the page opens it.
    Financial stored;
    std::function<void(Financial&)> expect;  // how the saved record differs from the stored one
    const char* subtitle;                    // of the record's row; null: not checked
};

class FinancialRoundTrip : public FinancialsTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FinancialRoundTrip, ASaveWithoutChangesKeepsEveryFieldAndTheRowReadsAsTheKind)
{
    // Every case stores a single record, edits it without typing anything, and saves.
    const RoundTrip& c = GetParam();
    Open({c.stored});
    // The list holds two items for one stored record, and the record itself is item 1.
    ASSERT_EQ(2u, page->GetRecords()->GetCount());
    if (c.subtitle != nullptr) {
        EXPECT_EQ(wxString::FromUTF8(c.subtitle), page->GetRecords()->Item(1)->subtitle);
    }
    // Every row carries the same subtitle prefix, whatever the kind.
    EXPECT_EQ(wxT(" - "), page->GetRecords()->Item(1)->subtitlePrefix);
    Select(c.stored.title);
    Press(11002);
    // The save must go through without a message and return the page to view mode.
    Press(11004);
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    // The expected record is the stored one after the case's expect function has changed it; most
    // cases use Same, so nothing changes.
    Financial expected = c.stored;
    c.expect(expected);
    const std::vector<Financial> saved = Stored();
    ASSERT_EQ(1u, saved.size());
    EXPECT_EQ(FieldsOf(expected), FieldsOf(saved[0]));
    // The save stamps a new last-update time, so the stamp must differ from the stored one.
    EXPECT_NE(c.stored.lastUpdate, saved[0].lastUpdate);
}

// Takes a copy of the record, changes it and returns it, so variants can be built in the static
// tables.
Financial With(Financial r, const std::function<void(Financial&)>& change)
{
    change(r);
    return r;
}

// The saved record is expected to equal the stored one.
void Same(Financial&) {}

// 150 characters, which is over the note's typing limit of 100 seen in the too-long test below.
const wxString LongText(wxT('L'), 150);

// Each stored value here is one the form could not have typed: text after a date, a year of zero,
// texts over their limits, card codes of 4 and 5 characters, and expiry texts that are not
// two-digit month slash year; all of them must be saved back as stored. Only a card's IBAN is
// dropped, and any kind other than "1" is saved as "0", which the Kind2 row shows as a bank
// account with the card's numbers.
const RoundTrip RoundTrips[] = {
    {"Bank", Bank(wxT("Savings")), Same, "Bank account: 000123456 / 123456789"},
    {"BankTrailingText", With(Bank(wxT("B")), [](Financial& r) { r.date = wxT("2014-12-31x"); }), Same,
     "Bank account: 000123456 / 123456789"},
    {"BankYearZero", With(Bank(wxT("B")), [](Financial& r) { r.date = wxT("0000-01-01"); }), Same,
     "Bank account: 000123456 / 123456789"},
    {"BankNoDate", With(Bank(wxT("B")), [](Financial& r) { r.date.clear(); }), Same,
     "Bank account: 000123456 / 123456789"},
    {"BankLongTexts",
     With(Bank(wxT("B")),
          [](Financial& r) {
              // The note is over its 100-character limit and the routing number, at 60 characters,
              // is over its limit of 50.
              r.note = LongText;
              r.routingNumber = wxString(wxT('9'), 60);
          }),
     Same, nullptr},
    {"CardFourDigitCodeOldYear", Card(wxT("Visa"), wxT("1234"), wxT("05/2016")), Same, "Credit/Debit card"},
    {"CardFiveCharacterCode", Card(wxT("Visa"), wxT("12345"), wxT("12/2099")), Same, "Credit/Debit card"},
    {"CardSlashYearFirst", Card(wxT("Visa"), wxT("123"), wxT("2014/12")), Same, "Credit/Debit card"},
    {"CardMonth13", Card(wxT("Visa"), wxT("123"), wxT("13/2020")), Same, "Credit/Debit card"},
    {"CardShortDate", Card(wxT("Visa"), wxT("123"), wxT("5/2020")), Same, "Credit/Debit card"},
    {"CardWithIban", With(Card(wxT("Visa"), wxT("123"), wxT("05/2016")), [](Financial& r) { r.iban = wxT("DE89"); }),
     [](Financial& r) { r.iban.clear(); }, "Credit/Debit card"},
    {"KindEmpty", With(Bank(wxT("K")), [](Financial& r) { r.accountType.clear(); }),
     [](Financial& r) { r.accountType = wxT("0"); }, "Bank account: 000123456 / 123456789"},
    {"Kind2", With(Card(wxT("K"), wxT("123"), wxT("05/2016")), [](Financial& r) { r.accountType = wxT("2"); }),
     [](Financial& r) { r.accountType = wxT("0"); }, "Bank account: 4111111111111111 / 123"},
    {"KindB", With(Bank(wxT("K")), [](Financial& r) { r.accountType = wxT("B"); }),
     [](Financial& r) { r.accountType = wxT("0"); }, "Bank account: 000123456 / 123456789"},
};

// Names the instances after their labels, such as Records/FinancialRoundTrip.Bank.
INSTANTIATE_TEST_SUITE_P(Records, FinancialRoundTrip, ::testing::ValuesIn(RoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.label); });

// ---- the date controls ----

struct DateCase {
    // Names the instantiated test.
    const char* label;
    std::vector<Financial> stored;     // the first is edited; none: a new record is added
    // The user's steps, run after the record has been opened for adding or editing.
    std::function<void(FinancialsTest&)> act;
    // Called only after the save, so cases based on today's date read the clock when they run.
    std::function<wxString()> expected;  // the saved date
};

class FinancialDates : public FinancialsTest, public ::testing::WithParamInterface<DateCase> {};

// A new record gets a title and numbers 1 and 2, the fields a save requires; a stored record is
// opened for editing.
TEST_P(FinancialDates, TheDateChangesOnlyWhenTheUserChangesItOrTheKind)
{
    const DateCase& c = GetParam();
    Open(c.stored);
    if (c.stored.empty()) {
        Press(11001);
        Type("AccountTitle", wxT("New"));
        Type("AccountNumber1", wxT("1"));
        Type("AccountNumber2", wxT("2"));
    } else {
        Select(c.stored[0].title);
        Press(11002);
    }
    c.act(*this);
    // The last stored record is checked: the only one when a record was edited, the added one
    // otherwise.
    Press(11004);
    EXPECT_TRUE(shell.Messages().empty());
    const std::vector<Financial> saved = Stored();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(c.expected(), saved.back().date);
}

// The date is stored as a picked ISO day for a bank account and as month slash year for a card;
// text the user never touched is saved as stored, and a change to either expiry choice rebuilds
// the text from both choices, with the current month standing in for a month that could not be
// read.
const DateCase DateCases[] = {
    // The picker shows today: that is what the new account stores, as its copy button copies it.
    {"NewBankUntouched", {}, [](FinancialsTest&) {}, [] { return wxDateTime::Today().Format(wxT("%Y-%m-%d")); }},
    {"NewBankPicked", {},
     [](FinancialsTest& t) { t.PickDate(t.Find<wxDatePickerCtrl>("Date"), wxDateTime(29, wxDateTime::Feb, 2016)); },
     [] { return wxString(wxT("2016-02-29")); }},
    {"NewCardShownMonth", {}, [](FinancialsTest& t) { t.ChooseKind(true); },
     [] { return FinancialsTest::ThisMonth() + wxT("/") + FinancialsTest::ThisYear(); }},
    {"NewCardChosen", {},
     [](FinancialsTest& t) {
         // The card kind is chosen first, which shows the expiry choices; then month "05" and the
         // third year of the list are picked.
         t.ChooseKind(true);
         t.Choose(t.Month(), wxT("05"));
         t.Choose(t.Year(), PanelFinancials::expirationYearStrings[2]);
     },
     [] { return wxT("05/") + PanelFinancials::expirationYearStrings[2]; }},
    {"ImportedCardNoteEdited", {Card(wxT("Visa"), wxT("1"), wxT("2014/12"))},
     [](FinancialsTest& t) { t.Type("Note", wxT("new note")); }, [] { return wxString(wxT("2014/12")); }},
    {"UnreadableExpiryMonthPicked", {Card(wxT("Visa"), wxT("1"), wxT("13/2020"))},
     [](FinancialsTest& t) { t.Choose(t.Month(), wxT("07")); }, [] { return wxString(wxT("07/2020")); }},
    {"UnreadableExpiryYearPicked", {Card(wxT("Visa"), wxT("1"), wxT("5/2020"))},
     [](FinancialsTest& t) { t.Choose(t.Year(), PanelFinancials::expirationYearStrings[1]); },
     [] { return FinancialsTest::ThisMonth() + wxT("/") + PanelFinancials::expirationYearStrings[1]; }},
    {"BankBecomesCard", {Bank(wxT("Savings"))}, [](FinancialsTest& t) { t.ChooseKind(true); },
     [] { return FinancialsTest::ThisMonth() + wxT("/") + FinancialsTest::ThisYear(); }},
    // An expiry is no day of a bank account: the picker shows none, and none is stored.
    {"CardBecomesBank", {Card(wxT("Visa"), wxT("1"), wxT("05/2016"))},
     [](FinancialsTest& t) {
         // Going back to a bank account leaves the card's code in number 2, so a routing number is
         // typed over it before the save.
         t.ChooseKind(false);
         t.Type("AccountNumber2", wxT("123456789"));
     },
     [] { return wxString(); }},
    {"BankWithBadDateEdited", {With(Bank(wxT("B")), [](Financial& r) { r.date = wxT("2014-12-31x"); })},
     [](FinancialsTest& t) { t.PickDate(t.Find<wxDatePickerCtrl>("Date"), wxDateTime(1, wxDateTime::Jan, 2020)); },
     [] { return wxString(wxT("2020-01-01")); }},
};

INSTANTIATE_TEST_SUITE_P(Edits, FinancialDates, ::testing::ValuesIn(DateCases),
                         [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.label); });

// The stored expiry and date are shown as they are, even a year outside the list, and a record
// whose text cannot be read shows empty choices.
TEST_F(FinancialsTest, TheDateControlsShowWhatIsStoredAndNothingInvented)
{
    // In the list (this year and the nine after it); the list itself is filled by the first page.
    const wxString laterYear = wxString::Format(wxT("%d"), wxDateTime::Now().GetYear() + 3);
    Open({Card(wxT("Old"), wxT("1"), wxT("05/2016")), Card(wxT("Later"), wxT("1"), wxT("06/") + laterYear),
          Card(wxT("Imported"), wxT("1"), wxT("2014/12")), Bank(wxT("Leap"))});
    // A year older than the list still appears as the combo box's value.
    Select(wxT("Old"));  // 2016 is older than the list
    EXPECT_EQ(wxT("05"), Month()->GetValue());
    EXPECT_EQ(wxT("2016"), Year()->GetValue());
    Select(wxT("Later"));
    EXPECT_EQ(wxT("06"), Month()->GetValue());
    EXPECT_EQ(laterYear, Year()->GetValue());
    // A year-first expiry text fills neither choice.
    Select(wxT("Imported"));
    EXPECT_EQ(wxEmptyString, Month()->GetValue());
    EXPECT_EQ(wxEmptyString, Year()->GetValue());
    Select(wxT("Leap"));
    // The stored leap day reaches the bank account's date picker unchanged.
    EXPECT_EQ(wxDateTime(29, wxDateTime::Feb, 2016), Find<wxDatePickerCtrl>("Date")->GetValue());

    // The choices are cleared for real: a new card starts at this month, not at the last card's.
    Select(wxT("Later"));
    Press(11001);
    EXPECT_EQ(wxEmptyString, Month()->GetValue());
    EXPECT_EQ(wxEmptyString, Year()->GetValue());
    // Only a switch to a card fills the empty choices, with the current month and year.
    ChooseKind(true);
    EXPECT_EQ(ThisMonth(), Month()->GetValue());
    EXPECT_EQ(ThisYear(), Year()->GetValue());
}

// A card's number, security code and PIN leave the clipboard as a password does; a bank account's
// numbers in the same rows (account, routing, SWIFT) are public enough to stay.
TEST_F(FinancialsTest, ACardsSecretsAreClearedFromTheClipboardABanksNumbersAreNot)
{
    // Points the page at the system clipboard for this test; on leaving, empties it, detaches it
    // and clears the auto-clear time, so later tests start without a pending clear.
    struct UsingTheClipboard {
        UsingTheClipboard() { Global::Clipboard = wxTheClipboard; }
        ~UsingTheClipboard()
        {
            Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
            Global::Clipboard = nullptr;
            Global::ClipboardAutoClearTime = wxDateTime();
        }
    } clipboard;
    // One card and one bank account: the same three copy buttons serve both kinds.
    Open({Card(wxT("Card"), wxT("737"), wxT("2030-01-01")), Bank(wxT("Bank"))});
    struct Row {
        int copyId;
        const char* card;
        const char* bank;
    };
    // Each copy id with the text it must put on the clipboard for the card and for the bank
    // account: the number, then number 2, then number 3.
    const Row rows[] = {{11152, "4111111111111111", "000123456"},
                        {11153, "737", "123456789"},
                        {11154, "4321", "DEUTDEFF"}};
    for (const bool card : {true, false}) {
        Select(card ? wxT("Card") : wxT("Bank"));
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << (card ? "card " : "bank ") << row.copyId);
            // The auto-clear time is reset before every press, so its validity afterwards comes
            // from that press alone.
            Global::ClipboardAutoClearTime = wxDateTime();
            Press(row.copyId);
            // The clipboard is read as another program would read it.
            EXPECT_EQ(card ? row.card : row.bank, ReadFromOutside());
            // Only a card's copy sets an auto-clear time.
            EXPECT_EQ(card, Global::ClipboardAutoClearTime.IsValid());
        }
    }
}

// A stored bank account without a date, or with one that is no day, shows no date, copies none and
// keeps none when it is saved: it is never given the day it was looked at.
TEST_F(FinancialsTest, ABankAccountWithoutADateShowsAndCopiesNoneAndSavesItUnchanged)
{
    // Makes the system clipboard available to the page and empties it on leaving, so no copied
    // text is left behind.
    struct UsingTheClipboard {
        UsingTheClipboard() { Global::Clipboard = wxTheClipboard; }
        ~UsingTheClipboard()
        {
            Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
            Global::Clipboard = nullptr;
        }
    } clipboard;
    // Two bank accounts whose dates are no day, plus Leap as a record with a date to compare
    // against.
    Open({With(Bank(wxT("No date")), [](Financial& r) { r.date.clear(); }),
          With(Bank(wxT("Not a day")), [](Financial& r) { r.date = wxT("2014-12-31x"); }), Bank(wxT("Leap"))});
    auto* picker = Find<wxDatePickerCtrl>("Date");
    // What the picker shows: the text of its entry.
    auto shown = [picker] {
        for (wxWindow* part : picker->GetChildren())
            if (auto* entry = dynamic_cast<wxComboCtrl*>(part))
                return entry->GetValue();
        ADD_FAILURE() << "the picker has no entry";
        return wxString(wxT("?"));
    };

    // Leap first proves the entry and the copy button work, so the empty results for the other two
    // records are meaningful.
    Select(wxT("Leap"));
    ASSERT_EQ(wxDateTime(29, wxDateTime::Feb, 2016), picker->GetValue());
    ASSERT_FALSE(shown().empty());
    Press(11156);  // "CopyDate"
    // The copied date uses the locale's date format, %x, not ISO.
    ASSERT_EQ(std::string(wxDateTime(29, wxDateTime::Feb, 2016).Format(wxT("%x")).utf8_str()), ReadFromOutside());
    // Neither record shows a date, and a copy puts an empty text on the clipboard.
    for (const wxString title : {wxT("No date"), wxT("Not a day")}) {
        SCOPED_TRACE(title);
        Select(title);
        EXPECT_FALSE(picker->GetValue().IsValid()) << picker->GetValue().FormatISODate();
        EXPECT_EQ(wxT(""), shown());
        Press(11156);
        EXPECT_EQ("", ReadFromOutside());
    }

    // Saved with another change, and saved again untouched: the stored text stays.
    Select(wxT("No date"));
    Press(11002);
    EXPECT_EQ(wxT(""), shown());
    Type("Note", wxT("checked"));
    Press(11004);
    Select(wxT("No date"));
    Press(11002);
    Press(11004);
    // The focus passing through the empty picker is no change of the date.
    Select(wxT("Not a day"));
    Press(11002);
    // The frame is raised so that its windows can take keyboard focus.
    frame->Raise();
    auto focus = [](wxWindow* window) {
        window->SetFocus();
        // Focus can arrive late, so events are processed while waiting, for up to 30000 rounds of
        // 2 ms, which is about a minute.
        for (int i = 0; i < 30000 && !window->HasFocus(); ++i) {
            wxYield();
            wxMilliSleep(2);
        }
        EXPECT_TRUE(window->HasFocus()) << window->GetName();
    };
    // Focus goes to the entry's inner text control when there is one, otherwise to the entry
    // itself.
    for (wxWindow* part : picker->GetChildren())
        if (auto* entry = dynamic_cast<wxComboCtrl*>(part))
            focus(entry->GetTextCtrl() != nullptr ? static_cast<wxWindow*>(entry->GetTextCtrl()) : entry);
    // Moving focus to the note takes it out of the empty picker, which must not count as picking a
    // date.
    focus(Text("Note"));
    Press(11004);
    EXPECT_TRUE(shell.Messages().empty());
    const std::vector<Financial> saved = Stored();
    // The three records keep their order: No date, then Not a day, then Leap.
    ASSERT_EQ(3u, saved.size());
    // After both saves the empty date stays empty, and the note change went through.
    EXPECT_EQ(wxT(""), saved[0].date);
    EXPECT_EQ(wxT("checked"), saved[0].note);
    // The unreadable text is saved as stored, and the picker still shows no date afterwards.
    EXPECT_EQ(wxT("2014-12-31x"), saved[1].date);
    EXPECT_FALSE(picker->GetValue().IsValid());
    EXPECT_EQ(wxT(""), shown());
}

// ---- checks before saving, the lists, links and refusals ----

TEST_F(FinancialsTest, MissingRequiredFieldsAreColouredAtOnceAndACardNeedsNoCode)
{
    // A save of a new record with only a padded note fails the checks.
    Open({});
    Press(11001);
    Type("Note", wxT("  padded  "));
    Press(11004);
    // All three required fields are coloured at once, not just the first one missing.
    for (const char* name : {"AccountTitle", "AccountNumber1", "AccountNumber2"})
        EXPECT_EQ(Global::ColourInputBackgroundError, Text(name)->GetBackgroundColour()) << name;
    // The note is trimmed even though the save was refused.
    EXPECT_EQ(wxT("padded"), Text("Note")->GetValue());
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    // The page is left in add mode with control events switched back on, so the user can go on
    // typing.
    EXPECT_TRUE(page->controlEventsEnabled);

    // Number 2 is left empty here: a card does not require a security code.
    Type("AccountTitle", wxT("Visa"));
    Type("AccountNumber1", wxT("4111"));
    ChooseKind(true);
    Press(11004);
    EXPECT_TRUE(shell.Messages().empty());
    // The card is stored with kind "1", the trimmed note and an empty code.
    ASSERT_EQ(1u, Stored().size());
    EXPECT_EQ(wxT("1"), Stored()[0].accountType);
    EXPECT_EQ(wxT("padded"), Stored()[0].note);
    EXPECT_EQ(wxEmptyString, Stored()[0].routingNumber);
}

// A second page is made, and the static lists must still hold exactly one set of entries.
TEST_F(FinancialsTest, TheExpiryListsAreFilledOnceForAnyNumberOfPages)
{
    Open({});
    auto* second = Make(10105, wxT("PageFinancials2"));
    // Twelve months and ten years, the years starting with the current one.
    EXPECT_EQ(12u, PanelFinancials::expirationMonthStrings.GetCount());
    EXPECT_EQ(10u, PanelFinancials::expirationYearStrings.GetCount());
    EXPECT_EQ(ThisYear(), PanelFinancials::expirationYearStrings[0]);
    // The second page's combo boxes are checked: filled from the shared lists, with the same
    // counts and month "12" last.
    page = second;
    ASSERT_EQ(2u, Expiry().size());
    EXPECT_EQ(12u, Month()->GetCount());
    EXPECT_EQ(wxT("12"), Month()->GetString(11));
    EXPECT_EQ(10u, Year()->GetCount());
}

// The URL contains an ampersand; GetLabelText drops mnemonic markers, so an equal label means the
// ampersand was kept as text.
TEST_F(FinancialsTest, TheLinkShowsTheRecordsAddressOrEmptyAndNothingWithoutARecord)
{
    Financial ampersand = Bank(wxT("Amp"));
    ampersand.webSite = wxT("https://bank.example.com/?a=1&b=2");
    Financial none = Bank(wxT("None"));
    none.webSite.clear();
    Open({ampersand, none});
    auto* link = Find<wxHyperlinkCtrl>("GotoUrl");
    Select(wxT("Amp"));
    EXPECT_EQ(ampersand.webSite, link->GetURL());
    EXPECT_EQ(ampersand.webSite, link->GetLabelText());
    // A record with no address leaves the link's URL and label empty.
    Select(wxT("None"));
    EXPECT_EQ(wxEmptyString, link->GetURL());
    EXPECT_EQ(wxEmptyString, link->GetLabelText());  // nothing that reads like a text of the record
    // Hiding the data empties the label and hides the link.
    page->HideData();
    EXPECT_EQ(wxEmptyString, link->GetLabelText());
    EXPECT_FALSE(link->IsShown());
}

// Every field at its typing limit with two-byte UTF-8 characters: 50 for the title, 200 for the
// four numbers, 800 for eight texts and 1000 for the URL, 2050 characters or 4100 bytes, over
// 4096.
TEST_F(FinancialsTest, ARecordTooLongForTheDatabaseIsRefusedAsTooLongAndTheFormKept)
{
    Open({});
    Press(11001);
    // Cyrillic text at every limit: about 2,100 characters, over 4,096 bytes once encoded.
    const wxString cyrillic = wxString::FromUTF8("\xD0\x96");
    Type("AccountTitle", wxString(cyrillic[0], 50));
    for (const char* name : {"AccountNumber1", "AccountNumber2", "AccountNumber3", "AccountNumber4"})
        Type(name, wxString(cyrillic[0], 50));
    for (const char* name : {"Note", "Name", "Address1", "Address2", "City", "State", "Country", "Email"})
        Type(name, wxString(cyrillic[0], 100));
    Type("Url", wxString(cyrillic[0], 1000));
    Press(11004);
    // Exactly one message, the add-too-long error, with an OK button and an error icon.
    ASSERT_EQ(1u, shell.Messages().size());
    EXPECT_EQ(RecordPage::AddTooLongText, shell.Messages()[0].text);
    EXPECT_EQ(wxOK | wxICON_ERROR, shell.Messages()[0].style);
    // Nothing is stored, the page stays in add mode, and the note still holds its 100 characters.
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    EXPECT_EQ(100u, Text("Note")->GetValue().length());
}

// ---- on a desktop ----

using FinancialsOnADesktopTest = OnADesktop<FinancialsTest>;

// The form's controls stand clear of each other and show the values a user stores whole, in both kinds
// and every mode, at the desktop's font and (the test below) at fonts 1.25 times as large: the date
// picker, at the toolkit's own height, reached 4 pixels over the "Note" field; at the larger fonts a
// card's longer labels moved the number column right, where a bank account's routing number and
// SWIFT/BIC, back at their fixed width, ran 25 pixels under their Copy buttons; and the fields cut a
// 19-digit card number, a 34-character IBAN and a 40-character e-mail address.
TEST_F(FinancialsOnADesktopTest, TheFormsControlsStandClearOfEachOtherInBothKinds)
{
    // Values as long as real ones: a 20-digit account number, a 34-character IBAN and a
    // 40-character e-mail address.
    Financial bank = Bank(wxT("Joint savings account, Example Bank"));
    bank.accountNumber = wxT("40702810412345678901");
    bank.routingNumber = wxT("021000021");
    bank.bicCode = wxT("DEUTDEFF500");
    bank.iban = wxT("LC55HEMM000100010012001200023015WX");
    bank.name = wxString::FromUTF8("Maria-Magdalena Wi\xC5\x9Bniewska-Kowalczyk");
    bank.address1 = wxT("1600 Pennsylvania Avenue NW, Suite 1200");
    bank.city = wxT("Saint-Jean-sur-Richelieu");
    bank.state = wxT("Newfoundland and Labrador");
    bank.postalCode = wxT("62701-1234");
    bank.country = wxT("Saint Vincent and the Grenadines");
    bank.phone = wxT("+44 (0) 20 7946 0958");
    bank.email = wxT("international.payments@examplebank.co.uk");
    // A 19-digit card number and an 8-character PIN.
    Financial card = Card(wxT("Visa"), wxT("1234"), wxT("05/2030"));
    card.accountNumber = wxT("4000123456789012345");
    card.bicCode = wxT("12345678");
    card.name = wxT("MARIA-MAGDALENA WISNIEWSKA-KOWALCZYK");
    card.email = bank.email;
    card.phone = bank.phone;
    Open({bank, card});
    // The steps run in order, each one from the state the step before it left, and each is named
    // after the state it produces.
    ExpectShownWholeAfter({
        {"the list alone", [] {}},
        {"a bank account shown", [this, bank] { Select(bank.title); }},
        {"editing it", [this] { Press(PanelFinancials::Facts.editId); }},
        {"switched to a card", [this] { ChooseKind(true); }},
        {"and back to a bank account", [this] { ChooseKind(false); }},
        {"a card shown", [this] {
             // Each new state starts by leaving the edit before.
             Press(PanelFinancials::Facts.cancelId);
             Select(wxT("Visa"));
         }},
        {"editing the card", [this] { Press(PanelFinancials::Facts.editId); }},
        {"a new record", [this] {
             Press(PanelFinancials::Facts.cancelId);
             Press(PanelFinancials::Facts.addId);
         }},
        {"a new card", [this] { ChooseKind(true); }},
        {"a new bank account", [this] { ChooseKind(false); }},
    });
}

// The desktop test is run again at fonts 1.25 times as large; its output is printed only on
// failure.
TEST(FinancialsOnADesktopAtOneAndAQuarter, TheFormsControlsStandClearOfEachOtherInBothKinds)
{
    std::string output;
    EXPECT_TRUE(
        RunAtFontScale("FinancialsOnADesktopTest.TheFormsControlsStandClearOfEachOtherInBothKinds", "1.25", output))
        << output;
}

}  // namespace

