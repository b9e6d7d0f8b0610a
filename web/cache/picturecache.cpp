#include "web/cache/picturecache.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/thread.h>

#include "core/app/global.h"
#include "core/pictures/imageprobe.h"
#include "web/cache/cachefile.h"
#include "web/cache/nameindex.h"
#include "web/cache/webpicture.h"
#include "web/exchange/wipingstorage.h"

namespace {

// What tells one state of a file or folder from another; all zero for a file that is not there.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;  // nanoseconds
    long long changed = 0;
    bool operator==(const Identity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
               changed == o.changed;
    }
    bool operator!=(const Identity& o) const { return !(*this == o); }
    bool Exists() const { return inode != 0 || device != 0; }
};

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

bool Stat(const char* path, Identity& identity, bool& isFile)
{
    struct stat info;
    identity = Identity();
    isFile = false;
    if (path == nullptr || *path == '\0' || stat(path, &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
    isFile = S_ISREG(info.st_mode);
    return true;
}

// Only regular files count: a folder or a pipe under a picture's name is no picture.
Identity FileIdentity(const char* path)
{
    Identity identity;
    bool isFile = false;
    if (!Stat(path, identity, isFile) || !isFile)
        return Identity();
    return identity;
}

WebPicture::Role RoleOf(PictureCache::Role role) { return role == PictureCache::Icon ? WebPicture::Icon : WebPicture::Photo; }

// ---- every thread: refusals and the rewriting of files into the stored form ----

struct Refusal {
    Identity identity;
    PictureDecoder::Result result;
};
std::mutex refusalMutex;
std::map<WipingString, Refusal> refusals;  // by path

// Files are rewritten only by decodes that started after the last Forget (held while writing).
std::mutex rewriteMutex;
unsigned long rewriteEpoch = 0;

unsigned long RewriteEpoch()
{
    std::lock_guard<std::mutex> lock(rewriteMutex);
    return rewriteEpoch;
}

bool ReadFile(const char* path, off_t size, std::string& bytes)
{
    if (size <= 0 || size > ImageProbe::MaxFileSize)
        return false;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    bytes.resize(static_cast<size_t>(size));
    bytes.resize(fread(&bytes[0], 1, bytes.size(), file));
    fclose(file);
    return !bytes.empty();
}

// Puts the stored form in the file's place, unless the file changed meanwhile or a Forget came after
// the decode began.
void Rewrite(const char* path, const Identity& identity, const std::string& stored, unsigned long epoch)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr || stored.empty())
        return;
    std::lock_guard<std::mutex> lock(rewriteMutex);
    if (epoch != rewriteEpoch || FileIdentity(path) != identity)
        return;
    // The folder names no site; the file's name is not copied.
    CacheFile::ReplacePath(std::string(path, static_cast<size_t>(slash - path)), path, stored.data(), stored.size());
}

// ---- the main thread: fitted pictures, promises, arrivals, listings ----

struct Fitted {
    std::vector<Identity> identities;
    bool ready = false;
    PictureCache::State state = PictureCache::Pending;
    wxBitmap bitmap;  // the picture, or the promise while pending
};

struct Kept {
    wxBitmap promise;  // held, so that no other bitmap gets its data's address
    wxBitmap picture;
    bool arrived = false;
};

struct Listing {
    Identity identity;
    NameIndex names;
    std::map<WipingString, WipingString> found;  // search key -> name
};

// A folder changed within this time of the listing may change again without its times moving (they
// have a coarse grain), so such a listing is used once and not kept.
const long long RacyNanoseconds = 2000000000LL;
const size_t MaxFitted = 4096;

using Key = std::tuple<WipingString, int, int, int, int, int>;

struct MainState {
    std::map<Key, Fitted> fitted;
    std::unordered_map<const void*, Kept> kept;  // by the promise's data
    std::map<std::pair<int, int>, wxBitmap> transparent;
    std::map<int, std::function<void()>> handlers;
    std::map<int, std::function<void()>> forgetHandlers;
    int nextHandler = 1;
    int pending = 0;
    bool notifyQueued = false;
    // Raised by Forget: deliveries of decodes asked for before are dropped.
    std::shared_ptr<unsigned long> round = std::make_shared<unsigned long>(0);
};

