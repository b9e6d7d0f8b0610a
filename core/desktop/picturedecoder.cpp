#include "core/desktop/picturedecoder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "core/pictures/gifdecoder.h"
#include "core/pictures/jpegdecoder.h"
#include "core/pictures/picturecheck.h"
#include "core/pictures/pngdecoder.h"

namespace {

wxImage ImageOf(const RawPicture& picture)
{
    wxImage image(picture.width, picture.height, false);
    std::memcpy(image.GetData(), picture.rgb.data(), picture.rgb.size());
    if (!picture.alpha.empty()) {
        image.SetAlpha();
        std::memcpy(image.GetAlpha(), picture.alpha.data(), picture.alpha.size());
    }
    return image;
}

// Bitmaps and icons go through the toolkit's handlers, whose work the check bounds by the pixels:
// they read rows and entries that the check found inside the file, nothing more.
bool DecodeWithToolkit(const unsigned char* data, size_t length, ImageProbe::Format format, wxImage& image)
{
    wxBitmapType type = wxBITMAP_TYPE_INVALID;
    switch (format) {
    case ImageProbe::Bmp: type = wxBITMAP_TYPE_BMP; break;
    case ImageProbe::Ico: type = wxBITMAP_TYPE_ICO; break;
    case ImageProbe::Cur: type = wxBITMAP_TYPE_CUR; break;
    default: return false;
    }
    wxLogNull quiet;
    wxMemoryInputStream stream(data, length);
    return stream.IsOk() && image.LoadFile(stream, type) && image.IsOk();
}

PictureDecoder::Result Refusal(PictureCheck::Verdict verdict)
{
    switch (verdict) {
    case PictureCheck::Sound: break;
    case PictureCheck::NotAPicture: return PictureDecoder::NotAPicture;
    case PictureCheck::TooLarge: return PictureDecoder::TooLarge;
    case PictureCheck::TooCostly: return PictureDecoder::TooCostly;
    case PictureCheck::CutShort: break;
    }
    return PictureDecoder::CutShort;
}

}  // namespace

PictureDecoder::Result PictureDecoder::Decode(const unsigned char* data, size_t length, int maxSide,
                                              long long maxPixels, wxImage& image, long long maxWork)
{
    image = wxImage();
    ImageProbe probe;
    long long work = 0;
    const PictureCheck::Verdict verdict = PictureCheck::Inspect(data, length, maxSide, maxPixels, probe, work, maxWork);
    DecodeBudget budget(maxWork);
    if (!budget.Check())
        return Stopped;
    if (verdict != PictureCheck::Sound)
        return Refusal(verdict);
    RawPicture raw;
    bool decoded = false;
    switch (probe.format) {
    case ImageProbe::Png: decoded = PngDecoder::Decode(data, length, budget, raw); break;
    case ImageProbe::Jpeg: decoded = JpegDecoder::Decode(data, length, budget, raw); break;
    case ImageProbe::Gif: {
        GifDecoder gif;
        decoded = gif.Decode(data, length, &budget);
        if (decoded) {
            raw.width = gif.width;
            raw.height = gif.height;
            raw.rgb.swap(gif.rgb);
            raw.alpha.swap(gif.alpha);
        }
        break;
    }
    case ImageProbe::Bmp:
    case ImageProbe::Ico:
    case ImageProbe::Cur:
        // The toolkit's decoders cannot be stopped midway: the check's estimate is spent up front.
        decoded = budget.Spend(work) && DecodeWithToolkit(data, length, probe.format, image);
        break;
    case ImageProbe::Unknown: break;
    }
    if (!decoded) {
        image = wxImage();
        switch (budget.Result()) {
        case DecodeBudget::Stopped: return Stopped;
        case DecodeBudget::OverBound: return TooCostly;
        case DecodeBudget::Within: break;
        }
        return CutShort;
    }
    if (!image.IsOk())
        image = ImageOf(raw);
    return image.IsOk() ? Decoded : CutShort;
}

// ---- the workers ----

namespace {

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;     // a job or a stop for the workers
    std::condition_variable settled;  // a job ended
    std::deque<std::pair<PictureWorkers::Job, std::shared_ptr<std::atomic<bool>>>> jobs;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> threads;
    int running = 0;
    // Counts the Shutdowns: a job started before the last one is left behind (not counted as running,
    // its result not handed over).
    unsigned long generation = 0;
};

