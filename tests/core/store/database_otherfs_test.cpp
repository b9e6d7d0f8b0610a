// Other programs at the database's path, on each kind of file system this machine has: tmpfs, ext4
// (an image mounted through a loop device), FUSE (bindfs) and FAT through FUSE (fusefat). What they
// do is done with the real commands (touch, chmod, cp -p, mv, dd). On a small FAT disk: the disk full
// while a save writes, and the program killed (a real process) while it copies another program's file
// aside. A file system that cannot be mounted here is skipped with the reason.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/store/atomicfilewriter.h"
#include "database_fixture.h"
#include "otherprogram.h"

namespace {

int RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// A file system mounted on a folder of its own for one test, unmounted and removed afterwards.
// tmpfs: the folder itself is a tmpfs mount; ext4: an image formatted and mounted through a loop
// device; bindfs: a FUSE mirror of a plain folder; fusefat: a FAT image through FUSE. The images
// are of megabytes size.
class MountedFolder {
public:
    explicit MountedFolder(const std::string& kind, int megabytes = 64) : kind(kind)
    {
        const std::string size = std::to_string(megabytes) + "M ";
        char pattern[] = "/tmp/brimlock-fs-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            reason = "no temporary folder";
            return;
        }
        base = pattern;
        path = base + "/mnt";
        std::filesystem::create_directory(path);
        const bool root = ::geteuid() == 0;
        if (kind == "tmpfs") {
            const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
            if (!root || ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
                reason = "tmpfs cannot be mounted here (root only)";
        } else if (kind == "ext4") {
            const std::string image = base + "/ext4.img";
            if (!root)
                reason = "an ext4 image cannot be mounted here (root only)";
            else if (RunQuietly("truncate -s " + size + image) != 0 || RunQuietly("mkfs.ext4 -q -F " + image) != 0)
                reason = "mkfs.ext4 is missing or failed";
            else if (RunQuietly("mount -o loop " + image + " " + path) != 0)
                reason = "no loop device to mount an ext4 image on";
        } else if (kind == "bindfs") {
            const std::string source = base + "/source";
            std::filesystem::create_directory(source);
            if (RunQuietly("bindfs " + source + " " + path) != 0)
                reason = "bindfs is missing or FUSE does not work here";
        } else if (kind == "fusefat") {
            const std::string image = base + "/fat.img";
            if (RunQuietly("truncate -s " + size + image) != 0 || RunQuietly("mkfs.vfat " + image) != 0)
                reason = "mkfs.vfat (dosfstools) is missing";
            else if (RunQuietly("fusefat -o rw+ " + image + " " + path) != 0)
                reason = "fusefat is missing or FUSE does not work here";
        }
        mounted = reason.empty();
    }
    ~MountedFolder()
    {
        if (base.empty())
            return;
        if (mounted) {
            AtomicFileWriter::WaitForBackgroundCloses();
            if (kind == "bindfs" || kind == "fusefat")
                RunQuietly("fusermount -u " + path);
            else
                ::umount2(path.c_str(), MNT_DETACH);
        }
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    bool Mounted() const { return mounted; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Every name in the mounted folder, and for bindfs in the folder it mirrors.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const std::string& folder : {path, base + "/source"}) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                names.insert(entry.path().filename().string());
        }
        names.erase("lost+found");
        return names;
    }

    std::string kind, base, path, reason;
    bool mounted = false;
};

const char* const Kinds[] = {"tmpfs", "ext4", "bindfs", "fusefat"};

std::string KindName(const testing::TestParamInfo<const char*>& info)
{
    return info.param;
}

int AddNamedAccount(Database* db, const wxString& provider)
{
    Account account;
    account.provider = provider;
    return db->AddAccount(&account);
}

std::unique_ptr<Database> LoadSignedInAt(const std::string& path)
{
    std::unique_ptr<Database> db = LoadFile(path);
    if (db != nullptr && !db->SignIn(wxT("alice"), wxT("secret")))
        db.reset();
    return db;
}

