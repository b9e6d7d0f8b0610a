// Saving never destroys the only copy: a save that fails anywhere leaves the old file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/store/atomicfilewriter.h"
#include "database_fixture.h"

namespace {

enum class Fail { Nothing, Open, Write, Fsync, Close, Rename, FolderSync, FolderOpen, Owner };

// The real system calls, but one of them fails where the test says; writes go in small pieces.
class InjectedOperations : public AtomicFileWriter::FileOperations {
public:
    Fail fail = Fail::Nothing;
    size_t writeBudget = 0;  // bytes written before a failing write
    int error = 0;           // the error of a failing open or write; ENOSPC for a write when 0
    std::vector<std::string> created;

    int Open(const char* path, int flags, mode_t mode) override
    {
        if ((fail == Fail::Open && (flags & O_CREAT)) || (fail == Fail::FolderOpen && (flags & O_DIRECTORY))) {
            errno = error != 0 ? error : EACCES;
            return -1;
        }
        if (flags & O_CREAT)
            created.push_back(path);
        const int fd = ::open(path, flags, mode);
        if (fd >= 0 && (flags & O_DIRECTORY))
            folder = fd;
        return fd;
    }
    ssize_t Write(int fd, const void* data, size_t n) override
    {
        if (n > 1000)
            n = 1000;
        if (fail == Fail::Write) {
            if (writeBudget == 0) {
                errno = error != 0 ? error : ENOSPC;
                return -1;
            }
            if (n > writeBudget)
                n = writeBudget;
            writeBudget -= n;
        }
        return ::write(fd, data, n);
    }
    int Fsync(int fd) override
    {
        if ((fail == Fail::Fsync && fd != folder) || (fail == Fail::FolderSync && fd == folder)) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    }
    int Close(int fd) override
    {
        const int result = ::close(fd);
        if (fd == folder) {
            folder = -1;
            return result;
        }
        if (fail == Fail::Close) {
            errno = EIO;
            return -1;
        }
        return result;
    }
    int Fchown(int fd, uid_t owner, gid_t group) override
    {
        if (fail == Fail::Owner) {
            errno = EPERM;
            return -1;
        }
        return ::fchown(fd, owner, group);
    }
    int Rename(const char* from, const char* to) override
    {
        if (fail == Fail::Rename) {
            errno = EXDEV;
            return -1;
        }
        return ::rename(from, to);
    }
    // The database's saves end in a swap, or a rename that replaces nothing: the same last step.
    int Exchange(const char* from, const char* to) override
    {
        if (fail == Fail::Rename) {
            errno = EXDEV;
            return -1;
        }
        return FileOperations::Exchange(from, to);
    }
    int RenameNoReplace(const char* from, const char* to) override
    {
        if (fail == Fail::Rename) {
            errno = EXDEV;
            return -1;
        }
        return FileOperations::RenameNoReplace(from, to);
    }

private:
    int folder = -1;
};

std::vector<std::string> NamesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override { AtomicFileWriter::SetFileOperations(&operations); }
    void TearDown() override { AtomicFileWriter::SetFileOperations(nullptr); }

    InjectedOperations operations;
    TempFolder folder;
    std::string path = folder.File("brimlock.edb");
};

TEST_F(AtomicSave, FailureAtAnyStepLeavesTheOldFileByteForByte)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    ASSERT_TRUE(db->Save(true, true));
    const Bytes old = ReadFile(path);
    Account account;
    account.provider = wxT("not saved");
    db->AddAccount(&account);

    const struct {
        const char* name;
        Fail fail;
        size_t budget;
    } cases[] = {{"write fails at once", Fail::Write, 0},
                 {"write fails after one byte", Fail::Write, 1},
                 {"write fails inside the header", Fail::Write, 4000},
                 {"write fails inside the records", Fail::Write, old.size() + 100},
                 {"write fails before the last byte", Fail::Write, old.size() + Table::RecordSize - 1},
                 {"flush fails", Fail::Fsync, 0},
                 {"close fails", Fail::Close, 0},
                 {"rename fails", Fail::Rename, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        operations.fail = c.fail;
        operations.writeBudget = c.budget;
        EXPECT_FALSE(db->Save(true, false));
        EXPECT_EQ(old, ReadFile(path));
        EXPECT_EQ(std::vector<std::string>{"brimlock.edb"}, folder.Names());
    }

    operations.fail = Fail::Nothing;
    ASSERT_TRUE(db->Save(true, false));
    std::unique_ptr<Database> loaded = LoadFile(path);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(1, loaded->GetNumberOfAccounts());
}

