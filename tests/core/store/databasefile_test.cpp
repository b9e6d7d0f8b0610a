// The database file between programs: the lock that keeps a second program from writing a database
// that is open elsewhere, a file another program changed kept beside the save that writes the user's
// records (refused to a copy that found the database open elsewhere), and the removal of what killed
// saves left behind. The second program is a real process (fork).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "core/store/atomicfilewriter.h"
#include "database_fixture.h"
#include "otherprogram.h"

namespace {

std::unique_ptr<Database> LoadSignedIn(const std::string& path)
{
    std::unique_ptr<Database> db = LoadFile(path);
    if (db != nullptr && !db->SignIn(wxT("alice"), wxT("secret")))
        db.reset();
    return db;
}

std::set<wxString> StoredProviders(Database* db)
{
    std::set<wxString> providers;
    AccountList* list = db->GetAccountList();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        providers.insert(node->GetData()->provider);
    DeleteRecords(list);
    return providers;
}

// The file a notice says the other program's file is kept as, in folder: its last word.
std::string KeptFile(const std::string& folder, const wxString& notice)
{
    const wxString marker = wxT(" is kept as ");
    if (notice.Find(marker) == wxNOT_FOUND || !notice.EndsWith(wxT(".")))
        return std::string();
    return folder + "/" + std::string(notice.AfterLast(wxT(' ')).RemoveLast().utf8_str());
}

int AddAccount(Database* db, const wxString& provider)
{
    Account account;
    account.provider = provider;
    return db->AddAccount(&account);
}

class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Database::SetWorkerThreads(1);
        ASSERT_TRUE(NewDatabase(path)->Save(true, true));
    }
    void TearDown() override { Database::SetWorkerThreads(0); }

    TempFolder folder;
    std::string path = folder.File("brimlock.edb");
};

TEST_F(DatabaseFileTest, SecondProgramFindsTheDatabaseOpenAndNeverWritesIt)
{
    OtherProgram first([&](OtherProgram& self) {
        std::unique_ptr<Database> db = LoadSignedIn(path);
        if (db == nullptr || db->IsOpenElsewhere())
            return 1;
        self.Say('L');
        if (self.Hear() != 'S' || AddAccount(db.get(), wxT("first")) < 0 || !db->Save(true, false))
            return 2;
        self.Say('D');
        self.Hear();  // keeps the database open until told to end
        return 0;
    });
    ASSERT_TRUE(first.Started());
    ASSERT_EQ('L', first.Hear());

    const Bytes before = ReadFile(path);
    std::unique_ptr<Database> second = LoadSignedIn(path);
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(second->IsOpenElsewhere());
    AddAccount(second.get(), wxT("second"));
    EXPECT_FALSE(second->Save(true, false));
    EXPECT_EQ(DatabaseSave_OpenElsewhere, second->GetLastSaveResult());
    EXPECT_EQ(before, ReadFile(path));
    EXPECT_EQ(1, second->GetNumberOfAccounts());  // the change stays in memory

    first.Say('S');
    ASSERT_EQ('D', first.Hear());
    first.Say('E');
    ASSERT_EQ(0, first.Wait());
    // The first program is gone, but it saved after this copy was loaded, while this copy knew the
    // database was open there: that save holds the first user's records, and saving over it (even
    // keeping it beside) would take them out of the database, so this copy's save is refused.
    const Bytes firstSaved = ReadFile(path);
    EXPECT_FALSE(second->Save(true, false));
    EXPECT_EQ(DatabaseSave_ChangedElsewhere, second->GetLastSaveResult());
    EXPECT_EQ(firstSaved, ReadFile(path));
    wxString notice;
    EXPECT_FALSE(second->TakeFileChangeNotice(notice)) << notice;

    second.reset();
    std::unique_ptr<Database> reloaded = LoadSignedIn(path);
    ASSERT_NE(nullptr, reloaded);
    EXPECT_FALSE(reloaded->IsOpenElsewhere());
    EXPECT_EQ(std::set<wxString>{wxT("first")}, StoredProviders(reloaded.get()));
    AddAccount(reloaded.get(), wxT("third"));
    ASSERT_TRUE(reloaded->Save(true, false));
    EXPECT_EQ(DatabaseSave_Saved, reloaded->GetLastSaveResult());
}

