// The one route table of the media-server fake: one row per route the client sends, with the
// query names as the client spells them. Later calls add rows here.
#include "tests/support/MediaServerFake.h"

#include <algorithm>
#include <cctype>

using nlohmann::json;
using Answer = MediaServerFake::Answer;
using Route = MediaServerFake::Route;
using Token = MediaServerFake::Route::Token;
using Request = MediaServerFake::Request;
using State = MediaServerFake::State;

namespace {

json userRecord(const MediaServerFake::User& user) {
    json record = user.record;
    if (!record.contains("Id")) record["Id"] = user.id;
    if (!record.contains("Name")) record["Name"] = user.name;
    return record;
}

// ---- Item pages, playback information, streams and reports ----

std::string queryValue(const MediaServerFake::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.queryItems())
        if (key == name) return value;
    return {};
}

// The signed-in user must be the one the path names.
bool ownUser(const MediaServerFake::Request& request, const std::string& userId, const MediaServerFake::State& state) {
    const auto* user = state.userWithToken(request.header("X-Emby-Token"));
    return user && user->id == userId;
}

Answer itemList(const std::vector<json>& items) {
    return Answer::json({{"Items", items}, {"TotalRecordCount", items.size()}});
}

std::vector<json> itemsWhere(const MediaServerFake::State& state, const std::function<bool(const json&)>& keep) {
    std::vector<json> out;
    for (const auto& item : state.items)
        if (keep(item)) out.push_back(item);
    return out;
}

