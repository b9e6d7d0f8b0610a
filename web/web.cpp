#include "web/web.h"

#include <wx/filename.h>

#include "core/global.h"

const wxString Web::IconUrl = wxT("http://www.%s/%s.%s");
const wxString Web::IconFolder = wxT("icons");
const wxString Web::PhotoFolder = wxT("photos");

wxString Web::GetIconFolderPath()
{
    return Global::AppDataPath + wxFileName::GetPathSeparator() + IconFolder;
}

wxString Web::GetPhotoFolderPath()
{
    return Global::AppDataPath + wxFileName::GetPathSeparator() + PhotoFolder;
}
