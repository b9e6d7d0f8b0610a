// The HTTP client's bounds, against a local server: what counts as a whole answer, and what ends a
// transfer (size, time, speed, redirects, schemes, a stop request).
#include "tests/web/cache/web_fixture.h"
#include "tests/web/cache/name_service.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using HttpClientTest = WebFixture;
using std::chrono::milliseconds;

LocalHttpServer::Reply Dripping(std::string body, size_t bytes, int pauseMs)
{
    LocalHttpServer::Reply reply(200, std::move(body));
    reply.dripBytes = bytes;
    reply.dripPause = milliseconds(pauseMs);
    return reply;
}

TEST_F(HttpClientTest, OnlyAWholeSuccessfulAnswerIsComplete)
{
    LocalHttpServer::Reply reset(200, std::string(20000, 'r'));
    reset.resetMidBody = true;
    LocalHttpServer::Reply endless(200);
    endless.endless = true;
    LocalHttpServer::Reply noLength(200, "until the end");
    noLength.withLength = false;
    const std::string big(2000, 'b');
    const struct {
        const char* path;
        LocalHttpServer::Reply reply;
        bool complete;
    } cases[] = {
        {"/ok", {200, "body"}, true},
        {"/no-length", noLength, true},
        {"/empty", {200, ""}, true},
        {"/missing", {404, "not here"}, false},
        {"/error", {500, "broken"}, false},
        {"/reset", reset, false},
        {"/endless", endless, false},
        {"/too-big", {200, big}, false},            // announced length above the limit
        {"/too-big-unannounced", [&] { LocalHttpServer::Reply r(200, big); r.withLength = false; return r; }(), false},
        {"/loop", LocalHttpServer::Redirect("/loop"), false},
        {"/to-file", LocalHttpServer::Redirect("file:///etc/passwd"), false},
        {"/moved", LocalHttpServer::Redirect("/ok"), true},
    };
    for (const auto& c : cases)
        server.Answer("example.com", c.path, c.reply);
    for (const auto& c : cases) {
        const HttpClient::Response response = HttpClient::Get(std::string("http://example.com") + c.path, 1000);
        EXPECT_EQ(response.complete, c.complete) << c.path;
        if (c.complete && c.reply.status == 200) {
            EXPECT_EQ(response.body, c.reply.body) << c.path;
        } else if (!c.complete) {
            EXPECT_EQ(response.body, "") << c.path;
        }
    }
    EXPECT_EQ(HttpClient::Get("http://example.com/moved", 1000).finalUrl, "http://example.com/ok");
    EXPECT_EQ(server.Requests("example.com", "/loop"), 6);  // the first request and five redirects
}

