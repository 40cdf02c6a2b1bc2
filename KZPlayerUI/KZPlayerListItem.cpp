/*
 * Converts season and episode numbers to and from JSON and builds their label from localized
 * formats. Both directions treat each number as optional, so what to_json writes from_json can
 * read back, including an empty object when neither is known.
 */
#include "KZPlayerUI/KZPlayerListItem.h"

#include "KZPlayerUI/ResourceBundle.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace {

void readNumber(const nlohmann::json& j, const char* key, std::optional<int64_t>& out) {
    // Cleared first, so a missing or null key leaves no number from an earlier use of the object;
    // 1.5 or "3" throws instead.
    out.reset();
    auto found = j.find(key);
    if (found == j.end() || found->is_null()) return;
    if (!found->is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string(key) + " is no integer", &j);
    out = found->get<int64_t>();
}

} // namespace

void to_json(nlohmann::json& j, const SeasonEpisodeInfo& v) {
    j = nlohmann::json::object();
    if (v.seasonNumber) j["seasonNumber"] = *v.seasonNumber;
    if (v.episodeNumber) j["episodeNumber"] = *v.episodeNumber;
}

void from_json(const nlohmann::json& j, SeasonEpisodeInfo& v) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "season and episode is no object", &j);
    readNumber(j, "seasonNumber", v.seasonNumber);
    readNumber(j, "episodeNumber", v.episodeNumber);
}

namespace {
// The number in place of the format's one integer placeholder. Only that placeholder is
// filled: a translated format is text, never handed to printf.
std::string filled(const std::string& format, int64_t number) {
    // Tries the placeholders in this order and fills the first one found, once: "S%lld" with 3
    // gives "S3". A format without any comes back without the number.
    for (const char* placeholder : {"%lld", "%ld", "%d", "%@"}) {
        auto at = format.find(placeholder);
        if (at != std::string::npos)
            return format.substr(0, at) + std::to_string(number) + format.substr(at + std::strlen(placeholder));
    }
    return format;
}
} // namespace

std::string SeasonEpisodeInfo::displayText() const {
    std::string text;
    if (seasonNumber) text += filled(ResourceBundle::localized("Plaist_Season"), *seasonNumber);
    if (episodeNumber) text += filled(ResourceBundle::localized("Plaist_Episode"), *episodeNumber);
    return text;
}
