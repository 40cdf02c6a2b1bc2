/*
 * Converts a subtitle language to and from a property-list dictionary and a JSON object, and gives
 * load errors fixed names. Both forms use the same three keys, and both decoders build a record
 * only when each key holds a text, so the struct's English defaults do not fill gaps. A key
 * renamed in one place must be renamed in the encoders and decoders alike, or stored records stop
 * decoding.
 */
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"

#include "Platform/Foundation/PropertyList.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<std::string> text(const PropertyListValue& dictionary, const char* key) {
    auto entry = dictionary.find(key);
    if (!entry || !entry->stringValue()) return std::nullopt;
    return *entry->stringValue();
}

// Uses find because operator[] on a const JSON object is undefined for a missing key. A null or a
// number counts as absent.
std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace

PropertyListValue ArdoSubtitleLanguage::encoded() const {
    return PropertyListValue::Dictionary{
        {"id", id}, {"localizedName", localizedName}, {"iso639Language", iso639Language}};
}

std::optional<ArdoSubtitleLanguage> ArdoSubtitleLanguage::decode(const PropertyListValue& value) {
    auto id = text(value, "id");
    auto name = text(value, "localizedName");
    auto iso = text(value, "iso639Language");
    if (!id || !name || !iso) return std::nullopt;
    return ArdoSubtitleLanguage{*id, *name, *iso};
}

std::optional<ArdoSubtitleLanguage> ArdoSubtitleLanguage::decode(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = text(value, "id");
    auto name = text(value, "localizedName");
    auto iso = text(value, "iso639Language");
    if (!id || !name || !iso) return std::nullopt;
    return ArdoSubtitleLanguage{*id, *name, *iso};
}

nlohmann::json ArdoSubtitleLanguage::json() const {
    // Each inner pair starts with a string, which makes the JSON library build an object here and
    // not an array of arrays.
    return {{"id", id}, {"localizedName", localizedName}, {"iso639Language", iso639Language}};
}

const ArdoSubtitleLanguage& subtitleLanguageIdEng() {
    static const ArdoSubtitleLanguage language{"eng", "English", "en"};
    return language;
}

const ArdoSubtitleLanguage& subtitleLanguageIdChi() {
    static const ArdoSubtitleLanguage language{"chi", "Chinese (simplified)", "zh-hans"};
    return language;
}

const ArdoSubtitleLanguage& subtitleLanguageIdZht() {
    static const ArdoSubtitleLanguage language{"zht", "Chinese (traditional)", "zh-hant"};
    return language;
}

const char* describe(SubtitleLoadError error) {
    // Without a default label the compiler can warn when a new error has no name; the return after
    // the switch serves values outside the enumeration.
    switch (error) {
    case SubtitleLoadError::NetworkError: return "NetworkError";
    case SubtitleLoadError::ApiError: return "ApiError";
    case SubtitleLoadError::DecodeFail: return "DecodeFail";
    case SubtitleLoadError::NoResult: return "NoResult";
    case SubtitleLoadError::DownloadURLInvalid: return "DownloadURLInvalid";
    case SubtitleLoadError::UnarchiveFail: return "UnarchiveFail";
    }
    return "unknown";
}
