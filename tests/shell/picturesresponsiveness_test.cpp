// The real program under a window manager, with hostile and costly pictures in its caches: its
// window answers within a tenth of a second (see ExpectAnswering: no step of its main thread takes
// 100 ms of processor time, and no picture from outside is decoded there) just after sign-in (the
// rows, the launcher and the contacts' thumbnails want their pictures) and when a contact with a
// hostile photo, and one with a large photo, is selected; a sign-out while the photos decode takes the main thread less than a second, and nothing
// is written into the caches after it; the exit takes it less than a second too. A download from
// sites that send hostile and costly pictures keeps the window answering as well, and "Stop Download"
// ends it and says so. Everything is measured in what the program controls, so a machine whose every
// core is busy changes none of it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// What the scripted program's "busy" step reported: the longest stretch of its main thread between
// two idle moments of the event loop (core/app/mainloopwatch.h), and how often a picture from outside
// was decoded on the main thread.
struct BusyReport {
    long long cpuMicroseconds = -1, wallMicroseconds = 0, events = 0, stretches = 0, mainThreadWork = -1;
    std::string lastWork;
    long long stepCpuMicroseconds = 0;  // the longest step of the longest stretch
    int stepEventType = 0;              // and the event that began it
    std::string stepObject;
};

std::vector<BusyReport> BusyReports(const ProgramResult& run)
{
    std::vector<BusyReport> reports;
    for (const std::string& line : run.Matching("BUSY ")) {
        BusyReport report;
        char work[256] = "", object[256] = "";
        std::sscanf(line.c_str(), "BUSY %lld %lld %lld %lld %lld %255s %lld %d %255s", &report.cpuMicroseconds,
                    &report.wallMicroseconds, &report.events, &report.stretches, &report.mainThreadWork, work,
                    &report.stepCpuMicroseconds, &report.stepEventType, object);
        report.lastWork = work;
        report.stepObject = object;
        reports.push_back(report);
    }
    return reports;
}

