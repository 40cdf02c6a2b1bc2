// Loading the list: the store read of each mode, the item-kind filter, and keeping only the
// latest load's result.
#include "Corvane_iOS/Lists/MediaListVC.h"

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"

// A load takes a numbered snapshot of the screen's parameters on the calling side, reads and
// filters the items on a global queue, and returns to the main queue to store them. The snapshot
// lets the read run without touching the screen, which is held only weakly and may close
// meanwhile. The number decides which result is kept, so a slow read cannot replace a newer one.
// The hook returned here, if set, is called with that number on the background queue just before
// the read. Storing the result replaces the items, clears any selection, fixes the row height and
// reloads both views.
std::function<void(uint64_t)>& MediaListVC::loadWillRead() {
    static std::function<void(uint64_t)> hook;
    return hook;
}

// Works on its own copy and keeps the remaining items in their order, so filtering after the
// sorted read does not disturb the sort.
std::vector<DisplayMediaItem> MediaListVC::filteredDisplayMediaItems(std::vector<DisplayMediaItem> items,
                                                                     MediaFilterType filter) {
    auto keeps = [filter](MediaType type) {
        switch (filter) {
        case MediaFilterType::all: return true;
        // A collection counts as a movie, so under this filter a Movie and a MovieCollection stay
        // while a TVSeason or a Video goes.
        case MediaFilterType::movie: return type == MediaType::Movie || type == MediaType::MovieCollection;
        case MediaFilterType::tv:
            return type == MediaType::TV || type == MediaType::TVSeason || type == MediaType::TVEpisode;
        case MediaFilterType::others: return type == MediaType::Video;
        }
        return true;
    };
    std::erase_if(items, [&](const DisplayMediaItem& item) { return !keeps(item.type); });
    return items;
}

// Runs on a background queue and uses only the request, the store and the settings. The sort
// settings are read here, when the read starts, and not when the load was requested.
std::vector<DisplayMediaItem> MediaListVC::readItems(const LoadRequest& r) {
    auto& store = LocalDBManager::shared();
    const auto sort = CXSettings::mediaSortType();
    const auto order = CXSettings::mediaSortOrderType();
    // Starts from the request's own items, which loadDisplayMediaItems fills only for a given
    // list. In a mode whose parameter is missing, such as byGenres without a name, no fetch
    // happens and these items, normally none, are the result.
    std::vector<DisplayMediaItem> items = r.current;
    using enum MediaDisplayType;
    // Without a mode the list is either a person's items, fetched with the media sort, or the
    // items it was given, which are only put in order again by the episode sort.
    if (!r.displayType) {
        if (r.person)
            items = store.fetchDisplayMediaItemsPersonID(r.person->id, sort, order);
        else
            items = sortEpisodeDisplayItems(std::move(items), CXSettings::episodeSortType(),
                                            CXSettings::episodeSortOrderType());
        return filteredDisplayMediaItems(std::move(items), r.filter);
    }
    switch (*r.displayType) {
    case recentlyPlayed: items = store.fetchRecentlyPlayedDisplayItems(0, true, sort, order); break;
    case recentlyAdd: items = store.fetchRecentlyAddedDisplayItems(0, true, sort, order); break;
    case allMovies: items = store.fetchMovieDisplayItems(0, true, sort, order); break;
    case allTVShows: items = store.fetchTVShowDisplayItems(0, true, sort, order); break;
    case others: items = store.fetchOtherDisplayItems(0, true, sort, order); break;
    case unwatched: items = store.fetchUnwatchedDisplayItems(0, true, sort, order); break;
    case watched: items = store.fetchWatchedDisplayItems(0, true, sort, order); break;
    case favorite: items = store.fetchFavoriteDisplayItems(0, true, sort, order); break;
    case playlists:
        // A read that yields no value is shown as an empty playlist.
        if (r.playlist) items = store.displayMediaItems(*r.playlist, sort, order).value_or(std::vector<DisplayMediaItem>{});
        break;
    case byGenres:
        if (r.genresName) items = store.fetchDisplayMediaItemsGenre(*r.genresName, sort, order);
        break;
    case byRating:
        // Both bounds are needed; with just one of them, nothing is fetched.
        if (r.ratingMinValue && r.ratingMaxValue)
            items = store.fetchDisplayMediaItemsRating(*r.ratingMinValue, *r.ratingMaxValue, sort, order);
        break;
    case byReleaseDate:
        if (r.releaseDateMinValue && r.releaseDateMaxValue)
            items = store.fetchDisplayMediaItemsReleaseDate(*r.releaseDateMinValue, *r.releaseDateMaxValue, sort, order);
        break;
    case byCertification:
        if (r.certificationName) items = store.fetchDisplayMediaItemsCertification(*r.certificationName, sort, order);
        break;
    }
    return filteredDisplayMediaItems(std::move(items), r.filter);
}

