// The header's favourite, playlist, watched and expand buttons. The favourite, watched and
// expand buttons flip their own state first; the new state decides what they do.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

namespace {

// What the three item buttons act on, read from the record.
struct Chosen {
    // The three pointers lead into the record passed to choose, so they hold only while that
    // record is neither replaced nor changed. The files below are copies.
    const MediaItemTVSeasonInfo* season = nullptr;
    const MediaItemTVEpisodeInfo* episode = nullptr; // the highlighted one
    const MediaItem* movie = nullptr;                // the highlighted collection movie
    std::vector<MediaItem> seasonFiles;
};

// Finds the current season, then the highlighted episode in it and the highlighted movie of a
// collection. An index that is absent, negative or past the end leaves its pointer null, which
// callers treat as nothing highlighted.
Chosen choose(const DisplayMediaItemDetail& detail, std::optional<int> episodeIndex, std::optional<int> movieIndex) {
    Chosen c;
    if (detail.tvInfo && detail.tvInfo->seasonInfoList)
        for (const auto& s : *detail.tvInfo->seasonInfoList)
            if (s.seasonNumber == detail.currentSeasonNumber) {
                // The first season with the current number wins. If none matches, season and
                // episode stay null and seasonFiles stays empty.
                c.season = &s;
                break;
            }
    if (c.season && c.season->episodeInfoList) {
        const auto& episodes = *c.season->episodeInfoList;
        if (episodeIndex && *episodeIndex >= 0 && *episodeIndex < static_cast<int>(episodes.size()))
            c.episode = &episodes[static_cast<size_t>(*episodeIndex)];
        // Collected even when an episode is highlighted, so callers can fall back to the season.
        // Episodes without a file are left out: ten episodes with four files give four entries.
        for (const auto& e : episodes)
            if (e.mediaItem) c.seasonFiles.push_back(*e.mediaItem);
    }
    if (detail.movieCollectionInfo && detail.movieCollectionInfo->mediaItems) {
        const auto& movies = *detail.movieCollectionInfo->mediaItems;
        if (movieIndex && *movieIndex >= 0 && *movieIndex < static_cast<int>(movies.size()))
            c.movie = &movies[static_cast<size_t>(*movieIndex)];
    }
    return c;
}

bool isShow(MediaType type) { return type == MediaType::TV || type == MediaType::TVSeason || type == MediaType::TVEpisode; }

} // namespace

// Turns what is chosen into tiles, then adds or removes them depending on the button's new state.
// Adding and removing share this selection, so a removal asks for the same tiles an add would have
// stored. Without a record or a sender it returns before the button flips.
void MediaDetailVC::addFavoriteAction(UIControl* sender) {
    if (!displayMediaItemDetail || !sender) return;
    sender->setSelected(!sender->isSelected());
    const auto& detail = *displayMediaItemDetail;
    const auto c = choose(detail, selectedEpisodeIndex, selectedCollectionMovieIndex);
    std::vector<DisplayMediaItem> tiles;
    if (detail.type == MediaType::Movie || detail.type == MediaType::Video) {
        if (displayMediaItem) tiles.push_back(*displayMediaItem);
    } else if (detail.type == MediaType::MovieCollection) {
        // The highlighted movie if there is one, otherwise the page's own tile for the whole
        // collection.
        if (detail.movieCollectionInfo && detail.movieCollectionInfo->mediaItems) {
            if (c.movie) tiles.push_back(DisplayMediaItem::fromMediaItem(*c.movie, std::nullopt, false, MediaType::TV));
            else if (displayMediaItem) tiles.push_back(*displayMediaItem);
        }
    } else if (detail.tvInfo) {
        // A highlighted episode with a file is stored as an episode. Otherwise the season's first
        // file stands for the season, also when the highlighted episode has no file.
        if (c.episode && c.episode->mediaItem)
            tiles.push_back(DisplayMediaItem::fromMediaItem(*c.episode->mediaItem, detail.tvInfo, false, MediaType::TVEpisode));
        else if (!c.seasonFiles.empty())
            tiles.push_back(DisplayMediaItem::fromMediaItem(c.seasonFiles.front(), detail.tvInfo, false, MediaType::TVSeason));
    }
    auto& store = LocalDBManager::shared();
    // An add that stored nothing (a tile no favourite could be found again by) leaves the
    // button as it was, so that it never shows a favourite the store does not hold.
    if (sender->isSelected()) {
        if (!store.addFavorite(tiles)) sender->setSelected(false);
    } else {
        store.removeFavorites(tiles);
    }
    // Posted after the store was changed, so observers that read it see the new state. It goes out
    // even if nothing was stored.
    NotificationCenter::defaultCenter()->post(kFavItemChanged);
}

