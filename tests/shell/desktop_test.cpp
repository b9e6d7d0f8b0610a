// The program on a desktop with a window manager (openbox), as users have one: the window manager
// frames every window, so client areas are smaller than outer sizes and dialogs stand where it or the
// program puts them. The built program is driven through its windows and checked with the layout
// checks of tests/support/layout_checks.h, on its standard error and through the window manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/filename.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programrun.h"
#include "tests/support/window_manager.h"

namespace {

using Folder = TemporaryFolder;

const char* const MainTitle = "Brim Lock (Password and Personal Records Manager)";

// The dialogs settle where they belong and the main window's pages show every control in edit mode,
// from the first start (welcome, new database) to a later one (sign-in dialog at start-up), and the
// fixed-size main window offers no maximise.
TEST(Desktop, WindowsLayOutInTheClientAreasAWindowManagerGives)
{
    ASSERT_TRUE(WindowManager::Start());
    Folder folder;
    // "layout" reports every problem of the top window as a LAYOUT line; "settle" waits until the
    // window manager has framed every window and the program has taken the frames in.
    const std::string firstStart =
        "wait Welcome\nsettle\nlayout screen\nend 8002\n"
        "wait DatabaseInitialization\nsettle\nlayout screen\n"
        "set UserId=alice\nset Password=a long pass phrase\nset RepeatPassword=a long pass phrase\n"
        "click 5003\nanswer 5100\nwait frame\nsettle\nlayout\n"
        "click 5118\nsettle\nlayout\npage 1\nsettle\nlayout\npage 2\nsettle\nlayout\n"
        "page 3\nsettle\nlayout\n"
        // Signing out of the add left open on the accounts page asks "Save changes?" first: No.
        "menu 10002\nanswer 5104\nsettle\nmenu 10001\nwait SignIn\nsettle\nlayout frame\nend 5101\nwait frame\n"
        "settle\nreport\nwaitfile " + folder.File("asked") + "\nclose\n";
    ProgramRun first(folder.path);
    first.SetErrorFile(folder.File("first.err"));
    std::string allowedActions;
    const ProgramResult run = first.Run(firstStart, 60000, [&](const std::string& line) {
        // The program waits until the window manager was asked, with its main window still open.
        if (line == "DONE report") {
            allowedActions = WindowManager::AllowedActions(MainTitle);
            std::ofstream(folder.File("asked")).put('\n');
        }
    });
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Matching("DONE layout").size(), 8u);
    EXPECT_THAT(run.Matching("LAYOUT"), ::testing::IsEmpty());
    EXPECT_THAT(run.Matching("TIMEOUT"), ::testing::IsEmpty());
    EXPECT_THAT(allowedActions, ::testing::HasSubstr("_NET_WM_ACTION_CLOSE"));
    EXPECT_THAT(allowedActions, ::testing::Not(::testing::HasSubstr("MAXIMIZE")));
    EXPECT_THAT(allowedActions, ::testing::Not(::testing::HasSubstr("RESIZE")));
    // The main window stands where it was put, near the lower right corner of the screen.
    EXPECT_THAT(run.Matching("STATE"), ::testing::ElementsAre(::testing::HasSubstr("frame=120,55,")));

    // The next start opens the database with the sign-in dialog over the main window, also when the
    // window manager is slow (as under load) and frames the main window only after the dialog appeared:
    // the dialog then follows the main window's frame.
    const struct {
        const char* name;
        bool slowWindowManager;
    } starts[] = {{"second", false}, {"slow", true}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        ProgramRun again(folder.path);
        again.SetErrorFile(folder.File(std::string(start.name) + ".err"));
        if (start.slowWindowManager) {
            ASSERT_TRUE(WindowManager::Pause(true));
        }
        const ProgramResult run = again.Run("wait SignIn\nsettle\nlayout frame\nend 5101\nwait frame\nclose\n", 60000,
                                            [](const std::string& line) {
                                                if (line.rfind("MODAL SignIn", 0) == 0)
                                                    WindowManager::Pause(false);
                                            });
        WindowManager::Pause(false);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.Has("DONE layout frame"));
        EXPECT_THAT(run.Matching("LAYOUT"), ::testing::IsEmpty());
        EXPECT_THAT(run.Matching("TIMEOUT"), ::testing::IsEmpty());
    }

    // The toolkit had nothing to complain about (a window mapped at a bogus size makes GTK warn).
    for (const char* name : {"first.err", "second.err", "slow.err"}) {
        const std::string errors = ReadFile(folder.File(name));
        EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("Gtk-CRITICAL"))) << name;
        EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("Gtk-WARNING"))) << name;
    }
}

