#ifndef BRIMLOCK_CORE_DESKTOP_PICTUREDECODER_H
#define BRIMLOCK_CORE_DESKTOP_PICTUREDECODER_H

// Decoding pictures that come from outside the program (site icons, contact photos), and the worker
// threads that do it away from the window.
//
// A picture from the web may cost a decoder seconds or minutes within every size limit. So such a
// picture is decoded only after PictureCheck found it whole and affordable, by decoders that count
// their work against a budget and stop when it is spent or a stop is asked for; and never on the main
// thread, which must answer the window manager within a tenth of a second: the main thread hands the
// decode to PictureWorkers and shows the picture when it comes back.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include <wx/image.h>

#include "core/pictures/decodebudget.h"
#include "core/pictures/imageprobe.h"

class PictureDecoder {
public:
    PictureDecoder() = delete;

    enum Result {
        Decoded,
        NotAPicture,  // no picture the program reads, or damaged headers
        TooLarge,     // beyond the size limits
        TooCostly,    // its decoding costs more than the decode budget
        CutShort,     // data missing or damaged before its end
        Stopped,      // a stop was asked for while it decoded
    };

    // Decodes an encoded picture within the limits (longest side, pixels summed over frames and
    // entries) and the decode budget, on any thread; the thread's stop flag (DecodeBudget::StopScope)
    // ends it. Anything but Decoded leaves the image empty.
    static Result Decode(const unsigned char* data, size_t length, int maxSide, long long maxPixels, wxImage& image,
                         long long maxWork = DecodeBudget::MaxWork);
    static Result Decode(const unsigned char* data, size_t length, wxImage& image)
    {
        return Decode(data, length, ImageProbe::MaxSide, ImageProbe::MaxPixels, image);
    }
};

// Worker threads for decodes asked for on the main thread. They run behind the window's own thread
// (a lower scheduling priority), so with every core busy the window still gets to its events first.
class PictureWorkers {
public:
    PictureWorkers() = delete;

    // A job runs on a worker with `stopped` as the stop flag of its decodes; it hands its result to the
    // main thread itself (wxTheApp->CallAfter) and there drops it when `stopped` is set by then.
    using Job = std::function<void(const std::shared_ptr<const std::atomic<bool>>& stopped)>;

    static constexpr int WorkerNiceness = 10;

    // Queues a job; jobs start in the order they were queued.
    static void Submit(Job job);
    // Drops the queued jobs, stops the running ones and waits until they have ended, at most
    // waitMilliseconds; true when none runs any more. Later jobs run as usual.
    static bool StopAll(int waitMilliseconds = 1000);
    // True when no job is queued or running.
    static bool Idle();
    // Hands a job's result to the main thread (wxTheApp->CallAfter) unless the job was stopped (or,
    // evenWhenStopped, also then); false when it was not handed over. After Shutdown no job that ran
    // before it hands anything over, whatever it still runs: the toolkit may be gone.
    static bool HandOver(const std::shared_ptr<const std::atomic<bool>>& stopped, std::function<void()> call,
                         bool evenWhenStopped = false);
    // Stops everything (at exit, before the toolkit goes): no job that ran or was queued before it
    // starts or hands anything over after it. Waits for nothing: a decode still running ends on its
    // own. The threads wait for work again: jobs submitted afterwards run as usual.
    static void Shutdown();
};

#endif
