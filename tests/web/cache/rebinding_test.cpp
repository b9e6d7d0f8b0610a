// A name re-pointed into the user's own network between two requests (DNS rebinding), as a hostile
// DNS server does it: it answers an address on the web first and 127.0.0.1 afterwards. The test's own
// name service plays that server; 127.0.0.2 stands for the address on the web, and a server on
// 127.0.0.1, on the same port, counts what reaches the user's machine. With and without a proxy (the
// test's own, which looks names up again as a real one does).
#include "tests/web/cache/web_fixture.h"

#include <cstdlib>
#include <memory>

#include "tests/web/cache/name_service.h"

namespace {

class Rebinding : public WebFixture {
protected:
    TestNameService names;
    std::unique_ptr<LocalHttpServer> outside;  // 127.0.0.2: the site's address on the web
    std::unique_ptr<LocalHttpServer> inside;   // 127.0.0.1: the user's own machine, same port
    int port = 0;

    void SetUp() override
    {
        WebFixture::SetUp();
        // Two servers on one port number: the port a bound server on 127.0.0.2 got may be taken on
        // 127.0.0.1 by another program, so a few are tried.
        for (int attempt = 0; attempt < 50 && !inside; ++attempt) {
            auto web = std::make_unique<LocalHttpServer>("127.0.0.2");
            auto local = std::make_unique<LocalHttpServer>("127.0.0.1", web->Port());
            if (web->Listening() && local->Listening()) {
                outside = std::move(web);
                inside = std::move(local);
            }
        }
        ASSERT_TRUE(inside != nullptr);
        port = outside->Port();
        for (LocalHttpServer* server : {outside.get(), inside.get()}) {
            server->Answer(LocalHttpServer::AnyHost, "/",
                           {200, "<link rel=\"shortcut icon\" href=\"/i.ico\"><link rel=\"apple-touch-icon\" "
                                 "href=\"/t.png\">"});
            server->Answer(LocalHttpServer::AnyHost, "/i.ico", {200, Picture(16, 16)});
            server->Answer(LocalHttpServer::AnyHost, "/t.png", {200, Picture(64, 64)});
        }
        HttpClient::Settings settings = Settings();
        settings.connectTo.clear();
        settings.lookUp = names.Hook();
        settings.outsideStandIns = {"127.0.0.2"};
        HttpClient::SetSettings(settings);
    }

    void TearDown() override
    {
        unsetenv("http_proxy");
        WebFixture::TearDown();
    }

