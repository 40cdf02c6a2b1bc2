#pragma once
// The record behind one library detail page. A plain value; no equality.

#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct DisplayMediaItemDetail {
    MediaType type = MediaType::Video;
    std::optional<MediaItem> localMediaItem;
    std::optional<MediaItem> movieMediaItem;
    std::optional<MediaItemMovieCollectionInfo> movieCollectionInfo;
    std::optional<MediaItemTVInfo> tvInfo;
    int64_t currentSeasonNumber = -1;
    int64_t currentEpisodeNumber = -1;
    std::vector<int64_t> seasonNumberList;
    int64_t currentSeasonTotalEpisodesCount = -1;
    bool hasLocalScrapperInfo = false;
    bool useLocalScrapperInfo = false;

    // Season numbers ascending, each once, specials (0) moved to the end.
    static std::vector<int64_t> orderedSeasonNumbers(std::vector<int64_t> seasons);
};

void to_json(nlohmann::json& j, const DisplayMediaItemDetail& value);
void from_json(const nlohmann::json& j, DisplayMediaItemDetail& value);
