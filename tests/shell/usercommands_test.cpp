// The users, settings, backup and portable copy commands of the built program, driven by a script (see
// tests/shell/scriptdriver.cpp) and checked through what it shows and the files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "programrun.h"
#include "tests/support/window_manager.h"

namespace {

// Each instance gets a fresh folder whose name replaces the X's in the pattern. The destructor
// removes it with everything the runs left in it.
struct TemporaryFolder {
    TemporaryFolder()
    {
        char pattern[] = "/tmp/brimlock-users.XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TemporaryFolder() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// 512 random bytes seed a random encryption key. The database is created with this one user and
// saved to path. An ASSERT failure returns from this helper only.
void MakeDatabase(const std::string& path, const wxString& userId, const wxString& password)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), userId, password));
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->Save(true, true));
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads the saved file itself rather than asking the running program. A failed load and a rejected
// user id or password both give false.
bool SignsIn(const std::string& path, const wxString& userId, const wxString& password)
{
    Database* loaded = nullptr;
    if (Database::Load(loaded, path) != 0)
        return false;
    std::unique_ptr<Database> database(loaded);
    return database->SignIn(userId, password);
}

// Script lines that wait for the sign-in dialog, fill both fields and click 5100.
std::string SignIn(const std::string& user, const std::string& password)
{
    return "wait SignIn\nset UserId=" + user + "\nset Password=" + password + "\nclick 5100\n";
}

// A number after "key=" in a report line, or after the n-th comma following it.
int Field(const std::string& line, const std::string& key, int n)
{
    size_t at = line.find(key);
    if (at == std::string::npos)
        return -100000;
    at += key.size();
    // Example: with the line "frame=10,20,300,400", the key "frame=" and n=2, the loop steps past
    // two commas to "300", and atoi returns 300. A missing key gives -100000, far from any
    // coordinate, so an EXPECT_NEAR on it fails.
    for (int i = 0; i < n; ++i)
        at = line.find(',', at) + 1;
    return std::atoi(line.c_str() + at);
}

