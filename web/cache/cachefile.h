#ifndef BRIMLOCK_WEB_CACHEFILE_H
#define BRIMLOCK_WEB_CACHEFILE_H

#include <cstddef>
#include <string>

// Files of the icon and photo caches. A cache file gets its name only once it is complete, and an
// existing name is never taken over: the bytes are written to an unnamed file in the cache folder
// (O_TMPFILE) which is then linked under its name; where the file system has no unnamed files, to a
// temporary file in a sub-folder that the loaders never look into, which is then hard-linked or
// renamed without replacing. Temporary names neither contain a site nor start with a contact id, so
// the loaders' name searches cannot take them. Paths are native file-system paths.
class CacheFile {
public:
    CacheFile() = delete;

    enum Result {
        Written,  // the name now holds these bytes
        Exists,   // the name was taken first (by another thread, or before): nothing changed
        Failed,
    };

    // The folder's own permissions: the folders name the user's sites and hold photos.
    static const unsigned FolderMode = 0700;
    static const unsigned FileMode = 0600;
    // The sub-folder for temporary files where unnamed files are not supported.
    static const char* const TemporaryFolderName;

    // Creates the folder (not its parents) when missing; true when it is a folder now.
    static bool MakeFolder(const std::string& folder);

    static Result Publish(const std::string& folder, const std::string& name, const void* data, size_t length);

    // Puts the bytes in the name's place in one step (a file written beside it, then renamed over it):
    // for a file rewritten in another form of the same picture. True when the name holds them now.
    // Changes no Generation: the folder holds the same names.
    static bool Replace(const std::string& folder, const std::string& name, const void* data, size_t length);
    // The same for the file at path, inside folder (the name is not copied: it may be made of a record's
    // field).
    static bool ReplacePath(const std::string& folder, const char* path, const void* data, size_t length);

    // Deletes a cache file; true when it was there and went.
    static bool Remove(const std::string& path);

    // A number that changes whenever this process writes or deletes a cache file: the loaders keep
    // what they decoded or listed only while it stays the same.
    static unsigned long Generation();

    // For tests: behave as on a file system without unnamed files.
    static void SetUnnamedFilesEnabled(bool enabled);
};

#endif
