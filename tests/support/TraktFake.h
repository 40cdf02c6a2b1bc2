// A loopback server standing in for the Trakt API (which cannot run here), on HttpFake: the
// token endpoint, the lookup by TMDB id, adding to and removing from the history, and the
// history read. Calls that need the user check the bearer token it issued last and answer 401
// otherwise. Requests and their bodies are kept in the HttpFake log.
//
//     TraktFake trakt;
//     trakt.addSearchResults(949, {TraktFake::movie(16, 949)});
//     trakt.setHistory({TraktFake::movieEntry(16, 949)});
//     trakt.failWith("/sync/history", 500);         // every later answer of that path
//     trakt.stall("/users/me/history");             // answers nothing until the fake goes
//
// Thread-safe like HttpFake.
#pragma once

#include "tests/support/HttpFake.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TraktFake {
public:
    TraktFake();

    HttpFake& http() { return http_; }
    std::string baseURL() const { return http_.baseURL(); }

    // The answer of "search/tmdb/<tmdbID>": the given results whose "type" is the asked one.
    void addSearchResults(int64_t tmdbID, std::vector<nlohmann::json> results);
    // The entries "users/me/history" answers.
    void setHistory(nlohmann::json entries);

    // Every later answer of the path carries this status (401 included).
    void failWith(const std::string& path, int status);
    // Every later answer of the path stalls until the fake is destroyed.
    void stall(const std::string& path);
    // Back to normal answers for the path.
    void heal(const std::string& path);

    // The access token of the last token answer; calls with another answer 401.
    std::string accessToken() const;
    // The token answer's lifetime in seconds.
    void setTokenLifetime(int64_t seconds);

    // Results and entries as Trakt writes them.
    static nlohmann::json movie(int64_t trakt, std::optional<int64_t> tmdb);
    static nlohmann::json episode(int64_t trakt, std::optional<int64_t> tmdb, int season = 1, int number = 1);
    static nlohmann::json movieEntry(int64_t trakt, std::optional<int64_t> tmdb);
    static nlohmann::json episodeEntry(std::optional<int64_t> showTmdb, int season, int number);

    // Bodies of the history calls, oldest first (parsed).
    std::vector<nlohmann::json> historyBodies(const std::string& path) const;

    // "users/me" (any extended level) answers this profile; without one, 404.
    void setProfile(nlohmann::json profile);
    // A profile of `name` whose full avatar is this fake's "/avatar.png" (or none).
    nlohmann::json profileWithAvatar(const std::string& name, bool withAvatar) const;
    // "sync/watched/shows" and "sync/watched/movies" answer these lists (empty until set).
    void setWatched(nlohmann::json shows, nlohmann::json movies);
    // "/avatar.png": a small PNG of these bytes, served to anyone.
    void setAvatar(std::string png);

private:
    std::optional<HttpFake::Response> override(const std::string& path) const;
    bool authorised(const HttpFake::Request& request) const;
    std::optional<nlohmann::json> profile_;

    mutable std::mutex mutex_;
    std::map<int64_t, std::vector<nlohmann::json>> search_;
    nlohmann::json history_ = nlohmann::json::array();
    std::map<std::string, int> failures_;
    std::set<std::string> stalled_;
    std::string accessToken_;
    int tokens_ = 0;
    int64_t lifetime_ = 7776000;
    HttpFake http_;
};
