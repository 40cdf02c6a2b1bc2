/*
 * Answers Trakt calls from state that the test sets: search results, history, profile and watched
 * lists. The API handlers first ask whether the path was told to fail or stall, and those other
 * than the token endpoint then check the bearer token before building a normal answer. Both checks
 * take the state mutex themselves, and it is not recursive, so a handler may lock it only after
 * they have returned. A client therefore has to post to the token endpoint before its other calls
 * succeed.
 */
#include "tests/support/TraktFake.h"

#include <chrono>
#include <ctime>

using nlohmann::json;

namespace {
HttpFake::Response jsonAnswer(const json& body, int status = 200) {
    auto response = HttpFake::Response::text(body.dump(), "application/json");
    response.status = status;
    return response;
}

// Returns the first match, still percent-encoded, or an empty string when there is none; a caller
// cannot tell a missing item from an empty one.
std::string queryItem(const std::string& query, const std::string& name) {
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        auto item = query.substr(at, end - at);
        // The '=' is part of the prefix, so asking for "type" does not match "types=x".
        if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
        at = end + 1;
    }
    return {};
}
} // namespace

// The handlers capture `this`. `http_` is the last member declared and so the first destroyed,
// while the mutex and the tables they use still exist.
TraktFake::TraktFake() {
    http_.route("/oauth/token", [this](const HttpFake::Request& request) {
        if (auto answer = override("/oauth/token")) return *answer;
        // With exceptions turned off, malformed JSON parses to a discarded value, which is not an
        // object and so gets the 400 below.
        auto grant = json::parse(request.body, nullptr, false);
        if (!grant.is_object() || !grant.contains("grant_type"))
            return jsonAnswer({{"error", "invalid_request"}}, 400);
        // Locked only now, since override() has already taken and released the same mutex. The
        // lock also keeps the counter and the token in step.
        std::lock_guard lock(mutex_);
        // The first answer carries "trakt-access-1" with "trakt-refresh-1", the second
        // "trakt-access-2". Each new access token replaces the one before, which authorised() then
        // refuses.
        accessToken_ = "trakt-access-" + std::to_string(++tokens_);
        return jsonAnswer({{"access_token", accessToken_},
                           {"token_type", "bearer"},
                           {"expires_in", lifetime_},
                           {"refresh_token", "trakt-refresh-" + std::to_string(tokens_)},
                           {"scope", "public"},
                           {"created_at", int64_t(std::time(nullptr))}});
    });
    for (const char* path : {"/sync/history", "/sync/history/remove"})
        http_.route(path, [this, path](const HttpFake::Request& request) {
            if (auto answer = override(path)) return *answer;
            if (!authorised(request)) return jsonAnswer({{"error", "unauthorized"}}, 401);
            auto body = json::parse(request.body, nullptr, false);
            if (!body.is_object()) return jsonAnswer({{"error", "bad body"}}, 400);
            // The counts come from the request's own arrays, a missing one counting as 0: a body
            // with two movies and no "episodes" gives 2 and 0. `history_` is not changed, so a
            // later history read still shows what the test set.
            return jsonAnswer({{"added",
                                {{"movies", body.value("movies", json::array()).size()},
                                 {"episodes", body.value("episodes", json::array()).size()}}}},
                              201);
        });
    http_.route("/users/me/history", [this](const HttpFake::Request& request) {
        if (auto answer = override("/users/me/history")) return *answer;
        if (!authorised(request)) return jsonAnswer({{"error", "unauthorized"}}, 401);
        std::lock_guard lock(mutex_);
        return jsonAnswer(history_);
    });
}

// The results are stored before the route is added, so the first request already finds them. The
// handler looks them up on each request, and calling this again for the same id replaces the list.
void TraktFake::addSearchResults(int64_t tmdbID, std::vector<json> results) {
    {
        std::lock_guard lock(mutex_);
        search_[tmdbID] = std::move(results);
    }
    const std::string path = "/search/tmdb/" + std::to_string(tmdbID);
    http_.route(path, [this, path, tmdbID](const HttpFake::Request& request) {
        if (auto answer = override(path)) return *answer;
        if (!authorised(request)) return jsonAnswer({{"error", "unauthorized"}}, 401);
        // Without a "type" item the whole list is returned.
        auto type = queryItem(request.query, "type");
        json list = json::array();
        std::lock_guard lock(mutex_);
        for (const auto& result : search_[tmdbID])
            if (type.empty() || result.value("type", "") == type) list.push_back(result);
        return jsonAnswer(list);
    });
}

void TraktFake::setProfile(json profile) {
    {
        std::lock_guard lock(mutex_);
        profile_ = std::move(profile);
    }
    http_.route("/users/me", [this](const HttpFake::Request& request) {
        if (auto answer = override("/users/me")) return *answer;
        if (!authorised(request)) return jsonAnswer({{"error", "unauthorized"}}, 401);
        std::lock_guard lock(mutex_);
        if (!profile_) return jsonAnswer({{"error", "not found"}}, 404);
        // The profile is read at request time, so a later setProfile shows in the next answer.
        return jsonAnswer(*profile_);
    });
}

json TraktFake::profileWithAvatar(const std::string& name, bool withAvatar) const {
    json profile = {{"username", "lumora-user"}, {"name", name}, {"private", false}, {"vip", false}};
    // The link is absolute and points to this fake; the image behind it has to be given with
    // setAvatar.
    if (withAvatar) profile["images"] = {{"avatar", {{"full", baseURL() + "/avatar.png"}}}};
    return profile;
}

