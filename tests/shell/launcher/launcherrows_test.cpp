// The freed-rows fault, under the address sanitizer: the accounts page reloads its rows (every row
// object deleted and made anew, as an import does) without telling the main window, then the icons
// and photos are downloaded, which renews the launcher's icons and rebuilds the menu and the
// launcher. Nothing of the old rows may be read: the menu and the launcher keep copies.
#include <gtest/gtest.h>

#include <string>

#include "core/records/account.h"
#include "tests/shell/programrun.h"
#include "tests/shell/account_rows.h"
#include "tests/support/page_database.h"

namespace {

TEST(LauncherRows, ReloadedRowsAreNeverReadAfterwards)
{
    TemporaryFolder folder;
    ASSERT_TRUE(SaveAccountsDatabase(folder.path + "/brimlock.edb", {"bank.example", "mail.example", "shop.example"}));
    SanitizerReportFiles reports(folder.path);
    const std::string script =
        "wait SignIn\nset UserId=user\nset Password=pass\nclick 5100\nwait frame\nsettle\n"
        "reload\nsettle\nmenu 10006\nanswer 5103\nwaitdownload\nsettle\nreload\nmenu 10002\nsettle\n"
        "report\nclose\n";
    const ProgramResult run = ProgramRun(folder.path, "brimlock", ProgramRun::SanitizedBuildPath()).Run(script, 60000);
    const std::string sanitizer = reports.Reports();
    EXPECT_TRUE(sanitizer.empty()) << sanitizer;
    std::string transcript;
    for (const std::string& line : run.lines)
        transcript += line + "\n";
    ASSERT_FALSE(run.timedOut) << transcript;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.Has("DONE waitdownload"));
    EXPECT_TRUE(run.Has("MODAL message|Brim Lock: Download|"));
    const auto states = run.Matching("STATE ");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_NE(states[0].find("signedin=0"), std::string::npos) << states[0];
}

}  // namespace