// Held while a job hands its result to the main thread, and by Shutdown while it stops the jobs: a
// job left running after Shutdown can no longer reach the toolkit.
std::mutex& HandOverMutex()
{
    static std::mutex* mutex = new std::mutex;  // never destroyed, as the pool
    return *mutex;
}

Pool& ThePool()
{
    // Never destroyed: a worker may still hold it while the process ends.
    static Pool* pool = new Pool;
    return *pool;
}

int ThreadCount()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(cores - 1, 1u, 4u));
}

// The generation of the job running on this thread (none on other threads).
thread_local bool onWorker = false;
thread_local unsigned long workerGeneration = 0;

// The threads live as long as the process and are never joined: a Shutdown at exit waits for none,
// and a thread that ended while the toolkit goes away could reach it on its way out.
void Work()
{
    onWorker = true;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), PictureWorkers::WorkerNiceness);
    // A toolkit log message on this thread would later pop up as a message box.
    wxLogNull quiet;
    Pool& pool = ThePool();
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.wake.wait(lock, [&] { return !pool.jobs.empty(); });
        auto job = std::move(pool.jobs.front());
        pool.jobs.pop_front();
        const unsigned long generation = pool.generation;
        workerGeneration = generation;
        ++pool.running;
        lock.unlock();
        {
            DecodeBudget::StopScope scope(job.second.get());
            if (!job.second->load())
                job.first(job.second);
        }
        job = {};  // what the job held goes on this thread
        lock.lock();
        if (pool.generation == generation) {  // else a Shutdown counted it out already
            --pool.running;
            pool.settled.notify_all();
        }
    }
}

}  // namespace

void PictureWorkers::Submit(Job job)
{
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.jobs.emplace_back(std::move(job), pool.stop);
        if (pool.threads.size() < static_cast<size_t>(ThreadCount()) &&
            pool.threads.size() < pool.jobs.size() + static_cast<size_t>(pool.running))
            pool.threads.emplace_back(Work);
    }
    pool.wake.notify_one();
}

bool PictureWorkers::StopAll(int waitMilliseconds)
{
    Pool& pool = ThePool();
    std::deque<std::pair<Job, std::shared_ptr<std::atomic<bool>>>> dropped;
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.stop->store(true);
    pool.stop = std::make_shared<std::atomic<bool>>(false);
    dropped.swap(pool.jobs);
    const bool ended = pool.settled.wait_for(lock, std::chrono::milliseconds(waitMilliseconds),
                                             [&] { return pool.running == 0; });
    lock.unlock();
    return ended;
}

bool PictureWorkers::Idle()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.jobs.empty() && pool.running == 0;
}

bool PictureWorkers::HandOver(const std::shared_ptr<const std::atomic<bool>>& stopped, std::function<void()> call,
                              bool evenWhenStopped)
{
    std::lock_guard<std::mutex> lock(HandOverMutex());
    if (onWorker) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> poolLock(pool.mutex);
        if (pool.generation != workerGeneration)
            return false;  // left behind by a Shutdown: the toolkit may be gone
    }
    if ((!evenWhenStopped && stopped != nullptr && stopped->load()) || wxTheApp == nullptr)
        return false;
    wxTheApp->CallAfter(std::move(call));
    return true;
}

void PictureWorkers::Shutdown()
{
    // Nothing is waited for: a decode that does not look at its stop at once (a toolkit decoder, a
    // worker that the scheduler runs last on a loaded machine) would hold the exit. Every job is
    // stopped, under the hand-over lock, so that none hands anything to the toolkit afterwards; a job
    // still running ends on its own, and its thread then waits for work again (the threads are never
    // ended: the process ends them).
    std::lock_guard<std::mutex> handOver(HandOverMutex());
    Pool& pool = ThePool();
    std::deque<std::pair<Job, std::shared_ptr<std::atomic<bool>>>> dropped;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stop->store(true);
        pool.stop = std::make_shared<std::atomic<bool>>(false);
        dropped.swap(pool.jobs);
        ++pool.generation;
        pool.running = 0;
    }
    DecodeBudget::StopAllRunning();
    pool.settled.notify_all();
}
