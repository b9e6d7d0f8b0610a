// Another program writes the open database's file while the built program runs (a backup restored by
// hand with cp, a sync tool, a file moved away and written again), or the file is damaged: what the
// user copies, exports, backs up and saves is what the program loaded and changed, the user is told in
// words, and the files are read back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "programrun.h"
#include "tests/support/command_output.h"

namespace {

const char* const SignIn = "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nwait frame\n";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the file at path holds exactly bytes; a failure says how the lengths compare instead of
// printing a database.
testing::AssertionResult Holds(const std::string& path, const std::string& bytes)
{
    const std::string now = ReadAll(path);
    if (now == bytes)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << " holds " << now.size() << " other bytes, not the " << bytes.size()
                                       << " expected";
}

// A database of the named accounts, account "x" with the password "pw-x".
void MakeDatabase(const std::string& path, const std::vector<std::string>& providers)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), "alice", "alice pw"));
    ASSERT_NE(database, nullptr);
    for (const std::string& provider : providers) {
        Account account;
        account.provider = wxString::FromUTF8(provider.c_str());
        account.signInId = wxT("me");
        account.password = wxString::FromUTF8(("pw-" + provider).c_str());
        ASSERT_GE(database->AddAccount(&account), 0);
    }
    ASSERT_TRUE(database->Save(true, true));
}

// The accounts in the file at path, "provider/password" each, in slot order; empty when it does not open.
std::vector<std::string> Accounts(const std::string& path)
{
    Database* loaded = nullptr;
    if (Database::Load(loaded, wxString::FromUTF8(path.c_str())) != 0)
        return {};
    std::unique_ptr<Database> database(loaded);
    if (!database->SignIn("alice", "alice pw"))
        return {};
    std::vector<std::string> accounts;
    for (int i = 0; i < database->GetNumberOfAccounts(); ++i) {
        Account account;
        database->LoadAccount(i, &account);
        accounts.push_back(std::string(account.provider.utf8_str()) + "/" + std::string(account.password.utf8_str()));
    }
    return accounts;
}

std::string KeptFileIn(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("brimlock-other-", 0) == 0)
            return entry.path().string();
    }
    return std::string();
}

const char* const ChangedNotice =
    "MODAL message|Brim Lock: Warning|The database file was changed by another program. Save writes your records "
    "over it and keeps the other file beside it.";