TEST_F(DatabaseFileTest, KilledProgramLeavesNoLockBehind)
{
    OtherProgram holder([&](OtherProgram& self) {
        std::unique_ptr<Database> db = LoadFile(path);
        self.Say(db != nullptr && !db->IsOpenElsewhere() ? 'L' : 'X');
        self.Hear();
        return 0;
    });
    ASSERT_EQ('L', holder.Hear());
    EXPECT_TRUE(LoadFile(path)->IsOpenElsewhere());
    holder.Kill();

    std::unique_ptr<Database> db = LoadSignedIn(path);
    ASSERT_NE(nullptr, db);
    EXPECT_FALSE(db->IsOpenElsewhere());
    AddAccount(db.get(), wxT("after the crash"));
    EXPECT_TRUE(db->Save(true, false));
}

TEST_F(DatabaseFileTest, SimultaneousSavesNeverLoseARecordReportedSaved)
{
    // Two programs load, add and save the same database over and over; every record whose save
    // reported success must be in the final file.
    const int rounds = 8;
    auto work = [&](const char* who, std::vector<wxString>* saved) {
        for (int i = 0; i < rounds; ++i) {
            std::unique_ptr<Database> db = LoadSignedIn(path);
            const wxString provider = wxString::Format(wxT("%s-%d"), who, i);
            if (db != nullptr && AddAccount(db.get(), provider) >= 0 && db->Save(true, false) && saved != nullptr)
                saved->push_back(provider);
            if (saved == nullptr && db != nullptr && db->GetLastSaveResult() == DatabaseSave_Saved)
                std::printf("%s\n", static_cast<const char*>(provider.utf8_str()));
        }
    };
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    OtherProgram other([&](OtherProgram& self) {
        ::dup2(report[1], 1);
        self.Hear();
        work("child", nullptr);
        std::fflush(stdout);
        return 0;
    });
    ::close(report[1]);
    std::vector<wxString> saved;
    other.Say('G');
    work("parent", &saved);
    ASSERT_EQ(0, other.Wait());
    std::string childOutput;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        childOutput.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    for (size_t start = 0, end; (end = childOutput.find('\n', start)) != std::string::npos; start = end + 1)
        saved.push_back(wxString::FromUTF8(childOutput.substr(start, end - start).c_str()));

    ASSERT_FALSE(saved.empty());
    const std::set<wxString> stored = StoredProviders(LoadSignedIn(path).get());
    for (const wxString& provider : saved)
        EXPECT_EQ(1u, stored.count(provider)) << provider;
}

