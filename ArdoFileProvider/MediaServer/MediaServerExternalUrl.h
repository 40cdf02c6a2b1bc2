#pragma once
// A named link: a site of an item, or a subtitle file of a version (name = file name).

#include "Platform/Foundation/JSONCoding.h"

#include <optional>
#include <string>

struct MediaServerExternalUrl {
    std::optional<std::string> name;
    std::optional<std::string> url;
};

inline auto jsonFields(const MediaServerExternalUrl*) {
    using R = MediaServerExternalUrl;
    return std::tuple{JSONCoding::field("name", &R::name), JSONCoding::field("url", &R::url)};
}
JSON_CODABLE_RECORD(MediaServerExternalUrl)