MainState& Main()
{
    static MainState* state = new MainState;  // never destroyed: bitmaps outlive no toolkit
    return *state;
}

std::mutex listingMutex;
unsigned long seenGeneration = 0;
std::map<std::string, Listing> listings;

std::vector<std::string> ListFiles(const std::string& folder)
{
    // The names are records' (a contact's number): counted first, so that the list is never grown (a
    // grown list would free the short names it held unwiped), and every path made of one is wiped.
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    size_t count = 0;
    while (readdir(dir) != nullptr)
        ++count;
    rewinddir(dir);
    names.reserve(count + 16);
    WipingString path;
    while (const dirent* entry = readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            Identity ignored;
            WipeAndClear(path);
            path.append(folder.data(), folder.size()).append(1, '/').append(entry->d_name);
            Stat(path.c_str(), ignored, regular);
        }
        if (regular && names.size() < names.capacity())
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// fragment: a text every matching name holds (what lets the index narrow the names down).
template <typename Match>
WipingString Search(const std::string& folder, const WipingString& key, const WipingString& fragment, Match match)
{
    WipingString result;
    std::lock_guard<std::mutex> lock(listingMutex);
    const unsigned long generation = CacheFile::Generation();
    if (generation != seenGeneration) {
        seenGeneration = generation;
        listings.clear();
    }
    Identity identity;
    bool isFile = false;
    if (!Stat(folder.c_str(), identity, isFile) || isFile)
        return result;
    auto it = listings.find(folder);
    if (it == listings.end() || !(it->second.identity == identity)) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        Listing listing{identity, NameIndex(ListFiles(folder)), {}};
        if (Nanoseconds(now) - identity.changed < RacyNanoseconds) {
            listings.erase(folder);
            for (const std::string& name : listing.names.Names())
                if (match(name)) {
                    result.assign(name.data(), name.size());
                    break;
                }
            return result;
        }
        it = listings.insert_or_assign(folder, std::move(listing)).first;
    }
    Listing& listing = it->second;
    const auto known = listing.found.find(key);
    if (known != listing.found.end()) {
        result = known->second;
        return result;
    }
    if (const std::string* name = listing.names.FirstOf(fragment, match))
        result.assign(name->data(), name->size());
    listing.found.emplace(key, result);
    return result;
}

// Decodes the first file that holds a picture and fits it; false when none does. The files as they
// are afterwards (a file rewritten in the stored form is another file, with the same picture).
bool DecodeFitted(const std::vector<WipingString>& paths, PictureCache::Role role, int maxWidth, int maxHeight,
                  int minWidth, int minHeight, wxImage& fitted, std::vector<Identity>* after = nullptr)
{
    bool found = false;
    for (const WipingString& path : paths) {
        wxImage image;
        if (PictureCache::DecodeFile(path.c_str(), role, image) == PictureDecoder::Decoded &&
            Global::FitImage(image, maxWidth, maxHeight, minWidth, minHeight)) {
            fitted = image;
            found = true;
            break;
        }
    }
    if (after != nullptr)
        for (const WipingString& path : paths)
            after->push_back(FileIdentity(path.c_str()));
    return found;
}

void QueueArrivalNotice()
{
    MainState& state = Main();
    if (state.notifyQueued || wxTheApp == nullptr)
        return;
    state.notifyQueued = true;
    wxTheApp->CallAfter([] {
        MainState& s = Main();
        s.notifyQueued = false;
        // A handler may add or remove handlers.
        const std::map<int, std::function<void()>> handlers = s.handlers;
        for (const auto& handler : handlers)
            if (s.handlers.count(handler.first) != 0)
                handler.second();
    });
}

// On the main thread: a decode asked for under key came back.
void Deliver(const Key& key, const void* promiseData, bool ok, const wxImage& image,
             const std::vector<Identity>& identities)
{
    MainState& state = Main();
    --state.pending;
    auto kept = state.kept.find(promiseData);
    if (kept == state.kept.end())
        return;
    const wxBitmap promise = kept->second.promise;
    const wxBitmap picture = ok ? wxBitmap(image) : promise;
    const PictureCache::State result = ok ? PictureCache::Shown : PictureCache::Unreadable;
    kept->second.picture = picture;
    kept->second.arrived = true;
    auto it = state.fitted.find(key);
    if (it != state.fitted.end() && !it->second.ready && it->second.bitmap.IsSameAs(promise)) {
        it->second.identities = identities;
        it->second.ready = true;
        it->second.state = result;
        it->second.bitmap = picture;
    }
    QueueArrivalNotice();
}

}  // namespace

