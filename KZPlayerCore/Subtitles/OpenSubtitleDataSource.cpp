/*
 * Turns a title or a database ID into a list of downloadable subtitle records. The typed overloads
 * narrow down to the one taking a map of query items, which sends the search and reads the files
 * out of the JSON answer. A self-calling step then asks for one download link at a time and shares
 * its progress through a SearchState on the heap. Finding nothing, or having nothing to search
 * with, ends in an empty list, while transport failures, a refused search and unreadable search
 * JSON end in an error.
 */
#include "KZPlayerCore/Subtitles/OpenSubtitleDataSource.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Subtitles/RequestHelpers.h"
#include "KZPlayerCore/Subtitles/SubtitleServiceAnswers.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UserDefaults.h"


namespace {

// Passed to the answer reader as the limit on hits, not on files, so the number of link requests
// can be higher than this.
constexpr size_t hitsExamined = 10;
// Serves both as the error domain of a refused search and as the source name given to each record,
// so changing it affects both.
constexpr const char* siteName = "OpenSubtitles";

// Progress of one search, shared by the step closure and the link callbacks. It has no lock
// because the next link request is sent only after the previous one has reported back.
struct SearchState {
    std::vector<OpenSubtitlesFile> files;
    // Index of the file to ask for next; reaching files.size() ends the search.
    size_t next = 0;
    URLSubtitleInfos records;
    URLSubtitleInfosCompletion completion;
};

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

} // namespace

URL OpenSubtitleDataSource::defaultBaseURL() {
    auto text = UserDefaults::standard()->string("subtitles.openSubtitlesBaseURL");
    // A stored text that does not parse as a URL is ignored, and the built-in address is used
    // instead.
    if (text)
        if (auto url = URL::string(*text)) return *url;
    return *URL::string("https://api.opensubtitles.com");
}

std::string OpenSubtitleDataSource::defaultAPIKey() {
    return UserDefaults::standard()->string("subtitles.openSubtitlesAPIKey").value_or("");
}

OpenSubtitleDataSource::OpenSubtitleDataSource(std::string apiKey, std::optional<std::string> username,
                                               std::optional<std::string> password, URL baseURL)
    : apiKey_(std::move(apiKey)), username_(std::move(username)), password_(std::move(password)),
      baseURL_(std::move(baseURL)) {}

int16_t OpenSubtitleDataSource::voteScore(const nlohmann::json& ratings) {
    return openSubtitlesVoteScore(ratings);
}

void OpenSubtitleDataSource::searchSubtitle(const std::optional<std::string>& query,
                                            std::optional<int> tmdbID,
                                            const std::vector<std::string>& languages,
                                            URLSubtitleInfosCompletion completion) {
    searchSubtitle(query, std::nullopt, tmdbID, languages, std::move(completion));
}

void OpenSubtitleDataSource::searchSubtitle(const std::optional<std::string>& query,
                                            std::optional<int> imdbID, std::optional<int> tmdbID,
                                            const std::vector<std::string>& languages,
                                            URLSubtitleInfosCompletion completion) {
    std::map<std::string, std::string> items;
    // A query that is present but empty still counts as an item, so it passes the check below and
    // is sent.
    if (query) items["query"] = *query;
    if (imdbID) items["imdb_id"] = std::to_string(*imdbID);
    if (tmdbID) items["tmdb_id"] = std::to_string(*tmdbID);
    // Languages alone never start a search.
    if (items.empty()) return completion(URLSubtitleInfos{});
    // {"en", "fr"} becomes "en,fr". An empty list still sends the item, with an empty value.
    std::string joined;
    for (size_t i = 0; i < languages.size(); ++i)
        joined += (i ? "," : "") + languages[i];
    items["languages"] = joined;
    searchSubtitle(items, std::move(completion));
}

