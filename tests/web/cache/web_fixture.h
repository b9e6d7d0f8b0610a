#ifndef BRIMLOCK_TESTS_WEB_WEB_FIXTURE_H
#define BRIMLOCK_TESTS_WEB_WEB_FIXTURE_H

// A temporary application data folder, the HTTP client's time bounds set to ones only a hang
// reaches, every site name routed to a local server (its https port to a port that refuses), and no
// proxy from the environment.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "core/app/global.h"
#include "tests/support/local_http_server.h"
#include "tests/support/serve_events.h"
#include "web/cache/httpclient.h"
#include "web/cache/picturecache.h"
#include "web/cache/webpicture.h"
#include "web/web.h"

// A port of this machine that refuses every connection at once: bound, never listened on, and held
// for the object's life so that nothing else takes it.
class RefusingPort {
public:
    RefusingPort()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~RefusingPort() { close(fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port; }  // 0 when none could be had

private:
    int fd = -1;
    int port = 0;
};

class WebFixture : public ::testing::Test {
protected:
    // The time bounds a request of a test keeps unless its case cuts one.
    static constexpr long HangBoundMs = 60000;

    LocalHttpServer server;
    RefusingPort noHttps;
    std::string dataFolder;
    HttpClient::Settings saved;

    void SetUp() override
    {
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                                 "NO_PROXY", "no_proxy"})
            unsetenv(name);
        char pattern[] = "/tmp/brimlock-web-XXXXXX";
        dataFolder = mkdtemp(pattern);
        Global::AppDataPath = wxString::FromUTF8(dataFolder);
        saved = HttpClient::GetSettings();
        HttpClient::Settings settings = saved;
        // A local server and the client take a few milliseconds, but on a machine whose every core
        // is busy, under the sanitizers, they have been seen to take more than 300 ms: a bound
        // that short measures the scheduler. A case that checks a bound (the client gives up on a
        // server that stalls or trickles) cuts that one bound itself, where it needs it.
        settings.connectTimeoutMs = HangBoundMs;
        settings.transferTimeoutMs = HangBoundMs;
        settings.lowSpeedTimeMs = HangBoundMs;
        // The sites have no https: their port 443 refuses connections, as such a site's does, so an
        // https attempt ends before any TLS work. (The local server would end a handshake at once
        // too, but only after the client loaded the system's trust store, which costs seconds a try
        // under the sanitizers on a busy machine: a few such tries ran past a site's 15 s.)
        ASSERT_NE(noHttps.Port(), 0);
        settings.connectTo = {":443:127.0.0.1:" + std::to_string(noHttps.Port()), server.ConnectTo()};
        HttpClient::SetSettings(settings);
        PictureCache::Clear();
    }

    void TearDown() override
    {
        HttpClient::SetSettings(saved);
        PictureCache::Clear();
        Global::AppDataPath.clear();
        std::system(("rm -rf '" + dataFolder + "'").c_str());
    }

    static HttpClient::Settings Settings() { return HttpClient::GetSettings(); }

    std::string IconFolder() const { return dataFolder + "/icons"; }
    std::string PhotoFolder() const { return dataFolder + "/photos"; }

    static bool Exists(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static void MakeFolder(const std::string& path) { mkdir(path.c_str(), 0700); }

    // A picture of one colour, encoded.
    static std::string Picture(int width, int height, wxBitmapType type = wxBITMAP_TYPE_PNG,
                               unsigned char red = 255)
    {
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), red, 0, 0);
        wxMemoryOutputStream out;
        image.SaveFile(out, type);
        std::string bytes(out.GetSize(), '\0');
        out.CopyTo(&bytes[0], bytes.size());
        return bytes;
    }

    // What the cache stores for a picture a site sent: the picture decoded and written as a plain
    // PNG, shrunk into the largest box its role is shown in.
    static std::string StoredForm(const std::string& served, WebPicture::Role role = WebPicture::Icon)
    {
        std::string stored;
        EXPECT_EQ(WebPicture::Prepare(reinterpret_cast<const unsigned char*>(served.data()), served.size(), role,
                                      stored),
                  PictureDecoder::Decoded);
        return stored;
    }

    // What a loader's answer shows once the decodes asked for on the main thread came back: the
    // loaders decode nothing there, and give a promise first.
    static wxBitmap Shown(const wxBitmap& bitmap)
    {
        EXPECT_TRUE(ServeEventsUntil([] { return !PictureCache::Decoding(); }));
        return PictureCache::Current(bitmap);
    }
    // Web::LoadPhoto once the photo came back from its decode.
    static bool ShownPhoto(const wxString& contactId, wxBitmap& photo)
    {
        bool pending = false;
        const bool shown = Web::LoadPhoto(contactId, photo, &pending);
        if (!pending)
            return shown;
        photo = Shown(photo);
        return Web::LoadPhoto(contactId, photo);
    }

    // The opaque area of a picture.
    static wxRect OpaqueArea(const wxBitmap& bitmap)
    {
        const wxImage image = bitmap.ConvertToImage();
        int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (!image.IsTransparent(x, y)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? wxRect() : wxRect(left, top, right - left + 1, bottom - top + 1);
    }
    static bool Transparent(const wxBitmap& bitmap, int width, int height)
    {
        return bitmap.IsOk() && bitmap.GetWidth() == width && bitmap.GetHeight() == height &&
               OpaqueArea(bitmap).IsEmpty();
    }
    // The red value of the picture's centre: tells pictures of different colours apart.
    static int CentreRed(const wxBitmap& bitmap)
    {
        const wxImage image = bitmap.ConvertToImage();
        return image.GetRed(image.GetWidth() / 2, image.GetHeight() / 2);
    }
};

#endif
