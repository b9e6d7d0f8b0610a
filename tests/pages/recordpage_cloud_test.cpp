// Changes found by cloud synchronisation (recordpage_cloud.cpp), applied to the list, its rows and
// the form.
#include "tests/pages/recordpage_fixture.h"

#include "core/records/clouddataobject.h"

namespace {

TEST_F(RecordPageTest, ACloudRemovalOfTheEditedRecordDropsTheFormAndRefusesNothingElse)
{
    Open({wxT("pear"), wxT("apple"), wxT("fig")});
    Select(wxT("apple"));  // slot 1
    page->Press(NotesPage::Facts.editId);
    page->Type("Name", wxT("typed"));
    // A removal names only its slot and carries no record; slot 1 is apple's, the record open for
    // editing with unsaved typing.
    CloudDataObject removal(CloudDataObject::Removed, CloudDataTypeProducts, 1, nullptr);
    EXPECT_FALSE(page->CloudUpdate(&removal));
    // The removal shows only once the update completes: the form is then emptied and back in view
    // mode, with no record shown.
    page->CloudUpdateComplete();
    EXPECT_EQ(nullptr, page->Current());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ(wxEmptyString, page->Input("Name")->GetValue());
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("fig"), wxT("pear")}), Titles());

    auto* added = new Product();
    added->productName = wxT("melon");
    // Slot 2 follows pear at 0 and fig, which moved down from 2 to 1 when apple's slot was
    // removed.
    CloudDataObject addition(CloudDataObject::Added, CloudDataTypeProducts, 2, added);
    page->CloudUpdate(&addition);
    page->CloudUpdateComplete();
    // The added row is sorted in by title, after the row that hides the data.
    EXPECT_EQ((std::vector<wxString>{RecordPage::HideDataTitle, wxT("fig"), wxT("melon"), wxT("pear")}), Titles());
    ExpectConsistent();
}

}  // namespace