bool listHas(const std::string& list, const std::string& word) {
    std::string lowerWord = word;
    for (auto& c : lowerWord) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        std::string part = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (auto& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (part == lowerWord) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// The items query: parent (recursive or not), types, favourites, genre, sort by name and paging.
std::vector<json> queried(const MediaServerFake::Request& request, const MediaServerFake::State& state, bool) {
    auto has = [&](const char* name) {
        for (const auto& [key, value] : request.queryItems())
            if (key == name) return true;
        return false;
    };
    auto parent = queryValue(request, "ParentId");
    bool recursive = queryValue(request, "Recursive") == "true";
    auto types = queryValue(request, "IncludeItemTypes");
    bool favourites = queryValue(request, "isFavorite") == "true" || queryValue(request, "IsFavorite") == "true" ||
                      listHas(queryValue(request, "Filters"), "IsFavorite");
    auto genre = queryValue(request, "GenreIds");
    auto list = itemsWhere(state, [&](const json& item) {
        if (has("ParentId")) {
            bool child = item.value("ParentId", "") == parent;
            bool below = child || item.value("SeriesId", "") == parent || item.value("LibraryId", "") == parent;
            if (!(recursive ? below : child)) return false;
        }
        if (!types.empty() && !listHas(types, item.value("Type", ""))) return false;
        if (favourites && !item.value("/UserData/IsFavorite"_json_pointer, false)) return false;
        if (!genre.empty() && !listHas(item.value("GenreIdList", ""), genre)) return false;
        return item.value("Type", "") != "CollectionFolder" && item.value("Type", "") != "Genre";
    });
    if (listHas(queryValue(request, "SortBy"), "SortName")) {
        bool down = queryValue(request, "SortOrder") == "Descending";
        std::stable_sort(list.begin(), list.end(), [&](const json& a, const json& b) {
            return down ? a.value("Name", "") > b.value("Name", "") : a.value("Name", "") < b.value("Name", "");
        });
    }
    if (has("StartIndex") && has("Limit")) {
        size_t start = std::stoul(queryValue(request, "StartIndex"));
        size_t count = std::stoul(queryValue(request, "Limit"));
        std::vector<json> page;
        for (size_t i = start; i < list.size() && page.size() < count; ++i) page.push_back(list[i]);
        return page;
    }
    return list;
}

Answer reportAnswer(const MediaServerFake::Request& request) {
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("ItemId") || !body.contains("PlaySessionId"))
        return Answer::text("a report body needs ItemId and PlaySessionId", 400);
    return Answer::text("", 204);
}

std::vector<Route> playbackRoutes() {
    return {
        {"GET", "Users/{userId}/Views", {{"IncludeExternalContent", true}}, Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!ownUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             return itemList(itemsWhere(state, [](const json& item) { return item.value("Type", "") == "CollectionFolder"; }));
         }},
        {"GET", "Users/{userId}/Items/Resume",
         {{"Fields", true}, {"Recursive", true}, {"MediaTypes", true}, {"Limit", true}, {"ImageTypeLimit", true},
          {"EnableImageTypes", true}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!ownUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             auto list = itemsWhere(state, [](const json& item) {
                 return item.value("/UserData/PlaybackPositionTicks"_json_pointer, int64_t(0)) > 0;
             });
             if (list.size() > 12) list.resize(12);
             return itemList(list);
         }},
        {"GET", "Users/{userId}/Items/Latest",
         {{"ParentId", true}, {"Fields", true}, {"Recursive", true}, {"MediaTypes", true}, {"Limit", true},
          {"ImageTypeLimit", true}, {"EnableImageTypes", true}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!ownUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             auto parent = queryValue(request, "ParentId");
             auto list = itemsWhere(state, [&](const json& item) {
                 return item.value("ParentId", "") == parent && item.value("Type", "") != "Season" &&
                        item.value("Type", "") != "Episode" && item.value("Type", "") != "Genre";
             });
             if (list.size() > 20) list.resize(20);
             return Answer::json(list); // a bare list, as servers answer this one
         }},
        {"GET", "Users/{userId}/Items/{itemId}", {}, Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!ownUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             const json* item = state.item(segments.at("itemId"));
             if (!item) return Answer::json({{"Error", "Item not found"}, {"StatusCode", 404}}, 404);
             return Answer::json(*item);
         }},
        {"GET", "Shows/{seriesId}/Seasons", {{"UserId", true}, {"Fields", true}, {"EnableTotalRecordCount", true}},
         Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto series = segments.at("seriesId");
             return itemList(itemsWhere(state, [&](const json& item) {
                 return item.value("Type", "") == "Season" && item.value("SeriesId", "") == series;
             }));
         }},
        {"GET", "Shows/{seriesId}/Episodes",
         {{"UserId", true}, {"SeasonId", true}, {"Fields", true}, {"ImageTypeLimit", true}}, Token::required,
         [](const Request& request, const auto& segments, State& state) {
             auto series = segments.at("seriesId");
             auto season = queryValue(request, "SeasonId");
             // A season marked "NoEpisodes" answers none, as some servers do for merged seasons.
             if (const json* asked = state.item(season); asked && asked->value("NoEpisodes", false))
                 return itemList({});
             return itemList(itemsWhere(state, [&](const json& item) {
                 return item.value("Type", "") == "Episode" && item.value("SeriesId", "") == series &&
                        (season.empty() || item.value("SeasonId", "") == season);
             }));
         }},
        {"GET", "Shows/NextUp",
         {{"SeriesId", false}, {"Fields", true}, {"UserId", true}, {"Limit", true}, {"MediaTypes", false},
          {"ImageTypeLimit", false}, {"EnableTotalRecordCount", false}, {"DisableFirstEpisode", false},
          {"EnableRewatching", false}, {"EnableImageTypes", false}},
         Token::required,
         [](const Request& request, const auto&, State& state) {
             // Two forms: one series (four names) or the home row (nine names).
             auto sent = request.queryItems();
             auto series = queryValue(request, "SeriesId");
             if (series.empty() ? sent.size() != 9 : sent.size() != 4)
                 return Answer::text("mixed next-up forms", 400);
             auto list = itemsWhere(state, [&](const json& item) {
                 return item.value("Type", "") == "Episode" &&
                        (series.empty() || item.value("SeriesId", "") == series) &&
                        !item.value("/UserData/Played"_json_pointer, false);
             });
             // A server that ignores the limit of the series form.
             if (series.empty() && list.size() > 20) list.resize(20);
             return itemList(list);
         }},
        {"GET", "Users/{userId}/Items",
         {{"ParentId", false}, {"IncludeItemTypes", false}, {"Recursive", false}, {"IsFolder", false},
          {"Fields", true}, {"ImageTypeLimit", false}, {"EnableImageTypes", false}, {"StartIndex", false},
          {"Limit", false}, {"isFavorite", false}, {"IsFavorite", false}, {"Filters", false}, {"SortBy", false},
          {"SortOrder", false}, {"CollapseBoxSetItems", false}, {"ExcludeLocationTypes", false},
          {"GenreIds", false}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!ownUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             return itemList(queried(request, state, true));
         }},
        {"GET", "Genres",
         {{"Fields", true}, {"EnableImageTypes", true}, {"ImageTypeLimit", true}, {"StartIndex", false},
          {"Limit", false}, {"isFavorite", false}, {"ParentId", false}, {"SortBy", false}, {"SortOrder", false},
          {"Recursive", true}, {"userId", true}},
         Token::required,
         [](const Request& request, const auto&, State& state) {
             if (!state.userWithId(queryValue(request, "userId"))) return Answer::text("no such user", 400);
             auto parent = queryValue(request, "ParentId");
             auto genres = itemsWhere(state, [&](const json& item) {
                 return item.value("Type", "") == "Genre" && (parent.empty() || item.value("ParentId", "") == parent);
             });
             return itemList(genres);
         }},
        {"POST", "Items/{itemId}/PlaybackInfo",
         {{"StartTimeTicks", true}, {"AutoOpenLiveStream", true}, {"UserId", true}, {"MaxStreamingBitrate", true},
          {"reqformat", true}, {"IsPlayback", true}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             json body = json::parse(request.body, nullptr, false);
             if (!body.is_object() || body.value("EnableTranscoding", true) != false ||
                 !body.contains("DeviceProfile") || !body["DeviceProfile"].is_object())
                 return Answer::text("EnableTranscoding false and a DeviceProfile are required", 400);
             auto id = segments.at("itemId");
             if (auto found = state.playbackInfo.find(id); found != state.playbackInfo.end())
                 return Answer::json(found->second);
             const json* item = state.item(id);
             if (!item) return Answer::json({{"Error", "Item not found"}}, 404);
             return Answer::json({{"PlaySessionId", "ps-" + std::to_string(++state.playSessions)},
                                  {"MediaSources", item->value("MediaSources", json::array())}});
         }},
        {"GET", "videos/{itemId}/{file}",
         {{"Static", false}, {"MediaSourceId", false}, {"DeviceId", false}, {"PlaySessionId", false},
          {"X-Emby-Client", false}, {"X-Emby-Device-Name", false}, {"X-Emby-Device-Id", false},
          {"X-Emby-Client-Version", false}, {"X-Emby-Token", false}, {"api_key", true}},
         Token::any,
         [](const Request& request, const auto& segments, State& state) {
             if (!state.userWithToken(queryValue(request, "api_key"))) return Answer::text("Unauthorized", 401);
             auto file = segments.at("file");
             auto found = state.streams.find(segments.at("itemId"));
             if (file.rfind("stream.", 0) != 0 || found == state.streams.end()) return Answer::text("Not found", 404);
             Answer answer;
             answer.body = found->second;
             answer.contentType = file.ends_with(".mp4") ? "video/mp4" : "video/x-matroska";
             return answer;
         },
         false},
        {"GET", "Videos/{itemId}/{sourceId}/Subtitles/{index}/{file}",
         {{"X-Emby-Client", false}, {"X-Emby-Device-Name", false}, {"X-Emby-Device-Id", false},
          {"X-Emby-Client-Version", false}, {"X-Emby-Token", false}, {"api_key", true}},
         Token::any,
         [](const Request& request, const auto&, State& state) {
             if (!state.userWithToken(queryValue(request, "api_key"))) return Answer::text("Unauthorized", 401);
             return Answer::text("1\n00:00:00,000 --> 00:00:01,000\nHello\n", 200);
         },
         false},
        {"POST", "Sessions/Playing", {{"reqformat", true}}, Token::required,
         [](const Request& request, const auto&, State&) { return reportAnswer(request); }},
        {"POST", "Sessions/Playing/Progress", {{"reqformat", true}}, Token::required,
         [](const Request& request, const auto&, State&) { return reportAnswer(request); }},
        {"POST", "Sessions/Playing/Stopped", {{"reqformat", true}}, Token::required,
         [](const Request& request, const auto&, State&) { return reportAnswer(request); }},
        // The played mark the players send at the end of an item.
        {"POST", "Users/{userId}/PlayedItems/{itemId}", {}, Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!ownUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             return Answer::json({{"Played", true}});
         }},
        {"GET", "Episode/{episodeId}/IntroTimestamps", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto found = state.introTimestamps.find(segments.at("episodeId"));
             if (found == state.introTimestamps.end()) return Answer::json({{"Error", "Not found"}}, 404);
             return Answer::json(found->second);
         }},
        {"GET", "Videos/{itemId}/AdditionalParts", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto found = state.additionalParts.find(segments.at("itemId"));
             return Answer::json({{"Items", found == state.additionalParts.end() ? json::array() : found->second},
                                  {"TotalRecordCount", 0}});
         }},
    };
}

} // namespace

