#ifndef BRIMLOCK_PAGES_PHOTOTHUMBNAILS_H
#define BRIMLOCK_PAGES_PHOTOTHUMBNAILS_H

// The contacts' row pictures, made off the main thread. Decoding a camera photo and fitting it into a
// row takes tens of milliseconds; done for every contact at sign-in on the main thread, it would
// freeze the window for minutes. Here worker threads decode and fit each photo into a wxImage (never
// a bitmap: bitmaps belong to the main thread), and hand each image over as its only owner, since the
// toolkit's reference counts are not atomic. The main thread takes the images in short slices between
// its other events and gives each to the apply function with the key it was asked for; the owner
// decides there whether the key still stands for a row.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/image.h>
#include <wx/string.h>

class wxEvtHandler;

class PhotoThumbnails {
public:
    using Key = std::uint64_t;
    // Called on the main thread with a thumbnail (66 x 50) and the key it was asked for.
    using Apply = std::function<void(Key key, const wxImage& thumbnail)>;

    // owner receives the main thread's work (it must outlive this object's destruction).
    PhotoThumbnails(wxEvtHandler* owner, Apply apply, int threads = 0);
    // Stops the workers and waits for them; thumbnails not applied yet are dropped.
    ~PhotoThumbnails();
    PhotoThumbnails(const PhotoThumbnails&) = delete;
    PhotoThumbnails& operator=(const PhotoThumbnails&) = delete;

    // Asks for the thumbnail of a contact's photo (main thread). Contacts without a readable photo give
    // nothing. Requests are served in the order they were made.
    void Request(Key key, const wxString& contactId);
    // Many contacts at once, in order (the workers are woken once for all of them), gathered ahead with
    // each id already in the workers' form (UTF-8): a page of thousands of contacts converts them
    // while it takes its rows, and hands them over at once.
    using Batch = std::vector<std::pair<Key, std::string>>;
    // Adds a contact's request to batch (nothing for a contact without a photo id).
    static void AddTo(Batch& batch, Key key, const wxString& contactId);
    void Request(Batch&& batch);
    // Drops the requests not started yet and the thumbnails not applied yet (main thread).
    void Cancel();
    // True while requests are pending, being decoded or waiting for the main thread.
    bool Busy();
    // True when no request waits for a worker or is being decoded (thumbnails may still wait for the
    // main thread).
    bool Decoded();

    // The longest the main thread spends applying thumbnails before it lets other events run.
    static constexpr int SliceMilliseconds = 8;
    // The workers' scheduling priority (a nice value): below the main thread's.
    static constexpr int WorkerNiceness = 10;

private:
    struct Result {
        Key key;
        std::unique_ptr<wxImage> image;  // held by nobody else
        unsigned long generation;
    };

    void Work();
    // Main thread: applies what arrived, for one slice, and asks to be called again when more remains.
    void Deliver();

    wxEvtHandler* const owner;
    const Apply apply;
    const int threadCount;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<Key, std::string>> requests;
    std::deque<Result> results;
    std::vector<std::thread> workers;
    int decoding = 0;
    bool stopping = false;
    bool deliveryQueued = false;
    // Raised by Cancel: images decoded for earlier requests are dropped.
    unsigned long generation = 0;
    // Set by Cancel and the destructor: the decodes running stop at once (a photo may cost its
    // decoder up to its bound).
    std::shared_ptr<std::atomic<bool>> stopDecodes = std::make_shared<std::atomic<bool>>(false);
    // Whether the owner still exists for queued deliveries (shared with them).
    std::shared_ptr<bool> alive;
};

#endif
