#ifndef BRIMLOCK_TESTS_WEB_CACHE_NAME_SERVICE_H
#define BRIMLOCK_TESTS_WEB_CACHE_NAME_SERVICE_H

// A name service of the test's own and a small HTTP proxy of its own, both in the test process, for
// the cases a hostile DNS server makes: a name that answers one address and, looked up again, another
// (DNS rebinding). The client is given the service through HttpClient::Settings::lookUp; the proxy
// looks names up in it too, as a real proxy looks them up again in the real DNS.
//
// Only loopback addresses are ever connected to: the service's answers are the test's, and the
// proxy refuses any other target.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestNameService {
public:
    // The n-th look-up of the name gets the n-th answer, the last one every time after.
    void Answer(const std::string& name, std::vector<std::string> answers)
    {
        std::lock_guard<std::mutex> lock(mutex);
        zone[Lower(name)] = std::move(answers);
    }

    std::vector<std::string> LookUp(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string key = Lower(name);
        const int n = queries[key]++;
        const auto it = zone.find(key);
        if (it == zone.end() || it->second.empty())
            return {};
        return {it->second[std::min(static_cast<size_t>(n), it->second.size() - 1)]};
    }

    int LookUps(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return queries[Lower(name)];
    }

    std::function<std::vector<std::string>(const std::string&)> Hook()
    {
        return [this](const std::string& name) { return LookUp(name); };
    }

private:
    static std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }

    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> zone;
    std::map<std::string, int> queries;
};

// A forward proxy on 127.0.0.1: CONNECT tunnels, and requests in absolute form passed on (their Host
// header as it came). A target named by a name is looked up in the test's name service at the time of
// the request; with a route set, every target is carried to that one server instead (a proxy that
// stands for the whole web). Like most proxies in offices and schools it may be told to tunnel only to
// some ports (443), refusing a tunnel elsewhere with 403 Forbidden or by closing the connection.
class TestProxy {
public:
    explicit TestProxy(TestNameService* names_) : names(names_)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 64);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~TestProxy()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            for (int fd : open)
                shutdown(fd, SHUT_RDWR);
        }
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

    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
    int Port() const { return port; }

    // Every target to this loopback server.
    void RouteAllTo(const std::string& address, int targetPort)
    {
        std::lock_guard<std::mutex> lock(mutex);
        routeAddress = address;
        routePort = targetPort;
    }

    // Tunnels only to these ports; a CONNECT to any other is refused, with an answer of 403 or, with
    // silently set, by closing the connection.
    void TunnelOnlyTo(std::vector<int> ports, bool silently = false)
    {
        std::lock_guard<std::mutex> lock(mutex);
        tunnelPorts = std::move(ports);
        tunnelRefusedSilently = silently;
        tunnelLimited = true;
    }

    // The request lines received ("CONNECT 127.0.0.2:8080 HTTP/1.1", "GET http://a.test/ HTTP/1.1").
    std::vector<std::string> Log() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

private:
    TestNameService* names;
    int listener = -1;
    int port = 0;
    std::thread acceptor;
    mutable std::mutex mutex;
    bool stopping = false;
    std::vector<int> open;
    std::vector<std::thread> workers;
    std::vector<std::string> log;
    std::string routeAddress;
    int routePort = 0;
    bool tunnelLimited = false;
    bool tunnelRefusedSilently = false;
    std::vector<int> tunnelPorts;

    // 0: the tunnel is allowed; 1: refused with an answer; 2: refused without one.
    int TunnelRefusal(int targetPort)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!tunnelLimited || std::find(tunnelPorts.begin(), tunnelPorts.end(), targetPort) != tunnelPorts.end())
            return 0;
        return tunnelRefusedSilently ? 2 : 1;
    }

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

    static bool SendAll(int fd, const char* data, size_t n)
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

    // A connection to host:port, host a loopback address or a name the service answers with one.
    int Dial(const std::string& host, int targetPort)
    {
        std::string address = host;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!routeAddress.empty()) {
                address = routeAddress;
                targetPort = routePort;
            }
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(targetPort));
        if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
            const std::vector<std::string> answers = names->LookUp(address);
            if (answers.empty() || inet_pton(AF_INET, answers[0].c_str(), &target.sin_addr) != 1)
                return -1;
        }
        if ((ntohl(target.sin_addr.s_addr) >> 24) != 127)
            return -1;  // never anywhere but this machine
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            close(fd);
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex);
        open.push_back(fd);
        return fd;
    }

    // Carries bytes both ways until both sides ended.
    static void Relay(int a, int b, std::string pending)
    {
        if (!pending.empty() && !SendAll(b, pending.data(), pending.size()))
            return;
        bool aOpen = true, bOpen = true;
        char buffer[16384];
        while (aOpen || bOpen) {
            pollfd fds[2] = {{a, static_cast<short>(aOpen ? POLLIN : 0), 0}, {b, static_cast<short>(bOpen ? POLLIN : 0), 0}};
            if (poll(fds, 2, 60000) <= 0)  // idle that long: only a hang
                return;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].revents == 0)
                    continue;
                const int from = i == 0 ? a : b, to = i == 0 ? b : a;
                const ssize_t got = recv(from, buffer, sizeof buffer, 0);
                if (got <= 0 || !SendAll(to, buffer, static_cast<size_t>(got))) {
                    (i == 0 ? aOpen : bOpen) = false;
                    shutdown(to, SHUT_WR);
                }
            }
        }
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
        }
        const size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos)
            return Finish(fd, -1);
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard<std::mutex> lock(mutex);
            log.push_back(line);
        }
        const size_t a = line.find(' '), b = line.rfind(' ');
        if (a == std::string::npos || b <= a)
            return Finish(fd, -1);
        const std::string method = line.substr(0, a), target = line.substr(a + 1, b - a - 1);
        if (method == "CONNECT") {
            const size_t colon = target.rfind(':');
            std::string host = target.substr(0, colon);
            if (host.size() > 2 && host.front() == '[')
                host = host.substr(1, host.size() - 2);
            const int refusal = colon == std::string::npos ? 0 : TunnelRefusal(std::atoi(target.c_str() + colon + 1));
            if (refusal != 0) {
                const std::string answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
                if (refusal == 1)
                    SendAll(fd, answer.data(), answer.size());
                return Finish(fd, -1);
            }
            const int upstream = colon == std::string::npos ? -1 : Dial(host, std::atoi(target.c_str() + colon + 1));
            const std::string answer = upstream < 0 ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"
                                                    : "HTTP/1.1 200 Connection established\r\n\r\n";
            if (SendAll(fd, answer.data(), answer.size()) && upstream >= 0)
                Relay(fd, upstream, head.substr(end + 4));
            return Finish(fd, upstream);
        }
        if (target.compare(0, 7, "http://") != 0)
            return Finish(fd, -1);
        const size_t slash = target.find('/', 7);
        const std::string authority = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        const std::string path = slash == std::string::npos ? "/" : target.substr(slash);
        const size_t colon = authority.rfind(':');
        const std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
        const int targetPort = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
        const int upstream = Dial(host, targetPort);
        if (upstream < 0) {
            const std::string answer = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            SendAll(fd, answer.data(), answer.size());
            return Finish(fd, -1);
        }
        const std::string request = method + " " + path + line.substr(b) + head.substr(line.size());
        Relay(fd, upstream, request);
        Finish(fd, upstream);
    }

    void Finish(int fd, int upstream)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int f : {fd, upstream}) {
            const auto it = std::find(open.begin(), open.end(), f);
            if (f < 0 || it == open.end())
                continue;
            open.erase(it);
            close(f);
        }
    }
};

#endif