std::set<wxString> ProvidersOf(Database* db)
{
    std::set<wxString> providers;
    AccountList* list = db->GetAccountList();
    for (auto node = list->GetFirst(); node != nullptr; node = node->GetNext())
        providers.insert(node->GetData()->provider);
    DeleteRecords(list);
    return providers;
}

int KeptFiles(const MountedFolder& folder)
{
    int kept = 0;
    for (const std::string& name : folder.Names())
        kept += name.rfind("brimlock-other-", 0) == 0;
    return kept;
}

class OtherProgramOnFileSystem : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        Database::SetWorkerThreads(1);
        if (!folder.Mounted())
            GTEST_SKIP() << GetParam() << ": " << folder.reason;
        std::unique_ptr<Database> made = NewDatabase(path);
        ASSERT_NE(nullptr, made);
        AddNamedAccount(made.get(), wxT("mine"));
        ASSERT_TRUE(made->Save(true, true)) << made->GetLastSaveResult();
    }
    void TearDown() override { Database::SetWorkerThreads(0); }
    bool Fat() const { return std::string(GetParam()) == "fusefat"; }
    bool Fuse() const { return Fat() || std::string(GetParam()) == "bindfs"; }

    MountedFolder folder{GetParam()};
    std::string path = folder.File("brimlock.edb");
};

// A touch, a chmod to the mode the file has, a cp -p of the same bytes onto it and a sync tool's
// same-bytes rename over it change no byte of the database: ten rounds of each, each followed by the
// checks the program makes when its window is activated and by a save, tell nothing and keep no file.
TEST_P(OtherProgramOnFileSystem, SameBytesAreNoChangeAndKeepNoFile)
{
    std::unique_ptr<Database> db = LoadSignedInAt(path);
    ASSERT_NE(nullptr, db);
    const std::string copy = folder.base + "/same.edb";
    struct Case {
        const char* name;
        std::string command;
    };
    std::vector<Case> cases = {
        {"touch", "touch " + path},
        // cp -p fails on FAT, which keeps no modes to copy.
        {"a same-bytes rename",
         std::string(Fat() ? "cp " : "cp -p ") + path + " " + path + ".sync && mv -f " + path + ".sync " + path},
    };
    // fusefat writes no file over again in place (cp fails there), and FAT keeps no modes (chmod fails).
    if (!Fat()) {
        cases.push_back({"cp -p of the same bytes", "cp -p " + path + " " + copy + " && cp -p " + copy + " " + path});
        cases.push_back({"chmod to the same mode", "chmod 600 " + path});
    }
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 10; ++i) {
            ::usleep(20000);  // a new time stamp even where the clock is coarse
            ASSERT_EQ(0, RunQuietly(c.command));
            EXPECT_FALSE(db->InspectFile());
            wxString notice;
            EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << notice;
            ASSERT_GE(AddNamedAccount(db.get(), wxString::Format(wxT("round%d"), round++)), 0);
            ASSERT_TRUE(db->Save(true, false)) << db->GetLastSaveResult();
            EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << notice;
        }
        EXPECT_EQ(0, KeptFiles(folder));
    }
    EXPECT_EQ(static_cast<size_t>(round + 1), ProvidersOf(LoadSignedInAt(path).get()).size());
}