    std::string Site(const std::string& name) const { return name + ":" + std::to_string(port); }
};

// A name the user typed keeps the address its first look-up gave for the whole download: its page
// came from the web, so its icons come from there too, never from the user's machine.
TEST_F(Rebinding, ATypedNameThatAnsweredTheWebNeverReachesTheUsersNetwork)
{
    for (const bool proxied : {false, true}) {
        SCOPED_TRACE(proxied ? "behind a proxy" : "direct");
        const std::string name = proxied ? "rebind-proxied.test" : "rebind-direct.test";
        names.Answer(name, {"127.0.0.2", "127.0.0.1"});
        TestProxy proxy(&names);
        if (proxied)
            setenv("http_proxy", proxy.Url().c_str(), 1);
        const int before = outside->TotalRequests();
        EXPECT_TRUE(Web::DownloadIcons(wxString::FromUTF8("http://" + Site(name) + "/"), ""));
        unsetenv("http_proxy");
        EXPECT_EQ(inside->TotalRequests(), 0);
        EXPECT_EQ(outside->Requests(name, "/i.ico"), 1);
        EXPECT_EQ(outside->Requests(name, "/t.png"), 1);
        EXPECT_GE(outside->TotalRequests() - before, 3);
        EXPECT_TRUE(Exists(IconFolder() + "/" + Site(name) + ".ico"));
        // Behind the proxy every request went through a tunnel to the address checked.
        for (const std::string& line : proxy.Log())
            EXPECT_EQ(line, "CONNECT 127.0.0.2:" + std::to_string(port) + " HTTP/1.1");
        EXPECT_EQ(proxy.Log().empty(), !proxied);
    }
}

// A name that answered the user's own network at once (a router's or a NAS's page) is his: it may be
// reached there, also behind a proxy.
TEST_F(Rebinding, ATypedNameOfTheUsersNetworkStillReachesIt)
{
    for (const bool proxied : {false, true}) {
        SCOPED_TRACE(proxied ? "behind a proxy" : "direct");
        const std::string name = proxied ? "nas-proxied.test" : "nas-direct.test";
        names.Answer(name, {"127.0.0.1"});
        TestProxy proxy(&names);
        if (proxied)
            setenv("http_proxy", proxy.Url().c_str(), 1);
        EXPECT_TRUE(Web::DownloadIcons(wxString::FromUTF8("http://" + Site(name) + "/"), ""));
        unsetenv("http_proxy");
        EXPECT_EQ(inside->Requests(name, "/i.ico"), 1);
        EXPECT_EQ(outside->Requests(name, "/"), 0);
    }
}

// A name a page links is checked on the address really connected to; behind a proxy, which would look
// the name up again, the request goes through a tunnel to the address checked.
TEST_F(Rebinding, ALinkedNameIsCheckedWhereTheRequestGoes)
{
    for (const bool proxied : {false, true}) {
        SCOPED_TRACE(proxied ? "behind a proxy" : "direct");
        const std::string page = proxied ? "page-proxied.test" : "page-direct.test";
        const std::string cdn = proxied ? "cdn-proxied.test" : "cdn-direct.test";
        names.Answer(page, {"127.0.0.2"});
        names.Answer(cdn, {"127.0.0.2", "127.0.0.1"});
        outside->Answer(page, "/",
                        {200, "<link rel=\"shortcut icon\" href=\"http://" + Site(cdn) +
                                  "/i.ico\"><link rel=\"apple-touch-icon\" href=\"http://" + Site(cdn) + "/t.png\">"});
        TestProxy proxy(&names);
        if (proxied)
            setenv("http_proxy", proxy.Url().c_str(), 1);
        EXPECT_TRUE(Web::DownloadIcons(wxString::FromUTF8("http://" + Site(page) + "/"), ""));
        unsetenv("http_proxy");
        EXPECT_EQ(inside->TotalRequests(), 0);
        EXPECT_EQ(outside->Requests(cdn, "/i.ico"), 1);
        EXPECT_FALSE(Exists(IconFolder() + "/" + Site(page) + ".png"));  // its name led home: refused
        for (const std::string& line : proxy.Log())
            EXPECT_EQ(line.rfind("CONNECT 127.0.0.2:", 0), 0u) << line;
    }
}

// Most proxies tunnel only to port 443. Plain http still goes through such a proxy, in the form a
// proxy takes for it: a request for the address checked here, with the site's name in its Host
// header. The proxy's own look-ups answer the user's machine for every name, so a proxy given a name
// would reach it. A proxy that tunnels anywhere is still asked for tunnels.
TEST_F(Rebinding, PlainHttpGoesThroughAProxyThatTunnelsOnlyTo443)
{
    const struct {
        const char* name;
        bool tunnelsOnlyTo443;
        bool refusesSilently;
    } proxies[] = {{"anywhere", false, false}, {"forbidden", true, false}, {"hung-up", true, true}};
    int contact = 40;
    for (const auto& kind : proxies) {
        SCOPED_TRACE(kind.name);
        const std::string site = "plain-" + std::string(kind.name) + ".test";
        const std::string cdn = "cdn-" + std::string(kind.name) + ".test";  // a name the page links
        for (const std::string& name : {site, cdn})
            names.Answer(name, {"127.0.0.2"});
        TestNameService proxyNames;
        for (const std::string& name : {site, cdn, "www." + site})
            proxyNames.Answer(name, {"127.0.0.1"});
        outside->Answer(site, "/",
                        {200, "<link rel=\"shortcut icon\" href=\"http://" + Site(cdn) +
                                  "/i.ico\"><link rel=\"apple-touch-icon\" href=\"/t.png\">"});
        outside->Answer(site, "/me.png", LocalHttpServer::Redirect("/photos/me.png"));
        outside->Answer(site, "/photos/me.png", {200, Picture(40, 30)});
        TestProxy proxy(&proxyNames);
        if (kind.tunnelsOnlyTo443)
            proxy.TunnelOnlyTo({443}, kind.refusesSilently);
        const std::string id = "0000" + std::to_string(++contact);
        setenv("http_proxy", proxy.Url().c_str(), 1);
        const Web::Fetched icons = Web::FetchIcons(wxString::FromUTF8("http://" + Site(site) + "/"), "");
        const bool photo = Web::FetchPhoto(wxString::FromUTF8("http://" + Site(site) + "/me.png"), id);
        unsetenv("http_proxy");
        EXPECT_EQ(icons, Web::Stored);
        EXPECT_TRUE(Exists(IconFolder() + "/" + Site(site) + ".ico"));
        EXPECT_TRUE(Exists(IconFolder() + "/" + Site(site) + ".png"));
        EXPECT_TRUE(photo);
        EXPECT_TRUE(Exists(PhotoFolder() + "/" + id + ".png"));
        EXPECT_EQ(inside->TotalRequests(), 0);
        // The site heard its own names, and a redirect without a host stayed on the site's.
        EXPECT_EQ(outside->Requests(cdn, "/i.ico"), 1);
        EXPECT_EQ(outside->Requests(site, "/t.png"), 1);
        EXPECT_EQ(outside->Requests(site, "/photos/me.png"), 1);
        const std::vector<std::string> lines = proxy.Log();
        const std::string address = "127.0.0.2:" + std::to_string(port);
        int tunnels = 0;
        for (const std::string& line : lines) {
            if (line.rfind("CONNECT ", 0) == 0) {
                ++tunnels;
                EXPECT_EQ(line, "CONNECT " + address + " HTTP/1.1");
            } else {
                EXPECT_EQ(line.rfind("GET http://" + address + "/", 0), 0u) << line;
            }
        }
        // A proxy that refused a tunnel to a host is not asked for one there again in the same
        // download: once for the site and once for the linked name in the icons' download, once for
        // the site in the photo's.
        if (kind.tunnelsOnlyTo443)
            EXPECT_EQ(tunnels, 3);
        else
            EXPECT_EQ(tunnels, static_cast<int>(lines.size()));
        EXPECT_GE(lines.size(), 5u);
    }
}

// Only the host the user typed may lead into his own network. The names the program makes of it (its
// "www." name, its site's domain and that domain's "www." name) are names like any a page links: one
// whose first answer is the user's machine is never asked, for icons (a page's links, the page of the
// "www." name, the fallback address) nor for a photo a redirect leads to; directly, through a proxy
// that tunnels anywhere and through one that tunnels only to 443.
TEST_F(Rebinding, NamesMadeOfATypedHostDoNotReachTheUsersNetwork)
{
    const struct {
        const char* typed;    // answers the web
        const char* derived;  // answers the user's machine at once
        const char* page;     // what the site's page says
    } cases[] = {
        {"typed-a.test", "www.typed-a.test", "<link rel=\"shortcut icon\" href=\"http://www.typed-a.test:PORT/i.ico\">"
                                             "<link rel=\"apple-touch-icon\" href=\"http://www.typed-a.test:PORT/t.png\">"},
        {"shop.typed-b.test", "typed-b.test", ""},
        {"shop.typed-c.test", "www.typed-c.test", "<html>no icon here</html>"},
    };
    const char* routes[] = {"direct", "a proxy that tunnels anywhere", "a proxy that tunnels only to 443"};
    for (const auto& c : cases) {
        std::string page = c.page;
        for (size_t at; (at = page.find("PORT")) != std::string::npos;)
            page.replace(at, 4, std::to_string(port));
        const std::string typed = c.typed, derived = c.derived;
        const std::string site = typed.substr(typed.find("typed-"));  // the site's domain
        names.Answer(typed, {"127.0.0.2"});
        if (site != typed && site != derived)
            names.Answer(site, {"127.0.0.2"});
        names.Answer(derived, {"127.0.0.1"});
        names.Answer("www." + site, {"127.0.0.1"});
        for (const std::string& host : {typed, site})
            if (!page.empty())
                outside->Answer(host, "/", {200, page});
        outside->Answer(typed, "/me.png", LocalHttpServer::Redirect("http://" + Site(derived) + "/me.png"));
        for (int route = 0; route < 3; ++route) {
            SCOPED_TRACE(typed + ", " + routes[route]);
            TestProxy proxy(&names);
            if (route == 2)
                proxy.TunnelOnlyTo({443});
            if (route > 0)
                setenv("http_proxy", proxy.Url().c_str(), 1);
            const int photoRequests = outside->Requests(typed, "/me.png");
            const Web::Fetched icons = Web::FetchIcons(wxString::FromUTF8("http://" + Site(typed) + "/"), "");
            const bool photo = Web::FetchPhoto(wxString::FromUTF8("http://" + Site(typed) + "/me.png"), "000050");
            unsetenv("http_proxy");
            EXPECT_EQ(inside->TotalRequests(), 0);
            EXPECT_EQ(icons, Web::IntoLocalNetwork);
            EXPECT_FALSE(photo);
            EXPECT_EQ(outside->Requests(typed, "/me.png"), photoRequests + 1);  // the typed host was asked
            for (const std::string& file : {Site(site) + ".ico", Site(site) + ".png"})
                EXPECT_FALSE(Exists(IconFolder() + "/" + file)) << file;
            EXPECT_FALSE(Exists(PhotoFolder() + "/000050.png"));
        }
    }
}

}  // namespace
