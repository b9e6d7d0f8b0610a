#ifndef BRIMLOCK_TESTS_DIALOGS_SUPPORT_H
#define BRIMLOCK_TESTS_DIALOGS_SUPPORT_H

// Shared by the dialog tests: message boxes answered by a modal-dialog hook, a modal dialog driven by a
// timer from inside its own loop, a temporary folder, and real database files made in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"

namespace dialogtest {

// Answers every message box without showing it and records what it said. Other modal dialogs (the
// ones under test) are shown normally.
class MessageBoxes : public wxModalDialogHook {
public:
    struct Shown {
        wxString caption;
        wxString message;
        long style;
    };
    std::vector<Shown> shown;
    std::deque<int> answers;  // wxID_YES, wxID_NO, ...; wxID_OK for an OK box when empty

    MessageBoxes() { Register(); }
    ~MessageBoxes() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        wxMessageDialogBase* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr)
            return wxID_NONE;
        shown.push_back({box->GetCaption(), box->GetMessage(), box->GetMessageDialogStyle()});
        if (answers.empty())
            return (box->GetMessageDialogStyle() & wxYES_NO) ? wxID_NO : wxID_OK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Exit(wxDialog*) override {}
};

// Runs dialog->ShowModal() while a timer calls step every 20 ms from inside the modal loop, until step
// returns true. A dialog that does not end within the time limit ends with TimedOut.
const int TimedOut = -2;
inline int RunModal(wxDialog* dialog, std::function<bool()> step)
{
    class Driver : public wxTimer {
    public:
        Driver(wxDialog* dialog, std::function<bool()> step) : dialog(dialog), step(std::move(step)) {}
        void Notify() override
        {
            if (!dialog->IsModal())
                return;
            if (++ticks > 1000) {
                dialog->EndModal(TimedOut);
                return;
            }
            if (!done)
                done = step();
        }

    private:
        wxDialog* dialog;
        std::function<bool()> step;
        int ticks = 0;
        bool done = false;
    };
    Driver driver(dialog, std::move(step));
    driver.Start(20);
    const int result = dialog->ShowModal();
    driver.Stop();
    return result;
}

// The first window below dialog with that name (the dialog's own name may be the same as a child's).
inline wxWindow* Descendant(wxWindow* dialog, const wxString& name)
{
    for (wxWindow* child : dialog->GetChildren()) {
        if (child->GetName() == name)
            return child;
        if (wxWindow* found = Descendant(child, name))
            return found;
    }
    return nullptr;
}

// Clicks a button as the user would, through the toolkit's event processing.
inline void Press(wxWindow* dialog, const wxString& buttonName)
{
    wxWindow* button = Descendant(dialog, buttonName);
    ASSERT_NE(button, nullptr) << buttonName;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->HandleWindowEvent(click);
}

// Every shown control of the dialog lies inside its client area, and every label's text shows whole
// within the label's fixed size (in the font the label ended up with).
inline void ExpectEverythingShows(wxWindow* dialog)
{
    const wxRect client(dialog->GetClientSize());
    for (wxWindow* child : dialog->GetChildren()) {
        if (!child->IsShown())
            continue;
        SCOPED_TRACE(child->GetName());
        EXPECT_TRUE(client.Contains(child->GetRect())) << child->GetRect().x << "," << child->GetRect().y << " "
                                                     << child->GetRect().width << "x" << child->GetRect().height;
        if (wxStaticText* label = dynamic_cast<wxStaticText*>(child)) {
            wxClientDC dc(label);
            dc.SetFont(label->GetFont());
            wxCoord width = 0, height = 0;
            dc.GetMultiLineTextExtent(label->GetLabelText(), &width, &height);
            EXPECT_LE(width, label->GetSize().GetWidth()) << label->GetLabelText();
            EXPECT_LE(height, label->GetSize().GetHeight()) << label->GetLabelText();
        }
    }
}

template <class T>
T* Child(wxWindow* dialog, const wxString& name)
{
    return dynamic_cast<T*>(Descendant(dialog, name));
}

inline std::vector<wxString> FilesIn(const wxString& folder)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

inline wxMemoryBuffer ReadFile(const wxString& path)
{
    wxMemoryBuffer bytes;
    wxFile file(path);
    if (file.IsOpened()) {
        const size_t n = static_cast<size_t>(file.Length());
        file.Read(bytes.GetWriteBuf(n), n);
        bytes.UngetWriteBuf(n);
    }
    return bytes;
}

inline bool SameBytes(const wxMemoryBuffer& a, const wxMemoryBuffer& b)
{
    return a.GetDataLen() == b.GetDataLen() && memcmp(a.GetData(), b.GetData(), a.GetDataLen()) == 0;
}

// A database file with one user, written as the initialisation dialog writes it.
inline bool MakeDatabaseFile(const wxString& path, const wxString& userId, const wxString& password)
{
    std::unique_ptr<ByteArray> seed(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(seed.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), userId, password));
    return database && database->Save(true, true);
}

// Picks a radio button as a click does: selected, then its event.
inline void PickRadio(wxWindow* dialog, const wxString& name)
{
    wxRadioButton* radio = dynamic_cast<wxRadioButton*>(Descendant(dialog, name));
    ASSERT_NE(radio, nullptr) << name;
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    radio->HandleWindowEvent(event);
}

// True when nobody holds the synchronisation lock.
inline bool SynchronizationLockIsFree()
{
    if (Global::SynchronizationLock->TryLock() != wxMUTEX_NO_ERROR)
        return false;
    Global::SynchronizationLock->Unlock();
    return true;
}

// Makes the file at path, loaded afresh, the open database, signed in.
inline void OpenSignedIn(const wxString& path, const wxString& userId, const wxString& password)
{
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    ASSERT_EQ(Database::Load(Global::DatabaseInstance, path), 0);
    ASSERT_TRUE(Global::DatabaseInstance->SignIn(userId, password));
}

// A temporary application folder: Global's paths point into it, and no database is open. Everything is
// put back and removed afterwards.
class DialogTest : public ::testing::Test {
protected:
    wxString folder;

    void SetUp() override
    {
        // The fonts, colours and pictures the shell loads at start-up.
        static const bool loaded = (Global::CreateFontsAndColours(), Global::LoadBuiltInImages());
        ASSERT_TRUE(loaded);
        folder = wxFileName::CreateTempFileName(wxT("brimlock-dialogs"));
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        Global::AppDataPath = folder;
        Global::AppFileName = wxT("brimlock");
        Global::DatabaseFileName = wxT("brimlock.edb");
        Global::DatabasePath = PathOf(Global::DatabaseFileName);
        Global::DatabaseInstance = nullptr;
    }

    void TearDown() override
    {
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    wxString PathOf(const wxString& name) const { return folder + wxFileName::GetPathSeparator() + name; }
};

}  // namespace dialogtest

#endif
