// The tiles of the rows and the file footer under the last one.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/Detail/MediaDetailEpisodeCell.h"
#include "Corvane_iOS/MediaServer/MediaDetailCastCell.h"
#include "Corvane_iOS/Lists/MediaDetailRelatedCell.h"
#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"

// Turns one index path into a filled tile, or the last row's footer into two texts. The section
// picks a row, the row's display type picks the cell class, and the item, held as std::any, is
// cast to the record that cell expects. A bad index, an unknown type or a failed cast ends in the
// plain "default" cell, so the collection view still gets a cell back. Highlights come from the
// page's selected indexes, which fillShow and others set or read.
std::shared_ptr<UICollectionViewCell> MediaDetailVC::cellForItemAt(UICollectionView& collection,
                                                                   const IndexPath& indexPath) {
    auto row = (*detailTypeSections)[indexPath.section];
    if (!row || indexPath.item < 0 || indexPath.item >= static_cast<int>(row->items.size()))
        return collection.dequeueReusableCell("default", indexPath);
    const auto& item = row->items[static_cast<size_t>(indexPath.item)];
    // The cell keeps this closure, so it holds only a weak reference; a strong one would keep the
    // controller alive for as long as a reused cell does.
    auto weak = weakSelf();
    auto play = [weak] {
        if (auto self = weak.lock()) self->doubleClickPlay();
    };
    switch (row->displayType) {
    case MediaDetailType::tvEpisodes: {
        auto cell = std::dynamic_pointer_cast<MediaDetailEpisodeCell>(
            collection.dequeueReusableCell(MediaDetailEpisodeCell::className, indexPath));
        // The pointer form of any_cast gives null on a type mismatch instead of throwing, which
        // lets the check below fall through to the default cell.
        auto* episode = std::any_cast<MediaItemTVEpisodeInfo>(&item);
        if (!cell || !episode) break;
        const auto& tv = displayMediaItemDetail ? displayMediaItemDetail->tvInfo : std::nullopt;
        cell->backgroundImage = tv && tv->backdropImage ? std::optional(tv->backdropImage->absoluteString()) : std::nullopt;
        // The row's item is const here, so progress and the watched mark are overwritten on a
        // copy.
        auto shown = *episode;
        // The chosen version's progress, when this episode's file is one of its versions.
        if (selectedMediaItemSource && shown.mediaItem) {
            // With a selected version at 0.6 and the episode's own record at 0.2, the tile shows
            // 0.6. Episodes that don't list that version keep their own values.
            for (const auto& source : shown.mediaItem->relatedMediaItemSources)
                if (source.mediaItemId == selectedMediaItemSource->mediaItemId) {
                    shown.mediaItem->progress = selectedMediaItemSource->progress;
                    shown.mediaItem->watched = selectedMediaItemSource->watched;
                    break;
                }
        }
        cell->setEpisodeInfo(std::move(shown));
        cell->setSelected(selectedEpisodeIndex && *selectedEpisodeIndex == indexPath.item);
        cell->doubleClick = play;
        return cell;
    }
    case MediaDetailType::casts: {
        auto cell = std::dynamic_pointer_cast<MediaDetailCastCell>(
            collection.dequeueReusableCell(MediaDetailCastCell::className, indexPath));
        auto* credit = std::any_cast<MediaItemCreditInfo>(&item);
        if (!cell || !credit) break;
        cell->setCreditInfo(*credit);
        return cell;
    }
    case MediaDetailType::collectionItems:
    case MediaDetailType::relatedItems: {
        auto cell = std::dynamic_pointer_cast<MediaDetailRelatedCell>(
            collection.dequeueReusableCell(MediaDetailRelatedCell::className, indexPath));
        auto* tile = std::any_cast<DisplayMediaItem>(&item);
        if (!cell || !tile) break;
        cell->setDisplayMediaItem(*tile);
        // The two kinds share a cell class but not a selection, so a tile picked in one row
        // doesn't light up the same position in the other.
        const auto& index = row->displayType == MediaDetailType::collectionItems ? selectedCollectionMovieIndex
                                                                                 : selectedRelatedItemIndex;
        cell->setCellSelected(index && *index == indexPath.item);
        cell->doubleClick = play;
        return cell;
    }
    default: break;
    }
    return collection.dequeueReusableCell("default", indexPath);
}

std::shared_ptr<UICollectionReusableView> MediaDetailVC::footerView(UICollectionView& collection,
                                                                    const IndexPath& indexPath) {
    auto footer = std::dynamic_pointer_cast<MediaDetailBottomInfoView>(collection.dequeueReusableSupplementaryView(
        UICollectionElementKindSectionFooter, "MediaDetailBottomInfoView", indexPath));
    if (!footer) return std::make_shared<UICollectionReusableView>();
    std::string fileText, detailText;
    // makeSectionLayout measures the texts from this same call, so the height reserved there fits
    // what is set here.
    updateFileInfoText(fileText, detailText);
    if (auto l = footer->fileNameLabel.lock()) l->setText(fileText);
    if (auto l = footer->detailInfoLabel.lock()) l->setText(detailText);
    return footer;
}
