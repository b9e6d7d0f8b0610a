#ifndef BRIMLOCK_TESTS_SUPPORT_LOCAL_HTTP_SERVER_H
#define BRIMLOCK_TESTS_SUPPORT_LOCAL_HTTP_SERVER_H

// A small HTTP/1.1 server for tests, on 127.0.0.1 (or another loopback address, such as 127.0.0.2
// standing in for a machine of the user's own network) and a port of the system's choosing, running in
// threads of the test process. Answers are scripted per site name and path (status, body, headers,
// delay, a body dripped in pieces, a connection reset in the middle of the body, an endless body,
// redirects); every request is counted and logged. Each connection carries one request and is closed
// after the answer. It speaks plain HTTP only: a connection that opens with anything but a request
// line (an https client's handshake) is closed at once, uncounted.
//
// Site names reach the server through the client's connect-to setting (ConnectTo() routes every name
// and port here), or through the server used as a proxy, in which case requests come in absolute form.
//
//     LocalHttpServer server;
//     server.Answer("example.com", "/", {200, "<html>...</html>"});
//     server.Answer("example.com", "/favicon.ico", LocalHttpServer::Redirect("/img/icon.ico"));
//     server.Script("slow.test", "/x", {first, second});   // n-th request gets the n-th answer
//     ... server.Requests("example.com", "/favicon.ico") ...

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // extra header lines
        std::chrono::milliseconds delay{0};     // waited before the status line
        size_t dripBytes = 0;                   // when set, the body goes out in pieces of this size ...
        std::chrono::milliseconds dripPause{0}; // ... with this pause before each
        bool resetMidBody = false;   // announces the whole length, sends half the body, then resets
        bool endless = false;        // a body without length that never ends (until the client goes)
        bool withLength = true;      // without: the body ends with the connection

        Reply() = default;
        Reply(int status_, std::string body_ = std::string()) : status(status_), body(std::move(body_)) {}
    };

    struct Request {
        std::string method;
        std::string host;      // without port
        std::string target;    // path and query
        bool absoluteForm;     // "GET http://host/path": the client took the server for a proxy
    };

    static Reply Redirect(const std::string& location, int status = 302)
    {
        Reply reply(status, "<html>moved</html>");
        reply.headers.push_back({"Location", location});
        return reply;
    }

    // Any site name not scripted by name: routes for the host "*".
    static constexpr const char* AnyHost = "*";

    // On a port of the system's choosing, or on the one wanted (Listening() tells whether it was free).
    explicit LocalHttpServer(const char* host = "127.0.0.1", int wantedPort = 0) : listenAddress(host)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, host, &address.sin_addr);
        address.sin_port = htons(static_cast<uint16_t>(wantedPort));
        listening = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    listen(listener, 128) == 0;
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LocalHttpServer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            for (int fd : open)
                shutdown(fd, SHUT_RDWR);
        }
        wake.notify_all();
        shutdown(listener, SHUT_RDWR);
        close(listener);
        acceptor.join();
        std::vector<std::thread> finishing;
        {
            std::lock_guard<std::mutex> lock(mutex);
            finishing.swap(workers);
        }
        for (std::thread& worker : finishing)
            worker.join();
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port; }
    bool Listening() const { return listening; }
    std::string Origin() const { return "http://" + listenAddress + ":" + std::to_string(port); }
    // A connect-to entry that sends every site name and port to this server.
    std::string ConnectTo() const { return "::" + listenAddress + ":" + std::to_string(port); }
    // One that sends a host and port only.
    std::string ConnectTo(const std::string& host, int hostPort = 80) const
    {
        return host + ":" + std::to_string(hostPort) + ":" + listenAddress + ":" + std::to_string(port);
    }

    void Answer(const std::string& host, const std::string& path, const Reply& reply) { Script(host, path, {reply}); }
    void Script(const std::string& host, const std::string& path, std::vector<Reply> replies)
    {
        std::lock_guard<std::mutex> lock(mutex);
        routes[{host, path}] = std::move(replies);
    }

    int Requests(const std::string& host, const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = counts.find({host, path});
        return it == counts.end() ? 0 : it->second;
    }
    int TotalRequests() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(log.size());
    }
    // Replies sent to their end (a status line and the whole body).
    int Answered() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return answered;
    }
    std::vector<Request> Log() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

