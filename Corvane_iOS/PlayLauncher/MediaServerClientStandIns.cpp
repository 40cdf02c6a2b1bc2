/*
 * Fetches a library item from a Plex server and reports playback progress back to it, all over
 * HTTP. Requests start from the base URL without its trailing slashes, ask for JSON and carry the
 * token as a header when one is set. The metadata call hands its body to a static parser that
 * builds the item; the timeline and scrobble calls share one GET helper that ignores the body and
 * passes on only an error or its absence. Base URL, token and timeout are read from the object
 * when a call is made, so they have to be set before it.
 */
#include "Corvane_iOS/PlayLauncher/MediaServerClientStandIns.h"

#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

using nlohmann::json;

namespace {

// Works byte by byte, so a UTF-8 character becomes several escapes: "é" gives "%C3%A9", and "/"
// gives "%2F".
std::string percentEncoded(const std::string& text) {
    std::string out;
    // The bytes are read as unsigned because a negative char is undefined for isalnum and would
    // print as more than two hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// Removes all trailing slashes so that a path starting with "/" can be appended directly. Without
// a base the result is empty.
std::string trimmedBase(const std::optional<URL>& base) {
    std::string text = base ? base->absoluteString() : "";
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// A server's address for `path`: absolute ones as given, others under the server.
std::string onServer(const std::string& base, const std::string& path) {
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) return path;
    return base + (path.empty() || path.front() == '/' ? "" : "/") + path;
}

// Whole numbers are accepted as text, so an id sent as 42 or as "42" reads the same. Fractions,
// booleans and null count as missing.
std::optional<std::string> text(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_integer()) return std::to_string(found->get<int64_t>());
    return std::nullopt;
}

// A fraction is cut toward zero, 3.9 to 3; a number sent in quotes counts as missing.
std::optional<int64_t> integer(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<int64_t>();
}

std::optional<double> number(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

// Returns a reference into `object`, which must outlive its use, or to a static empty array.
// Callers can therefore loop over an absent or wrongly typed field without checking it first.
const json& array(const json& object, const char* key) {
    static const json empty = json::array();
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

// A transport error wins over the status. No response gives code -1, and a status outside 200 to
// 299 becomes the error's code, so 404 is reported as 404.
std::optional<NSError> failure(const std::optional<HTTPURLResponse>& response, const std::optional<NSError>& error) {
    if (error) return error;
    if (!response || response->statusCode < 200 || response->statusCode > 299)
        return NSError("MediaServerErrorDomain", response ? response->statusCode : -1);
    return std::nullopt;
}

} // namespace

// ---- Plex ------------------------------------------------------------------------------------

std::optional<MediaServerItem> PlexServerFileProvider::itemFromJSON(const std::string& body, const std::string& base,
                                                                    const std::optional<std::string>& token) {
    // With exceptions turned off, a malformed body parses to a discarded value, which the object
    // check below turns away as well.
    json answer = json::parse(body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    auto container = answer.find("MediaContainer");
    if (container == answer.end() || !container->is_object()) return std::nullopt;
    auto& list = array(*container, "Metadata");
    if (list.empty() || !list.front().is_object()) return std::nullopt;
    const json& meta = list.front();
    auto key = text(meta, "ratingKey");
    if (!key) return std::nullopt;
    // The addresses built below are stored in the item as plain URLs with no headers beside them,
    // so the token has to travel in their query.
    std::string tokenQuery = token ? "?X-Plex-Token=" + percentEncoded(*token) : "";

    MediaServerItem item;
    item.id = *key;
    item.name = text(meta, "title").value_or("");
    auto type = text(meta, "type");
    // A missing type equals neither name, and the item then keeps its default type.
    if (type == "episode") item.type = MediaServerItemType::Episode;
    if (type == "movie") item.type = MediaServerItemType::Movie;
    item.seriesName = text(meta, "grandparentTitle");
    item.indexNumber = integer(meta, "index");
    item.parentIndexNumber = integer(meta, "parentIndex");
    // Milliseconds become whole seconds here, 5399999 to 5399, while the marker times below keep
    // their fraction, 92500 to 92.5.
    if (auto ms = integer(meta, "duration")) item.duration = *ms / 1000;
    // An intro is kept by its end and credits by their start. If a kind occurs twice, the last
    // marker with a time wins.
    for (auto& marker : array(meta, "Marker")) {
        if (!marker.is_object()) continue;
        auto kind = text(marker, "type");
        if (kind == "intro") {
            if (auto end = number(marker, "endTimeOffset")) item.introTime = *end / 1000.0;
        } else if (kind == "credits") {
            if (auto start = number(marker, "startTimeOffset")) item.endCreditTime = *start / 1000.0;
        }
    }
    // Each media object becomes one source, even when no part yields a download URL. Path and URL
    // come from the first part that gives one, but subtitles are collected from all its parts.
    for (auto& media : array(meta, "Media")) {
        if (!media.is_object()) continue;
        MediaServerMediaSource version;
        version.id = text(media, "id");
        version.container = text(media, "container");
        std::vector<MediaServerExternalUrl> subtitles;
        for (auto& part : array(media, "Part")) {
            if (!part.is_object()) continue;
            if (!version.downloadURL)
                if (auto partKey = text(part, "key")) {
                    version.path = text(part, "file");
                    version.downloadURL = URL::string(onServer(base, *partKey) + tokenQuery);
                }
            for (auto& stream : array(part, "Stream")) {
                // Only subtitle streams pass; a stream without a type also differs from 3 and is
                // skipped.
                if (!stream.is_object() || integer(stream, "streamType") != 3) continue;
                auto streamKey = text(stream, "key"); // only external subtitles have one
                if (!streamKey) continue;
                subtitles.push_back({text(stream, "displayTitle"), onServer(base, *streamKey) + tokenQuery});
            }
        }
        // Subtitles are filed under the version's id, so a version without an id gets none. This
        // has to happen before the version is moved into the list.
        if (version.id && !subtitles.empty()) item.mediaSourceSubtitleURLDict[*version.id] = std::move(subtitles);
        item.mediaSources.push_back(std::move(version));
    }
    return item;
}

// Every failure reaches the caller as no item, whether it is a bad URL, a transport error, a
// status outside 2xx or an unreadable answer. For a bad URL the completion runs before this call
// returns.
void PlexServerFileProvider::getItemMetadata(const std::string& ratingKey,
                                             std::function<void(std::optional<MediaServerItem>)> completion) {
    std::string base = trimmedBase(baseURL);
    auto url = URL::string(base + "/library/metadata/" + percentEncoded(ratingKey));
    if (!url) return completion(std::nullopt);
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.setValue("application/json", "Accept");
    if (accessToken) request.setValue(*accessToken, "X-Plex-Token");
    // The answer arrives later, so the callback holds copies of base and token and never touches
    // the provider, which may have changed or gone by then.
    auto token = accessToken;
    URLSession::shared()
        ->dataTask(request,
                   [completion, base, token](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                             std::optional<NSError> error) {
                       if (failure(response, error) || !data) return completion(std::nullopt);
                       completion(itemFromJSON(data->toString(), base, token));
                   })
        ->resume();
}

// `pathAndQuery` must start with "/" and be escaped already, since it is appended as it stands.
// The completion may be empty.
void PlexServerFileProvider::get(const std::string& pathAndQuery, ErrorCompletion completion) {
    auto url = URL::string(trimmedBase(baseURL) + pathAndQuery);
    if (!url) {
        if (completion) completion(NSError("MediaServerErrorDomain", -1));
        return;
    }
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
    request.setValue("application/json", "Accept");
    if (accessToken) request.setValue(*accessToken, "X-Plex-Token");
    URLSession::shared()
        ->dataTask(request,
                   [completion](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                std::optional<NSError> error) {
                       if (completion) completion(failure(response, error));
                   })
        ->resume();
}

// The item is named twice, by rating key and by its metadata path with the slashes already
// escaped: 42 gives "key=%2Flibrary%2Fmetadata%2F42".
void PlexServerFileProvider::reportTimeline(const std::string& ratingKey, const std::string& state, int64_t time,
                                            int64_t duration, ErrorCompletion completion) {
    get("/:/timeline?ratingKey=" + percentEncoded(ratingKey) + "&key=%2Flibrary%2Fmetadata%2F" +
            percentEncoded(ratingKey) + "&state=" + percentEncoded(state) + "&time=" + std::to_string(time) +
            "&duration=" + std::to_string(duration),
        std::move(completion));
}

void PlexServerFileProvider::scrobble(const std::string& ratingKey, ErrorCompletion completion) {
    get("/:/scrobble?key=" + percentEncoded(ratingKey) + "&identifier=com.plexapp.plugins.library",
        std::move(completion));
}
