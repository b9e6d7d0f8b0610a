/*
 * Checks the desktop shell services. Messages must appear as message boxes whose button answers
 * come back as wxYES style codes. The processing timer must start only when one exists and restart
 * only on request.
 */
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "core/desktop/desktopservices.h"
#include "core/app/global.h"

namespace {

// Answers every modal dialog at once with a chosen button and remembers the message boxes it saw.
class AnswerDialogs : public wxModalDialogHook {
public:
    // Registering in the constructor and unregistering in the destructor limits the hook to this
    // object's lifetime.
    explicit AnswerDialogs(int answer) : answer(answer) { Register(); }
    ~AnswerDialogs() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage());
            captions.push_back(box->GetTitle());
        }
        // Any answer other than wxID_NONE ends the dialog without showing it and becomes its
        // result.
        return answer;
    }
    void Exit(wxDialog*) override {}
    int answer;
    std::vector<wxString> messages, captions;
};

TEST(DesktopShellServices, MessagesAreShownAsMessageBoxes)
{
    DesktopShellServices services;
    // Install returns the services it replaced; they are put back before the checks, so a failed
    // check still leaves them restored.
    ShellServices* previous = ShellServices::Install(&services);
    AnswerDialogs dialogs(wxID_YES);
    EXPECT_EQ(ShellServices::Get().ShowMessage(wxT("Generate a new key?"), wxT("Brim Lock: Question"),
                                               wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION),
              wxYES);
    // The phone-call error goes through the installed services too, under its own caption.
    Global::PhoneCallError(-1);
    ShellServices::Install(previous);

    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0], wxT("Generate a new key?"));
    EXPECT_EQ(dialogs.captions[0], wxT("Brim Lock: Question"));
    EXPECT_EQ(dialogs.captions[1], wxT("Brim Lock: Phone Call Alert"));
}

TEST(DesktopShellServices, ProcessingTimerIsStartedOnlyWhenThereIsOne)
{
    DesktopShellServices services;
    services.StartProcessingTimer(20, false);  // no timer yet: nothing happens

    wxTimer timer;
    Global::ProcessingTimer = &timer;
    services.StartProcessingTimer(500, false);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(timer.IsOneShot());
    EXPECT_EQ(timer.GetInterval(), 500);
    services.StartProcessingTimer(20, false);  // already running: left alone
    EXPECT_EQ(timer.GetInterval(), 500);
    // The restart flag replaces the interval of a running timer.
    services.StartProcessingTimer(1, true);
    EXPECT_EQ(timer.GetInterval(), 1);
    timer.Stop();
    Global::ProcessingTimer = nullptr;
}

}  // namespace
