// A loopback HTTPS server standing in for the cloud drives' web services: their OAuth
// endpoints, sign-in pages and APIs. Its certificate is signed by a test certificate authority
// made once per test program; a client trusts it by adding caCertificateFile() to its trusted
// authorities (URLSessionConfiguration::trustCertificateAuthorities), with verification on.
//
//     DriveFake fake;
//     fake.route("POST", "/oauth2/token", [](const DriveFake::Request& r) {
//         return DriveFake::Response::json(R"({"access_token":"a"})");
//     });
//     fake.script("POST", "/oauth2/token", {DriveFake::Response::withStatus(400, "{}")}); // next one only
//     ... fake.url("/oauth2/token") ...
//     EXPECT_EQ(fake.requests("/oauth2/token").back().formField("grant_type"), "refresh_token");
//
// A request is answered by the first scripted answer left for its method and path, else by the
// route, else 404. Answers may stall (until released, or for a while), drop the connection
// after the headers, or carry any status, type and body. Every request is logged with its
// headers, body and arrival time before it is answered. All members are thread-safe; the
// destructor releases stalled answers and stops the server.
//
// The drives' APIs sit on top of it, one class each, for every drive test to reuse:
// AliyunDriveFakeAPI (DriveFakeAliyun.h), BaiduDriveFakeAPI (DriveFakeBaidu.h) and
// DropboxFakeAPI (DriveFakeDropbox.h, two fakes: the API host and the content host).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DriveFake {
public:
    struct Request {
        std::string method;
        std::string path;  // percent-decoded, without the query
        std::string query; // raw, without '?'
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // A multipart/form-data body as the server parsed it (part name -> content); the server
        // answers 400 itself to a body that breaks the form, and then `body` stays empty.
        std::vector<std::pair<std::string, std::string>> parts;
        std::chrono::steady_clock::time_point time;

        std::string header(const std::string& name) const; // case-insensitive, empty when absent
        std::optional<std::string> queryItem(const std::string& name) const; // decoded
        std::optional<std::string> formField(const std::string& name) const; // of a form body
    };

    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers;
        // Held after the request is logged until releaseStalled() (or the fake ends).
        bool stallUntilReleased = false;
        // Held this long (real time) before answering.
        std::chrono::milliseconds delay{0};
        // Headers go out, then the connection closes without a body.
        bool dropConnection = false;

        static Response json(std::string body, int status = 200);
        static Response text(std::string body, int status = 200);
        static Response html(std::string body);
        static Response withStatus(int code, std::string body = {});
        static Response redirect(std::string location, int code = 302);
        static Response stalled();
        static Response dropped();
    };

    using Handler = std::function<Response(const Request&)>;

    DriveFake();
    // Presents a certificate for `leafHostName` alone (a DNS name, lower case) from the same
    // authority, for clients that reach a named host on loopback.
    explicit DriveFake(const std::string& leafHostName);
    ~DriveFake();
    DriveFake(const DriveFake&) = delete;
    DriveFake& operator=(const DriveFake&) = delete;

    // False when the certificates or the socket could not be made.
    bool ready() const;
    int port() const;
    std::string baseURL() const;                    // "https://127.0.0.1:<port>"
    std::string url(const std::string& path) const; // baseURL() + path

    void route(const std::string& method, const std::string& path, Handler handler);
    void route(const std::string& method, const std::string& path, Response response);
    // Answers every path under `prefix` that has no route of its own; the longest prefix wins.
    void routePrefix(const std::string& method, const std::string& prefix, Handler handler);
    // One-shot answers served, in order, before the route.
    void script(const std::string& method, const std::string& path, std::vector<Response> responses);
    void removeRoute(const std::string& method, const std::string& path);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;
    std::size_t requestCount(const std::string& path) const;
    void clearLog();
    // Logged bodies keep at most this many bytes (benchmarks of large uploads keep none).
    void setLoggedBodyLimit(std::size_t bytes);
    // Blocks until `count` requests for `path` were logged, or `timeout` passes.
    bool waitForRequests(const std::string& path, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Lets every stalled answer go out (as the status and body it carries).
    void releaseStalled();

    // The PEM file of the test certificate authority; empty when it could not be made.
    static std::string caCertificateFile();
    // The PEM certificate and key for 127.0.0.1 that this authority signed, for other loopback
    // fakes that serve https; both empty when they could not be made.
    static std::pair<std::string, std::string> serverCertificateFiles();

    // Fakes made after this call send their answers at once (TCP_NODELAY), as a real server does.
    // Otherwise an answer's body waits for the client's delayed acknowledgement of its headers,
    // about 40 ms a request on a kept-alive connection. For benchmarks that time many small
    // requests; the tests keep the default.
    static void sendAnswersAtOnce(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The browser's part of a sign-in: loads `url` (trusting the test authority) and follows
// redirects while they stay on http(s); gives the first Location that leaves them, the app URL a
// browser would hand to the desktop. None when a page answers without such a redirect.
std::optional<std::string> followToAppURL(const std::string& url, int maxHops = 10);
