/*
 * Reads parsed JSON answers of two subtitle services into plain structs, checking each value's
 * type before converting it. For OpenSubtitles, a search yields file ids with scores, and a
 * download answer yields a link. For assrt, both the search and the detail reader go through
 * assrtSubs, which accepts only a status of 0, while assrtRefusal reports the other statuses.
 * Missing keys are mostly read as a JSON null, which then fails the type check like any wrong
 * value.
 */
#include "KZPlayerCore/Subtitles/SubtitleServiceAnswers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Accepts 4 and 4.0, but not 4.5, 40000 or a string. The range is tested before the cast, so a
// value is refused rather than wrapped.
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
const nlohmann::json* assrtSubs(const nlohmann::json& top) {
    if (!top.is_object()) return nullptr;
    auto status = top.find("status");
    if (status == top.end() || !status->is_number_integer() || status->get<int64_t>() != 0) return nullptr;
    auto sub = top.find("sub");
    if (sub == top.end() || !sub->is_object()) return nullptr;
    auto list = sub->find("subs");
    if (list == sub->end() || !list->is_array()) return nullptr;
    // One element that isn't an object rejects the whole list. Callers rely on this: value()
    // throws on anything but an object.
    for (const auto& element : *list)
        if (!element.is_object()) return nullptr;
    // Points into the caller's answer, so it is valid only as long as that answer is.
    return &*list;
}

} // namespace

int16_t openSubtitlesVoteScore(const nlohmann::json& ratings) {
    if (!ratings.is_number()) return 0;
    // A rating of 8.46 becomes 84.6 and then 85. The clamp below comes before the cast, because
    // converting an out-of-range double to an integer is undefined.
    double tenfold = std::round(ratings.get<double>() * 10);
    if (!std::isfinite(tenfold)) return 0;
    return int16_t(std::clamp(tenfold, double(std::numeric_limits<int16_t>::min()),
                              double(std::numeric_limits<int16_t>::max())));
}

// A malformed list fails the whole search, whereas a hit with malformed attributes or files is
// only skipped and still counts in hitCount and towards `examined`.
std::optional<OpenSubtitlesSearch> openSubtitlesSearch(const nlohmann::json& top, size_t examined) {
    if (!top.is_object() || !top.contains("data") || !top["data"].is_array()) return std::nullopt;
    const auto& data = top["data"];
    for (const auto& element : data)
        if (!element.is_object()) return std::nullopt;
    OpenSubtitlesSearch search;
    search.hitCount = data.size();
    for (size_t i = 0; i < std::min(data.size(), examined); ++i) {
        const auto attributes = data[i].value("attributes", nlohmann::json());
        if (!attributes.is_object()) continue;
        const auto files = attributes.value("files", nlohmann::json());
        if (!files.is_array() ||
            !std::all_of(files.begin(), files.end(), [](auto& f) { return f.is_object(); }))
            continue;
        // The rating belongs to the hit, so each of its files gets the same score.
        int16_t rating = openSubtitlesVoteScore(attributes.value("ratings", nlohmann::json()));
        for (const auto& file : files) {
            auto id = file.value("file_id", nlohmann::json());
            if (id.is_number_integer()) search.files.push_back({id.get<int64_t>(), rating});
        }
    }
    return search;
}

std::optional<OpenSubtitlesLink> openSubtitlesLink(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto link = answer.value("link", nlohmann::json());
    auto fileName = answer.value("file_name", nlohmann::json());
    if (!link.is_string() || !fileName.is_string()) return std::nullopt;
    // A link that doesn't parse as a URL makes the whole answer count as none.
    auto linkURL = URL::string(link.get<std::string>());
    if (!linkURL) return std::nullopt;
    return OpenSubtitlesLink{fileName.get<std::string>(), *linkURL};
}

// No value doesn't mean success: an absent or non-integer status gives none too.
std::optional<long> assrtRefusal(const nlohmann::json& top) {
    if (!top.is_object()) return std::nullopt;
    auto status = top.find("status");
    if (status == top.end() || !status->is_number_integer() || status->get<int64_t>() == 0)
        return std::nullopt;
    return long(status->get<int64_t>());
}

std::vector<AssrtHit> assrtSearchHits(const nlohmann::json& answer, size_t examined) {
    const nlohmann::json* list = assrtSubs(answer);
    if (!list) return {};
    std::vector<const nlohmann::json*> hits;
    for (const auto& hit : *list)
        hits.push_back(&hit);
    // Sorts pointers, so no JSON is copied, with the highest score first; equal scores keep the
    // order of the answer.
    std::stable_sort(hits.begin(), hits.end(), [](const nlohmann::json* a, const nlohmann::json* b) {
        return wholeScore(a->value("vote_score", nlohmann::json())).value_or(0) >
               wholeScore(b->value("vote_score", nlohmann::json())).value_or(0);
    });
    std::vector<AssrtHit> found;
    for (size_t i = 0; i < std::min(hits.size(), examined); ++i) {
        const auto& hit = *hits[i];
        auto id = hit.value("id", nlohmann::json());
        auto score = wholeScore(hit.value("vote_score", nlohmann::json()));
        // Sorting counts an unreadable score as 0, but such a hit is dropped here after using up a
        // place. With scores 3, none and -2 and `examined` 2, only the hit with 3 is returned.
        if (!id.is_number_integer() || !score) continue;
        auto site = hit.value("release_site", nlohmann::json());
        found.push_back({std::to_string(id.get<int64_t>()), *score,
                         site.is_string() ? site.get<std::string>() : std::string()});
    }
    return found;
}

std::vector<AssrtFile> assrtDetailFiles(const nlohmann::json& answer,
                                        const std::function<bool(const std::string&)>& supported) {
    const nlohmann::json* list = assrtSubs(answer);
    if (!list || list->empty()) return {};
    const auto& release = (*list)[0];
    auto files = release.value("filelist", nlohmann::json());
    if (!files.is_array()) return {};
    // Checks all the files before collecting any: a single non-string value empties the result,
    // and the string conversions below can't throw.
    for (const auto& file : files) {
        if (!file.is_object()) return {};
        for (const auto& [key, value] : file.items())
            if (!value.is_string()) return {};
    }
    std::vector<AssrtFile> found;
    for (const auto& file : files) {
        // A file lacking its link or name is skipped alone; a missing size just becomes an empty
        // string.
        if (!file.contains("url") || !file.contains("f")) continue;
        std::string link = file["url"].get<std::string>();
        std::string name = file["f"].get<std::string>();
        auto url = URL::string(link);
        if (!url || !supported(name)) continue;
        std::string size = file.contains("s") ? file["s"].get<std::string>() : std::string();
        found.push_back({link, name, *url, size});
    }
    return found;
}
