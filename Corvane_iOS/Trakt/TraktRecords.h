#pragma once
// What the Trakt API answers and takes, as plain records, and the readers and writers of its
// JSON. The readers take any bytes: an answer that is not the expected list is nothing, and an
// element without the fields relied on is left out (or its record is absent), never a crash.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TraktIDs {
    int64_t trakt = 0;
    std::optional<int64_t> tmdb;
};

struct TraktMovie {
    TraktIDs ids;
};

struct TraktShow {
    TraktIDs ids;
};

struct TraktEpisode {
    TraktIDs ids;
    std::optional<int64_t> season;
    std::optional<int64_t> number;
};

// One answer of "search/tmdb/<id>".
struct TraktSearchResult {
    std::string type;
    std::optional<TraktMovie> movie;
    std::optional<TraktEpisode> episode;
};

// One entry of "users/<user>/history".
struct TraktHistoryEntry {
    std::string type;
    std::optional<TraktMovie> movie;
    std::optional<TraktShow> show;
    std::optional<TraktEpisode> episode;
};

// An item sent to "sync/history" or "sync/history/remove": a Trakt id, and for an addition
// the moment it was watched (ISO 8601, UTC).
struct TraktHistoryItem {
    int64_t trakt = 0;
    std::optional<std::string> watchedAt;
};

// The OAuth token of the signed-in user. createdAt and expiresIn are seconds.
struct TraktToken {
    std::string accessToken;
    std::string refreshToken;
    int64_t createdAt = 0;
    int64_t expiresIn = 0;
};

// The profile of "users/me" with extended "full": the display name (may be empty) and the
// full-size avatar's address (images, then avatar, then full), when it has one.
struct TraktUserProfile {
    std::string username;
    std::string name;
    std::optional<std::string> avatarFull;
};

namespace TraktRecords {

std::optional<TraktUserProfile> readUserProfile(std::string_view body);
// "sync/watched/shows": per show, the watched episodes over its seasons (0 without seasons).
std::optional<std::vector<int64_t>> readWatchedShowEpisodes(std::string_view body);
// "sync/watched/movies": the number of entries.
std::optional<int64_t> readWatchedMovieCount(std::string_view body);

std::optional<std::vector<TraktSearchResult>> readSearchResults(std::string_view body);
std::optional<std::vector<TraktHistoryEntry>> readHistory(std::string_view body);
// A token answer of "oauth/token", or the stored form of the token (the same keys).
std::optional<TraktToken> readToken(std::string_view body);
std::string tokenJSON(const TraktToken& token);
// {"movies": [...], "episodes": [...]}, each item {"ids": {"trakt": n}} with "watched_at" when set.
std::string historyBody(const std::vector<TraktHistoryItem>& movies,
                        const std::vector<TraktHistoryItem>& episodes);
// Seconds since 1970 as "2026-12-18T03:55:01.250Z".
std::string iso8601(double secondsSince1970);

} // namespace TraktRecords
