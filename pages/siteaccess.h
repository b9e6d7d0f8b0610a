#ifndef BRIMLOCK_PAGES_SITEACCESS_H
#define BRIMLOCK_PAGES_SITEACCESS_H

// What the record pages use of the web layer's site services: the domain of a provider or address,
// the well-known sign-in pages, the cached site icons, the browser and the icon download. The pages
// call these, so the web layer's operations are reached in one place.

#include <wx/bitmap.h>
#include <wx/string.h>

namespace SiteAccess {

// The host of an address or domain text reduced to its last two labels; "" for none.
wxString GetDomain(const wxString& text);
// Looks the domain up in the well-known sites; on a hit sets the sign-in page and sequence index.
void GetTopWebsiteLogin(const wxString& domain, wxString& address, int& sequence);
// The cached 24 x 24 icon of the site a text names; a transparent picture when none is cached.
wxBitmap LoadSmallIcon(const wxString& text);
// Opens an address in the default browser; false when it was not started.
bool LaunchBrowser(const wxString& address);
// Fetches the icons of the first text's site (else the second's) into the icon cache; blocking.
void DownloadIcons(const wxString& text, const wxString& fallback);

}  // namespace SiteAccess

#endif
