/*
 * Builds two-label cards and fills them from optional models. The registered factories create the
 * cells; code using a cell sets its model, then calls configure or updateUI, which reduces the
 * model to two strings for the shared show method. Assigning a model does not redraw the card, so
 * the fill call has to come after it.
 */
#include "Corvane_iOS/MediaServer/MediaServerDetailCellStandIns.h"

#include "ArdoFileProvider/MediaServer/MediaServerPeopleType.h"
#include "ArdoFileProvider/MediaServer/MediaServerStreamType.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <mutex>

MediaServerDetailCardStandIn::MediaServerDetailCardStandIn(const CGRect& frame) : UICollectionViewCell(frame) {
    contentView()->setBackgroundColor(UIColor::named("SecondBackgroundColor").value_or(UIColor::secondarySystemBackground()));
    contentView()->layer().cornerRadius = 8;
    auto title = UILabel::make();
    title->setFont(UIFont::systemFont(14, UIFont::Weight::semibold));
    title->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    title->setNumberOfLines(2);
    auto detail = UILabel::make();
    detail->setFont(UIFont::systemFont(12));
    detail->textColor = UIColor::named("TextSecondTitleColor").value_or(UIColor::secondaryLabel());
    detail->setNumberOfLines(3);
    contentView()->addSubview(title);
    contentView()->addSubview(detail);
    // The members are weak: the content view owns the labels once they are added, so they outlive
    // this constructor's local pointers.
    titleLabel = title;
    detailLabel = detail;
}

void MediaServerDetailCardStandIn::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    if (auto l = titleLabel.lock()) l->setFrame({10, 8, b.width() - 20, 40});
    // The 58 is the top offset of 50 plus a bottom margin of 8: a card 124 high gives 66. Cards
    // under 58 high get zero, not a negative height.
    if (auto l = detailLabel.lock()) l->setFrame({10, 50, b.width() - 20, std::max(0.0, b.height() - 58)});
}

void MediaServerDetailCardStandIn::show(const std::string& title, const std::string& detail) {
    if (auto l = titleLabel.lock()) l->setText(title);
    if (auto l = detailLabel.lock()) l->setText(detail);
}

void MediaStreamItemCellStandIn::configure() {
    // Blanking both labels without a model keeps a reused cell from showing its previous stream.
    if (!mediaServerMediaStream) return show("", "");
    const auto& s = *mediaServerMediaStream;
    show(s.type ? rawValue(*s.type) : std::string(), s.displayTitle.value_or(""));
}

void MediaServerAdditionalPartCellStandIn::updateUI() {
    if (!mediaServerItem) return show("", "");
    show(mediaServerItem->name, mediaServerItem->fileName.value_or(""));
}

void MediaServerPeopleCellStandIn::updateUI() {
    if (!mediaServerPeople) return show("", "");
    const auto& p = *mediaServerPeople;
    // The role wins over the type, even when it is an empty string; with neither, the line is
    // blank.
    show(p.name.value_or(""), p.role ? *p.role : p.type ? rawValue(*p.type) : std::string());
}

void registerMediaServerDetailCellStandIns() {
    static std::once_flag once;
    // Repeated or concurrent calls register once. Each factory call builds a new cell, so no view
    // is shared.
    std::call_once(once, [] {
        UINib::registerNib(MediaStreamItemCellStandIn::className, [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<MediaStreamItemCellStandIn>(CGRect{0, 0, 200, 320})};
        });
        UINib::registerNib(MediaServerAdditionalPartCellStandIn::className, [] {
            return std::vector<std::shared_ptr<UIView>>{
                std::make_shared<MediaServerAdditionalPartCellStandIn>(CGRect{0, 0, 180, 124})};
        });
        UINib::registerNib(MediaServerPeopleCellStandIn::className, [] {
            return std::vector<std::shared_ptr<UIView>>{std::make_shared<MediaServerPeopleCellStandIn>(CGRect{0, 0, 66, 125})};
        });
    });
}
