// The one route table of the media-server fake: one row per route the client sends, with the
// query names as the client spells them. Later calls add rows here.
#include "tests/support/MediaServerFake.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

using nlohmann::json;
using Answer = MediaServerFake::Answer;
using Route = MediaServerFake::Route;
using Token = MediaServerFake::Route::Token;
using Request = MediaServerFake::Request;
using State = MediaServerFake::State;

namespace {

// Fields already present in the test's own record win: `Id` and `Name` are filled in only when
// absent, and on a copy, so the stored user stays as it was. A null record works too, since the
// first assignment turns it into an object.
json userRecord(const MediaServerFake::User& user) {
    json record = user.record;
    if (!record.contains("Id")) record["Id"] = user.id;
    if (!record.contains("Name")) record["Name"] = user.name;
    return record;
}

// A small opaque PNG (a blue-grey gradient), so that artwork shows in screenshots. Written with
// stored deflate blocks: no compressor needed.
std::string artworkPNG() {
    // The CRC-32 that PNG puts after each chunk, worked out bit by bit without a table. `0u - (c &
    // 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in
    // without a branch.
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG and the zlib trailer store numbers with the high byte first, whatever the host's order.
    // Each cast keeps only the low eight bits of its shifted value: 2322 (0x0912) becomes 00 00 09
    // 12.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length counts the data alone, while the checksum covers the type and the data. Mixing up
    // the two makes decoders reject the chunk.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    // The size is bounded by the code below. Raw data is 18 * (1 + 32 * 4) = 2322 bytes and must
    // stay within 65535 to fit one stored block, and the colour sums must stay within a byte: red
    // ends at 40 + 3 * 31 = 133, green at 70 + 4 * 17 = 138.
    const int w = 32, h = 18;
    std::string raw;
    for (int y = 0; y < h; ++y) {
        // Each PNG row starts with a filter byte, and zero means the pixels follow unfiltered.
        // Without it the decoder would take the first red value as the filter and run short of
        // data.
        raw += '\0';
        for (int x = 0; x < w; ++x) raw += std::string{char(40 + 3 * x), char(70 + 4 * y), char(120), char(255)};
    }
    // Adler-32 over the uncompressed bytes, which ends a zlib stream. `a` must be updated before
    // `b`, because `b` sums the successive values of `a`, and `a` starts at 1.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block gives its length low byte first, then the complement of that length as a
    // check. For 2322 the four bytes are 12 09 ED F6. This is the opposite byte order to `be32`,
    // which the Adler sum after the data uses.
    const auto n = uint16_t(raw.size());
    std::string z{char(0x78), char(0x01), char(0x01), char(n & 0xFF), char(n >> 8), char(~n & 0xFF), char((~n >> 8) & 0xFF)};
    z += raw + be32((b << 16) | a);
    // Bit depth 8 and colour type 6 declare four bytes for each pixel, which must agree with the
    // four characters written in the pixel loop. The last three zeros are the standard compression
    // and filter methods and no interlacing.
    std::string ihdr = be32(w) + be32(h) + std::string{char(8), char(6), char(0), char(0), char(0)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

// The cast to unsigned char matters: `std::tolower` is undefined for negative values, which bytes
// of UTF-8 names would be where char is signed. Such bytes are handled one at a time, so this
// folds ASCII letters and does not understand multi-byte characters.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first item of that exact name wins, and names are case-sensitive. An absent name and one
// sent with an empty value both give an empty string; where the difference matters, callers ask
// `hasQuery` as well.
std::string queryValue(const MediaServerFake::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.queryItems())
        if (key == name) return value;
    return {};
}

bool hasQuery(const MediaServerFake::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.queryItems())
        if (key == name) return true;
    return false;
}

// The signed-in user must act on their own data.
const MediaServerFake::User* actingUser(const MediaServerFake::Request& request, const std::string& userId,
                                        const MediaServerFake::State& state) {
    // Null stands for two cases, a token that no user holds and a token held by someone other than
    // `userId`, and the handlers that call this turn both into the same 403.
    const auto* user = state.userWithToken(request.header("X-Emby-Token"));
    return user && user->id == userId ? user : nullptr;
}

// One mark row: `on` sets the mark, otherwise it is cleared.
Route markRow(const char* method, const char* path, std::set<std::string> MediaServerFake::State::*marks, bool on,
              std::vector<std::pair<std::string, bool>> names = {}) {
    // The handler outlives this call, so it captures the member pointer and the flag by value. The
    // pointer names a set within State, not an object, and is applied to whichever state the
    // request is handled with.
    return {method, path, std::move(names), Token::required,
            [marks, on](const MediaServerFake::Request& request, const auto& segments, MediaServerFake::State& state) {
                if (!actingUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
                auto* item = state.item(segments.at("itemId"));
                if (!item) return Answer::text("Item not found", 404);
                // Marks are kept per user and item under a joined key: user "u1" and item "i7"
                // give "u1/i7". The hide-from-resume row builds its key the same way. Marking
                // twice or clearing an absent mark changes nothing in the set.
                std::string key = segments.at("userId") + "/" + segments.at("itemId");
                if (on) (state.*marks).insert(key);
                else (state.*marks).erase(key);
                // The item's own record shows the change too, so that a reload reads it back.
                if (marks == &MediaServerFake::State::played) (*item)["UserData"]["Played"] = on;
                // `queried` and the next-up row read these flags from the item's record and not
                // from the mark sets, so set and record have to change together. Indexing creates
                // `UserData` if the item had none.
                if (marks == &MediaServerFake::State::favorites) (*item)["UserData"]["IsFavorite"] = on;
                // The client gets just the `UserData` part, taken after the change, so the answer
                // already shows the new mark.
                return Answer::json(state.withUserData(*item, segments.at("userId"))["UserData"]);
            }};
}

// A missing or non-array `People` counts as nobody, and entries that are not objects are passed
// over. An entry without an `Id` reads as an empty string, so it would match an empty `personId`.
bool itemHasPerson(const json& item, const std::string& personId) {
    auto people = item.find("People");
    if (people == item.end() || !people->is_array()) return false;
    for (const auto& person : *people)
        if (person.is_object() && person.value("Id", "") == personId) return true;
    return false;
}

// `TotalRecordCount` is the number of items handed in, read before they are moved out. A caller
// that has already cut a page out of a longer list must overwrite it to report the full count, as
// the `Items` row does.
json itemsAnswer(std::vector<json> items) {
    json answer{{"Items", json::array()}, {"TotalRecordCount", items.size()}};
    for (auto& item : items) answer["Items"].push_back(std::move(item));
    return answer;
}

Answer itemList(std::vector<json> items) { return Answer::json(itemsAnswer(std::move(items))); }

// The descendants of `parentId` (children with Recursive), in the library's order.
std::vector<json> below(const MediaServerFake::State& state, const std::string& parentId, bool recursive) {
    // One pass is enough only because a parent comes before its children in `state.items`. With
    // root "r", item A under r is taken and its id joins `parents`, so a later B under A is taken
    // too; if B stood before A it would be passed over. Without `recursive` the set stays at the
    // one parent.
    std::vector<json> out;
    std::set<std::string> parents{parentId};
    for (const auto& item : state.items) {
        auto parent = item.find("ParentId");
        if (parent == item.end() || !parent->is_string() || !parents.count(parent->get<std::string>())) continue;
        out.push_back(item);
        if (recursive && item.contains("Id") && item["Id"].is_string()) parents.insert(item["Id"].get<std::string>());
    }
    return out;
}

// The result holds copies in library order, so callers may sort, shorten or move the list without
// touching the library.
std::vector<json> itemsWhere(const MediaServerFake::State& state, const std::function<bool(const json&)>& keep) {
    std::vector<json> out;
    for (const auto& item : state.items)
        if (keep(item)) out.push_back(item);
    return out;
}

// Whole comma-separated parts are compared without regard to case: in "Movie,Series" the word
// "series" fails against "movie", then matches the part starting at 6. Spaces are not trimmed. The
// loop runs while `start <= list.size()`, so an empty list still has one empty part, and an empty
// word matches it.
bool listHas(const std::string& list, const std::string& word) {
    std::string lowerWord = lower(word);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        std::string part = lower(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (part == lowerWord) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// The items query: parent (recursive or not), types, favourites, genre, sort by name and paging.
std::vector<json> queried(const MediaServerFake::Request& request, const MediaServerFake::State& state, bool) {
    auto parent = queryValue(request, "ParentId");
    bool recursive = queryValue(request, "Recursive") == "true";
    auto types = queryValue(request, "IncludeItemTypes");
    // The client spells the favourites filter in three ways, two query names that differ in their
    // first letter and an entry in the `Filters` list. One of them is enough.
    bool favourites = queryValue(request, "isFavorite") == "true" || queryValue(request, "IsFavorite") == "true" ||
                      listHas(queryValue(request, "Filters"), "IsFavorite");
    auto genre = queryValue(request, "GenreIds");
    auto list = itemsWhere(state, [&](const json& item) {
        // Presence is tested, not content: a `ParentId` sent empty still filters and matches items
        // that have no parent. Recursion here follows the item's own `SeriesId` and `LibraryId`
        // links and does not walk the tree as `below` does, so an episode under a season is found
        // from its series only if it carries `SeriesId`.
        if (hasQuery(request, "ParentId")) {
            bool child = item.value("ParentId", "") == parent;
            bool below = child || item.value("SeriesId", "") == parent || item.value("LibraryId", "") == parent;
            if (!(recursive ? below : child)) return false;
        }
        if (!types.empty() && !listHas(types, item.value("Type", ""))) return false;
        if (favourites && !item.value("/UserData/IsFavorite"_json_pointer, false)) return false;
        // The roles are swapped compared with the types above: the item carries the list and the
        // query gives one id. An item without `GenreIdList` fails whenever a genre is asked for.
        if (!genre.empty() && !listHas(item.value("GenreIdList", ""), genre)) return false;
        // Libraries and genres live in the same item list as the media, so they are dropped here
        // even if the types filter names them. Their own rows, `Views` and `Genres`, serve them.
        return item.value("Type", "") != "CollectionFolder" && item.value("Type", "") != "Genre";
    });
    // Other sort keys leave the library's order. Names are compared by bytes, so "Zebra" comes
    // before "apple", and the stable sort keeps equal names in library order in both directions.
    if (listHas(queryValue(request, "SortBy"), "SortName")) {
        bool down = queryValue(request, "SortOrder") == "Descending";
        std::stable_sort(list.begin(), list.end(), [&](const json& a, const json& b) {
            return down ? a.value("Name", "") > b.value("Name", "") : a.value("Name", "") < b.value("Name", "");
        });
    }
    // Paging comes after filtering and sorting, so that successive pages fit together, and it
    // needs both names. With 50 matches, start 40 and limit 20 give the last ten; a start past the
    // end gives an empty page. `std::stoul` throws if a value does not begin with a number.
    if (hasQuery(request, "StartIndex") && hasQuery(request, "Limit")) {
        size_t start = std::stoul(queryValue(request, "StartIndex"));
        size_t count = std::stoul(queryValue(request, "Limit"));
        std::vector<json> page;
        for (size_t i = start; i < list.size() && page.size() < count; ++i) page.push_back(list[i]);
        return page;
    }
    return list;
}

Answer reportAnswer(const MediaServerFake::Request& request) {
    // With exceptions switched off, a body that is not JSON parses to a discarded value, which is
    // not an object and so ends in the 400 below. The three playback report rows share this check,
    // and nothing from the body is stored.
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("ItemId") || !body.contains("PlaySessionId"))
        return Answer::text("a report body needs ItemId and PlaySessionId", 400);
    return Answer::text("", 204);
}

std::vector<Route> playbackRoutes() {
    return {
        {"GET", "Users/{userId}/Views", {{"IncludeExternalContent", true}}, Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!actingUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             // A user's views are the library entries themselves, which are ordinary items of type
             // `CollectionFolder`.
             return itemList(itemsWhere(state, [](const json& item) { return item.value("Type", "") == "CollectionFolder"; }));
         }},
        {"GET", "Users/{userId}/Items/Resume",
         {{"Fields", true}, {"Recursive", true}, {"MediaTypes", true}, {"Limit", true}, {"ImageTypeLimit", true},
          {"EnableImageTypes", true}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             // This row and `Items/Latest` must stand before `Users/{userId}/Items/{itemId}`,
             // whose pattern also fits their paths, with "Resume" or "Latest" as the item id.
             if (!actingUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             auto list = itemsWhere(state, [](const json& item) {
                 return item.value("/UserData/PlaybackPositionTicks"_json_pointer, int64_t(0)) > 0;
             });
             // The size test is needed because `resize` also grows: without it a list of three
             // would be padded with nine null records. The cap is fixed at 12 and does not follow
             // the `Limit` value.
             if (list.size() > 12) list.resize(12);
             return itemList(list);
         }},
        {"GET", "Users/{userId}/Items/Latest",
         {{"ParentId", true}, {"Fields", true}, {"Recursive", true}, {"MediaTypes", true}, {"Limit", true},
          {"ImageTypeLimit", true}, {"EnableImageTypes", true}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!actingUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             auto parent = queryValue(request, "ParentId");
             // Only direct children of the parent count. Seasons, episodes and genres are left
             // out, so a series library yields its series.
             auto list = itemsWhere(state, [&](const json& item) {
                 return item.value("ParentId", "") == parent && item.value("Type", "") != "Season" &&
                        item.value("Type", "") != "Episode" && item.value("Type", "") != "Genre";
             });
             if (list.size() > 20) list.resize(20);
             return Answer::json(list); // a bare list, as servers answer this one
         }},
        {"GET", "Users/{userId}/Items/{itemId}", {}, Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!actingUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             const json* item = state.item(segments.at("itemId"));
             if (!item) return Answer::json({{"Error", "Item not found"}, {"StatusCode", 404}}, 404);
             return Answer::json(*item);
         }},
        {"GET", "Shows/{seriesId}/Seasons", {{"UserId", true}, {"Fields", true}, {"EnableTotalRecordCount", true}},
         Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto series = segments.at("seriesId");
             // Seasons are found through their `SeriesId`, not their parent. An unknown series
             // gives an empty list and not a 404.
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
             // Without a season id the whole series is listed. With one, both links must agree: an
             // episode of that season that carries another series id is left out.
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
             // The form is told by the number of names sent. With a series, `SeriesId`, `Fields`,
             // `UserId` and `Limit` make four; the home row sends the nine names other than
             // `SeriesId`. A series request that adds `MediaTypes` has five and is refused, which
             // catches a client that blends the forms.
             if (series.empty() ? sent.size() != 9 : sent.size() != 4)
                 return Answer::text("mixed next-up forms", 400);
             // This gives each unplayed episode in library order, not one episode per series. For
             // a single series the first entry is therefore the earliest unplayed one, provided
             // the library lists episodes in order.
             auto list = itemsWhere(state, [&](const json& item) {
                 return item.value("Type", "") == "Episode" &&
                        (series.empty() || item.value("SeriesId", "") == series) &&
                        !item.value("/UserData/Played"_json_pointer, false);
             });
             // A server that ignores the limit of the series form.
             if (series.empty() && list.size() > 20) list.resize(20);
             return itemList(list);
         }},
        {"GET", "Genres",
         {{"Fields", true}, {"EnableImageTypes", true}, {"ImageTypeLimit", true}, {"StartIndex", false},
          {"Limit", false}, {"isFavorite", false}, {"ParentId", false}, {"SortBy", false}, {"SortOrder", false},
          {"Recursive", true}, {"userId", true}},
         Token::required,
         [](const Request& request, const auto&, State& state) {
             // The user is named in the query on this row, so it is looked up by id, and an
             // unknown one is a bad request.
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
             // The default of true makes a missing `EnableTranscoding` fail just like an explicit
             // true: the client has to switch it off in so many words.
             if (!body.is_object() || body.value("EnableTranscoding", true) != false ||
                 !body.contains("DeviceProfile") || !body["DeviceProfile"].is_object())
                 return Answer::text("EnableTranscoding false and a DeviceProfile are required", 400);
             auto id = segments.at("itemId");
             // A prepared answer goes first. It is sent unchanged, works even if the library has
             // no such item, and leaves the session counter alone.
             if (auto found = state.playbackInfo.find(id); found != state.playbackInfo.end())
                 return Answer::json(found->second);
             const json* item = state.item(id);
             if (!item) return Answer::json({{"Error", "Item not found"}}, 404);
             // Each answer built here raises the counter first, so ids do not repeat within one
             // state: after "ps-4" comes "ps-5". An item without `MediaSources` gets an empty
             // array.
             return Answer::json({{"PlaySessionId", "ps-" + std::to_string(++state.playSessions)},
                                  {"MediaSources", item->value("MediaSources", json::array())}});
         }},
        {"GET", "videos/{itemId}/{file}",
         {{"Static", false}, {"MediaSourceId", false}, {"DeviceId", false}, {"PlaySessionId", false},
          {"X-Emby-Client", false}, {"X-Emby-Device-Name", false}, {"X-Emby-Device-Id", false},
          {"X-Emby-Client-Version", false}, {"X-Emby-Token", false}, {"api_key", true}},
         Token::any,
         [](const Request& request, const auto& segments, State& state) {
             // Players open this address directly, so the key travels in the query. The row
             // accepts `Token::any`, which leaves the check to this line.
             if (!state.userWithToken(queryValue(request, "api_key"))) return Answer::text("Unauthorized", 401);
             auto file = segments.at("file");
             auto found = state.streams.find(segments.at("itemId"));
             // `rfind` with position 0 looks only at the start, so this is a prefix test:
             // "stream.mkv" passes and "mainstream.mkv" does not. The bytes are stored per item,
             // and the media source id plays no part in the choice.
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
             // After the key check, the same single SubRip cue goes out for whatever item, source
             // and index the path names, so unknown ids do not give a 404 here.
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
             // Timestamps are kept apart from the items. An episode without an entry answers 404
             // even when the library has the episode.
             auto found = state.introTimestamps.find(segments.at("episodeId"));
             if (found == state.introTimestamps.end()) return Answer::json({{"Error", "Not found"}}, 404);
             return Answer::json(found->second);
         }},
        // The original file of an item, as downloads fetch it: its stream bytes, else a small body.
        {"GET", "Items/{itemId}/Download",
         {{"mediaSourceId", false}, {"X-Emby-Client", false}, {"X-Emby-Device-Name", false},
          {"X-Emby-Device-Id", false}, {"X-Emby-Client-Version", false}, {"X-Emby-Token", false}, {"api_key", true}},
         Token::any,
         [](const Request& request, const auto& segments, State& state) {
             if (!state.userWithToken(queryValue(request, "api_key"))) return Answer::text("Unauthorized", 401);
             auto found = state.streams.find(segments.at("itemId"));
             Answer answer;
             // Only `streams` is consulted, so an id that the library does not know also gets the
             // small body and not a 404.
             answer.body = found == state.streams.end() ? std::string("original file") : found->second;
             answer.contentType = "application/octet-stream";
             return answer;
         },
         false},
        {"GET", "Videos/{itemId}/AdditionalParts", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto found = state.additionalParts.find(segments.at("itemId"));
             return Answer::json({{"Items", found == state.additionalParts.end() ? json::array() : found->second},
                                  {"TotalRecordCount", 0}});
         }},
    };
}

} // namespace

