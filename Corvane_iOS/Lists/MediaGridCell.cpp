/*
 * Fills a grid tile with either a library item or a person, and styles it for edit mode. An item
 * is shown in two steps: name and default picture at once, then second line and cover after a
 * cache lookup that goes to the global queue and back to the main queue. The counter refresh_ ties
 * the steps together: each new item or person raises it, and an answer carrying an older number is
 * dropped. The counters and views are touched on the main queue alone, so they need no lock.
 */
#include "Corvane_iOS/Lists/MediaGridCell.h"

#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIImage.h"

namespace {
UIColor named(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }
} // namespace

void MediaGridCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto v = mediaCoverBgView.lock()) v->layer().cornerRadius = 6;
    if (auto v = mediaCoverImgView.lock()) v->layer().cornerRadius = 6;
    if (auto v = bgView.lock()) {
        // The shadow lies outside the bounds and would be lost if this view clipped.
        v->setClipsToBounds(false);
        v->layer().shadowOffset = {0, 2};
        v->layer().shadowRadius = 4;
        v->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        v->layer().shadowOpacity = 1;
    }
    if (auto v = selectedView.lock()) {
        v->setHidden(true);
        v->layer().cornerRadius = 6;
        v->layer().borderColor = named("MainTintColor", UIColor::systemBlue());
        v->layer().borderWidth = 2;
        v->setBackgroundColor(named("CellSelectedColorForEdit", UIColor::clear()));
    }
}

void MediaGridCell::setDisplayMediaItem(std::optional<DisplayMediaItem> item) {
    item_ = std::move(item);
    if (item_) refreshAsItem();
}

void MediaGridCell::refreshAsItem() {
    // Example: item A takes number 1, then the tile is reused for item B with number 2. When A's
    // lookup returns with 1 it no longer matches and leaves B's tile alone.
    const uint64_t refresh = ++refresh_;
    if (auto bar = progressIndicator.lock()) bar->setHidden(true);
    if (auto name = nameLabel.lock()) name->setText(item_->title.value_or(""));
    auto placeholder = UIImage::named("ic_media_default");
    if (auto cover = mediaCoverImgView.lock()) {
        // A load still running for the earlier item could otherwise finish later and replace the
        // placeholder.
        cancelImageLoad(*cover);
        cover->setImage(placeholder);
    }
    // The background block works on its own copy, as item_ may be replaced on the main queue in
    // the meantime.
    const DisplayMediaItem shown = *item_;
    std::weak_ptr<MediaGridCell> weak = std::static_pointer_cast<MediaGridCell>(shared_from_this());
    ++lookupsInFlight_;
    DispatchQueue::global()->async([weak, refresh, shown, placeholder] {
        std::shared_ptr<UIImage> thumbnail;
        if (shown.path)
            if (auto file = FFmpegThumbnailManager::shared().cachedThumbnailURL(shown.path, shown.cloudDriveFileID))
                thumbnail = UIImage::fromFile(file->path());
        DispatchQueue::main()->async([weak, refresh, shown, placeholder, thumbnail] {
            auto self = weak.lock();
            if (!self) return;
            // Counted down before the check below, so that outdated answers are counted as
            // answered too and the number returns to zero.
            --self->lookupsInFlight_;
            // A tile given another item meanwhile keeps what that refresh shows.
            if (refresh != self->refresh_) return;
            auto starting = thumbnail ? thumbnail : placeholder;
            if (auto detail = self->detailLabel.lock()) detail->setText(shown.detailText().value_or(""));
            auto cover = self->mediaCoverImgView.lock();
            if (!cover) return;
            // A video keeps its cached frame, or the placeholder, and no poster is loaded for it.
            // For other types that picture only bridges the time until the poster arrives.
            if (shown.type == MediaType::Video) {
                cover->setImage(starting);
                return;
            }
            std::optional<ImageResource> poster;
            if (shown.posterImage) poster = tmdbW400ImageResource(*shown.posterImage);
            ImageViewLoadOptions options;
            options.placeholderImage = starting;
            loadImage(cover, std::move(poster), std::move(options));
        });
    });
}

void MediaGridCell::setMediaItemPersonInfo(std::optional<MediaItemPersonInfo> person) {
    person_ = std::move(person);
    // Makes any item lookup still under way outdated, so its cover and second line cannot land on
    // the person's tile.
    ++refresh_;
    if (auto detail = detailLabel.lock()) detail->setHidden(true);
    if (auto bar = progressIndicator.lock()) bar->setHidden(true);
    if (auto name = nameLabel.lock()) name->setText(person_ && person_->name ? *person_->name : "");
    auto cover = mediaCoverImgView.lock();
    if (!cover) return;
    auto placeholder = UIImage::named("ic_media_default");
    cover->setImage(placeholder);
    std::optional<ImageResource> picture;
    if (person_ && person_->profileImage) picture = tmdbW400ImageResource(*person_->profileImage);
    ImageViewLoadOptions options;
    options.placeholderImage = placeholder;
    loadImage(cover, std::move(picture), std::move(options));
}

void MediaGridCell::setSelected(bool selected) {
    UICollectionViewCell::setSelected(selected);
    applySelectionLook();
}

void MediaGridCell::applySelectionLook() {
    auto frame = selectedView.lock();
    auto check = selectedImgView.lock();
    // Both are needed: a tile selected outside edit mode shows no frame and keeps the unselected
    // image. Since isEditing is a plain field, changing it restyles nothing until setSelected is
    // next called.
    const bool on = isEditing && isSelected();
    if (frame) frame->setHidden(!on);
    if (check) check->setImage(UIImage::named(on ? "ic_selected" : "ic_unselected"));
}