// Another program writes the open database's file (a backup restored by hand with cp, a sync tool
// that writes in place or renames its copy over it, a slot rewritten with the file's size and time put
// back): the session still lists, shows and writes what it loaded, the user is told once, and a save
// writes the user's records and keeps the other program's file beside them under the name told.
TEST_F(DatabaseFileTest, WhatAnotherProgramWritesNeverReachesTheSessionAndIsKeptBesideTheSave)
{
    const int count = 12;
    Bytes older;
    {
        std::unique_ptr<Database> db = LoadSignedIn(path);
        for (int i = 0; i < count; ++i)
            AddAccount(db.get(), wxString::Format(wxT("old%d"), i));
        ASSERT_TRUE(db->Save(true, false));
        older = ReadFile(path);
    }
    {
        // The user's own database: the same one, later, with other records in the same slots.
        std::unique_ptr<Database> db = LoadSignedIn(path);
        for (int i = 0; i < count; ++i) {
            Account account;
            account.provider = wxString::Format(wxT("mine%d"), i);
            ASSERT_EQ(i, db->UpdateAccount(&account, i));
        }
        ASSERT_TRUE(db->Save(true, false));
    }
    const Bytes mine = ReadFile(path);
    std::set<wxString> myRecords;
    for (int i = 0; i < count; ++i)
        myRecords.insert(wxString::Format(wxT("mine%d"), i));

    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"an older copy copied over it in place", [&](const std::string& p) { WriteFile(p, older); }},
        {"cut short in place", [&](const std::string& p) { ASSERT_EQ(0, ::truncate(p.c_str(), 9000)); }},
        {"emptied in place", [&](const std::string& p) { WriteFile(p, Bytes()); }},
        {"an older copy renamed over it",
         [&](const std::string& p) {
             WriteFile(p + ".restore", older);
             std::rename((p + ".restore").c_str(), p.c_str());
         }},
        {"a slot rewritten in place with the size and time put back",
         [&](const std::string& p) {
             struct stat st;
             stat(p.c_str(), &st);
             Bytes changed = ReadFile(p);
             std::copy(older.end() - Table::RecordSize, older.end(), changed.end() - Table::RecordSize);
             WriteFile(p, changed);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, p.c_str(), times, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            std::filesystem::remove_all(entry.path());
        WriteFile(path, mine);
        std::unique_ptr<Database> db = LoadSignedIn(path);
        ASSERT_NE(nullptr, db);
        EXPECT_FALSE(db->InspectFile());
        wxString notice;
        EXPECT_FALSE(db->TakeFileChangeNotice(notice));
        c.change(path);
        const Bytes theirs = ReadFile(path);

        // What the session reads is what it loaded: the list, one record, a copy of the whole.
        EXPECT_EQ(myRecords, StoredProviders(db.get()));
        Account last;
        db->LoadAccount(count - 1, &last);
        EXPECT_EQ(wxString::Format(wxT("mine%d"), count - 1), last.provider);
        std::unique_ptr<wxMemoryBuffer> image(db->WriteToMemoryBuffer());
        const unsigned char* bytes = static_cast<const unsigned char*>(image->GetData());
        EXPECT_EQ(mine, Bytes(bytes, bytes + image->GetDataLen()));
        ASSERT_TRUE(db->WriteCopy(wxString::FromUTF8(folder.File("copy.edb").c_str())));
        EXPECT_EQ(mine, ReadFile(folder.File("copy.edb")));

        // Told once, with the name the save then keeps the other file under.
        EXPECT_TRUE(db->InspectFile());
        ASSERT_TRUE(db->TakeFileChangeNotice(notice));
        EXPECT_EQ(Database::FileChangedText(notice.AfterLast(wxT(' ')).RemoveLast()), notice);
        EXPECT_TRUE(notice.EndsWith(wxT("The other file is kept as ") + notice.AfterLast(wxT(' '))) &&
                    notice.AfterLast(wxT(' ')).StartsWith(wxT("brimlock-other-")))
            << notice;
        EXPECT_TRUE(notice.EndsWith(wxT(".edb."))) << notice;
        const std::string told = KeptFile(folder.path, notice);
        EXPECT_TRUE(db->InspectFile());
        EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << "said once";

        AddAccount(db.get(), wxT("added"));
        ASSERT_TRUE(db->Save(true, false));
        EXPECT_EQ(DatabaseSave_Saved, db->GetLastSaveResult());
        EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << "the name told was the name used";
        EXPECT_EQ(theirs, ReadFile(told));
        EXPECT_FALSE(db->InspectFile());
        std::set<wxString> saved = myRecords;
        saved.insert(wxT("added"));
        EXPECT_EQ(saved, StoredProviders(LoadSignedIn(path).get()));
        // Later saves are ordinary ones.
        AddAccount(db.get(), wxT("later"));
        ASSERT_TRUE(db->Save(true, false));
        EXPECT_EQ(theirs, ReadFile(told));
        EXPECT_EQ(3u, folder.Names().size()) << "the database, the kept file and the copy";
    }
}

