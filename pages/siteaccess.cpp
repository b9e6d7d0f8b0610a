/*
 * Answers the record pages' site queries without site data: no domain, no sign-in page, a
 * transparent icon and no download; only opening the browser does anything.
 */
#include "pages/siteaccess.h"

#include <wx/utils.h>

#include "core/global.h"

namespace SiteAccess {

wxString GetDomain(const wxString&)
{
    return wxString();
}

// Leaves address and sequence as the caller set them, so callers see no hit.
void GetTopWebsiteLogin(const wxString&, wxString&, int&)
{
}

wxBitmap LoadSmallIcon(const wxString&)
{
    return Global::GetTransparentBitmap(24, 24);
}

bool LaunchBrowser(const wxString& address)
{
    return wxLaunchDefaultBrowser(address);
}

void DownloadIcons(const wxString&, const wxString&)
{
}

}  // namespace SiteAccess