// Another program writes other bytes into the file (a restored backup): told once, with what a save
// does on this disk, and the save keeps that file byte for byte under the name told.
TEST_P(OtherProgramOnFileSystem, ARealChangeIsToldOnceAndKept)
{
    std::unique_ptr<Database> db = LoadSignedInAt(path);
    ASSERT_NE(nullptr, db);
    const std::string older = folder.base + "/older.edb";
    {
        std::unique_ptr<Database> other = NewDatabase(older);
        AddNamedAccount(other.get(), wxT("theirs"));
        ASSERT_TRUE(other->Save(true, true));
    }
    // Written over in place (cp), as a user restores a backup by hand; where fusefat cannot, by a copy
    // renamed over it.
    if (Fat())
        ASSERT_EQ(0, RunQuietly("cp " + older + " " + path + ".new && mv -f " + path + ".new " + path));
    else
        ASSERT_EQ(0, RunQuietly("cp " + older + " " + path));
    const Bytes theirs = ReadFile(path);
    EXPECT_TRUE(db->InspectFile());
    wxString notice;
    ASSERT_TRUE(db->TakeFileChangeNotice(notice));
    const wxString name = notice.AfterLast(wxT(' ')).RemoveLast();
    EXPECT_EQ(Database::FileChangedText(name, Fuse()), notice);
    EXPECT_NE(wxNOT_FOUND, notice.Find(wxT("delete it when you no longer need it"))) << notice;
    EXPECT_TRUE(db->InspectFile());
    EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << "told once";

    AddNamedAccount(db.get(), wxT("added"));
    ASSERT_TRUE(db->Save(true, false)) << db->GetLastSaveResult();
    EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << notice;
    EXPECT_EQ(theirs, ReadFile(folder.File(std::string(name.utf8_str()))));
    EXPECT_EQ((std::set<wxString>{wxT("mine"), wxT("added")}), ProvidersOf(LoadSignedInAt(path).get()));
    EXPECT_EQ(1, KeptFiles(folder));
}

// Another program writes other bytes into the file in place, at its length, and puts its modification
// time back (as `rsync --inplace --times` does; fusefat keeps no time of such a write at all, and FAT
// keeps times in 2-second steps and no change time): from one byte to the whole file. The save finds
// the change by the bytes, keeps that program's file byte for byte under the name it tells, and the
// file read back holds the user's records.
// On a kernel file system with times to the nanosecond and a change time (ext4 is as tmpfs here),
// on FUSE that passes the times of the folder it mirrors, and on FAT through FUSE.
class WriteInPlace : public OtherProgramOnFileSystem {};

TEST_P(WriteInPlace, OfTheSameLengthIsKeptAndTold)
{
    const std::string source = folder.base + "/written.bin";
    const std::string older = folder.base + "/older.edb";
    {
        std::unique_ptr<Database> other = NewDatabase(older);
        AddNamedAccount(other.get(), wxT("theirs"));
        ASSERT_TRUE(other->Save(true, true));
    }
    const Bytes otherDatabase = ReadFile(older);
    const size_t accountSlot = Database::HeaderLength + 2 * Database::EncryptedKeyLength + 4;
    const struct {
        const char* name;
        size_t offset;
        Bytes bytes;
    } cases[] = {
        {"one byte in the middle", otherDatabase.size() / 2, Bytes(1, 0)},
        {"a record's slot", accountSlot, Bytes(otherDatabase.begin() + accountSlot, otherDatabase.begin() + accountSlot + Table::RecordSize)},
        {"the whole file: another database of its length", 0, otherDatabase},
    };
    // Each round starts from the user's database with one record, put back by a rename.
    const std::string first = folder.base + "/first.edb";
    ASSERT_EQ(0, RunQuietly("cp " + path + " " + first));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, RunQuietly("cp " + first + " " + path + ".new && mv -f " + path + ".new " + path));
        std::unique_ptr<Database> db = LoadSignedInAt(path);
        ASSERT_NE(nullptr, db);
        Bytes theirs = ReadFile(path);
        ASSERT_EQ(otherDatabase.size(), theirs.size());
        Bytes bytes = c.bytes;
        if (bytes.size() == 1)
            bytes[0] = static_cast<unsigned char>(theirs[c.offset] ^ 0x20);
        std::copy(bytes.begin(), bytes.end(), theirs.begin() + static_cast<long>(c.offset));
        WriteFile(source, bytes);
        ASSERT_EQ(0, RunQuietly("t=$(stat -c %.9Y " + path + ") && dd if=" + source + " of=" + path + " bs=64k oflag=seek_bytes seek=" +
                                std::to_string(c.offset) + " conv=notrunc status=none && touch -m -d @$t " + path));
        ASSERT_EQ(theirs, ReadFile(path));

        AddNamedAccount(db.get(), wxT("added"));
        ASSERT_TRUE(db->Save(true, false)) << db->GetLastSaveResult();
        wxString notice;
        ASSERT_TRUE(db->TakeFileChangeNotice(notice)) << "the change was neither told nor kept";
        const wxString name = notice.AfterLast(wxT(' ')).RemoveLast();
        EXPECT_EQ(Database::FileChangedText(name, Fuse()), notice);
        const std::string kept = folder.File(std::string(name.utf8_str()));
        EXPECT_EQ(theirs, ReadFile(kept));
        db.reset();
        EXPECT_EQ((std::set<wxString>{wxT("mine"), wxT("added")}), ProvidersOf(LoadSignedInAt(path).get()));
        std::filesystem::remove(kept);
        EXPECT_EQ(std::set<std::string>{"brimlock.edb"}, folder.Names());
    }
}