// Every form passes every layout check (its labels whole, its controls clear of each other...), on
// every page in every kind and mode, at the desktop's default font and with fonts 1.25 times as large (a
// desktop's text scaling, as GDK_DPI_SCALE gives it): the card form's labels were once cut ("CSC (card
// security", "PIN (ATM access"); the financial date picker lay over the "Note" field, and at the larger
// fonts the routing number and SWIFT/BIC fields of a bank account, chosen again after a card, under
// their Copy buttons.
TEST(Desktop, EveryFormShowsItsLabelsWholeAtTheDefaultFontAndAtOneAndAQuarter)
{
    ASSERT_TRUE(WindowManager::Start());
    // page, add, edit, save, cancel, the fields a record needs, and the kinds of the new-record form
    // chosen in turn after the first (a bank account again after a card: its fields take the card's
    // column; the last a card, whose routing number may be empty).
    const struct {
        int page, add, edit, save, cancel;
        const char* fields;
        std::vector<int> kinds;
    } pages[] = {
        {0, 5118, 5030, 5003, 5101, "set Provider=bank.example.org\nset Id=alice@example.org\n", {}},
        {1, 11001, 11002, 11004, 11005, "set AccountTitle=Bank\nset AccountNumber1=12345678\n", {11052, 11051, 11052}},
        {2, 11301, 11302, 11304, 11305, "set ContactGroup=Family\nset FirstName=Ann\n", {}},
        {3, 11601, 11602, 11604, 11605, "set ProductName=Editor\n", {}},
    };
    std::string script =
        "wait Welcome\nend 8002\nwait DatabaseInitialization\nsettle\nlayout\n"
        "set UserId=alice\nset Password=a long pass phrase\nset RepeatPassword=a long pass phrase\n"
        "click 5003\nanswer 5100\nwait frame\nsettle\n";
    int layouts = 1;
    for (const auto& p : pages) {
        const std::string page = std::to_string(p.page);
        script += "page " + page + "\nsettle\nlayout\nclick " + std::to_string(p.add) + "\nsettle\nlayout\n";
        layouts += 2;
        for (int kind : p.kinds) {
            script += "click " + std::to_string(kind) + "\nsettle\nlayout\n";
            ++layouts;
        }
        script += std::string(p.fields) + "click " + std::to_string(p.save) + "\nsettle\n";
        if (p.page == 0)
            script += "hide TouchScreen\nsettle\n";
        script += "click " + std::to_string(p.edit) + "\nsettle\nlayout\nclick " + std::to_string(p.cancel) +
                  "\nsettle\nlayout\n";
        layouts += 2;
    }
    // The sign-in dialog, over the main window signed out.
    script += "menu 10002\nsettle\nmenu 10001\nwait SignIn\nsettle\nlayout\nend 5101\nwait frame\nclose\n";
    ++layouts;
    for (const char* scale : {"", "1.25"}) {
        SCOPED_TRACE(std::string("font scale ") + (*scale ? scale : "1"));
        Folder folder;
        if (*scale)
            setenv("GDK_DPI_SCALE", scale, 1);
        ProgramRun run(folder.path);
        run.SetErrorFile(folder.File("errors"));
        const ProgramResult result = run.Run(script, 120000);
        unsetenv("GDK_DPI_SCALE");
        EXPECT_EQ(result.Ending(), "exit 0");
        EXPECT_THAT(result.Matching("TIMEOUT"), ::testing::IsEmpty());
        EXPECT_THAT(result.Matching("MISSING"), ::testing::IsEmpty());
        EXPECT_EQ(result.Matching("DONE layout").size(), static_cast<size_t>(layouts));
        EXPECT_THAT(result.Matching("LAYOUT"), ::testing::IsEmpty());
    }
}

}  // namespace
