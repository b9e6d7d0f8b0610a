// The built program, started as a process beside its own database and driven by a script (see
// tests/shell/scriptdriver.cpp), checked through what it shows, writes and leaves behind.
#include <gtest/gtest.h>


#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "programrun.h"
#include "shell/mainframe.h"

namespace {

using Folder = TemporaryFolder;

// Writes a new database with one user, as the database-initialisation dialog does.
void CreateDatabase(const std::string& path, const wxString& userId, const wxString& password)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), userId, password));
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->Save(true, true));
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string SignInSteps(const std::string& user, const std::string& password)
{
    return "wait SignIn\nset UserId=" + user + "\nset Password=" + password + "\nclick 5100\nwait frame\n";
}

const char* const modalSignIn = "MODAL SignIn|";

TEST(EndToEnd, WelcomeCreatesADatabaseThatTheCoreLoads)
{
    Folder folder;
    const std::string script =
        "wait Welcome\n"
        "end 8002\n"
        "wait DatabaseInitialization\n"
        "set UserId=alice\n"
        "set Password=correct horse\n"
        "set RepeatPassword=correct horse\n"
        "click 5003\n"
        "answer 5100\n"
        "wait frame\n"
        "report\n"
        "close\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.ExitPath(), "exit");
    EXPECT_TRUE(run.Has("MODAL DatabaseInitialization|Brim Lock: Database Initialization|"));
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Info|Database initialization successful."));
    const auto states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_NE(states[0].find("signedin=1 database=1"), std::string::npos) << states[0];
    // With records in memory the process can neither be dumped nor traced by another one.
    EXPECT_NE(states[0].find(" dumpable=0 corelimit=0 "), std::string::npos) << states[0];
    // The program set GDK_GL for the toolkit alone: a browser it starts draws as it would anyway.
    EXPECT_NE(states[0].find(" gdkgl=unset"), std::string::npos) << states[0];
    EXPECT_NE(states[0].find(",1120,705 shown=1"), std::string::npos) << states[0];
    // Creating the database signs its first user in, and the status bar says so as every sign-in does.
    EXPECT_EQ(states[0].substr(states[0].rfind(" status=")), " status=Signed in") << states[0];

    Database* loaded = nullptr;
    ASSERT_EQ(Database::Load(loaded, folder.File("brimlock.edb")), 0);
    std::unique_ptr<Database> database(loaded);
    EXPECT_TRUE(database->SignIn("alice", "correct horse"));
}

TEST(EndToEnd, ASecondInstanceEndsAtOnceWithoutAWindow)
{
    Folder first;
    Folder second;
    // The first holds its welcome dialog until the second has ended.
    const std::string secondEnded = first.File("second-ended");
    ProgramRun running(first.path);
    running.Start("wait Welcome\nwaitfile " + secondEnded + "\nend 5101\n");
    ProgramResult secondRun;
    const ProgramResult firstRun = running.Wait(60000, [&](const std::string& line) {
        if (line.rfind("MODAL Welcome", 0) == 0) {
            secondRun = ProgramRun(second.path).Run("report\n", 30000);
            std::ofstream(secondEnded).put('\n');
        }
    });
    // Its start is refused: the toolkit ends it with 255, and nothing else (a signal) will do.
    EXPECT_EQ(secondRun.Ending(), "exit 255");
    EXPECT_TRUE(secondRun.lines.empty()) << secondRun.lines.front();
    EXPECT_EQ(firstRun.Ending(), "exit 0");
    EXPECT_TRUE(firstRun.Has("DONE end 5101"));
}

TEST(EndToEnd, EightWrongPasswordsEndTheProgram)
{
    Folder folder;
    CreateDatabase(folder.File("brimlock.edb"), "alice", "right");
    std::string script = "wait SignIn\nset UserId=alice\nset Password=wrong\n";
    for (int attempt = 1; attempt <= 8; ++attempt)
        script += "click 5100\nanswer 5100\n";
    // The program ends before its script does: the wait for a file never written gives up, and ends
    // the program itself, only when the program did not end within the driver's bound.
    script += "waitfile never-written\nreport\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const auto failures = run.Matching("MODAL message|Brim Lock: Sign In attempt ");
    ASSERT_EQ(failures.size(), 8u);
    EXPECT_NE(failures[7].find("attempt 8 of 8|Invalid User Id or Password."), std::string::npos) << failures[7];
    EXPECT_FALSE(run.Has("STATE "));  // ended before the script did
}

