#ifndef BRIMLOCK_WEB_WEB_H
#define BRIMLOCK_WEB_WEB_H

#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>

// One well-known site: its domain (two labels, lower case, as Web::GetDomain gives it), the page its
// users sign in on, and the 0-based index of the key sequence that signs them in there.
struct Website {
    wxString domain;
    wxString loginUrl;
    int signInSequence;

    Website();
    Website(const wxString& domain, const wxString& loginUrl, int signInSequence);
};

// Static operations that give records their pictures and reach the web: the site icons and contact
// photos cached beside the database, the well-known sites and their sign-in pages, the browser and
// the mail program. No instances.
class Web {
public:
    Web() = delete;

    // ---- icon and photo cache (web/web.cpp) ----

    // Fallback icon address: domain, file base name, extension.
    static const wxString IconUrl;
    // Names of the icon and photo folders in the application data folder.
    static const wxString IconFolder;
    static const wxString PhotoFolder;

    // The folders' paths, whether or not they exist.
    static wxString GetIconFolderPath();
    static wxString GetPhotoFolderPath();

    // The host of an address reduced to its last two labels (a port stays); an IP address (four
    // numbers, or an IPv6 address in brackets) as it is, never shortened; a text without "://", "/"
    // or "." comes back as it is; empty for an empty text.
    static wxString GetDomain(const wxString& address);

    // What a download came to, from worst to best: there was no address to fetch (a provider name),
    // no server answered at all, the answers held nothing to keep (an error, a web page, a picture too
    // large or cut short, a contact deleted meanwhile), or its pictures are stored (or were already).
    enum Fetched { NothingToFetch, NoAnswer, NoPicture, Stored };

    // Fetches the shortcut icon (.ico) and touch icon (.png) of the first address's site, or of the
    // second's when both of the first failed, unless they are cached; true when an icon of the site
    // that decided is cached now. Blocking; any thread.
    static bool DownloadIcons(const wxString& firstAddress, const wxString& secondAddress);
    // The same, telling why nothing was stored. An https address's site is asked over https first
    // and over http only when that gives no icon.
    static Fetched FetchIcons(const wxString& firstAddress, const wxString& secondAddress);

    // Cached icons of an address's site fitted into 24x24 (at least 16x16), 32x32 and 64x64; a
    // transparent picture of that size when nothing usable is cached. Read files only.
    static wxBitmap LoadSmallIcon(const wxString& address);
    static wxBitmap LoadLargeIcon(const wxString& address);
    static wxBitmap LoadTouchIcon(const wxString& address);

    // Fetches a contact's photo (.png, .jpg, .jpeg or .gif address) unless the contact has one with
    // that extension. Blocking; any thread.
    static void DownloadPhoto(const wxString& url, const wxString& contactId);
    // The contact's photo fitted into 240x180; false (and a transparent picture) when there is none.
    static bool LoadPhoto(const wxString& contactId, wxBitmap& bitmap);
    // The picture fitted into 66x50; an empty bitmap for an empty one.
    static wxBitmap GetPhotoThumbnail(wxBitmap bitmap);
    // What GetPhotoThumbnail(LoadPhoto) shows, as an image: for threads other than the main one, which
    // may not make bitmaps. False (and an empty image) when the contact has no readable photo.
    static bool LoadPhotoThumbnail(const wxString& contactId, wxImage& thumbnail);
    // Deletes the contact's first photo file; true when one was deleted. Photo fetches of the number
    // whose mark was taken before this call store nothing (the contact went, and the number may go
    // to the next new contact).
    static bool RemovePhoto(const wxString& contactId);
    // The contact number's photo mark: taken when a fetch's address is read from the record.
    static unsigned long PhotoMark(const wxString& contactId);

    // Parts of the above, public for the batch downloads and the tests.
    static wxString GetIconFilePath(const wxString& baseName, const wxString& extension);
    static wxString GetPhotoFilePath(const wxString& baseName, const wxString& extension);
    // A domain usable as a file name and a host: a host name with an optional port.
    static bool IsCacheableDomain(const wxString& domain);
    // A contact id usable in a file name: digits only.
    static bool IsContactId(const wxString& contactId);
    // DownloadPhoto, telling whether the contact has a usable photo of that address's type now.
    static bool FetchPhoto(const wxString& url, const wxString& contactId);
    // The same for a fetch whose address was read when the contact's mark was `mark`: nothing is
    // stored once RemovePhoto ran for the number after that.
    static Fetched FetchPhoto(const wxString& url, const wxString& contactId, unsigned long mark);
    static wxBitmap LoadDownloadedIcon(const wxString& domain, const wxString& firstExtension,
                                       const wxString& secondExtension, int maxWidth, int maxHeight, int minWidth,
                                       int minHeight);

    // ---- end of the icon and photo cache ----

    // ---- well-known sites, the browser and the mail program (websites.cpp) ----
    // The built-in table, fixed at start-up; any thread may read it.
    static const Website TopWebsites[];
    static const size_t TopWebsiteCount;
    // Looks the domain up, lower-cased, in the table; the first equal row sets both outputs. Without
    // one both keep what the caller put in them.
    static void GetTopWebsiteLogin(const wxString& domain, wxString& loginUrl, int& signInSequence);
    // The address handed to the browser for url: an http or https address as it is, a bare host with
    // "http://" before it, characters an address may not hold percent-encoded; "" (refused) for any
    // other scheme, a local path, an option-like text, a text holding control characters, or no host.
    static wxString GetBrowserAddress(const wxString& url);
    // "mailto:" and the address with everything but unreserved characters and "@" percent-encoded, so
    // it names one recipient and adds no header.
    static wxString GetMailAddress(const wxString& address);
    // How opening an address went.
    enum Opening { Opened, Refused, NothingSetUp, NotStarted };
    // The command that opens the address (http, https or mailto), program first, as the desktop's own
    // opener would choose it: the default handler of the address's scheme named by the mimeapps.list
    // files (desktop-specific lists first, defaults before added associations), else the desktop
    // entries that say they handle it (the mimeinfo.cache files, then the entries themselves); then,
    // when none of those can run, xdg-open; for web addresses then the programs of $BROWSER, then
    // x-www-browser. Only a program that exists and may run counts. Empty when nothing can open it.
    static wxArrayString OpenerCommand(const wxString& address);
    // Runs the opener of the address (made safe by the caller) and, when pid is given, tells the process
    // started and the program that opener runs (the one a wrapper or an opener leads to is its child).
    // Shows nothing. Main thread only.
    static Opening OpenAddress(const wxString& address, long* pid = nullptr, wxString* program = nullptr);
    // The program an opener command runs: its first word that is not env or a setting of it, found on
    // PATH, its links followed; "" when there is none.
    static wxString OpenerProgram(const wxArrayString& command);
    // Opens GetBrowserAddress(url) in the desktop's default browser; false when it was refused or the
    // browser did not start. When nothing on the computer can open a page the user is told "No web
    // browser is set up on this computer." Main thread only (a worker hands it over).
    static bool LaunchBrowser(const wxString& url);
    // Opens the default mail program with a new message to the address; false when it did not start.
    // When nothing can open a mail address the user is told "No mail program is set up on this
    // computer." Main thread only.
    static bool SendEmail(const wxString& address);
    static const wxString NoBrowserMessage;
    static const wxString NoMailProgramMessage;
};

#endif
