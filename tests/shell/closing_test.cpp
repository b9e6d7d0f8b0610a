// The built program on a desktop with a window manager: while the download question waits, a
// sign-out is answered with the real reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/crypto/bytearray.h"
#include "core/global.h"
#include "core/store/database.h"
#include "programrun.h"
#include "tests/support/window_manager.h"

namespace {

// A database with one user and one product.
void CreateDatabase(const std::string& path)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), wxT("alice"), wxT("right")));
    ASSERT_NE(database, nullptr);
    Product product;
    product.category = wxT("Tools");
    product.productName = wxT("Alpha");
    ASSERT_GE(database->AddProduct(&product), 0);
    ASSERT_TRUE(database->Save(true, true));
}

const char* const SignInSteps = "wait SignIn\nset UserId=alice\nset Password=right\nclick 5100\nwait frame\n";

// While "Start download now?" waits, Sign Out (the window's menu; the notification-area menu queues
// the same command) is answered with what really holds it, never with a cloud that does not exist.
TEST(DownloadQuestion, ASignOutMeanwhileIsAnsweredWithTheRealReason)
{
    ASSERT_TRUE(WindowManager::Start());
    TemporaryFolder folder;
    CreateDatabase(folder.File("brimlock.edb"));
    const std::string script = std::string(SignInSteps) +
                               "menu 10006\nsleep 1000\nmenu 10002\nanswer 5100\nsleep 500\nkey Escape\nsettle\n"
                               "report\nclose\n";
    const ProgramResult run = ProgramRun(folder.path).Run(script, 40000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.Matching("MODAL message|Brim Lock: Download|"), ::testing::SizeIs(1));
    EXPECT_THAT(run.lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("Cloud synchronization"))));
    EXPECT_THAT(run.Matching("MODAL message|Brim Lock: Sign Out|Please answer the question about downloading icons "
                             "and photos first, then sign out."),
                ::testing::SizeIs(1));
    // The question was answered by closing it: nothing downloads, and the user is still signed in.
    EXPECT_THAT(run.Matching("STATE "), ::testing::ElementsAre(::testing::HasSubstr("signedin=1")));
}

}  // namespace