wxBitmap PictureCache::Transparent(int width, int height)
{
    if (!wxThread::IsMain())
        return Global::GetTransparentBitmap(width, height);
    MainState& state = Main();
    auto it = state.transparent.find({width, height});
    if (it == state.transparent.end())
        it = state.transparent.emplace(std::make_pair(width, height), Global::GetTransparentBitmap(width, height)).first;
    return it->second;
}

PictureDecoder::Result PictureCache::DecodeFile(const char* path, Role role, wxImage& image)
{
    image = wxImage();
    const Identity identity = FileIdentity(path);
    if (!identity.Exists())
        return PictureDecoder::NotAPicture;
    const WipingString key(path);
    {
        std::lock_guard<std::mutex> lock(refusalMutex);
        const auto refused = refusals.find(key);
        if (refused != refusals.end() && refused->second.identity == identity)
            return refused->second.result;
    }
    const unsigned long epoch = RewriteEpoch();
    std::string bytes;
    if (!ReadFile(path, identity.size, bytes))
        return PictureDecoder::NotAPicture;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const WebPicture::Role webRole = RoleOf(role);
    const bool stored = WebPicture::IsStoredForm(data, bytes.size(), webRole);
    PictureDecoder::Result result = WebPicture::Decode(data, bytes.size(), webRole, image);
    if (result == PictureDecoder::Decoded && !stored) {
        // Decoded once within its bound: from now on it costs what a stored picture costs, and the
        // picture shown is the stored one, so that showing it costs no more either.
        const std::string form = WebPicture::StoredForm(image, webRole);
        wxImage shown;
        if (form.empty() ||
            PictureDecoder::Decode(reinterpret_cast<const unsigned char*>(form.data()), form.size(), shown) !=
                PictureDecoder::Decoded) {
            image = wxImage();
            return PictureDecoder::Stopped;  // shrinking was stopped
        }
        image = shown;
        Rewrite(path, identity, form, epoch);
    }
    if (result != PictureDecoder::Decoded && result != PictureDecoder::Stopped) {
        std::lock_guard<std::mutex> lock(refusalMutex);
        refusals[key] = Refusal{identity, result};
    }
    return result;
}

PictureCache::State PictureCache::Load(const std::vector<WipingString>& paths, Role role, int maxWidth, int maxHeight,
                                       int minWidth, int minHeight, wxBitmap& bitmap)
{
    std::vector<Identity> identities;
    bool any = false;
    for (const WipingString& path : paths) {
        identities.push_back(FileIdentity(path.c_str()));
        any = any || identities.back().Exists();
    }
    if (!any) {
        bitmap = Transparent(maxWidth, maxHeight);
        return Missing;
    }
    if (!wxThread::IsMain() || wxTheApp == nullptr) {
        wxImage image;
        if (DecodeFitted(paths, role, maxWidth, maxHeight, minWidth, minHeight, image)) {
            bitmap = wxBitmap(image);
            return Shown;
        }
        bitmap = Global::GetTransparentBitmap(maxWidth, maxHeight);
        return Unreadable;
    }
    MainState& state = Main();
    WipingString joined;
    size_t length = 0;
    for (const WipingString& path : paths)
        length += path.size() + 1;
    joined.reserve(length);
    for (const WipingString& path : paths)
        joined.append(path).append(1, '\n');
    const Key key(std::move(joined), static_cast<int>(role), maxWidth, maxHeight, minWidth, minHeight);
    auto it = state.fitted.find(key);
    if (it != state.fitted.end() && it->second.identities == identities) {
        bitmap = it->second.bitmap;
        return it->second.ready ? it->second.state : Pending;
    }
    if (state.fitted.size() >= MaxFitted)
        state.fitted.clear();
    // A promise of its own: a transparent picture that no other load shares.
    wxBitmap promise(Global::GetTransparentBitmap(maxWidth, maxHeight).ConvertToImage());
    state.kept[promise.GetRefData()] = Kept{promise, promise, false};
    state.fitted[key] = Fitted{identities, false, Pending, promise};
    ++state.pending;
    // The worker holds no bitmap (their reference counts belong to the main thread): the promise goes
    // by its data's address, and the decoded image to the main thread with the call, which alone holds
    // it from then on.
    const void* promiseData = promise.GetRefData();
    const std::shared_ptr<unsigned long> round = state.round;
    const unsigned long asked = *round;
    PictureWorkers::Submit([paths, role, maxWidth, maxHeight, minWidth, minHeight, key, promiseData, round,
                            asked](const std::shared_ptr<const std::atomic<bool>>& stopped) {
        auto image = std::make_shared<wxImage>();
        std::vector<Identity> identities;
        const bool ok = DecodeFitted(paths, role, maxWidth, maxHeight, minWidth, minHeight, *image, &identities);
        PictureWorkers::HandOver(stopped, [key, promiseData, round, asked, ok, image = std::move(image), identities,
                                           stopped] {
            if (stopped->load() || *round != asked)
                return;
            Deliver(key, promiseData, ok, *image, identities);
        });
    });
    bitmap = promise;
    return Pending;
}