// The file made read-only (chmod 0400, decided by its mode even for root), or its folder: told as what
// it is, never with a promise to write over it, and the save is refused with the file as it was.
TEST_P(OtherProgramOnFileSystem, AFileOrFolderMadeReadOnlyIsToldAsThat)
{
    if (Fat())
        GTEST_SKIP() << "fusefat: FAT keeps no permissions (chmod is not implemented there)";
    std::unique_ptr<Database> db = LoadSignedInAt(path);
    ASSERT_NE(nullptr, db);
    const Bytes before = ReadFile(path);
    ASSERT_EQ(0, RunQuietly("chmod 0400 " + path));
    EXPECT_TRUE(db->InspectFile());
    wxString notice;
    ASSERT_TRUE(db->TakeFileChangeNotice(notice));
    EXPECT_EQ(Database::CannotBeWrittenText(wxString::FromUTF8(path.c_str()), false), notice);
    EXPECT_TRUE(notice.StartsWith(wxT("The database file can no longer be written: "))) << notice;
    EXPECT_EQ(wxNOT_FOUND, notice.Find(wxT("Save writes your records over it"))) << notice;
    EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << "told once";
    AddNamedAccount(db.get(), wxT("added"));
    EXPECT_FALSE(db->Save(true, false));
    EXPECT_EQ(DatabaseSave_ReadOnly, db->GetLastSaveResult());
    EXPECT_EQ(before, ReadFile(path));

    ASSERT_EQ(0, RunQuietly("chmod 0600 " + path + " && chmod 0555 " + folder.path));
    EXPECT_TRUE(db->InspectFile());
    ASSERT_TRUE(db->TakeFileChangeNotice(notice));
    EXPECT_EQ(Database::CannotBeWrittenText(wxString::FromUTF8(path.c_str()), true), notice);
    EXPECT_FALSE(db->Save(true, false));
    EXPECT_EQ(DatabaseSave_NotPermitted, db->GetLastSaveResult());
    EXPECT_EQ(before, ReadFile(path));
    ASSERT_EQ(0, RunQuietly("chmod 0755 " + folder.path));
    EXPECT_FALSE(db->InspectFile());
    EXPECT_TRUE(db->Save(true, false)) << db->GetLastSaveResult();
    EXPECT_EQ(0, KeptFiles(folder));
}

// The session's private copy has no name: while the database is open, after a load, a save and the
// end of the session, the folder (and on bindfs the folder it mirrors) holds the database alone; no
// ".fuse_hidden..." file, no numbered copy.
TEST_P(OtherProgramOnFileSystem, TheSessionLeavesNoNamedCopy)
{
    const std::set<std::string> alone = {"brimlock.edb"};
    std::unique_ptr<Database> db = LoadSignedInAt(path);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(alone, folder.Names()) << "after the load";
    std::unique_ptr<Database> second = LoadSignedInAt(path);  // read only: the first holds the lock
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(alone, folder.Names()) << "after a second load";
    second.reset();
    for (int i = 0; i < 3; ++i) {
        AddNamedAccount(db.get(), wxString::Format(wxT("added%d"), i));
        ASSERT_TRUE(db->Save(true, false)) << db->GetLastSaveResult();
        AtomicFileWriter::WaitForBackgroundCloses();
        EXPECT_EQ(alone, folder.Names()) << "after a save";
    }
    db.reset();
    AtomicFileWriter::WaitForBackgroundCloses();
    EXPECT_EQ(alone, folder.Names()) << "after the end of the session";
    EXPECT_EQ(4u, ProvidersOf(LoadSignedInAt(path).get()).size());
}

