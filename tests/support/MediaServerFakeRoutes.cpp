// The one route table of the media-server fake: one row per route the client sends, with the
// query names as the client spells them. Later calls add rows here.
#include "tests/support/MediaServerFake.h"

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

Answer reportAnswer(const MediaServerFake::Request& request) {
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("ItemId") || !body.contains("PlaySessionId"))
        return Answer::text("a report body needs ItemId and PlaySessionId", 400);
    return Answer::text("", 204);
}

std::vector<Route> playbackRoutes() {
    return {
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
        {"GET", "Shows/NextUp", {{"SeriesId", true}, {"Fields", true}, {"UserId", true}, {"Limit", true}},
         Token::required,
         [](const Request& request, const auto&, State& state) {
             auto series = queryValue(request, "SeriesId");
             // Every unplayed episode, as a server that ignores the limit would answer.
             return itemList(itemsWhere(state, [&](const json& item) {
                 return item.value("Type", "") == "Episode" && item.value("SeriesId", "") == series &&
                        !item.value("/UserData/Played"_json_pointer, false);
             }));
         }},
        {"GET", "Users/{userId}/Items",
         {{"ParentId", true}, {"IncludeItemTypes", true}, {"Recursive", true}, {"IsFolder", true}, {"Fields", true},
          {"ImageTypeLimit", true}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!ownUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             auto parent = queryValue(request, "ParentId");
             auto type = queryValue(request, "IncludeItemTypes");
             return itemList(itemsWhere(state, [&](const json& item) {
                 return item.value("SeriesId", item.value("ParentId", "")) == parent &&
                        (type.empty() || item.value("Type", "") == "Episode");
             }));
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
