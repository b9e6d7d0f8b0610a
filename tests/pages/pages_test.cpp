// The four record pages as the main window creates them: each builds its form on the shared
// lifecycle, lists its own kind of record and saves a new one into its own table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "core/store/database.h"
#include "core/app/global.h"
#include "pages/panelaccounts.h"
#include "pages/panelcontacts.h"
#include "pages/panelfinancials.h"
#include "pages/panelproducts.h"
#include "tests/support/layout_checks.h"
#include "tests/support/recording_shell_services.h"
#include "tests/support/serve_events.h"

namespace {

struct PageCase {
    const char* label;
    std::function<RecordPage*(wxWindow*)> create;
    const RecordPageFacts& facts;
    // Puts one record of the page's kind into the database.
    std::function<void(Database&)> addRecord;
    std::vector<const char*> requiredInputs;  // the required text inputs the test fills before saving
    std::function<int(Database&)> count;
};

// The size the main window gives a page in its client area (less the ribbon and the margins), where it
// builds its form: the buttons placed from the right edge stand where the program puts them.
const wxSize PageSize(1100, 618);

const PageCase Cases[] = {
    {"accounts",
     [](wxWindow* p) { return new PanelAccounts(p, 10101, wxPoint(0, 0), PageSize, 0, wxT("PageAccounts")); },
     PanelAccounts::Facts,
     [](Database& d) {
         Account r;
         r.provider = wxT("example.com");
         r.signInId = wxT("me");
         d.AddAccount(&r);
     },
     {"Provider", "Id"}, [](Database& d) { return d.GetNumberOfAccounts(); }},
    {"contacts",
     [](wxWindow* p) { return new PanelContacts(p, 10103, wxPoint(0, 0), PageSize, 0, wxT("PageContacts")); },
     PanelContacts::Facts,
     [](Database& d) {
         Contact r;
         r.firstName = wxT("Ann");
         d.AddContact(&r);
     },
     {"ContactGroup", "FirstName"}, [](Database& d) { return d.GetNumberOfContacts(); }},
    {"financials",
     [](wxWindow* p) {
         return new PanelFinancials(p, 10102, wxPoint(0, 0), PageSize, 0, wxT("PageFinancials"));
     },
     PanelFinancials::Facts,
     [](Database& d) {
         Financial r;
         r.title = wxT("Bank");
         d.AddFinancial(&r);
     },
     {"AccountTitle", "AccountNumber1", "AccountNumber2"}, [](Database& d) { return d.GetNumberOfFinancials(); }},
    {"products",
     [](wxWindow* p) { return new PanelProducts(p, 10104, wxPoint(0, 0), PageSize, 0, wxT("PageProducts")); },
     PanelProducts::Facts,
     [](Database& d) {
         Product r;
         r.productName = wxT("Editor");
         d.AddProduct(&r);
     },
     {"ProductCategory", "ProductName"}, [](Database& d) { return d.GetNumberOfProducts(); }},
};

class PagesTest : public ::testing::TestWithParam<PageCase> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brimlock-pages-XXXXXX";
        folder = mkdtemp(pattern);
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        std::unique_ptr<ByteArray> key(new ByteArray(Database::KeyLength));
        for (int i = 0; i < key->length; ++i)
            key->data[i] = static_cast<unsigned char>(i);
        Global::DatabaseInstance = Database::CreateDatabase(wxString::FromUTF8((folder + "/db.edb").c_str()), key.get(),
                                                            wxT("user"), wxT("pass"));
        ASSERT_NE(nullptr, Global::DatabaseInstance);
        frame = new wxFrame(nullptr, wxID_ANY, wxT("pages"), wxPoint(0, 0), wxSize(1120, 705));
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        std::filesystem::remove_all(folder);
    }

    RecordingShellServices shell;
    std::string folder;
    wxFrame* frame = nullptr;
};