TEST(UserCommands, EachSignsInAgainThenOpensItsDialogOverTheMainWindow)
{
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    MakeDatabase(path, "alice", "alice pw");
    // Each menu command is followed by its own sign-in steps and ends with "wait frame". That way
    // the next command starts from the main window.
    const std::string script =
        SignIn("alice", "alice pw") + "wait frame\n"
        // Add a user: signed out, signed in again, then the dialog.
        "menu 10004\n" + SignIn("alice", "alice pw") + "wait AddUserOrComputer\nreport\n"
        "set UserId=bob\nset Password=bob pw\nset RepeatPassword=bob pw\nclick 5003\nanswer 5100\nwait frame\n"
        // Users and computers: looked at and left.
        "menu 10005\n" + SignIn("alice", "alice pw") + "wait EditCredentials\nreport\nend 5101\nwait frame\n"
        // Settings: saved as they are.
        "menu 10009\n" + SignIn("alice", "alice pw") + "wait SettingsDialog\nreport\nclick 5003\nanswer 5100\n"
        "wait frame\n"
        // A new password for alice.
        "menu 10003\n" + SignIn("alice", "alice pw") + "wait ChangePassword\nreport\n"
        "set UserId=alice\nset Password=new pw\nset RepeatPassword=new pw\nclick 5003\nanswer 5100\nwait frame\n"
        // A cancelled sign-in ends the command, signed out.
        "menu 10003\nwait SignIn\nend 5101\nwait frame\nreport\nclose\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script, 90000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);

    // Each dialog came after a sign-in dialog of its own.
    std::vector<std::string> order;
    // A line reads "MODAL name|title|text". substr(6) skips "MODAL ", and the part up to the first
    // '|' is the dialog's name, such as "message".
    for (const std::string& line : run.Matching("MODAL "))
        order.push_back(line.substr(6, line.find('|') - 6));
    // One SignIn comes before the first frame, then one before each command. A message follows
    // each of the three dialogs that save. EditCredentials is left without one, and the final
    // SignIn is the cancelled one.
    const std::vector<std::string> expected = {"SignIn", "SignIn", "AddUserOrComputer", "message", "SignIn",
        "EditCredentials", "SignIn", "SettingsDialog", "message", "SignIn", "ChangePassword", "message", "SignIn"};
    EXPECT_EQ(order, expected);
    for (const char* message : {"MODAL message|Brim Lock: Add User and/or Computer|User/Computer added successfully.",
             "MODAL message|Brim Lock: Settings|Settings updated successfully.",
             "MODAL message|Brim Lock: Change User Id and/or Password|User account updated successfully."})
        EXPECT_TRUE(run.Has(message)) << message;

    // Each dialog stands with its centre at the main window's centre.
    const auto states = run.Matching("STATE ");
    // Four reports come from inside the dialogs and the fifth from the main window after the
    // cancelled sign-in.
    ASSERT_EQ(states.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        const std::string& s = states[i];
        // The centre is the position plus half the size. For example, frame=100,50,800,600 has its
        // centre at 500,350. The tolerance of 1 covers integer halving.
        const int frameX = Field(s, "frame=", 0) + Field(s, "frame=", 2) / 2;
        const int frameY = Field(s, "frame=", 1) + Field(s, "frame=", 3) / 2;
        // Without '@', Field would return its -100000 sentinel, so its absence is reported here.
        const size_t at = s.find('@');
        ASSERT_NE(at, std::string::npos) << s;
        EXPECT_NEAR(Field(s, "@", 0) + Field(s, "@", 2) / 2, frameX, 1) << s;
        EXPECT_NEAR(Field(s, "@", 1) + Field(s, "@", 3) / 2, frameY, 1) << s;
    }
    // Signed out at the end: Sign In on, the record items off.
    EXPECT_NE(states[4].find("signedin=0 database=1"), std::string::npos) << states[4];
    // The report lists items as id:value pairs, and the trailing commas keep 10001:1 from matching
    // an id that only begins with those digits.
    EXPECT_NE(states[4].find("10001:1,10002:0,"), std::string::npos) << states[4];
    EXPECT_NE(states[4].find("5118:0,"), std::string::npos) << states[4];

    // The file on disk shows the outcome: alice's old password is rejected, the new one works, and
    // bob was added.
    EXPECT_FALSE(SignsIn(path, "alice", "alice pw"));
    EXPECT_TRUE(SignsIn(path, "alice", "new pw"));
    EXPECT_TRUE(SignsIn(path, "bob", "bob pw"));
}

// Writes a file with an old modification time.
void WriteOld(const std::string& path, const std::string& bytes, int age)
{
    // Parent folders are made first so that nested names such as "icons/sub" can be written.
    // Access and modification times are set to a fixed day plus age days. Each file therefore
    // carries a distinct old time, which a copy that writes fresh times would not match.
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    std::ofstream(path, std::ios::binary) << bytes;
    wxDateTime when = wxDateTime(5, wxDateTime::May, 2012, 8, 0, 0) + wxTimeSpan::Days(age);
    wxFileName(path).SetTimes(&when, &when, nullptr);
}

