// The rows under the header: which rows a record gives, their counts, headers and footer, taps,
// the season change and the list of all episodes.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>

namespace {

// Null means the record has no tvInfo, no season list or no season with that number. The pointer
// leads into detail, so it is good only while that record is neither replaced nor changed.
const MediaItemTVSeasonInfo* currentSeason(const DisplayMediaItemDetail& detail) {
    if (!detail.tvInfo || !detail.tvInfo->seasonInfoList) return nullptr;
    for (const auto& season : *detail.tvInfo->seasonInfoList)
        if (season.seasonNumber == detail.currentSeasonNumber) return &season;
    return nullptr;
}

// Boxing each element lets one section type carry episodes, credits or tiles. A reader has to cast
// back to the exact element type, because any_cast does no conversion between types.
std::vector<std::any> anyList(const auto& values) {
    return std::vector<std::any>(values.begin(), values.end());
}

} // namespace

// The partition is stable, so both groups keep their own order: cast A, director B, cast C,
// director D becomes B, D, A, C.
void MediaDetailVC::sortCreditsDirectorsFirst(std::vector<MediaItemCreditInfo>& credits) {
    std::stable_partition(credits.begin(), credits.end(),
                          [](const MediaItemCreditInfo& c) { return c.job == CreditJob::Director; });
}