TEST_P(PagesTest, BuildsItsFormListsItsKindAndSavesANewRecordIntoItsTable)
{
    const PageCase& c = GetParam();
    c.addRecord(*Global::DatabaseInstance);
    RecordPage* page = c.create(frame);
    ASSERT_TRUE(page->Init());
    for (int id : {c.facts.addId, c.facts.editId, c.facts.saveId, c.facts.cancelId, c.facts.addFocusId})
        EXPECT_NE(nullptr, page->FindWindow(id)) << id;
    EXPECT_EQ(c.facts.addId, page->FindWindow(wxString::FromUTF8(c.facts.addName))->GetId());
    EXPECT_NE(nullptr, page->FindWindow(wxT("Label_Title")));
    EXPECT_EQ(1u, page->GetRecords()->GetCount());

    page->LoadData();
    ASSERT_EQ(2u, page->GetRecords()->GetCount());
    EXPECT_NE(nullptr, page->GetRecords()->Item(1)->object);
    EXPECT_EQ(c.facts.imageWidth, page->GetRecords()->Item(1)->imageWidth);

    wxCommandEvent add(wxEVT_BUTTON, c.facts.addId);
    page->FindWindow(c.facts.addId)->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    for (const char* name : c.requiredInputs) {
        wxWindow* window = page->FindWindow(wxString::FromUTF8(name));
        if (auto* combo = dynamic_cast<wxComboBox*>(window)) {
            combo->ChangeValue(wxT("New"));
        } else {
            auto* input = dynamic_cast<wxTextCtrl*>(window);
            ASSERT_NE(nullptr, input) << name;
            input->ChangeValue(wxT("New"));
            input->MarkDirty();  // as typing does
        }
    }
    wxCommandEvent save(wxEVT_BUTTON, c.facts.saveId);
    page->FindWindow(c.facts.saveId)->GetEventHandler()->ProcessEvent(save);
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ(RecordPage::EditModeView, page->GetEditMode());
    EXPECT_EQ(2, c.count(*Global::DatabaseInstance));
    EXPECT_EQ(3u, page->GetRecords()->GetCount());
}

// In add mode every control of the form lies inside the page and every label shows its whole text,
// at the size the main window gives a page and at the shorter one a window manager's frame leaves:
// Save and Cancel follow the page's real height.
TEST_P(PagesTest, EveryControlShowsWholeInTheClientAreaThePageReallyHas)
{
    const PageCase& c = GetParam();
    RecordPage* page = c.create(frame);
    ASSERT_TRUE(page->Init());
    page->LoadData();
    wxCommandEvent add(wxEVT_BUTTON, c.facts.addId);
    page->FindWindow(c.facts.addId)->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(RecordPage::EditModeAdd, page->GetEditMode());
    // The page's size in the main window's client area, then that area 40 pixels shorter and
    // 20 narrower (a frame with a tall title bar and wide borders).
    for (const wxSize size : {wxSize(1100, 618), wxSize(1080, 578)}) {
        SCOPED_TRACE(std::to_string(size.GetWidth()) + "x" + std::to_string(size.GetHeight()));
        page->SetSize(size);
        // A notebook's tabs take their new size when the toolkit's event loop runs, as on a desktop.
        EXPECT_TRUE(ServeEventsUntil([page] {
            for (wxWindow* child : page->GetChildren()) {
                auto* book = dynamic_cast<wxBookCtrlBase*>(child);
                if (book != nullptr && (book->GetCurrentPage()->GetSize().GetWidth() > book->GetSize().GetWidth() ||
                                        book->GetCurrentPage()->GetSize().GetHeight() > book->GetSize().GetHeight()))
                    return false;
            }
            return true;
        }));
        EXPECT_THAT(layout_checks::LayoutProblems(page), ::testing::IsEmpty());
        const wxRect save = page->FindWindow(c.facts.saveId)->GetRect();
        EXPECT_EQ(size.GetHeight() - 34, save.y);
        EXPECT_EQ(size.GetWidth() - 260, save.x);
        EXPECT_EQ(size.GetHeight() - 20, page->FindWindow(wxT("TableView"))->GetSize().GetHeight());
    }
}

INSTANTIATE_TEST_SUITE_P(FourPages, PagesTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.label); });

}  // namespace
