// The record menus' import and export commands and the About box of the built program, driven by a
// script (see tests/shell/scriptdriver.cpp): each command shows its page first, the chooser is
// answered by the script, and the files and the database are checked afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

using Folder = TemporaryFolder;

std::unique_ptr<Database> Open(const std::string& path)
{
    Database* loaded = nullptr;
    if (Database::Load(loaded, path) != 0)
        return nullptr;
    std::unique_ptr<Database> database(loaded);
    return database->SignIn("alice", "alice pw") ? std::move(database) : nullptr;
}

void MakeDatabase(const std::string& path)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), "alice", "alice pw"));
    ASSERT_NE(database, nullptr);
    Contact contact;
    contact.contactId = "000041";
    contact.firstName = "Ann";
    contact.lastName = "Lee, Jr";
    ASSERT_EQ(database->AddContact(&contact), 0);
    ASSERT_TRUE(database->Save(true, true));
}

const char* const signIn = "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nwait frame\n";

std::string Page(const std::string& state)
{
    const size_t at = state.find(" page=");
    return at == std::string::npos ? "" : state.substr(at + 1, 13);
}

TEST(ImportExportCommands, EachShowsItsPageAndRunsTheDialogThroughTheChooser)
{
    Folder folder;
    const std::string path = folder.File("brimlock.edb");
    MakeDatabase(path);
    std::ofstream(folder.File("accounts.csv")) << "Provider,\"Id (user name, email)\"\nexample.com,milo\n";
    std::ofstream(folder.File("contacts.csv")) << "First name\tLast name\nBo\tRay\n";

    const std::string script = std::string(signIn) +
        "page 3\nmenu 10050\nwait ImportExportDialog\nreport\nclick 10720\nchoose " + folder.File("accounts.csv") +
        "\nclick 5003\nanswer 5100\nwait frame\nreport\n"
        // Contacts: numbered after the highest one in use (41); the file's TABs are found by themselves.
        "page 0\nmenu 10054\nwait ImportExportDialog\nclick 10720\nchoose " + folder.File("contacts.csv") +
        "\nclick 5003\nanswer 5100\nwait frame\n"
        "menu 10062\nwait ImportExportDialog\nreport\nclick 10720\nchoose " + folder.File("contacts.txt") +
        "\nclick 5003\nanswer 5100\nwait frame\n"
        // A cancelled export says nothing.
        "menu 10063\nwait ImportExportDialog\nreport\nend 5101\nwait frame\n"
        "page 0\nmenu 11301\nreport\n"
        "menu 5014\nanswer 5100\nwait frame\nclose\n";
    // Each step the script waits for has a bound of its own (the driver's); the whole run's bound is
    // one that only a hang reaches, however busy the machine.
    const ProgramResult run = ProgramRun(folder.path).Run(script, 300000);
    std::string said;
    for (const std::string& line : run.lines)
        said += line + "\n";
    ASSERT_FALSE(run.timedOut) << said;
    EXPECT_EQ(run.Ending(), "exit 0") << said;

    const auto states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(Page(states[0]), "page=0 mode=0");
    EXPECT_NE(states[0].find("top=ImportExportDialog"), std::string::npos);
    EXPECT_EQ(Page(states[2]), "page=2 mode=0");
    EXPECT_EQ(Page(states[3]), "page=3 mode=0");
    EXPECT_EQ(Page(states[4]), "page=2 mode=1");  // Add Contact on the contacts page

    EXPECT_TRUE(run.Has("MODAL ImportExportDialog|Brim Lock: Import - Online Accounts|"));
    EXPECT_TRUE(run.Has("MODAL ImportExportDialog|Brim Lock: Export - Contacts|"));
    EXPECT_TRUE(run.Has("CHOOSER file|Open file for import|"));
    EXPECT_TRUE(run.Has("CHOOSER file|Choose file path for export|"));
    const auto messages = run.Matching("MODAL message|");
    ASSERT_EQ(messages.size(), 4u);
    // Each import says how many records of which kind it added.
    EXPECT_EQ(messages[0], "MODAL message|Brim Lock: Data Import|1 online account imported; 1 header row skipped.");
    EXPECT_EQ(messages[1], "MODAL message|Brim Lock: Data Import|1 contact imported; 1 header row skipped.");
    EXPECT_EQ(messages[2], "MODAL message|Brim Lock: Export|All contacts were exported successfully.");
    EXPECT_EQ(messages[3].rfind("MODAL message|About Brim Lock application|Welcome to Brim Lock!", 0), 0u)
        << messages[3];

    std::unique_ptr<Database> saved = Open(path);
    ASSERT_NE(saved, nullptr);
    AccountList* accounts = saved->GetAccountList();
    ASSERT_EQ(accounts->GetCount(), 1u);
    EXPECT_EQ(accounts->Item(0)->GetData()->signInId, wxT("milo"));
    delete accounts->Item(0)->GetData();
    delete accounts;
    ContactList* contacts = saved->GetContactList();
    ASSERT_EQ(contacts->GetCount(), 2u);
    EXPECT_EQ(contacts->Item(1)->GetData()->contactId, wxT("000042"));
    EXPECT_EQ(contacts->Item(1)->GetData()->lastName, wxT("Ray"));
    for (auto node = contacts->GetFirst(); node; node = node->GetNext())
        delete node->GetData();
    delete contacts;

    // The export: TAB separated, quotes only where needed, both contacts.
    std::ifstream in(folder.File("contacts.txt"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string exported = text.str();
    EXPECT_EQ(exported.rfind("Contact group\tFirst name\tMiddle name\tLast name\t", 0), 0u) << exported;
    EXPECT_NE(exported.find("\r\n\tAnn\t\tLee, Jr\t"), std::string::npos) << exported;
    EXPECT_NE(exported.find("\r\nOther\tBo\t\tRay\t"), std::string::npos) << exported;
    EXPECT_FALSE(wxFileName::FileExists(folder.File("products.csv")));
}

// On a desktop with a window manager the dialog shows every control whole, centred on the screen,
// with a file loaded for an import and filled for an export, at the default font and with fonts 1.25
// times as large (a desktop's text scaling).
TEST(ImportExportCommands, TheDialogLaysOutOnADesktop)
{
    ASSERT_TRUE(WindowManager::Start());
    for (const char* scale : {"", "1.25"}) {
        SCOPED_TRACE(std::string("font scale ") + scale);
        Folder folder;
        MakeDatabase(folder.File("brimlock.edb"));
        std::ofstream(folder.File("a.csv")) << "Provider,Password\nexample.com,pw\n";
        const std::string script = std::string(signIn) + "menu 10050\nwait ImportExportDialog\nclick 10720\nchoose " +
                                   folder.File("a.csv") + "\nsettle\nlayout screen\nend 5101\nwait frame\n" +
                                   "menu 10062\nwait ImportExportDialog\nsettle\nlayout screen\nend 5101\nwait frame\n" +
                                   "close\n";
        if (*scale != '\0')
            setenv("GDK_DPI_SCALE", scale, 1);
        ProgramRun program(folder.path);
        program.SetErrorFile(folder.File("errors"));
        const ProgramResult run = program.Run(script, 300000);
        unsetenv("GDK_DPI_SCALE");
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
        EXPECT_EQ(run.Matching("DONE layout").size(), 2u);
        EXPECT_THAT(run.Matching("LAYOUT"), ::testing::IsEmpty());
    }
}

}  // namespace