void MediaDetailVC::reloadSections() {
    // The new rows are built aside and assigned to detailTypeSections once complete, so the data
    // source methods never see a half-built list.
    auto sections = ThreadSafeArray<MediaDetailTypeSection>::make();
    // Taken by value because the sort reorders the list, and the record's own order must stay as
    // it is. An empty list adds no row at all, rather than a header with nothing under it.
    auto appendCredits = [&](std::vector<MediaItemCreditInfo> credits) {
        if (credits.empty()) return;
        sortCreditsDirectorsFirst(credits);
        sections->append(MediaDetailTypeSection{MediaDetailType::casts, anyList(credits)});
    };
    if (displayMediaItemDetail) {
        const auto& detail = *displayMediaItemDetail;
        switch (detail.type) {
        case MediaType::Movie:
            if (detail.movieMediaItem && detail.movieMediaItem->movieInfo &&
                detail.movieMediaItem->movieInfo->creditInfoList)
                appendCredits(*detail.movieMediaItem->movieInfo->creditInfoList);
            break;
        case MediaType::MovieCollection: {
            // Leaving the switch early drops only the rows of the record; the related row further
            // down is still added.
            if (!detail.movieCollectionInfo || !detail.movieCollectionInfo->mediaItems) break;
            const auto& movies = *detail.movieCollectionInfo->mediaItems;
            if (movies.empty()) break;
            std::vector<DisplayMediaItem> tiles;
            for (const auto& m : movies) tiles.push_back(DisplayMediaItem::fromMediaItem(m, std::nullopt, false, MediaType::TV));
            // Tiles keep the order of the movies, so selectedCollectionMovieIndex is a position in
            // both the row and the record's list.
            sections->append(MediaDetailTypeSection{MediaDetailType::collectionItems, anyList(tiles)});
            // The cast row belongs to the picked movie. With no pick, or an index outside the
            // list, the tiles stand without a cast row.
            if (selectedCollectionMovieIndex && *selectedCollectionMovieIndex >= 0 &&
                *selectedCollectionMovieIndex < static_cast<int>(movies.size())) {
                const auto& movie = movies[static_cast<size_t>(*selectedCollectionMovieIndex)];
                if (movie.movieInfo && movie.movieInfo->creditInfoList) appendCredits(*movie.movieInfo->creditInfoList);
            }
            break;
        }
        case MediaType::TV:
        case MediaType::TVEpisode:
        case MediaType::TVSeason: {
            const auto* season = currentSeason(detail);
            if (!season) break;
            // Stays null when no episode carries the current number, and that null is what selects
            // the season's credits below. The match goes by episode number, not by
            // selectedEpisodeIndex.
            const MediaItemTVEpisodeInfo* episode = nullptr;
            if (season->episodeInfoList && !season->episodeInfoList->empty()) {
                sections->append(MediaDetailTypeSection{MediaDetailType::tvEpisodes, anyList(*season->episodeInfoList)});
                for (const auto& e : *season->episodeInfoList)
                    if (e.episodeNumber == detail.currentEpisodeNumber) {
                        episode = &e;
                        break;
                    }
            }
            // With a current episode, the season lends only its cast, while the episode gives all
            // of its credits. Season (cast A, director B) and episode (director C, cast D) merge
            // to A, C, D; appendCredits then puts the director first: C, A, D. B is left out.
            // Nothing removes duplicates, so a person credited in both lists appears twice.
            if (episode) {
                std::vector<MediaItemCreditInfo> credits;
                if (season->creditInfoList)
                    std::copy_if(season->creditInfoList->begin(), season->creditInfoList->end(),
                                 std::back_inserter(credits),
                                 [](const MediaItemCreditInfo& c) { return c.job == CreditJob::Cast; });
                if (episode->creditInfoList)
                    credits.insert(credits.end(), episode->creditInfoList->begin(), episode->creditInfoList->end());
                appendCredits(std::move(credits));
            } else if (season->creditInfoList) {
                appendCredits(*season->creditInfoList);
            }
            break;
        }
        case MediaType::Video: break;
        }
    }
    if (!relatedDisplayItems.empty()) {
        sections->append(MediaDetailTypeSection{MediaDetailType::relatedItems, anyList(relatedDisplayItems)});
        // The position is worked out afresh from the item on show, since the list may have lost
        // tiles since the last reload. If the item is no longer among them, the index stays empty
        // and no tile is highlighted.
        selectedRelatedItemIndex.reset();
        if (displayMediaItem)
            for (size_t i = 0; i < relatedDisplayItems.size(); ++i)
                if (relatedDisplayItems[i] == *displayMediaItem) {
                    selectedRelatedItemIndex = static_cast<int>(i);
                    break;
                }
    }
    // Has to come before reloadData, because the counts, headers and taps all read
    // detailTypeSections.
    detailTypeSections = sections;
    auto collection = contentCollectionView.lock();
    if (!collection) return;
    collection->reloadData();
    // The layout must run before the content size is read; otherwise the height constraint could
    // be set from the rows as they were before the reload.
    collection->layoutIfNeeded();
    auto layout = std::dynamic_pointer_cast<UICollectionViewCompositionalLayout>(collection->layout());
    if (collectionHeightConstraint && layout)
        collectionHeightConstraint->setConstant(layout->collectionViewContentSize().height);
    // A reload clears the selection, so each remembered pick is selected again. The calls come
    // after the layout pass because selecting also scrolls to the item. A type without a row on
    // this page is skipped inside restoreHighlight.
    restoreHighlight(selectedRelatedItemIndex, MediaDetailType::relatedItems);
    restoreHighlight(selectedEpisodeIndex, MediaDetailType::tvEpisodes);
    restoreHighlight(selectedCollectionMovieIndex, MediaDetailType::collectionItems);
}

// The section is looked up by type because its number depends on which rows exist. With episodes,
// cast and related items, the related row is section 2; without credits it is section 1, and index
// 3 then becomes item 3 of section 1.
void MediaDetailVC::restoreHighlight(std::optional<int> index, MediaDetailType type) {
    if (!index) return;
    auto section = detailTypeSections->firstIndex([type](const MediaDetailTypeSection& s) { return s.displayType == type; });
    if (!section) return;
    auto row = (*detailTypeSections)[*section];
    // The index was remembered against an earlier list, so it is checked against the present row
    // before it becomes an index path.
    if (!row || *index < 0 || *index >= static_cast<int>(row->items.size())) return;
    if (auto collection = contentCollectionView.lock())
        collection->selectItem(IndexPath(*index, static_cast<int>(*section)), false,
                               UICollectionView::ScrollPosition::centeredHorizontally);
}