// A change found only by the save is told after it, with the name used; a path that is no regular
// file any more is never replaced.
TEST_F(DatabaseFileTest, AChangeFoundBySavingIsToldAfterwardsAndAFolderIsNeverReplaced)
{
    std::unique_ptr<Database> other = NewDatabase(folder.File("other.edb"));
    AddAccount(other.get(), wxT("theirs"));
    ASSERT_TRUE(other->Save(true, true));
    const Bytes theirs = ReadFile(folder.File("other.edb"));

    std::unique_ptr<Database> db = LoadSignedIn(path);
    ASSERT_NE(nullptr, db);
    AddAccount(db.get(), wxT("mine"));
    WriteFile(path, theirs);
    ASSERT_TRUE(db->Save(true, false));
    wxString notice;
    ASSERT_TRUE(db->TakeFileChangeNotice(notice));
    EXPECT_EQ(theirs, ReadFile(KeptFile(folder.path, notice)));
    EXPECT_FALSE(db->TakeFileChangeNotice(notice));
    EXPECT_EQ(std::set<wxString>{wxT("mine")}, StoredProviders(LoadSignedIn(path).get()));

    std::filesystem::remove(path);
    ASSERT_TRUE(std::filesystem::create_directory(path));
    AddAccount(db.get(), wxT("more"));
    EXPECT_FALSE(db->Save(true, false));
    EXPECT_EQ(DatabaseSave_ChangedElsewhere, db->GetLastSaveResult());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// Unchanged records stay in the database file (a signed-in database holds no copy of their
// encrypted slots); every save, a backup image and a file written again after it was removed must
// still hold them, byte for byte.
TEST_F(DatabaseFileTest, RecordsLeftInTheFileSurviveEverySave)
{
    const int count = 40;
    {
        std::unique_ptr<Database> db = LoadSignedIn(path);
        for (int i = 0; i < count; ++i)
            AddAccount(db.get(), wxString::Format(wxT("a%d"), i));
        ASSERT_TRUE(db->Save(true, false));
    }
    const Bytes original = ReadFile(path);
    const size_t slots = Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4;
    auto slotOf = [](const Bytes& file, size_t at, int i) {
        return Bytes(file.begin() + static_cast<long>(at + static_cast<size_t>(i) * Table::RecordSize),
                     file.begin() + static_cast<long>(at + static_cast<size_t>(i + 1) * Table::RecordSize));
    };
    std::set<wxString> all;
    for (int i = 0; i < count; ++i)
        all.insert(wxString::Format(wxT("a%d"), i));

    {
        SCOPED_TRACE("a backup image of the database as loaded");
        std::unique_ptr<Database> db = LoadSignedIn(path);
        std::unique_ptr<wxMemoryBuffer> image(db->WriteToMemoryBuffer());
        const unsigned char* bytes = static_cast<const unsigned char*>(image->GetData());
        EXPECT_EQ(original, Bytes(bytes, bytes + image->GetDataLen()));
    }
    {
        SCOPED_TRACE("an edit, a removal and an addition, saved twice");
        std::unique_ptr<Database> db = LoadSignedIn(path);
        Account changed;
        changed.provider = wxT("changed");
        ASSERT_EQ(3, db->UpdateAccount(&changed, 3));
        db->RemoveAccount(10);
        AddAccount(db.get(), wxT("new"));
        ASSERT_TRUE(db->Save(true, false));
        AddAccount(db.get(), wxT("second"));
        ASSERT_TRUE(db->Save(true, false));
        std::set<wxString> expected = all;
        expected.erase(wxT("a3"));
        expected.erase(wxT("a10"));
        expected.insert({wxT("changed"), wxT("new"), wxT("second")});
        EXPECT_EQ(expected, StoredProviders(db.get()));
        db.reset();
        EXPECT_EQ(expected, StoredProviders(LoadSignedIn(path).get()));
        // Unchanged entries are copied, not encrypted again (their random fronts would differ).
        const Bytes saved = ReadFile(path);
        EXPECT_EQ(slotOf(original, slots, 0), slotOf(saved, slots, 0));
        EXPECT_EQ(slotOf(original, slots, 11), slotOf(saved, slots, 10));
        EXPECT_EQ(slotOf(original, slots, count - 1), slotOf(saved, slots, count - 2));
        WriteFile(path, original);
    }
    {
        SCOPED_TRACE("the file removed, then written again on the user's yes");
        std::unique_ptr<Database> db = LoadSignedIn(path);
        std::remove(path.c_str());
        AddAccount(db.get(), wxT("new"));
        EXPECT_FALSE(db->Save(true, false));
        db->AllowWritingAgainAtItsPlace();
        ASSERT_TRUE(db->Save(true, false));
        db.reset();
        std::set<wxString> expected = all;
        expected.insert(wxT("new"));
        EXPECT_EQ(expected, StoredProviders(LoadSignedIn(path).get()));
    }
}

// Another program cuts the file short in place while it is open here: whichever way the session
// lists, every record reads as loaded, and a save writes them all.
TEST_F(DatabaseFileTest, AFileCutShortInPlaceTakesNothingFromTheSession)
{
    {
        std::unique_ptr<Database> db = LoadSignedIn(path);
        for (int i = 0; i < 20; ++i)
            AddAccount(db.get(), wxString::Format(wxT("a%d"), i));
        ASSERT_TRUE(db->Save(true, false));
    }
    const Bytes original = ReadFile(path);
    std::set<wxString> all;
    for (int i = 0; i < 20; ++i)
        all.insert(wxString::Format(wxT("a%d"), i));
    for (ListingDecryption how : {ListingDecryption::Stepwise, ListingDecryption::Whole, ListingDecryption::FrontFirst}) {
        SCOPED_TRACE(static_cast<int>(how));
        Database::SetListingDecryption(how);
        for (const std::string& name : folder.Names())
            std::filesystem::remove(folder.File(name));
        WriteFile(path, original);
        std::unique_ptr<Database> db = LoadSignedIn(path);
        ASSERT_NE(nullptr, db);
        ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(original.size() - 5 * Table::RecordSize)));

        EXPECT_EQ(all, StoredProviders(db.get()));
        Account loaded;
        db->LoadAccount(19, &loaded);
        EXPECT_EQ(wxT("a19"), loaded.provider);
        std::unique_ptr<wxMemoryBuffer> image(db->WriteToMemoryBuffer());
        EXPECT_EQ(original.size(), image->GetDataLen());
        ASSERT_TRUE(db->Save(true, false));
        db.reset();
        EXPECT_EQ(all, StoredProviders(LoadSignedIn(path).get()));
    }
    Database::SetListingDecryption(ListingDecryption::Stepwise);
}

