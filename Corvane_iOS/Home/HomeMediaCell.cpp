/*
 * Fills a poster tile and decides how its picture is found and scaled. Setting an item first
 * resets the tile, then writes the texts, picks a cached thumbnail or the default picture, and
 * passes both that and the artwork to the shared cover rule. The cover rule only marks whether the
 * picture is a video frame; the cover view chooses fit or fill later, in its layout pass, when its
 * size is known.
 */
#include "Corvane_iOS/Home/HomeMediaCell.h"

#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"

#include <algorithm>

std::shared_ptr<UIImage> homeCachedThumbnail(const std::optional<std::string>& path,
                                             const std::optional<std::string>& cloudDriveFileID) {
    // A missing path, no cached file or an unreadable one ends in null, and the tile then uses its
    // default picture.
    if (!path) return nullptr;
    auto file = FFmpegThumbnailManager::shared().cachedThumbnailURL(path, cloudDriveFileID);
    if (!file) return nullptr;
    return UIImage::fromFile(file->path());
}

void HomeTileCoverView::layoutSubviews() {
    UIImageView::layoutSubviews();
    const CGRect b = bounds();
    const auto shown = image();
    bool fit = false;
    if (showsFrame && shown && b.width() > 0 && b.height() > 0) {
        const CGSize size = shown->size();
        // The larger ratio is the scale that filling needs. In a tile of 100 by 150, a frame of 80
        // by 200 needs 1.25 and is fitted; one of 320 by 180 needs about 0.83 and fills.
        fit = size.width > 0 && size.height > 0 &&
              std::max(b.width() / size.width, b.height() / size.height) > 1;
    }
    const auto mode = fit ? UIViewContentMode::scaleAspectFit : UIViewContentMode::scaleAspectFill;
    if (contentMode != mode) setContentMode(mode);
    // The room beside a fitted frame is dark, as around a picture in the player.
    setBackgroundColor(fit ? UIColor(0.11, 0.11, 0.12, 1) : UIColor::clear());
}

void showHomeTileCover(const std::shared_ptr<UIImageView>& view, const DisplayMediaItem& item,
                       std::shared_ptr<UIImage> starting, std::optional<ImageResource> artwork) {
    if (!view) return;
    // Must run before `starting` is moved from below. An image view of another class skips the
    // flag and keeps its own scaling.
    if (auto cover = std::dynamic_pointer_cast<HomeTileCoverView>(view)) {
        // The default picture is a drawing; a frame thumbnail has pixels.
        cover->showsFrame = item.type == MediaType::Video && starting && starting->pixel(0, 0).has_value();
        // The scaling mode is chosen in layoutSubviews(), and a new picture in a tile of unchanged
        // size needs that pass too.
        cover->setNeedsLayout();
    }
    if (item.type == MediaType::Video) {
        // Also drops a load still running for the tile's earlier item.
        view->setImage(std::move(starting));
        return;
    }
    ImageViewLoadOptions options;
    options.placeholderImage = std::move(starting);
    loadImage(view, std::move(artwork), std::move(options));
}

void HomeMediaCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto cover = mediaCoverImgView.lock()) cover->layer().cornerRadius = 6;
    if (auto body = bgView.lock()) {
        // Clipping would cut off the shadow, which is drawn outside the body's bounds.
        body->setClipsToBounds(false);
        body->layer().shadowOffset = {0, 2};
        body->layer().shadowRadius = 4;
        body->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        body->layer().shadowOpacity = 1;
    }
}

void HomeMediaCell::setDisplayMediaItem(std::optional<DisplayMediaItem> item) {
    displayMediaItem_ = std::move(item);
    auto cover = mediaCoverImgView.lock();
    auto name = nameLabel.lock();
    auto detail = detailLabel.lock();
    auto fallback = UIImage::named("ic_media_default");
    // A reused tile still holds its earlier item's picture and texts, so they go before the new
    // item is looked at.
    if (cover) cover->setImage(fallback);
    if (name) name->setText("");
    if (detail) detail->setText("");
    if (!displayMediaItem_) return;
    const DisplayMediaItem& shown = *displayMediaItem_;
    if (name) name->setText(shown.title.value_or(""));
    auto starting = homeCachedThumbnail(shown.path, shown.cloudDriveFileID);
    if (!starting) starting = fallback;
    if (detail) detail->setText(shown.detailText().value_or(""));
    std::optional<ImageResource> artwork;
    if (shown.posterImage) artwork = tmdbW400ImageResource(*shown.posterImage);
    showHomeTileCover(cover, shown, starting, artwork);
}