// The rows are built once, on the first call, and the reference stays valid for the rest of the
// program. Handlers keep no data of their own; what changes between requests lives in the State
// passed to them.
const std::vector<Route>& MediaServerFake::routes() {
    static const std::vector<Route> table = {
        // Before Users/{userId}, which would take its path.
        {"GET", "Users/Public", {}, Token::anonymous,
         [](const Request&, const auto&, State& state) {
             json users = json::array();
             // The list is open to clients that have not signed in, so it carries names and ids
             // only, never the password or token that the same user object holds.
             for (const auto& user : state.users) users.push_back({{"Name", user.name}, {"Id", user.id}});
             return Answer::json(users);
         }},
        {"POST", "Users/AuthenticateByName", {}, Token::absent,
         [](const Request& request, const auto&, State& state) {
             json body = json::parse(request.body, nullptr, false);
             if (!body.is_object() || !body.contains("Username") || !body.contains("Pw"))
                 return Answer::text("Username and Pw are required", 400);
             // Name and password must match exactly, including case, and a value that is not a
             // string equals neither. A wrong name and a wrong password end in the same 401.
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
             // Just the eight signature bytes, with no chunk after them, so there is no picture to
             // decode, unlike the item artwork below. The explicit length states how many bytes
             // belong to the body.
             answer.body = std::string("\x89PNG\r\n\x1a\n", 8);
             return answer;
         }},

        // Item artwork (backdrops, logos, posters), opened by address.
        {"GET", "Items/{itemId}/Images/{kind}", {{"tag", false}, {"maxWidth", false}, {"height", false}, {"quality", false}},
         Token::any,
         [](const Request&, const auto&, State&) {
             // One picture serves whatever item and kind the path names, and the item is not
             // looked up, so a test need not set up artwork.
             Answer answer;
             answer.contentType = "image/png";
             answer.body = artworkPNG();
             return answer;
         },
         false},

        // ---- Marks, search, deletion and the file tree. ----
        markRow("POST", "Users/{userId}/PlayedItems/{itemId}", &State::played, true),
        markRow("POST", "Users/{userId}/PlayedItems/{itemId}/Delete", &State::played, false),
        markRow("DELETE", "Users/{userId}/PlayedItems/{itemId}", &State::played, false),
        markRow("POST", "Users/{userId}/FavoriteItems/{itemId}", &State::favorites, true),
        markRow("POST", "Users/{userId}/FavoriteItems/{itemId}/Delete", &State::favorites, false),
        markRow("DELETE", "Users/{userId}/FavoriteItems/{itemId}", &State::favorites, false),
        {"POST", "Users/{userId}/Items/{itemId}/HideFromResume", {{"Hide", true}}, Token::required,
         [](const Request& request, const auto& segments, State& state) {
             if (!actingUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
             if (!state.item(segments.at("itemId"))) return Answer::text("Item not found", 404);
             std::string key = segments.at("userId") + "/" + segments.at("itemId");
             // Only the exact text "true" hides the item; another value shows it again. Both
             // directions can be repeated without harm.
             if (queryValue(request, "Hide") == "true") state.hiddenFromResume.insert(key);
             else state.hiddenFromResume.erase(key);
             return Answer::json(json::object());
         }},
        // Two forms share this path: the library pages, and search, suggestions and a person's works.
        {"GET", "Users/{userId}/Items",
         {{"ParentId", false}, {"IncludeItemTypes", false}, {"Recursive", false}, {"IsFolder", false},
          {"Fields", false}, {"ImageTypeLimit", false}, {"EnableImageTypes", false}, {"StartIndex", false},
          {"Limit", false}, {"isFavorite", false}, {"IsFavorite", false}, {"Filters", false}, {"SortBy", false},
          {"SortOrder", false}, {"CollapseBoxSetItems", false}, {"ExcludeLocationTypes", false},
          {"GenreIds", false}, {"SearchTerm", false}, {"NameStartsWith", false}, {"GroupProgramsBySeries", false},
          {"EnableImages", false}, {"EnableTotalRecordCount", false}, {"PersonIds", false}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             const std::string userId = segments.at("userId");
             if (!actingUser(request, userId, state)) return Answer::text("Forbidden", 403);
             // The form is told by the presence of one of these six names, even with an empty
             // value. `ParentId` with `Fields` and `Limit` is a library page; adding
             // `EnableImages` makes it a search, which takes the other path below and does not
             // require `Fields`.
             bool searchForm = false;
             for (const char* name : {"SearchTerm", "NameStartsWith", "PersonIds", "GroupProgramsBySeries",
                                      "EnableImages", "EnableTotalRecordCount"})
                 searchForm = searchForm || hasQuery(request, name);
             if (!searchForm) {
                 // Library pages always ask for their fields.
                 if (!hasQuery(request, "Fields")) return Answer::text("Fields is required", 400);
                 return itemList(queried(request, state, true));
             }
             auto types = queryValue(request, "IncludeItemTypes");
             std::string term = lower(queryValue(request, "SearchTerm")), prefix = lower(queryValue(request, "NameStartsWith"));
             std::string person = queryValue(request, "PersonIds");
             std::vector<json> found;
             // The filters below combine, so an item must pass each one that was sent. The whole
             // library is walked in its order.
             for (const auto& item : state.items) {
                 std::string name = lower(item.value("Name", ""));
                 std::string type = item.contains("Type") && item["Type"].is_string() ? item["Type"].get<std::string>() : "";
                 if (!types.empty() && !listHas(types, type)) continue;
                 // Persons turn up in this search only when the state says so, which lets a test
                 // play a server that finds people solely through the `Persons` row.
                 if (type == "Person" && !state.librarySearchFindsPersons) continue;
                 // A search term may stand anywhere in the name, while the next filter accepts
                 // only its beginning: "star" finds "Lone Star" here, but as `NameStartsWith` it
                 // does not. Both sides are in lower case by now.
                 if (hasQuery(request, "SearchTerm") && name.find(term) == std::string::npos) continue;
                 if (hasQuery(request, "NameStartsWith") && name.rfind(prefix, 0) != 0) continue;
                 if (hasQuery(request, "PersonIds") && !itemHasPerson(item, person)) continue;
                 // The copy gets the marks of the signed-in user. The favourites ordering below
                 // reads `UserData.IsFavorite` from it through a const reference, where a missing
                 // key is not allowed, so this step has to come first.
                 found.push_back(state.withUserData(item, userId));
             }
             // Favourites move to the front and both groups keep library order. This happens
             // before the limit: for A, B, C, D with B and D marked and a limit of 2, the answer
             // is B and D.
             if (queryValue(request, "SortBy").rfind("IsFavoriteOrLiked", 0) == 0)
                 std::stable_partition(found.begin(), found.end(),
                                       [](const json& item) { return item["UserData"]["IsFavorite"].get<bool>(); });
             if (hasQuery(request, "Limit")) {
                 size_t limit = std::stoul(queryValue(request, "Limit"));
                 if (found.size() > limit) found.resize(limit);
             }
             return Answer::json(itemsAnswer(std::move(found)));
         }},
        {"GET", "Persons",
         {{"SearchTerm", false}, {"Limit", false}, {"Fields", false}, {"Recursive", false},
          {"EnableTotalRecordCount", false}, {"ImageTypeLimit", false}, {"IncludePeople", false},
          {"IncludeMedia", false}, {"IncludeGenres", false}, {"IncludeStudios", false}, {"IncludeArtists", false},
          {"userId", true}},
         Token::required,
         [](const Request& request, const auto&, State& state) {
             // An absent term is empty, and an empty string is found in each name, so such a
             // request lists all persons.
             std::string term = lower(queryValue(request, "SearchTerm"));
             std::vector<json> found;
             for (const auto& item : state.items)
                 if (item.value("Type", "") == "Person" && lower(item.value("Name", "")).find(term) != std::string::npos)
                     found.push_back(item);
             if (hasQuery(request, "Limit")) {
                 size_t limit = std::stoul(queryValue(request, "Limit"));
                 if (found.size() > limit) found.resize(limit);
             }
             return Answer::json(itemsAnswer(std::move(found)));
         }},
        {"GET", "Items/{itemId}/DeleteInfo", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto* item = state.item(segments.at("itemId"));
             if (!item) return Answer::text("Item not found", 404);
             // `Paths` is used when the item has it; otherwise the single `Path` is wrapped, so
             // that the client receives an array in both cases. An item with neither yields one
             // empty string.
             json paths = item->contains("Paths") ? (*item)["Paths"] : json::array({item->value("Path", "")});
             return Answer::json({{"Paths", paths}});
         }},
        {"POST", "Items/{itemId}/Delete", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             // The size before and after tells whether something was erased, so deleting the same
             // id twice gives 204 and then 404. Only records with that very id go; children, marks
             // and stream bytes stay.
             auto before = state.items.size();
             std::erase_if(state.items, [&](const json& item) { return item.value("Id", "") == segments.at("itemId"); });
             return before == state.items.size() ? Answer::text("Item not found", 404) : Answer::text("", 204);
         }},
        {"DELETE", "Items/{itemId}", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             // The same deletion as the POST row above, reached by the DELETE verb, so a change to
             // one belongs in the other.
             auto before = state.items.size();
             std::erase_if(state.items, [&](const json& item) { return item.value("Id", "") == segments.at("itemId"); });
             return before == state.items.size() ? Answer::text("Item not found", 404) : Answer::text("", 204);
         }},
        {"GET", "Library/MediaFolders", {{"IsHidden", false}}, Token::required,
         [](const Request& request, const auto&, State& state) {
             // Hidden folders are dropped only for an explicit `IsHidden=false`. When the name is
             // absent or has another value, the full list goes out.
             std::vector<json> folders;
             for (const auto& folder : state.mediaFolders)
                 if (queryValue(request, "IsHidden") != "false" || !folder.value("IsHidden", false)) folders.push_back(folder);
             return Answer::json(itemsAnswer(std::move(folders)));
         }},
        {"GET", "Items",
         {{"ParentId", true}, {"Fields", false}, {"Recursive", false}, {"MediaTypes", false}, {"StartIndex", false},
          {"Limit", false}},
         Token::required,
         [](const Request& request, const auto&, State& state) {
             // The start index is also the key of prepared page answers, with which a test can
             // replace one page of a walk, for instance by an error. They apply only when the
             // index was sent and are returned before the library is read.
             int start = hasQuery(request, "StartIndex") ? std::stoi(queryValue(request, "StartIndex")) : 0;
             if (hasQuery(request, "StartIndex"))
                 if (auto page = state.walkPageAnswers.find(start); page != state.walkPageAnswers.end())
                     return page->second;
             auto found = below(state, queryValue(request, "ParentId"), queryValue(request, "Recursive") == "true");
             // Items without a media type are sent too: the client tells their kind by extension.
             if (hasQuery(request, "MediaTypes"))
                 std::erase_if(found, [&](const json& item) {
                     return item.contains("MediaType") && item["MediaType"].is_string() &&
                            lower(item["MediaType"].get<std::string>()) != lower(queryValue(request, "MediaTypes"));
                 });
             // A negative start counts as 0 and one past the end as the end, so the iterators
             // below stay in range. With five items, start 3 and limit 10, the page ends at min(5,
             // 13) = 5 and holds two items.
             size_t from = std::min(found.size(), static_cast<size_t>(std::max(start, 0)));
             size_t limit = hasQuery(request, "Limit") ? std::stoul(queryValue(request, "Limit")) : found.size();
             std::vector<json> page(found.begin() + from, found.begin() + std::min(found.size(), from + limit));
             json answer = itemsAnswer(std::move(page));
             // This replaces the page's own count with that of the full filtered list, so the
             // client can tell whether further pages remain.
             answer["TotalRecordCount"] = found.size();
             return Answer::json(answer);
         }},
    };
    // The rows of `table` keep their order and the playback rows follow them, so a new row must be
    // placed with the patterns before it in mind. `table` is declared first because this
    // initialiser copies it.
    static const std::vector<Route> all = [] {
        auto rows = table;
        for (auto& row : playbackRoutes()) rows.push_back(std::move(row));
        return rows;
    }();
    return all;
}