// At the save's last step, after every check, another program puts its own file at the path: the
// save still writes the user's records, and that file is kept beside them byte for byte and told.
class PutAtTheLastStep : public AtomicFileWriter::FileOperations {
public:
    std::string from;
    int Exchange(const char* source, const char* to) override
    {
        if (!from.empty())
            std::rename(from.c_str(), to);
        from.clear();
        return FileOperations::Exchange(source, to);
    }
    int Rename(const char* source, const char* to) override
    {
        if (!from.empty())
            std::rename(from.c_str(), to);
        from.clear();
        return FileOperations::Rename(source, to);
    }
};

TEST_P(OtherProgramOnFileSystem, AFilePutAtThePathAtTheSavesLastStepIsKept)
{
    if (std::string(GetParam()) == "bindfs" || Fat())
        GTEST_SKIP() << GetParam() << ": FUSE cannot swap two files (RENAME_EXCHANGE), so the save's last "
                                      "step is a rename right after its check";
    std::unique_ptr<Database> db = LoadSignedInAt(path);
    ASSERT_NE(nullptr, db);
    const std::string theirsPath = folder.File("incoming.edb");
    const Bytes theirs(9000, 0x5a);
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "over the database" : "where the database was removed");
        if (!present) {
            std::filesystem::remove(path);
            db->AllowWritingAgainAtItsPlace();
        }
        WriteFile(theirsPath, theirs);
        PutAtTheLastStep put;
        put.from = theirsPath;
        AtomicFileWriter::FileOperations* previous = AtomicFileWriter::SetFileOperations(&put);
        AddNamedAccount(db.get(), present ? wxT("first") : wxT("second"));
        const bool saved = db->Save(true, false);
        AtomicFileWriter::SetFileOperations(previous);
        ASSERT_TRUE(saved) << db->GetLastSaveResult();
        ASSERT_TRUE(put.from.empty()) << "the hook ran";
        wxString notice;
        ASSERT_TRUE(db->TakeFileChangeNotice(notice));
        const std::string kept = folder.File(std::string(notice.AfterLast(wxT(' ')).RemoveLast().utf8_str()));
        EXPECT_EQ(theirs, ReadFile(kept));
        std::filesystem::remove(kept);
        EXPECT_EQ(std::set<std::string>{"brimlock.edb"}, folder.Names());
    }
    EXPECT_EQ((std::set<wxString>{wxT("mine"), wxT("first"), wxT("second")}), ProvidersOf(LoadSignedInAt(path).get()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherProgramOnFileSystem, ::testing::ValuesIn(Kinds), KindName);
INSTANTIATE_TEST_SUITE_P(Kinds, WriteInPlace, ::testing::Values("tmpfs", "bindfs", "fusefat"), KindName);

// ---- a small FAT disk (fusefat), where another program's file is kept by a copy ----

class OtherProgramOnFatDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        Database::SetWorkerThreads(1);
        if (!folder.Mounted())
            GTEST_SKIP() << "fusefat: " << folder.reason;
        std::unique_ptr<Database> made = NewDatabase(path);
        AddNamedAccount(made.get(), wxT("mine"));
        ASSERT_TRUE(made->Save(true, true)) << made->GetLastSaveResult();
    }
    void TearDown() override { Database::SetWorkerThreads(0); }

    // Another program puts its own file at the path (a restored backup, renamed over it): another
    // database, with extra bytes after its tables (which a load ignores) to make it extraBytes longer.
    Bytes PutTheirs(size_t extraBytes)
    {
        const std::string older = folder.base + "/older.edb";
        {
            std::unique_ptr<Database> other = NewDatabase(older);
            AddNamedAccount(other.get(), wxT("theirs"));
            if (!other->Save(true, true))
                return Bytes();
        }
        Bytes theirs = ReadFile(older);
        for (size_t i = 0; i < extraBytes; ++i)
            theirs.push_back(static_cast<unsigned char>(i * 131 + 7));
        WriteFile(older, theirs);
        if (RunQuietly("cp " + older + " " + path + ".new && mv -f " + path + ".new " + path) != 0)
            return Bytes();
        return theirs;
    }
    // The names in the folder but for the ".fuse_hidden..." files FUSE keeps of a file that another
    // program renamed over while this one held it open (they go with the last close).
    std::set<std::string> NamesButHidden() const
    {
        std::set<std::string> names = folder.Names();
        for (auto name = names.begin(); name != names.end();)
            name = name->rfind(".fuse_hidden", 0) == 0 ? names.erase(name) : std::next(name);
        return names;
    }
    long long FreeBytes() const
    {
        struct statvfs fs;
        return ::statvfs(folder.path.c_str(), &fs) == 0 ? static_cast<long long>(fs.f_bavail) * fs.f_frsize : -1;
    }

    MountedFolder folder{"fusefat", 4};
    std::string path = folder.File("brimlock.edb");
};