TEST(EndToEnd, SignOutAndInAgainFollowTheMenuTable)
{
    Folder folder;
    CreateDatabase(folder.File("brimlock.edb"), "alice", "right");
    const std::string script = SignInSteps("alice", "right") +
                               "report\nmenu 10002\nsettle\nreport\nmenu 10001\n" + SignInSteps("alice", "right") +
                               "report\nclose\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Matching(modalSignIn).size(), 2u);
    const auto states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), 3u);
    // Signed in: Sign In off, Sign Out and the record items on; signed out: the reverse.
    for (int i : {0, 2}) {
        EXPECT_NE(states[i].find("signedin=1"), std::string::npos) << states[i];
        EXPECT_NE(states[i].find("10001:0,10002:1,"), std::string::npos) << states[i];
        EXPECT_NE(states[i].find("5118:1,"), std::string::npos) << states[i];
    }
    EXPECT_NE(states[1].find("signedin=0 database=1"), std::string::npos) << states[1];
    // Signed out, no page's list draws its rows; the next sign-in shows them again.
    EXPECT_NE(states[0].find("lists=1111"), std::string::npos) << states[0];
    EXPECT_NE(states[1].find("lists=0000"), std::string::npos) << states[1];
    EXPECT_NE(states[2].find("lists=1111"), std::string::npos) << states[2];
    EXPECT_NE(states[1].find("10001:1,10002:0,"), std::string::npos) << states[1];
    EXPECT_NE(states[1].find("10006:0,10009:1,"), std::string::npos) << states[1];
}

// An exit that a picture decode still running cuts short ends through quick_exit, which skips the
// atexit handlers, the leak check's among them: under the sanitizers the leak check runs there too,
// and finds a block the program lost.
TEST(EndToEnd, AnExitThatADecodeCutsShortEndsAtOnceUnderTheLeakCheck)
{
    Folder folder;
    CreateDatabase(folder.File("brimlock.edb"), "alice", "right");
    const std::string steps = "wait SignIn\nend 5101\nwait frame\nholddecode\n";
    const ProgramResult run = ProgramRun(folder.path).Run(steps + "close\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.Ending(), "exit 0");
    EXPECT_EQ(run.ExitPath(), "quick_exit") << run.Transcript();
    EXPECT_FALSE(run.Has("MISSING "));
#if defined(__SANITIZE_ADDRESS__)
    const std::string reports = folder.File("reports");
    ASSERT_EQ(0, mkdir(reports.c_str(), 0700));
    ProgramResult leaking;
    std::string found;
    {
        SanitizerReportFiles files(reports, true);
        leaking = ProgramRun(folder.path).Run(steps + "leak 4243\nclose\n");
        found = files.Reports();
    }
    ASSERT_FALSE(leaking.timedOut);
    EXPECT_NE(leaking.Ending(), "exit 0");
    EXPECT_NE(found.find("Direct leak of 4243 byte"), std::string::npos)
        << "no leak report (" << found.size() << " bytes of reports); ended " << leaking.Ending() << " "
        << leaking.ExitPath();
#endif
}

struct DamageCase {
    const char* label;
    size_t keep;  // bytes of a valid one-user database kept; 0: a file of 100 bytes
    int result;
};

// A database with one user: a 5764-byte header, one credential and one key slot of 576 bytes each,
// then four tables that each start with a 4-byte count.
const size_t headerEnd = 5764 + 2 * 576;
const DamageCase damages[] = {
    {"too short", 100, 101},
    {"credential slots cut", 5764 + 100, 102},
    {"key slots cut", 5764 + 576 + 100, 103},
    {"accounts table cut", headerEnd + 2, 104},
    {"financial table cut", headerEnd + 4 + 2, 105},
    {"contacts table cut", headerEnd + 8 + 2, 106},
    {"products table cut", headerEnd + 12 + 2, 107},
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.label;
}

class DamagedDatabase : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedDatabase, GivesItsMessageAndThenTheWelcomeDialog)
{
    const DamageCase& c = GetParam();
    Folder folder;
    const std::string path = folder.File("brimlock.edb");
    CreateDatabase(path, "alice", "right");
    WriteFile(path, ReadFile(path).substr(0, c.keep));
    Database* probe = nullptr;
    ASSERT_EQ(Database::Load(probe, path), c.result) << c.label;

    const ProgramResult run = ProgramRun(folder.path).Run("answer 5100\nwait Welcome\nend 5101\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected =
        "MODAL message|Brim Lock: Alert|" +
        std::string(MainFrame::LoadResultMessage(c.result, path, folder.path).utf8_str().data());
    std::string shown = expected;
    for (size_t p = 0; (p = shown.find('\n', p)) != std::string::npos;)
        shown.replace(p, 1, "\\n");
    const auto messages = run.Matching("MODAL message|");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), shown) << c.label;
    EXPECT_TRUE(run.Has("MODAL Welcome|Brim Lock: Welcome|")) << c.label;
    EXPECT_EQ(ReadFile(path).size(), c.keep) << "the damaged file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(LoadResults, DamagedDatabase, ::testing::ValuesIn(damages));

