// A loopback HTTP/1.1 server for methods cpp-httplib refuses (PROPFIND, MKCOL, MOVE, COPY):
// every request goes to one handler, which may take its time (a slow folder), and the
// answer closes the connection. Header fields are kept as they came, in order.
//
//     RawHttpFake fake([](const RawHttpFake::Request& r) {
//         return RawHttpFake::Response{207, "<multistatus .../>", {{"Content-Type", "text/xml"}}};
//     });
//     ... fake.url("/dav/") ...
//
// The handler runs on a thread of the connection; it may wait on stopping() to end early.
// The destructor stops the server, also while handlers wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RawHttpFake {
public:
    struct Request {
        std::string method;
        std::string target;  // as sent: path and query, still percent-encoded
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // First header named `name` (case-insensitive), empty when absent.
        std::string header(const std::string& name) const;
        std::string path() const;   // the target without its query
        std::string query() const;  // without "?", empty when absent
    };
    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // After `body`: `repeated` sent `repeat` times, then `tail`, made as they go out (a
        // listing far larger than the test could hold). `endless` sends `repeated` until the
        // client goes, without a Content-Length.
        std::string repeated;
        std::size_t repeat = 0;
        std::string tail;
        bool endless = false;
        // The head promises `body` but the connection closes before it: a broken transfer.
        bool cutBody = false;
    };
    using Handler = std::function<Response(const Request&)>;

    // Listens on `address` (a loopback address, IPv4 or IPv6); throws std::runtime_error when it
    // cannot.
    explicit RawHttpFake(Handler handler, const std::string& address = "127.0.0.1");
    ~RawHttpFake();
    RawHttpFake(const RawHttpFake&) = delete;
    RawHttpFake& operator=(const RawHttpFake&) = delete;

    int port() const;
    std::string baseURL() const;                     // "http://<address>:<port>"
    std::string url(const std::string& path) const;  // baseURL() + path
    std::vector<Request> requests() const;           // oldest first, logged before the handler runs
    // Blocks until `count` requests matched, or `timeout` passed.
    bool waitForRequests(const std::function<bool(const Request&)>& match, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // True once the destructor began: a waiting handler should return.
    bool stopping() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