// The disk fills up: with no room for the new file, or with room for it but not for the copy of another
// program's file that must be kept before the save writes over it. fusefat answers a write on a full
// disk with "Operation not permitted"; either way the user is told that the disk is full, nothing is
// written, and once there is room again the same save goes through.
TEST_F(OtherProgramOnFatDisk, AFullDiskIsToldAsFull)
{
    const struct {
        const char* name;
        bool theirs;        // another program put its file at the path after the load
        long long leftFor;  // room left: 0, or the new file's length (the copy then has none)
        int result;
    } cases[] = {
        {"no room for the new file", false, 0, DatabaseSave_DiskFull},
        {"room for the new file, none for the copy of another program's file", true, 1, DatabaseSave_NoRoomToKeepOther},
    };
    const std::string filler = folder.File("filler.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Database> db = LoadSignedInAt(path);
        ASSERT_NE(nullptr, db);
        const Bytes theirs = c.theirs ? PutTheirs(256 * 1024) : ReadFile(path);
        ASSERT_FALSE(theirs.empty());
        AddNamedAccount(db.get(), wxT("added"));
        // The room left: none, or the new file's length and a little (FAT takes whole clusters).
        const long long room = c.leftFor == 0 ? 0 : db->GetFileLength() + 16 * 1024;
        ASSERT_LT(room + 4096, FreeBytes());
        WriteFile(filler, Bytes(static_cast<size_t>(FreeBytes() - room), 0));
        ASSERT_LE(FreeBytes(), room + 4096);

        EXPECT_FALSE(db->Save(true, false));
        EXPECT_EQ(c.result, db->GetLastSaveResult());
        const wxString text = Database::SaveResultText(db->GetLastSaveResult(), wxT("/the/folder"));
        EXPECT_TRUE(text.StartsWith(wxT("Cannot save the database: the disk that holds the folder\n'/the/folder' is "
                                        "full."))) << text;
        EXPECT_TRUE(text.EndsWith(wxT("Make room on the disk, then save again."))) << text;
        EXPECT_EQ(theirs, ReadFile(path));
        EXPECT_EQ((std::set<std::string>{"brimlock.edb", "filler.bin"}), NamesButHidden());
        wxString notice;
        if (!c.theirs) {
            EXPECT_FALSE(db->TakeFileChangeNotice(notice)) << notice;
        }

        std::filesystem::remove(filler);
        ASSERT_TRUE(db->Save(true, false)) << db->GetLastSaveResult();
        EXPECT_EQ(c.theirs, db->TakeFileChangeNotice(notice)) << notice;
        if (c.theirs) {
            const std::string kept = folder.File(std::string(notice.AfterLast(wxT(' ')).RemoveLast().utf8_str()));
            EXPECT_EQ(theirs, ReadFile(kept));
            std::filesystem::remove(kept);
        }
        db.reset();
        EXPECT_EQ((std::set<wxString>{wxT("mine"), wxT("added")}), ProvidersOf(LoadSignedInAt(path).get()));
        EXPECT_EQ(std::set<std::string>{"brimlock.edb"}, NamesButHidden());
        // The next round starts from the user's first record alone.
        std::unique_ptr<Database> again = NewDatabase(path);
        AddNamedAccount(again.get(), wxT("mine"));
        ASSERT_TRUE(again->Save(true, true));
    }
}

