// A loopback HTTP/1.1 server for the download tests: serves canned responses by path on
// 127.0.0.1 from a thread, one connection at a time, and counts the requests it answered.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace import_test {

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string extra_headers;  // each ending in "\r\n"
};

class HttpServer {
public:
    // Binding to port 0 in the zeroed sockaddr_in lets the kernel pick a free loopback port, which
    // getsockname reads back into port_ before the thread starts, so url() is usable as soon as
    // the constructor returns.
    explicit HttpServer(std::map<std::string, HttpResponse> routes) : routes_(std::move(routes))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The serving thread reads routes_ without a lock, so the routes are fixed at
        // construction.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer()
    {
        // Shutting down the listener wakes the blocked accept, which then returns an error, so
        // serve returns and join can finish.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }

    // A port on which nothing listens (bound, then released).
    static int closed_port()
    {
        // Port 0 again lets the kernel choose; the socket is closed without ever listening, so a
        // connection to that port finds no listener.
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }

private:
    void serve()
    {
        while (!stopping_) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            // Only the request head is read, up to the blank line; any further bytes are drained
            // after the response.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            // The path is the text between the first two spaces of the request line, so "GET /busy
            // HTTP/1.1" gives "/busy".
            size_t start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            // Every request is counted before routing, so a 404 for an unknown path counts too.
            ++requests_;
            auto it = routes_.find(path);
            HttpResponse response = it == routes_.end() ? HttpResponse{404, "not found", ""} : it->second;
            // The reason phrase is a fixed X; clients only see the status code.
            std::string head = "HTTP/1.1 " + std::to_string(response.status) + " X\r\n" + response.extra_headers;
            // A route may set its own Content-Length, as /huge does with an empty body, to
            // announce a size it never sends.
            if (response.extra_headers.find("Content-Length") == std::string::npos)
                head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            std::string all = head + response.body;
            size_t done = 0;
            while (done < all.size()) {
                // MSG_NOSIGNAL keeps a client that already hung up from raising SIGPIPE in the
                // test process.
                ssize_t n = ::send(client, all.data() + done, all.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            ::shutdown(client, SHUT_WR);
            // Half-closing and then draining until the client closes keeps unread request bytes
            // from turning the close into a reset that could cut the response short.
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(client);
        }
    }

    std::map<std::string, HttpResponse> routes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    // Atomic because the test thread reads it through requests() while serve increments it.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace import_test
