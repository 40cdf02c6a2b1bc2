#include "Corvane_iOS/Trakt/TraktRecords.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/URL.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <strings.h>

namespace TraktRecords {
namespace {

using nlohmann::json;

std::optional<int64_t> integer(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_integer()) return found->get<int64_t>();
    if (found->is_number_unsigned() && found->get<uint64_t>() <= uint64_t(INT64_MAX))
        return int64_t(found->get<uint64_t>());
    return std::nullopt;
}

std::string text(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The "ids" object of a movie, show or episode; without a Trakt id the record is unusable.
std::optional<TraktIDs> ids(const json& record) {
    if (!record.is_object()) return std::nullopt;
    auto found = record.find("ids");
    if (found == record.end() || !found->is_object()) return std::nullopt;
    auto trakt = integer(*found, "trakt");
    if (!trakt) return std::nullopt;
    return TraktIDs{*trakt, integer(*found, "tmdb")};
}

template <class Record> std::optional<Record> withIDs(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    auto recordIDs = ids(*found);
    if (!recordIDs) return std::nullopt;
    Record record;
    record.ids = *recordIDs;
    if constexpr (std::is_same_v<Record, TraktEpisode>) {
        record.season = integer(*found, "season");
        record.number = integer(*found, "number");
    }
    return record;
}

std::optional<json> list(std::string_view body) {
    auto parsed = JSONSerialization::parsed(body);
    if (!parsed.is_array()) return std::nullopt;
    return parsed;
}

} // namespace

std::optional<std::vector<TraktSearchResult>> readSearchResults(std::string_view body) {
    auto results = list(body);
    if (!results) return std::nullopt;
    std::vector<TraktSearchResult> out;
    for (const auto& element : *results) {
        if (!element.is_object()) continue;
        out.push_back({text(element, "type"), withIDs<TraktMovie>(element, "movie"),
                       withIDs<TraktEpisode>(element, "episode")});
    }
    return out;
}

std::optional<std::vector<TraktHistoryEntry>> readHistory(std::string_view body) {
    auto entries = list(body);
    if (!entries) return std::nullopt;
    std::vector<TraktHistoryEntry> out;
    for (const auto& element : *entries) {
        if (!element.is_object()) continue;
        out.push_back({text(element, "type"), withIDs<TraktMovie>(element, "movie"),
                       withIDs<TraktShow>(element, "show"), withIDs<TraktEpisode>(element, "episode")});
    }
    return out;
}

std::optional<TraktUserProfile> readUserProfile(std::string_view body) {
    auto parsed = JSONSerialization::parsed(body);
    if (!parsed.is_object()) return std::nullopt;
    TraktUserProfile profile{text(parsed, "username"), text(parsed, "name"), std::nullopt};
    if (auto images = parsed.find("images"); images != parsed.end() && images->is_object())
        if (auto avatar = images->find("avatar"); avatar != images->end() && avatar->is_object()) {
            // A picture the app loads: a file address from the answer would be read from disk.
            auto full = text(*avatar, "full");
            auto url = URL::string(full);
            auto scheme = url ? url->scheme() : std::nullopt;
            if (scheme &&
                (strcasecmp(scheme->c_str(), "https") == 0 || strcasecmp(scheme->c_str(), "http") == 0))
                profile.avatarFull = full;
        }
    return profile;
}

std::optional<std::vector<int64_t>> readWatchedShowEpisodes(std::string_view body) {
    auto shows = list(body);
    if (!shows) return std::nullopt;
    std::vector<int64_t> out;
    for (const auto& show : *shows) {
        int64_t episodes = 0;
        if (show.is_object())
            if (auto seasons = show.find("seasons"); seasons != show.end() && seasons->is_array())
                for (const auto& season : *seasons)
                    if (season.is_object())
                        if (auto list = season.find("episodes"); list != season.end() && list->is_array())
                            episodes += int64_t(list->size());
        out.push_back(episodes);
    }
    return out;
}

std::optional<int64_t> readWatchedMovieCount(std::string_view body) {
    auto movies = list(body);
    if (!movies) return std::nullopt;
    return int64_t(movies->size());
}

std::optional<TraktToken> readToken(std::string_view body) {
    auto parsed = JSONSerialization::parsed(body);
    if (!parsed.is_object()) return std::nullopt;
    TraktToken token{text(parsed, "access_token"), text(parsed, "refresh_token"),
                     integer(parsed, "created_at").value_or(0), integer(parsed, "expires_in").value_or(0)};
    if (token.accessToken.empty()) return std::nullopt;
    return token;
}

std::string tokenJSON(const TraktToken& token) {
    return json{{"access_token", token.accessToken},
                {"refresh_token", token.refreshToken},
                {"created_at", token.createdAt},
                {"expires_in", token.expiresIn}}
        .dump();
}

std::string historyBody(const std::vector<TraktHistoryItem>& movies,
                        const std::vector<TraktHistoryItem>& episodes) {
    auto items = [](const std::vector<TraktHistoryItem>& list) {
        json array = json::array();
        for (const auto& item : list) {
            json entry{{"ids", {{"trakt", item.trakt}}}};
            if (item.watchedAt) entry["watched_at"] = *item.watchedAt;
            array.push_back(std::move(entry));
        }
        return array;
    };
    return json{{"movies", items(movies)}, {"episodes", items(episodes)}}.dump();
}

std::string iso8601(double secondsSince1970) {
    double whole = std::floor(secondsSince1970);
    auto seconds = static_cast<std::time_t>(whole);
    int millis = static_cast<int>(std::lround((secondsSince1970 - whole) * 1000));
    if (millis == 1000) {
        ++seconds;
        millis = 0;
    }
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return buffer;
}

} // namespace TraktRecords
