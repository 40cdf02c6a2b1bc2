/*
 * Fills the tile of a recently played item and passes taps on its play button to the owner. The
 * tap handler is installed once, when the cell is loaded, and reads playAction and the item at the
 * moment of the tap, so refilling the tile needs no new handler.
 */
#include "Corvane_iOS/Home/HomeRecentMediaCell.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"

void HomeRecentMediaCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto frame = posterBgView.lock()) frame->layer().cornerRadius = 8;
    if (auto poster = posterImgView.lock()) poster->layer().cornerRadius = 8;
    if (auto body = bgView.lock()) {
        body->setClipsToBounds(false);
        body->layer().shadowOffset = {0, 4};
        body->layer().shadowRadius = 5;
        body->layer().shadowColor = UIColor(0, 0, 0, 0.3);
        body->layer().shadowOpacity = 1;
    }
    if (auto button = playButton.lock()) {
        // The button sits in the cell's own view tree, so a strong pointer in its handler would
        // keep the cell alive for good.
        std::weak_ptr<HomeRecentMediaCell> weak =
            std::static_pointer_cast<HomeRecentMediaCell>(shared());
        button->addTarget(
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->playActionTapped();
            },
            UIControlEvents::touchUpInside);
    }
}

void HomeRecentMediaCell::playActionTapped() {
    // The action receives its own copy of the item and may refill this tile while it runs.
    if (playAction) playAction(displayMediaItem_);
}

void HomeRecentMediaCell::setDisplayMediaItem(std::optional<DisplayMediaItem> item) {
    if (!item) return;
    displayMediaItem_ = std::move(item);
    const DisplayMediaItem& shown = *displayMediaItem_;
    std::string name = shown.title.value_or("");
    if (!shown.fileSouceId) name += " - " + localized("File.Title.Local");
    if (auto label = nameLabel.lock()) label->setText(name);

    auto poster = posterImgView.lock();
    auto fallback = UIImage::named("ic_media_default");
    // Replaces the previous item's cover at once, before the thumbnail and the artwork are looked
    // up.
    if (poster) poster->setImage(fallback);
    auto starting = homeCachedThumbnail(shown.path, shown.cloudDriveFileID);
    if (!starting) starting = fallback;
    if (auto label = detailLabel.lock()) label->setText(shown.detailText().value_or(""));
    std::optional<ImageResource> artwork;
    if (shown.backdropImage) artwork = tmdbOriginalImageResource(*shown.backdropImage);
    // Without a backdrop (a side file gives a poster only) the item's poster, as its tile shows
    // in the other rows, rather than the placeholder.
    if (!artwork && shown.posterImage) artwork = tmdbW400ImageResource(*shown.posterImage);
    showHomeTileCover(poster, shown, starting, artwork);

    if (auto bar = progressIndicator.lock()) {
        // An item not yet started shows no bar at all rather than an empty track.
        bar->setHidden(shown.progress <= 0);
        // The bar hides its fill itself at a millionth or less.
        bar->setProgress(float(shown.progress));
    }
}
