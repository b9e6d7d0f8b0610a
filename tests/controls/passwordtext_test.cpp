/*
 * Tests PasswordTextCtrl: a field made with wxTE_PASSWORD keeps that style, and SetValue sends a
 * text event with the field's id each time it is called, even when the text does not change.
 */
#include "controls/passwordtext.h"
#include "tests/controls/controls_test_support.h"

using namespace controls_test;

namespace {

using PasswordTextCtrlTest = FrameFixture;

TEST_F(PasswordTextCtrlTest, EverySetValueReportsAChange)
{
    auto* field = new PasswordTextCtrl(panel, 7, wxEmptyString, wxPoint(10, 10), wxSize(160, 24),
                                       wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    EXPECT_TRUE(field->HasFlag(wxTE_PASSWORD));
    int changes = 0;
    // The handler checks the id of each event and counts the events.
    field->Bind(wxEVT_TEXT, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetId(), 7);
        ++changes;
    });
    field->SetValue("secret");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(field->GetValue(), "secret");
    field->SetValue("secret");  // the same text still reports
    EXPECT_EQ(changes, 2);
    field->SetValue("");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(field->GetValue(), "");
}

}  // namespace
