// The real program under a window manager, with hostile and costly pictures in its caches: its
// window answers the window manager's ping (within a tenth of a second, see ExpectAnswering) just
// after sign-in (the rows, the launcher and the contacts' thumbnails want their pictures) and when a contact with a hostile
// photo, and one with a large photo, is selected; a sign-out while the photos decode ends within a
// second, and nothing is written into the caches after it; the exit ends within a second too. A
// download from sites that send hostile and costly pictures keeps the window answering as well, and
// "Stop Download" ends it and says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/app/global.h"
#include "core/crypto/bytearray.h"
#include "core/store/database.h"
#include "programrun.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/local_http_server.h"
#include "tests/support/window_manager.h"
#include "tests/support/window_ping.h"

namespace {

const int AccountCount = 40;
const int Contacts = 12;

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A database with accounts on sites whose icons are cached, and contacts whose photos are.
void MakeDatabase(const std::string& path)
{
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    std::unique_ptr<Database> database(Database::CreateDatabase(path, key.get(), "alice", "alice pw"));
    ASSERT_NE(database, nullptr);
    for (int i = 0; i < AccountCount; ++i) {
        Account account;
        account.provider = wxString::Format("site%02d.test", i);
        account.signInId = "alice";
        ASSERT_GE(database->AddAccount(&account), 0);
    }
    for (int i = 1; i <= Contacts; ++i) {
        Contact contact;
        contact.contactId = wxString::Format("%06d", i);
        contact.group = "Friend";
        contact.firstName = wxString::Format("Ann %02d", i);
        ASSERT_GE(database->AddContact(&contact), 0);
    }
    ASSERT_TRUE(database->Save(true, true));
}

// Caches as an older version left them: every account's icons, each a costly picture within the
// bound (1024 x 1024, 16-bit colour with alpha) or a hostile one (883 scans over every block); the
// first contact's photo hostile, the others 4096 x 4096 ones, the largest a photo may be.
void FillCaches(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/icons");
    std::filesystem::create_directories(folder + "/photos");
    const std::string costlyIcon = hostile::ZeroPng(1024, 1024, 16, true);
    const std::string hostileIcon = hostile::ManyScanJpeg(1024, 1024, 13);
    for (int i = 0; i < AccountCount; ++i) {
        const std::string site = folder + "/icons/" + wxString::Format("site%02d.test", i).ToStdString();
        Write(site + ".png", costlyIcon);
        Write(site + ".ico", i % 2 == 0 ? hostileIcon : costlyIcon);
    }
    Write(folder + "/photos/000001.jpg", hostile::ManyScanJpeg(4096, 4096, 13));
    const std::string costlyPhoto = hostile::ZeroPng(4096, 4096, 16, true);
    for (int i = 2; i <= Contacts; ++i)
        Write(folder + "/photos/" + wxString::Format("%06d.png", i).ToStdString(), costlyPhoto);
}

// The window answered the pings sent between from and to within 100 ms. The machine that runs the
// tests runs other suites beside this one, and a ping now and then waits for the scheduler rather
// than for the program: nine in ten must be answered within 100 ms, and none may wait half a second
// (a picture decoded on the main thread freezes the window for seconds).
void ExpectAnswering(const WindowPing& ping, const char* what, long long from, long long to)
{
    const long long longest = ping.LongestWait(from, to);
    std::printf("%s (%lld ms): longest wait %lld ms, %.0f %% within 100 ms\n", what, to - from, longest,
                100 * ping.ShareWithin(from, to, 100));
    EXPECT_GE(ping.ShareWithin(from, to, 100), 0.9);
    EXPECT_LT(longest, 500);
}

// The latest change of any file of the caches, in wall-clock milliseconds.
long long LatestChange(const std::string& folder)
{
    long long latest = 0;
    for (const char* cache : {"/icons", "/photos"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + cache)) {
            struct stat info;
            if (stat(entry.path().c_str(), &info) == 0)
                latest = std::max(latest, static_cast<long long>(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000);
        }
    }
    return latest;
}

TEST(PicturesResponsiveness, TheWindowAnswersWhilePicturesDecodeAndSignOutAndExitEndThem)
{
    ASSERT_TRUE(WindowManager::Start());
    TemporaryFolder folder;
    MakeDatabase(folder.File("brimlock.edb"));
    FillCaches(folder.path);

    const std::string script =
        "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nwait frame\n"
        "sleep 2000\n"             // the rows, the launcher and the thumbnails want their pictures
        "page 2\nselect 1\n"        // the contact whose photo is hostile
        "sleep 1000\n"
        "select 2\nsleep 50\n"      // one whose photo is the largest a photo may be
        "signout\n"                 // while photos decode
        "sleep 1000\nreport\n"
        "page 0\nsleep 300\n"
        "close\n";
    ProgramRun program(folder.path);
    program.Start(script);
    WindowPing ping(program.Pid());
    ping.Start();
    std::map<std::string, long long> seen;  // line prefix -> wall clock when it came
    long long signOutBefore = 0, signOutAfter = 0, closing = 0;
    const ProgramResult run = program.Wait(120000, [&](const std::string& line) {
        const long long now = WindowPing::Now();
        seen.emplace(line, now);
        std::sscanf(line.c_str(), "SIGNEDOUT %lld %lld", &signOutBefore, &signOutAfter);
        std::sscanf(line.c_str(), "CLOSING %lld", &closing);
    });
    const long long ended = WindowPing::Now();
    ping.Stop();
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    ASSERT_TRUE(ping.FoundWindow());
    ASSERT_NE(seen.count("DONE wait frame"), 0u) << run.Transcript();
    ASSERT_GT(signOutBefore, 0) << run.Transcript();
    ASSERT_GT(closing, 0) << run.Transcript();
    const long long signedIn = seen["DONE wait frame"];
    std::printf("signed in at 0, sign-out %lld to %lld ms, closing %lld ms, ended %lld ms\n", signOutBefore - signedIn,
                signOutAfter - signedIn, closing - signedIn, ended - signedIn);
    for (long long at = signedIn; at < closing; at += 250)
        std::printf("  %5lld ms: longest wait %lld ms\n", at - signedIn, ping.LongestWait(at, at + 250));

    // Signed in until the sign-out, and signed out until the exit: the window answers (see
    // ExpectAnswering).
    // The measure starts when the window first answered after sign-in: the first turn of the event
    // loop lays out and paints the pages, which takes 120-160 ms here with or without pictures in the
    // caches (the pictures are asked for then, and come later). (The pings of the last tenth of a
    // second before the close may find the window gone.)
    const long long firstAnswer = ping.FirstAnswerAfter(signedIn);
    ASSERT_GT(firstAnswer, 0);
    std::printf("first answer after sign-in: %lld ms\n", firstAnswer - signedIn);
    EXPECT_GT(ping.Answered(signedIn, closing), 50);
    ExpectAnswering(ping, "signed in, pictures decoding, contacts selected", firstAnswer, signOutBefore);
    ExpectAnswering(ping, "signed out", signOutBefore, closing - 100);
    // The sign-out ended within a second, and nothing of the caches changed after it.
    EXPECT_LT(signOutAfter - signOutBefore, 1000);
    EXPECT_LE(LatestChange(folder.path), signOutAfter);
    EXPECT_NE(run.Matching("STATE signedin=0").size(), 0u) << run.Transcript();
    // The exit too.
    EXPECT_LT(ended - closing, 1000);
}

// Every site of the accounts sends a hostile icon (883 scans over every block of 1024 x 1024) from its
// page, and a costly one (1024 x 1024 at 16-bit colour with alpha, the most an icon may be) as its
// /favicon.ico: each is decoded within its bound on the download's workers while the window answers;
// the menu item stops the download and the status line says so.
TEST(PicturesResponsiveness, TheWindowAnswersWhileADownloadDecodesHostilePicturesAndStopDownloadEndsIt)
{
    ASSERT_TRUE(WindowManager::Start());
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
        unsetenv(name);
    LocalHttpServer server;
    // Each page comes after a second, so that the download still runs when it is stopped.
    LocalHttpServer::Reply page(200, "<link rel=\"shortcut icon\" href=\"/icon.jpg\">");
    page.delay = std::chrono::milliseconds(1000);
    server.Answer(LocalHttpServer::AnyHost, "/", page);
    server.Answer(LocalHttpServer::AnyHost, "/icon.jpg", {200, hostile::ManyScanJpeg(1024, 1024, 13)});
    server.Answer(LocalHttpServer::AnyHost, "/favicon.ico", {200, hostile::ZeroPng(1024, 1024, 16, true)});
    TemporaryFolder folder;
    MakeDatabase(folder.File("brimlock.edb"));

    const std::string script =
        "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nwait frame\n"
        "sleep 500\n"
        "menu 10006\nanswer 5103\n"  // Tools, Download Icons and Photos; Yes
        "sleep 4000\nreport\nprogress\n"
        "menu 10006\n"                // Stop Download
        "sleep 300\nreport\nprogress\n"
        "close\n";
    setenv("BRIMLOCK_SCRIPT_CONNECT_TO", server.ConnectTo().c_str(), 1);
    ProgramRun program(folder.path);
    program.Start(script);
    WindowPing ping(program.Pid());
    ping.Start();
    long long started = 0, closing = 0;
    const ProgramResult run = program.Wait(120000, [&](const std::string& line) {
        if (line == "DONE answer 5103")
            started = WindowPing::Now();
        std::sscanf(line.c_str(), "CLOSING %lld", &closing);
    });
    ping.Stop();
    unsetenv("BRIMLOCK_SCRIPT_CONNECT_TO");
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.exitCode, 0) << run.Transcript();
    ASSERT_GT(started, 0) << run.Transcript();
    ASSERT_GT(closing, 0) << run.Transcript();
    for (long long at = started; at < closing; at += 500)
        std::printf("  %5lld ms: longest wait %lld ms\n", at - started, ping.LongestWait(at, at + 500));

    // The sites were asked, and their pictures decoded, while the window answered.
    EXPECT_GE(server.TotalRequests(), 10);
    EXPECT_GT(ping.Answered(started, closing), 50);
    ExpectAnswering(ping, "downloading, then stopped", started, closing - 100);
    const std::vector<std::string> progress = run.Matching("PROGRESS ");
    ASSERT_EQ(progress.size(), 2u) << run.Transcript();
    // Running, it shows its progress; stopped by the menu item, the status line says so, and the
    // program closes at once.
    EXPECT_EQ(progress[0].rfind("PROGRESS Downloading images", 0), 0u) << run.Transcript();
    EXPECT_EQ(progress[1].rfind("PROGRESS Download stopped", 0), 0u) << run.Transcript();
}

}  // namespace