// Bytes taken from another file (the records a database left in the file it loaded) that cannot be
// read fail the save like a failed write: the old file stays, and nothing is left beside it.
TEST_F(AtomicSave, BytesFromAFileThatCannotBeReadFailTheSave)
{
    WriteFile(path, Bytes(100, 'o'));
    const std::string source = folder.File("source");
    // Large ranges are copied by the kernel, small ones pass through the writer's buffer: both ways
    // give the same bytes and fail the same way.
    const size_t large = size_t{300} << 10;
    Bytes sourceBytes(large);
    for (size_t i = 0; i < large; ++i)
        sourceBytes[i] = static_cast<unsigned char>('a' + i % 23);
    WriteFile(source, sourceBytes);
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const unsigned char front[4] = {1, 2, 3, 4};
    const struct {
        const char* name;
        long long offset;
        size_t length;
        bool written;
    } cases[] = {{"a small range", 0, 3000, true},
                 {"a small range past the end", static_cast<long long>(large) - 1000, 2000, false},
                 {"a small range beyond the file", static_cast<long long>(large) + 5000, 10, false},
                 {"a large range at an offset", 777, large - 777, true},
                 {"a large range past the end", 4096, large, false},
                 {"a large range beyond the file", static_cast<long long>(large) + 1, large, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = ReadFile(path);
        const int result = AtomicFileWriter::Replace(
            wxString::FromUTF8(path.c_str()), {{front, 4}, {nullptr, c.length, fd, c.offset}}, nullptr);
        EXPECT_EQ(c.written ? AtomicFileWriter::Written : AtomicFileWriter::Failed, result);
        if (c.written) {
            Bytes expected(front, front + 4);
            expected.insert(expected.end(), sourceBytes.begin() + c.offset,
                            sourceBytes.begin() + c.offset + static_cast<long>(c.length));
            EXPECT_EQ(expected, ReadFile(path));
        } else {
            EXPECT_EQ(before, ReadFile(path));
        }
        EXPECT_EQ((std::vector<std::string>{"brimlock.edb", "source"}), NamesIn(folder.path));
    }
    ::close(fd);
}

TEST_F(AtomicSave, TemporaryFileCannotBeTakenForTheDatabase)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    ASSERT_TRUE(db->Save(true, true));
    ASSERT_EQ(1u, operations.created.size());
    const std::string name = operations.created[0].substr(folder.path.size() + 1);
    // The database search wants the executable's base name in front of the extension.
    EXPECT_EQ('.', name[0]);
    EXPECT_NE(0u, name.find("brimlock"));
    EXPECT_EQ(".saving", name.substr(name.size() - 7));
}

