/*
 * Builds JSON answers in the shapes of two subtitle services and routes the calls that follow a
 * search. The download and detail handlers read the asked id with the shared query parser, then
 * either make a link back to the same fake or return what the test stored for that id. The detail
 * handler also logs its ids under a mutex, which the reader of that log takes too.
 */
#include "tests/support/SubtitleServiceFakes.h"

#include <cctype>

using json = nlohmann::json;

namespace {

// A '%' without two hex digits after it is kept as it stands: "%41" becomes "A", while "100%"
// stays "100%".
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::map<std::string, std::string> queryItems(const HttpFake::Request& request) {
    std::map<std::string, std::string> items;
    size_t start = 0;
    // With `<=` an empty query still ends: `end` is 0, the empty item is skipped and `start`
    // becomes 1, past the size.
    while (start <= request.query.size()) {
        size_t end = request.query.find('&', start);
        if (end == std::string::npos) end = request.query.size();
        std::string item = request.query.substr(start, end - start);
        if (!item.empty()) {
            // The split comes before the decoding, so an encoded '&' or '=' stays inside its
            // value: "q=a%26b" gives "a&b".
            size_t eq = item.find('=');
            // A name without '=' maps to an empty string, and a repeated name keeps its last
            // value.
            items[percentDecoded(item.substr(0, eq))] = eq == std::string::npos ? "" : percentDecoded(item.substr(eq + 1));
        }
        start = end + 1;
    }
    return items;
}

HttpFake::Response jsonResponse(const json& body, int status) {
    auto response = HttpFake::Response::text(body.dump(), "application/json");
    response.status = status;
    return response;
}

json openSubtitlesAnswer(const std::vector<json>& ratings, int filesPerHit, const std::string& language) {
    json data = json::array();
    // The counter runs on across hits: two ratings with two files each give 100 and 101, then 102
    // and 103.
    int fileID = 100;
    for (const auto& rating : ratings) {
        json files = json::array();
        for (int f = 0; f < filesPerHit; ++f)
            files.push_back({{"file_id", fileID++}, {"cd_number", 1}});
        json attributes = {{"files", files}, {"language", language}};
        // A null rating leaves the key out altogether instead of sending a JSON null.
        if (!rating.is_null()) attributes["ratings"] = rating;
        data.push_back({{"id", "x"}, {"type", "subtitle"}, {"attributes", attributes}});
    }
    return {{"total_count", data.size()}, {"data", data}};
}

OpenSubtitlesServiceFake::OpenSubtitlesServiceFake() {
    fake.route("/api/v1/download", [this](const HttpFake::Request& request) {
        // A request without "file_id" yields an empty id here, not an error.
        auto id = queryItems(request)["file_id"];
        json body = {{"link", fake.url("/files/" + id + ".srt")}, {"remaining", 10}};
        if (!withoutName.count(id)) body["file_name"] = "sub-" + id + ".srt";
        return jsonResponse(body);
    });
}

json assrtHit(int id, json voteScore, std::string site) {
    json hit = {{"id", id}, {"native_name", "Heat"}, {"release_site", site}};
    if (!voteScore.is_null()) hit["vote_score"] = voteScore;
    return hit;
}

// `status` is a field of the JSON body; the HTTP status is chosen separately, through
// jsonResponse.
json assrtAnswer(json subs, int status) {
    return {{"status", status}, {"sub", {{"subs", subs}}}};
}

json assrtDetail(json files) {
    return assrtAnswer(json::array({{{"id", 1}, {"filelist", files}}}));
}

AssrtServiceFake::AssrtServiceFake() {
    fake.route("/v1/sub/detail", [this](const HttpFake::Request& request) {
        auto id = queryItems(request)["id"];
        std::lock_guard<std::mutex> lock(mutex_);
        // Logged before the lookup, so ids with a stored answer are in the order too, and an id
        // asked twice appears twice.
        detailOrder_.push_back(id);
        auto it = details.find(id);
        if (it != details.end()) return it->second;
        return jsonResponse(assrtDetail(
            json::array({{{"url", fake.url("/f/" + id + ".srt")}, {"f", "Movie." + id + ".srt"}, {"s", "12KB"}}})));
    });
}

std::vector<std::string> AssrtServiceFake::detailOrder() const {
    // The copy is made under the lock, so the caller holds a snapshot that later requests do not
    // change.
    std::lock_guard<std::mutex> lock(mutex_);
    return detailOrder_;
}
