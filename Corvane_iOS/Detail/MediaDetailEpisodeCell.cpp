/*
 * Styles an episode tile once when it is loaded, then fills it from one of two episode records and
 * adjusts it as its selection changes. Each setter stores its record before filling, because a
 * selection change later rebuilds the progress bar from that stored record. Both fills put the
 * placeholder up first, then start at most one picture load. The outlets are weak and locked at
 * each use, so a missing view skips its own step and the rest still runs.
 */
#include "Corvane_iOS/Detail/MediaDetailEpisodeCell.h"

#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

namespace {

constexpr const char* kPlaceholder = "ic_media_detail_default";

// Stands in as the title when an episode has no name: the number is put into the localized
// pattern.
std::string episodeNumberTitle(int64_t number) {
    return ModelSupport::formatted(Bundle::main().localizedString("Corvane.DisplayMediaItem.TVEpisode.Detail"),
                                   {number});
}

UIColor namedColor(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }

// The placeholder is given to the loader as well, although the fills have already set it on the
// view themselves.
void load(const std::shared_ptr<UIImageView>& view, std::optional<ImageResource> resource) {
    ImageViewLoadOptions options;
    options.placeholderName = kPlaceholder;
    loadImage(view, std::move(resource), std::move(options));
}

} // namespace

void MediaDetailEpisodeCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto cover = mediaCoverBgView.lock()) {
        cover->layer().cornerRadius = 6;
        cover->layer().borderColor = UIColor::named("CellBorderColor").value_or(UIColor::clear());
        cover->layer().borderWidth = 1;
    }
    if (auto body = bgView.lock()) {
        // The shadow lies outside the view's bounds, so clipping to them would cut it off.
        body->layer().masksToBounds = false;
        body->layer().shadowOffset = {0, 2};
        body->layer().shadowRadius = 4;
        body->layer().shadowColor = UIColor(0, 0, 0, 0.2);
        // Layer shadows have opacity 0 by default. With 1 here, the strength comes from the
        // colour's alpha alone, 0.2.
        body->layer().shadowOpacity = 1;
    }
    // Without this outlet no recogniser is made, and doubleTapRecognizer() returns null.
    if (auto frame = selectedView.lock()) {
        frame->setHidden(true);
        frame->layer().cornerRadius = 9;
        frame->layer().borderColor = namedColor("MainTintColor", UIColor::systemBlue());
        frame->layer().borderWidth = 2;
        // The cell owns the recogniser and the recogniser owns this closure, so a strong capture
        // would be a cycle that keeps the cell alive.
        std::weak_ptr<MediaDetailEpisodeCell> weak = std::static_pointer_cast<MediaDetailEpisodeCell>(shared());
        doubleTap_ = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer& r) {
            if (r.state() != UIGestureRecognizer::State::ended) return;
            if (auto self = weak.lock()) self->doubleClickAction();
        });
        doubleTap_->numberOfTapsRequired = 2;
        // Holds the touches back from the view until the recogniser has failed, so the first tap
        // of a pair is not handled as a touch of its own.
        doubleTap_->delaysTouchesBegan = true;
        frame->setUserInteractionEnabled(true);
        frame->addGestureRecognizer(doubleTap_);
    }
}

void MediaDetailEpisodeCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    // Set again on every pass so the border follows a change of appearance.
    if (auto cover = mediaCoverBgView.lock()) cover->layer().borderColor = UIColor::named("CellBorderColor").value_or(UIColor::clear());
}

void MediaDetailEpisodeCell::setEpisodeInfo(std::optional<MediaItemTVEpisodeInfo> episode) {
    episodeInfo_ = std::move(episode);
    fillLibraryEpisode();
}

void MediaDetailEpisodeCell::setMediaServerEpisodeInfo(std::optional<MediaServerItem> episode) {
    mediaServerEpisodeInfo_ = std::move(episode);
    fillMediaServerEpisode();
}

// Shows the bar for a started, unwatched episode and hides it otherwise. A progress of 0.4 with
// watched false gives a bar at 0.4; no progress, 0, or watched true hides it. The value is passed
// on without clamping.
void MediaDetailEpisodeCell::showProgress(std::optional<double> progress, bool watched) {
    auto bar = progressBar.lock();
    if (!bar) return;
    if (progress && *progress > 0 && !watched) {
        bar->setHidden(false);
        bar->setProgress(float(*progress));
        bar->updateProgressLayout();
    } else {
        bar->setHidden(true);
    }
}