void OpenSubtitleDataSource::searchSubtitle(const std::map<std::string, std::string>& queryItems,
                                            URLSubtitleInfosCompletion completion) {
    // Checked again because callers can reach this overload directly with their own map.
    if (queryItems.empty()) return completion(URLSubtitleInfos{});
    auto url = appendingQueryItems(baseURL_.appendingPathComponent("api/v1/subtitles"), queryItems);
    if (!url) return completion(URLSubtitleInfos{});
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    request.setValue(apiKey_, "Api-Key");

    // Keeps the source alive until the last link callback, even if the caller lets go of it. The
    // object must therefore be owned by a shared_ptr, or shared_from_this() throws.
    auto self = shared_from_this();
    DataRequest::make()->start(URLSession::shared(), request, [self, completion](auto result) {
        if (!result) return completion(result.error());
        const auto& [body, response] = *result;
        // Tested before the body is parsed, so a refusal is reported by its status and not as a
        // JSON error. An answer without a response object arrives from DataRequest with status 0
        // and fails here too.
        if (!isSuccess(response.statusCode)) {
            return completion(
                NSError(siteName, response.statusCode,
                        {{NSLocalizedDescriptionKey, std::string("OpenSubtitles refused the search (HTTP ") +
                                                         std::to_string(response.statusCode) + ")"}}));
        }
        auto json = JSONSerialization::jsonObject(body);
        if (!json) return completion(json.error());
        auto search = openSubtitlesSearch(*json, hitsExamined);
        // Valid JSON that the reader finds no search result in counts as nothing found, not as a
        // failure.
        if (!search) return completion(URLSubtitleInfos{});
        KZLogger::info("Got " + std::to_string(search->hitCount) + " subtitles from OpenSubtitles API", __FILE__,
                       "searchSubtitle(queryItems:)", __LINE__);
        auto state = std::make_shared<SearchState>();
        state->completion = completion;
        state->files = std::move(search->files);
        // The link requests go one at a time, in result order.
        auto step = std::make_shared<std::function<void()>>();
        *step = [self, state, step] {
            if (state->next >= state->files.size()) {
                KZLogger::info("collected " + std::to_string(state->records.size()) +
                                   " subtitles from OpenSubtitles API",
                               __FILE__, "searchSubtitle(queryItems:)", __LINE__);
                // Completion and records move into locals first, because clearing *step destroys
                // this closure together with its captured state pointer. After that only locals
                // may be touched.
                auto done = std::move(state->completion);
                auto records = std::move(state->records);
                *step = nullptr; // ends the self-reference
                return done(std::move(records));
            }
            // The index moves on before the request goes out, so the callback's next step already
            // sees the following file. With two files, the third step finds next == 2 and
            // finishes.
            auto [fileID, rating] = state->files[state->next++];
            self->requestDownloadLink(fileID, rating,
                                      [state, step](Result<std::shared_ptr<URLSubtitleInfo>> record) {
                                          // An error on a single link ends the whole search and
                                          // drops the records collected so far.
                                          if (!record) {
                                              auto done = std::move(state->completion);
                                              *step = nullptr;
                                              return done(record.error());
                                          }
                                          // A null record means that this file got no link; it is
                                          // skipped and the search goes on.
                                          if (*record) state->records.push_back(*record);
                                          (*step)();
                                      });
        };
        (*step)();
    });
}

// Reports in three ways: an error when the transport fails, a null record when no link can be had,
// and otherwise a finished record. The caller's step depends on the difference between the first
// two.
void OpenSubtitleDataSource::requestDownloadLink(
    int64_t fileID, int16_t rating,
    std::function<void(Result<std::shared_ptr<URLSubtitleInfo>>)> completion) {
    auto url = appendingQueryItems(baseURL_.appendingPathComponent("api/v1/download"),
                                   std::map<std::string, std::string>{{"file_id", std::to_string(fileID)}});
    // Completes before returning, so the step calls itself directly here; the depth is bounded by
    // the number of files.
    if (!url) return completion(std::shared_ptr<URLSubtitleInfo>());
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    request.setValue(apiKey_, "Api-Key");
    DataRequest::make()->start(URLSession::shared(), request, [fileID, rating, completion](auto result) {
        if (!result) return completion(result.error());
        auto json = JSONSerialization::jsonObject(result->first);
        // The status is not consulted: unreadable JSON and an answer without a link both give a
        // null record.
        auto link = json ? openSubtitlesLink(*json) : std::nullopt;
        if (!link) return completion(std::shared_ptr<URLSubtitleInfo>());
        completion(std::make_shared<URLSubtitleInfo>(std::to_string(fileID), link->fileName, link->link,
                                                     HTTPHeaders{}, "", rating, "", siteName));
    });
}
