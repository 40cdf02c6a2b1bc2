#include "Corvane_iOS/MediaServer/MediaDetailCastCell.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

namespace {

std::string creditDetail(const MediaItemCreditInfo& credit) {
    switch (credit.job) {
    case CreditJob::Cast:
    case CreditJob::GuestStar: return credit.characterName.value_or("");
    case CreditJob::Director: return localized("MediaItemDetail.Cast.Job.Director");
    case CreditJob::Producer: return localized("MediaItemDetail.Cast.Job.Producer");
    case CreditJob::Writer: return localized("MediaItemDetail.Cast.Job.Writer");
    case CreditJob::Novel: return localized("MediaItemDetail.Cast.Job.Novel");
    }
    return {};
}

std::string personDetail(const MediaServerPeople& person) {
    // A person without a type gets an empty detail line, even when a role is present.
    if (!person.type) return {};
    switch (*person.type) {
    case MediaServerPeopleType::Actor:
    case MediaServerPeopleType::GuestStar: return person.role.value_or("");
    case MediaServerPeopleType::Director: return localized("MediaItemDetail.Cast.Job.Director");
    case MediaServerPeopleType::Producer: return localized("MediaItemDetail.Cast.Job.Producer");
    case MediaServerPeopleType::Writer: return localized("MediaItemDetail.Cast.Job.Writer");
    default: return {};
    }
}

// Drops the previous person's picture and any load still running for it.
void clearPortrait(const std::shared_ptr<UIImageView>& view) {
    if (!view) return;
    cancelImageLoad(*view);
    view->setImage(nullptr);
}

} // namespace

void MediaDetailCastCell::stylePortrait() {
    auto portrait = castImgView.lock();
    if (!portrait) return;
    // Half the width turns a square portrait as wide as the tile into a circle: a width of 80
    // gives a radius of 40.
    portrait->layer().cornerRadius = contentView()->bounds().width() / 2;
    portrait->layer().borderColor = UIColor::named("CellBorderColor").value_or(UIColor::clear());
    portrait->setClipsToBounds(true);
}

void MediaDetailCastCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    stylePortrait();
    // The border width does not depend on the size, so it is set once here and not in
    // stylePortrait.
    if (auto portrait = castImgView.lock()) portrait->layer().borderWidth = 1;
}

void MediaDetailCastCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    stylePortrait();
}

void MediaDetailCastCell::setCreditInfo(std::optional<MediaItemCreditInfo> credit) {
    creditInfo_ = std::move(credit);
    // The stored value is already replaced here, so the getter reports none while the labels and
    // picture stay as they were.
    if (!creditInfo_) return;
    if (auto label = titleLabel.lock()) label->setText(creditInfo_->name.value_or(""));
    if (auto label = detailLabel.lock()) label->setText(creditDetail(*creditInfo_));
    auto portrait = castImgView.lock();
    clearPortrait(portrait);
    if (!portrait) return;
    if (!creditInfo_->profileImage) {
        portrait->setImage(UIImage::named("ic_detail_cast_default"));
        return;
    }
    ImageViewLoadOptions options;
    options.placeholderName = "ic_detail_cast_default";
    loadImage(portrait, tmdbW200ImageResource(*creditInfo_->profileImage), std::move(options));
}

void MediaDetailCastCell::setMediaServerPeople(std::optional<MediaServerPeople> person) {
    mediaServerPeople_ = std::move(person);
    if (!mediaServerPeople_) return;
    const auto& p = *mediaServerPeople_;
    if (auto label = titleLabel.lock()) label->setText(p.name.value_or(""));
    if (auto label = detailLabel.lock()) label->setText(personDetail(p));
    auto portrait = castImgView.lock();
    clearPortrait(portrait);
    if (!portrait) return;
    // Set before the address is looked at, so a person with no picture or an address that does not
    // parse still shows the default.
    portrait->setImage(UIImage::named("ic_cast_default"));
    if (!p.primaryImage) return;
    // The suffix starts with "&", so it extends a query that the address must already carry. Plex
    // addresses are used unchanged.
    auto url = URL::string(p.isPlex ? *p.primaryImage : *p.primaryImage + "&maxWidth=200");
    if (!url) return;
    // The shared downloader's default modifier gives Emby-family servers their headers.
    ImageViewLoadOptions options;
    options.placeholderName = "ic_cast_default";
    loadImage(portrait, ImageResource{url->absoluteString(), *url}, std::move(options));
}