void TraktFake::setWatched(json shows, json movies) {
    // Each route keeps its own copy of its list, so these handlers need no lock for it, and
    // changing a list means calling this again.
    for (auto [path, list] : {std::pair<const char*, json>{"/sync/watched/shows", std::move(shows)},
                              std::pair<const char*, json>{"/sync/watched/movies", std::move(movies)}})
        http_.route(path, [this, path, list](const HttpFake::Request& request) {
            if (auto answer = override(path)) return *answer;
            if (!authorised(request)) return jsonAnswer({{"error", "unauthorized"}}, 401);
            return jsonAnswer(list);
        });
}

void TraktFake::setAvatar(std::string png) {
    // This handler asks neither override() nor authorised(), so failWith and stall have no effect
    // on the avatar.
    http_.route("/avatar.png", [png](const HttpFake::Request&) {
        HttpFake::Response answer;
        answer.body = png;
        answer.contentType = "image/png";
        return answer;
    });
}

void TraktFake::setHistory(json entries) {
    std::lock_guard lock(mutex_);
    history_ = std::move(entries);
}

// Handlers look the path up as an exact string, so it must be spelled as in the route, leading
// slash included and without a query.
void TraktFake::failWith(const std::string& path, int status) {
    std::lock_guard lock(mutex_);
    failures_[path] = status;
}

void TraktFake::stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    stalled_.insert(path);
}

void TraktFake::heal(const std::string& path) {
    std::lock_guard lock(mutex_);
    failures_.erase(path);
    stalled_.erase(path);
}

std::string TraktFake::accessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_;
}

// The value is only reported as "expires_in" in later token answers. The fake does not time tokens
// out itself; one stays valid until the next is issued.
void TraktFake::setTokenLifetime(int64_t seconds) {
    std::lock_guard lock(mutex_);
    lifetime_ = seconds;
}

// Returns nothing when the path should answer normally. A stall is looked at before a failure, so
// a path with both set stalls, and heal() clears both.
std::optional<HttpFake::Response> TraktFake::override(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (stalled_.count(path)) {
        auto response = jsonAnswer(json::array());
        response.stall = std::chrono::hours(1); // HttpFake's destructor cuts it short
        return response;
    }
    if (auto failure = failures_.find(path); failure != failures_.end())
        return jsonAnswer({{"error", "failure"}}, failure->second);
    return std::nullopt;
}

// The check for an empty token matters before the first token answer: without it, a header of just
// "Bearer " would equal the expected value. The version header is required as well, so a call
// lacking it gets the same 401 as one with a wrong token.
bool TraktFake::authorised(const HttpFake::Request& request) const {
    std::lock_guard lock(mutex_);
    return !accessToken_.empty() && request.header("Authorization") == "Bearer " + accessToken_ &&
           request.header("trakt-api-version") == "2";
}

json TraktFake::movie(int64_t trakt, std::optional<int64_t> tmdb) {
    json ids{{"trakt", trakt}, {"slug", "movie-" + std::to_string(trakt)}};
    // Without a TMDB id the key is absent, not null, so a test can see how a client handles an
    // item it cannot match by that id.
    if (tmdb) ids["tmdb"] = *tmdb;
    return {
        {"type", "movie"}, {"score", 1000}, {"movie", {{"title", "A movie"}, {"year", 1995}, {"ids", ids}}}};
}

json TraktFake::episode(int64_t trakt, std::optional<int64_t> tmdb, int season, int number) {
    json ids{{"trakt", trakt}};
    if (tmdb) ids["tmdb"] = *tmdb;
    return {{"type", "episode"},
            {"score", 1000},
            {"episode", {{"season", season}, {"number", number}, {"title", "An episode"}, {"ids", ids}}},
            {"show", {{"title", "A show"}, {"ids", {{"trakt", 1}}}}}};
}

json TraktFake::movieEntry(int64_t trakt, std::optional<int64_t> tmdb) {
    json ids{{"trakt", trakt}};
    if (tmdb) ids["tmdb"] = *tmdb;
    // The entry id differs from the movie's own id: movie 16 gets history entry 160.
    return {{"id", trakt * 10},
            {"watched_at", "2026-12-01T20:00:00.000Z"},
            {"action", "watch"},
            {"type", "movie"},
            {"movie", {{"title", "A movie"}, {"ids", ids}}}};
}

json TraktFake::episodeEntry(std::optional<int64_t> showTmdb, int season, int number) {
    json showIDs{{"trakt", 7}};
    if (showTmdb) showIDs["tmdb"] = *showTmdb;
    // Season 2, episode 5 gets entry id 205, and its Trakt episode id below is 905. Entry ids stay
    // distinct between seasons while episode numbers are below 100.
    return {{"id", season * 100 + number},
            {"watched_at", "2026-12-01T21:00:00.000Z"},
            {"action", "scrobble"},
            {"type", "episode"},
            {"episode", {{"season", season}, {"number", number}, {"ids", {{"trakt", 900 + number}}}}},
            {"show", {{"title", "A show"}, {"ids", showIDs}}}};
}

std::vector<json> TraktFake::historyBodies(const std::string& path) const {
    std::vector<json> bodies;
    for (const auto& request : http_.requests(path))
        bodies.push_back(json::parse(request.body, nullptr, false));
    return bodies;
}
