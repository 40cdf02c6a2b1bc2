// The play action: which file plays and the up-next list that goes with it. Resume, engine and
// address are the launcher's business.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"

#include <algorithm>

// Returns a reference to one function object shared by all pages and created on the first call.
// Assigning to it replaces how each page starts playback; by default it hands the file and list to
// PlayLauncher.
MediaDetailVC::MediaItemPlayer& MediaDetailVC::mediaItemPlayer() {
    static MediaItemPlayer player = [](const std::shared_ptr<UIViewController>& from, const MediaItem& item,
                                       std::vector<PlaylistPlayableMediaItem> playlist) {
        PlayLauncher::shared().startPlayMediaItem(from, false, item, std::move(playlist), std::nullopt);
    };
    return player;
}

namespace {

using Entries = std::vector<PlaylistPlayableMediaItem>;

// The chosen file carries the versions of its title, and the list names it at its title's place.
void fixUpVersion(MediaItem& chosen, const MediaItemSource& version, const std::vector<MediaItem>& titles,
                  Entries& entries) {
    // If the list already names the chosen file, the entries stay untouched and only its versions
    // may be filled in.
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const PlaylistPlayableMediaItem& e) { return e.mediaItemId == chosen.id; });
    if (entry != entries.end()) {
        // The position can serve as an index into titles only where the list was built from them
        // one by one: the second entry then belongs to titles[1].
        const auto position = static_cast<size_t>(entry - entries.begin());
        // A list from a playlist is not in step with the titles: the file keeps its own versions.
        if (position < titles.size()) chosen.relatedMediaItemSources = titles[position].relatedMediaItemSources;
        return;
    }
    // The chosen file is not in the list, so its title is found through the versions each title
    // carries.
    auto title = std::find_if(titles.begin(), titles.end(), [&](const MediaItem& t) {
        return std::any_of(t.relatedMediaItemSources.begin(), t.relatedMediaItemSources.end(),
                           [&](const MediaItemSource& s) { return s.mediaItemId == version.mediaItemId; });
    });
    // Without a matching title, both the file and the list stay as they were.
    if (title == titles.end()) return;
    chosen.relatedMediaItemSources = title->relatedMediaItemSources;
    std::vector<UUID> others;
    for (const auto& s : title->relatedMediaItemSources)
        if (s.mediaItemId != version.mediaItemId) others.push_back(s.mediaItemId);
    // With versions A and B, the list naming A and B chosen, others holds A, and A's entry is
    // replaced by B. The list keeps its length and order, and playback can find its place in it.
    auto replaced = std::find_if(entries.begin(), entries.end(), [&](const PlaylistPlayableMediaItem& e) {
        return std::find(others.begin(), others.end(), e.mediaItemId) != others.end();
    });
    if (replaced != entries.end()) *replaced = PlaylistPlayableMediaItem::fromMediaItem(chosen);
}

} // namespace

