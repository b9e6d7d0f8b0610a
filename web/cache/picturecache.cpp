#include "web/cache/picturecache.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include <wx/thread.h>

#include "core/app/global.h"
#include "core/pictures/imageprobe.h"
#include "web/cache/cachefile.h"
#include "web/cache/nameindex.h"
#include "web/cache/webpicture.h"
#include "web/exchange/wipingstorage.h"

namespace {

// What tells one state of a file or folder from another.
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
};

long long Nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

bool Stat(const char* path, Identity& identity, bool& isFile)
{
    struct stat info;
    if (path == nullptr || *path == '\0' || stat(path, &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
    isFile = S_ISREG(info.st_mode);
    return true;
}

struct Fitted {
    Identity identity;
    bool ok;
    wxBitmap bitmap;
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

std::mutex mutex;
unsigned long seenGeneration = 0;
std::map<std::tuple<WipingString, int, int, int, int, int>, Fitted> fitted;
std::map<std::pair<int, int>, wxBitmap> transparent;
std::map<std::string, Listing> listings;

// Under the lock: forgets everything when this process wrote a cache file since the last look.
void DropIfWritten()
{
    const unsigned long now = CacheFile::Generation();
    if (now != seenGeneration) {
        seenGeneration = now;
        fitted.clear();
        listings.clear();
    }
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            Identity ignored;
            Stat((folder + "/" + entry->d_name).c_str(), ignored, regular);
        }
        if (regular)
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
    std::lock_guard<std::mutex> lock(mutex);
    DropIfWritten();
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

// Reads the file and decodes it within its role's limits and the decode budget, then fits it.
bool Decode(const char* path, PictureCache::Role role, off_t size, int maxWidth, int maxHeight,
            int minWidth, int minHeight, wxBitmap& bitmap)
{
    wxImage image;
    std::string bytes;
    if (size > 0 && size <= ImageProbe::MaxFileSize) {
        FILE* file = fopen(path, "rb");
        if (file != nullptr) {
            bytes.resize(static_cast<size_t>(size));
            bytes.resize(fread(&bytes[0], 1, bytes.size(), file));
            fclose(file);
        }
    }
    if (!bytes.empty() &&
        WebPicture::Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           role == PictureCache::Icon ? WebPicture::Icon : WebPicture::Photo, image) &&
        Global::LoadBitmapFromImage(image, maxWidth, maxHeight, minWidth, minHeight, bitmap))
        return true;
    bitmap = Global::GetTransparentBitmap(maxWidth, maxHeight);
    return false;
}

}  // namespace

wxBitmap PictureCache::Transparent(int width, int height)
{
    if (!wxThread::IsMain())
        return Global::GetTransparentBitmap(width, height);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = transparent.find({width, height});
    if (it == transparent.end())
        it = transparent.emplace(std::make_pair(width, height), Global::GetTransparentBitmap(width, height)).first;
    return it->second;
}

bool PictureCache::Load(const char* path, Role role, int maxWidth, int maxHeight, int minWidth,
                        int minHeight, wxBitmap& bitmap)
{
    Identity identity;
    bool isFile = false;
    if (!Stat(path, identity, isFile) || !isFile) {
        bitmap = Transparent(maxWidth, maxHeight);
        return false;
    }
    if (!wxThread::IsMain())
        return Decode(path, role, identity.size, maxWidth, maxHeight, minWidth, minHeight, bitmap);
    const auto key = std::make_tuple(WipingString(path), static_cast<int>(role), maxWidth, maxHeight, minWidth, minHeight);
    {
        std::lock_guard<std::mutex> lock(mutex);
        DropIfWritten();
        const auto it = fitted.find(key);
        if (it != fitted.end() && it->second.identity == identity) {
            bitmap = it->second.bitmap;
            return it->second.ok;
        }
    }
    const bool ok = Decode(path, role, identity.size, maxWidth, maxHeight, minWidth, minHeight, bitmap);
    std::lock_guard<std::mutex> lock(mutex);
    if (fitted.size() >= MaxFitted)
        fitted.clear();
    fitted[key] = Fitted{identity, ok, bitmap};
    return ok;
}

WipingString PictureCache::FirstBaseNameContaining(const std::string& folder, const WipingString& text,
                                                   const WipingString& except1, const WipingString& except2)
{
    if (text.empty())
        return WipingString();
    WipingString key;
    key.reserve(9 + text.size() + 1 + except1.size() + 1 + except2.size());
    key.append("contains:").append(text).append("/").append(except1).append("/").append(except2);
    return Search(folder, key, text, [&](const std::string& name) {
        if (name.size() == except1.size() && name.compare(0, name.size(), except1.data(), except1.size()) == 0)
            return false;
        if (name.size() == except2.size() && name.compare(0, name.size(), except2.data(), except2.size()) == 0)
            return false;
        const size_t dot = name.rfind('.');
        const size_t baseLength = dot == std::string::npos || dot == 0 ? name.size() : dot;
        const size_t at = name.find(text.data(), 0, text.size());
        return at != std::string::npos && at + text.size() <= baseLength;
    });
}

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

void PictureCache::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    fitted.clear();
    listings.clear();
    transparent.clear();
}