// The user deleted account 1 since the older copy was made; the other program copies that older copy
// over the open file in place (cp), as a user restoring a backup by hand does. The row titled
// "mine-acct-002" must still copy its own password, the export and the backup must hold the user's
// records, the user is told once, and the save keeps the older copy beside the file it writes.
TEST(AnotherProgram, CopyingAnOlderCopyOverTheOpenFileChangesNothingTheUserCopiesExportsOrBacksUp)
{
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    MakeDatabase(path, {"mine-acct-002", "mine-acct-003"});
    // The same database as the user's in the older state: the older file is the user's own file with
    // account 1 still in it, so its record key is the same.
    {
        Database* loaded = nullptr;
        ASSERT_EQ(Database::Load(loaded, wxString::FromUTF8(path.c_str())), 0);
        std::unique_ptr<Database> database(loaded);
        ASSERT_TRUE(database->SignIn("alice", "alice pw"));
        Account first;
        first.provider = "mine-acct-001";
        first.signInId = "me";
        first.password = "pw-mine-acct-001";
        // Account 1 first: slot 0 is then mine-acct-001, slot 1 mine-acct-002, as before the deletion.
        Account second, third;
        database->LoadAccount(0, &second);
        database->LoadAccount(1, &third);
        ASSERT_EQ(database->UpdateAccount(&first, 0), 0);
        ASSERT_EQ(database->UpdateAccount(&second, 1), 1);
        ASSERT_GE(database->AddAccount(&third), 0);
        database->SetDatabasePath(wxString::FromUTF8(folder.File("older.edb").c_str()));
        std::filesystem::remove(folder.File("older.edb"));
        ASSERT_TRUE(database->Save(true, false));
    }
    ASSERT_EQ(Accounts(folder.File("older.edb")),
              (std::vector<std::string>{"mine-acct-001/pw-mine-acct-001", "mine-acct-002/pw-mine-acct-002",
                                        "mine-acct-003/pw-mine-acct-003"}));
    const std::string older = ReadAll(folder.File("older.edb"));
    const std::string mine = ReadAll(path);
    std::filesystem::create_directory(folder.File("backups"));
    const std::string restored = folder.File("restored");

    const std::string script = std::string(SignIn) + "report\nwaitfile " + restored + "\n" +
        "page 0\nselect 1\npress CopyGeneratedPassword\nidle\nreport\n"
        "menu 10060\nwait ImportExportDialog\nsettle\nclick 10720\nchoose " + folder.File("export.csv") +
        "\nclick 5003\nanswer 5100\nwait frame\n"
        "menu 10020\nwait DatabaseBackup\nsettle\nclick 10612\nchoose " + folder.File("backups") +
        "\nclick 5003\nanswer 5100\nwait frame\n"
        "activate\nanswer 5100\nwait frame\nidle\nactivate\nidle\n"
        "save\nidle\nclose\n";
    std::vector<std::string> clipboard;
    int reports = 0;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 90000, [&](const std::string& line) {
        if (line.rfind("STATE ", 0) != 0)
            return;
        if (++reports == 1) {
            // The other program: cp writes the older copy into the open file itself.
            CommandOutput("cp " + folder.File("older.edb") + " " + path);
            std::ofstream(restored).put('\n');
        } else {
            clipboard.push_back(CommandOutput("xclip -o -selection clipboard 2>/dev/null"));
        }
    });
    // Not ASSERT: a program that never tells of the change still shows below what it copied and wrote.
    EXPECT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    EXPECT_FALSE(run.Has("MISSING")) << run.Transcript();

    // Copy: the row titled mine-acct-002 gives mine-acct-002's password.
    ASSERT_EQ(clipboard.size(), 1u) << run.Transcript();
    EXPECT_EQ(clipboard[0], "pw-mine-acct-002");
    // Export: the user's two accounts, not the older copy's three.
    const std::string exported = ReadAll(folder.File("export.csv"));
    EXPECT_NE(exported.find("mine-acct-002"), std::string::npos) << exported;
    EXPECT_NE(exported.find("pw-mine-acct-003"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("mine-acct-001"), std::string::npos) << exported;
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Export|Online accounts were exported successfully."));
    // Backup: the database as loaded, byte for byte.
    EXPECT_TRUE(Holds(folder.File("backups/brimlock/brimlock.edb"), mine));
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Backup Database|Backup has completed."));
    // Told once, in words, with the name; the save writes the user's records and keeps the other file.
    EXPECT_EQ(run.Matching(ChangedNotice).size(), 1u) << run.Transcript();
    EXPECT_EQ(Accounts(path),
              (std::vector<std::string>{"mine-acct-002/pw-mine-acct-002", "mine-acct-003/pw-mine-acct-003"}));
    const std::string kept = KeptFileIn(folder.path);
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(Holds(kept, older));
    const std::string told = run.Matching(ChangedNotice).empty() ? "" : run.Matching(ChangedNotice)[0];
    EXPECT_NE(told.find(std::filesystem::path(kept).filename().string() + "."), std::string::npos) << told;
}

