#ifndef BRIMLOCK_TESTS_PAGES_FINANCIALS_PRODUCTS_FIXTURE_H
#define BRIMLOCK_TESTS_PAGES_FINANCIALS_PRODUCTS_FIXTURE_H

// A record page (financials, products, contacts) over a real .edb file in a temporary folder,
// signed in and loaded as at the first sign-in, with helpers that act as the user does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "controls/itemdescriptor.h"
#include "controls/tableview.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "tests/support/layout_checks.h"
#include "tests/support/page_database.h"
#include "tests/support/picture_arrivals.h"
#include "tests/support/recording_shell_services.h"
#include "tests/support/window_manager.h"

// Exposes what the tests look at besides the controls.
template <class Page>
class ExposedPage : public Page {
public:
    using Page::Page;
    using Page::controlEventsEnabled;
    using Page::rowIcon;
};

inline void LoadAll(Database& database, std::vector<Financial>& records)
{
    for (int i = 0; i < database.GetNumberOfFinancials(); ++i) {
        records.emplace_back();
        database.LoadFinancial(i, &records.back());
    }
}

inline void LoadAll(Database& database, std::vector<Contact>& records)
{
    for (int i = 0; i < database.GetNumberOfContacts(); ++i) {
        records.emplace_back();
        database.LoadContact(i, &records.back());
    }
}

inline void LoadAll(Database& database, std::vector<Product>& records)
{
    for (int i = 0; i < database.GetNumberOfProducts(); ++i) {
        records.emplace_back();
        database.LoadProduct(i, &records.back());
    }
}

template <class Page, class Record>
class RecordPageFixture : public ::testing::Test {
public:
    using Exposed = ExposedPage<Page>;

protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brimlock-finprod-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/db.edb";
        Global::CreateFontsAndColours();  // the mode colours the tests compare
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        Global::DatabaseInstance = CreatePageDatabase(path).release();
        ASSERT_NE(nullptr, Global::DatabaseInstance);
        ASSERT_TRUE(Global::DatabaseInstance->Save(true, true));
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

public:
    // A new page over the records stored so far, loaded as at sign-in.
    Exposed* Make(int id, const wxString& name)
    {
        const wxSize size = pageSize.IsFullySpecified() ? pageSize : frame->GetClientSize();
        auto* made = new Exposed(frame, id, pagePosition, size, wxTAB_TRAVERSAL, name);
        made->Init();
        Global::SynchronizationLock->Lock();
        made->LoadData();
        Global::SynchronizationLock->Unlock();
        WaitForPictures();
        return made;
    }

    template <class W = wxWindow>
    W* Find(const char* name)
    {
        W* window = dynamic_cast<W*>(page->FindWindow(wxString::FromUTF8(name)));
        EXPECT_NE(nullptr, window) << name;
        return window;
    }
    wxTextCtrl* Text(const char* name) { return Find<wxTextCtrl>(name); }
    // Typing: the input sends its text event and counts as changed by the user.
    void Type(const char* name, const wxString& text)
    {
        wxTextCtrl* input = Text(name);
        input->SetMaxLength(0);  // SetValue would empty the input over its limit; typing stops there
        input->SetValue(text);
        input->MarkDirty();
    }
    void Press(int id)
    {
        wxWindow* button = page->FindWindow(id);
        ASSERT_NE(nullptr, button) << id;
        SendCommand(button, wxEVT_BUTTON);
        WaitForPictures();
    }
    // A click on the row with this title.
    void Select(const wxString& title)
    {
        ItemDescriptorList* rows = page->GetRecords();
        for (size_t i = 0; i < rows->GetCount(); ++i) {
            if (rows->Item(i)->title == title) {
                ClickRow(page, static_cast<int>(i));
                // The form's pictures come from workers: as a user sees them a moment later.
                WaitForPictures();
                return;
            }
        }
        ADD_FAILURE() << "no row " << title;
    }
    void Choose(wxComboBox* choice, const wxString& text)
    {
        const int index = choice->FindString(text, true);
        ASSERT_NE(wxNOT_FOUND, index) << text;
        choice->SetSelection(index);
        SendCommand(choice, wxEVT_COMBOBOX);
    }
    void PickDate(wxDatePickerCtrl* picker, const wxDateTime& day)
    {
        picker->SetValue(day);
        wxDateEvent event(picker, day, wxEVT_DATE_CHANGED);
        picker->GetEventHandler()->ProcessEvent(event);
    }
    // What the file on disk holds in every slot.
    std::vector<Record> Stored()
    {
        std::vector<Record> records;
        std::unique_ptr<Database> database = OpenPageDatabase(path);
        EXPECT_NE(nullptr, database);
        if (database != nullptr)
            LoadAll(*database, records);
        return records;
    }
    static wxString Today() { return wxDateTime::Today().Format(wxT("%Y-%m-%d")); }

    RecordingShellServices shell;
    std::string folder;
    std::string path;
    wxFrame* frame = nullptr;
    Exposed* page = nullptr;
    // Where Make puts the page: over the frame's whole client area, unless a test puts it where the
    // main window does (10, 40 and the client area less 20 by 40).
    wxPoint pagePosition{0, 0};
    wxSize pageSize{wxDefaultSize};
};

// The fixture on a desktop: a window manager frames the window first, and the page stands where the
// main window puts its pages.
template <class Fixture>
class OnADesktop : public Fixture {
public:
    struct Step {
        const char* what;
        std::function<void()> take;
    };
    // Takes the steps in turn; after each, once the toolkit has done what it brings (and `settled` has
    // waited for, or checked, what the step must show), every shown control of the page shows whole,
    // inside the page and clear of the others, and every field the whole of a short value.
    void ExpectShownWholeAfter(std::initializer_list<Step> steps, const std::function<void()>& settled = [] {})
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.take();
            settled();
            wxTheApp->ProcessIdle();
            EXPECT_THAT(layout_checks::LayoutProblems(this->page), ::testing::IsEmpty());
            EXPECT_THAT(layout_checks::CutValueProblems(this->page), ::testing::IsEmpty());
        }
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowManager::Start());
        Fixture::SetUp();
        ASSERT_TRUE(WindowManager::WaitUntilFramed(this->frame));
        // The page stands where the main window puts it, in the client area of the size asked for.
        ASSERT_TRUE(WindowManager::WaitUntilSized(this->frame, wxSize(1100, 680)));
        this->pagePosition = wxPoint(10, 40);
        this->pageSize = this->frame->GetClientSize() - wxSize(20, 40);
    }
};

// Every field but the last update, side by side, for readable failures.
template <class Record>
std::vector<wxString> FieldsOf(const Record& record)
{
    std::vector<wxString> fields;
    for (auto field : Record::Fields)
        fields.push_back(record.*field);
    fields.pop_back();
    return fields;
}

#endif