void MediaListVC::loadDisplayMediaItems() {
    LoadRequest request{displayType,       person,         playlist,         genresName,
                        certificationName, ratingMinValue, ratingMaxValue,   releaseDateMinValue,
                        releaseDateMaxValue, {},           mediaFilterType};
    // A given list has no query to repeat, so its present items travel with the request and are
    // sorted again.
    if (isGivenList()) request.current = displayMediaItems;
    // Each load takes the next number, and the newest one is the only one accepted. If loads 1 and
    // 2 are running and 2 finishes first, 2 is stored, and 1 is then dropped because 1 differs
    // from 2.
    const uint64_t number = ++loadNumber_;
    ++loadsInFlight_;
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, number, request = std::move(request)] {
        // If the screen closed while the block was waiting, the store read is skipped altogether.
        if (weak.expired()) return;
        if (auto& hook = loadWillRead()) hook(number);
        auto items = readItems(request);
        DispatchQueue::main()->async([weak, number, items = std::move(items)]() mutable {
            if (auto screen = weak.lock()) screen->storeLoadResult(number, std::move(items));
        });
    });
}

void MediaListVC::storeLoadResult(uint64_t loadNumber, std::vector<DisplayMediaItem> items) {
    // Counted down before the number is checked, so that an overtaken load also counts as
    // finished.
    --loadsInFlight_;
    // Loads are not serialised: a result that a newer load has overtaken is dropped.
    if (loadNumber != loadNumber_) return;
    // Freeing the previous list of a long list costs the main queue milliseconds: a background
    // queue does it (the items are plain values).
    auto previous = std::make_shared<std::vector<DisplayMediaItem>>(std::move(displayMediaItems));
    // The items must be in place before the views reload, since the row height below is measured
    // from the new first item.
    displayMediaItems = std::move(items);
    // A list of 257 items or more is freed in the background; one of 256 or fewer is freed here
    // when the method ends. The shared pointer lets the block take over the old list without
    // copying it.
    if (previous->size() > 256) DispatchQueue::global()->async([previous = std::move(previous)]() mutable { previous.reset(); });
    // A selection is kept by position: after a reload it would name other items.
    if (isInEditing && listTableView && listCollectionView) {
        deselectAllRows(*listTableView, false);
        deselectAllItems(*listCollectionView, false);
    }
    if (listCollectionView) listCollectionView->reloadData();
    if (listTableView) {
        // Before reloadData, so that the rows are laid out with the new height.
        updateRowHeight();
        listTableView->reloadData();
    }
    // Cleared before the empty-state views reload, so they are rebuilt with the loading already
    // over.
    isLoading = false;
    if (listTableView && listTableView->emptyStateView()) listTableView->emptyStateView()->reload();
    if (listCollectionView && listCollectionView->emptyStateView()) listCollectionView->emptyStateView()->reload();
    // Comes last, when the selection has been cleared and the new items are in place.
    if (isInEditing) updateSelectionToolbar();
}

void MediaListVC::updateRowHeight() {
    // Measuring every row would fill a row per item of a list of thousands: rows take the height
    // a row of the first item needs at the table's width.
    if (!listTableView || displayMediaItems.empty()) return;
    // The template row is created once and kept for later loads. If the nib yields no matching
    // view, the table keeps its present height and the next load tries again.
    if (!rowTemplate_) {
        auto views = UINib::instantiate(MediaListCell::className);
        rowTemplate_ = views.empty() ? nullptr : std::dynamic_pointer_cast<MediaListCell>(views.front());
    }
    if (!rowTemplate_) return;
    rowTemplate_->fillForMeasuring(displayMediaItems.front());
    const double width = listTableView->bounds().width();
    listTableView->rowHeight = rowTemplate_->sizeThatFits({width, 0}).height;
    // With the estimate equal to the real height, the scroll extent is right from the start and
    // does not shift as rows appear.
    listTableView->estimatedRowHeight = listTableView->rowHeight;
}