TEST(EndToEnd, DatabaseOpenInAnotherProgramIsReadOnlyAndSaid)
{
    Folder folder;
    const std::string path = folder.File("brimlock.edb");
    CreateDatabase(path, "alice", "right");
    Database* held = nullptr;  // this test process has it open, as another copy of the program would
    ASSERT_EQ(Database::Load(held, path), 0);
    std::unique_ptr<Database> holder(held);

    const ProgramResult run =
        ProgramRun(folder.path).Run("answer 5100\nwait SignIn\nend 5101\nwait frame\nclose\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = "MODAL message|Brim Lock: Warning|" +
                           std::string(MainFrame::OpenElsewhereMessage(path).utf8_str().data());
    const auto messages = run.Matching("MODAL ");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], expected);
    EXPECT_EQ(messages[1].rfind("MODAL SignIn|", 0), 0u) << "the sign-in follows";
}

// A database its owner made read-only opens read-only and says so, as one open elsewhere does, even
// for a user who may write anything (the tests run as root); the file is left as it was.
TEST(EndToEnd, DatabaseItsOwnerMadeReadOnlyOpensReadOnlyAndSaysSo)
{
    Folder folder;
    const std::string path = folder.File("brimlock.edb");
    CreateDatabase(path, "alice", "right");
    ASSERT_EQ(0, chmod(path.c_str(), 0440));
    const std::string before = ReadFile(path);

    const ProgramResult run =
        ProgramRun(folder.path).Run("answer 5100\nwait SignIn\nend 5101\nwait frame\nclose\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected = "MODAL message|Brim Lock: Warning|" +
                                 std::string(Database::ReadOnlyFileText(wxString::FromUTF8(path.c_str())).utf8_str().data());
    const auto messages = run.Matching("MODAL ");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], expected);
    EXPECT_EQ(messages[1].rfind("MODAL SignIn|", 0), 0u) << "the sign-in follows";
    EXPECT_EQ(before, ReadFile(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0440u, st.st_mode & 07777);
}

TEST(EndToEnd, LoadFromTheCloudKeepsTheLocalDatabase)
{
    Folder folder;
    const std::string path = folder.File("brimlock.edb");
    CreateDatabase(path, "alice", "right");
    const std::string before = ReadFile(path);
    // Cancel the sign-in, ask for the welcome dialog, choose the cloud, then leave.
    const std::string script = "wait SignIn\nend 5101\nwait frame\nmenu 9101\nanswer 5103\n"
                               "wait Welcome\nend 8004\nanswer 5100\nwait Welcome\nend 5101\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Info|Cloud service is not supported on this platform."));
    EXPECT_FALSE(run.Has("MODAL message|Brim Lock: Delete Database|"));
    EXPECT_EQ(ReadFile(path), before);
}

TEST(EndToEnd, ClipboardIsClearedAtTheDeadlineOnlyOfItsOwnText)
{
    Folder folder;
    CreateDatabase(folder.File("brimlock.edb"), "alice", "right");
    // The clipboard is read from outside at each "sleep 1" checkpoint, while the program waits for
    // the reading to end.
    const std::string read = folder.File("read");
    const std::string check = "sleep 1\nwaitfile " + read + "\n";
    const std::string script = SignInSteps("alice", "right") + "copysecret TopSecret-1\nreport\n" + check +
                               "cleardeadline 2\nwaitcleared\n" + check + "copysecret TopSecret-2\n" + check +
                               "cleardeadline 2\nwaitcleared\n" + check + "close\n";
    std::vector<std::string> seen;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 60000, [&](const std::string& line) {
        if (line == "DONE sleep 1") {
            seen.push_back(CommandOutput("xclip -o -selection clipboard 2>/dev/null"));
            std::ofstream(read).put('\n');
        }
        // Another program takes the clipboard before the second deadline: its text must stay.
        if (line == "DONE copysecret TopSecret-2")
            CommandOutput("printf 'from another program' | xclip -i -selection clipboard >/dev/null 2>&1");
    });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const auto state = run.Matching("STATE ");
    ASSERT_EQ(state.size(), 1u);
    // The deadline is 120 s after the start of the second of the copy: 119 to 120 s ahead.
    const size_t at = state[0].find("clearin=");
    ASSERT_NE(at, std::string::npos) << state[0];
    const int clearIn = std::stoi(state[0].substr(at + 8));
    EXPECT_GE(clearIn, 119);
    EXPECT_LE(clearIn, 120);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "TopSecret-1");
    EXPECT_EQ(seen[1], "");
    EXPECT_EQ(seen[2], "from another program");
    EXPECT_EQ(seen[3], "from another program");
}

}  // namespace