// The window answers within a tenth of a second: no step of its main thread (a handler, with the
// toolkit's own work up to the next event) takes 100 ms of its processor time (a machine whose every
// core is busy stretches the wall-clock time of a step, never its processor time; a picture decoded on
// the main thread takes seconds of it), the event loop goes idle within a second of it, and no picture
// from outside was decoded on the main thread. (On a busy machine more events come between two idle
// moments, so a stretch between them holds more steps: its length is printed, not held to 100 ms.)
void ExpectAnswering(const BusyReport& busy, const char* what)
{
    std::printf("%s: longest stretch %lld us of processor time (%lld us on the wall clock, %lld events; its longest "
                "step %lld us, from an event of type %d to a %s), %lld stretches\n",
                what, busy.cpuMicroseconds, busy.wallMicroseconds, busy.events, busy.stepCpuMicroseconds,
                busy.stepEventType, busy.stepObject.c_str(), busy.stretches);
    EXPECT_GE(busy.cpuMicroseconds, 0) << what;
    EXPECT_LT(busy.stepCpuMicroseconds, 100000) << what;
    EXPECT_LT(busy.cpuMicroseconds, 1000000) << what;
    // The loop ran: it went idle.
    EXPECT_GT(busy.stretches, 0) << what;
    EXPECT_EQ(busy.mainThreadWork, 0) << what << ": " << busy.lastWork;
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

    // Each stretch measured holds the decodes it is about: the steps wait until the pictures asked for
    // have come back (waitpictures). The sleep only lets the largest photo's decode begin.
    const std::string script =
        "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nwait frame\n"
        "settle\nbusy\n"           // from the first turn after the sign-in on
        "settle\nwaitpictures\n"   // the rows, the launcher and the thumbnails want their pictures
        "busy\n"
        "page 2\nsettle\nbusy\n"    // from the first turn after the contacts page first showed on
        "select 1\n"                // the contact whose photo is hostile
        "settle\nwaitpictures\n"
        "select 2\nsleep 50\n"      // one whose photo is the largest a photo may be
        "busy\n"
        "signout\n"                 // while photos decode
        "waitpictures\nreport\n"   // every stopped decode has ended: what it would change, it has
        "page 0\nsettle\n"
        "busy\n"
        "close\n";
    ProgramRun program(folder.path);
    program.Start(script);
    // The window manager's pings, for reading only: a busy machine delays their answers as much as the
    // program does.
    WindowPing ping(program.Pid());
    ping.Start();
    long long signOutBefore = 0, signOutAfter = 0, signOutCpu = -1, exitCpu = -1;
    const ProgramResult run = program.Wait(120000, [&](const std::string& line) {
        std::sscanf(line.c_str(), "SIGNEDOUT %lld %lld %lld", &signOutBefore, &signOutAfter, &signOutCpu);
        std::sscanf(line.c_str(), "EXITCPU %lld", &exitCpu);
    });
    ping.Stop();
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
    ASSERT_TRUE(ping.FoundWindow());
    std::printf("pings: longest wait %lld ms, %.0f %% within 100 ms\n", ping.LongestWait(0, WindowPing::Now()),
                100 * ping.ShareWithin(0, WindowPing::Now(), 100));
    ASSERT_GT(signOutBefore, 0) << run.Transcript();
    const std::vector<BusyReport> busy = BusyReports(run);
    ASSERT_EQ(busy.size(), 5u) << run.Transcript();

    // Signed in (the rows, the launcher and the thumbnails decoding, then the contacts' photos), and
    // signed out until the exit: the window answers (see ExpectAnswering). Not measured: the first
    // turn of the event loop after the sign-in, and after the contacts page first shows, which lay
    // the page out and paint it (50 to 160 ms of processor time here, with or without pictures in
    // the caches: the pictures are asked for then, and come later).
    std::printf("first turn after the contacts page showed: %lld us of processor time\n", busy[2].cpuMicroseconds);
    ExpectAnswering(busy[1], "signed in, pictures decoding");
    ExpectAnswering(busy[3], "contacts selected");
    ExpectAnswering(busy[4], "sign-out while photos decode, then signed out");
    // The sign-out took the main thread less than a second (it waits for no decode), and nothing of the
    // caches changed after it.
    std::printf("sign-out: %lld us of processor time, %lld ms on the wall clock; exit: %lld us of processor time\n",
                signOutCpu, signOutAfter - signOutBefore, exitCpu);
    EXPECT_GE(signOutCpu, 0);
    EXPECT_LT(signOutCpu, 1000000);
    EXPECT_LE(LatestChange(folder.path), signOutAfter);
    EXPECT_NE(run.Matching("STATE signedin=0").size(), 0u) << run.Transcript();
    // The exit too: from the close to the end of the process.
    EXPECT_GE(exitCpu, 0) << run.Transcript();
    EXPECT_LT(exitCpu, 1000000);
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

    // The download is stopped once the sites have sent pictures (the test marks it with a file the
    // script waits for), and ends at once.
    const std::string served = folder.File("pictures-served");
    const std::string script =
        "wait SignIn\nset UserId=alice\nset Password=alice pw\nclick 5100\nwait frame\n"
        "menu 10006\nanswer 5103\n"  // Tools, Download Icons and Photos; Yes
        "busy\n"
        "waitfile " + served + "\n"
        "waitprogress Downloading images\nreport\nprogress\n"
        "menu 10006\n"                // Stop Download
        "waitdownload\nreport\nprogress\n"
        "busy\n"
        "close\n";
    setenv("BRIMLOCK_SCRIPT_CONNECT_TO", server.ConnectTo().c_str(), 1);
    ProgramRun program(folder.path);
    program.Start(script);
    std::atomic<bool> watching{true};
    std::thread marker([&] {
        // Ten requests: pages answered and pictures sent, whose decodes run while the download goes on.
        while (watching && server.TotalRequests() < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ofstream(served) << "served";
    });
    const ProgramResult run = program.Wait(120000);
    watching = false;
    marker.join();
    unsetenv("BRIMLOCK_SCRIPT_CONNECT_TO");
    ASSERT_FALSE(run.timedOut) << run.Transcript();
    EXPECT_EQ(run.Ending(), "exit 0") << run.Transcript();
    EXPECT_FALSE(run.Has("TIMEOUT")) << run.Transcript();

    // The sites were asked, and their pictures decoded, while the window answered.
    EXPECT_GE(server.TotalRequests(), 10);
    const std::vector<BusyReport> busy = BusyReports(run);
    ASSERT_EQ(busy.size(), 2u) << run.Transcript();
    ExpectAnswering(busy[1], "downloading, then stopped");
    const std::vector<std::string> progress = run.Matching("PROGRESS ");
    ASSERT_EQ(progress.size(), 2u) << run.Transcript();
    // Running, it shows its progress; stopped by the menu item, the status line says so, and the
    // program closes at once.
    EXPECT_EQ(progress[0].rfind("PROGRESS Downloading images", 0), 0u) << run.Transcript();
    EXPECT_EQ(progress[1].rfind("PROGRESS Download stopped", 0), 0u) << run.Transcript();
}

}  // namespace
