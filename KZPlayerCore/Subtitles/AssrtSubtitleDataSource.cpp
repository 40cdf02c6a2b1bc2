#include "KZPlayerCore/Subtitles/AssrtSubtitleDataSource.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Subtitles/RequestHelpers.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr size_t hitsExamined = 10;
constexpr const char* siteName = "射手伪";

std::optional<int16_t> wholeScore(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        auto n = value.get<int64_t>();
        if (n >= std::numeric_limits<int16_t>::min() && n <= std::numeric_limits<int16_t>::max())
            return int16_t(n);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (d == std::trunc(d) && d >= std::numeric_limits<int16_t>::min() &&
            d <= std::numeric_limits<int16_t>::max())
            return int16_t(d);
    }
    return std::nullopt;
}

// "sub.subs" of an answer whose status is 0; none for any other shape.
const nlohmann::json* subs(const nlohmann::json& top) {
    if (!top.is_object()) return nullptr;
    auto status = top.find("status");
    if (status == top.end() || !status->is_number_integer() || status->get<int64_t>() != 0) return nullptr;
    auto sub = top.find("sub");
    if (sub == top.end() || !sub->is_object()) return nullptr;
    auto list = sub->find("subs");
    if (list == sub->end() || !list->is_array()) return nullptr;
    for (const auto& element : *list)
        if (!element.is_object()) return nullptr;
    return &*list;
}

struct SearchState {
    struct Hit {
        std::string id;
        int16_t voteScore;
        std::string releaseSite;
    };
    std::vector<Hit> hits;
    size_t next = 0;
    URLSubtitleInfos records;
    URLSubtitleInfosCompletion completion;
};

} // namespace

URL AssrtSubtitleDataSource::defaultBaseURL() {
    auto text = UserDefaults::standard()->string("subtitles.assrtBaseURL");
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
    std::string extension = URL::fileURLWithPath("/" + fileName).pathExtension();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return !extension.empty() &&
           std::find(kSupportedTypes.begin(), kSupportedTypes.end(), extension) != kSupportedTypes.end();
}

void AssrtSubtitleDataSource::searchSubtitle(const std::optional<std::string>& query, std::optional<int>,
                                             const std::vector<std::string>&,
                                             URLSubtitleInfosCompletion completion) {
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
        const auto& top = *json;
        if (top.is_object()) {
            auto status = top.find("status");
            if (status != top.end() && status->is_number_integer() && status->template get<int64_t>() != 0) {
                long code = long(status->template get<int64_t>());
                return completion(NSError("assrt", code,
                                          {{NSLocalizedDescriptionKey, "assrt refused the search (status " +
                                                                           std::to_string(code) + ")"}}));
            }
        }
        const nlohmann::json* list = subs(top);
        if (!list) return completion(URLSubtitleInfos{});

        std::vector<const nlohmann::json*> hits;
        for (const auto& hit : *list)
            hits.push_back(&hit);
        std::stable_sort(hits.begin(), hits.end(), [](const nlohmann::json* a, const nlohmann::json* b) {
            return wholeScore(a->value("vote_score", nlohmann::json())).value_or(0) >
                   wholeScore(b->value("vote_score", nlohmann::json())).value_or(0);
        });
        KZLogger::info("About to collect " + std::to_string(std::min(hits.size(), hitsExamined)) +
                           " subtitles from assrt API",
                       __FILE__, "searchSubtitle(query:tmdbID:languages:)", __LINE__);

        auto state = std::make_shared<SearchState>();
        state->completion = completion;
        for (size_t i = 0; i < std::min(hits.size(), hitsExamined); ++i) {
            const auto& hit = *hits[i];
            auto id = hit.value("id", nlohmann::json());
            auto score = wholeScore(hit.value("vote_score", nlohmann::json()));
            if (!id.is_number_integer() || !score) continue;
            auto site = hit.value("release_site", nlohmann::json());
            state->hits.push_back({std::to_string(id.template get<int64_t>()), *score,
                                   site.is_string() ? site.template get<std::string>() : std::string()});
        }
        auto step = std::make_shared<std::function<void()>>();
        *step = [self, state, step] {
            if (state->next >= state->hits.size()) {
                std::printf("Got %zu subtitles from assrt API\n", state->records.size());
                auto done = std::move(state->completion);
                auto records = std::move(state->records);
                *step = nullptr;
                return done(std::move(records));
            }
            const auto& hit = state->hits[state->next++];
            self->fetchDetail(
                hit.id, hit.voteScore, hit.releaseSite, [state, step](Result<URLSubtitleInfos> records) {
                    if (!records) {
                        auto done = std::move(state->completion);
                        *step = nullptr;
                        return done(records.error());
                    }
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
            if (!json) return completion(URLSubtitleInfos{});
            const nlohmann::json* list = subs(*json);
            if (!list || list->empty()) return completion(URLSubtitleInfos{});
            const auto& release = (*list)[0];
            auto files = release.value("filelist", nlohmann::json());
            if (!files.is_array()) return completion(URLSubtitleInfos{});
            for (const auto& file : files) {
                if (!file.is_object()) return completion(URLSubtitleInfos{});
                for (const auto& [key, value] : file.items())
                    if (!value.is_string()) return completion(URLSubtitleInfos{});
            }
            URLSubtitleInfos records;
            for (const auto& file : files) {
                if (!file.contains("url") || !file.contains("f")) continue;
                std::string link = file["url"].template get<std::string>();
                std::string name = file["f"].template get<std::string>();
                auto linkURL = URL::string(link);
                if (!linkURL || !self->supported(name)) continue;
                std::string size = file.contains("s") ? file["s"].template get<std::string>() : std::string();
                records.push_back(std::make_shared<URLSubtitleInfo>(link, name, *linkURL, HTTPHeaders{}, size,
                                                                    voteScore, releaseSite, siteName));
            }
            completion(std::move(records));
        });
}
