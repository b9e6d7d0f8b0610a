// Downloads in batches: several at once, each result reported once, and a stop that ends them
// without leaving a file.
#include "tests/web/cache/web_fixture.h"

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "web/cache/webbatch.h"

namespace {

using WebBatchTest = WebFixture;
using Reply = LocalHttpServer::Reply;

// Counts only regular files, so subfolders and the "." and ".." entries are left out; a folder
// that was never made counts as 0.
int FilesIn(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            count += entry->d_type == DT_REG;
        closedir(dir);
    }
    return count;
}

TEST_F(WebBatchTest, TasksRunSeveralAtATimeAndEachReportsOnce)
{
    Reply page(200, "<link rel=\"shortcut icon\" href=\"/fav.ico\">");
    // The delay keeps each task busy long enough that several run at once, which the lower bound
    // on the peak needs.
    page.delay = std::chrono::milliseconds(30);
    server.Answer(LocalHttpServer::AnyHost, "/", page);
    server.Answer(LocalHttpServer::AnyHost, "/fav.ico", {200, Picture(16, 16)});
    server.Answer(LocalHttpServer::AnyHost, "/photo.png", {200, Picture(48, 48)});

    std::vector<WebBatch::Task> tasks;
    for (int i = 0; i < 12; ++i)
        tasks.push_back(WebBatch::Icons(wxString::Format("site%d.test", i), ""));
    tasks.push_back(WebBatch::Photo("http://photos.test/photo.png", "000007"));
    // Not a host name, so this last task fails and its result is false.
    tasks.push_back(WebBatch::Icons("not a host", ""));
    std::atomic<int> running{0}, peak{0};
    for (WebBatch::Task& task : tasks)
        task = [inner = task, &running, &peak] {
            int now = ++running;
            // Raises the peak to now unless another thread has already set it higher: with peak 2
            // and now 3 the exchange stores 3, and a failed exchange reloads seen and tries again.
            for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
            }
            const bool result = inner();
            --running;
            return result;
        };

    std::mutex mutex;
    std::multiset<size_t> reported;
    // vector<bool> packs its values into shared bits, so writes from different workers must stay
    // under the mutex.
    std::vector<bool> results(tasks.size());
    std::atomic<int> ended{0};
    {
        // The batch lives in its own scope so that it is destroyed before the checks below run.
        WebBatch batch(4);
        batch.Start(
            tasks,
            [&](size_t index, bool result) {
                std::lock_guard<std::mutex> lock(mutex);
                reported.insert(index);
                results[index] = result;
            },
            [&] { ++ended; });
        batch.Wait();
    }
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(reported.size(), tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i)
        EXPECT_EQ(reported.count(i), 1u) << i;
    for (size_t i = 0; i + 1 < tasks.size(); ++i)
        EXPECT_TRUE(results[i]) << i;
    EXPECT_FALSE(results.back());
    EXPECT_EQ(FilesIn(IconFolder()), 12);
    EXPECT_TRUE(Exists(PhotoFolder() + "/000007.png"));
    // Four workers cap the overlap, and at least two at once shows the tasks really ran side by
    // side.
    EXPECT_LE(peak, 4);
    EXPECT_GE(peak, 2);
}

TEST_F(WebBatchTest, AStopEndsRunningTransfersAndStoresNothing)
{
    // Answers that would outlast the test's time-out if the stop did not end them.
    HttpClient::Settings settings = Settings();
    // An hour for each bound, so that only the stop can end these transfers.
    settings.transferTimeoutMs = settings.lowSpeedTimeMs = 3600000;
    HttpClient::SetSettings(settings);
    Reply slow(200, Picture(16, 16));
    // One byte every 100 ms.
    slow.dripBytes = 1;
    slow.dripPause = std::chrono::milliseconds(100);
    // With no page, each task goes on to the site's usual icon paths, both of which drip.
    server.Answer(LocalHttpServer::AnyHost, "/", {404});
    server.Answer(LocalHttpServer::AnyHost, "/favicon.ico", slow);
    server.Answer(LocalHttpServer::AnyHost, "/apple-touch-icon.png", slow);

    std::vector<WebBatch::Task> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(WebBatch::Icons(wxString::Format("site%d.test", i), ""));
    std::atomic<int> reported{0}, ended{0};
    WebBatch batch(8);
    batch.Start(tasks, [&](size_t, bool) { ++reported; }, [&] { ++ended; });
    // The pages and the first icon of each running task.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a hang reaches it
    // Eight workers each asking for a page and then a first icon make 16 requests, so at that
    // count every running task is stuck in a slow transfer.
    while (server.Log().size() < 16 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(server.Log().size(), 16u) << "the running tasks did not all ask within a minute";
    batch.Stop();
    batch.Wait();
    // Stopped tasks report no result, yet the end callback still runs exactly once.
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(FilesIn(IconFolder()), 0);
}

}  // namespace