bool PictureCache::Load(const std::string& path, Role role, int maxWidth, int maxHeight, int minWidth, int minHeight,
                        wxBitmap& bitmap)
{
    return Load(std::vector<WipingString>{WipingString(path.data(), path.size())}, role, maxWidth, maxHeight, minWidth, minHeight, bitmap) == Shown;
}

wxBitmap PictureCache::Current(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk() || !wxThread::IsMain())
        return bitmap;
    MainState& state = Main();
    if (state.kept.empty())
        return bitmap;
    const auto it = state.kept.find(bitmap.GetRefData());
    return it == state.kept.end() ? bitmap : it->second.picture;
}

bool PictureCache::IsPending(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk() || !wxThread::IsMain())
        return false;
    MainState& state = Main();
    const auto it = state.kept.find(bitmap.GetRefData());
    return it != state.kept.end() && !it->second.arrived;
}

int PictureCache::AddArrivalHandler(std::function<void()> handler)
{
    MainState& state = Main();
    const int id = state.nextHandler++;
    state.handlers[id] = std::move(handler);
    return id;
}

void PictureCache::RemoveArrivalHandler(int id)
{
    Main().handlers.erase(id);
    Main().forgetHandlers.erase(id);
}

int PictureCache::AddForgetHandler(std::function<void()> handler)
{
    MainState& state = Main();
    const int id = state.nextHandler++;
    state.forgetHandlers[id] = std::move(handler);
    return id;
}

bool PictureCache::Decoding() { return Main().pending > 0; }

std::string PictureCache::FirstStartingWith(const std::string& folder, const std::string& prefix)
{
    if (prefix.empty())
        return std::string();
    WipingString key("prefix:");
    key.append(prefix.data(), prefix.size());
    const WipingString wantedPrefix(prefix.data(), prefix.size());
    const WipingString found = Search(folder, key, wantedPrefix,
                                      [&](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; });
    return std::string(found.data(), found.size());
}

void PictureCache::Forget()
{
    {
        std::lock_guard<std::mutex> lock(rewriteMutex);
        ++rewriteEpoch;
    }
    // Every decode running now ends, whoever asked for it (the rows' thumbnails, a dropped photo). The
    // workers are not waited for: what they still make is dropped, and they write nothing now.
    DecodeBudget::StopAllRunning();
    PictureWorkers::StopAll(0);
    if (wxThread::IsMain()) {
        MainState& state = Main();
        ++*state.round;
        state.round = std::make_shared<unsigned long>(*state.round);
        state.pending = 0;
        state.fitted.clear();
        // Promises still shown somewhere stay transparent.
        state.kept.clear();
        // Those who keep work of their own drop it (the contacts' thumbnails still asked for).
        const std::map<int, std::function<void()>> handlers = state.forgetHandlers;
        for (const auto& handler : handlers)
            if (state.forgetHandlers.count(handler.first) != 0)
                handler.second();
    }
    std::lock_guard<std::mutex> lock(listingMutex);
    listings.clear();
}

void PictureCache::Clear()
{
    Forget();
    if (wxThread::IsMain())
        Main().transparent.clear();
    DropRefusals();
}

void PictureCache::DropRefusals()
{
    std::lock_guard<std::mutex> lock(refusalMutex);
    refusals.clear();
}
