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

}  // namespace
