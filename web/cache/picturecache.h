#ifndef BRIMLOCK_WEB_PICTURECACHE_H
#define BRIMLOCK_WEB_PICTURECACHE_H

#include <string>

#include <wx/bitmap.h>

#include "web/exchange/wipingstorage.h"

// What the icon and photo loaders keep between calls, so that a page showing many rows neither
// decodes the same file again nor lists a large folder for every row:
// - fitted pictures by file and box, kept while the file stays the same (same inode, size, times);
// - folder listings, kept while the folder stays the same and searched once per name.
// Everything is dropped when this process writes or deletes a cache file. Decoded pictures are kept
// for the main thread only (the toolkit's bitmaps belong to it); other threads decode every time.
// A path or a name looked up is made from a record's field (an account's name is its site's host):
// the copies kept or made of it are wiped when they go.
class PictureCache {
public:
    PictureCache() = delete;

    // What a file is kept as: its limits (WebPicture's roles).
    enum Role { Icon, Photo };

    // A picture file fitted into the boxes as Global::LoadBitmap does; false (and the transparent
    // picture of the largest box) when the file is missing or holds no readable picture. A file
    // beyond its role's limits, or cut short, is never decoded.
    static bool Load(const char* path, Role role, int maxWidth, int maxHeight, int minWidth, int minHeight,
                     wxBitmap& bitmap);
    static wxBitmap Transparent(int width, int height);

    // Names of regular files of the folder, in the listing's order (hidden ones included, no
    // sub-folders): the first whose name without its last extension contains text, or the first
    // that starts with prefix, skipping the name `except`. Empty when none does.
    static WipingString FirstBaseNameContaining(const std::string& folder, const WipingString& text,
                                                const WipingString& except1, const WipingString& except2);
    static std::string FirstStartingWith(const std::string& folder, const std::string& prefix);

    // Drops everything kept, the kept paths and searches wiped: at sign-out, and in the tests to
    // compare against a cold start.
    static void Clear();
};

#endif
