// From a library tile (movie, collection, show, season, episode, video) to the library item
// that plays and the up-next list that goes with it.

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// A failed fetch and an unknown id look the same to the caller: no item.
std::optional<MediaItem> itemWithId(const UUID& id) {
    auto found = LocalDBManager::shared().fetchMediaItem(id, false);
    return found.ok() ? *found : std::nullopt;
}

// Takes the result by value so that the list can be moved out instead of copied. A failed fetch
// reads as an empty list.
std::vector<MediaItem> orNone(Result<std::vector<MediaItem>> fetched) {
    return fetched.ok() ? std::move(*fetched) : std::vector<MediaItem>{};
}

// The w400 base on the metadata proxy's image host, read once per list rather than per entry.
std::optional<URL> w400Base() {
    return URL::string("https://" + AppConstants::tmdbImageMirrorHost() + "/t/p/w400");
}

// Only the path of the image is used, and its own host is dropped: a path of "/ab.jpg" ends up as
// "/t/p/w400/ab.jpg" on the mirror. Without a base or an image there is no thumbnail.
std::optional<URL> thumbnailOn(const std::optional<URL>& base, const std::optional<URL>& image) {
    if (!base || !image) return std::nullopt;
    return base->appendingPathComponent(image->path());
}

// One entry per movie file, thumbnailed by the movie's backdrop.
std::vector<PlaylistPlayableMediaItem> movieEntries(std::vector<MediaItem> items) {
    std::vector<PlaylistPlayableMediaItem> entries;
    entries.reserve(items.size());
    auto base = w400Base();
    for (auto& item : items) {
        // Has to be read before the item is moved into its entry on the next line.
        auto thumbnail = thumbnailOn(base, item.movieInfo ? item.movieInfo->backdropImage : std::optional<URL>{});
        auto entry = PlaylistPlayableMediaItem::fromMediaItem(std::move(item));
        entry.thumbnail = std::move(thumbnail);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The show record's episodes by season and episode number: the first season with a number
// and, in it, the first episode with a number, as a search of the lists would find them.
class EpisodeIndex {
public:
    // The index stores pointers into the show record, so the record must outlive it and its lists
    // must not change meanwhile.
    explicit EpisodeIndex(const MediaItemTVInfo& show) {
        if (!show.seasonInfoList) return;
        for (auto& season : *show.seasonInfoList) {
            // The number is claimed before the episode list is checked. A second season with the
            // same number is skipped, even when the first had no episodes listed.
            if (!seasons_.insert(season.seasonNumber).second || !season.episodeInfoList) continue;
            for (auto& episode : *season.episodeInfoList)
                episodes_.try_emplace({season.seasonNumber, episode.episodeNumber}, &episode);
        }
    }
    const MediaItemTVEpisodeInfo* find(int64_t season, int64_t episode) const {
        auto found = episodes_.find({season, episode});
        return found == episodes_.end() ? nullptr : found->second;
    }

private:
    std::set<int64_t> seasons_;
    std::map<std::pair<int64_t, int64_t>, const MediaItemTVEpisodeInfo*> episodes_;
};

void appendEpisode(MediaItem mediaItem, const MediaItemTVInfo& show, const EpisodeIndex& index,
                   const std::optional<URL>& base, std::vector<PlaylistPlayableMediaItem>& playlist) {
    // Read first, because the item is moved away on the next line and the numbers are needed three
    // times after that.
    const int64_t seasonNumber = mediaItem.seasonNumber, episodeNumber = mediaItem.episodeNumber;
    auto entry = PlaylistPlayableMediaItem::fromMediaItem(std::move(mediaItem));
    const MediaItemTVEpisodeInfo* episode = index.find(seasonNumber, episodeNumber);
    // With a record, "Show" and an episode "Pilot" give the title "Show - Pilot", and the
    // episode's own still is preferred to the show's backdrop. Without one the title stays as it
    // was and the backdrop is used.
    if (episode) {
        entry.episodeName = episode->name;
        entry.title += " - " + episode->name.value_or("");
        entry.thumbnail = thumbnailOn(base, episode->stillImage ? episode->stillImage : show.backdropImage);
    } else {
        entry.thumbnail = thumbnailOn(base, show.backdropImage);
    }
    entry.eposideInfo = SeasonEpisodeInfo{seasonNumber, episodeNumber};
    playlist.push_back(std::move(entry));
}

} // namespace

std::optional<URL> PlayLauncher::w400Thumbnail(const std::optional<URL>& image) {
    return thumbnailOn(w400Base(), image);
}

// Builds the index and image base for this one entry. For a whole list, resolveDisplayMediaItem()
// makes them once and shares them.
void PlayLauncher::appendEpisodeEntry(const MediaItem& mediaItem, const MediaItemTVInfo& show,
                                      std::vector<PlaylistPlayableMediaItem>& playlist) {
    appendEpisode(mediaItem, show, EpisodeIndex(show), w400Base(), playlist);
}

// Returns the item to play, if one was found, with its up-next list. A list passed in survives for
// episodes and for movies with fewer than two files; a collection with an id replaces it.
PlayLauncher::DisplayItemResolution
PlayLauncher::resolveDisplayMediaItem(const DisplayMediaItem& tile, std::vector<PlaylistPlayableMediaItem> list) {
    auto& store = LocalDBManager::shared();
    auto playlist = &list;
    std::optional<MediaItem> current;
    switch (tile.type) {
    case MediaType::Movie: {
        // Set first as the fallback, so a movie without a movie id or with a single file still
        // plays the tile's own item.
        current = itemWithId(tile.mediaItemID);
        if (!tile.movieID) break;
        auto files = orNone(store.fetchMediaItemsMovieID(*tile.movieID));
        if (files.size() < 2) break;
        // A copy downloaded into the app plays before any source's.
        auto download = std::find_if(files.begin(), files.end(), [](const MediaItem& m) { return !m.fileSourceID; });
        // Copied now, because the files are moved into the playlist next and the iterator would
        // then point at an emptied item.
        if (download != files.end()) current = *download;
        *playlist = movieEntries(std::move(files));
        break;
    }
    case MediaType::MovieCollection: {
        if (!tile.movieCollectionID) break;
        auto movies = orNone(store.fetchMediaItemsCollectionID(*tile.movieCollectionID));
        if (!movies.empty()) current = movies.front();
        *playlist = movieEntries(std::move(movies));
        break;
    }
    case MediaType::TV:
    case MediaType::TVSeason:
    case MediaType::TVEpisode: {
        if (!tile.tvID) break;
        auto episodes = orNone(store.fetchMediaItemsTVID(*tile.tvID, std::nullopt, std::nullopt));
        // Negative numbers mark what the tile leaves open. Season -1 is the whole show and plays
        // the first fetched episode; season 2 with episode -1 plays the first one of season 2;
        // season 2 with episode 5 plays the tile's own item. Season 0 counts as a real season.
        if (tile.seasonNumber < 0) {
            if (!episodes.empty()) current = episodes.front();
        } else if (tile.episodeNumber >= 0) {
            current = itemWithId(tile.mediaItemID);
        } else {
            auto first = std::find_if(episodes.begin(), episodes.end(),
                                      [&](const MediaItem& m) { return m.seasonNumber == tile.seasonNumber; });
            if (first != episodes.end()) current = *first;
        }
        // A list supplied by the caller is kept. One built here spans all seasons, as the fetch
        // above has no season filter. `current` is already a copy, so the loop may move the
        // episodes out.
        if (playlist->empty()) {
            auto show = store.fetchTVInfo(tile.tvID);
            // Without a show record the up-next list stays empty, but the chosen episode can still
            // play.
            if (show.ok() && *show) {
                playlist->reserve(episodes.size());
                auto base = w400Base();
                EpisodeIndex index(**show);
                for (auto& episode : episodes)
                    appendEpisode(std::move(episode), **show, index, base, *playlist);
            }
        }
        break;
    }
    default:
        current = itemWithId(tile.mediaItemID);
        break;
    }

    return {std::move(current), std::move(list)};
}

void PlayLauncher::resolveDisplayItem(std::weak_ptr<UIViewController> weakFrom, bool forNavigate,
                                      DisplayMediaItem tile,
                                      std::shared_ptr<std::vector<PlaylistPlayableMediaItem>> playlist) {
    // The database reads run on the calling queue, and only the result goes to the main one. The
    // caller's list is moved out, so the pointer must not be null. Sharing the result spares
    // copying the lists when the block is copied.
    auto resolved = std::make_shared<DisplayItemResolution>(resolveDisplayMediaItem(tile, std::move(*playlist)));
    DispatchQueue::main()->async([this, weakFrom, forNavigate, resolved] {
        auto from = weakFrom.lock();
        if (!from) return;
        auto& current = resolved->item;
        // Nothing to play: the alert's callback takes down any player that was already opened.
        if (!current) {
            CXAlert::show(std::nullopt, localized("Player.Playback.Failed.ItemNotFound"), CXAlertType::error,
                          std::nullopt, std::nullopt, std::nullopt, false, [this] { closePlayerAfterFailure(); });
            return;
        }
        startPlayMediaItem(from, forNavigate, *current, std::move(resolved->playlist), std::nullopt);
    });
}
