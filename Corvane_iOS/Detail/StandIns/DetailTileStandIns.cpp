#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Detail/StandIns/MediaDetailCastCell.h"
#include "Corvane_iOS/Detail/StandIns/MediaDetailRelatedCell.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

namespace {
UIColor namedColor(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }
} // namespace

void MediaDetailRelatedCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto poster = posterImgView.lock()) poster->layer().cornerRadius = 6;
    if (auto frame = selectedView.lock()) {
        frame->setHidden(true);
        frame->layer().cornerRadius = 9;
        frame->layer().borderColor = namedColor("MainTintColor", UIColor::systemBlue());
        frame->layer().borderWidth = 2;
        std::weak_ptr<MediaDetailRelatedCell> weak = std::static_pointer_cast<MediaDetailRelatedCell>(shared());
        doubleTap_ = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer& r) {
            if (r.state() != UIGestureRecognizer::State::ended) return;
            if (auto self = weak.lock()) self->doubleClickAction();
        });
        doubleTap_->numberOfTapsRequired = 2;
        doubleTap_->delaysTouchesBegan = true;
        frame->addGestureRecognizer(doubleTap_);
    }
}

void MediaDetailRelatedCell::updateContent() {
    if (!displayMediaItem) return;
    const DisplayMediaItem& item = *displayMediaItem;
    if (auto label = nameLabel.lock()) label->setText(item.title.value_or(""));
    if (auto label = detailLabel.lock()) label->setText(item.detailText().value_or(""));
    auto poster = posterImgView.lock();
    auto fallback = UIImage::named("ic_media_default");
    // The home tiles' cover rule: a video's frame thumbnail, else the TMDB poster.
    auto starting = homeCachedThumbnail(item.path, item.cloudDriveFileID);
    std::optional<ImageResource> artwork;
    if (item.posterImage) artwork = tmdbW400ImageResource(*item.posterImage);
    showHomeTileCover(poster, item, starting ? starting : fallback, artwork);
}

void MediaDetailRelatedCell::updateSelectionAppearance() {
    if (auto frame = selectedView.lock()) frame->setHidden(!cellSelected);
    if (auto label = nameLabel.lock()) {
        label->textColor = cellSelected ? namedColor("MainTintColor", UIColor::systemBlue())
                                        : namedColor("TextColor", UIColor::label());
        label->setNeedsDisplay();
    }
}

void MediaDetailRelatedCell::doubleClickAction() {
    if (doubleClick) doubleClick();
}

void MediaDetailCastCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto picture = castImgView.lock()) picture->layer().cornerRadius = 6;
}

void MediaDetailCastCell::updateContent() {
    if (!creditInfo) return;
    const MediaItemCreditInfo& credit = *creditInfo;
    if (auto label = titleLabel.lock()) label->setText(credit.name.value_or(""));
    std::string detail;
    switch (credit.job) {
    case CreditJob::Cast:
    case CreditJob::GuestStar: detail = credit.characterName.value_or(""); break;
    case CreditJob::Director: detail = Bundle::main().localizedString("MediaItemDetail.Cast.Job.Director"); break;
    case CreditJob::Producer: detail = Bundle::main().localizedString("MediaItemDetail.Cast.Job.Producer"); break;
    case CreditJob::Writer: detail = Bundle::main().localizedString("MediaItemDetail.Cast.Job.Writer"); break;
    case CreditJob::Novel: detail = Bundle::main().localizedString("MediaItemDetail.Cast.Job.Novel"); break;
    }
    if (auto label = detailLabel.lock()) label->setText(detail);
    ImageViewLoadOptions options;
    options.placeholderName = "ic_detail_cast_default";
    std::optional<ImageResource> picture;
    if (credit.profileImage) picture = tmdbW200ImageResource(*credit.profileImage);
    loadImage(castImgView.lock(), std::move(picture), std::move(options));
}