// Each failure is told by what it was: a full disk is no permission problem. The file stays as it was.
TEST_F(AtomicSave, FailuresAreToldByTheirCause)
{
    std::unique_ptr<Database> db = NewDatabase(path);
    ASSERT_TRUE(db->Save(true, true));
    const Bytes old = ReadFile(path);
    Account account;
    db->AddAccount(&account);
    const struct {
        const char* name;
        Fail fail;
        int error;
        size_t budget;
        int result;
    } cases[] = {{"disk full while writing", Fail::Write, ENOSPC, 5000, DatabaseSave_DiskFull},
                 {"quota exceeded while writing", Fail::Write, EDQUOT, 0, DatabaseSave_DiskFull},
                 {"disk full at the start", Fail::Open, ENOSPC, 0, DatabaseSave_DiskFull},
                 {"read-only file system", Fail::Open, EROFS, 0, DatabaseSave_ReadOnlyFileSystem},
                 {"folder not writable", Fail::Open, EACCES, 0, DatabaseSave_NotPermitted},
                 {"not permitted", Fail::Open, EPERM, 0, DatabaseSave_NotPermitted},
                 {"disk error on flush", Fail::Fsync, 0, 0, DatabaseSave_Failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        operations.fail = c.fail;
        operations.error = c.error;
        operations.writeBudget = c.budget;
        EXPECT_FALSE(db->Save(true, false));
        EXPECT_EQ(c.result, db->GetLastSaveResult());
        EXPECT_EQ(old, ReadFile(path));
        EXPECT_EQ(std::vector<std::string>{"brimlock.edb"}, folder.Names());
    }
    // Each cause has words of its own; permission problems keep the windows' own text.
    std::set<wxString> texts;
    for (int result : {DatabaseSave_DiskFull, DatabaseSave_ReadOnlyFileSystem, DatabaseSave_Missing,
                       DatabaseSave_ReadOnly, DatabaseSave_SavedUnsynced, DatabaseSave_NoRoomToKeepOther}) {
        const wxString text = Database::SaveResultText(result, wxT("/the/folder"));
        EXPECT_NE(wxNOT_FOUND, text.Find(wxT("/the/folder"))) << result;
        EXPECT_EQ(wxNOT_FOUND, text.Find(wxT("permission for the folder"))) << result;
        texts.insert(text);
    }
    EXPECT_EQ(6u, texts.size());
    EXPECT_TRUE(Database::SaveResultText(DatabaseSave_NotPermitted, wxT("/f")).empty());
    EXPECT_TRUE(Database::SaveResultText(DatabaseSave_Failed, wxT("/f")).empty());
}

// After the rename the new file is the database, whether or not its folder could be synced: the save
// is reported as saved with a warning, and the saved object knows its file, so its next save goes
// through on top of the first.
TEST_F(AtomicSave, UnsyncedFolderIsASaveWithAWarningAndTheNewFileIsTheCurrentOne)
{
    ASSERT_TRUE(NewDatabase(path)->Save(true, true));
    for (Fail fail : {Fail::FolderSync, Fail::FolderOpen}) {
        std::unique_ptr<Database> open = LoadFile(path);
        ASSERT_NE(nullptr, open);
        ASSERT_TRUE(open->SignIn(wxT("alice"), wxT("secret")));
        const int before = open->GetNumberOfAccounts();
        std::unique_ptr<Database> copy(open->Clone());
        Account added;
        added.provider = wxT("added");
        copy->AddAccount(&added);
        operations.fail = fail;
        EXPECT_TRUE(copy->Save(true, false));
        EXPECT_EQ(DatabaseSave_SavedUnsynced, copy->GetLastSaveResult());
        operations.fail = Fail::Nothing;
        EXPECT_EQ(std::vector<std::string>{"brimlock.edb"}, folder.Names());

        // The saved copy is the open database now: one more change saves on top of the first.
        Account more;
        more.provider = wxT("more");
        copy->AddAccount(&more);
        EXPECT_TRUE(copy->Save(true, false));
        open.reset();
        copy.reset();
        std::unique_ptr<Database> disk = LoadFile(path);
        ASSERT_NE(nullptr, disk);
        EXPECT_EQ(before + 2, disk->GetNumberOfAccounts());
    }
}

TEST_F(AtomicSave, SavingThroughALinkWritesWhereItLeadsAndNeverReplacesTheLink)
{
    mkdir(folder.File("drive").c_str(), 0700);
    const struct {
        const char* name;
        const char* link;          // what brimlock.edb leads to
        const char* second;        // a link that the first leads to, and where it leads
        const char* secondTarget;
        const char* written;       // the file the save writes; null when the save must fail
    } cases[] = {
        {"link to a file", "drive/real.edb", nullptr, nullptr, "drive/real.edb"},
        {"link to a link to a file", "hop.edb", "hop.edb", "drive/real.edb", "drive/real.edb"},
        {"link to a missing file (a drive not mounted)", "drive/missing.edb", nullptr, nullptr, nullptr},
        {"link into a missing folder", "gone/real.edb", nullptr, nullptr, nullptr},
        {"link to a link that leads nowhere", "hop.edb", "hop.edb", "drive/missing.edb", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        std::filesystem::remove(folder.File("hop.edb"));
        std::unique_ptr<Database> db = NewDatabase(folder.File("drive/real.edb"));
        ASSERT_TRUE(db->Save(true, true));
        const Bytes old = ReadFile(folder.File("drive/real.edb"));
        ASSERT_EQ(0, symlink(c.link, path.c_str()));
        if (c.second != nullptr) {
            ASSERT_EQ(0, symlink(c.secondTarget, folder.File(c.second).c_str()));
        }
        const std::vector<std::string> drive = NamesIn(folder.File("drive"));

        db->SetDatabasePath(wxString::FromUTF8(path.c_str()));
        Account account;
        db->AddAccount(&account);
        EXPECT_EQ(c.written != nullptr, db->Save(true, false)) << "result " << db->GetLastSaveResult();
        char target[64] = {};
        ASSERT_GT(readlink(path.c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ(c.link, target);
        if (c.written != nullptr) {
            EXPECT_EQ(1, LoadFile(folder.File(c.written))->GetNumberOfAccounts());
        } else {
            EXPECT_EQ(DatabaseSave_Failed, db->GetLastSaveResult());
            EXPECT_EQ(old, ReadFile(folder.File("drive/real.edb")));
            EXPECT_EQ(drive, NamesIn(folder.File("drive")));
        }
    }
    std::filesystem::remove_all(folder.File("drive"));
}

TEST_F(AtomicSave, ReplacedFileKeepsItsOwnerOrStaysAsItWas)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_TRUE(NewDatabase(path)->Save(true, true));
    ASSERT_EQ(0, chown(path.c_str(), 4321, 4322));
    std::unique_ptr<Database> db = LoadFile(path);
    ASSERT_NE(nullptr, db);
    ASSERT_TRUE(db->SignIn(wxT("alice"), wxT("secret")));
    Account account;
    db->AddAccount(&account);

    // A save by root (or anyone who may) gives the new file the old owner and group.
    ASSERT_TRUE(db->Save(true, false));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(4321u, st.st_uid);
    EXPECT_EQ(4322u, st.st_gid);
    EXPECT_EQ(0600u, st.st_mode & 07777);

    // A process that may not set them keeps the old file and reports the failure.
    const Bytes old = ReadFile(path);
    operations.fail = Fail::Owner;
    db->AddAccount(&account);
    EXPECT_FALSE(db->Save(true, false));
    EXPECT_EQ(DatabaseSave_NotPermitted, db->GetLastSaveResult());
    EXPECT_EQ(old, ReadFile(path));
    EXPECT_EQ(std::vector<std::string>{"brimlock.edb"}, folder.Names());
}

}  // namespace
