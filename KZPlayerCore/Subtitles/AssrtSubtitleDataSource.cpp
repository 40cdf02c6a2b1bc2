/*
 * Searches the assrt web service by title and gathers the subtitle files of the hits found. The
 * search answer yields a short list of hits, and a step function then walks it, asking for the
 * details of one hit and moving on from that request's callback. Hits, position, collected records
 * and the caller's completion sit in one shared state that lives as long as the callbacks hold it.
 * The object must be owned by a shared_ptr, since each request keeps it alive through
 * shared_from_this.
 */
#include "KZPlayerCore/Subtitles/AssrtSubtitleDataSource.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Subtitles/RequestHelpers.h"
#include "KZPlayerCore/Subtitles/SubtitleServiceAnswers.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cstdio>

namespace {

// Each hit costs a detail request, so one search makes at most eleven requests.
constexpr size_t hitsExamined = 10;
constexpr const char* siteName = "射手伪";

// Shared by the callbacks of one search. next is the index of the hit to ask for, and completion
// is moved out when the search ends, so it runs once.
struct SearchState {
    std::vector<AssrtHit> hits;
    size_t next = 0;
    URLSubtitleInfos records;
    URLSubtitleInfosCompletion completion;
};

} // namespace

URL AssrtSubtitleDataSource::defaultBaseURL() {
    auto text = UserDefaults::standard()->string("subtitles.assrtBaseURL");
    // A setting that is absent or does not parse as a URL falls through to the default address.
    if (text)
        if (auto url = URL::string(*text)) return *url;
    return *URL::string("https://api.assrt.net");
}

std::string AssrtSubtitleDataSource::defaultAPIToken() {
    return UserDefaults::standard()->string("subtitles.assrtAPIToken").value_or("");
}

AssrtSubtitleDataSource::AssrtSubtitleDataSource(std::string apiToken, URL baseURL)
    : apiToken_(std::move(apiToken)), baseURL_(std::move(baseURL)) {}

bool AssrtSubtitleDataSource::supported(const std::string& fileName) const {
    // The slash makes a path of the bare name so that URL can split off the extension: "Movie.SRT"
    // gives "srt". A name without an extension is refused.
    std::string extension = URL::fileURLWithPath("/" + fileName).pathExtension();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return !extension.empty() &&
           std::find(kSupportedTypes.begin(), kSupportedTypes.end(), extension) != kSupportedTypes.end();
}

void AssrtSubtitleDataSource::searchSubtitle(const std::optional<std::string>& query, std::optional<int>,
                                             const std::vector<std::string>&,
                                             URLSubtitleInfosCompletion completion) {
    // Having nothing to ask for is an empty result, not an error, and the completion then runs
    // before this call returns.
    if (!query) return completion(URLSubtitleInfos{});
    auto url = appendingQueryItems(baseURL_.appendingPathComponent("v1/sub/search"),
                                   std::map<std::string, std::string>{{"q", *query}});
    if (!url) return completion(URLSubtitleInfos{});
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    request.setValue("Bearer " + apiToken_, "Authorization");

    auto self = shared_from_this();
    DataRequest::make()->start(URLSession::shared(), request, [self, completion](auto result) {
        if (!result) return completion(result.error());
        auto json = JSONSerialization::jsonObject(result->first);
        if (!json) return completion(json.error());
        // A refusal arrives as well-formed JSON, so it has to be looked for before the hits are
        // read.
        if (auto code = assrtRefusal(*json)) {
            return completion(NSError("assrt", *code,
                                      {{NSLocalizedDescriptionKey,
                                        "assrt refused the search (status " + std::to_string(*code) + ")"}}));
        }
        auto state = std::make_shared<SearchState>();
        state->completion = completion;
        state->hits = assrtSearchHits(*json, hitsExamined);
        KZLogger::info("About to collect " + std::to_string(state->hits.size()) + " subtitles from assrt API",
                       __FILE__, "searchSubtitle(query:tmdbID:languages:)", __LINE__);
        // The function holds a pointer to itself so that it survives between requests. That cycle
        // is broken by setting it to null, which each way of ending must do or the state and this
        // object would never be freed.
        auto step = std::make_shared<std::function<void()>>();
        *step = [self, state, step] {
            if (state->next >= state->hits.size()) {
                std::printf("Got %zu subtitles from assrt API\n", state->records.size());
                // Completion and records are moved to locals first: clearing the function destroys
                // the running closure with its captures, so only locals may be used after that.
                auto done = std::move(state->completion);
                auto records = std::move(state->records);
                *step = nullptr;
                return done(std::move(records));
            }
            // The index moves on before the request starts, so the callback's next step takes the
            // following hit. The reference stays valid because the list no longer changes.
            const auto& hit = state->hits[state->next++];
            self->fetchDetail(
                hit.id, hit.voteScore, hit.releaseSite, [state, step](Result<URLSubtitleInfos> records) {
                    // A detail request that fails ends the whole search with its error, and the
                    // records collected so far are dropped.
                    if (!records) {
                        auto done = std::move(state->completion);
                        *step = nullptr;
                        return done(records.error());
                    }
                    // Requests do not overlap, so records keep the order of the hits.
                    state->records.insert(state->records.end(), records->begin(), records->end());
                    (*step)();
                });
        };
        (*step)();
    });
}

void AssrtSubtitleDataSource::fetchDetail(const std::string& id, int16_t voteScore,
                                          const std::string& releaseSite,
                                          URLSubtitleInfosCompletion completion) {
    auto url = appendingQueryItems(baseURL_.appendingPathComponent("v1/sub/detail"),
                                   std::map<std::string, std::string>{{"id", id}});
    if (!url) return completion(URLSubtitleInfos{});
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    request.setValue("Bearer " + apiToken_, "Authorization");
    auto self = shared_from_this();
    DataRequest::make()->start(
        URLSession::shared(), request, [self, voteScore, releaseSite, completion](auto result) {
            if (!result) return completion(result.error());
            auto json = JSONSerialization::jsonObject(result->first);
            // Unlike a failed request, an answer that is not JSON counts as a release without
            // files, and the search goes on.
            if (!json) return completion(URLSubtitleInfos{});
            auto supported = [self](const std::string& name) { return self->supported(name); };
            URLSubtitleInfos records;
            // Vote score and release site belong to the hit, so the files of one release share
            // them.
            for (auto& file : assrtDetailFiles(*json, supported))
                records.push_back(std::make_shared<URLSubtitleInfo>(file.link, file.name, file.url, HTTPHeaders{},
                                                                    file.size, voteScore, releaseSite, siteName));
            completion(std::move(records));
        });
}
