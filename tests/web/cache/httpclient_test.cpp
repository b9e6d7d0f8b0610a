// The HTTP client's bounds, against a local server: what counts as a whole answer, and what ends a
// transfer (size, time, speed, redirects, schemes, a stop request).
#include "tests/web/cache/web_fixture.h"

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
    LocalHttpServer::Reply late(200, "late");
    late.delay = milliseconds(1000);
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
        {"/late", late, false},                      // beyond the transfer time
        {"/slow", Dripping(std::string(100, 's'), 1, 50), false},  // below the lowest speed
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Requests("example.com", "/endless") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    stop = true;
    transfer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(server.Requests("example.com", "/endless"), 1);
}

TEST_F(HttpClientTest, TheUpperCaseProxyVariableIsHonoured)
{
    HttpClient::Settings settings = Settings();
    settings.connectTo.clear();
    HttpClient::SetSettings(settings);
    server.Answer("example.com", "/x", {200, "through the proxy"});
    setenv("HTTP_PROXY", server.Origin().c_str(), 1);
    const HttpClient::Response response = HttpClient::Get("http://example.com/x", 1000);
    unsetenv("HTTP_PROXY");
    EXPECT_EQ(response.body, "through the proxy");
    ASSERT_EQ(server.Log().size(), 1u);
    EXPECT_TRUE(server.Log()[0].absoluteForm);
}

}  // namespace
