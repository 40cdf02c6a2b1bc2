/*
 * Fills the cast tile from the credit it was given. awakeFromNib rounds the picture once; after
 * that the owner sets creditInfo and calls updateContent for each use. Collection views reuse
 * their tiles, so with a credit both labels and the picture are written anew, with empty text
 * where the credit has none.
 */
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Detail/StandIns/MediaDetailCastCell.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

namespace {
UIColor namedColor(const char* name, UIColor fallback) { return UIColor::named(name).value_or(fallback); }
} // namespace

void MediaDetailCastCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    if (auto picture = castImgView.lock()) picture->layer().cornerRadius = 6;
}

void MediaDetailCastCell::updateContent() {
    // Without a credit the tile keeps what it showed before.
    if (!creditInfo) return;
    const MediaItemCreditInfo& credit = *creditInfo;
    if (auto label = titleLabel.lock()) label->setText(credit.name.value_or(""));
    std::string detail;
    // There is no default case, so compilers that check enum switches can point here when a job is
    // added.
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
    // Called even without a profile image, so that a reused tile does not skip the picture step.
    loadImage(castImgView.lock(), std::move(picture), std::move(options));
}