// Other programs that change no byte of the open database: a touch, a chmod to the mode it has, a
// cp -p of the same bytes onto it, a sync tool's same-bytes rename over it, each twice, each followed by
// the user coming back to the window and a save. Nothing is told and no file is kept. Then the file is
// made read-only (chmod 0400): the user is told it can no longer be written, never that a save writes
// over it, and the save is refused with the file as it was.
TEST(AnotherProgram, SameBytesAreToldNothingAndAReadOnlyFileIsToldAsThat)
{
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    MakeDatabase(path, {"mine-acct-001"});
    const std::vector<std::string> others = {
        "touch " + path,
        "chmod 600 " + path,
        "cp -p " + path + " " + folder.File("same") + " && cp -p " + folder.File("same") + " " + path,
        "cp -p " + path + " " + path + ".sync && mv -f " + path + ".sync " + path,
    };
    const size_t rounds = 2 * others.size();
    std::string script = SignIn;
    for (size_t i = 0; i < rounds; ++i)
        script += "report\nwaitfile " + folder.File("round" + std::to_string(i)) + "\nactivate\nidle\nsave\n";
    script += "report\nwaitfile " + folder.File("readonly") + "\nactivate\nanswer 5100\nwait frame\nsave\nclose\n";
    size_t reports = 0;
    std::string beforeReadOnly;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 90000, [&](const std::string& line) {
        if (line.rfind("STATE ", 0) != 0)
            return;
        const size_t round = reports++;
        if (round < rounds) {
            ::usleep(20000);  // a new time stamp even where the clock is coarse
            CommandOutput(others[round % others.size()]);
            std::ofstream(folder.File("round" + std::to_string(round))).put('\n');
        } else {
            beforeReadOnly = ReadAll(path);
            CommandOutput("chmod 0400 " + path);
            std::ofstream(folder.File("readonly")).put('\n');
        }
    });
    // Not ASSERT: a program that tells of a change that is none still shows below what it kept.
    EXPECT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    EXPECT_TRUE(run.Matching("MODAL message|Brim Lock: Warning|The database file was changed").empty())
        << run.Transcript();
    EXPECT_TRUE(KeptFileIn(folder.path).empty()) << KeptFileIn(folder.path);
    const auto told = run.Matching("MODAL message|Brim Lock: Warning|The database file can no longer be written: ");
    EXPECT_EQ(told.size(), 1u) << run.Transcript();
    EXPECT_FALSE(run.Has("Save writes your records over it")) << run.Transcript();
    // Every save but the one of the read-only file was made.
    EXPECT_EQ(run.Matching("MISSING save").size(), 1u) << run.Transcript();
    EXPECT_TRUE(Holds(path, beforeReadOnly));
    EXPECT_EQ(Accounts(path), (std::vector<std::string>{"mine-acct-001/pw-mine-acct-001"}));
}

// The file is moved to another folder and an older copy of it (the same database with the passwords
// it had before) written onto the moved file; the user edits a record, the save finds the file gone and
// the user answers Yes to writing it again: the file written holds the user's records with their own
// passwords, and the moved file is left as the other program made it.
TEST(AnotherProgram, AFileMovedAwayAndOverwrittenIsWrittenAgainWithTheUsersRecords)
{
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    MakeDatabase(path, {"mine-acct-002", "mine-acct-003"});
    {
        Database* loaded = nullptr;
        ASSERT_EQ(Database::Load(loaded, wxString::FromUTF8(path.c_str())), 0);
        std::unique_ptr<Database> database(loaded);
        ASSERT_TRUE(database->SignIn("alice", "alice pw"));
        for (int i = 0; i < database->GetNumberOfAccounts(); ++i) {
            Account account;
            database->LoadAccount(i, &account);
            account.password = wxT("old-") + account.password;
            ASSERT_EQ(database->UpdateAccount(&account, i), i);
        }
        database->SetDatabasePath(wxString::FromUTF8(folder.File("older.edb").c_str()));
        ASSERT_TRUE(database->Save(true, false));
    }
    ASSERT_EQ(Accounts(folder.File("older.edb")),
              (std::vector<std::string>{"mine-acct-002/old-pw-mine-acct-002", "mine-acct-003/old-pw-mine-acct-003"}));
    std::filesystem::create_directory(folder.File("away"));
    const std::string moved = folder.File("away/brimlock.edb");
    const std::string done = folder.File("moved");

    const std::string script = std::string(SignIn) + "report\nwaitfile " + done + "\n" +
        "page 0\nselect 1\nmenu 5030\nsettle\nset Provider=mine-acct-002 edited\npress Save\nanswer 5103\nidle\n"
        "report\nclose\n";
    int reports = 0;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 90000, [&](const std::string& line) {
        if (line.rfind("STATE ", 0) != 0 || ++reports != 1)
            return;
        std::filesystem::rename(path, moved);
        CommandOutput("cp " + folder.File("older.edb") + " " + moved);
        std::ofstream(done).put('\n');
    });
    // Not ASSERT: a program that never asks still shows below what it wrote.
    EXPECT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    EXPECT_FALSE(run.Has("MISSING")) << run.Transcript();
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Warning|Cannot save the database: its file is no longer in the folder"))
        << run.Transcript();
    EXPECT_EQ(Accounts(path),
              (std::vector<std::string>{"mine-acct-002 edited/pw-mine-acct-002", "mine-acct-003/pw-mine-acct-003"}));
    EXPECT_TRUE(Holds(moved, ReadAll(folder.File("older.edb"))));
}

