#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Platform/Foundation/Bundle.h"

using ModelCoding::get;
using ModelCoding::put;

namespace {

bool getsEpisodeText(int64_t season, int64_t episode, MediaType type) {
    return season >= 0 && episode >= 0 &&
           (type == MediaType::TVEpisode || type == MediaType::TV || type == MediaType::TVSeason);
}

std::string decorated(std::string base, int64_t season, int64_t episode, MediaType type, bool isLocal) {
    if (getsEpisodeText(season, episode, type))
        base += " " + PlayableMediaItem::seasonEpisodeText(season, episode);
    if (isLocal) base += " - " + Bundle::main().localizedString("File.Title.Local");
    return base;
}

} // namespace

PlaylistPlayableMediaItem PlaylistPlayableMediaItem::fromMediaItem(MediaItem m) {
    PlaylistPlayableMediaItem entry;
    entry.mediaItemId = m.id;
    entry.isLocal = !m.fileSourceID.has_value();
    std::string base = m.fileName.value_or("");
    if (m.movieInfo && m.movieInfo->name) base = *m.movieInfo->name;
    if (m.tvInfoName) base = *m.tvInfoName;
    entry.title = decorated(base, m.seasonNumber, m.episodeNumber, m.type, entry.isLocal);
    entry.storedCachedMediaItem = std::move(m);
    return entry;
}

PlaylistPlayableMediaItem PlaylistPlayableMediaItem::fromDisplayMediaItem(const DisplayMediaItem& d) {
    PlaylistPlayableMediaItem entry;
    entry.mediaItemId = d.mediaItemID;
    entry.isLocal = !d.fileSouceId.has_value();
    if (getsEpisodeText(d.seasonNumber, d.episodeNumber, d.type))
        entry.eposideInfo = SeasonEpisodeInfo{d.seasonNumber, d.episodeNumber};
    if (d.backdropImage) entry.thumbnail = thumbnailFor(thumbnailBase(), d.backdropImage);
    entry.title = decorated(d.title.value_or(""), d.seasonNumber, d.episodeNumber, d.type, entry.isLocal);
    return entry;
}

std::optional<URL> PlaylistPlayableMediaItem::thumbnailBase() {
    // Always the makers' mirror: rows load many small images at once.
    return URL::string("https://" + AppConstants::tmdbImageMirrorHost() + "/t/p/w400");
}

std::optional<URL> PlaylistPlayableMediaItem::thumbnailFor(const std::optional<URL>& base, const std::optional<URL>& image) {
    if (!base || !image) return std::nullopt;
    return base->appendingPathComponent(image->path());
}

std::string PlaylistPlayableMediaItem::listItemTitle() const {
    return episodeName ? *episodeName : title;
}

void to_json(nlohmann::json& j, const PlaylistPlayableMediaItem& v) {
    j = nlohmann::json::object();
    put(j, "thumbnail", v.thumbnail);
    put(j, "eposideInfo", v.eposideInfo);
    put(j, "mediaItemId", v.mediaItemId);
    put(j, "title", v.title);
    put(j, "isLocal", v.isLocal);
    put(j, "episodeName", v.episodeName);
    put(j, "storedCachedMediaItem", v.storedCachedMediaItem);
}

void from_json(const nlohmann::json& j, PlaylistPlayableMediaItem& v) {
    ModelCoding::requireObject(j);
    get(j, "thumbnail", v.thumbnail);
    get(j, "eposideInfo", v.eposideInfo);
    get(j, "mediaItemId", v.mediaItemId);
    get(j, "title", v.title);
    get(j, "isLocal", v.isLocal);
    get(j, "episodeName", v.episodeName);
    get(j, "storedCachedMediaItem", v.storedCachedMediaItem);
}