// The program is killed (SIGKILL) while it copies another program's file aside: in the middle of the
// copy, or with every byte written but not yet on the disk. No torn or unsynced copy is left under a
// kept name; the other program's file is still at the path, byte for byte, and the next start loads it
// and leaves the folder holding the database alone.
TEST_F(OtherProgramOnFatDisk, AKillWhileCopyingLeavesNoTornFile)
{
    enum class Point { SecondWrite, Sync };
    // Stops the save at point in the copy (the second file a save creates), tells the test, and
    // waits there to be killed.
    class StopWhileCopying : public AtomicFileWriter::FileOperations {
    public:
        StopWhileCopying(OtherProgram& program, Point point) : program(program), point(point) {}
        int Open(const char* name, int flags, mode_t mode) override
        {
            const int fd = FileOperations::Open(name, flags, mode);
            if ((flags & O_CREAT) != 0 && ++created == 2)
                copy = fd;
            return fd;
        }
        ssize_t Write(int fd, const void* data, size_t n) override
        {
            if (fd == copy && point == Point::SecondWrite && ++writes == 2)
                Stop();
            return FileOperations::Write(fd, data, n);
        }
        int Fsync(int fd) override
        {
            if (fd == copy && point == Point::Sync)
                Stop();
            return FileOperations::Fsync(fd);
        }

    private:
        void Stop()
        {
            program.Say('C');
            program.Hear();
        }
        OtherProgram& program;
        Point point;
        int created = 0, copy = -2, writes = 0;
    };
    const struct {
        const char* name;
        Point point;
    } cases[] = {{"in the middle of the copy", Point::SecondWrite}, {"before the copy reached the disk", Point::Sync}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::unique_ptr<Database> made = NewDatabase(path);
            AddNamedAccount(made.get(), wxT("mine"));
            ASSERT_TRUE(made->Save(true, true)) << made->GetLastSaveResult();
        }
        OtherProgram saver([&](OtherProgram& self) {
            std::unique_ptr<Database> db = LoadSignedInAt(path);
            if (db == nullptr)
                return 1;
            self.Say('L');
            self.Hear();
            StopWhileCopying stopping(self, c.point);
            AtomicFileWriter::SetFileOperations(&stopping);
            AddNamedAccount(db.get(), wxT("lost with the process"));
            db->Save(true, false);
            AtomicFileWriter::SetFileOperations(nullptr);
            return 2;
        });
        ASSERT_EQ('L', saver.Hear()) << saver.Wait();
        const Bytes theirs = PutTheirs(3 << 19);
        ASSERT_FALSE(theirs.empty());
        saver.Say('W');
        ASSERT_EQ('C', saver.Hear()) << "the save copied the other program's file";
        saver.Kill();

        EXPECT_EQ(theirs, ReadFile(path));
        std::unique_ptr<Database> next = LoadSignedInAt(path);  // the next start
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(std::set<wxString>{wxT("theirs")}, ProvidersOf(next.get()));
        EXPECT_EQ(std::set<std::string>{"brimlock.edb"}, NamesButHidden());
    }
}

}  // namespace