int MediaDetailVC::numberOfSections(UICollectionView&) { return static_cast<int>(detailTypeSections->count()); }

int MediaDetailVC::numberOfItemsInSection(UICollectionView&, int section) {
    // A section number with no row behind it counts as zero items.
    auto row = (*detailTypeSections)[section];
    return row ? static_cast<int>(row->items.size()) : 0;
}

std::shared_ptr<UICollectionReusableView> MediaDetailVC::viewForSupplementaryElementOfKind(UICollectionView& collection,
                                                                                         const std::string& kind,
                                                                                         const IndexPath& indexPath) {
    if (kind == UICollectionElementKindSectionFooter) return footerView(collection, indexPath);
    if (kind != UICollectionElementKindSectionHeader) return std::make_shared<UICollectionReusableView>();
    auto row = (*detailTypeSections)[indexPath.section];
    if (!row) return std::make_shared<UICollectionReusableView>();
    if (row->displayType != MediaDetailType::tvEpisodes && row->displayType != MediaDetailType::casts &&
        row->displayType != MediaDetailType::collectionItems && row->displayType != MediaDetailType::relatedItems)
        return std::make_shared<UICollectionReusableView>();
    // Dequeued headers are reused, so one may come back with the closures and button state of
    // another row. Both closures are therefore cleared first and the button is set explicitly on
    // either path.
    auto header = std::dynamic_pointer_cast<MediaDetailHeaderView>(
        collection.dequeueReusableSupplementaryView(kind, "MediaDetailHeaderView", indexPath));
    if (!header) return std::make_shared<UICollectionReusableView>();
    // The header keeps these closures; a strong reference to the page in them would tie the page's
    // lifetime to its own header.
    auto weak = weakSelf();
    header->mediaDetailSelectSeasonAction = nullptr;
    header->viewAllAction = nullptr;
    if (row->displayType == MediaDetailType::tvEpisodes) {
        if (auto b = header->viewAllBtn.lock()) b->setHidden(false);
        const auto& detail = displayMediaItemDetail;
        const int64_t current = detail ? detail->currentSeasonNumber : -1;
        header->configure(MediaDetailType::tvEpisodes,
                          ModelSupport::formatted(::title(MediaDetailType::tvEpisodes), {current}),
                          detail ? detail->seasonNumberList : std::vector<int64_t>{}, current);
        header->mediaDetailSelectSeasonAction = [weak](int64_t season) {
            if (auto self = weak.lock()) self->selectSeason(season);
        };
        // The closure gets its own copy of the row's episodes, so the full list shows what the row
        // held when this header was set up.
        std::vector<MediaItemTVEpisodeInfo> episodes;
        for (const auto& item : row->items)
            if (auto* e = std::any_cast<MediaItemTVEpisodeInfo>(&item)) episodes.push_back(*e);
        header->viewAllAction = [weak, episodes] {
            if (auto self = weak.lock()) self->showAllEpisodes(episodes);
        };
        return header;
    }
    if (auto b = header->viewAllBtn.lock()) b->setHidden(true);
    std::string title = ::title(row->displayType);
    // Only the related row can take a title handed to the page; the other rows use the one fixed
    // for their type.
    if (row->displayType == MediaDetailType::relatedItems && relatedDisplayItemsTitle) title = *relatedDisplayItemsTitle;
    header->configure(row->displayType, title, std::vector<int64_t>{}, std::nullopt);
    return header;
}

void MediaDetailVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    // The handlers below work on this copy, so the references and cast pointers taken from it stay
    // valid even if a refresh replaces the page's sections.
    const auto rows = detailTypeSections->allElements();
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(rows.size())) return;
    const auto& row = rows[static_cast<size_t>(indexPath.section)];
    if (indexPath.item < 0 || indexPath.item >= static_cast<int>(row.items.size())) return;
    const auto& item = row.items[static_cast<size_t>(indexPath.item)];
    switch (row.displayType) {
    case MediaDetailType::tvEpisodes: {
        // The pointer form of any_cast gives null on a type mismatch instead of throwing, so an
        // unexpected item is ignored.
        auto* episode = std::any_cast<MediaItemTVEpisodeInfo>(&item);
        if (!episode || !displayMediaItem || !displayMediaItemDetail) return;
        // Position and number are kept apart: in a list numbered 3, 4, 5, tapping the first cell
        // stores index 0 and episode number 3. The highlight and footer use the index, the cast
        // row uses the number, so they have to change together.
        selectedEpisodeIndex = indexPath.item;
        displayMediaItem->episodeNumber = episode->episodeNumber;
        displayMediaItemDetail->currentEpisodeNumber = episode->episodeNumber;
        // The picked version belongs to the episode just left. If it stayed, updateFileInfoText
        // would prefer it and show the old episode's file.
        selectedMediaItemSource.reset();
        refreshPage();
        return;
    }
    case MediaDetailType::casts: {
        auto* credit = std::any_cast<MediaItemCreditInfo>(&item);
        if (!credit || !credit->personInfo) return;
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<MediaListVC>(std::nullopt, credit->personInfo, std::nullopt,
                                                                  std::nullopt, std::vector<DisplayMediaItem>{},
                                                                  std::nullopt),
                                    true);
        return;
    }
    case MediaDetailType::collectionItems:
        if (!displayMediaItemDetail) return;
        // No fetch is needed here: the record already holds every movie of the row, and only the
        // index into it changes.
        selectedCollectionMovieIndex = indexPath.item;
        selectedMediaItemSource.reset();
        refreshPage();
        return;
    case MediaDetailType::relatedItems: {
        auto* tile = std::any_cast<DisplayMediaItem>(&item);
        if (!tile) return;
        // The tile becomes the page's subject, so its record is fetched and the episode and movie
        // positions, which pointed into the former record, are dropped.
        displayMediaItem = *tile;
        displayMediaItemDetail = LocalDBManager::shared().fetchDisplayMediaItemDetail(*tile);
        selectedRelatedItemIndex = indexPath.item;
        selectedEpisodeIndex.reset();
        selectedCollectionMovieIndex.reset();
        selectedMediaItemSource.reset();
        refreshPage();
        return;
    }
    default: return;
    }
}

void MediaDetailVC::selectSeason(int64_t seasonNumber) {
    if (!displayMediaItem || !displayMediaItemDetail) return;
    selectedEpisodeIndex.reset();
    // The fetch takes displayMediaItem, so the season and episode numbers must be written before
    // it. The -1 replaces the episode number of the season being left.
    displayMediaItem->seasonNumber = seasonNumber;
    displayMediaItem->episodeNumber = -1;
    selectedMediaItemSource.reset();
    displayMediaItemDetail = LocalDBManager::shared().fetchDisplayMediaItemDetail(*displayMediaItem);
    refreshPage();
}

void MediaDetailVC::showAllEpisodes(const std::vector<MediaItemTVEpisodeInfo>& items) {
    if (!displayMediaItemDetail) return;
    const auto& detail = *displayMediaItemDetail;
    std::vector<DisplayMediaItem> tiles;
    // An episode without a file has no tile to build.
    for (const auto& episode : items)
        if (episode.mediaItem)
            tiles.push_back(DisplayMediaItem::fromMediaItem(*episode.mediaItem, detail.tvInfo, true, MediaType::TVEpisode));
    std::optional<std::string> listTitle;
    // A season that was found implies tvInfo is set, so the name may be read without testing
    // tvInfo again; the order of the two conditions matters. Without a season or a name the list
    // gets no title.
    if (const auto* season = currentSeason(detail); season && detail.tvInfo->name) {
        listTitle = *detail.tvInfo->name + " " +
                    (season->seasonNumber < 1
                         ? localized("Corvane.DisplayMediaItem.TVSeason.Detail.Special")
                         : ModelSupport::formatted(localized("Corvane.DisplayMediaItem.TVSeason.Detail"),
                                                   {season->seasonNumber}));
    }
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<MediaListVC>(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                              std::move(tiles), std::move(listTitle)),
                                true);
}
