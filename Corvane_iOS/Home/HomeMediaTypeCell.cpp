/*
 * Fills a group tile from a category or a playlist. Both setters store the value, then choose the
 * mask and empty the picture, so section, index and showSmallImage have to be set before them. A
 * category's count travels to a global queue and back before it reaches the label, while a
 * playlist's is read from the database within the call. groupFill_ ties the two paths together: a
 * count that returns with an older number than the tile's is dropped.
 */
#include "Corvane_iOS/Home/HomeMediaTypeCell.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"

std::string HomeMediaTypeCell::maskImageName(int64_t section, int64_t index) {
    // Both come from collection positions, never negative; kept in range anyway.
    int64_t n = (section + index) % 8;
    // The remainder keeps the sign of the sum: -3 % 8 is -3, and adding 8 gives 5, so the suffix
    // stays within 1 to 8.
    if (n < 0) n += 8;
    // Section 3, index 6 gives 9 % 8 = 1 and so mask 2; the next tile in the row gets mask 3.
    return "ic_group_type_mask_" + std::to_string(n + 1);
}

std::string HomeMediaTypeCell::countText(int64_t count) {
    // The single form is for exactly 1; a count of 0 takes the multiple form.
    std::string format =
        localized(count == 1 ? "Home.Title.MediaType.Count.Single" : "Home.Title.MediaType.Count.Multiple");
    // The number goes in place of the format's one "%d"; a translation is never a printf format.
    if (auto at = format.find("%d"); at != std::string::npos) return format.replace(at, 2, std::to_string(count));
    return format;
}

void HomeMediaTypeCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    for (const auto& weak : {containerView, std::weak_ptr<UIView>(backgroundImageView),
                             std::weak_ptr<UIView>(backgroundMaskImageView)})
        if (auto view = weak.lock()) view->layer().cornerRadius = 8;
    if (auto body = containerView.lock()) {
        // The shadow is drawn outside the view's bounds, and clipping would cut it off.
        body->setClipsToBounds(false);
        body->layer().shadowOffset = {0, 2};
        body->layer().shadowRadius = 4;
        body->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        body->layer().shadowOpacity = 1;
    }
}

void HomeMediaTypeCell::chooseMask() {
    // Also drops a picture still loading for the tile's earlier group.
    if (auto picture = backgroundImageView.lock()) picture->setImage(nullptr);
    if (auto mask = backgroundMaskImageView.lock()) mask->setImage(UIImage::named(maskImageName(section, index)));
}

void HomeMediaTypeCell::loadPicture(const URL& image) {
    ImageViewLoadOptions options;
    options.blackAndWhite = true;
    loadImage(backgroundImageView.lock(),
              showSmallImage ? tmdbW400ImageResource(image) : tmdbOriginalImageResource(image), std::move(options));
}

void HomeMediaTypeCell::setDisplayMediaItemGroup(std::optional<DisplayMediaItemGroup> group) {
    displayMediaItemGroup_ = std::move(group);
    // Raised even when the group is empty, so a count still on its way cannot land on a cleared
    // tile.
    const uint64_t fill = ++groupFill_;
    chooseMask();
    if (!displayMediaItemGroup_) return;
    const DisplayMediaItemGroup& shown = *displayMediaItemGroup_;
    if (auto label = typeNameLabel.lock()) label->setText(shown.name);
    if (shown.backgroundImage) loadPicture(*shown.backgroundImage);
    // Blank until the count arrives, so that a reused tile does not show the earlier group's
    // number beside the new name.
    if (auto label = totalCountLabel.lock()) label->setText("");

    std::weak_ptr<HomeMediaTypeCell> weak = std::static_pointer_cast<HomeMediaTypeCell>(shared());
    // The block takes its own copy of the group, since the main queue may replace the stored one
    // before it runs. The weak pointer lets the tile go away meanwhile.
    DispatchQueue::global()->async([weak, fill, group = shown] {
        const int64_t count = group.count;
        DispatchQueue::main()->async([weak, fill, count] {
            auto self = weak.lock();
            // A tile filled again meanwhile (reused for another group, or given a playlist's
            // count) keeps what it shows now.
            if (!self || self->groupFill_ != fill) return;
            if (auto label = self->totalCountLabel.lock()) label->setText(countText(count));
        });
    });
}

void HomeMediaTypeCell::setMediaItemPlaylist(std::optional<Playlist> playlist) {
    mediaItemPlaylist_ = std::move(playlist);
    chooseMask();
    if (!mediaItemPlaylist_) return;
    // A category count still on its way would overwrite this playlist's.
    ++groupFill_;
    const Playlist& shown = *mediaItemPlaylist_;
    if (auto label = typeNameLabel.lock()) label->setText(shown.name);

    if (shown.mediaItems) {
        const PlaylistMediaItem* withBackdrop = nullptr;
        // The first entry with a backdrop gives the picture; cached thumbnails are tried only when
        // no entry has one.
        for (const auto& entry : *shown.mediaItems)
            if (entry.backdropImage) {
                withBackdrop = &entry;
                break;
            }
        if (withBackdrop) {
            loadPicture(*withBackdrop->backdropImage);
        } else {
            for (const auto& entry : *shown.mediaItems) {
                if (!entry.mediaItemPath) continue;
                if (!FFmpegThumbnailManager::shared().cachedThumbnailURL(entry.mediaItemPath, entry.cloudDriveFileID))
                    continue;
                // The first entry with a thumbnail on disk decides, even when it does not decode.
                if (auto picture = backgroundImageView.lock())
                    picture->setImage(homeCachedThumbnail(entry.mediaItemPath, entry.cloudDriveFileID));
                break;
            }
        }
    }

    // The count is that of the items the database returns for the playlist, not the size of
    // mediaItems; no result counts as 0.
    auto items = LocalDBManager::shared().displayMediaItems(shown, CXSettings::mediaSortType(),
                                                            CXSettings::mediaSortOrderType());
    if (auto label = totalCountLabel.lock()) label->setText(countText(int64_t(items ? items->size() : 0)));
}
