/*
 * Tests FileHelper's trailing-separator trimming and its CopyFiles folder copy. The FileCopy
 * fixture makes a private temporary root for each test and names a source and a target folder
 * below it, creating neither. Write builds source files with set times, and Tree turns a folder
 * into a map from relative path to content, so two trees compare with one EXPECT_EQ. The copy
 * tests cover recursive and flat copies, kept file times, replaced files, per-file failures
 * reported while the rest still copy, special files skipped without blocking, a missing source and
 * an unusable target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/store/filehelper.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(FileHelper, RemoveLastPathSeparatorCutsOneNativeSeparator)
{
    // Trims at most one trailing native separator: "//" keeps one, and "/" alone becomes empty.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/user/backup/", "/home/user/backup"},
        {"/home/user/backup", "/home/user/backup"},
        {"/home/user/backup//", "/home/user/backup/"},
        {"/", ""},
        {"", ""},
        {"C:\\backup\\", "C:\\backup\\"},  // not the native separator here
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileHelper::RemoveLastPathSeparator(c.in), wxString(c.out)) << c.in;
}

// A temporary folder tree, removed with everything in it at the end of the test.
class FileCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateTempFileName makes a file with a unique name; removing it frees the name so Mkdir
        // can create a folder there instead.
        root = wxFileName::CreateTempFileName(wxT("brimlock-copy"));
        wxRemoveFile(root);
        ASSERT_TRUE(wxFileName::Mkdir(root, 0700));
        source = root + wxT("/source");
        target = root + wxT("/target");
    }
    void TearDown() override { wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE); }

    // Writes a file below source with the given content and times far in the past (distinct per file).
    void Write(const wxString& relative, const std::string& content, int age)
    {
        wxFileName name(source + wxT("/") + relative);
        ASSERT_TRUE(name.Mkdir(0700, wxPATH_MKDIR_FULL) || name.DirExists());
        wxFFile file(name.GetFullPath(), wxT("wb"));
        ASSERT_TRUE(file.IsOpened());
        file.Write(content.data(), content.size());
        file.Close();
        // Each age gives its own day, and modified is five hours before accessed. For age 3,
        // accessed is 4 Jan 2001 10:00 and modified is 4 Jan 05:00, so a copy that swapped or
        // dropped either time would show.
        wxDateTime accessed = wxDateTime(1, wxDateTime::Jan, 2001, 10, 0, 0) + wxTimeSpan::Days(age);
        wxDateTime modified = accessed - wxTimeSpan::Hours(5);
        ASSERT_TRUE(name.SetTimes(&accessed, &modified, nullptr));
    }

    static std::string Read(const wxString& path)
    {
        std::ifstream file(std::string(path.utf8_str()), std::ios::binary);
        // A file that cannot be opened reads as a marker unlike any content the tests write, so a
        // missing file never matches.
        if (!file)
            return "<missing>";
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // relative path -> content of every file below folder.
    static std::map<std::string, std::string> Tree(const wxString& folder)
    {
        std::map<std::string, std::string> tree;
        wxArrayString files;
        if (wxDir::Exists(folder))
            wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        for (const wxString& f : files)
            tree[std::string(f.Mid(folder.length()).utf8_str())] = Read(f);
        return tree;
    }

    void WriteSampleTree()
    {
        Write(wxT("a.txt"), "alpha", 1);
        Write(wxT(".hidden"), "secret", 2);
        Write(wxT("noext"), "plain", 3);
        Write(wxT("sub/b.dat"), "beta", 4);
        Write(wxT("sub/deeper/c.png"), "gamma", 5);
    }

    wxString root, source, target;
};

TEST_F(FileCopy, RecursiveCopyRecreatesTheTreeWithFileTimes)
{
    WriteSampleTree();
    EXPECT_TRUE(FileHelper::CopyFiles(source, target, true));

    // Times first: reading a file's content may move its access time.
    const char* const files[] = {"/a.txt", "/.hidden", "/noext", "/sub/b.dat", "/sub/deeper/c.png"};
    for (const char* file : files) {
        wxDateTime sourceAccess, sourceModify, targetAccess, targetModify;
        ASSERT_TRUE(wxFileName(source + file).GetTimes(&sourceAccess, &sourceModify, nullptr)) << file;
        ASSERT_TRUE(wxFileName(target + file).GetTimes(&targetAccess, &targetModify, nullptr)) << file;
        EXPECT_EQ(targetModify, sourceModify) << file;
        EXPECT_EQ(targetAccess, sourceAccess) << file;
    }
    EXPECT_EQ(Tree(target), Tree(source));
    // Two empty trees would also be equal, so the count of five proves the files were actually
    // copied.
    EXPECT_EQ(Tree(target).size(), 5u);
}

TEST_F(FileCopy, FlatCopyTakesOnlyTheFilesDirectlyInTheSource)
{
    WriteSampleTree();
    // With recursion off, "sub" and everything below it are left out, while the hidden file is
    // still copied.
    EXPECT_TRUE(FileHelper::CopyFiles(source, target, false));
    const std::map<std::string, std::string> expected = {
        {"/a.txt", "alpha"}, {"/.hidden", "secret"}, {"/noext", "plain"}};
    EXPECT_EQ(Tree(target), expected);
}

TEST_F(FileCopy, ExistingFilesAreReplaced)
{
    Write(wxT("a.txt"), "new", 1);
    ASSERT_TRUE(wxFileName::Mkdir(target, 0700));
    wxFFile old(target + wxT("/a.txt"), wxT("wb"));
    // The old content is longer than "new", so a copy that overwrote without truncating would
    // leave a tail and fail the check below.
    old.Write(wxString(wxT("old and longer")));
    old.Close();
    EXPECT_TRUE(FileHelper::CopyFiles(source, target, true));
    EXPECT_EQ(Read(target + wxT("/a.txt")), "new");
}

TEST_F(FileCopy, AFileThatCannotBeCopiedIsReportedAndTheOthersStillAre)
{
    WriteSampleTree();
    // A folder where a.txt should go, and a regular file where the sub-folder should go.
    ASSERT_TRUE(wxFileName::Mkdir(target + wxT("/a.txt"), 0700, wxPATH_MKDIR_FULL));
    wxFFile blocker(target + wxT("/sub"), wxT("wb"));
    blocker.Close();

    // a.txt fails because a folder sits in its place, and both files under sub fail because sub is
    // a regular file. Failures are reported as source paths, and sorting makes their order
    // irrelevant.
    wxArrayString failed;
    EXPECT_FALSE(FileHelper::CopyFiles(source, target, true, &failed));
    EXPECT_EQ(Read(target + wxT("/noext")), "plain");
    EXPECT_EQ(Read(target + wxT("/.hidden")), "secret");
    std::vector<wxString> names(failed.begin(), failed.end());
    std::sort(names.begin(), names.end());
    const std::vector<wxString> expected = {
        source + wxT("/a.txt"), source + wxT("/sub/b.dat"), source + wxT("/sub/deeper/c.png")};
    EXPECT_EQ(names, expected);
}

TEST_F(FileCopy, OnlyRegularFilesAreCopiedAndNothingBlocks)
{
    WriteSampleTree();
    // Opening a FIFO without a writer would block the copy for ever; a socket cannot be read at all.
    ASSERT_EQ(::mkfifo((source + wxT("/pipe")).fn_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath(std::string((source + wxT("/sub/sock")).fn_str()));
    // sun_path has a fixed size and the temporary path may be long; the zero-initialised address
    // keeps the name terminated.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A link to a regular file is copied as the file.
    ASSERT_EQ(::symlink((source + wxT("/a.txt")).fn_str(), (source + wxT("/link.txt")).fn_str()), 0);

    wxArrayString failed;
    // The FIFO and the socket must be skipped silently rather than reported: success is expected
    // and the failed list stays empty. The symlink arrives as a plain copy holding "alpha".
    EXPECT_TRUE(FileHelper::CopyFiles(source, target, true, &failed));
    ::close(sock);
    EXPECT_TRUE(failed.empty());
    // (The source tree is not read back here: reading the FIFO would block the test.)
    const std::map<std::string, std::string> expected = {{"/a.txt", "alpha"}, {"/.hidden", "secret"},
        {"/noext", "plain"}, {"/sub/b.dat", "beta"}, {"/sub/deeper/c.png", "gamma"}, {"/link.txt", "alpha"}};
    EXPECT_EQ(Tree(target), expected);
}

TEST_F(FileCopy, MissingSourceHasNothingToCopy)
{
    // A missing source counts as success with nothing to do, and the target folder is not created.
    EXPECT_TRUE(FileHelper::CopyFiles(source, target, true));
    EXPECT_FALSE(wxDir::Exists(target));
}

TEST_F(FileCopy, ATargetBelowARegularFileFails)
{
    Write(wxT("a.txt"), "alpha", 1);
    wxFFile file(root + wxT("/plainfile"), wxT("wb"));
    file.Close();
    // The target folder cannot be made under a regular file, so the copy must report failure.
    EXPECT_FALSE(FileHelper::CopyFiles(source, root + wxT("/plainfile/target"), true));
}

}  // namespace
