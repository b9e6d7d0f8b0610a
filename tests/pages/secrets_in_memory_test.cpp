// A record page leaves no copy of what it showed: after a record was shown, edited, saved and hidden
// again at sign-out, and the database closed, the heap holds no copy of its secrets. Secrets that the
// form kept covered (never drawn) must be gone altogether; texts that an input showed in clear are laid
// out for drawing by GTK, which frees its UTF-8 copies unwiped, so of those no wide copy (the program's
// or the toolkit's own) may stay. Freed blocks are kept aside meanwhile, so that a copy freed unwiped
// is found however soon the allocator would have reused its block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/app/global.h"
#include "core/desktop/secretinput.h"
#include "pages/panelaccounts.h"
#include "pages/panelfinancials.h"
#include "tests/support/heap_scan.h"
#include "tests/support/page_database.h"
#include "tests/support/recording_shell_services.h"

namespace {

struct Check {
    const char* name;
    const HeapScan::Secret& secret;
    bool drawn;  // shown in clear at some moment
};

class RecordPageSecrets : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!HeapScan::Available())
            GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
        static const bool prepared = (Global::CreateFontsAndColours(), Global::LoadBuiltInImages());
        ASSERT_TRUE(prepared);
        char pattern[] = "/tmp/brimlock-page-secrets-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/secrets.edb";
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        kept.reset(new HeapScan::KeptFreedBlocks());
    }
    void TearDown() override
    {
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        if (frame != nullptr)
            frame->Destroy();
        wxTheApp->ProcessIdle();
        kept.reset();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // A database file holding the record, opened and signed in, and the page showing its rows.
    template <class Page, class Record>
    Page* Open(Record& record, int (Database::*add)(Record*), const wxString& name)
    {
        {
            std::unique_ptr<Database> created = CreatePageDatabase(path);
            EXPECT_NE(nullptr, created);
            if (created == nullptr || ((*created).*add)(&record) < 0 || !created->Save(true, true))
                return nullptr;
        }
        frame = new wxFrame(nullptr, wxID_ANY, wxT("secrets"), wxPoint(0, 0), wxSize(1120, 705));
        frame->Show();
        Global::DatabaseInstance = OpenPageDatabase(path).release();
        if (Global::DatabaseInstance == nullptr)
            return nullptr;
        auto* page = new Page(frame, 10101, wxPoint(0, 0), wxSize(1000, 640), 0, name);
        page->Init();
        Global::SynchronizationLock->Lock();
        page->LoadData();
        Global::SynchronizationLock->Unlock();
        return page;
    }

    // Shows the first record, edits it with the change, saves, then signs out as the main window does
    // and closes the database.
    template <class Page>
    void ShowEditSaveAndSignOut(Page* page, const std::function<void()>& change)
    {
        ClickRow(page, 1);
        ASSERT_TRUE(page->HasCurrentRecord());
        SendCommand(page->FindWindow(Page::Facts.editId), wxEVT_BUTTON);
        ASSERT_EQ(PanelRecordView::EditModeEdit, page->GetEditMode());
        change();
        SendCommand(page->FindWindow(Page::Facts.saveId), wxEVT_BUTTON);
        ASSERT_EQ(PanelRecordView::EditModeView, page->GetEditMode());
        EXPECT_TRUE(shell.Messages().empty());
        Global::DatabaseInstance->SignOut();
        page->HideData();
        page->UnloadData();
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
    }

    // The record in the first slot of the file as saved.
    template <class Record>
    void Saved(void (Database::*load)(int, Record*), Record& record)
    {
        std::unique_ptr<Database> reopened = OpenPageDatabase(path);
        ASSERT_NE(nullptr, reopened);
        ((*reopened).*load)(0, &record);
    }

    // Puts a secret into a form input as typing does (changed, with its text event), without the
    // copies that the toolkit's ChangeValue would leave in the test's own heap.
    static void Type(wxWindow* page, const char* name, const HeapScan::Secret& secret)
    {
        auto* input = dynamic_cast<wxTextCtrl*>(page->FindWindow(wxString::FromUTF8(name)));
        ASSERT_NE(nullptr, input) << name;
        wxString text = secret.Text();
        SecretInput::Show(input, text);
        CryptoHelper::ShredString(text);
        input->MarkDirty();
        SendCommand(input, wxEVT_TEXT);
    }

    static bool Holds(const wxString& text, const HeapScan::Secret& secret)
    {
        wxString expected = secret.Text();
        const bool same = text == expected;
        CryptoHelper::ShredString(expected);
        return same;
    }

    // Once the page and its window are gone: nothing of a covered secret, no wide copy of a drawn one.
    void ExpectNoCopies(std::initializer_list<Check> checks)
    {
        frame->Destroy();
        frame = nullptr;
        wxTheApp->ProcessIdle();
        for (const Check& check : checks) {
            EXPECT_EQ("", HeapScan::Describe(check.drawn ? HeapScan::FindWide(check.secret)
                                                         : HeapScan::Find(check.secret)))
                << check.name;
        }
    }

    RecordingShellServices shell;
    std::unique_ptr<HeapScan::KeptFreedBlocks> kept;
    std::string folder;
    std::string path;
    wxFrame* frame = nullptr;
};

