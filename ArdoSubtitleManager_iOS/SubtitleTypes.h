#pragma once
// The value types the subtitle finder, its two service clients and the search screen share.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class PropertyListValue;

// A language of the subtitle search. Two languages are equal when their ids and their
// iso639Language codes are; the display name takes no part.
struct ArdoSubtitleLanguage {
    std::string id = "eng";             // the module's key: "eng", "chi", "zht", "por"
    std::string localizedName = "English";
    std::string iso639Language = "en";  // the code or codes sent to OpenSubtitles

    bool operator==(const ArdoSubtitleLanguage& other) const {
        return id == other.id && iso639Language == other.iso639Language;
    }

    // The stored form of the settings: a dictionary of exactly the three texts.
    PropertyListValue encoded() const;
    // None unless all three fields are texts.
    static std::optional<ArdoSubtitleLanguage> decode(const PropertyListValue& value);
    static std::optional<ArdoSubtitleLanguage> decode(const nlohmann::json& value);
    nlohmann::json json() const;
};

const ArdoSubtitleLanguage& subtitleLanguageIdEng();
const ArdoSubtitleLanguage& subtitleLanguageIdChi();
const ArdoSubtitleLanguage& subtitleLanguageIdZht();

enum class ArdoSubtitleSource : int { Assrt = 0, OpenSubtitle = 1 };

enum class SubtitleFinderMode { Auto, Assrt, OpenSubtitle };

enum class SubtitleLoadError {
    NetworkError,
    ApiError,
    DecodeFail,
    NoResult,
    DownloadURLInvalid,
    UnarchiveFail,
};
const char* describe(SubtitleLoadError error);

// One hit as the screens list it. The empty item (the default) stands in reports that have
// no download target.
struct ArdoSubtitleItem {
    std::string name;
    ArdoSubtitleSource source = ArdoSubtitleSource::OpenSubtitle;
    std::string subtype;
    ArdoSubtitleLanguage lang;
    int64_t index = -1;  // position in its service's raw hit list
    std::optional<std::string> assrtLangDes;
    int64_t rating = 0;  // stars, 0 to 5

    bool operator==(const ArdoSubtitleItem&) const = default;
};