private:
    using Route = std::pair<std::string, std::string>;

    std::string listenAddress;
    int listener = -1;
    int port = 0;
    bool listening = false;
    std::thread acceptor;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<int> open;
    std::vector<std::thread> workers;
    std::map<Route, std::vector<Reply>> routes;
    std::map<Route, int> counts;
    std::vector<Request> log;
    int answered = 0;

    void AcceptLoop()
    {
        for (;;) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> lock(mutex);
            if (fd < 0 || stopping) {
                if (fd >= 0)
                    close(fd);
                if (stopping)
                    return;
                continue;
            }
            open.push_back(fd);
            workers.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Waits, unless the server stops first; false when it stops.
    bool Pause(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, time, [this] { return stopping; });
    }

    bool Send(int fd, const char* data, size_t n)
    {
        while (n > 0) {
            const ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            n -= static_cast<size_t>(sent);
        }
        return true;
    }

    static std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }

    static bool ParseRequest(const std::string& head, Request& request)
    {
        const size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const size_t a = line.find(' '), b = line.rfind(' ');
        if (a == std::string::npos || b <= a)
            return false;
        request.method = line.substr(0, a);
        std::string target = line.substr(a + 1, b - a - 1);
        request.absoluteForm = target.compare(0, 7, "http://") == 0;
        std::string host;
        if (request.absoluteForm) {
            const size_t slash = target.find('/', 7);
            host = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
            target = slash == std::string::npos ? "/" : target.substr(slash);
        } else {
            const std::string lower = Lower(head);
            const size_t h = lower.find("\r\nhost:");
            if (h != std::string::npos) {
                const size_t start = head.find_first_not_of(' ', h + 7);
                host = head.substr(start, head.find("\r\n", start) - start);
            }
        }
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos)
            host.resize(colon);
        request.host = Lower(host);
        request.target = target;
        return true;
    }

    // The reply for a request (counted), or 404 for a route nobody scripted.
    Reply Pick(const Request& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(request);
        const Route route{request.host, request.target};
        const int n = counts[route]++;
        auto it = routes.find(route);
        if (it == routes.end())
            it = routes.find({AnyHost, request.target});
        if (it == routes.end() || it->second.empty())
            return Reply(404, "<html>not found</html>");
        const std::vector<Reply>& replies = it->second;
        return replies[std::min(static_cast<size_t>(n), replies.size() - 1)];
    }

    void Serve(int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<size_t>(got));
            // A request line begins with its method's capitals; anything else (a TLS handshake: the
            // site was asked over https) is ended at once, as a web server ends what it cannot
            // parse. The client's handshake then fails there, not when its own time-out comes.
            if (!std::isupper(static_cast<unsigned char>(head[0])))
                break;
        }
        Request request;
        const bool reset = head.find("\r\n\r\n") != std::string::npos && ParseRequest(head, request) &&
                           Answer(fd, Pick(request));
        Close(fd, reset);
    }

    // Sends the reply; true when the connection is to end with a reset.
    bool Answer(int fd, const Reply& reply)
    {
        if (reply.delay.count() > 0 && !Pause(reply.delay))
            return false;
        std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nConnection: close\r\n";
        for (const auto& header : reply.headers)
            text += header.first + ": " + header.second + "\r\n";
        if (reply.withLength && !reply.endless)
            text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        text += "\r\n";
        if (!Send(fd, text.data(), text.size()))
            return false;
        if (reply.endless) {
            const std::string piece(reply.dripBytes > 0 ? reply.dripBytes : 4096, 'x');
            while ((reply.dripPause.count() == 0 || Pause(reply.dripPause)) && Send(fd, piece.data(), piece.size()))
                if (Stopping())
                    break;
            return false;
        }
        const size_t end = reply.resetMidBody ? reply.body.size() / 2 : reply.body.size();
        const size_t step = reply.dripBytes > 0 ? reply.dripBytes : std::max<size_t>(end, 1);
        for (size_t at = 0; at < end; at += step) {
            if (reply.dripPause.count() > 0 && !Pause(reply.dripPause))
                return false;
            if (!Send(fd, reply.body.data() + at, std::min(step, end - at)))
                return false;
        }
        if (!reply.resetMidBody) {
            std::lock_guard<std::mutex> lock(mutex);
            ++answered;
        }
        return reply.resetMidBody;
    }

    bool Stopping()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }

    // Closes a connection once; reset: with a TCP reset instead of an orderly end.
    void Close(int fd, bool reset)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = std::find(open.begin(), open.end(), fd);
        if (it == open.end())
            return;
        open.erase(it);
        if (reset) {
            linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else {
            shutdown(fd, SHUT_WR);
        }
        close(fd);
    }
};

#endif
