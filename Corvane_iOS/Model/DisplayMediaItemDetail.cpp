#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"

#include "Corvane_iOS/Model/ModelCoding.h"

#include <algorithm>

using ModelCoding::get;
using ModelCoding::put;

std::vector<int64_t> DisplayMediaItemDetail::orderedSeasonNumbers(std::vector<int64_t> seasons) {
    std::sort(seasons.begin(), seasons.end());
    seasons.erase(std::unique(seasons.begin(), seasons.end()), seasons.end());
    auto specials = std::find(seasons.begin(), seasons.end(), 0);
    if (specials != seasons.end()) std::rotate(specials, specials + 1, seasons.end());
    return seasons;
}

void to_json(nlohmann::json& j, const DisplayMediaItemDetail& v) {
    j = nlohmann::json::object();
    put(j, "type", v.type);
    put(j, "localMediaItem", v.localMediaItem);
    put(j, "movieMediaItem", v.movieMediaItem);
    put(j, "movieCollectionInfo", v.movieCollectionInfo);
    put(j, "tvInfo", v.tvInfo);
    put(j, "currentSeasonNumber", v.currentSeasonNumber);
    put(j, "currentEpisodeNumber", v.currentEpisodeNumber);
    put(j, "seasonNumberList", v.seasonNumberList);
    put(j, "currentSeasonTotalEpisodesCount", v.currentSeasonTotalEpisodesCount);
    put(j, "hasLocalScrapperInfo", v.hasLocalScrapperInfo);
    put(j, "useLocalScrapperInfo", v.useLocalScrapperInfo);
}

void from_json(const nlohmann::json& j, DisplayMediaItemDetail& v) {
    ModelCoding::requireObject(j);
    get(j, "type", v.type);
    get(j, "localMediaItem", v.localMediaItem);
    get(j, "movieMediaItem", v.movieMediaItem);
    get(j, "movieCollectionInfo", v.movieCollectionInfo);
    get(j, "tvInfo", v.tvInfo);
    get(j, "currentSeasonNumber", v.currentSeasonNumber);
    get(j, "currentEpisodeNumber", v.currentEpisodeNumber);
    get(j, "seasonNumberList", v.seasonNumberList);
    get(j, "currentSeasonTotalEpisodesCount", v.currentSeasonTotalEpisodesCount);
    get(j, "hasLocalScrapperInfo", v.hasLocalScrapperInfo);
    get(j, "useLocalScrapperInfo", v.useLocalScrapperInfo);
}
