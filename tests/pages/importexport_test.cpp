// A page's import command: the dialog opens over the page, the chosen file is imported, the database
// file on disk holds the records and the page shows them as rows.
#include <gtest/gtest.h>

#include <fstream>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "tests/pages/import_dialog_buttons.h"
#include "pages/panelproducts.h"
#include "tests/pages/financials_products_fixture.h"
#include "tests/support/answering_file_chooser.h"

namespace {

class ImportIntoPageTest : public RecordPageFixture<PanelProducts, Product> {};

// Answers every message box with OK and keeps its text.
class MessageTexts : public wxModalDialogHook {
public:
    std::vector<wxString> shown;
    MessageTexts() { Register(); }
    ~MessageTexts() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        shown.push_back(box->GetMessage());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(ImportIntoPageTest, ImportedRecordsAreOnDiskAndShownAsRows)
{
    MessageTexts messages;
    page = Make(10104, wxT("PageProducts"));
    const std::string file = folder + "/products.csv";
    std::ofstream(file) << "Product name,Company/Provider,Category\nLock,Acme,Security\nSaw,\"Tools, Inc\",\n";
    AnsweringFileChooser chooser;
    chooser.answers.push_back(wxString::FromUTF8(file.c_str()));
    ImportDialogButtons driver({wxT("ImportButtonFileDialog"), wxT("Save")});
    const unsigned generation = Global::OpenDatabaseGeneration.load();
    EXPECT_TRUE(page->ImportProducts());
    driver.Stop();
    EXPECT_EQ(messages.shown, std::vector<wxString>{wxT("2 products imported; 1 header row skipped.")});
    // The page was filled anew: a cloud change list computed before must not be applied to its rows.
    EXPECT_NE(generation, Global::OpenDatabaseGeneration.load());

    const std::vector<Product> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].provider, wxT("Tools, Inc"));
    EXPECT_EQ(stored[1].category, wxT(""));  // a mapped empty cell
    ASSERT_EQ(page->GetRecords()->GetCount(), 3u);  // the HideDataRow and one row each
    std::vector<wxString> titles;
    for (size_t i = 1; i < 3; ++i)
        titles.push_back(page->GetRecords()->Item(i)->title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<wxString>{wxT("Lock"), wxT("Saw")}));

    // A cancelled import changes nothing.
    ImportDialogButtons cancel({wxT("Cancel")});
    EXPECT_FALSE(page->ImportProducts());
    EXPECT_EQ(Stored().size(), 2u);
}

}  // namespace
