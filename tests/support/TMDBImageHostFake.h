// A loopback stand-in for TMDB's image host or for the makers' mirror of it: serves image paths
// ("/t/p/original/abc.jpg") with what the test gave each, else 404. Made with a name, it is the
// mirror: its certificate (from DriveFake's authority) names that host alone, and a request
// whose "host" is not that name (with its port) gets 421. Without one, it is the TMDB host,
// reached by the name "localhost" (its certificate names it) as the app reaches TMDB by name.
//
//     TMDBImageHostFake tmdb;                          // host(): "localhost:<port>"
//     TMDBImageHostFake mirror("tmdb-image.lumora.app"); // host(): "tmdb-image.lumora.app:<port>"
//     tmdb.serve("/t/p/original/p.jpg", TMDBImageHostFake::Response::text("bytes"));
#pragma once

#include "tests/support/DriveFake.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TMDBImageHostFake {
public:
    using Response = DriveFake::Response;

    explicit TMDBImageHostFake(std::optional<std::string> mirrorName = std::nullopt);

    bool ready() const { return http_->ready(); }
    int port() const { return http_->port(); }
    // The host setting that reaches it: the mirror's "name:port", or "localhost:port".
    std::string host() const;
    // Forgets the images served and the requests seen.
    void reset();

    void serve(const std::string& path, Response response);
    std::vector<DriveFake::Request> requests(const std::string& path) const { return http_->requests(path); }
    std::size_t requestCount(const std::string& path) const { return http_->requestCount(path); }
    bool waitForRequests(const std::string& path, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        return http_->waitForRequests(path, count, timeout);
    }
    void releaseStalled() { http_->releaseStalled(); }
    DriveFake& http() { return *http_; }

private:
    Response reply(const DriveFake::Request& in);

    std::optional<std::string> mirrorName_;
    std::unique_ptr<DriveFake> http_;
    mutable std::mutex mutex_;
    std::map<std::string, Response> images_;
};
