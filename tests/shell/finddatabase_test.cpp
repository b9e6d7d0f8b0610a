/*
 * Tests FindDatabaseFile, which picks the database among the files in a program's folder. Each
 * case fills a fresh temporary folder, calls it with an app name and extension, and checks the
 * returned flag and the DatabaseLocation it fills. Per the cases, "<app>.edb" wins, and another
 * file with exactly the same base name is taken otherwise. Archives, programs (known by extension
 * or content), saves in progress, folders and names differing in case are passed over. When
 * nothing is found, the default name is still filled in.
 */
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/finddatabase.h"

namespace {

// Written as two literals because "\x7fELF" would read the E as part of the hex escape; the bytes
// start an ELF program, so this content marks a file as a program.
const std::string elf("\x7f" "ELF\x02\x01\x01", 7);

struct FilePattern {
    const char* name;
    std::string content;  // a name ending in "/" is a folder
};

struct FindCase {
    const char* label;
    const char* appName;
    const char* appExtension;
    std::vector<FilePattern> files;
    // What FindDatabaseFile must return for this folder.
    bool found;
    const char* fileName;  // expected file name (the default when nothing is found)
};

class TempFolder {
public:
    // CreateTempFileName makes a file with a unique name; removing it and making a folder under
    // that name gives each case an empty folder of its own.
    TempFolder()
    {
        path = wxFileName::CreateTempFileName("brimlock-find");
        wxRemoveFile(path);
        wxMkdir(path);
    }
    // Recursive, so the files and subfolders a case added are removed with it.
    ~TempFolder() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
    void Add(const FilePattern& file) const
    {
        const wxString name(file.name);
        // A trailing slash marks a folder: BeforeLast('/') drops it and the content is ignored.
        if (name.EndsWith("/")) {
            wxMkdir(path + "/" + name.BeforeLast('/'));
            return;
        }
        // Binary mode keeps content such as the ELF bytes exactly as given.
        wxFFile out(path + "/" + name, "wb");
        out.Write(file.content.data(), file.content.size());
    }
    wxString path;
};

// Content that starts like no program or script, so only the name decides.
const std::string database = "version bytes and encrypted tables";

// With several candidates and no default, the one whose name sorts first wins: "brimlock.bak"
// before "brimlock.dat".
const FindCase cases[] = {
    {"default name", "brimlock", "", {{"brimlock.edb", database}}, true, "brimlock.edb"},
    {"default name wins over others", "brimlock", "", {{"brimlock.dat", database}, {"brimlock.edb", database}},
     true, "brimlock.edb"},
    {"same base name other extension", "brimlock", "", {{"brimlock.dat", database}}, true, "brimlock.dat"},
    {"archives and programs by extension", "brimlock", "",
     {{"brimlock.zip", database}, {"brimlock.EXE", database}, {"brimlock.gz", database}, {"brimlock.lnx", database}},
     false, "brimlock.edb"},
    {"base name differing in case", "brimlock", "", {{"Brimlock.dat", database}, {"BRIMLOCK.edb", database}}, false,
     "brimlock.edb"},
    {"the program itself on Linux", "brimlock", "", {{"brimlock", elf}}, false, "brimlock.edb"},
    {"no extension beside a program with one", "brimlock", "exe", {{"brimlock.exe", "MZ"}, {"brimlock", database}},
     true, "brimlock"},
    {"launcher script and programs by content", "brimlock", "",
     {{"brimlock.sh", "#!/bin/sh\n"}, {"brimlock.run", "#!/bin/sh\nexec ./brimlock\n"}, {"brimlock.bin", elf},
      {"brimlock.com", "MZ\x90"}},
     false, "brimlock.edb"},
    {"a save in progress", "brimlock", "", {{".brimlock.edb.4711.saving", database}, {"brimlock.saving", database}},
     false, "brimlock.edb"},
    {"a temporary copy of the program", "brimlock", "", {{".brimlock.new", elf}, {"brimlock.new", elf}}, false,
     "brimlock.edb"},
    {"a folder with the base name", "brimlock", "", {{"brimlock.d/", ""}}, false, "brimlock.edb"},
    {"first candidate by name", "brimlock", "", {{"brimlock.dat", database}, {"brimlock.bak", database}}, true,
     "brimlock.bak"},
    {"empty file counts", "brimlock", "", {{"brimlock.old", ""}}, true, "brimlock.old"},
    // Another program's file that a save kept beside the database is never taken for it.
    {"a kept file of another program beside a database of another extension", "brimlock", "",
     {{"brimlock-other-20261215-051700.db", database}, {"brimlock.db", database}}, true, "brimlock.db"},
    {"a kept file of another program alone", "brimlock", "", {{"brimlock-other-20261215-051700.edb", database}},
     false, "brimlock.edb"},
};

void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.label;
}

class FindDatabaseTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindDatabaseTest, ChoosesTheDatabaseBesideTheProgram)
{
    const FindCase& c = GetParam();
    TempFolder folder;
    for (const FilePattern& file : c.files)
        folder.Add(file);
    DatabaseLocation location;
    EXPECT_EQ(FindDatabaseFile(folder.path, c.appName, c.appExtension, location), c.found) << c.label;
    EXPECT_EQ(location.fileName, wxString(c.fileName)) << c.label;
    // The path is the folder joined with the file name whether or not a file was found.
    EXPECT_EQ(location.path, folder.path + "/" + c.fileName) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, FindDatabaseTest, ::testing::ValuesIn(cases));

// A folder that does not exist gives false, with the default name under that folder.
TEST(FindDatabase, MissingFolderGivesTheDefault)
{
    DatabaseLocation location;
    EXPECT_FALSE(FindDatabaseFile("/nonexistent/brimlock-folder", "brimlock", "", location));
    EXPECT_EQ(location.path, wxString("/nonexistent/brimlock-folder/brimlock.edb"));
}

}  // namespace