time_t ModifiedAt(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

TEST(UserCommands, BackupAndPortableCopyThroughTheChooserWithoutSigningIn)
{
    TemporaryFolder app;
    TemporaryFolder target;
    const std::string path = app.File("brimlock.edb");
    MakeDatabase(path, "alice", "alice pw");
    // One file sits in a subfolder, and their ages are 0, 1 and 2 days. This checks that both
    // copies keep nested folders and each file's own time.
    const char* const cached[] = {"icons/example.org.png", "icons/sub/other.ico", "photos/bob.jpg"};
    for (int i = 0; i < 3; ++i)
        WriteOld(app.File(cached[i]), std::string("picture ") + cached[i], i);

    // The sign-in is cancelled first, so both commands run signed out. Each dialog settles before
    // 10612 is clicked, and the chooser is answered with the target folder and a new folder name.
    const std::string script =
        "wait SignIn\nend 5101\nwait frame\n"
        "menu 10020\nwait DatabaseBackup\nsettle\nclick 10612\nchoose " + target.path + "\nset NewFolder=backup\n"
        "click 5003\nanswer 5100\nwait frame\n"
        "menu 10021\nwait CreatePortableApp\nsettle\nclick 10612\nchoose " + target.path + "\nset NewFolder=portable\n"
        "click 5003\nanswer 5100\nwait frame\nclose\n";
    ProgramRun program(app.path);
    const ProgramResult run = program.Run(script, 90000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.Has("CHOOSER folder|Select location for backup|"));
    EXPECT_TRUE(run.Has("CHOOSER folder|Select target location for Brim Lock app|"));
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Backup Database|Backup has completed."));
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Create Portable App|Portable Brim Lock has been created."));

    for (const char* copy : {"backup", "portable"}) {
        SCOPED_TRACE(copy);
        const std::string folder = target.File(copy);
        // Each copy holds a byte-identical database that still signs in, plus every cached file
        // with matching contents and modification time.
        EXPECT_EQ(Contents(folder + "/brimlock.edb"), Contents(path));
        EXPECT_TRUE(SignsIn(folder + "/brimlock.edb", "alice", "alice pw"));
        for (const char* file : cached) {
            EXPECT_EQ(Contents(folder + "/" + file), Contents(app.File(file))) << file;
            EXPECT_EQ(ModifiedAt(folder + "/" + file), ModifiedAt(app.File(file))) << file;
        }
    }
    // Only the portable copy carries a program file, and it must be executable.
    EXPECT_FALSE(wxFileName::FileExists(target.File("backup/brimlock")));
    EXPECT_EQ(::access(target.File("portable/brimlock").c_str(), X_OK), 0);

    // The portable copy, started from its folder, finds its database and signs in.
    ProgramRun portable(target.File("portable"));
    portable.UseInstalled();
    // The copy is started from its own folder, so a report showing it signed in means it found the
    // database copied beside it.
    const ProgramResult copyRun = portable.Run(SignIn("alice", "alice pw") + "wait frame\nreport\nclose\n");
    ASSERT_FALSE(copyRun.timedOut);
    EXPECT_EQ(copyRun.exitCode, 0);
    const auto states = copyRun.Matching("STATE ");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_NE(states[0].find("signedin=1 database=1"), std::string::npos) << states[0];
}

// On a desktop with a window manager each dialog shows every control whole in the client area it gets,
// the user dialogs centred on the main window and the backup dialogs on the screen.
TEST(UserCommands, DialogsLayOutOnADesktop)
{
    ASSERT_TRUE(WindowManager::Start());
    TemporaryFolder folder;
    MakeDatabase(folder.File("brimlock.edb"), "alice", "alice pw");
    // "settle" lets the window manager frame each dialog before it is checked.
    std::string script = SignIn("alice", "alice pw") + "wait frame\n";
    // The four user dialogs get a sign-in first and are checked against the main window. The
    // backup dialogs open without one and are checked against the screen.
    const struct {
        const char* menu;
        const char* name;
        const char* centredOn;
    } dialogs[] = {
        {"10003", "ChangePassword", "frame"}, {"10004", "AddUserOrComputer", "frame"},
        {"10005", "EditCredentials", "frame"}, {"10009", "SettingsDialog", "frame"},
        {"10020", "DatabaseBackup", "screen"}, {"10021", "CreatePortableApp", "screen"},
    };
    for (const auto& d : dialogs) {
        script += std::string("menu ") + d.menu + "\n";
        if (std::string(d.centredOn) == "frame")
            script += SignIn("alice", "alice pw");
        // Every dialog is closed with 5101, and the script waits for the main window before the
        // next menu command.
        script += std::string("wait ") + d.name + "\nsettle\nlayout " + d.centredOn + "\nclick 5101\nwait frame\n";
    }
    script += "close\n";
    ProgramRun program(folder.path);
    program.SetErrorFile(folder.File("errors"));
    const ProgramResult run = program.Run(script, 90000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    // Six "DONE layout" lines show that every check ran rather than the script stopping early. Any
    // LAYOUT or TIMEOUT line fails the test.
    EXPECT_EQ(run.Matching("DONE layout").size(), 6u);
    EXPECT_THAT(run.Matching("LAYOUT"), ::testing::IsEmpty());
    EXPECT_THAT(run.Matching("TIMEOUT"), ::testing::IsEmpty());
}

}  // namespace
