// A loopback HTTP server that a test configures case by case, for what a real server on
// loopback cannot be made to do on demand: throttled or stalled bodies, connections dropped
// mid-body, no Content-Length, odd headers, and a log of every request it saw.
//
//     HttpFake fake;                                  // listening on 127.0.0.1:<ephemeral>
//     fake.route("/a.mkv", HttpFake::Response::file(path));
//     auto slow = HttpFake::Response::bytes(data);
//     slow.bytesPerSecond = 100'000;
//     fake.route("/slow", slow);
//     fake.route("/api", [](const HttpFake::Request& r) { return HttpFake::Response::text("{}"); });
//     ... fake.url("/a.mkv") ...
//     EXPECT_EQ(fake.rangeRequestCount("/a.mkv"), 2u);
//
// Routes match the path exactly (the query is not part of it); an unknown path answers 404.
// Routes may change while the server runs. All members are thread-safe. The destructor stops
// the server promptly, also while bodies are stalled or throttled.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HttpFake {
public:
    struct Request {
        std::string method;
        std::string path;   // percent-decoded, without the query
        std::string query;  // raw, without '?'
        std::vector<std::pair<std::string, std::string>> headers;  // ordered by name
        std::string body;
        std::string range;  // the Range header, empty when absent
        // With KeepHeaderLines: the header lines exactly as the client sent them, in order and
        // without their CR LF (the request line left out). Empty otherwise.
        std::vector<std::string> headerLines;

        // First header named `name` (case-insensitive), empty when absent.
        std::string header(const std::string& name) const;
    };

    // How the body goes out when the response is not 206/416 from a range.
    enum class Framing {
        contentLength,  // Content-Length header
        chunked,        // Transfer-Encoding: chunked, no length
        untilClose,     // no length, body ends when the connection closes
    };

    struct Response {
        int status = 200;
        std::string body;  // or the contents of `file` (read when the route is set)
        std::string contentType = "application/octet-stream";
        std::vector<std::pair<std::string, std::string>> headers;  // extra headers, sent as given

        // Answer a Range header from `body` (206 + Content-Range, 416 when unsatisfiable)
        // and send Accept-Ranges: bytes. Only for status 200.
        bool ranges = true;
        Framing framing = Framing::contentLength;
        std::size_t bytesPerSecond = 0;  // 0: as fast as the socket takes
        std::optional<std::size_t> dropAfter;  // close the connection after this many body bytes
        std::chrono::milliseconds stall{0};  // after the headers, send nothing for this long
        // With `stall`: the body stalls once it reaches this byte offset of the whole body
        // (also in a range answer that starts there), instead of after the headers.
        std::optional<std::size_t> stallAt;
        // With `stallAt` (and no `stall`): past it, one byte every this long, a server that keeps
        // the connection alive without getting anywhere.
        std::chrono::milliseconds trickle{0};
        // The body is `body` sent this many times over, made as it goes out: a hostile server's
        // answer far larger than the test could hold (with Framing::untilClose or chunked, an
        // answer that does not end while the client reads).
        std::size_t repeat = 1;

        // Checked before anything else; a mismatch answers 401 with WWW-Authenticate.
        std::string basicUser, basicPassword;  // both empty: no basic check
        std::string bearerToken;               // empty: no bearer check

        // The body stops at byte `at`: nothing more for ten minutes, or with `trickleEvery` one
        // byte each time that passes.
        Response& stopAt(std::size_t at, std::optional<std::chrono::milliseconds> trickleEvery = std::nullopt);

        static Response bytes(std::string data, std::string contentType = "application/octet-stream");
        static Response file(const std::string& path, std::string contentType = "application/octet-stream");
        static Response text(std::string body, std::string contentType = "text/plain; charset=utf-8");
        static Response withStatus(int code, std::string body = {});
        // 301, 302, 303, 307 or 308 with a Location header.
        static Response redirect(std::string location, int code = 302);
    };

    using Handler = std::function<Response(const Request&)>;

    HttpFake();  // starts listening on 127.0.0.1; throws std::runtime_error when it cannot
    // Also keeps each request's header lines as received (Request::headerLines): the server
    // then listens behind a small relay of its own that reads the raw request heads.
    struct KeepHeaderLines {};
    explicit HttpFake(KeepHeaderLines);
    // Listening on another loopback address (e.g. "127.0.0.2"): a second host to redirect to.
    // With `port`, on that port only (throws when it is taken); 0: an ephemeral one.
    explicit HttpFake(const std::string& address, int port = 0);
    ~HttpFake();
    HttpFake(const HttpFake&) = delete;
    HttpFake& operator=(const HttpFake&) = delete;

    void route(const std::string& path, Response response);
    void route(const std::string& path, Handler handler);
    void removeRoute(const std::string& path);

    int port() const;
    std::string baseURL() const;                     // "http://<address>:<port>"
    std::string url(const std::string& path) const;  // baseURL() + path

    // The request log, oldest first. A request is logged before it is answered.
    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;
    std::size_t requestCount(const std::string& path) const;
    std::size_t rangeRequestCount(const std::string& path) const;  // requests with a Range header
    std::size_t bytesSent(const std::string& path) const;  // body bytes written for the path
    void clearLog();

    // Blocks until `count` requests for `path` were logged, or `timeout` passes.
    bool waitForRequests(const std::string& path, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
