#include "pages/photothumbnails.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <wx/event.h>
#include <wx/log.h>

#include "core/pictures/decodebudget.h"
#include "web/web.h"

PhotoThumbnails::PhotoThumbnails(wxEvtHandler* owner_, Apply apply_, int threads)
    : owner(owner_),
      apply(std::move(apply_)),
      threadCount(threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency())),
      alive(std::make_shared<bool>(true))
{
}

PhotoThumbnails::~PhotoThumbnails()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        requests.clear();
        stopDecodes->store(true);
    }
    wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    // Deliveries still queued to the owner find this object gone.
    *alive = false;
}

void PhotoThumbnails::Request(Key key, const wxString& contactId)
{
    Batch one;
    AddTo(one, key, contactId);
    Request(std::move(one));
}

void PhotoThumbnails::AddTo(Batch& batch, Key key, const wxString& contactId)
{
    // The worker gets a text of its own: the toolkit's strings are not shared across threads.
    if (Web::IsContactId(contactId))
        batch.emplace_back(key, std::string(contactId.utf8_str()));
}

void PhotoThumbnails::Request(Batch&& batch)
{
    const size_t added = batch.size();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::pair<Key, std::string>& request : batch)
            requests.emplace_back(request.first, std::move(request.second));
        while (workers.size() < static_cast<size_t>(threadCount) && workers.size() < requests.size() + decoding)
            workers.emplace_back(&PhotoThumbnails::Work, this);
    }
    Batch().swap(batch);
    // One wake-up for the whole batch: a page of thousands of contacts asks at sign-in, and a wake-up
    // per contact costs the window a system call each.
    if (added == 1)
        wake.notify_one();
    else if (added > 1)
        wake.notify_all();
}

void PhotoThumbnails::Cancel()
{
    std::deque<Result> dropped;
    std::lock_guard<std::mutex> lock(mutex);
    requests.clear();
    dropped.swap(results);
    ++generation;
    stopDecodes->store(true);
    stopDecodes = std::make_shared<std::atomic<bool>>(false);
}

bool PhotoThumbnails::Busy()
{
    std::lock_guard<std::mutex> lock(mutex);
    return !requests.empty() || decoding > 0 || !results.empty();
}

bool PhotoThumbnails::Decoded()
{
    std::lock_guard<std::mutex> lock(mutex);
    return requests.empty() && decoding == 0;
}

void PhotoThumbnails::Work()
{
    // Behind the window's own thread: the workers take the cores it leaves, so that with every core
    // busy the window still gets to its events first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), WorkerNiceness);
    // A toolkit log message on this thread would later pop up as a message box.
    wxLogNull quiet;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !requests.empty(); });
        if (stopping)
            return;
        const std::pair<Key, std::string> request = std::move(requests.front());
        requests.pop_front();
        const unsigned long asked = generation;
        const std::shared_ptr<std::atomic<bool>> stop = stopDecodes;
        ++decoding;
        lock.unlock();

        auto image = std::make_unique<wxImage>();
        bool made = false;
        {
            DecodeBudget::StopScope scope(stop.get());
            made = Web::LoadPhotoThumbnail(wxString::FromUTF8(request.second.c_str()), *image);
        }

        lock.lock();
        --decoding;
        if (!made || stopping || asked != generation)
            continue;  // the image goes with this thread, which alone held it
        results.push_back({request.first, std::move(image), asked});
        if (deliveryQueued)
            continue;
        deliveryQueued = true;
        std::shared_ptr<bool> stillAlive = alive;
        lock.unlock();
        owner->CallAfter([this, stillAlive] {
            if (*stillAlive)
                Deliver();
        });
        lock.lock();
    }
}

void PhotoThumbnails::Deliver()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(SliceMilliseconds);
    for (;;) {
        Result result;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (results.empty()) {
                deliveryQueued = false;
                return;
            }
            result = std::move(results.front());
            results.pop_front();
            if (result.generation != generation)
                continue;
        }
        apply(result.key, *result.image);
        if (std::chrono::steady_clock::now() >= end)
            break;
    }
    // More arrived than one slice takes: the rest after the events waiting now.
    std::shared_ptr<bool> stillAlive = alive;
    owner->CallAfter([this, stillAlive] {
        if (*stillAlive)
            Deliver();
    });
}