// A server that keeps the client waiting is given up on, by the transfer's time (nothing comes, or
// the answer stops after its start) or by the lowest speed (it keeps coming, too slowly). Each case
// cuts the one bound it checks to 300 ms, the other staying the fixture's, which only a hang
// reaches; the server would end its answer long after that bound, so a client that did not give up
// would get it whole, and late.
TEST_F(HttpClientTest, AServerThatStallsOrTricklesIsGivenUp)
{
    LocalHttpServer::Reply silent(200, "late");
    silent.delay = std::chrono::seconds(30);
    LocalHttpServer::Reply stopped(200, "body");  // the status line and headers, then nothing for 30 s
    stopped.dripBytes = stopped.body.size();
    stopped.dripPause = std::chrono::seconds(30);
    const HttpClient::Settings patient = Settings();
    const struct {
        const char* path;
        LocalHttpServer::Reply reply;
        long transferTimeoutMs;
        long lowSpeedTimeMs;
    } cases[] = {
        {"/silent", silent, 300, patient.lowSpeedTimeMs},
        {"/stopped", stopped, 300, patient.lowSpeedTimeMs},
        // 20 bytes a second, far below the lowest speed; the whole body would take 5 s.
        {"/trickling", Dripping(std::string(100, 's'), 1, 50), patient.transferTimeoutMs, 300},
    };
    for (const auto& c : cases) {
        server.Answer("example.com", c.path, c.reply);
        HttpClient::Settings settings = patient;
        settings.transferTimeoutMs = c.transferTimeoutMs;
        settings.lowSpeedTimeMs = c.lowSpeedTimeMs;
        HttpClient::SetSettings(settings);
        const int answered = server.Answered();
        const HttpClient::Response response = HttpClient::Get(std::string("http://example.com") + c.path, 1000);
        EXPECT_FALSE(response.complete) << c.path;
        EXPECT_EQ(response.body, "") << c.path;
        EXPECT_EQ(server.Answered(), answered) << c.path;  // the client left before the answer's end
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedFiveTimesAtMost)
{
    for (int i = 0; i < 6; ++i)
        server.Answer("example.com", "/r" + std::to_string(i), LocalHttpServer::Redirect("/r" + std::to_string(i + 1)));
    server.Answer("example.com", "/r6", {200, "there"});
    EXPECT_TRUE(HttpClient::Get("http://example.com/r1", 100).complete);   // five redirects
    EXPECT_FALSE(HttpClient::Get("http://example.com/r0", 100).complete);  // six
}

TEST_F(HttpClientTest, APageIsReadUpToItsLimitThenTheConnectionCloses)
{
    LocalHttpServer::Reply endless(200);
    endless.endless = true;
    server.Answer("example.com", "/endless", endless);
    server.Answer("example.com", "/short", {200, "short page"});
    const HttpClient::Response page = HttpClient::Get("http://example.com/endless", 10000, true);
    EXPECT_TRUE(page.complete);
    EXPECT_EQ(page.body.size(), 10000u);
    EXPECT_EQ(HttpClient::Get("http://example.com/short", 10000, true).body, "short page");
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAddressesAreFetched)
{
    for (const char* url : {"file:///etc/passwd", "ftp://example.com/x", "gopher://example.com/", "example.com/x",
                            "javascript:alert(1)", ""})
        EXPECT_FALSE(HttpClient::Get(url, 1000).complete) << url;
    EXPECT_EQ(server.TotalRequests(), 0);
}

TEST_F(HttpClientTest, AStopRequestEndsARunningTransfer)
{
    LocalHttpServer::Reply endless(200);
    endless.endless = true;
    endless.dripBytes = 2000;
    endless.dripPause = milliseconds(20);
    server.Answer("example.com", "/endless", endless);
    HttpClient::Settings settings = Settings();
    // Without the stop the transfer would outlast the test's time-out.
    settings.transferTimeoutMs = 3600000;
    settings.lowSpeedTimeMs = 3600000;
    HttpClient::SetSettings(settings);

    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread transfer([&] {
        HttpClient::StopScope scope(&stop);
        EXPECT_FALSE(HttpClient::Get("http://example.com/endless", 1LL << 40).complete);
        EXPECT_FALSE(HttpClient::Get("http://example.com/endless", 1000).complete);  // later ones end at once
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a hang reaches it
    while (server.Requests("example.com", "/endless") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    stop = true;
    transfer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(server.Requests("example.com", "/endless"), 1);
}

TEST_F(HttpClientTest, AddressesOfTheUsersOwnNetworkAreKnown)
{
    for (const char* inside : {"127.0.0.1", "127.8.9.10", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1",
                               "169.254.169.254", "0.0.0.0", "100.64.0.1", "224.0.0.251", "255.255.255.255", "::1",
                               "::", "fc00::1", "fd12:3456::1", "fe80::1", "ff02::1", "::ffff:192.168.1.1",
                               "::ffff:127.0.0.1", "64:ff9b::a00:1"})
        EXPECT_TRUE(HttpClient::IsPrivateAddress(inside)) << inside;
    for (const char* outside : {"8.8.8.8", "172.32.0.1", "172.15.255.255", "192.169.0.1", "100.128.0.1",
                                "2001:4860:4860::8888", "::ffff:8.8.8.8", "2a00:1450::1", "not an address"})
        EXPECT_FALSE(HttpClient::IsPrivateAddress(outside)) << outside;
}

// A request is checked on the address it really connects to, after the name was looked up, and after
// every redirect: "localhost" is a name for the machine itself. Only a host the user typed may be
// reached there.
TEST_F(HttpClientTest, RequestsIntoTheUsersOwnNetworkAreRefusedUnlessTyped)
{
    LocalHttpServer inside("127.0.0.2");
    inside.Answer(LocalHttpServer::AnyHost, "/x", {200, "inside"});
    server.Answer(LocalHttpServer::AnyHost, "/x", {200, "the machine itself"});
    server.Answer("example.com", "/away", LocalHttpServer::Redirect("http://localhost:" + std::to_string(server.Port()) + "/x"));
    HttpClient::Settings settings = Settings();
    settings.connectTo = {server.ConnectTo("example.com")};
    HttpClient::SetSettings(settings);
    const std::string urls[] = {inside.Origin() + "/x", "http://localhost:" + std::to_string(server.Port()) + "/x",
                                "http://[::1]:" + std::to_string(server.Port()) + "/x", "http://example.com/away"};
    for (const std::string& url : urls) {
        const HttpClient::Response response = HttpClient::Get(url, 1000);
        EXPECT_FALSE(response.complete) << url;
        EXPECT_TRUE(response.refused) << url;
    }
    EXPECT_EQ(inside.TotalRequests(), 0);
    EXPECT_EQ(server.Requests("localhost", "/x"), 0);
    EXPECT_EQ(server.Requests("example.com", "/away"), 1);  // the page itself, through the tests' route

    HttpClient::PrivateHostsScope typed({"127.0.0.2", "LocalHost"});
    EXPECT_EQ(HttpClient::Get(urls[0], 1000).body, "inside");
    EXPECT_EQ(HttpClient::Get(urls[1], 1000).body, "the machine itself");
    // What is typed is a host, wherever the way to it comes from.
    EXPECT_EQ(HttpClient::Get("http://example.com/away", 1000).body, "the machine itself");
}

// Behind a proxy a name is looked up here, checked, and the proxy asked for a tunnel to that address
// (the proxy, which would look the name up again, never gets the name alone).
TEST_F(HttpClientTest, TheUpperCaseProxyVariableIsHonoured)
{
    TestNameService names;
    names.Answer("example.com", {"127.0.0.2"});
    TestProxy proxy(&names);
    proxy.RouteAllTo("127.0.0.1", server.Port());
    HttpClient::Settings settings = Settings();
    settings.connectTo.clear();
    settings.lookUp = names.Hook();
    settings.outsideStandIns = {"127.0.0.2"};
    HttpClient::SetSettings(settings);
    server.Answer("example.com", "/x", {200, "through the proxy"});
    setenv("HTTP_PROXY", proxy.Url().c_str(), 1);
    const HttpClient::Response response = HttpClient::Get("http://example.com/x", 1000);
    // A name that does not resolve here is not asked for.
    const HttpClient::Response unknown = HttpClient::Get("http://unknown.example/x", 1000);
    unsetenv("HTTP_PROXY");
    EXPECT_EQ(response.body, "through the proxy");
    EXPECT_EQ(proxy.Log(), std::vector<std::string>{"CONNECT 127.0.0.2:80 HTTP/1.1"});
    EXPECT_FALSE(unknown.complete);
    EXPECT_EQ(server.Requests("example.com", "/x"), 1);
    EXPECT_EQ(server.TotalRequests(), 1);
}

}  // namespace