// Picks one file and an up-next list by the title's type and passes both to mediaItemPlayer. A
// version chosen on the page comes first, then the selected film or episode, then the first one
// available.
void MediaDetailVC::playAction(UIControl*) {
    if (!displayMediaItemDetail) return;
    const auto& detail = *displayMediaItemDetail;

    // Filled only when the page was opened from a playlist, whose order then carries on. Empty
    // tells the cases below to build their own list.
    Entries origin;
    if (fromDisplayType == MediaDisplayType::playlists)
        for (const auto& tile : relatedDisplayItems) origin.push_back(PlaylistPlayableMediaItem::fromDisplayMediaItem(tile));

    // Reads the selected version fresh from the store. No selection, a failed fetch or a file that
    // is gone all give an empty result, and the caller falls back to its usual choice.
    auto chosenVersion = [this]() -> std::optional<MediaItem> {
        if (!selectedMediaItemSource) return std::nullopt;
        auto found = LocalDBManager::shared().fetchMediaItem(selectedMediaItemSource->mediaItemId, false);
        if (!found.ok() || !*found) return std::nullopt;
        return **found;
    };
    auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    auto play = [&](const MediaItem& item, Entries list) { mediaItemPlayer()(self, item, std::move(list)); };

    switch (detail.type) {
    case MediaType::Movie: {
        if (auto file = chosenVersion()) {
            // The fetched file takes over the versions listed on the page's movie, or none if
            // there is no movie item.
            file->relatedMediaItemSources =
                detail.movieMediaItem ? detail.movieMediaItem->relatedMediaItemSources : std::vector<MediaItemSource>{};
            return play(*file, std::move(origin));
        }
        if (detail.movieMediaItem) play(*detail.movieMediaItem, std::move(origin));
        return;
    }
    case MediaType::Video:
        if (detail.localMediaItem) play(*detail.localMediaItem, std::move(origin));
        return;
    case MediaType::MovieCollection: {
        if (!detail.movieCollectionInfo || !detail.movieCollectionInfo->mediaItems) return;
        const auto& movies = *detail.movieCollectionInfo->mediaItems;
        Entries list = origin;
        if (list.empty()) {
            const auto base = PlaylistPlayableMediaItem::thumbnailBase();
            for (const auto& movie : movies) {
                auto entry = PlaylistPlayableMediaItem::fromMediaItem(movie);
                entry.thumbnail = PlaylistPlayableMediaItem::thumbnailFor(
                    base, movie.movieInfo ? movie.movieInfo->backdropImage : std::optional<URL>{});
                list.push_back(std::move(entry));
            }
        }
        if (auto file = chosenVersion()) {
            // Dereferencing the selected source is valid here because chosenVersion returns a file
            // only when one is selected.
            fixUpVersion(*file, *selectedMediaItemSource, movies, list);
            return play(*file, std::move(list));
        }
        // No selection becomes -1, which fails the range check and leads to the first film; an
        // empty collection plays nothing.
        const int index = selectedCollectionMovieIndex.value_or(-1);
        if (index >= 0 && index < static_cast<int>(movies.size())) return play(movies[static_cast<size_t>(index)], std::move(list));
        if (!movies.empty()) play(movies.front(), std::move(list));
        return;
    }
    case MediaType::TV:
    case MediaType::TVSeason:
    case MediaType::TVEpisode: break;
    }

    // A show, season or episode: whatever happens, the page hears later that something may have played.
    hasPlayedEpisode = true;
    if (!detail.tvInfo) return;
    const auto& show = *detail.tvInfo;
    const MediaItemTVSeasonInfo* season = nullptr;
    if (show.seasonInfoList)
        for (const auto& s : *show.seasonInfoList)
            if (s.seasonNumber == detail.currentSeasonNumber) {
                season = &s;
                break;
            }
    // Points into the page's detail, as season does, so both hold only while that detail is not
    // replaced.
    const std::vector<MediaItemTVEpisodeInfo>* episodes =
        season && season->episodeInfoList ? &*season->episodeInfoList : nullptr;

    Entries list = origin;
    std::vector<MediaItem> seasonFiles;
    // With a playlist this is skipped and seasonFiles stays empty, so fixUpVersion changes neither
    // the chosen file's versions nor the playlist's entries.
    if (list.empty() && episodes) {
        const auto base = PlaylistPlayableMediaItem::thumbnailBase();
        for (const auto& episode : *episodes) {
            // Skipped episodes enter neither the list nor seasonFiles, which keeps the two in
            // step. If the second of three has no file, position 1 is the third episode in both.
            if (!episode.mediaItem) continue;
            const auto& file = *episode.mediaItem;
            auto entry = PlaylistPlayableMediaItem::fromMediaItem(file);
            seasonFiles.push_back(file);
            if (episode.name) {
                entry.episodeName = *episode.name;
                entry.title += " - " + *episode.name;
            }
            entry.thumbnail = PlaylistPlayableMediaItem::thumbnailFor(base, episode.stillImage);
            // An episode without a usable still falls back to the show's backdrop.
            if (!entry.thumbnail) entry.thumbnail = PlaylistPlayableMediaItem::thumbnailFor(base, show.backdropImage);
            entry.eposideInfo = SeasonEpisodeInfo{file.seasonNumber, file.episodeNumber};
            list.push_back(std::move(entry));
        }
    }
    // Stays null without a selection or when the index lies outside the season, and playback moves
    // on to the later choices.
    const MediaItemTVEpisodeInfo* highlighted = nullptr;
    if (episodes && selectedEpisodeIndex && *selectedEpisodeIndex >= 0 &&
        *selectedEpisodeIndex < static_cast<int>(episodes->size()))
        highlighted = &(*episodes)[static_cast<size_t>(*selectedEpisodeIndex)];

    if (auto file = chosenVersion()) {
        fixUpVersion(*file, *selectedMediaItemSource, seasonFiles, list);
        return play(*file, std::move(list));
    }
    if (highlighted && highlighted->mediaItem) return play(*highlighted->mediaItem, std::move(list));
    // Without a highlight the season's first episode that is in the library plays, not just the
    // first listed one: a missing first file would otherwise make Play do nothing.
    if (!episodes) return;
    auto first = std::find_if(episodes->begin(), episodes->end(),
                              [](const MediaItemTVEpisodeInfo& e) { return e.mediaItem.has_value(); });
    // If no episode of the season has a file, nothing is started.
    if (first != episodes->end()) play(*first->mediaItem, std::move(list));
}
