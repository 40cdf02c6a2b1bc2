#pragma once
// A studio of an item or a version.

#include "Platform/Foundation/JSONCoding.h"

#include <optional>
#include <string>

struct MediaServerStudio {
    std::string id; // as text, a numeric server id in decimal digits
    std::optional<std::string> name;
};

inline auto jsonFields(const MediaServerStudio*) {
    using R = MediaServerStudio;
    return std::tuple{JSONCoding::field("id", &R::id), JSONCoding::field("name", &R::name)};
}
JSON_CODABLE_RECORD(MediaServerStudio)
