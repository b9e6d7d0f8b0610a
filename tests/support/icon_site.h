#ifndef BRIMLOCK_TESTS_SUPPORT_ICON_SITE_H
#define BRIMLOCK_TESTS_SUPPORT_ICON_SITE_H

// Every site name answered by a local server with a page that names a shortcut icon and a touch
// icon, and both icons (red squares): what the icon downloads of the pages and the main window fetch
// in tests. The HTTP client is routed to the server, without a proxy, for the object's lifetime.
#include <cstdlib>
#include <string>

#include <wx/image.h>
#include <wx/mstream.h>

#include "tests/support/local_http_server.h"
#include "web/cache/httpclient.h"
#include "web/cache/picturecache.h"

// A square of one colour, as PNG bytes.
inline std::string PngSquare(int size)
{
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), 200, 0, 0);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

class IconSite {
public:
    IconSite()
    {
        wxInitAllImageHandlers();
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        saved = HttpClient::GetSettings();
        HttpClient::Settings settings = saved;
        settings.connectTo = {server.ConnectTo()};
        HttpClient::SetSettings(settings);
        PictureCache::Clear();
        server.Answer(LocalHttpServer::AnyHost, "/",
                      {200, "<link rel=\"shortcut icon\" href=\"/fav.ico\"><link rel=\"apple-touch-icon\" "
                            "href=\"/touch.png\">"});
        server.Answer(LocalHttpServer::AnyHost, "/fav.ico", {200, PngSquare(16)});
        server.Answer(LocalHttpServer::AnyHost, "/touch.png", {200, PngSquare(64)});
    }
    ~IconSite()
    {
        HttpClient::SetSettings(saved);
        PictureCache::Clear();
    }
    IconSite(const IconSite&) = delete;
    IconSite& operator=(const IconSite&) = delete;

    // Every site's page answers only after a long while.
    void Stall()
    {
        LocalHttpServer::Reply stalled(200, "<html></html>");
        stalled.delay = std::chrono::milliseconds(20000);
        server.Answer(LocalHttpServer::AnyHost, "/", stalled);
        HttpClient::Settings settings = HttpClient::GetSettings();
        settings.transferTimeoutMs = settings.lowSpeedTimeMs = 60000;
        HttpClient::SetSettings(settings);
    }

    LocalHttpServer server;

private:
    HttpClient::Settings saved;
};

#endif
