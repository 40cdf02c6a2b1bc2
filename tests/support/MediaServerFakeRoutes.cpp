// The one route table of the media-server fake: one row per route the client sends, with the
// query names as the client spells them. Later calls add rows here.
#include "tests/support/MediaServerFake.h"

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
    return table;
}
