/*
 * Converts home and favourites rows to and from the JSON kept on disk, and maps the row kinds to
 * their integers. One field table drives both encoding and decoding, so the two directions cannot
 * drift apart. Two further passes rewrite the media items of each row, one for storage and one for
 * use with a current token; they work on copies and leave the caller's rows as they were.
 */
#include "Corvane_iOS/MediaServer/MediaServerItemSection.h"

#include "Platform/Foundation/JSONCoding.h"

std::optional<MediaServerDisplayType> MediaServerDisplayTypeFromRawValue(int64_t raw) {
    // Compared as 64 bits before the cast: 4294967296 would otherwise narrow to 0 and pass for
    // MyMedia.
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<MediaServerDisplayType>(raw);
}

std::vector<MediaServerDisplayType> allMediaServerDisplayTypes() {
    std::vector<MediaServerDisplayType> out;
    for (int raw = 0; raw <= 5; ++raw) out.push_back(static_cast<MediaServerDisplayType>(raw));
    return out;
}

void to_json(nlohmann::json& j, MediaServerDisplayType type) { j = rawValue(type); }

void from_json(const nlohmann::json& j, MediaServerDisplayType& type) {
    // A whole JSON integer only: "3" as text is a different file format, not a kind.
    if (!j.is_number_integer()) JSONCoding::fail(JSONCoding::typeMismatch, "MediaServerDisplayType: expected an integer");
    auto found = MediaServerDisplayTypeFromRawValue(j.get<int64_t>());
    // fail must not return, because found is dereferenced right after; a stored 7, for example,
    // ends here.
    if (!found) JSONCoding::fail(JSONCoding::dataCorrupted, "MediaServerDisplayType: no case for " + j.dump());
    type = *found;
}

namespace {

// The keys are the disk format: a renamed key no longer matches rows that are already cached.
auto sectionFields() {
    using R = MediaServerItemSection;
    return std::tuple{JSONCoding::field("type", &R::type),         JSONCoding::field("title", &R::title),
                      JSONCoding::field("items", &R::items),       JSONCoding::field("viewItem", &R::viewItem),
                      JSONCoding::field("favItemType", &R::favItemType), JSONCoding::field("sequence", &R::sequence)};
}

} // namespace

void to_json(nlohmann::json& j, const MediaServerItemSection& section) {
    JSONCoding::encodeFields(j, section, sectionFields());
}

void from_json(const nlohmann::json& j, MediaServerItemSection& section) {
    // Into a fresh record, so that a failed read leaves the caller's row as it was.
    MediaServerItemSection read;
    JSONCoding::decodeFields(j, read, sectionFields());
    section = std::move(read);
}

std::vector<MediaServerItemSection> sectionsStorageForm(const std::vector<MediaServerItemSection>& sections) {
    auto out = sections;
    for (auto& section : out) {
        for (auto& item : section.items) item = mediaServerItemStorageForm(item);
        // The library item is converted like the row's items; a row without one stays without one.
        if (section.viewItem) section.viewItem = mediaServerItemStorageForm(*section.viewItem);
    }
    return out;
}

std::vector<MediaServerItemSection> sectionsRestoringToken(const std::vector<MediaServerItemSection>& sections,
                                                           const std::string& token, MediaServerTokenStyle style) {
    auto out = sections;
    for (auto& section : out) {
        for (auto& item : section.items) item = mediaServerItemRestoringToken(item, token, style);
        if (section.viewItem) section.viewItem = mediaServerItemRestoringToken(*section.viewItem, token, style);
    }
    return out;
}
