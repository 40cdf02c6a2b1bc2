#pragma once
// Small values passed between the queries and the detail pages.

#include "Corvane_iOS/Model/MediaType.h"

#include <any>
#include <string>
#include <vector>

// How far one file of a file source has been played. Equal by path.
struct FileProgressInfo {
    std::string filePath;
    double progress = 0;

    bool operator==(const FileProgressInfo& other) const { return filePath == other.filePath; }
};

// One section of a detail page with its entries. Equal, and hashed, by its kind.
struct MediaDetailTypeSection {
    MediaDetailType displayType = MediaDetailType::tvEpisodes;
    std::vector<std::any> items;

    bool operator==(const MediaDetailTypeSection& other) const { return displayType == other.displayType; }
};

template <> struct std::hash<MediaDetailTypeSection> {
    size_t operator()(const MediaDetailTypeSection& s) const noexcept {
        return std::hash<std::string>()(rawValue(s.displayType));
    }
};
