/*
 * Builds the season record of a playable item, codes both kinds of remembered track choice to and
 * from JSON objects, and filters season records when file sources go away. A new season record
 * holds identity only; its remembered titles stay empty. The keys each to_json writes are the ones
 * its from_json reads, so a renamed key loses the choices already stored.
 */
#include "Corvane_iOS/Model/CachedPlayedItems.h"

#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"

#include <algorithm>

using ModelCoding::get;
using ModelCoding::put;

std::optional<CachedPlayedTVItem>
CachedPlayedTVItem::fromPlayableMediaItem(const PlayableMediaItem& item,
                                          const std::optional<UUID>& mediaServerId) {
    // Season 0 is accepted; only a negative number counts as unknown.
    if (!item.tvInfoId || item.seasonNumber < 0) return std::nullopt;
    if (!item.fileSourceId && !mediaServerId) return std::nullopt;
    CachedPlayedTVItem record;
    record.fileSourceId = item.fileSourceId;
    // The server id is kept only without a file source. Equality compares both ids, so a library
    // item saved once with a server id and once without would otherwise give two records for one
    // season.
    if (!item.fileSourceId) record.mediaServerId = mediaServerId;
    record.tvId = *item.tvInfoId;
    record.seasonNumber = item.seasonNumber;
    return record;
}

void to_json(nlohmann::json& j, const CachedPlayedMediaServerItem& v) {
    j = nlohmann::json::object();
    put(j, "mediaServerItemKey", v.mediaServerItemKey);
    put(j, "mediaServerId", v.mediaServerId);
    put(j, "lastLoadAudioIndex", v.lastLoadAudioIndex);
    put(j, "lastLoadMainSubtitle", v.lastLoadMainSubtitle);
    put(j, "lastLoadSecondSubtitle", v.lastLoadSecondSubtitle);
}

void from_json(const nlohmann::json& j, CachedPlayedMediaServerItem& v) {
    ModelCoding::requireObject(j);
    get(j, "mediaServerItemKey", v.mediaServerItemKey);
    get(j, "mediaServerId", v.mediaServerId);
    get(j, "lastLoadAudioIndex", v.lastLoadAudioIndex);
    get(j, "lastLoadMainSubtitle", v.lastLoadMainSubtitle);
    get(j, "lastLoadSecondSubtitle", v.lastLoadSecondSubtitle);
}

void to_json(nlohmann::json& j, const CachedPlayedTVItem& v) {
    j = nlohmann::json::object();
    put(j, "fileSourceId", v.fileSourceId);
    put(j, "mediaServerId", v.mediaServerId);
    put(j, "tvId", v.tvId);
    put(j, "seasonNumber", v.seasonNumber);
    put(j, "lastLoadInternalSubtitleTitle", v.lastLoadInternalSubtitleTitle);
    put(j, "lastLoadAudioTitle", v.lastLoadAudioTitle);
}

void from_json(const nlohmann::json& j, CachedPlayedTVItem& v) {
    ModelCoding::requireObject(j);
    get(j, "fileSourceId", v.fileSourceId);
    get(j, "mediaServerId", v.mediaServerId);
    get(j, "tvId", v.tvId);
    get(j, "seasonNumber", v.seasonNumber);
    get(j, "lastLoadInternalSubtitleTitle", v.lastLoadInternalSubtitleTitle);
    get(j, "lastLoadAudioTitle", v.lastLoadAudioTitle);
}

std::vector<CachedPlayedTVItem> playedTVItems(const std::vector<CachedPlayedTVItem>& items,
                                              const std::vector<UUID>& excludingFileSources) {
    std::vector<CachedPlayedTVItem> kept;
    // The test for a missing file source comes first, because the id is dereferenced in the search
    // that follows. An empty exclusion list keeps all items.
    for (const auto& item : items)
        if (!item.fileSourceId || std::find(excludingFileSources.begin(), excludingFileSources.end(),
                                            *item.fileSourceId) == excludingFileSources.end())
            kept.push_back(item);
    return kept;
}
