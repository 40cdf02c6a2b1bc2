#pragma once
// One row of a media server's home or favourites page: a titled run of items of one kind (the
// items to resume, the latest of one library...). The home keeps a server's rows in its disk
// cache between launches, in the JSON form below.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Stored as its integer; the first three kinds show wide backdrop cells, the others posters.
enum class MediaServerDisplayType : int {
    MyMedia = 0,
    ResumePlayback = 1,
    NextUpPlayback = 2,
    LatestMedia = 3,
    FavItem = 4,
    Playlists = 5,
};

std::optional<MediaServerDisplayType> MediaServerDisplayTypeFromRawValue(int64_t raw);
inline int rawValue(MediaServerDisplayType type) { return static_cast<int>(type); }
std::vector<MediaServerDisplayType> allMediaServerDisplayTypes();
inline bool showsBackdropCells(MediaServerDisplayType type) { return rawValue(type) <= 2; }

void to_json(nlohmann::json& j, MediaServerDisplayType type);
void from_json(const nlohmann::json& j, MediaServerDisplayType& type);

struct MediaServerItemSection {
    MediaServerDisplayType type = MediaServerDisplayType::MyMedia;
    std::string title;
    std::vector<MediaServerItem> items;
    std::optional<MediaServerItem> viewItem; // the library the row belongs to; its view-all opens it
    std::optional<MediaServerItemType> favItemType;
    int64_t sequence = 0; // order among rows, ascending

    // A row rebuilt with fresh items is still the same row.
    bool operator==(const MediaServerItemSection& other) const {
        return type == other.type && title == other.title && sequence == other.sequence;
    }
};

void to_json(nlohmann::json& j, const MediaServerItemSection& section);
void from_json(const nlohmann::json& j, MediaServerItemSection& section);

// The rows as the disk keeps them: no access token in any link.
std::vector<MediaServerItemSection> sectionsStorageForm(const std::vector<MediaServerItemSection>& sections);
// Rows read back from disk, with the current client's token put back where links need it.
std::vector<MediaServerItemSection> sectionsRestoringToken(const std::vector<MediaServerItemSection>& sections,
                                                           const std::string& token, MediaServerTokenStyle style);
