// The page refilled after an import lists the imported records from the texts the import kept (the
// database hands them over instead of decrypting the slots it has just encrypted): its rows must be
// exactly those a full listing gives. Apart from the refill's timing test, so the sanitizers run it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "tests/pages/import_dialog_buttons.h"
#include "pages/panelaccounts.h"
#include "pages/panelproducts.h"
#include "tests/pages/financials_products_fixture.h"
#include "tests/support/answering_file_chooser.h"

namespace {

// A row as the user sees it and the slot it stands for.
std::vector<wxString> ListedRowTexts(ItemDescriptorList* rows)
{
    std::vector<wxString> texts;
    for (size_t i = 0; i < rows->GetCount(); ++i) {
        const ItemDescriptor* row = rows->Item(i);
        texts.push_back(wxString::Format(wxT("%d|%s|%s|%s|%s|%s"), row->id, row->title, row->subtitlePrefix,
                                         row->subtitle, row->subtitleSuffix, row->group));
    }
    return texts;
}

// Answers every message box with OK and notes whether the database, once the import's clone took its
// place, held the new records' texts for the page's list (the refill comes after the count).
class ListingCountAndCheckKept : public wxModalDialogHook {
public:
    ListingCountAndCheckKept() { Register(); }
    ~ListingCountAndCheckKept() override { Unregister(); }
    std::vector<wxString> shown;
    bool kept = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        shown.push_back(box->GetMessage());
        kept = Global::DatabaseInstance != nullptr && Global::DatabaseInstance->HoldsKeptSlotTexts();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Imports csv through the page's import command into a page that already lists some records, and
// checks that the page took the texts the import kept and that its rows are exactly those a sign-in
// to the saved file lists on a page of its own, in the same order.
template <class Fixture>
void ExpectImportListedAsSignedIn(Fixture& fixture, const std::function<bool()>& import, const std::string& csv,
                                  const wxString& count, size_t rows)
{
    const std::string file = fixture.folder + "/import.csv";
    {
        std::ofstream out(file);
        out << csv;
    }
    AnsweringFileChooser chooser;
    chooser.answers.push_back(wxString::FromUTF8(file.c_str()));
    ListingCountAndCheckKept messages;
    ImportDialogButtons driver({wxT("ImportButtonFileDialog"), wxT("Save")});
    EXPECT_TRUE(import());
    driver.Stop();
    ASSERT_EQ(messages.shown, std::vector<wxString>{count});
    EXPECT_TRUE(messages.kept) << "the page decrypted the imported slots again";
    EXPECT_FALSE(Global::DatabaseInstance->HoldsKeptSlotTexts());
    ItemDescriptorList* shown = fixture.page->GetRecords();
    const std::vector<wxString> listed = ListedRowTexts(shown);
    ASSERT_EQ(listed.size(), rows);
    // A sign-in sorts the same way: the order itself is checked too.
    for (size_t i = 2; i < shown->GetCount(); ++i) {
        const ItemDescriptor* before = shown->Item(i - 1);
        const ItemDescriptor* row = shown->Item(i);
        ASSERT_LT(ItemDescriptor::CompareGroups(&before, &row), 0) << i;
    }

    Database* imported = Global::DatabaseInstance;
    std::unique_ptr<Database> reopened = OpenPageDatabase(fixture.path);
    ASSERT_NE(nullptr, reopened);
    Global::DatabaseInstance = reopened.get();
    auto* fresh = fixture.Make(10102, wxT("PageSignedIn"));
    const std::vector<wxString> signedIn = ListedRowTexts(fresh->GetRecords());
    Global::DatabaseInstance = imported;
    EXPECT_EQ(listed, signedIn);
}

// Names repeating those already listed and each other, letters beyond ASCII, a comma, quotes and a
// tab inside a field, blanks around, an empty field, letter case that sorts apart, and many rows so
// the rows are made and sorted on several threads.
class ImportListingTest : public RecordPageFixture<PanelAccounts, Account> {};

TEST_F(ImportListingTest, AccountsListedFromTheImportAreThoseASignInLists)
{
    const char* before[][2] = {{"shop.example.org", "ann"}, {"bank.example.org", "zed"}, {"shop.example.org", "ann"}};
    for (const auto& pair : before) {
        Account account;
        account.provider = wxString::FromUTF8(pair[0]);
        account.signInId = wxString::FromUTF8(pair[1]);
        ASSERT_GE(Global::DatabaseInstance->AddAccount(&account), 0);
    }
    ASSERT_TRUE(Global::DatabaseInstance->Save(true, false));
    page = Make(10101, wxT("PageAccounts"));
    ASSERT_EQ(page->GetRecords()->GetCount(), 4u);
    std::string csv = "Provider,\"Id (user name, email)\",Password,Account info\n"
                      "shop.example.org,ann,pw1,\n"
                      "shop.example.org,ann,pw2,other\n"
                      "Shop.example.org,Ann,pw3,\n"
                      "Z\xC3\xBC" "rich \xE6\x9D\xB1\xE4\xBA\xAC" ".example,\"b\xC3\xB6" "b, jr\",pw4,\n"
                      "\"quote \"\"site\"\"\",\"tab\there\",pw5,\n"
                      "  spaced.example.org  ,  padded  ,pw6,\n"
                      "empty-id.example.org,,pw7,\n"
                      "bank.example.org,amy,pw8,\n";
    for (int i = 0; i < 20000; ++i)
        csv += "site" + std::to_string((i * 37) % 500) + ".example.org,user" + std::to_string(i % 7) + ",p" +
               std::to_string(i) + ",\n";
    ExpectImportListedAsSignedIn(*this, [this] { return page->ImportAccounts(); }, csv,
                                 wxT("20008 online accounts imported; 1 header row skipped."), 20012);
    // Every record the page holds is shredded again, as after any listing.
    AccountList* list = page->GetAccountList();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        ASSERT_TRUE(node->GetData()->provider.empty() && node->GetData()->password.empty());
}

// Products, whose rows join several fields (name and version, category and provider).
class ImportListingProductsTest : public RecordPageFixture<PanelProducts, Product> {};

TEST_F(ImportListingProductsTest, ProductsListedFromTheImportAreThoseASignInLists)
{
    Product existing;
    existing.productName = wxT("Editor");
    existing.version = wxT("2");
    existing.category = wxT("Tools");
    existing.provider = wxT("Acme");
    ASSERT_GE(Global::DatabaseInstance->AddProduct(&existing), 0);
    ASSERT_TRUE(Global::DatabaseInstance->Save(true, false));
    page = Make(10101, wxT("PageProducts"));
    ASSERT_EQ(page->GetRecords()->GetCount(), 2u);
    const std::string csv = "Category,Product name,Version,Company/Provider\n"
                            "Tools,Editor,2,Acme\n"
                            "Tools,editor,,Acme\n"
                            ",Editor,2,\n"
                            "Spiele,\"G\xC3\xA4me, the\",1.0,\"Firma \"\"X\"\"\"\n"
                            "Tools,Editor,10,Acme\n";
    ExpectImportListedAsSignedIn(*this, [this] { return page->ImportProducts(); }, csv,
                                 wxT("5 products imported; 1 header row skipped."), 7);
}

}  // namespace
