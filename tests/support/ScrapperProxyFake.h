// A loopback HTTPS stand-in for the metadata proxy (the signed TMDB front at "api/v2/tmdb/"),
// on a high port with a certificate for a test host name from DriveFake's authority. It checks
// each request's signature (HMAC-SHA256 of key + "-" + timestamp under the test secret, within
// a time window), its "host" and its "Accept", and refuses anything unsigned with 401. It keeps
// every request with its query items in order (decoded as the client encodes them) and its
// body, and answers each endpoint ("search", "movie/949", "scrape/tv", ...) with what a test
// gave it, else 404. Hand-written answers sit in tests/support/ScrapperProxyFixtures/.
//
//     ScrapperProxyFake proxy;                       // "proxy.lumora.test"
//     proxy.serve("GET", "scrape/movie", ScrapperProxyFake::fixture("scrape-movie-match.json"));
//     ... ScrapperServerApiV2::make({proxy.apiHost(), proxy.apiKey(), proxy.apiKeySecret()}) ...
//     proxy.requests("scrape/movie").back().items   // [("file_name", "..."), ...]
//
// A scan's files get answers of their own, by the request's file: the "file_name" item of a
// name scrape (the file's name without its extension, trimmed: "Heat.1995" for Heat.1995.mkv),
// the "content_hash" item of a hash lookup. A file answer comes before the endpoint's answers;
// a file without one falls through to them.
//
//     proxy.serveFile("scrape/movie", "Heat.1995", ScrapperProxyFake::movieMatch());
//     proxy.serveFile("scrape/tv", "Breaking.Bad.S01E02", ScrapperProxyFake::showMatch());
//     proxy.serveFile("scrape/hash", "dbx-hash-1", ScrapperProxyFake::hashHintMovie());
//     proxy.serveFile("scrape/movie", "Slow.2001", ScrapperProxyFake::slow(ScrapperProxyFake::noMatch()));
//     ... proxy.releaseStalled();                    // the slow answers go out
#pragma once

#include "tests/support/DriveFake.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScrapperProxyFake {
public:
    struct Request {
        std::string method;
        std::string endpoint; // the path after "/api/v2/tmdb/"
        std::vector<std::pair<std::string, std::string>> items;
        std::string host, accept, contentType, timestamp, token;
        std::string body;
        bool signatureValid = false;

        std::optional<std::string> item(const std::string& name) const;
        std::vector<std::string> itemNames() const;
    };
    using Response = DriveFake::Response;

    // Its certificate names `hostName` alone; the client reaches it through the resolver's
    // cached address (127.0.0.1) or a connect-to mapping.
    explicit ScrapperProxyFake(std::string hostName = "proxy.lumora.test");

    bool ready() const { return http_.ready(); }
    int port() const { return http_.port(); }
    const std::string& hostName() const { return hostName_; }
    std::string apiHost() const; // hostName + ":" + port, the client's host setting
    static std::string apiKey() { return "8b0c6d1e-4f2a-4c3b-9e5d-7a1f2b3c4d5e"; }
    static std::string apiKeySecret() { return "test-signing-key-20c"; } // 20 characters, test only

    // The Unix time signatures are checked against (±300 s); the system clock when none.
    void setSigningTime(std::optional<int64_t> seconds);
    // Answers every later request for the endpoint; `serveOnce` answers only the next one, before
    // the lasting answer.
    void serve(const std::string& method, const std::string& endpoint, Response response);
    void serveOnce(const std::string& method, const std::string& endpoint, Response response);

    // Answers every later GET of `endpoint` for `file` (its "file_name" item, or for
    // "scrape/hash" its "content_hash" item), ahead of serveOnce and serve.
    void serveFile(const std::string& endpoint, const std::string& file, Response response);
    // The answers a scan meets, from the fixtures: Heat (949) as a movie, Breaking Bad (1396)
    // with seasons 1 and 2 as a show (no corrections: the file keeps its season and episode),
    // nothing found (code 3), the scrape failed (code 500), and a movie hash hint (Heat) in place
    // of a match. Heat and Breaking Bad carry a poster and a backdrop.
    static Response movieMatch();
    static Response showMatch();
    static Response noMatch();
    static Response failed();
    static Response hashHintMovie();
    // The answer held after the request is logged, until releaseStalled(); the client gives up
    // after 30 s, so a test releases it before that.
    static Response slow(Response response);

    std::vector<Request> requests(const std::string& endpoint) const;
    std::vector<Request> requests() const;
    bool waitForRequests(const std::string& endpoint, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    void releaseStalled() { http_.releaseStalled(); }
    DriveFake& http() { return http_; }

    // A fixture's text, by file name; empty when it cannot be read.
    static std::string fixtureText(const std::string& name);
    // A 200 JSON answer with the fixture's text.
    static Response fixture(const std::string& name, int status = 200);
    // The signature the proxy expects for `timestamp`, as the client must send it.
    static std::string expectedToken(const std::string& timestamp);

private:
    Response answer(const DriveFake::Request& in);

    std::string hostName_;
    DriveFake http_;
    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::optional<int64_t> signingTime_;
    std::vector<Request> log_;
    using Answers = std::vector<std::pair<std::pair<std::string, std::string>, Response>>;
    void keep(Answers& answers, std::pair<std::string, std::string> key, Response response);

    Answers once_, lasting_; // by (method, endpoint)
    Answers byFile_;         // by (endpoint, file) of GET requests
};
