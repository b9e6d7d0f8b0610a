/*
 * Runs a list of boolean tasks on up to `transfers` worker threads that pull indexes from one
 * shared atomic counter, so each task runs at most once. Start stores the tasks and callbacks
 * before any thread exists. Stop only raises the flag that the workers and their transfer and
 * decode scopes poll. Wait joins the threads, and the last worker to end calls ended.
 */
#include "web/cache/webbatch.h"

#include <algorithm>

#include <wx/log.h>

#include "core/pictures/decodebudget.h"
#include "web/cache/httpclient.h"
#include "web/web.h"

WebBatch::Task WebBatch::Icons(const wxString& firstAddress, const wxString& secondAddress)
{
    // Own copies: the task runs on another thread.
    const wxString first(firstAddress.wc_str()), second(secondAddress.wc_str());
    return [first, second] { return Web::DownloadIcons(first, second); };
}

WebBatch::Task WebBatch::Photo(const wxString& url, const wxString& contactId)
{
    const wxString address(url.wc_str()), id(contactId.wc_str());
    return [address, id] { return Web::FetchPhoto(address, id); };
}

WebBatch::WebBatch(int transfers_) : transfers(std::max(1, transfers_)) {}

WebBatch::~WebBatch()
{
    Stop();
    Wait();
}

void WebBatch::Start(std::vector<Task> tasks_, Finished finished_, Ended ended_)
{
    // A batch runs one list: once workers exist, a later Start is ignored.
    if (!workers.empty())
        return;
    tasks = std::move(tasks_);
    finished = std::move(finished_);
    ended = std::move(ended_);
    const int count = static_cast<int>(std::min<size_t>(tasks.size(), static_cast<size_t>(transfers)));
    // With no tasks, ended runs at once, on the calling thread.
    if (count == 0) {
        if (ended)
            ended();
        return;
    }
    // Set before any thread starts, so a worker that ends early cannot bring it to zero while
    // others are still to come.
    working = count;
    for (int i = 0; i < count; ++i)
        workers.emplace_back([this] { Work(); });
}

void WebBatch::Stop() { stop = true; }

void WebBatch::Wait()
{
    // Keeps a Wait and the destructor from joining the same thread at once.
    std::lock_guard<std::mutex> lock(joining);
    for (std::thread& worker : workers)
        if (worker.joinable())
            worker.join();
}

void WebBatch::Work()
{
    {
        // A toolkit log message on this thread would later pop up as a message box.
        wxLogNull quiet;
        // A stop ends the transfers and the decodes of the tasks alike.
        HttpClient::StopScope scope(&stop);
        DecodeBudget::StopScope decodes(&stop);
        for (;;) {
            const size_t index = next++;
            if (index >= tasks.size() || stop)
                break;
            const bool result = tasks[index]();
            if (!stop && finished)
                finished(index, result);
        }
    }
    if (--working == 0 && ended)
        ended();
}