const std::vector<Route>& MediaServerFake::routes() {
    static const std::vector<Route> table = {
        {"POST", "Users/AuthenticateByName", {}, Token::absent,
         [](const Request& request, const auto&, State& state) {
             json body = json::parse(request.body, nullptr, false);
             if (!body.is_object() || !body.contains("Username") || !body.contains("Pw"))
                 return Answer::text("Username and Pw are required", 400);
             for (const auto& user : state.users)
                 if (body["Username"] == user.name && body["Pw"] == user.password)
                     return Answer::json({{"AccessToken", user.token},
                                          {"ServerId", "fake-server"},
                                          {"User", userRecord(user)}});
             return Answer::text("Invalid user or password entered.", 401);
         }},
        {"GET", "System/Info", {}, Token::required,
         [](const Request&, const auto&, State& state) { return Answer::json(state.systemInfo); }},
        {"GET", "Users/{userId}", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             const auto* user = state.userWithId(segments.at("userId"));
             if (!user) return Answer::text("User not found", 404);
             return Answer::json(userRecord(*user));
         }},
        {"GET", "Users/{userId}/Images/Primary", {{"height", false}, {"tag", false}, {"quality", false}},
         Token::any,
         [](const Request&, const auto&, State&) {
             Answer answer;
             answer.contentType = "image/png";
             answer.body = std::string("\x89PNG\r\n\x1a\n", 8);
             return answer;
         }},
    };
    static const std::vector<Route> all = [] {
        auto rows = table;
        for (auto& row : playbackRoutes()) rows.push_back(std::move(row));
        return rows;
    }();
    return all;
}
