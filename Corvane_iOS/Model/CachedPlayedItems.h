#pragma once
// Remembered track choices: per version of a media-server item (audio index and subtitles),
// and per season of a show (the names of the audio and embedded subtitle tracks, so later
// episodes pick tracks by name whatever their numbers). Kept as JSON lists in user defaults
// (SharedSettings::playedMediaServerItems / playedTVItems).

#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Platform/Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct PlayableMediaItem;

// Found in its list by mediaServerItemKey alone: the play URL without its query, " - ", and
// the version's media source id. mediaServerId only serves to drop a deleted server's records.
struct CachedPlayedMediaServerItem {
    std::string mediaServerItemKey;
    UUID mediaServerId;
    std::optional<int64_t> lastLoadAudioIndex;
    std::optional<LastLoadSubtitle> lastLoadMainSubtitle;
    std::optional<LastLoadSubtitle> lastLoadSecondSubtitle;
};

struct CachedPlayedTVItem {
    std::optional<UUID> fileSourceId;  // library items
    std::optional<UUID> mediaServerId; // only when there is no file source
    std::string tvId;
    int64_t seasonNumber = 0;
    // "0" when the user last turned subtitles off.
    std::optional<std::string> lastLoadInternalSubtitleTitle;
    std::optional<std::string> lastLoadAudioTitle;

    // The season identity of a playable item, with nothing remembered yet; none without a
    // show, with an unknown season, or with neither a file source nor a server id. An item of
    // a file source never carries the server id.
    static std::optional<CachedPlayedTVItem> fromPlayableMediaItem(const PlayableMediaItem& item,
                                                                   const std::optional<UUID>& mediaServerId);

    // Season identity: the remembered titles do not take part.
    bool operator==(const CachedPlayedTVItem& other) const {
        return fileSourceId == other.fileSourceId && mediaServerId == other.mediaServerId &&
               tvId == other.tvId && seasonNumber == other.seasonNumber;
    }
};

// The items that belong to none of the given file sources (an item without one always stays), in
// order: what survives when those sources are deleted.
std::vector<CachedPlayedTVItem> playedTVItems(const std::vector<CachedPlayedTVItem>& items,
                                              const std::vector<UUID>& excludingFileSources);

void to_json(nlohmann::json& j, const CachedPlayedMediaServerItem& value);
void from_json(const nlohmann::json& j, CachedPlayedMediaServerItem& value);
void to_json(nlohmann::json& j, const CachedPlayedTVItem& value);
void from_json(const nlohmann::json& j, CachedPlayedTVItem& value);