// One flipped bit in the start-date block: the user signs in and is told the file is damaged; an account
// typed in is refused with that reason and not stored under a key from another date (the page stays
// adding), no save is made, and the file stays as it was.
TEST(AnotherProgram, AFlippedBitInTheStartDateBlockOpensReadOnlyAndSaysSo)
{
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    MakeDatabase(path, {"mine-acct-001"});
    std::string bytes = ReadAll(path);
    bytes[4 + 2 * Database::KeyLength + 64 + 5] ^= 0x10;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const std::string script =
        "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nanswer 5100\nwait frame\n"
        "page 0\nmenu 5118\nsettle\nreport\nset Provider=typed again\nset Id=me\npress Save\nanswer 5100\nidle\nreport\nsave\nclose\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script, 90000);
    // Not ASSERT: a program that never tells still shows below what it did to the file.
    EXPECT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Warning|The database '" + path + "' is damaged"))
        << run.Transcript();
    // The account typed in is refused with the reason, not as an empty or too long record.
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Alert|Cannot save the database: its file is damaged"))
        << run.Transcript();
    // The script's own save of a clone is refused too.
    EXPECT_TRUE(run.Has("MISSING save")) << run.Transcript();
    EXPECT_TRUE(Holds(path, bytes));
    // The account typed in stays in the form, unsaved: the page is still adding.
    const auto states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), 2u) << run.Transcript();
    EXPECT_NE(states[1].find(" page=0 mode=1 "), std::string::npos) << states[1];
}

// The private copy the program reads holds a record's slot whose bytes were changed (as root, or
// another program through the copy's hidden name, can do while the program runs; here the file is
// damaged before the program copies it in, which puts the same bytes there): the slot no longer
// decrypts to a record. Each way the user takes a secret from it is refused with the reason, in
// words, and the clipboard keeps what it held: Copy of the password and of the id, Show Password, the
// page's Sign In, the sign-in that the notification menu and the launcher send, and the export.
const char* const UnreadableNotice =
    "MODAL message|Brim Lock: Warning|This record cannot be read: the database file is damaged. Restore it "
    "from a backup.";

// An account's slot in the file of MakeDatabase (one user), a byte inside its text.
size_t InsideSlotText(int slot)
{
    return static_cast<size_t>(Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4) +
           static_cast<size_t>(slot) * Table::RecordSize + 64 + 5;
}

