#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"

using ModelCoding::get;
using ModelCoding::put;

std::optional<MediaGroupType> MediaGroupTypeFromRawValue(std::string_view raw) {
    if (raw == "Genres") return MediaGroupType::Genres;
    if (raw == "Rating") return MediaGroupType::Rating;
    if (raw == "ReleaseDate") return MediaGroupType::ReleaseDate;
    if (raw == "Certification") return MediaGroupType::Certification;
    return std::nullopt;
}

std::string rawValue(MediaGroupType type) {
    switch (type) {
    case MediaGroupType::Genres:
        return "Genres";
    case MediaGroupType::Rating:
        return "Rating";
    case MediaGroupType::ReleaseDate:
        return "ReleaseDate";
    case MediaGroupType::Certification:
        return "Certification";
    }
    return "";
}

void to_json(nlohmann::json& j, MediaGroupType value) {
    j = rawValue(value);
}

void from_json(const nlohmann::json& j, MediaGroupType& value) {
    auto text = ModelCoding::readValue<std::string>(j);
    auto type = MediaGroupTypeFromRawValue(text);
    if (!type) ModelCoding::fail("no group type named \"" + text + "\"");
    value = *type;
}

std::optional<DisplayMediaItemGroup> DisplayMediaItemGroup::ratingBand(double v) {
    struct Band {
        double test, min, max;
        const char* label;
    };
    // The top band ends above 10 so that a perfect 10 is in it; the bottom starts above 0
    // so that an unrated title is in none.
    static constexpr Band bands[] = {{9, 9, 10.1, "9"}, {8, 8, 9, "8"}, {7, 7, 8, "7"},
                                     {6, 6, 7, "6"},    {5, 5, 6, "5"}, {0.01, 0.01, 5, "0-5"}};
    for (const auto& band : bands) {
        if (v >= band.test) {
            if (v >= band.max) return std::nullopt;
            DisplayMediaItemGroup group;
            group.type = MediaGroupType::Rating;
            group.name = std::string(band.label) + Bundle::main().localizedString("DisplayItem.Type.Score");
            group.filterMinDoubleValue = band.min;
            group.filterMaxDoubleValue = band.max;
            return group;
        }
    }
    return std::nullopt;
}

std::optional<DisplayMediaItemGroup> DisplayMediaItemGroup::releaseEra(const Date& releaseDate,
                                                                       int64_t currentYear) {
    DateFormatter formatter;
    formatter.setDateFormat("yyyy");
    const std::string yearText = formatter.string(releaseDate);
    int64_t year = 0;
    try {
        year = std::stoll(yearText);
    } catch (...) {
        return std::nullopt;
    }
    DisplayMediaItemGroup group;
    group.type = MediaGroupType::ReleaseDate;
    int64_t first = year, last = year;
    if (year == currentYear) {
        group.name = std::to_string(year);
    } else {
        first = year - ((year % 10) + 10) % 10;
        last = first + 9;
        group.name = std::to_string(first) + Bundle::main().localizedString("DisplayItem.Type.YearEra");
    }
    group.filterMinDateValue = yearMonthDayDate(std::to_string(first) + "-01-01");
    group.filterMaxDateValue = yearMonthDayDate(std::to_string(last + 1) + "-01-01");
    if (!group.filterMinDateValue || !group.filterMaxDateValue) return std::nullopt;
    return group;
}

void to_json(nlohmann::json& j, const DisplayMediaItemGroup& v) {
    j = nlohmann::json::object();
    put(j, "type", v.type);
    put(j, "name", v.name);
    put(j, "filterStringValue", v.filterStringValue);
    put(j, "filterMinDoubleValue", v.filterMinDoubleValue);
    put(j, "filterMaxDoubleValue", v.filterMaxDoubleValue);
    put(j, "filterMinDateValue", v.filterMinDateValue);
    put(j, "filterMaxDateValue", v.filterMaxDateValue);
    put(j, "backgroundImage", v.backgroundImage);
    put(j, "count", v.count);
}

void from_json(const nlohmann::json& j, DisplayMediaItemGroup& v) {
    ModelCoding::requireObject(j);
    get(j, "type", v.type);
    get(j, "name", v.name);
    get(j, "filterStringValue", v.filterStringValue);
    get(j, "filterMinDoubleValue", v.filterMinDoubleValue);
    get(j, "filterMaxDoubleValue", v.filterMaxDoubleValue);
    get(j, "filterMinDateValue", v.filterMinDateValue);
    get(j, "filterMaxDateValue", v.filterMaxDateValue);
    get(j, "backgroundImage", v.backgroundImage);
    get(j, "count", v.count);
}
