#include "Corvane_iOS/Model/HomeResource.h"

#include "Corvane_iOS/Model/ModelCoding.h"

#include <algorithm>

using ModelCoding::get;
using ModelCoding::put;

HomeResourceDisplayType::HomeResourceDisplayType(MediaDisplayType type, bool enabled,
                                                 std::optional<int64_t> seq)
    : mediaDisplayType(type), isEnable(enabled), sequence(seq), createDate(Date::now()),
      updateDate(Date::now()) {}

std::optional<HomeResourceDisplayType> HomeResourceDisplayType::fromEntity(const HomeResourceRow& row) {
    auto type = MediaDisplayTypeFromRawValue(row.displayType);
    if (!type) return std::nullopt;
    HomeResourceDisplayType r;
    r.mediaDisplayType = *type;
    r.isEnable = row.isEnable;
    r.sequence = row.sequence;
    r.createDate = row.createDate;
    r.updateDate = row.updateDate;
    return r;
}

std::vector<HomeResource> HomeResource::defaultResources() {
    HomeResource library;
    library.resourceSectionType = ListSectionType::corvane;
    for (auto type : MediaDisplayTypeAllCases)
        library.displayTypeList.emplace_back(type, true, rawValue(type));
    HomeResource sources;
    sources.resourceSectionType = ListSectionType::fileSource;
    HomeResource servers;
    servers.resourceSectionType = ListSectionType::mediaServer;
    return {library, sources, servers};
}

void HomeResource::numberLegacyRows(std::vector<HomeResource>& resources) {
    for (auto& resource : resources) {
        if (resource.resourceSectionType != ListSectionType::corvane) continue;
        auto& rows = resource.displayTypeList;
        bool unnumbered = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return !r.sequence; });
        if (!unnumbered) continue;
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].sequence = static_cast<int64_t>(i);
    }
}

bool HomeResource::operator==(const HomeResource& other) const {
    if (resourceSectionType != other.resourceSectionType || isEnable != other.isEnable) return false;
    if (displayTypeList.size() != other.displayTypeList.size()) return false;
    for (size_t i = 0; i < displayTypeList.size(); ++i)
        if (displayTypeList[i].mediaDisplayType != other.displayTypeList[i].mediaDisplayType) return false;
    return true;
}

void to_json(nlohmann::json& j, const HomeResourceDisplayType& v) {
    j = nlohmann::json::object();
    put(j, "mediaDisplayType", v.mediaDisplayType);
    put(j, "isEnable", v.isEnable);
    put(j, "sequence", v.sequence);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
}

void from_json(const nlohmann::json& j, HomeResourceDisplayType& v) {
    ModelCoding::requireObject(j);
    get(j, "mediaDisplayType", v.mediaDisplayType);
    get(j, "isEnable", v.isEnable);
    get(j, "sequence", v.sequence);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
}

void to_json(nlohmann::json& j, const HomeResource& v) {
    j = nlohmann::json::object();
    put(j, "resourceSectionType", v.resourceSectionType);
    put(j, "isEnable", v.isEnable);
    put(j, "displayTypeList", v.displayTypeList);
}

void from_json(const nlohmann::json& j, HomeResource& v) {
    ModelCoding::requireObject(j);
    get(j, "resourceSectionType", v.resourceSectionType);
    get(j, "isEnable", v.isEnable);
    get(j, "displayTypeList", v.displayTypeList);
}