TEST(AnotherProgram, ARecordWhoseSlotDoesNotDecryptIsRefusedToCopyShowSignInAndExport)
{
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    MakeDatabase(path, {"mine-acct-003"});
    std::string bytes = ReadAll(path);
    bytes[InsideSlotText(0)] ^= 0x10;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const std::string read = folder.File("read");
    const std::string report = "report\nwaitfile " + read + "\n";
    const std::string script = std::string(SignIn) +
        "page 0\nselect 1\ncopysecret held-before-the-copy\n"
        "press CopyGeneratedPassword\nanswer 5100\n" + report +
        "press CopySignInId\nanswer 5100\n" + report +
        "press ShowPassword\nanswer 5100\n"
        "press ButtonWebIcon\nanswer 5100\n"
        "signin 1\nanswer 5100\n"
        "menu 10060\nanswer 5100\nidle\n" + report + "close\n";
    std::vector<std::string> clipboard;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 90000, [&](const std::string& line) {
        if (line.rfind("STATE ", 0) != 0)
            return;
        // Read while the program waits for the word that it was read (it would go on to close).
        clipboard.push_back(CommandOutput("timeout 10 xclip -o -selection clipboard 2>/dev/null"));
        std::ofstream(read).put('\n');
    });
    EXPECT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    EXPECT_FALSE(run.Has("MISSING")) << run.Transcript();
    // Copy, Copy, Show Password, the page's Sign In and the menu's sign-in: each refused in words.
    EXPECT_EQ(run.Matching(UnreadableNotice).size(), 5u) << run.Transcript();
    // Neither a generated password nor an empty one reached the clipboard.
    EXPECT_EQ(clipboard, std::vector<std::string>(3, "held-before-the-copy")) << run.Transcript();
    for (const std::string& state : run.Matching("STATE "))
        EXPECT_EQ(state.find("copied"), std::string::npos) << state;
    // The export is refused before its dialog opens, and nothing is written.
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Export|Nothing was exported: a record cannot be read"))
        << run.Transcript();
    EXPECT_FALSE(run.Has("MODAL ImportExportDialog")) << run.Transcript();
    EXPECT_FALSE(run.Has("MODAL message|Brim Lock: Export|Online accounts were exported successfully."));
    EXPECT_TRUE(Holds(path, bytes));
}

// The start-date block flipped, so the database opens read-only and the key its records were stored
// under cannot be made: an account with an automatic password is not made up a password from a date
// that did not read (nor from the empty fields standing in for the record) when the user copies it.
TEST(AnotherProgram, AnAutomaticPasswordUnderAStartDateThatDidNotReadIsRefused)
{
    TemporaryFolder folder;
    const std::string path = folder.File("brimlock.edb");
    {
        std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
        std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
        std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), "alice", "alice pw"));
        ASSERT_NE(database, nullptr);
        Account account;  // an automatic password: none of its own
        account.provider = wxT("mine-acct-001");
        account.signInId = wxT("me");
        ASSERT_GE(database->AddAccount(&account), 0);
        ASSERT_TRUE(database->Save(true, true));
    }
    std::string bytes = ReadAll(path);
    bytes[4 + 2 * Database::KeyLength + 64 + 5] ^= 0x10;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const std::string read = folder.File("read");
    const std::string script =
        "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nanswer 5100\nwait frame\n"
        "page 0\nselect 1\ncopysecret held-before-the-copy\n"
        "press CopyGeneratedPassword\nanswer 5100\nreport\nwaitfile " + read + "\nclose\n";
    std::vector<std::string> clipboard;
    const ProgramResult run = ProgramRun(folder.path).Run(script, 90000, [&](const std::string& line) {
        if (line.rfind("STATE ", 0) != 0)
            return;
        // Read while the program waits for the word that it was read (it would go on to close).
        clipboard.push_back(CommandOutput("timeout 10 xclip -o -selection clipboard 2>/dev/null"));
        std::ofstream(read).put('\n');
    });
    EXPECT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    EXPECT_FALSE(run.Has("MISSING")) << run.Transcript();
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Warning|The database '" + path + "' is damaged"))
        << run.Transcript();
    EXPECT_EQ(run.Matching(UnreadableNotice).size(), 1u) << run.Transcript();
    EXPECT_EQ(clipboard, std::vector<std::string>{"held-before-the-copy"}) << run.Transcript();
}

}  // namespace