// A database that another program removed or moved away (a file manager, a sync tool) is not made
// again at its old path by the next save: nothing is written, the change stays in memory, and only the
// user's explicit yes writes it there again.
TEST_F(DatabaseFileTest, RemovedOrMovedDatabaseIsWrittenAgainOnlyOnTheUsersYes)
{
    const std::string moved = folder.File("moved.edb");
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"removed", [&] { std::remove(path.c_str()); }},
        {"moved away", [&] { std::rename(path.c_str(), moved.c_str()); }},
        {"its folder moved away",
         [&] {
             std::filesystem::create_directory(folder.File("away"));
             std::rename(path.c_str(), folder.File("away/brimlock.edb").c_str());
         }},
        // What the moved file holds now is not what is written again.
        {"moved away, then another database written onto the moved file",
         [&] {
             std::rename(path.c_str(), moved.c_str());
             WriteFile(moved, ReadFile(folder.File("other.edb")));
         }},
    };
    {
        std::unique_ptr<Database> other = NewDatabase(folder.File("other.edb"));
        AddAccount(other.get(), wxT("theirs"));
        ASSERT_TRUE(other->Save(true, true));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(moved);
        std::filesystem::remove_all(folder.File("away"));
        std::filesystem::remove(path);
        {
            std::unique_ptr<Database> created = NewDatabase(path);
            AddAccount(created.get(), wxT("loaded"));
            ASSERT_TRUE(created->Save(true, true));
        }
        std::unique_ptr<Database> db = LoadSignedIn(path);
        ASSERT_NE(nullptr, db);
        c.change();
        const Bytes elsewhere = ReadFile(std::filesystem::exists(moved) ? moved : folder.File("away/brimlock.edb"));
        ASSERT_EQ(1, db->GetNumberOfCredentials());
        AddAccount(db.get(), wxT("mine"));

        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_FALSE(db->Save(true, false));
            EXPECT_EQ(DatabaseSave_Missing, db->GetLastSaveResult());
            EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written at the old path";
        }
        EXPECT_EQ((std::set<wxString>{wxT("loaded"), wxT("mine")}), StoredProviders(db.get())) << "the change is kept";
        if (std::filesystem::exists(moved)) {
            EXPECT_EQ(elsewhere, ReadFile(moved));
        }

        // The user says yes: the database is written again at its place, and later saves go on.
        db->AllowWritingAgainAtItsPlace();
        EXPECT_TRUE(db->Save(true, false));
        AddAccount(db.get(), wxT("later"));
        EXPECT_TRUE(db->Save(true, false));
        db.reset();
        EXPECT_EQ((std::set<wxString>{wxT("loaded"), wxT("mine"), wxT("later")}), StoredProviders(LoadSignedIn(path).get()));
        if (std::filesystem::exists(moved)) {
            EXPECT_EQ(elsewhere, ReadFile(moved)) << "the moved copy is never touched";
        }
    }
}

