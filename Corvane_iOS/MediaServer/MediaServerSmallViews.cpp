// The nibs of the small media-server views and their behaviour.
#include "Corvane_iOS/MediaServer/MediaServerAdditionalPartCell.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchRecommendCell.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/SharedUI/ImageViewLoading.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

// Tries the first backdrop, then the item's own primary image, then the series' one, and returns
// the first that gives a usable URL. An item with none of them gives nullopt, which updateUI takes
// as no picture to load.
std::optional<URL> additionalPartPictureURL(const MediaServerItem& item) {
    std::vector<std::optional<std::string>> candidates;
    candidates.push_back(item.backdropImages.empty() ? std::nullopt : std::optional(item.backdropImages.front()));
    candidates.push_back(item.primaryImage);
    candidates.push_back(item.seriesPrimaryImage);
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        if (auto url = URL::string(*candidate + "&maxWidth=400"); url && url->host()) return url;
    }
    return std::nullopt;
}

void MediaServerAdditionalPartCell::awakeFromNib() {
    UICollectionViewCell::awakeFromNib();
    for (const auto& weak : {bgView, std::weak_ptr<UIView>(backgroundImgView)})
        if (auto v = weak.lock()) {
            v->layer().cornerRadius = 6;
            v->setClipsToBounds(true);
        }
    if (auto container = containerView.lock()) {
        // The shadow is drawn outside the container's bounds, so clipping here would cut it off.
        // Corner rounding therefore sits on the two views inside, which do clip.
        container->setClipsToBounds(false);
        container->layer().shadowOffset = {0, 2};
        container->layer().shadowRadius = 4;
        container->layer().shadowColor = UIColor::black().withAlphaComponent(0.2);
        container->layer().shadowOpacity = 1;
    }
}

// Clears both labels and the picture before looking at the item, so a reused cell shows nothing of
// its previous item, even when mediaServerItem is empty or lacks some fields.
void MediaServerAdditionalPartCell::updateUI() {
    auto name = nameLabel.lock();
    auto detail = detailLabel.lock();
    if (name) name->setText("");
    if (detail) detail->setText("");
    auto picture = backgroundImgView.lock();
    if (picture) {
        // Has to come before the new load: a download still running for the previous item could
        // otherwise finish late and put its picture into this cell.
        cancelImageLoad(*picture);
        picture->setImage(nullptr);
    }
    if (!mediaServerItem) return;
    const MediaServerItem& item = *mediaServerItem;
    // These defaults stand wherever a case below lacks its data: the item's name on top and an
    // empty second line.
    std::string title = item.name, line;
    if (item.type) {
        switch (*item.type) {
        case MediaServerItemType::Movie:
            if (item.productionYear) line = std::to_string(*item.productionYear);
            break;
        case MediaServerItemType::Series:
            // Both ends are needed: 2008 with an end date in 2013 gives "2008 - 2013", while a
            // series with no end date gets no line instead of a dangling "2008 - ".
            if (item.productionYear && item.endDate)
                line = std::to_string(*item.productionYear) + " - " + yearString(*item.endDate);
            break;
        case MediaServerItemType::Season:
            if (item.seriesName) {
                title = *item.seriesName;
                line = item.seasonName ? *item.seasonName + " - " + item.name : item.name;
            }
            break;
        case MediaServerItemType::Episode:
            if (item.seriesName) {
                title = *item.seriesName;
                line = item.name;
                // Season 2, episode 5 named "Pilot" gives "S2:E5 - Pilot", without zero padding.
                // If either number is absent, the line is the bare episode name.
                if (item.parentIndexNumber && item.indexNumber)
                    line = "S" + std::to_string(*item.parentIndexNumber) + ":E" + std::to_string(*item.indexNumber) +
                           " - " + item.name;
            }
            break;
        default: break;
        }
    }
    if (name) name->setText(title);
    if (detail) detail->setText(line);
    auto url = additionalPartPictureURL(item);
    // The texts are already set by now, so an item without a picture URL still shows them; its
    // picture stays empty, as the placeholder is only passed along with a load.
    if (!picture || !url) return;
    // Every kind goes through the shared downloader: its default modifier gives a server's own
    // requests its headers, and the certificate is checked as for the server's API calls.
    ImageViewLoadOptions options;
    options.placeholderName = "ic_media_detail_default";
    loadImage(picture, ImageResource{url->absoluteString(), *url}, std::move(options));
}