TEST_F(RecordPageSecrets, AnAccountShownEditedSavedAndHiddenLeavesNoCopy)
{
    // Stored: a custom password, an old one and a certificate (all shown covered), and notes.
    const HeapScan::Secret password, oldPassword, notes;
    const HeapScan::Secret certificate{HeapScan::Secret::HexDigits};
    // Typed in the edit: notes and a new password, both shown in clear.
    const HeapScan::Secret typedNotes, typedPassword;
    Account account;
    account.provider = wxT("site.example");
    account.signInId = wxT("someone");
    account.punctuation = wxT("1");
    account.passwordLength = wxT("12");
    account.securityTokenType = wxT("1");
    password.Into(account.password);
    oldPassword.Into(account.oldPassword);
    certificate.Into(account.certificate);
    notes.Into(account.accountInfo);
    auto* page = Open<PanelAccounts>(account, &Database::AddAccount, wxT("PageAccounts"));
    ASSERT_NE(nullptr, page);
    account.ShredData();

    ShowEditSaveAndSignOut(page, [&] {
        Type(page, "AccountInfo", typedNotes);
        Type(page, "GeneratedPassword", typedPassword);
    });
    Account saved;
    Saved(&Database::LoadAccount, saved);
    EXPECT_TRUE(Holds(saved.accountInfo, typedNotes));
    EXPECT_TRUE(Holds(saved.password, typedPassword));
    EXPECT_TRUE(Holds(saved.oldPassword, password));
    EXPECT_TRUE(Holds(saved.certificate, certificate));
    saved.ShredData();

    ExpectNoCopies({{"the stored password (now the old one)", password, false},
                    {"the old password it replaced", oldPassword, false},
                    {"the certificate", certificate, false},
                    {"the stored notes", notes, true},
                    {"the typed notes", typedNotes, true},
                    {"the typed password", typedPassword, true}});
}

TEST_F(RecordPageSecrets, ACardSwitchedToABankAccountAndBackLeavesNoCopy)
{
    // Stored texts longer than the card's typing limits: they are shown whole, kept in the number
    // caches while the kind changes, and cut to the card's lengths on the way back; the number is
    // copied.
    const HeapScan::Secret number, code, pin, notes, typedNotes;
    Financial card;
    card.accountType = wxT("1");
    card.title = wxT("card");
    card.date = wxT("05/2031");
    number.Into(card.accountNumber);
    code.Into(card.routingNumber);
    pin.Into(card.bicCode);
    notes.Into(card.note);
    auto* page = Open<PanelFinancials>(card, &Database::AddFinancial, wxT("PageFinancials"));
    ASSERT_NE(nullptr, page);
    card.ShredData();

    auto choose = [page](const char* name) {
        auto* radio = dynamic_cast<wxRadioButton*>(page->FindWindow(wxString::FromUTF8(name)));
        ASSERT_NE(nullptr, radio) << name;
        radio->SetValue(true);
        SendCommand(radio, wxEVT_RADIOBUTTON);
    };
    // The number's copy button, then the clipboard emptied as its clearing does.
    Global::Clipboard = wxTheClipboard;
    ShowEditSaveAndSignOut(page, [&] {
        SendCommand(page->FindWindow(wxT("CopyAccountNumber1")), wxEVT_BUTTON);
        choose("BankAccount");
        choose("PaymentCard");
        Type(page, "Note", typedNotes);
    });
    Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
    Global::Clipboard = nullptr;
    Financial saved;
    Saved(&Database::LoadFinancial, saved);
    EXPECT_TRUE(Holds(saved.accountNumber, number));
    EXPECT_EQ(4u, saved.routingNumber.length());
    EXPECT_EQ(20u, saved.bicCode.length());
    EXPECT_TRUE(Holds(saved.note, typedNotes));
    saved.ShredData();

    ExpectNoCopies({{"the card number", number, true},
                    {"the security code", code, true},
                    {"the PIN", pin, true},
                    {"the stored notes", notes, true},
                    {"the typed notes", typedNotes, true}});
}

}  // namespace
