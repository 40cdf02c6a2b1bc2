// The one route table of the media-server fake: one row per route the client sends, with the
// query names as the client spells them. Later calls add rows here.
#include "tests/support/MediaServerFake.h"

#include <algorithm>
#include <cctype>

using nlohmann::json;
using Answer = MediaServerFake::Answer;
using Route = MediaServerFake::Route;
using Token = MediaServerFake::Route::Token;

namespace {

json userRecord(const MediaServerFake::User& user) {
    json record = user.record;
    if (!record.contains("Id")) record["Id"] = user.id;
    if (!record.contains("Name")) record["Name"] = user.name;
    return record;
}

// ---- Helpers of the marks, search, deletion and file-tree rows. ----

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string query(const MediaServerFake::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.queryItems())
        if (key == name) return value;
    return {};
}

bool hasQuery(const MediaServerFake::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.queryItems())
        if (key == name) return true;
    return false;
}

std::vector<std::string> words(const std::string& list) {
    std::vector<std::string> out;
    std::string word;
    for (char c : list) {
        if (c == ',') {
            out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// The signed-in user must act on their own data.
const MediaServerFake::User* actingUser(const MediaServerFake::Request& request, const std::string& userId,
                                        const MediaServerFake::State& state) {
    const auto* user = state.userWithToken(request.header("X-Emby-Token"));
    return user && user->id == userId ? user : nullptr;
}

// One mark row: `on` sets the mark, otherwise it is cleared.
Route markRow(const char* method, const char* path, std::set<std::string> MediaServerFake::State::*marks, bool on,
              std::vector<std::pair<std::string, bool>> names = {}) {
    return {method, path, std::move(names), Token::required,
            [marks, on](const MediaServerFake::Request& request, const auto& segments, MediaServerFake::State& state) {
                if (!actingUser(request, segments.at("userId"), state)) return Answer::text("Forbidden", 403);
                auto* item = state.item(segments.at("itemId"));
                if (!item) return Answer::text("Item not found", 404);
                std::string key = segments.at("userId") + "/" + segments.at("itemId");
                if (on) (state.*marks).insert(key);
                else (state.*marks).erase(key);
                return Answer::json(state.withUserData(*item, segments.at("userId"))["UserData"]);
            }};
}

bool itemHasPerson(const json& item, const std::string& personId) {
    auto people = item.find("People");
    if (people == item.end() || !people->is_array()) return false;
    for (const auto& person : *people)
        if (person.is_object() && person.value("Id", "") == personId) return true;
    return false;
}

json itemsAnswer(std::vector<json> items) {
    json answer{{"Items", json::array()}, {"TotalRecordCount", items.size()}};
    for (auto& item : items) answer["Items"].push_back(std::move(item));
    return answer;
}

// The descendants of `parentId` (children with Recursive), in the library's order.
std::vector<json> below(const MediaServerFake::State& state, const std::string& parentId, bool recursive) {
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

} // namespace

const std::vector<Route>& MediaServerFake::routes() {
    static const std::vector<Route> table = {
        // Before Users/{userId}, which would take its path.
        {"GET", "Users/Public", {}, Token::anonymous,
         [](const Request&, const auto&, State& state) {
             json users = json::array();
             for (const auto& user : state.users) users.push_back({{"Name", user.name}, {"Id", user.id}});
             return Answer::json(users);
         }},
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
             if (query(request, "Hide") == "true") state.hiddenFromResume.insert(key);
             else state.hiddenFromResume.erase(key);
             return Answer::json(json::object());
         }},
        {"GET", "Users/{userId}/Items",
         {{"SearchTerm", false}, {"NameStartsWith", false}, {"GroupProgramsBySeries", false}, {"Fields", false},
          {"EnableImageTypes", false}, {"ImageTypeLimit", false}, {"SortBy", false}, {"SortOrder", false},
          {"Recursive", false}, {"IncludeItemTypes", false}, {"Limit", false}, {"EnableImages", false},
          {"EnableTotalRecordCount", false}, {"CollapseBoxSetItems", false}, {"PersonIds", false}},
         Token::required,
         [](const Request& request, const auto& segments, State& state) {
             const std::string userId = segments.at("userId");
             if (!actingUser(request, userId, state)) return Answer::text("Forbidden", 403);
             auto types = words(query(request, "IncludeItemTypes"));
             std::string term = lower(query(request, "SearchTerm")), prefix = lower(query(request, "NameStartsWith"));
             std::string person = query(request, "PersonIds");
             std::vector<json> found;
             for (const auto& item : state.items) {
                 std::string name = lower(item.value("Name", ""));
                 std::string type = item.contains("Type") && item["Type"].is_string() ? item["Type"].get<std::string>() : "";
                 if (!types.empty() && std::find(types.begin(), types.end(), type) == types.end()) continue;
                 if (hasQuery(request, "SearchTerm") && name.find(term) == std::string::npos) continue;
                 if (hasQuery(request, "NameStartsWith") && name.rfind(prefix, 0) != 0) continue;
                 if (hasQuery(request, "PersonIds") && !itemHasPerson(item, person)) continue;
                 found.push_back(state.withUserData(item, userId));
             }
             if (query(request, "SortBy").rfind("IsFavoriteOrLiked", 0) == 0)
                 std::stable_partition(found.begin(), found.end(),
                                       [](const json& item) { return item["UserData"]["IsFavorite"].get<bool>(); });
             if (hasQuery(request, "Limit")) {
                 size_t limit = std::stoul(query(request, "Limit"));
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
             std::string term = lower(query(request, "SearchTerm"));
             std::vector<json> found;
             for (const auto& item : state.items)
                 if (item.value("Type", "") == "Person" && lower(item.value("Name", "")).find(term) != std::string::npos)
                     found.push_back(item);
             if (hasQuery(request, "Limit")) {
                 size_t limit = std::stoul(query(request, "Limit"));
                 if (found.size() > limit) found.resize(limit);
             }
             return Answer::json(itemsAnswer(std::move(found)));
         }},
        {"GET", "Items/{itemId}/DeleteInfo", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto* item = state.item(segments.at("itemId"));
             if (!item) return Answer::text("Item not found", 404);
             json paths = item->contains("Paths") ? (*item)["Paths"] : json::array({item->value("Path", "")});
             return Answer::json({{"Paths", paths}});
         }},
        {"POST", "Items/{itemId}/Delete", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto before = state.items.size();
             std::erase_if(state.items, [&](const json& item) { return item.value("Id", "") == segments.at("itemId"); });
             return before == state.items.size() ? Answer::text("Item not found", 404) : Answer::text("", 204);
         }},
        {"DELETE", "Items/{itemId}", {}, Token::required,
         [](const Request&, const auto& segments, State& state) {
             auto before = state.items.size();
             std::erase_if(state.items, [&](const json& item) { return item.value("Id", "") == segments.at("itemId"); });
             return before == state.items.size() ? Answer::text("Item not found", 404) : Answer::text("", 204);
         }},
        {"GET", "Library/MediaFolders", {{"IsHidden", false}}, Token::required,
         [](const Request& request, const auto&, State& state) {
             std::vector<json> folders;
             for (const auto& folder : state.mediaFolders)
                 if (query(request, "IsHidden") != "false" || !folder.value("IsHidden", false)) folders.push_back(folder);
             return Answer::json(itemsAnswer(std::move(folders)));
         }},
        {"GET", "Items",
         {{"ParentId", true}, {"Fields", false}, {"Recursive", false}, {"MediaTypes", false}, {"StartIndex", false},
          {"Limit", false}},
         Token::required,
         [](const Request& request, const auto&, State& state) {
             int start = hasQuery(request, "StartIndex") ? std::stoi(query(request, "StartIndex")) : 0;
             if (hasQuery(request, "StartIndex"))
                 if (auto page = state.walkPageAnswers.find(start); page != state.walkPageAnswers.end())
                     return page->second;
             auto found = below(state, query(request, "ParentId"), query(request, "Recursive") == "true");
             // Items without a media type are sent too: the client tells their kind by extension.
             if (hasQuery(request, "MediaTypes"))
                 std::erase_if(found, [&](const json& item) {
                     return item.contains("MediaType") && item["MediaType"].is_string() &&
                            lower(item["MediaType"].get<std::string>()) != lower(query(request, "MediaTypes"));
                 });
             size_t from = std::min(found.size(), static_cast<size_t>(std::max(start, 0)));
             size_t limit = hasQuery(request, "Limit") ? std::stoul(query(request, "Limit")) : found.size();
             std::vector<json> page(found.begin() + from, found.begin() + std::min(found.size(), from + limit));
             json answer = itemsAnswer(std::move(page));
             answer["TotalRecordCount"] = found.size();
             return Answer::json(answer);
         }},
    };
    return table;
}