// Keeps the bottom 40 points for the two labels. At the nib's 200 x 152 the picture is 112 high,
// the name starts at 116 and the detail at 134, ending at 149. The max calls stop tiny bounds from
// giving negative sizes.
void MediaServerAdditionalPartCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const double pictureHeight = std::max(0.0, b.height() - 40);
    if (auto v = containerView.lock()) v->setFrame({0, 0, b.width(), pictureHeight});
    // This view and the picture are children of the container, whose origin is 0,0, so the same
    // frame fits all three.
    if (auto v = bgView.lock()) v->setFrame({0, 0, b.width(), pictureHeight});
    if (auto v = backgroundImgView.lock()) v->setFrame({0, 0, b.width(), pictureHeight});
    if (auto v = nameLabel.lock()) v->setFrame({2, pictureHeight + 4, std::max(0.0, b.width() - 4), 17});
    if (auto v = detailLabel.lock()) v->setFrame({2, pictureHeight + 22, std::max(0.0, b.width() - 4), 15});
}

void MediaServerSearchRecommendCell::clickAction(UIControl&) {
    if (recommendClick) recommendClick();
}

// Insets the button by 16 points at the sides and 4 above and below: a 375 x 44 cell gets a 343 x
// 36 button.
void MediaServerSearchRecommendCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    if (auto v = recommedBtn.lock()) v->setFrame({16, 4, std::max(0.0, b.width() - 32), std::max(0.0, b.height() - 8)});
}

namespace {

std::vector<std::shared_ptr<UIView>> additionalPartCellNib() {
    auto cell = std::make_shared<MediaServerAdditionalPartCell>(CGRect{0, 0, 200, 152});
    auto container = UIView::make();
    auto bg = UIView::make();
    bg->setBackgroundColor(UIColor::named("CellBgColor").value_or(UIColor::secondarySystemBackground()));
    auto picture = std::make_shared<UIImageView>();
    picture->contentMode = UIViewContentMode::scaleAspectFill;
    picture->accessibilityIdentifier = "additionalpart.picture";
    // Added before the picture so that it lies beneath it and shows through while no image is set.
    container->addSubview(bg);
    container->addSubview(picture);
    auto name = UILabel::make();
    name->setFont(UIFont::systemFont(14, UIFont::Weight::medium));
    name->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    auto detail = UILabel::make();
    detail->setFont(UIFont::systemFont(12));
    detail->textColor = UIColor::named("SecondaryTextColor").value_or(UIColor::secondaryLabel());
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{container, name, detail}) cell->contentView()->addSubview(v);
    // The cell's outlets are weak, so it is the view tree built above that keeps these views alive
    // once the locals go out of scope.
    cell->containerView = container;
    cell->bgView = bg;
    cell->backgroundImgView = picture;
    cell->nameLabel = name;
    cell->detailLabel = detail;
    return {cell};
}

std::vector<std::shared_ptr<UIView>> recommendCellNib() {
    auto cell = std::make_shared<MediaServerSearchRecommendCell>(CGRect{0, 0, 375, 44});
    auto button = UIButton::make();
    button->accessibilityIdentifier = "recommend.button";
    button->setTitleColor(UIColor::named("TextColor").value_or(UIColor::label()));
    cell->contentView()->addSubview(button);
    cell->recommedBtn = button;
    // The button belongs to the cell's view tree and holds this closure; capturing the cell
    // strongly would close a cycle and the cell would never be freed.
    std::weak_ptr<MediaServerSearchRecommendCell> weak = cell;
    button->addTarget([weak](UIControl& c) { if (auto self = weak.lock()) self->clickAction(c); },
                      UIControlEvents::touchUpInside);
    return {cell};
}

} // namespace

// Repeated or concurrent calls register once. What is registered are the builder functions, each
// of which makes a fresh cell per call.
void registerMediaServerSmallViewNibs() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(MediaServerAdditionalPartCell::className, additionalPartCellNib);
        UINib::registerNib(MediaServerSearchRecommendCell::className, recommendCellNib);
    });
}
