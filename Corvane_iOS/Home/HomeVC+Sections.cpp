// The full rebuild: the enabled rows, each row's query, and the hand-over to the main queue.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"

#include <array>

namespace {

// Rebuilds the home rows from the database in two halves joined by collectionSemaphore.
// fetchAllSectionData takes the semaphore, reads the enabled rows, runs queryItems for each and
// posts the result to the main queue. There didFetchAllSectionData installs it, reloads the view
// and posts the signal that lets the next holder in. The names in kCaseNames are looked up by the
// numeric value of MediaDisplayType, so their order must follow the enum.
constexpr std::array<const char*, 13> kCaseNames{
    "recentlyPlayed", "recentlyAdd", "allMovies", "allTVShows", "others",        "unwatched",       "watched",
    "favorite",       "playlists",   "byGenres",  "byRating",   "byReleaseDate", "byCertification"};

// Moves each value into its std::any. The stored type is exactly T, and readers must cast to that
// same type: DisplayMediaItem for media rows, Playlist for playlists, DisplayMediaItemGroup for
// the group rows.
template <class T>
std::vector<std::any> anyList(std::vector<T> values) {
    std::vector<std::any> out;
    out.reserve(values.size());
    for (auto& value : values) out.emplace_back(std::move(value));
    return out;
}

} // namespace

std::vector<std::any> HomeVC::queryItems(MediaDisplayType displayType) {
    auto& store = LocalDBManager::shared();
    const int64_t limit = displayItemCountForEachSection;
    using enum MediaDisplayType;
    switch (displayType) {
    // This row, recentlyAdd and favorite pass a fixed sort, so the sort setting does not reach
    // them. The five library rows between them read CXSettings at each query.
    case recentlyPlayed:
        return anyList(store.fetchRecentlyPlayedDisplayItems(limit, false, MediaSortType::dateAdded,
                                                             MediaSortOrderType::descending));
    case recentlyAdd:
        return anyList(store.fetchRecentlyAddedDisplayItems(limit, false, MediaSortType::dateAdded,
                                                            MediaSortOrderType::descending));
    case allMovies:
        return anyList(store.fetchMovieDisplayItems(limit, false, CXSettings::mediaSortType(),
                                                    CXSettings::mediaSortOrderType()));
    case allTVShows:
        return anyList(store.fetchTVShowDisplayItems(limit, false, CXSettings::mediaSortType(),
                                                     CXSettings::mediaSortOrderType()));
    case others:
        return anyList(store.fetchOtherDisplayItems(limit, false, CXSettings::mediaSortType(),
                                                    CXSettings::mediaSortOrderType()));
    case unwatched:
        return anyList(store.fetchUnwatchedDisplayItems(limit, false, CXSettings::mediaSortType(),
                                                        CXSettings::mediaSortOrderType()));
    case watched:
        return anyList(store.fetchWatchedDisplayItems(limit, false, CXSettings::mediaSortType(),
                                                      CXSettings::mediaSortOrderType()));
    case favorite:
        return anyList(store.fetchFavoriteDisplayItems(limit, false, MediaSortType::dateAdded,
                                                       MediaSortOrderType::descending));
    case playlists: {
        // A failed read is an empty row.
        auto lists = store.fetchAllPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::descending,
                                             static_cast<size_t>(limit), false);
        return lists.ok() ? anyList(std::move(*lists)) : std::vector<std::any>{};
    }
    case byGenres: return anyList(store.getDisplayMediaItemGroup(MediaGroupType::Genres, limit, false));
    case byRating: return anyList(store.getDisplayMediaItemGroup(MediaGroupType::Rating, limit, false));
    case byReleaseDate: return anyList(store.getDisplayMediaItemGroup(MediaGroupType::ReleaseDate, limit, false));
    case byCertification: return anyList(store.getDisplayMediaItemGroup(MediaGroupType::Certification, limit, false));
    }
    return {};
}

void HomeVC::fetchAllSectionData() {
    // Blocks until the previous change has been applied. It must not run on the main queue,
    // because the signals are posted there and a blocked main queue could never deliver them.
    collectionSemaphore->wait();
    std::vector<MediaDisplayType> types;
    for (const auto& resource : LocalDBManager::shared().fetchHomeResources(true)) {
        if (resource.resourceSectionType != ListSectionType::corvane) continue;
        for (const auto& row : resource.displayTypeList) types.push_back(row.mediaDisplayType);
        // Only the first matching resource counts. With none, the list stays empty and the rebuild
        // leaves the screen without rows.
        break;
    }
    mediaHomeDisplayTypeList = types;
    auto counts = LocalDBManager::shared().getDisplayMediaItemCount();
    std::vector<MediaHomeDisplayTypeSection> sections;
    for (auto type : types) {
        // A row whose query finds nothing is still added, so it keeps its saved position and
        // updateSection can find it when items turn up later.
        sections.push_back({type, queryItems(type)});
        CXLogger::debug(std::string("[HomeVC] Refresh All Data: ") + kCaseNames[static_cast<size_t>(type)]);
    }
    auto weak = weakSelf();
    // Captured on its own, so that the signal can still be sent once the screen is gone.
    auto semaphore = collectionSemaphore;
    DispatchQueue::main()->async([weak, semaphore, sections = std::move(sections), counts = std::move(counts)]() mutable {
        auto self = weak.lock();
        // A screen gone meanwhile must not keep later jobs of its queue waiting.
        if (!self) {
            semaphore->signal();
            return;
        }
        self->didFetchAllSectionData(std::move(sections), std::move(counts));
    });
}

void HomeVC::didFetchAllSectionData(std::vector<MediaHomeDisplayTypeSection> sections,
                                    std::map<MediaType, int64_t> counts) {
    // Installed before reloadData, which makes the view ask for its counts again.
    mediaHomeDisplayTypeSectionList = std::move(sections);
    mediaTypeCount = std::move(counts);
    dataLoadingView->hide();
    if (mediaCollectionView) {
        mediaCollectionView->reloadData();
        invalidateCollectionLayout();
    }
    isRefreshingData = false;
    updateEmptyView();
    auto semaphore = collectionSemaphore;
    // Signalled on a later turn of the main queue, after the work already waiting there, so the
    // next job does not start in the middle of this update.
    DispatchQueue::main()->async([semaphore] { semaphore->signal(); });
}
