/*
 * Drives the global clipboard helpers against the real system clipboard, reading results back
 * through an outside reader and, in one test, a second process that takes ownership. The fixture
 * points Global::Clipboard at wxTheClipboard for each test. Afterwards it drops the auto-clear
 * deadline, kills any helper process and resets the pointer. The tests cover the password-manager
 * hint on secret copies, the two-minute deadline and its timer ticks, and that clearing leaves
 * another program's text alone. They also cover how later copies affect the deadline, the deadline
 * lock, and a missing clipboard object.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/process.h>
#include <wx/utils.h>

#include "core/app/global.h"
#include "tests/support/outside_clipboard.h"
#include "tests/support/recording_shell_services.h"

namespace {

using namespace std::chrono_literals;

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { Global::Clipboard = wxTheClipboard; }
    void TearDown() override
    {
        // An invalid wxDateTime means no clearing is pending, so the next test starts without one.
        Global::ClipboardAutoClearTime = wxDateTime();
        if (otherOwner != 0)
            wxKill(otherOwner, wxSIGTERM);
        Global::Clipboard = nullptr;
    }

    // Another program takes the clipboard with its own text (it runs until this test ends).
    void AnotherProgramCopies(const wxString& text)
    {
        // Redirect gives the test a pipe to xclip's standard input. The text is written and the
        // pipe closed, and xclip then holds the clipboard until TearDown kills it.
        auto* process = new wxProcess();
        process->Redirect();
        const char* argv[] = {"xclip", "-selection", "clipboard", "-i", "-quiet", nullptr};
        otherOwner = wxExecute(argv, wxEXEC_ASYNC, process);
        ASSERT_NE(otherOwner, 0);
        const wxScopedCharBuffer utf8 = text.utf8_str();
        process->GetOutputStream()->Write(utf8.data(), utf8.length());
        process->CloseOutput();
        // Polls every 10 ms for up to 6000 tries, about a minute, until the outside reader sees
        // the new text.
        for (int i = 0; i < 6000 && ReadFromOutside() != std::string(utf8.data()); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(ReadFromOutside(), std::string(utf8.data()));
    }

    long otherOwner = 0;
};

TEST_F(Clipboard, SecretsAreMarkedForClipboardManagersOtherTextIsNot)
{
    Global::CopyToClipboard(Global::Clipboard, wxT("S3cr\u00e9t!"), true);
    EXPECT_EQ(ReadFromOutside(), "S3cr\xc3\xa9t!");
    EXPECT_EQ(ReadFromOutside("x-kde-passwordManagerHint"), "secret");

    Global::CopyToClipboard(Global::Clipboard, wxT("+41 44 123 45 67"));
    EXPECT_EQ(ReadFromOutside(), "+41 44 123 45 67");
    // The plain copy must not list the hint among the targets it offers.
    EXPECT_EQ(ReadFromOutside("TARGETS").find("x-kde-passwordManagerHint"), std::string::npos);
}

TEST_F(Clipboard, AutoClearEmptiesTheClipboardOnceTheDeadlineHasPassed)
{
    RecordingShellServices shell;
    Global::CopyToClipboard(Global::Clipboard, wxT("hunter2"), true);
    const wxDateTime before = wxDateTime::Now();
    Global::SetClipboardAutoClear();
    const wxDateTime after = wxDateTime::Now();
    ASSERT_TRUE(Global::ClipboardAutoClearTime.IsValid());
    // Two minutes from the moment it was set, however long setting it took.
    EXPECT_GE((Global::ClipboardAutoClearTime - before).GetMilliseconds(), 120000);
    EXPECT_LE((Global::ClipboardAutoClearTime - after).GetMilliseconds(), 120000);
    ASSERT_EQ(shell.TimerStarts().size(), 1u);
    // The first start asks for 1 ms, so the first tick follows almost at once.
    EXPECT_EQ(shell.TimerStarts()[0].milliseconds, 1);

    // Before the deadline a tick only keeps the timer going.
    Global::ProcessClipboardAutoClear();
    EXPECT_EQ(ReadFromOutside(), "hunter2");
    ASSERT_EQ(shell.TimerStarts().size(), 2u);
    EXPECT_EQ(shell.TimerStarts()[1].milliseconds, 20);
    EXPECT_FALSE(shell.TimerStarts()[1].restartIfRunning);

    // Moving the deadline into the past lets the next tick clear without waiting two minutes.
    Global::ClipboardAutoClearTime = wxDateTime::Now() - wxTimeSpan::Seconds(1);
    Global::ProcessClipboardAutoClear();
    EXPECT_EQ(ReadFromOutside(), "");
    EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());  // cleared once, then left alone
    // No third timer start: once the clipboard is cleared, ticks stop.
    EXPECT_EQ(shell.TimerStarts().size(), 2u);
}

TEST_F(Clipboard, ClearingNeverTakesAnotherProgramsText)
{
    RecordingShellServices shell;
    Global::CopyToClipboard(Global::Clipboard, wxT("hunter2"), true);
    Global::SetClipboardAutoClear();
    AnotherProgramCopies(wxT("meeting at 10"));

    Global::ClipboardAutoClearTime = wxDateTime::Now() - wxTimeSpan::Seconds(1);
    Global::ProcessClipboardAutoClear();
    // The deadline is spent even though nothing was cleared, because the clipboard no longer held
    // this program's text.
    EXPECT_EQ(ReadFromOutside(), "meeting at 10");
    EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());

    Global::CopyToClipboard(Global::Clipboard, wxEmptyString);  // as at shutdown
    EXPECT_EQ(ReadFromOutside(), "meeting at 10");
}

TEST_F(Clipboard, ANewCopyCancelsThePendingClearingAnEmptyOneDoesNot)
{
    RecordingShellServices shell;
    Global::CopyToClipboard(Global::Clipboard, wxT("hunter2"), true);
    Global::SetClipboardAutoClear();
    // An empty copy empties the clipboard but keeps the pending deadline.
    Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
    EXPECT_TRUE(Global::ClipboardAutoClearTime.IsValid());
    EXPECT_EQ(ReadFromOutside(), "");

    Global::CopyToClipboard(Global::Clipboard, wxT("hunter2"), true);
    Global::SetClipboardAutoClear();
    Global::CopyToClipboard(Global::Clipboard, wxT("an address"));
    EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());
    EXPECT_EQ(ReadFromOutside(), "an address");
}

TEST_F(Clipboard, BusyDeadlineLockSkipsTheRequestAndTheTick)
{
    RecordingShellServices shell;
    Global::CopyToClipboard(Global::Clipboard, wxT("hunter2"), true);
    // With the lock already held, the request sets no deadline, and the tick clears nothing and
    // starts no timer.
    Global::ClipboardLock->Lock();
    Global::SetClipboardAutoClear();
    EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());
    Global::ClipboardAutoClearTime = wxDateTime::Now() - wxTimeSpan::Seconds(1);
    Global::ProcessClipboardAutoClear();
    Global::ClipboardLock->Unlock();
    EXPECT_EQ(ReadFromOutside(), "hunter2");
    EXPECT_TRUE(shell.TimerStarts().empty());
}

TEST_F(Clipboard, NoClipboardObjectDoesNothing)
{
    Global::CopyToClipboard(nullptr, wxT("text"));
    Global::Clipboard = nullptr;
    Global::ClipboardAutoClearTime = wxDateTime::Now() - wxTimeSpan::Seconds(1);
    Global::ProcessClipboardAutoClear();
    // Without a clipboard object the tick still drops the expired deadline.
    EXPECT_FALSE(Global::ClipboardAutoClearTime.IsValid());
}

}  // namespace
