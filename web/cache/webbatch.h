#ifndef BRIMLOCK_WEB_WEBBATCH_H
#define BRIMLOCK_WEB_WEBBATCH_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/string.h>

// Many downloads at once, off the calling thread: the pages' "all images" and the icons of a list's
// links. Up to `transfers` tasks run at a time, each on a worker thread of the batch.
//
//     auto batch = std::make_unique<WebBatch>();
//     batch->Start(tasks,
//                  [page](size_t i, bool ok) { page->CallAfter([page, i, ok] { page->ShowImage(i, ok); }); },
//                  [page] { page->CallAfter([page] { page->EndProgress(); }); });
//     ...
//     batch->Stop();   // the user cancelled, or the page goes away
//
// The callbacks run on the batch's worker threads: they hand results to the main thread (CallAfter,
// a queued event) and must neither touch windows nor call Wait or destroy the batch.
class WebBatch {
public:
    using Task = std::function<bool()>;
    // Once per task that ran to its end, with the task's position and result; not for tasks that a
    // stop request cut short or never started.
    using Finished = std::function<void(size_t index, bool result)>;
    // Once, when every worker has ended (after the last task, or after a stop).
    using Ended = std::function<void()>;

    static const int DefaultTransfers = 16;

    // Tasks of the cache: a record's icons (Web::DownloadIcons) and a contact's photo (true when the
    // contact has a photo of the address's type afterwards).
    static Task Icons(const wxString& firstAddress, const wxString& secondAddress);
    static Task Photo(const wxString& url, const wxString& contactId);

    explicit WebBatch(int transfers = DefaultTransfers);
    // Stops and waits for the workers.
    ~WebBatch();
    WebBatch(const WebBatch&) = delete;
    WebBatch& operator=(const WebBatch&) = delete;

    // Starts the tasks; a batch runs one list of tasks.
    void Start(std::vector<Task> tasks, Finished finished, Ended ended = Ended());
    // Asks the batch to stop and returns at once: no further task starts, running transfers and
    // decodes end within a tenth of a second, and nothing they fetched is stored.
    void Stop();
    // Waits until every worker has ended.
    void Wait();

private:
    const int transfers;
    std::vector<Task> tasks;
    Finished finished;
    Ended ended;
    std::atomic<bool> stop{false};
    std::atomic<size_t> next{0};
    std::atomic<int> working{0};
    std::vector<std::thread> workers;
    std::mutex joining;

    void Work();
};

#endif
