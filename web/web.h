#ifndef BRIMLOCK_WEB_WEB_H
#define BRIMLOCK_WEB_WEB_H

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

    // Fallback icon address: domain, file base name, extension.
    static const wxString IconUrl;
    // Names of the icon and photo folders in the application data folder.
    static const wxString IconFolder;
    static const wxString PhotoFolder;

    // The folders' paths, whether or not they exist.
    static wxString GetIconFolderPath();
    static wxString GetPhotoFolderPath();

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
    // Opens GetBrowserAddress(url) in the desktop's default browser; false when it was refused or the
    // browser did not start. Shows nothing. Main thread only (a worker hands it over).
    static bool LaunchBrowser(const wxString& url);
    // Opens the default mail program with a new message to the address; false when it did not start.
    // Shows nothing. Main thread only.
    static bool SendEmail(const wxString& address);
};

#endif