// Gathers tiles and opens the picker with them; the button has no state to flip, so the sender is
// ignored. Where a favourite is one tile for a season or collection, a playlist gets a tile for
// each file.
void MediaDetailVC::addPlaylistAction(UIControl*) {
    if (!displayMediaItemDetail) return;
    const auto& detail = *displayMediaItemDetail;
    const auto c = choose(detail, selectedEpisodeIndex, selectedCollectionMovieIndex);
    std::vector<DisplayMediaItem> tiles;
    if (detail.type == MediaType::Movie || detail.type == MediaType::Video) {
        if (displayMediaItem) tiles.push_back(*displayMediaItem);
    } else if (detail.type == MediaType::MovieCollection) {
        if (detail.movieCollectionInfo && detail.movieCollectionInfo->mediaItems) {
            if (c.movie) tiles.push_back(DisplayMediaItem::fromMediaItem(*c.movie, std::nullopt, false, MediaType::TV));
            else
                for (const auto& m : *detail.movieCollectionInfo->mediaItems)
                    tiles.push_back(DisplayMediaItem::fromMediaItem(m, std::nullopt, false, MediaType::TV));
        }
    } else if (detail.tvInfo && c.season) {
        // One tile for a highlighted episode with a file, otherwise one for each file of the
        // season, all typed as episodes.
        if (c.episode && c.episode->mediaItem)
            tiles.push_back(DisplayMediaItem::fromMediaItem(*c.episode->mediaItem, detail.tvInfo, false, MediaType::TVEpisode));
        else
            for (const auto& file : c.seasonFiles)
                tiles.push_back(DisplayMediaItem::fromMediaItem(file, detail.tvInfo, false, MediaType::TVEpisode));
    }
    auto picker = std::make_shared<AddToPlaylistVC>("AddToPlaylistVC");
    // Tiles and title are handed over before the picker is presented.
    picker->displayMediaItems = std::move(tiles);
    auto name = mediaNameLabel.lock();
    if (name && !name->text().empty()) picker->titleName = name->text();
    present(picker, true);
}

// Flips the button, then collects the files and the TMDB ids that the new watched state applies
// to.
void MediaDetailVC::addFlagAction(UIControl* sender) {
    if (!displayMediaItemDetail || !sender) return;
    sender->setSelected(!sender->isSelected());
    const bool watched = sender->isSelected();
    const auto& detail = *displayMediaItemDetail;
    const auto c = choose(detail, selectedEpisodeIndex, selectedCollectionMovieIndex);
    std::vector<MediaItem> items;
    // Not parallel to items: a season of ten episodes with four files gives four items and ten
    // ids, so episodes without a file are covered by their ids.
    std::vector<int64_t> ids;
    auto movieID = [&](const MediaItem& m) {
        // A movie without movie details adds no id, though its file is still in items.
        if (m.movieInfo) ids.push_back(m.movieInfo->tmdbID);
    };
    // The movie's own item comes before the local one, and only the former can add an id.
    if (detail.type == MediaType::Movie || detail.type == MediaType::Video) {
        if (detail.movieMediaItem) items.push_back(*detail.movieMediaItem);
        else if (detail.localMediaItem) items.push_back(*detail.localMediaItem);
        if (detail.movieMediaItem) movieID(*detail.movieMediaItem);
    } else if (detail.type == MediaType::MovieCollection) {
        if (detail.movieCollectionInfo && detail.movieCollectionInfo->mediaItems) {
            // One highlighted movie, or the whole collection; the ids are then read from whichever
            // was taken.
            if (c.movie) items.push_back(*c.movie);
            else items = *detail.movieCollectionInfo->mediaItems;
            for (const auto& m : items) movieID(m);
        }
    } else if (isShow(detail.type) && detail.tvInfo) {
        if (c.episode && c.episode->mediaItem) {
            items.push_back(*c.episode->mediaItem);
            ids.push_back(c.episode->tmdbID);
        } else {
            // Without a highlighted episode that has a file, the whole season is marked.
            items = c.seasonFiles;
            if (c.season && c.season->episodeInfoList)
                for (const auto& e : *c.season->episodeInfoList) ids.push_back(e.tmdbID);
        }
    }
    updateWatchedState(watched, items, ids);
}

// Selected means expanded: the label then gets as many lines as its text needs, and the fixed
// limit again when collapsed.
void MediaDetailVC::overviewExpandBtnAction(UIControl* sender) {
    if (!sender) return;
    sender->setSelected(!sender->isSelected());
    auto label = overviewLabel.lock();
    if (!label) return;
    label->setNumberOfLines(sender->isSelected() ? requiredLineCount(*label) : kMaxOverviewLines);
    // Asking for view() could load it, hence the check. The new line count changes the label's
    // height, so the page has to be laid out again to move what lies below.
    if (isViewLoaded()) view()->setNeedsLayout();
}
