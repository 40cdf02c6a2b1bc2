#include "Corvane_iOS/Home/MediaListCell.h"

#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Home/HomeMediaCell.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

MediaListCell::MediaListCell() {
    posterImgView = UIImageView::make();
    posterImgView->setContentMode(UIViewContentMode::scaleAspectFill);
    posterImgView->setClipsToBounds(true);
    posterImgView->layer().cornerRadius = 6;
    nameLabel = UILabel::make();
    nameLabel->setFont(UIFont::systemFont(16, UIFont::Weight::semibold));
    nameLabel->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    detailLabel = UILabel::make();
    detailLabel->setFont(UIFont::systemFont(13));
    detailLabel->textColor = UIColor::named("SecondTextColor").value_or(UIColor::secondaryLabel());
    bar_ = CXProgressBar::make({0, 0, 60, 3});
    bar_->setHidden(true);
    progressIndicator = bar_;
    for (const std::shared_ptr<UIView>& v : {std::static_pointer_cast<UIView>(posterImgView), std::static_pointer_cast<UIView>(nameLabel),
                                             std::static_pointer_cast<UIView>(detailLabel), std::static_pointer_cast<UIView>(bar_)})
        contentView()->addSubview(v);
}

void MediaListCell::updateContent() {
    nameLabel->setText(displayMediaItem ? displayMediaItem->title.value_or(displayMediaItem->fileName.value_or("")) : "");
    detailLabel->setText(displayMediaItem ? displayMediaItem->detailText().value_or("") : "");
    if (!displayMediaItem) return posterImgView->setImage(UIImage::named("ic_media_default"));
    auto starting = homeCachedThumbnail(displayMediaItem->path, displayMediaItem->cloudDriveFileID);
    if (!starting) starting = UIImage::named("ic_media_default");
    std::optional<ImageResource> poster;
    if (displayMediaItem->posterImage) poster = tmdbW400ImageResource(*displayMediaItem->posterImage);
    showHomeTileCover(posterImgView, *displayMediaItem, starting, poster);
}

CGSize MediaListCell::sizeThatFits(const CGSize& size) const {
    return {size.width, 100};
}

void MediaListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    posterImgView->setFrame({16, 10, 54, 80});
    bar_->setFrame({20, 84, 46, 3});
    nameLabel->setFrame({82, 24, std::max(0.0, b.width() - 98), 22});
    detailLabel->setFrame({82, 52, std::max(0.0, b.width() - 98), 18});
}

void registerMediaListCell() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaListCell::className,
                           [] { return std::vector<std::shared_ptr<UIView>>{std::make_shared<MediaListCell>()}; });
    });
}
