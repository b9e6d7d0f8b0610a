#ifndef BRIMLOCK_WEB_PICTURECACHE_H
#define BRIMLOCK_WEB_PICTURECACHE_H

#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "core/desktop/picturedecoder.h"
#include "web/exchange/wipingstorage.h"

// How the icon and photo loaders get their pictures without decoding on the main thread, and what
// they keep between calls.
//
// The main thread never decodes a file: a picture it asks for that was not decoded before is decoded
// on a worker (PictureWorkers), and the loader gives at once a promise, a transparent picture of the
// box size that stands for the picture. Once the picture is decoded, Current() gives it for the
// promise, the loaders give it directly, and the arrival handlers run (on the main thread), so that
// rows, forms and the launcher put it in the promise's place and repaint.
//
// Kept on the main thread:
// - fitted pictures by files and box, while the files stay the same (same inode, size, times);
// - folder listings, kept while the folder stays the same and searched once per name.
// Kept for every thread: the files refused (beyond the limits, cut short, too costly to decode), so
// that a hostile file costs its bounded decode once per run and not at every sign-in's rows.
//
// A file decoded within its bound that is not in the stored form (written by an older version, or
// dropped by the user) is rewritten in it (WebPicture::StoredForm), so that it never costs more than
// a stored picture again.
//
// A path looked up is made from a record's field (an account's name is its site's host): the copies
// kept or made of it (keys, refusals, the workers' lists) are wiped when they go.
class PictureCache {
public:
    PictureCache() = delete;

    // What a file is kept as: its limits (WebPicture's roles).
    enum Role { Icon, Photo };

    enum State {
        Missing,     // none of the files exists
        Shown,       // the picture, decoded before
        Unreadable,  // no file holds a picture the role shows (the transparent picture)
        Pending,     // decoding: the bitmap is a promise
    };

    // The first of the files that holds a picture, fitted into the boxes as Global::LoadBitmap does;
    // the transparent picture of the largest box when none does, and a promise while it decodes (main
    // thread). Other threads decode at once and never get a promise.
    static State Load(const std::vector<WipingString>& paths, Role role, int maxWidth, int maxHeight, int minWidth,
                      int minHeight, wxBitmap& bitmap);
    // The same for one file; true only when the bitmap is the picture now.
    static bool Load(const std::string& path, Role role, int maxWidth, int maxHeight, int minWidth, int minHeight,
                     wxBitmap& bitmap);
    static wxBitmap Transparent(int width, int height);

    // Main thread. The picture a bitmap stands for now: the decoded picture of a promise that was
    // kept, otherwise the bitmap itself.
    static wxBitmap Current(const wxBitmap& bitmap);
    // True for a promise whose decode has not ended.
    static bool IsPending(const wxBitmap& bitmap);
    // Calls the handler on the main thread after pictures arrived (once for pictures that arrive
    // together). Returns an id for RemoveArrivalHandler.
    static int AddArrivalHandler(std::function<void()> handler);
    // Calls the handler on the main thread when Forget runs. Removed by RemoveArrivalHandler too.
    static int AddForgetHandler(std::function<void()> handler);
    static void RemoveArrivalHandler(int id);
    // True while decodes asked for on the main thread have not arrived.
    static bool Decoding();

    // Reads and decodes one file of a role within the limits and the decode budget (any thread; the
    // thread's stop flag ends it). A file decoded that is not in the stored form is rewritten in it; a
    // file refused is not decoded again while it stays the same (the same refusal is given).
    static PictureDecoder::Result DecodeFile(const char* path, Role role, wxImage& image);
    static PictureDecoder::Result DecodeFile(const std::string& path, Role role, wxImage& image)
    {
        return DecodeFile(path.c_str(), role, image);
    }

    // Names of regular files of the folder, in the listing's order (hidden ones included, no
    // sub-folders): the first that starts with prefix. Empty when none does.
    static std::string FirstStartingWith(const std::string& folder, const std::string& prefix);

    // At sign-out and exit: every decode running stops (on every thread, within moments; nothing waits
    // for them), those asked for are dropped, everything kept goes, and the forget handlers run; a
    // file decoded before is not rewritten after this.
    static void Forget();
    // Drops what is kept, the refusals included, the kept paths and searches wiped: at sign-out (an
    // account's name is in them), and in the tests to compare against a cold start.
    static void Clear();
    // Drops the refusals, their paths wiped: at exit, which may end the process without its static
    // destructors (PictureWorkers::EndOfProcess).
    static void DropRefusals();
};

#endif