// A save keeps the database file's permissions (a database shared with a group stays shared); a new
// file is its owner's alone. A file its owner made read-only opens read-only and is never replaced,
// decided by its mode even for a process that may write anything (root).
TEST_F(DatabaseFileTest, SavesKeepTheFileModeAndAReadOnlyFileIsNeverReplaced)
{
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777) << "a new database";
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0660), mode_t(0644), mode_t(0620)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(0, chmod(path.c_str(), mode));
        std::unique_ptr<Database> db = LoadSignedIn(path);
        ASSERT_NE(nullptr, db);
        EXPECT_FALSE(db->IsReadOnly());
        AddAccount(db.get(), wxT("shared"));
        ASSERT_TRUE(db->Save(true, false));
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(mode, st.st_mode & 07777);
    }
    for (mode_t mode : {mode_t(0400), mode_t(0440), mode_t(0444), mode_t(0500)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(0, chmod(path.c_str(), mode));
        const Bytes before = ReadFile(path);
        std::unique_ptr<Database> db = LoadSignedIn(path);
        ASSERT_NE(nullptr, db);
        EXPECT_TRUE(db->IsReadOnly());
        EXPECT_FALSE(db->IsOpenElsewhere());
        AddAccount(db.get(), wxT("refused"));
        EXPECT_FALSE(db->Save(true, false));
        EXPECT_EQ(DatabaseSave_ReadOnly, db->GetLastSaveResult());
        EXPECT_EQ(before, ReadFile(path));
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(mode, st.st_mode & 07777);
    }
    // Made read-only while open here: the next save is refused as well.
    ASSERT_EQ(0, chmod(path.c_str(), 0600));
    std::unique_ptr<Database> db = LoadSignedIn(path);
    ASSERT_EQ(0, chmod(path.c_str(), 0400));
    const Bytes before = ReadFile(path);
    AddAccount(db.get(), wxT("refused"));
    EXPECT_FALSE(db->Save(true, false));
    EXPECT_EQ(DatabaseSave_ReadOnly, db->GetLastSaveResult());
    EXPECT_TRUE(db->IsReadOnly());
    EXPECT_EQ(before, ReadFile(path));

    // A new database first saved over a file found at its path does not take that file's permissions.
    db.reset();
    ASSERT_EQ(0, chmod(path.c_str(), 0644));
    ASSERT_TRUE(NewDatabase(path)->Save(true, true));
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(DatabaseFileTest, ClonesAreOneOpenDatabase)
{
    // The pages change a clone, save it and drop the original: each clone's save follows the last.
    std::unique_ptr<Database> db = LoadSignedIn(path);
    for (const wxChar* provider : {wxT("one"), wxT("two"), wxT("three")}) {
        std::unique_ptr<Database> copy(db->Clone());
        AddAccount(copy.get(), provider);
        ASSERT_TRUE(copy->Save(true, false)) << copy->GetLastSaveResult();
        db = std::move(copy);
    }
    EXPECT_TRUE(LoadFile(path)->IsOpenElsewhere());
    db.reset();
    EXPECT_EQ(3u, StoredProviders(LoadSignedIn(path).get()).size());
}

// ---- what killed saves leave ----

std::string Leftover(const std::string& name, const char* random)
{
    return "." + name + "." + random + ".saving";
}

TEST_F(DatabaseFileTest, LeftoversOfKilledSavesGoButNeverALiveSaveOrAnotherFile)
{
    const Bytes old = ReadFile(path);
    const std::string abandoned = folder.File(Leftover("brimlock.edb", "0123456789abcdef"));
    const std::string live = folder.File(Leftover("brimlock.edb", "fedcba9876543210"));
    const std::vector<std::string> kept = {
        Leftover("brimlock.edb.old", "0123"),  // the leftover of "brimlock.edb.old"
        Leftover("brimlock.edb", ""),
        Leftover("brimlock.edb", "XYZ"),
        Leftover("other.edb", "0123"),
        "brimlock.edb.saving",
    };
    auto plant = [&] {
        WriteFile(abandoned, old);
        WriteFile(live, Bytes(10, 1));
        for (const std::string& name : kept)
            WriteFile(folder.File(name), Bytes(3, 2));
    };
    mkdir(folder.File(Leftover("brimlock.edb", "abcd")).c_str(), 0700);
    ASSERT_EQ(0, symlink("brimlock.edb", folder.File(Leftover("brimlock.edb", "abce")).c_str()));
    plant();
    // A save in progress holds the lock on its temporary file.
    const int writing = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(0, ::flock(writing, LOCK_EX | LOCK_NB));

    std::vector<std::string> expected = folder.Names();
    expected.erase(std::find(expected.begin(), expected.end(), abandoned.substr(folder.path.size() + 1)));
    std::sort(expected.begin(), expected.end());
    auto names = [&] {
        std::vector<std::string> n = folder.Names();
        std::sort(n.begin(), n.end());
        return n;
    };

    std::unique_ptr<Database> db = LoadSignedIn(path);  // opening the database sweeps
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(expected, names());

    plant();
    AddAccount(db.get(), wxT("x"));
    ASSERT_TRUE(db->Save(true, false));  // and so does every successful save
    EXPECT_EQ(expected, names());
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File(Leftover("brimlock.edb", "abce"))));

    // Only the program that has the database open sweeps: another one, reading, leaves them.
    plant();
    EXPECT_TRUE(LoadFile(path)->IsOpenElsewhere());
    EXPECT_TRUE(std::filesystem::exists(abandoned));
    ::close(writing);
}

TEST_F(DatabaseFileTest, SaveKilledBeforeItsRenameLeavesTheOldFileAndItsLeftoverGoesAtTheNextOpen)
{
    const Bytes old = ReadFile(path);
    // The other program dies in the middle of writing its temporary file.
    class DieWhileWriting : public AtomicFileWriter::FileOperations {
        ssize_t Write(int fd, const void* data, size_t n) override
        {
            (void)!::write(fd, data, n < 3000 ? n : 3000);
            ::raise(SIGKILL);
            return -1;
        }
    };
    OtherProgram saver([&](OtherProgram&) {
        std::unique_ptr<Database> db = LoadSignedIn(path);
        AddAccount(db.get(), wxT("lost with the process"));
        static DieWhileWriting dying;
        AtomicFileWriter::SetFileOperations(&dying);
        db->Save(true, false);
        return 0;
    });
    ASSERT_EQ(128 + SIGKILL, saver.Wait());
    EXPECT_EQ(2u, folder.Names().size());
    EXPECT_EQ(old, ReadFile(path));

    std::unique_ptr<Database> db = LoadSignedIn(path);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(std::vector<std::string>{"brimlock.edb"}, folder.Names());
}

}  // namespace
