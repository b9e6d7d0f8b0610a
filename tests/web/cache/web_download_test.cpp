// Fetching icons and photos into the cache, against a local server.
#include "tests/web/cache/web_fixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <thread>

#include "tests/support/command_output.h"
#include "tests/web/cache/name_service.h"
#include "web/cache/cachefile.h"

namespace {

// The toolkit's ICO encoder leaves padding bytes unset: encode each icon once.
class WebDownload : public WebFixture {
protected:
    // The server's answers and the expected stored bytes in each test are both taken from this one
    // string, so a comparison with StoredForm(icon) holds within a run.
    const std::string icon = Picture(16, 16, wxBITMAP_TYPE_ICO);
};
using Reply = LocalHttpServer::Reply;

// Both links are relative, so they resolve against the host that served the page: a test that
// answers "/" for a host must answer "/fav.ico" and "/touch.png" for that same host.
const char* const BothLinks =
    "<html><head><link rel=\"shortcut icon\" href=\"/fav.ico\"><link rel=\"apple-touch-icon\" href=\"/touch.png\">"
    "</head></html>";

TEST_F(WebDownload, IconsAreFetchedOnceAndKeptPrivate)
{
    server.Answer("example.com", "/", {200, BothLinks});
    server.Answer("example.com", "/fav.ico", {200, icon});
    server.Answer("example.com", "/touch.png", {200, Picture(64, 64)});
    EXPECT_TRUE(Web::DownloadIcons("https://www.example.com/login", ""));
    // Stored in the form that shows cheaply, not as the site sent them.
    EXPECT_EQ(Read(IconFolder() + "/example.com.ico"), StoredForm(icon));
    EXPECT_EQ(Read(IconFolder() + "/example.com.png"), StoredForm(Picture(64, 64)));
    EXPECT_EQ(server.Requests("example.com", "/"), 1);  // one page read for both icons
    // The 16×16 icon, loaded back and shown, has its opaque pixels starting 4 pixels in from the
    // left and the top, so what is shown is larger than the icon and the icon sits inside it.
    EXPECT_EQ(OpaqueArea(Shown(Web::LoadSmallIcon("example.com"))), wxRect(4, 4, 16, 16));

    struct stat info;
    ASSERT_EQ(stat(IconFolder().c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits: 0700 lets only the owner into the folder,
    // and 0600 below lets only the owner read or write the file.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((IconFolder() + "/example.com.ico").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Both files now exist, so a second call, here with the bare name, returns true without asking
    // the server anything.
    const int requests = server.TotalRequests();
    EXPECT_TRUE(Web::DownloadIcons("example.com", ""));
    EXPECT_EQ(server.TotalRequests(), requests);
}

// A host name is one name whatever its case and whether it ends with the root's dot: an address
// written in capitals or fully qualified shows the site's cached icons, and a download for it stores
// no second copy under another spelling.
TEST_F(WebDownload, HostNamesAreOneWhateverTheirCaseAndTrailingDot)
{
    // AnyHost lets every spelling of the name reach the same answers, so the log checked at the
    // end shows which spelling the client put on the wire.
    server.Answer(LocalHttpServer::AnyHost, "/", {200, BothLinks});
    server.Answer(LocalHttpServer::AnyHost, "/fav.ico", {200, icon});
    server.Answer(LocalHttpServer::AnyHost, "/touch.png", {200, Picture(64, 64)});
    ASSERT_TRUE(Web::DownloadIcons("https://example.com/", ""));
    for (const char* address : {"https://EXAMPLE.COM/", "https://example.com./", "EXAMPLE.COM.", "Www.Example.Com"}) {
        EXPECT_EQ(OpaqueArea(Shown(Web::LoadSmallIcon(address))), wxRect(4, 4, 16, 16)) << address;
    }
    const int requests = server.TotalRequests();
    EXPECT_TRUE(Web::DownloadIcons("https://EXAMPLE.COM./", ""));
    EXPECT_EQ(server.TotalRequests(), requests);  // cached already

    // These two spellings of one more name must end in a single pair of files, named in lower case
    // and without the trailing dot.
    EXPECT_TRUE(Web::DownloadIcons("B0.BOMB", ""));
    EXPECT_TRUE(Web::DownloadIcons("b0.bomb.", ""));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(IconFolder()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Exactly four files: a second spelling would have added two more entries to the sorted list.
    EXPECT_EQ(files, (std::vector<std::string>{"b0.bomb.ico", "b0.bomb.png", "example.com.ico", "example.com.png"}));
    for (const LocalHttpServer::Request& request : server.Log())
        EXPECT_TRUE(request.host == "b0.bomb" || request.host == "example.com" || request.host == "www.b0.bomb" ||
                    request.host == "www.example.com")
            << request.host;
}

TEST_F(WebDownload, AFailedAnswerLeavesNoFileAndTheNextCallTriesAgain)
{
    // The reply starts with a whole icon as its body, but the connection is reset before the body
    // is complete.
    Reply reset(200, icon);
    reset.resetMidBody = true;
    const struct {
        const char* what;
        Reply reply;
    } failures[] = {
        {"redirect loop", LocalHttpServer::Redirect("/favicon.ico")},
        {"not found", {404, icon}},
        {"web page", {200, "<html><body>Welcome</body></html>"}},
        {"empty", {200, ""}},
        {"reset mid-body", reset},
    };
    // No page: the fallback address is asked for.
    for (const auto& failure : failures) {
        server.Answer("www.example.com", "/favicon.ico", failure.reply);
        EXPECT_FALSE(Web::DownloadIcons("example.com", "")) << failure.what;
        EXPECT_FALSE(Exists(IconFolder() + "/example.com.ico")) << failure.what;
    }
    // At least one request per failure, five in all: a failed download is not remembered, so each
    // call asks again.
    EXPECT_GE(server.Requests("www.example.com", "/favicon.ico"), static_cast<int>(std::size(failures)));
    server.Answer("www.example.com", "/favicon.ico", {200, icon});
    EXPECT_TRUE(Web::DownloadIcons("example.com", ""));
    EXPECT_EQ(Read(IconFolder() + "/example.com.ico"), StoredForm(icon));
    // The touch icon's fallback address is not answered here, so only the ico file appears while
    // the call still returns true.
    EXPECT_FALSE(Exists(IconFolder() + "/example.com.png"));
}

TEST_F(WebDownload, AFileWithoutAPictureIsReplacedAPictureNever)
{
    // An ico file holding a web page and a png file holding a real 8×8 picture stand in the cache
    // before any download.
    MakeFolder(IconFolder());
    Write(IconFolder() + "/example.com.ico", "<html>saved by an older version</html>");
    Write(IconFolder() + "/example.com.png", Picture(8, 8));
    server.Answer("www.example.com", "/favicon.ico", {200, icon});
    server.Answer("www.example.com", "/apple-touch-icon.png", {200, Picture(64, 64)});
    // The ico file holds no picture and is downloaded again; the png is kept as it is, and its
    // fallback address is never asked.
    EXPECT_TRUE(Web::DownloadIcons("example.com", ""));
    EXPECT_EQ(Read(IconFolder() + "/example.com.ico"), StoredForm(icon));
    // A picture is never replaced (this one, a plain small PNG, shows as cheaply as it is).
    EXPECT_EQ(Read(IconFolder() + "/example.com.png"), Picture(8, 8));
    EXPECT_EQ(server.Requests("www.example.com", "/apple-touch-icon.png"), 0);

    // A pipe under an icon's name holds no picture either, and is not opened.
    std::remove((IconFolder() + "/example.com.png").c_str());
    // A named pipe under the png's name: opening it for reading would wait for a writer, so the
    // download has to tell it from a regular file by its type; afterwards the name holds the
    // stored form of the 64×64 touch icon.
    ASSERT_EQ(mkfifo((IconFolder() + "/example.com.png").c_str(), 0600), 0);
    EXPECT_TRUE(Web::DownloadIcons("example.com", ""));
    EXPECT_EQ(Read(IconFolder() + "/example.com.png"), StoredForm(Picture(64, 64)));
}

TEST_F(WebDownload, LinksAreFoundAsABrowserFindsThem)
{
    server.Answer("example.com", "/", LocalHttpServer::Redirect("http://example.com/home/"));
    // The commented-out link is ignored; tag and attribute names in capitals, single quotes and an
    // unquoted protocol-relative href are all read: "img/fav.ico" becomes /home/img/fav.ico, and
    // "//cdn.example.net/touch.png" takes the page's http scheme.
    server.Answer("example.com", "/home/",
                  {200, "<!-- <link rel=\"shortcut icon\" href=\"/old.ico\"> -->"
                        "<LINK REL='Shortcut Icon' HREF='img/fav.ico'>"
                        "<link rel=apple-touch-icon href=//cdn.example.net/touch.png>"});
    server.Answer("example.com", "/home/img/fav.ico", {200, icon});
    server.Answer("cdn.example.net", "/touch.png", {200, Picture(64, 64)});
    EXPECT_TRUE(Web::DownloadIcons("example.com", ""));
    EXPECT_TRUE(Exists(IconFolder() + "/example.com.ico"));
    EXPECT_TRUE(Exists(IconFolder() + "/example.com.png"));
    EXPECT_EQ(server.Requests("example.com", "/old.ico"), 0);
    // One read of /home/ serves both links.
    EXPECT_EQ(server.Requests("example.com", "/home/"), 1);
}

TEST_F(WebDownload, APageWithoutIconLinksIsLeftThroughItsFirstLinkOnce)
{
    // The page has no icon link, only an ordinary link to /new/; the client follows that one link,
    // and "f.ico" on the new page resolves to /new/f.ico.
    server.Answer("example.com", "/", {200, "<p>Moved: <a href=\"/new/\">here</a></p>"});
    server.Answer("example.com", "/new/", {200, "<a href=\"/\">back</a><link rel=\"shortcut icon\" href=\"f.ico\">"});
    server.Answer("example.com", "/new/f.ico", {200, icon});
    EXPECT_TRUE(Web::DownloadIcons("example.com", ""));
    EXPECT_TRUE(Exists(IconFolder() + "/example.com.ico"));
    // The link back to "/" on /new/ is not followed, so each page is read exactly once.
    EXPECT_EQ(server.Requests("example.com", "/"), 1);
    EXPECT_EQ(server.Requests("example.com", "/new/"), 1);
}

TEST_F(WebDownload, HostilePagesGiveNoFile)
{
    // A link tag that is never closed, repeated until the page is at least 20,000 characters long.
    std::string unclosed;
    while (unclosed.size() < 20000)
        unclosed += "<link rel=\"shortcut icon\" ";
    // Each page offers nothing that may be fetched: an unclosed tag, an href of 5,001 characters,
    // only a link back to the page itself, and links with the javascript, mailto, data and file
    // schemes.
    const std::string pages[] = {
        unclosed,
        "<link rel=\"shortcut icon\" href=\"/" + std::string(5000, 'a') + "\">",
        "<a href=\"/\">home</a>",
        "<link rel=\"shortcut icon\" href=\"javascript:alert(1)\"><a href=\"mailto:x@example.com\">m</a>",
        "<link rel=\"shortcut icon\" href=\"data:image/png;base64,AAAA\">",
        "<link rel=\"shortcut icon\" href=\"file:///etc/hostname\"><a href=\"file:///etc/hostname\">f</a>",
    };
    for (const std::string& page : pages) {
        server.Answer("example.com", "/", {200, page});
        EXPECT_FALSE(Web::DownloadIcons("example.com", "")) << page.substr(0, 60);
        EXPECT_FALSE(Exists(IconFolder() + "/example.com.ico")) << page.substr(0, 60);
    }
    // At most one read of "/" per page: the page's link back to itself does not make a second
    // read.
    EXPECT_LE(server.Requests("example.com", "/"), static_cast<int>(std::size(pages)));
}

TEST_F(WebDownload, TheSecondAddressServesWhenTheFirstGivesNothing)
{
    server.Answer("www.example.com", "/favicon.ico", {200, icon});
    server.Answer("www.example.com", "/apple-touch-icon.png", {200, Picture(64, 64)});
    server.Answer("example.com", "/favicon.ico", {200, icon});
    server.Answer("other.test", "/", {200, "<p>no icons</p>"});
    // other.test's page has no icons and its fallback addresses are not answered, so the second
    // address is tried; the files are named after its site, example.com, not after other.test.
    EXPECT_TRUE(Web::DownloadIcons("other.test", "https://www.example.com/login"));
    EXPECT_TRUE(Exists(IconFolder() + "/example.com.ico"));
    EXPECT_TRUE(Exists(IconFolder() + "/example.com.png"));
    EXPECT_GT(server.Requests("other.test", "/"), 0);

    // A provider name that is no host name (no full stop in it) costs no request: neither the name
    // itself nor "www." before it is asked for.
    for (const char* provider : {"Example", "Chase", "Example Bank", "localhost"}) {
        // The cached ico file is removed before each provider so that the call has something to
        // fetch and has to reach the second address.
        std::remove((IconFolder() + "/example.com.ico").c_str());
        const int requests = server.TotalRequests();
        EXPECT_TRUE(Web::DownloadIcons(provider, "www.example.com")) << provider;
        // Only the requests made by this call are checked, starting from the count taken before
        // it.
        for (size_t i = static_cast<size_t>(requests); i < server.Log().size(); ++i)
            EXPECT_TRUE(server.Log()[i].host == "example.com" || server.Log()[i].host == "www.example.com")
                << provider << ": " << server.Log()[i].host;
        // Without a second address, a name with no full stop leaves nothing to ask for.
        EXPECT_EQ(Web::FetchIcons(provider, ""), Web::NothingToFetch) << provider;
    }
    EXPECT_FALSE(Web::DownloadIcons("", ""));
}

TEST_F(WebDownload, NamesFromOutsideReachNoServerAndNoFile)
{
    server.Answer(LocalHttpServer::AnyHost, "/p.jpg", {200, Picture(32, 32, wxBITMAP_TYPE_JPEG)});
    // A path-like address and the ids below are refused before any request, so the server's count
    // stays at zero and no file lands beside the data folder.
    EXPECT_FALSE(Web::DownloadIcons("/../../x", ""));
    for (const char* id : {"../x", "*", "", "12a"})
        Web::DownloadPhoto("http://example.com/p.jpg", id);
    EXPECT_EQ(server.TotalRequests(), 0);
    EXPECT_FALSE(Exists(dataFolder + "/x.ico"));
    EXPECT_FALSE(Exists(dataFolder + "/x.jpg"));
    // With the application's data folder pointing at a folder that does not exist, the download
    // fails and does not create that folder.
    Global::AppDataPath = wxString::FromUTF8(dataFolder + "/missing");
    EXPECT_FALSE(Web::DownloadIcons("example.com", ""));
    EXPECT_FALSE(Exists(dataFolder + "/missing"));
}

TEST_F(WebDownload, PhotosTakeTheirTypeFromTheAddress)
{
    // The extension is read without regard to case: "Portrait.JPG" is stored as a .jpg file.
    server.Answer("example.com", "/Portrait.JPG", {200, Picture(32, 32, wxBITMAP_TYPE_JPEG)});
    server.Answer(LocalHttpServer::AnyHost, "/portrait.bmp", {200, Picture(32, 32, wxBITMAP_TYPE_BMP)});
    Web::DownloadPhoto("http://example.com/Portrait.JPG", "000012");
    EXPECT_TRUE(Exists(PhotoFolder() + "/000012.jpg"));
    // The same photo for the same id is not fetched twice: the server has still seen one request.
    Web::DownloadPhoto("http://example.com/Portrait.JPG", "000012");
    EXPECT_EQ(server.Requests("example.com", "/Portrait.JPG"), 1);
    // A bmp, a ".jpg" that sits in the query, an address with no path, and a file address all give
    // false before any request, so the total stays at 1.
    for (const char* url : {"http://example.com/portrait.bmp", "http://example.com/photo?id=3.jpg",
                            "http://example.com", "file:///tmp/portrait.png"})
        EXPECT_FALSE(Web::FetchPhoto(url, "000013")) << url;
    EXPECT_EQ(server.TotalRequests(), 1);
    // A query or a fragment after the picture's name is no part of its type: the photo is asked for.
    server.Answer("example.com", "/portrait.jpg?size=2", {200, Picture(32, 32, wxBITMAP_TYPE_JPEG)});
    server.Answer("example.com", "/photo.png", {200, Picture(32, 32, wxBITMAP_TYPE_PNG)});
    // The query "?size=2" is sent with the request but left out of the type, so the file is
    // 000014.jpg.
    EXPECT_TRUE(Web::FetchPhoto("http://example.com/portrait.jpg?size=2", "000014"));
    EXPECT_TRUE(Exists(PhotoFolder() + "/000014.jpg"));
    // The server's answer for "/photo.png" serves this address, so the fragment "#x" is not part
    // of the request, and the type comes from the path before it.
    EXPECT_TRUE(Web::FetchPhoto("http://example.com/photo.png#x", "000015"));
    EXPECT_TRUE(Exists(PhotoFolder() + "/000015.png"));
    // Three requests in all: the refused addresses above added none.
    EXPECT_EQ(server.TotalRequests(), 3);

    // An address ending in .png whose answer is a web page is refused and leaves no file.
    server.Answer("example.com", "/page.png", {200, "<html>not a picture</html>"});
    EXPECT_FALSE(Web::FetchPhoto("http://example.com/page.png", "000013"));
    EXPECT_FALSE(Exists(PhotoFolder() + "/000013.png"));

    struct stat info;
    ASSERT_EQ(stat(PhotoFolder().c_str(), &info), 0);
    // The photo folder, like the icon folder, is open to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(WebDownload, TwoThreadsFetchingOneIconKeepOneWholeAnswer)
{
    // Two PNGs of the same size that differ in their last argument, so a file made of parts of
    // both would match neither.
    const std::string red = Picture(40, 40, wxBITMAP_TYPE_PNG, 255), blue = Picture(40, 40, wxBITMAP_TYPE_PNG, 10);
    Reply first(200, red), second(200, blue);
    for (Reply* reply : {&first, &second}) {
        // The body is sent in pieces of a quarter of its size plus one byte, with 15 ms between
        // them: a 400-byte body goes as 101, 101, 101 and 97 bytes, long enough for the two
        // downloads to overlap.
        reply->dripBytes = reply->body.size() / 4 + 1;
        reply->dripPause = std::chrono::milliseconds(15);
    }
    // The first request for the address gets the red answer, the second the blue one.
    server.Script("www.example.com", "/apple-touch-icon.png", {first, second});
    for (bool unnamedFiles : {true, false}) {
        // The test runs once with unnamed temporary files enabled and once with them disabled, so
        // both ways of writing the file are checked.
        CacheFile::SetUnnamedFilesEnabled(unnamedFiles);
        // Removing the file makes both threads find nothing cached, so both download.
        std::remove((IconFolder() + "/example.com.png").c_str());
        std::thread other([] { Web::DownloadIcons("example.com", ""); });
        Web::DownloadIcons("example.com", "");
        other.join();
        const std::string kept = Read(IconFolder() + "/example.com.png");
        // Whichever thread wrote last, the file holds one complete stored answer, never a mix of
        // the two.
        EXPECT_TRUE(kept == StoredForm(red) || kept == StoredForm(blue)) << unnamedFiles;
    }
    CacheFile::SetUnnamedFilesEnabled(true);
    // Unnamed files are turned back on for later tests, and the temporary folder in the icon
    // folder must be empty: no half-written file is left behind.
    EXPECT_EQ(CommandOutput("ls -A '" + IconFolder() + "/" + CacheFile::TemporaryFolderName + "'"), "");
}

// A public page's icon links, redirects and fallbacks never lead into the user's own network: the
// router (192.168.1.1, here a server on 127.0.0.2 that counts what reaches it) and the machine
// itself (127.0.0.1, "localhost") get no request. An account whose own address is the router's still
// gets its icon from there.
TEST_F(WebDownload, LinksOnAPageNeverReachTheUsersOwnNetwork)
{
    LocalHttpServer router("127.0.0.2");
    LocalHttpServer machine;
    for (LocalHttpServer* inside : {&router, &machine})
        for (const char* path : {"/apply.cgi?reboot=1&x.ico", "/admin?op=stop.png", "/favicon.ico",
                                 "/apple-touch-icon.png", "/", "/r.ico"})
            inside->Answer(LocalHttpServer::AnyHost, path, {200, Picture(16, 16)});
    // Both forms name the machine server's own port, so a link to them would reach it if followed.
    const std::string loopback = "127.0.0.1:" + std::to_string(machine.Port());
    const std::string localhost = "localhost:" + std::to_string(machine.Port());
    // One page links the router's address and the loopback address, another links "localhost" and
    // the IPv6 loopback, and the third site's fallback address redirects to the loopback.
    server.Answer("hostile.test", "/",
                  {200, "<link rel=\"shortcut icon\" href=\"http://192.168.1.1/apply.cgi?reboot=1&x.ico\">"
                        "<link rel=\"apple-touch-icon\" href=\"http://" + loopback + "/admin?op=stop.png\">"});
    server.Answer("named.test", "/",
                  {200, "<link rel=\"shortcut icon\" href=\"http://" + localhost + "/admin?op=stop.png\">"
                        "<link rel=\"apple-touch-icon\" href=\"http://[::1]:" + std::to_string(machine.Port()) +
                            "/x.png\">"});
    server.Answer("www.moved.test", "/favicon.ico", LocalHttpServer::Redirect("http://" + loopback + "/r.ico"));
    HttpClient::Settings settings = Settings();
    // The tests' routes: the public sites to the page server, and the router's address to the server
    // standing in for it, so that a request for it would be counted there.
    settings.connectTo = {router.ConnectTo("192.168.1.1")};
    for (const char* host : {"hostile.test", "www.hostile.test", "named.test", "www.named.test", "moved.test",
                             "www.moved.test"})
        settings.connectTo.push_back(server.ConnectTo(host));
    HttpClient::SetSettings(settings);

    // Each site's download reports IntoLocalNetwork and stores no icon.
    for (const char* site : {"hostile.test", "named.test", "moved.test"}) {
        EXPECT_EQ(Web::FetchIcons(site, ""), Web::IntoLocalNetwork) << site;
        EXPECT_FALSE(Exists(IconFolder() + "/" + site + ".ico")) << site;
    }
    EXPECT_GE(server.Requests("hostile.test", "/"), 1);
    EXPECT_EQ(router.TotalRequests(), 0);
    EXPECT_EQ(machine.TotalRequests(), 0);

    // The user typed the router's address: its icon comes from there.
    EXPECT_TRUE(Web::DownloadIcons("http://192.168.1.1/", ""));
    EXPECT_GE(router.Requests("192.168.1.1", "/favicon.ico"), 1);
    EXPECT_EQ(machine.TotalRequests(), 0);
    EXPECT_TRUE(Exists(IconFolder() + "/192.168.1.1.ico"));
    // And a photo on the user's own machine, typed as the contact's photo address.
    machine.Answer(LocalHttpServer::AnyHost, "/me.png", {200, Picture(40, 30)});
    // The same holds for a photo: "localhost" typed as the photo's address is fetched.
    EXPECT_TRUE(Web::FetchPhoto(wxString::FromUTF8("http://" + localhost + "/me.png"), "000021"));
}

TEST_F(WebDownload, AProxyNamedInTheEnvironmentCarriesTheRequests)
{
    TestNameService names;
    for (const char* name : {"example.com", "www.example.com"})
        names.Answer(name, {"127.0.0.2"});
    TestProxy proxy(&names);
    proxy.RouteAllTo("127.0.0.1", server.Port());
    HttpClient::Settings settings = Settings();
    settings.connectTo.clear();
    settings.lookUp = names.Hook();
    settings.outsideStandIns = {"127.0.0.2"};
    HttpClient::SetSettings(settings);
    server.Answer("example.com", "/", {200, BothLinks});
    server.Answer("example.com", "/fav.ico", {200, icon});
    // The variable is read when it is written in upper case.
    setenv("HTTP_PROXY", proxy.Url().c_str(), 1);
    const bool fetched = Web::DownloadIcons("example.com", "");
    unsetenv("HTTP_PROXY");
    EXPECT_TRUE(fetched);
    EXPECT_TRUE(Exists(IconFolder() + "/example.com.ico"));
    EXPECT_GE(server.Requests("example.com", "/fav.ico"), 1);
    ASSERT_FALSE(proxy.Log().empty());
    // Every proxy line is a tunnel to the looked-up address on port 80, the default port of a
    // plain http address: the proxy is never handed the name.
    for (const std::string& line : proxy.Log())
        EXPECT_EQ(line, "CONNECT 127.0.0.2:80 HTTP/1.1");
}

// An https server of openssl's own, serving the files of its folder, with a certificate made here.
class TlsServer {
public:
    // A temporary folder holding the certificates and the files served.
    std::string folder;
    // The port the server reports it accepts on; it stays 0 if no such line is read, which the
    // tests check before use.
    int port = 0;

    TlsServer()
    {
        char pattern[] = "/tmp/brimlock-tls-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        CommandOutput("cd '" + folder + "' && openssl req -x509 " + key +
                      " -keyout ca.key -out ca.pem -subj /CN=Test-CA -days 1 2>/dev/null && "
                      "openssl req " + key + " -keyout site.key -out site.csr -subj /CN=secure.test 2>/dev/null && "
                      "printf 'subjectAltName=DNS:secure.test,DNS:www.secure.test\\n' > site.ext && "
                      "openssl x509 -req -in site.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 "
                      "-extfile site.ext -out site.pem 2>/dev/null");
        // If the pipe cannot be made, no server starts and port stays 0.
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The child's standard output goes into the pipe, and it runs in the folder so that
            // -WWW serves the files written there.
            dup2(out[1], 1);
            close(out[0]);
            if (chdir(folder.c_str()) != 0)
                _exit(1);
            // Port 0 lets the system choose a free port; s_server then prints an ACCEPT line
            // naming it.
            execlp("openssl", "openssl", "s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert", "site.pem", "-key",
                   "site.key", static_cast<char*>(nullptr));
            _exit(1);
        }
        close(out[1]);
        FILE* output = fdopen(out[0], "r");
        char line[256];
        // Lines are read until the ACCEPT line gives the port; a server that ends first leaves
        // port at 0.
        while (output != nullptr && fgets(line, sizeof line, output) != nullptr)
            if (std::sscanf(line, "ACCEPT 127.0.0.1:%d", &port) == 1)
                break;
        // The rest of the output is drained on a thread so that the server never stalls on a full
        // pipe; the stream is closed when the child's output ends.
        reader = std::thread([output] {
            char rest[256];
            while (output != nullptr && fgets(rest, sizeof rest, output) != nullptr) {
            }
            if (output != nullptr)
                fclose(output);
        });
    }
    ~TlsServer()
    {
        // The server is stopped and reaped first; only then does its output end, so the reader
        // thread can be joined without waiting forever.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (reader.joinable())
            reader.join();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

private:
    // Stays -1 when the pipe or the fork fails, and the destructor then signals nothing.
    pid_t pid = -1;
    std::thread reader;
};

TEST_F(WebDownload, AnHttpsIconArrivesOnlyFromATrustedServer)
{
    TlsServer tls;
    ASSERT_GT(tls.port, 0);
    Write(tls.folder + "/fav.ico", icon);
    // The page is served over plain http by the test server, while its icon link is https and goes
    // to the TLS server.
    server.Answer("secure.test", "/", {200, "<link rel=\"shortcut icon\" href=\"https://secure.test/fav.ico\">"});
    HttpClient::Settings settings = Settings();
    // secure.test on port 443 is sent to the TLS server's local port.
    settings.connectTo = {"secure.test:443:127.0.0.1:" + std::to_string(tls.port), server.ConnectTo()};
    HttpClient::SetSettings(settings);

    EXPECT_FALSE(Web::DownloadIcons("secure.test", ""));  // the system's store does not know the test CA
    EXPECT_FALSE(Exists(IconFolder() + "/secure.test.ico"));

    // Trusting the test CA through caFile lets the same download succeed.
    settings.caFile = tls.folder + "/ca.pem";
    HttpClient::SetSettings(settings);
    EXPECT_TRUE(Web::DownloadIcons("secure.test", ""));
    EXPECT_EQ(Read(IconFolder() + "/secure.test.ico"), StoredForm(icon));
}

// Where a record's address sends the icon requests: an IP address is asked as it is (never shortened
// like a domain, never with "www."), an https site over https first, and a link longer than 2,048
// characters is never followed.
TEST_F(WebDownload, AddressesReachTheHostTheyName)
{
    TlsServer tls;
    ASSERT_GT(tls.port, 0);
    Write(tls.folder + "/favicon.ico", icon);
    Write(tls.folder + "/apple-touch-icon.png", Picture(64, 64));
    HttpClient::Settings settings = Settings();
    settings.connectTo = {"secure.test:443:127.0.0.1:" + std::to_string(tls.port),
                          "www.secure.test:443:127.0.0.1:" + std::to_string(tls.port), server.ConnectTo()};
    settings.caFile = tls.folder + "/ca.pem";
    HttpClient::SetSettings(settings);

    // 5,006 characters, far beyond the limit.
    const std::string longPath = "/" + std::string(5000, 'a') + ".ico";
    const std::string edgePath = "/" + std::string(2048 - std::string("http://edge.test/").size(), 'e');
    const struct {
        const char* name;
        std::string address;
        std::string domain;       // what GetSiteDomain gives
        std::string pageHost;     // whose "/" answers page
        std::string page;
        std::string iconHost;     // where the icon is served ("" for the https server)
        std::string iconPath;
        std::string file;         // the icon file kept
        bool literal;             // an IP address: no other host is asked, not even with "www."
    } cases[] = {
        {"IPv4", "http://192.168.1.1/", "192.168.1.1", "192.168.1.1", "<p>router</p>", "192.168.1.1", "/favicon.ico",
         "192.168.1.1.ico", true},
        {"IPv4 with a port", "http://10.0.0.7:8080/login", "10.0.0.7:8080", "10.0.0.7", "", "10.0.0.7",
         "/favicon.ico", "10.0.0.7:8080.ico", true},
        {"IPv6", "http://[2001:db8::7]:8080/", "[2001:db8::7]:8080", "[2001:db8::7]",
         "<link rel=\"shortcut icon\" href=\"/f.ico\">", "[2001:db8::7]", "/f.ico", "[2001:db8::7]:8080.ico", true},
        {"a name is reduced to its registrable domain", "http://mail.example.co.uk/x", "example.co.uk",
         "example.co.uk", "", "www.example.co.uk", "/favicon.ico", "example.co.uk.ico", false},
        {"https first", "https://secure.test/login", "secure.test", "", "", "", "/favicon.ico", "secure.test.ico",
         false},
        {"a link of 5,000 characters", "http://longlink.test/", "longlink.test", "longlink.test",
         "<link rel=\"shortcut icon\" href=\"" + longPath + "\">", "www.longlink.test", "/favicon.ico",
         "longlink.test.ico", false},
        {"a link of 2,048 characters", "http://edge.test/", "edge.test", "edge.test",
         "<link rel=\"shortcut icon\" href=\"" + edgePath + "\">", "edge.test", edgePath, "edge.test.ico", false},
    };
    for (const auto& c : cases) {
        // An IP address keeps its port and brackets, while "mail.example.co.uk" drops to
        // example.co.uk.
        EXPECT_EQ(Web::GetSiteDomain(wxString::FromUTF8(c.address)), wxString::FromUTF8(c.domain)) << c.name;
        // A case with a page host gets an answer for "/", even an empty one, after which the
        // fallback address is asked.
        if (!c.pageHost.empty())
            server.Answer(c.pageHost, "/", {200, c.page});
        if (!c.iconHost.empty())
            server.Answer(c.iconHost, c.iconPath, {200, icon});
        const int before = server.TotalRequests();
        EXPECT_TRUE(Web::DownloadIcons(wxString::FromUTF8(c.address), "")) << c.name;
        EXPECT_EQ(Read(IconFolder() + "/" + c.file), StoredForm(icon)) << c.name;
        const std::vector<LocalHttpServer::Request> log = server.Log();
        // Only this case's requests are checked, and every target the server saw stays below 2,048
        // bytes.
        for (size_t i = static_cast<size_t>(before); i < log.size(); ++i) {
            const LocalHttpServer::Request& request = log[i];
            EXPECT_LT(request.target.size(), 2048u) << c.name;
            // The https case has to be served by the TLS server alone, so any request the plain
            // server sees is a failure.
            if (c.iconHost.empty())
                ADD_FAILURE() << c.name << ": a plain request for " << request.host << request.target;
            else
                EXPECT_TRUE(request.host == c.pageHost || request.host == c.iconHost ||
                            (!c.literal && request.host == "www." + c.pageHost))
                    << c.name << ": " << request.host << request.target;
        }
    }
    EXPECT_EQ(server.Requests("longlink.test", longPath), 0);

    // Nor is a redirect to such an address.
    server.Answer("moved.test", "/", LocalHttpServer::Redirect("http://moved.test" + longPath));
    server.Answer("www.moved.test", "/", LocalHttpServer::Redirect("http://moved.test" + longPath));
    server.Answer("www.moved.test", "/favicon.ico", LocalHttpServer::Redirect("http://moved.test" + longPath));
    server.Answer("moved.test", longPath, {200, icon});
    EXPECT_FALSE(Web::DownloadIcons("moved.test", ""));
    EXPECT_EQ(server.Requests("moved.test", longPath), 0);
    // The 2,048-character link was followed.
    EXPECT_GE(server.Requests("edge.test", edgePath), 1);

    // A photo address beyond the limit is not asked for either.
    const std::string longPhoto = "/" + std::string(3000, 'p') + ".jpg";
    server.Answer("photos.test", longPhoto, {200, Picture(32, 32, wxBITMAP_TYPE_JPEG)});
    EXPECT_FALSE(Web::FetchPhoto(wxString::FromUTF8("http://photos.test" + longPhoto), "000031"));
    EXPECT_EQ(server.Requests("photos.test", longPhoto), 0);
}

}  // namespace
