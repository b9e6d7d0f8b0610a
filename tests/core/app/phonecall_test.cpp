#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <signal.h>

#include <wx/evtloop.h>  // wxConsoleEventLoop: these tests link the toolkit's base library alone
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "core/app/global.h"
#include "tests/support/recording_shell_services.h"

namespace {

using namespace std::chrono_literals;

const char* const InstalledSkypePaths[] = {
    "/usr/bin/skypeforlinux", "/usr/share/skypeforlinux/skypeforlinux", "/opt/skypeforlinux/skypeforlinux",
    "/snap/bin/skype", "/var/lib/flatpak/exports/bin/com.skype.Client"};

bool SkypeInstalledHere()
{
    for (const char* path : InstalledSkypePaths)
        if (wxFileName::FileExists(path))
            return true;
    return false;
}

// A search path holding only a fake Skype program that writes its arguments into a file.
class PhoneCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SkypeInstalledHere())
            GTEST_SKIP() << "a real Skype program is installed on this machine";
        wxGetEnv(wxT("PATH"), &savedPath);
        folder = wxFileName::CreateTempFileName(wxT("brimlock-skype"));
        wxRemoveFile(folder);
        wxFileName::Mkdir(folder, 0700);
        wxSetEnv(wxT("PATH"), folder);
        Global::SkypePath.clear();
    }
    void TearDown() override
    {
        wxSetEnv(wxT("PATH"), savedPath);
        Global::SkypePath.clear();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // The fake program notes its process number, writes its arguments and ends a little later, as a
    // real one that goes on after taking a call would.
    void InstallFakeSkype()
    {
        const wxString program = folder + wxT("/skypeforlinux");
        wxFFile script(program, wxT("w"));
        script.Write(wxString::Format(wxT("#!/bin/sh\necho $$ > '%s'\necho >> '%s'\n"
                                          "for a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s.tmp'\n"
                                          "/bin/mv '%s.tmp' '%s'\n/bin/sleep 0.05\n"),
                                      ProcessFile(), Runs(), Output(), Output(), Output()));
        script.Close();
        wxChmod(program, 0700);
    }
    wxString Output() const { return folder + wxT("/arguments"); }
    wxString ProcessFile() const { return folder + wxT("/process"); }
    // A line for every run of the fake program.
    wxString Runs() const { return folder + wxT("/runs"); }

    // The fake program's arguments, one per line, once it has run and ended (bounded waits).
    std::string ArgumentsOfTheCall()
    {
        for (int i = 0; i < 6000 && !wxFileName::FileExists(Output()); ++i)
            std::this_thread::sleep_for(10ms);
        std::ifstream in(std::string(Output().utf8_str()));
        const std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WaitForTheProgramToEnd();
        return arguments;
    }

    // The toolkit hears of a child's end through a signal, handled by the toolkit instance of the
    // moment: a child that ended after this test's instance was gone reached the next test's fresh
    // instance, which crashed on it. So the test ends only once its toolkit has taken the child's end
    // (the process is then reaped and gone), running the toolkit's events meanwhile.
    void WaitForTheProgramToEnd()
    {
        long process = 0;
        std::ifstream(std::string(ProcessFile().utf8_str())) >> process;
        ASSERT_GT(process, 0) << "the fake program did not say its process number";
        wxConsoleEventLoop events;
        for (int i = 0; i < 6000 && kill(static_cast<pid_t>(process), 0) == 0; ++i)
            events.DispatchTimeout(10);
        EXPECT_NE(kill(static_cast<pid_t>(process), 0), 0) << "the fake program was not reaped within a minute";
    }

    wxInitializer toolkit;
    wxString savedPath, folder;
};

TEST_F(PhoneCall, EmptyNumberDoesNothing)
{
    InstallFakeSkype();
    EXPECT_EQ(Global::SkypeCall(wxEmptyString), 0);
    EXPECT_TRUE(Global::SkypePath.empty());  // not even looked up
}

TEST_F(PhoneCall, MissingProgramGivesMinusOneAndTheAlert)
{
    RecordingShellServices shell;
    EXPECT_EQ(Global::SkypeCall(wxT("+41 44 123 45 67")), -1);
    Global::PhoneCallError(-1);
    Global::PhoneCallError(0);
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              wxT("Skype not detected on your system! Please verify Skype is installed before using this feature."));
    EXPECT_EQ(messages[0].caption, wxT("Brim Lock: Phone Call Alert"));
    EXPECT_EQ(messages[0].style, wxOK | wxICON_EXCLAMATION);
}

TEST_F(PhoneCall, CallStartsTheProgramWithOneCallArgument)
{
    InstallFakeSkype();
    const struct {
        const char* number;
        const char* argument;
    } cases[] = {
        {"+1 (555) 123-4567", "skype:+15551234567?call\n"},
        {"044/123.45.67", "skype:0441234567?call\n"},
        {"echo123", "skype:echo123?call\n"},
        {"live:.cid.4f2a9", "skype:live:.cid.4f2a9?call\n"},
    };
    for (const auto& c : cases) {
        if (wxFileName::FileExists(Output()))
            wxRemoveFile(Output());
        EXPECT_EQ(Global::SkypeCall(c.number), 0) << c.number;
        EXPECT_EQ(ArgumentsOfTheCall(), c.argument) << c.number;
    }
    EXPECT_EQ(Global::SkypePath, folder + wxT("/skypeforlinux"));
}

TEST_F(PhoneCall, TextThatIsNeitherNumberNorSkypeNameStartsNothing)
{
    InstallFakeSkype();
    for (const char* number : {"123; touch /tmp/x", "$(reboot)", "12", "--help", "a b c d e f", "+", "555\n123",
                               "bob", "1-800-FLOWERS", "live:"}) {
        EXPECT_EQ(Global::SkypeCall(number), -2) << number;
    }
    // A call that goes, started after the ones that must not: once it has run, they would have.
    EXPECT_EQ(Global::SkypeCall(wxT("echo123")), 0);
    EXPECT_EQ(ArgumentsOfTheCall(), "skype:echo123?call\n");
    std::ifstream runs(std::string(Runs().utf8_str()));
    const std::string lines((std::istreambuf_iterator<char>(runs)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines, "\n") << "the program ran for a refused text";
}

}  // namespace
