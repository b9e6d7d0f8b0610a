#ifndef BRIMLOCK_WEB_WEB_H
#define BRIMLOCK_WEB_WEB_H

#include <wx/string.h>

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
};

#endif