void MediaDetailEpisodeCell::fillLibraryEpisode() {
    // With no record the tile keeps what it showed before.
    if (!episodeInfo_) return;
    const MediaItemTVEpisodeInfo& episode = *episodeInfo_;
    if (auto title = episodeTitleTextField.lock())
        title->setText(episode.name ? std::to_string(episode.episodeNumber) + ". " + *episode.name
                                    : episodeNumberTitle(episode.episodeNumber));

    auto poster = posterImgView.lock();
    // Also drops a load still running for the tile's earlier episode.
    if (poster) poster->setImage(UIImage::named(kPlaceholder));
    // Picture sources in order: the episode's still, a cached thumbnail of its file, then the
    // backdrop. The choice depends on which address exists, not on whether it loads, so a still
    // that fails to load does not fall back to the thumbnail here.
    if (episode.stillImage) {
        load(poster, tmdbW400ImageResource(*episode.stillImage));
    } else if (auto thumbnail = episode.mediaItem ? FFmpegThumbnailManager::shared().cachedThumbnailURL(
                                                        episode.mediaItem->path, episode.mediaItem->cloudDriveFileID)
                                                  : std::nullopt) {
        // An unreadable thumbnail keeps the placeholder; the backdrop is not tried.
        if (auto image = UIImage::fromFile(thumbnail->path()); image && poster) poster->setImage(image);
    } else if (auto backdrop = backgroundImage ? URL::string(*backgroundImage) : std::nullopt) {
        load(poster, tmdbW400ImageResource(*backdrop));
    }

    if (episode.mediaItem) {
        // For a library episode the bar and the mark exclude each other, since a watched item
        // hides the bar and shows the mark.
        showProgress(episode.mediaItem->progress, episode.mediaItem->watched);
        if (auto mark = watchedImgView.lock()) mark->setHidden(!episode.mediaItem->watched);
    } else {
        // No file, so no play state of its own.
        if (auto bar = progressBar.lock()) bar->setHidden(true);
        if (auto mark = watchedImgView.lock()) mark->setHidden(true);
    }
}

void MediaDetailEpisodeCell::fillMediaServerEpisode() {
    if (!mediaServerEpisodeInfo_) return;
    const MediaServerItem& episode = *mediaServerEpisodeInfo_;
    std::string text = episode.name;
    // Index 3 with the name "Pilot" gives "3. Pilot", index 3 with an empty name gives the
    // localized number title, and no index leaves the name alone.
    if (episode.indexNumber)
        text = episode.name.empty() ? episodeNumberTitle(*episode.indexNumber)
                                    : std::to_string(*episode.indexNumber) + ". " + episode.name;
    if (auto title = episodeTitleTextField.lock()) title->setText(text);

    auto poster = posterImgView.lock();
    if (poster) poster->setImage(UIImage::named(kPlaceholder));
    // The addresses already carry a query: the width is appended to the text as it is.
    auto sized = [](const std::optional<std::string>& address) -> std::optional<ImageResource> {
        // A missing address and one that does not parse both give nothing, so either lets the
        // caller move on to the next picture.
        if (!address) return std::nullopt;
        const std::string text = *address + "&maxWidth=400";
        auto url = URL::string(text);
        if (!url) return std::nullopt;
        return ImageResource{text, *url};
    };
    // The backdrop is tried when the episode has no usable picture address; if neither is usable,
    // the placeholder stays.
    if (auto resource = sized(episode.primaryImage)) load(poster, resource);
    else if (auto fallback = sized(backgroundImage)) load(poster, fallback);

    // Watched is passed as false, so a played episode that still has progress shows both bar and
    // mark. applySelectionLook keeps to the same rule when the tile is deselected.
    showProgress(episode.progress, false);
    // An unknown play state counts as not played.
    if (auto mark = watchedImgView.lock()) mark->setHidden(!episode.isPlayed.value_or(false));
}

void MediaDetailEpisodeCell::setSelected(bool selected) {
    // The base class must store the new value first, because applySelectionLook reads it back
    // through isSelected().
    UICollectionViewCell::setSelected(selected);
    applySelectionLook();
}

void MediaDetailEpisodeCell::applySelectionLook() {
    const bool selected = isSelected();
    if (auto frame = selectedView.lock()) frame->setHidden(!selected);
    if (auto title = episodeTitleTextField.lock()) {
        title->textColor = selected ? namedColor("MainTintColor", UIColor::systemBlue())
                                    : namedColor("TextColor", UIColor::label());
        title->setNeedsDisplay();
    }
    auto bar = progressBar.lock();
    if (!bar) return;
    // A selected tile hides its bar whatever the progress; the code below works it out again from
    // the stored record on deselection.
    if (selected) {
        bar->setHidden(true);
        return;
    }
    // A stored library record takes precedence over a server one. Without a file the bar is left
    // alone, as fillLibraryEpisode has already hidden it.
    if (episodeInfo_) {
        if (const auto& item = episodeInfo_->mediaItem) bar->setHidden(item->watched || !(item->progress > 0));
        return;
    }
    if (mediaServerEpisodeInfo_) {
        const auto& progress = mediaServerEpisodeInfo_->progress;
        bar->setHidden(!(progress && *progress > 0));
    }
}

void MediaDetailEpisodeCell::doubleClickAction() {
    // Calling an empty std::function throws, so a tile without a handler ignores the double tap.
    if (doubleClick) doubleClick();
}
