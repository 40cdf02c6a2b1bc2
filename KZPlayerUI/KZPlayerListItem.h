#pragma once
// What the player screen's play list shows of one entry, whatever the entry is (a library
// item, a browser file or a media-server item). Values of this protocol live in the player
// view model's play list and are read on the main queue.

#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

enum class KZPlayerListItemType { playableMediaItem, fileObject, mediaServerItem };

// Season and episode of a list entry; either may be unknown.
struct SeasonEpisodeInfo {
    std::optional<int64_t> seasonNumber;
    std::optional<int64_t> episodeNumber;
    bool operator==(const SeasonEpisodeInfo&) const = default;
    // The season part then the episode part, each from its localized format, without a
    // separator; empty when both are unknown.
    std::string displayText() const;
};

// Keys "seasonNumber" and "episodeNumber", each only when present.
void to_json(nlohmann::json& j, const SeasonEpisodeInfo& value);
void from_json(const nlohmann::json& j, SeasonEpisodeInfo& value);

class KZPlayerListItemConvertible {
public:
    virtual ~KZPlayerListItemConvertible() = default;
    virtual std::string listItemIdentifier() const = 0;
    virtual std::string listItemTitle() const = 0;
    virtual KZPlayerListItemType listItemType() const = 0;
    // Fraction played, 0 to 1.
    virtual double listItemProgress() const = 0;
    virtual std::optional<URL> listItemThumbnail() const = 0;
    virtual std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const = 0;
};
